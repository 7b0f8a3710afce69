/*
 * Stands in for a graphics backend that draws nothing and records each call. Every call is
 * appended to a Journal that a backend shares with all siblings made through CreateCompatible,
 * tagged with the id of the backend that made it. Admit decides success: a failure scripted for
 * the operation name wins, otherwise the argument check's text becomes LastError. Each backend
 * tracks its texture keys, static meshes and lightmaps, and a frame of pixels that only Clear,
 * SetFramePixels and target changes alter. A clear is applied only when the frame is read.
 */
#include "recording_backend.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "renderer/draw_checks.h"
#include "renderer/last_error.h"

namespace quarrix::test {

using gr::kResultInvalidArgument;

// State shared by a backend and its siblings: call log, scripted failures, capabilities and the
// next sibling id.
struct RecordingBackend::Journal {
    std::vector<RecordedCall> calls;
    // std::less<> allows lookup by string_view without building a string.
    std::map<std::string, std::string, std::less<>> failures;  // operation name -> last-error text
    Capabilities capabilities;
    // The first backend has id 0, so siblings are numbered 1, 2 and so on.
    std::uint32_t next_id = 1;
};

std::string_view RecordedCall::Name() const {
    // Each call type in the variant carries its own kName, which is what this returns.
    return std::visit([](const auto& call) { return std::decay_t<decltype(call)>::kName; }, arguments);
}

// A first backend gets a fresh journal and id 0.
RecordingBackend::RecordingBackend(std::uint32_t logical_width, std::uint32_t logical_height)
    : RecordingBackend(std::make_shared<Journal>(), 0, logical_width, logical_height) {}

RecordingBackend::RecordingBackend(std::shared_ptr<Journal> journal, std::uint32_t id, std::uint32_t logical_width,
                                   std::uint32_t logical_height)
    : journal_(std::move(journal)),
      id_(id),
      logical_width_(logical_width),
      logical_height_(logical_height),
      target_width_(logical_width),
      target_height_(logical_height) {
    // Key 0 is registered from the start, and ReleaseTexture never removes it.
    rgba_keys_.insert(0);  // the built-in opaque white texture
    ResetFrame();
}

RecordingBackend::~RecordingBackend() = default;

const std::vector<RecordedCall>& RecordingBackend::Calls() const { return journal_->calls; }

std::vector<std::string_view> RecordingBackend::CallNames() const {
    std::vector<std::string_view> names;
    names.reserve(journal_->calls.size());
    for (const RecordedCall& call : journal_->calls) names.push_back(call.Name());
    return names;
}

// The log is shared, so this also clears the calls of every sibling.
void RecordingBackend::ClearCalls() { journal_->calls.clear(); }

void RecordingBackend::SetFailure(std::string_view operation, std::string error) {
    // A scripted failure applies to every backend on this journal and stays until ClearFailures.
    // An empty text fails the call but leaves LastError as it was.
    journal_->failures[std::string(operation)] = std::move(error);
}

void RecordingBackend::ClearFailures() { journal_->failures.clear(); }

void RecordingBackend::SetCapabilities(const Capabilities& capabilities) { journal_->capabilities = capabilities; }

void RecordingBackend::SetFramePixels(std::vector<std::uint32_t> pixels) {
    // The pixel count must match the target, not the logical size; a 640x480 target needs 307200
    // pixels.
    if (pixels.size() != std::size_t{target_width_} * target_height_) {
        throw std::invalid_argument("frame pixels must cover the target");
    }
    frame_ = std::move(pixels);
    // A pending clear is dropped so it will not overwrite the pixels set here on the next read.
    pending_clear_.reset();
}

bool RecordingBackend::HasTexture(std::uint64_t texture_key) const { return rgba_keys_.count(texture_key) != 0; }

bool RecordingBackend::HasIndexedTexture(std::uint64_t texture_key) const {
    return indexed_keys_.count(texture_key) != 0;
}

bool RecordingBackend::Admit(std::string_view operation, const char* failure) {
    // A scripted failure wins over any failure text from the argument checks.
    if (const auto scripted = journal_->failures.find(operation); scripted != journal_->failures.end()) {
        if (!scripted->second.empty()) last_error_ = scripted->second;
        return false;
    }
    if (failure != nullptr) {
        last_error_ = gr::FormatFailure(failure, kResultInvalidArgument);
        return false;
    }
    return true;
}

// Failed calls are logged too. The result is returned so callers can return Append directly.
bool RecordingBackend::Append(CallArguments call, bool succeeded) {
    journal_->calls.push_back(RecordedCall{id_, succeeded, std::move(call)});
    return succeeded;
}

void RecordingBackend::ResetFrame() {
    // The frame always covers the target size, which can differ from the logical size in
    // widescreen modes.
    frame_.assign(std::size_t{target_width_} * target_height_, 0xFF000000u);  // opaque black
    pending_clear_.reset();
}

const std::vector<std::uint32_t>& RecordingBackend::FramePixels() {
    // Only the last clear before a read shows, filling every pixel.
    if (pending_clear_) std::fill(frame_.begin(), frame_.end(), *pending_clear_);
    pending_clear_.reset();
    return frame_;
}

// Failures are logged with id 0 and thrown, never returned as null; a scripted failure is checked
// before the sizes. Each side must be from 1 to kMaxTargetSide.
std::unique_ptr<gr::Backend> RecordingBackend::CreateCompatible(std::uint32_t logical_width,
                                                                std::uint32_t logical_height) {
    const bool sizes_ok = logical_width >= 1 && logical_height >= 1 && logical_width <= gr::kMaxTargetSide &&
                          logical_height <= gr::kMaxTargetSide;
    if (const auto scripted = journal_->failures.find(CreateCompatibleCall::kName);
        scripted != journal_->failures.end()) {
        Append(CreateCompatibleCall{logical_width, logical_height, 0}, false);
        throw std::runtime_error(scripted->second);
    }
    if (!sizes_ok) {
        Append(CreateCompatibleCall{logical_width, logical_height, 0}, false);
        throw std::runtime_error(
            gr::FormatFailure("target dimensions / render scale / already initialized", kResultInvalidArgument));
    }
    // The sibling shares this journal, so its calls, failures and capabilities are common to both.
    std::unique_ptr<RecordingBackend> sibling(new RecordingBackend(journal_, journal_->next_id++, logical_width, logical_height));
    Append(CreateCompatibleCall{logical_width, logical_height, sibling->Id()}, true);
    return sibling;
}

bool RecordingBackend::AttachSharedImage(std::uint64_t texture_key, gr::Backend& source) {
    auto* sibling = dynamic_cast<RecordingBackend*>(&source);
    AttachSharedImageCall call{texture_key, sibling != nullptr ? std::optional(sibling->Id()) : std::nullopt};
    // A backend of another type is logged as a failure, with no id and no change to LastError.
    if (sibling == nullptr) return Append(std::move(call), false);  // another kind: refused without a text
    const char* failure = nullptr;
    if (texture_key == 0) {
        failure = "missing shared image view";
    } else if (sibling->journal_ != journal_) {
        failure = "shared image belongs to another device";
    }
    const bool ok = Admit(call.kName, failure);
    // A success registers the key on this backend, not on the source.
    if (ok) rgba_keys_.insert(texture_key);
    return Append(std::move(call), ok);
}

bool RecordingBackend::ExchangeTargets(gr::Backend& other) {
    auto* sibling = dynamic_cast<RecordingBackend*>(&other);
    ExchangeTargetsCall call{sibling != nullptr ? std::optional(sibling->Id()) : std::nullopt};
    if (sibling == nullptr) return Append(std::move(call), false);  // another kind: refused without a text
    // Both must share a journal and be in 4:3 mode. A backend exchanging with itself succeeds and
    // changes nothing.
    const bool compatible = sibling->journal_ == journal_ && aspect_mode_ == gr::kAspect4x3 &&
                            sibling->aspect_mode_ == gr::kAspect4x3;
    const bool ok = Admit(call.kName, compatible ? nullptr : "incompatible capture targets");
    if (ok && sibling != this) {
        std::swap(logical_width_, sibling->logical_width_);
        std::swap(logical_height_, sibling->logical_height_);
        std::swap(target_width_, sibling->target_width_);
        std::swap(target_height_, sibling->target_height_);
        // Sizes, pixels and the pending clear trade places; texture keys, meshes and aspect mode
        // stay with each backend.
        std::swap(frame_, sibling->frame_);
        std::swap(pending_clear_, sibling->pending_clear_);
    }
    return Append(std::move(call), ok);
}

bool RecordingBackend::SetAspectMode(std::uint32_t aspect_mode) {
    const char* failure = nullptr;
    // Modes above kAspect16x10 are refused. Setting the current mode again passes even on a
    // surface that cannot switch.
    if (aspect_mode > gr::kAspect16x10) {
        failure = "aspect switch before initialization / invalid ratio";
    } else if (aspect_mode != aspect_mode_ && !gr::IsWidescreenCapableSurface(logical_width_, logical_height_)) {
        failure = "aspect switch requires a 4:3 logical surface divisible by 8x4";
    }
    const bool ok = Admit(SetAspectModeCall::kName, failure);
    if (ok && aspect_mode != aspect_mode_) {
        // The picture is not carried over: the new target starts black.
        aspect_mode_ = aspect_mode;
        // Only the target height follows the new mode; the width stays the logical width.
        target_height_ = gr::AspectTargetHeight(logical_height_, aspect_mode);
        ResetFrame();
    }
    return Append(SetAspectModeCall{aspect_mode}, ok);
}

bool RecordingBackend::ResizeTarget(std::uint32_t width, std::uint32_t height) {
    // Resizing is allowed only in 4:3 mode, with each side from 1 to kMaxTargetSide.
    const bool valid = width >= 1 && height >= 1 && width <= gr::kMaxTargetSide && height <= gr::kMaxTargetSide &&
                       aspect_mode_ == gr::kAspect4x3;
    const bool ok = Admit(ResizeTargetCall::kName, valid ? nullptr : "invalid render target size");
    // A same-size resize succeeds and keeps the frame. Otherwise logical and target sizes both
    // change and the frame turns black.
    if (ok && (width != logical_width_ || height != logical_height_)) {
        logical_width_ = target_width_ = width;
        logical_height_ = target_height_ = height;
        ResetFrame();
    }
    return Append(ResizeTargetCall{width, height}, ok);
}

bool RecordingBackend::SupportsAtmosphere() const { return journal_->capabilities.atmosphere; }

bool RecordingBackend::DrawAtmosphere(const gr::WorldCamera& camera, std::uint32_t horizon_color, double time,
                                      std::uint32_t mode) {
    // Drawing calls like this fail only when scripted, and they leave the frame unchanged.
    return Append(DrawAtmosphereCall{camera, horizon_color, time, mode}, Admit(DrawAtmosphereCall::kName));
}

bool RecordingBackend::DrawEnvironmentSky(const gr::SkyCamera& camera, const gr::environment::Vector& horizon_color) {
    return Append(DrawEnvironmentSkyCall{camera, horizon_color}, Admit(DrawEnvironmentSkyCall::kName));
}

bool RecordingBackend::TintFrame(const gr::environment::Vector& scale, const gr::environment::Vector& addition) {
    return Append(TintFrameCall{scale, addition}, Admit(TintFrameCall::kName));
}

bool RecordingBackend::UpdateDynamicLighting(const gr::SkyCamera& camera, const gr::DynamicLightingInput& input) {
    return Append(UpdateDynamicLightingCall{camera, input}, Admit(UpdateDynamicLightingCall::kName));
}

// Calls without a result can't be scripted to fail and are logged as succeeded.
void RecordingBackend::ResetStateCache() { Append(ResetStateCacheCall{}, true); }

bool RecordingBackend::SetFrameRetention(bool on) {
    return Append(SetFrameRetentionCall{on}, Admit(SetFrameRetentionCall::kName));
}

void RecordingBackend::EndFrame() { Append(EndFrameCall{}, true); }

bool RecordingBackend::CreateTexture(std::uint64_t texture_key, const std::vector<gr::ImageLevel>& mip_chain) {
    // The mip chain is not checked here. A key that is already present stays registered once.
    const bool ok = Admit(CreateTextureCall::kName);
    if (ok) rgba_keys_.insert(texture_key);
    return Append(CreateTextureCall{texture_key, mip_chain}, ok);
}

bool RecordingBackend::CreateIndexedTexture(std::uint64_t texture_key,
                                            const std::vector<gr::IndexedImageLevel>& mip_chain) {
    const bool ok = Admit(CreateIndexedTextureCall::kName);
    if (ok) indexed_keys_.insert(texture_key);
    return Append(CreateIndexedTextureCall{texture_key, mip_chain}, ok);
}

bool RecordingBackend::SetPaletteShades(const std::vector<std::uint32_t>& shade_table) {
    return Append(SetPaletteShadesCall{shade_table}, Admit(SetPaletteShadesCall::kName));
}

bool RecordingBackend::SupportsExtendedWorldMesh() const { return journal_->capabilities.extended_world_mesh; }

bool RecordingBackend::SupportsSceneShadows() const { return journal_->capabilities.scene_shadows; }

bool RecordingBackend::SetSceneLighting(const gr::SceneLightingDesc* lighting) {
    SetSceneLightingCall call;
    // With null, the logged lighting keeps the default value of the call's field.
    if (lighting != nullptr) call.lighting = *lighting;
    return Append(std::move(call), Admit(SetSceneLightingCall::kName));
}

bool RecordingBackend::RenderShadowCascade(std::uint32_t cascade, std::uint32_t map_size,
                                           const gr::Rows3x4& light_rows) {
    return Append(RenderShadowCascadeCall{cascade, map_size, light_rows}, Admit(RenderShadowCascadeCall::kName));
}

bool RecordingBackend::SetShadowCasters(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                        const gr::Rows3x4& placement) {
    return Append(SetShadowCastersCall{static_mesh, first, count, placement}, Admit(SetShadowCastersCall::kName));
}

bool RecordingBackend::SetShadowLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& shadow_texels) {
    return Append(SetShadowLightmapCall{lightmap, shadow_texels}, Admit(SetShadowLightmapCall::kName));
}

bool RecordingBackend::CreateHillHeights(std::uint64_t lightmap, std::uint32_t width, std::uint32_t height,
                                         const std::vector<float>& values) {
    return Append(CreateHillHeightsCall{lightmap, width, height, values}, Admit(CreateHillHeightsCall::kName));
}

bool RecordingBackend::SupportsSkybox() const { return journal_->capabilities.skybox; }

bool RecordingBackend::CreateSkybox(const gr::SkyboxFaces& faces) {
    return Append(CreateSkyboxCall{faces}, Admit(CreateSkyboxCall::kName));
}

bool RecordingBackend::DrawSkybox(const gr::SkyCamera& camera, bool linear_filtering) {
    return Append(DrawSkyboxCall{camera, linear_filtering}, Admit(DrawSkyboxCall::kName));
}

std::uint64_t RecordingBackend::CreateLightmap(const gr::LightmapDesc& lightmap) {
    const bool ok = Admit(CreateLightmapCall::kName);
    // A failed creation returns handle 0 and logs it as 0.
    const std::uint64_t handle = ok ? next_lightmap_++ : 0;
    if (ok) lightmaps_.insert(handle);
    Append(CreateLightmapCall{lightmap, handle}, ok);
    return handle;
}

bool RecordingBackend::UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) {
    return Append(UpdateLightmapCall{lightmap, texels}, Admit(UpdateLightmapCall::kName));
}

void RecordingBackend::ReleaseLightmap(std::uint64_t lightmap) {
    lightmaps_.erase(lightmap);
    Append(ReleaseLightmapCall{lightmap}, true);
}

bool RecordingBackend::CreateMutableImage(std::uint64_t texture_key, const gr::ImageLevel& image) {
    const bool ok = Admit(CreateMutableImageCall::kName);
    if (ok) rgba_keys_.insert(texture_key);
    return Append(CreateMutableImageCall{texture_key, image}, ok);
}

void RecordingBackend::ReleaseTexture(std::uint64_t texture_key) {
    // Both key sets are cleared, so one release covers RGBA and indexed textures with the same
    // key.
    if (texture_key != 0) rgba_keys_.erase(texture_key);  // the built-in white texture stays
    indexed_keys_.erase(texture_key);
    Append(ReleaseTextureCall{texture_key}, true);
}

void RecordingBackend::Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) {
    // The colour is stored with red and blue swapped into the frame's format, and the fill waits
    // for the next read. The depth value only goes into the log.
    if (clear_color) pending_clear_ = gr::SwapRedBlue(color);
    Append(ClearCall{color, depth, clear_color, clear_depth}, true);
}

void RecordingBackend::SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    Append(SetViewportCall{x, y, width, height}, true);
}

const char* RecordingBackend::DrawFailure(std::uint64_t texture_key, const gr::DrawState& state) const {
    // A draw with a lightmap set needs no texture. Otherwise the key must be an RGBA texture; an
    // indexed key alone fails.
    if (state.lightmap == 0 && !HasTexture(texture_key)) return "missing texture / target";
    return nullptr;
}

bool RecordingBackend::DrawPrimitives(const gr::Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                                      const gr::DrawState& state, std::uint32_t kind) {
    // The vertices are copied only when the pointer and count pass, so a rejected count logs an
    // empty vertex list.
    DrawPrimitivesCall call{{}, count, texture_key, state, kind};
    const char* failure = DrawFailure(texture_key, state);
    const bool count_ok = vertices != nullptr && gr::PrimitiveCountValid(count, kind, false);
    if (count_ok) call.vertices.assign(vertices, vertices + count);
    // Checks run in order: texture, count, vertices, state; the first failure sets the text.
    if (failure == nullptr && !count_ok) failure = "primitive vertex count";
    if (failure == nullptr && !std::all_of(call.vertices.begin(), call.vertices.end(), gr::IsDrawableVertex)) {
        failure = "invalid vertex";
    }
    if (failure == nullptr && !gr::DrawStateInRange(state)) failure = "unsupported state";
    return Append(std::move(call), Admit(DrawPrimitivesCall::kName, failure));
}

std::uint64_t RecordingBackend::CreateStaticMesh(const std::vector<gr::Vertex>& vertices,
                                                 const std::vector<std::uint32_t>& indices) {
    const char* failure = nullptr;
    // The vertex count must be a nonzero multiple of 3. Indices may be empty, but a count that is
    // not a multiple of 3 fails, and so does any index that is not below the vertex count.
    if (vertices.empty() || vertices.size() % 3 != 0) {
        failure = "invalid static mesh size";
    } else if (indices.size() % 3 != 0) {
        failure = "invalid static mesh indices";
    } else if (std::any_of(indices.begin(), indices.end(),
                           [&](std::uint32_t index) { return index >= vertices.size(); })) {
        failure = "static mesh index out of range";
    } else if (!std::all_of(vertices.begin(), vertices.end(), [](const gr::Vertex& v) {
                   gr::Vertex position_only = v;
                   position_only.rhw = 1.0f;  // mesh vertices carry no rhw
                   return gr::IsDrawableVertex(position_only);
               })) {
        failure = "invalid static mesh vertex";
    }
    const bool ok = Admit(CreateStaticMeshCall::kName, failure);
    std::uint64_t handle = 0;
    if (ok) {
        handle = next_static_mesh_++;
        // The drawable size is the index count, or the vertex count when there are no indices; 6
        // vertices and 12 indices give 12.
        static_meshes_[handle] = static_cast<std::uint32_t>(indices.empty() ? vertices.size() : indices.size());
        // SetWorldCamera needs this, and it stays set after the mesh is released.
        world_programs_ready_ = true;
    }
    Append(CreateStaticMeshCall{vertices, indices, handle}, ok);
    return handle;
}

void RecordingBackend::ReleaseStaticMesh(std::uint64_t static_mesh) {
    static_meshes_.erase(static_mesh);
    Append(ReleaseStaticMeshCall{static_mesh}, true);
}

bool RecordingBackend::SetWorldCamera(const gr::WorldCamera& camera) {
    // Until a static mesh has been created the camera fails; after that the renderer's camera
    // check decides.
    const char* failure = world_programs_ready_ ? gr::WorldCameraFailure(camera) : "world camera without mesh";
    return Append(SetWorldCameraCall{camera}, Admit(SetWorldCameraCall::kName, failure));
}

bool RecordingBackend::DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                      std::uint64_t texture_key, const gr::DrawState& state) {
    const auto mesh = static_meshes_.find(static_mesh);
    const char* failure = nullptr;
    // The range is checked as count > size - first so the sum can't overflow: with size 12, first
    // 9 and count 6, 6 > 3 fails.
    if (mesh == static_meshes_.end() || first > mesh->second || count > mesh->second - first) {
        failure = "invalid mesh range";
    } else {
        failure = DrawFailure(texture_key, state);
    }
    if (failure == nullptr && !gr::PrimitiveCountValid(count, gr::kPrimitiveTriangles, true)) {
        failure = "primitive vertex count";
    }
    if (failure == nullptr && !gr::DrawStateInRange(state)) failure = "unsupported state";
    return Append(DrawStaticMeshCall{static_mesh, first, count, texture_key, state},
                  Admit(DrawStaticMeshCall::kName, failure));
}

bool RecordingBackend::ReadFrame(std::vector<std::uint32_t>& out) {
    const bool ok = Admit(ReadFrameCall::kName);
    // A failed read leaves out unchanged. A successful one applies any pending clear first.
    if (ok) out = FramePixels();
    return Append(ReadFrameCall{}, ok);
}

bool RecordingBackend::ReadLogicalFrame(std::vector<std::uint32_t>& out) {
    // At scale 1 the logical frame of mode 0 is the frame itself; the
    // widescreen resampling is left to the real backends.
    const bool ok = Admit(ReadLogicalFrameCall::kName,
                          aspect_mode_ == gr::kAspect4x3 ? nullptr : "recorded logical readback needs aspect mode 0");
    if (ok) out = FramePixels();
    return Append(ReadLogicalFrameCall{}, ok);
}

// Like ReadLogicalFrame, this returns the frame unchanged and works only in 4:3 mode.
bool RecordingBackend::ReadLetterboxedFrame(std::vector<std::uint32_t>& out) {
    const bool ok = Admit(ReadLetterboxedFrameCall::kName, aspect_mode_ == gr::kAspect4x3
                                                               ? nullptr
                                                               : "recorded letterboxed readback needs aspect mode 0");
    if (ok) out = FramePixels();
    return Append(ReadLetterboxedFrameCall{}, ok);
}

// The pointer is into last_error_ and changes when a later failure replaces the text.
const char* RecordingBackend::LastError() const { return last_error_.c_str(); }

// The built-in key 0 is counted, so a new backend reports 1; indexed textures are not counted.
std::size_t RecordingBackend::TextureCount() const { return rgba_keys_.size(); }

std::size_t RecordingBackend::StaticMeshCount() const { return static_meshes_.size(); }

}  // namespace quarrix::test
