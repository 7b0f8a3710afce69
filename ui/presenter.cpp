/*
 * Turns interface canvases into backend textures and draws each as one screen-space quad. Each
 * Present method converts its canvas to RGBA into the shared scratch_ image while comparing
 * against the kept pixels of that image's last upload. It uploads only on a change, through
 * Scale2x in Sharp mode, then swaps scratch_'s pixels with the kept copy, so the new upload
 * becomes the next comparison reference and the older buffer becomes the next conversion target.
 * Every draw goes through DrawQuad, which maps a rectangle of the interface space into a viewport
 * and picks sampling from the image key and the filter mode. Refusals by the backend become
 * std::runtime_error through ThrowBackendError.
 */
#include "ui/presenter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "base/frame_profiler.h"
#include "ui/canvas.h"
#include "ui/image_upscale.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

namespace gr = ge::renderer;

// The offsets are the image numbers; the destructor releases the same six keys by looping from 0
// to kPresenterImageCount.
constexpr std::uint64_t kMainKey = kPresenterKeyBase + 0;
constexpr std::uint64_t kOverlayKey = kPresenterKeyBase + 1;
constexpr std::uint64_t kSharedKey = kPresenterKeyBase + 2;
constexpr std::uint64_t kTitleKey = kPresenterKeyBase + 3;
constexpr std::uint64_t kFullScreenKey = kPresenterKeyBase + 4;
constexpr std::uint64_t kFullOverlayKey = kPresenterKeyBase + 5;

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// Corners are inclusive, so this covers the whole interface; DrawQuad adds 1 to x1 and y1 to reach
// the far edges.
constexpr Rect kWholeInterface{0, 0, kInterfaceWidth - 1, kInterfaceHeight - 1};
// The cockpit panel's band at the bottom of the interface.
constexpr Rect kCockpitBand{0, 360, kInterfaceWidth - 1, kInterfaceHeight - 1};

// Images that follow the filter mode; the others are always point-sampled.
bool FollowsFilterMode(std::uint64_t key) {
    return key == kMainKey || key == kOverlayKey || key == kTitleKey || key == kFullOverlayKey;
}

}  // namespace

Presenter::Presenter(gr::Backend& backend) : backend_(&backend) {}

Presenter::~Presenter() {
    for (int n = 0; n < kPresenterImageCount; ++n) backend_->ReleaseTexture(kPresenterKeyBase + n);
}

Viewport Presenter::AspectViewport() const {
    return ComputeViewport(backend_->LogicalWidth(), backend_->LogicalHeight(), aspect_mode_);
}

Viewport Presenter::ContentViewport() const {
    const Viewport aspect = AspectViewport();
    // Full width, or mode 0, uses the aspect viewport as it is.
    if (full_width_ || aspect_mode_ == 0) return aspect;
    // ComputeViewport is given only the aspect viewport's size, so the returned box is offset by
    // the aspect viewport's x and y.
    Viewport content = ComputeViewport(static_cast<std::uint32_t>(aspect.width),
                                       static_cast<std::uint32_t>(aspect.height), 0);
    content.x += aspect.x;
    content.y += aspect.y;
    return content;
}

void Presenter::SetTextureFiltering(TextureFiltering mode) {
    if (mode == filter_mode_) return;
    // Empty kept pixels can't match a converted canvas, so each image uploads again with the new
    // scaling; clearing title_uploaded_ makes DrawTitleBars re-create the title texture with or
    // without Catmull-Rom.
    last_main_.clear();
    last_overlay_.pixels.clear();
    last_full_screen_.pixels.clear();
    last_full_overlay_.pixels.clear();
    title_uploaded_ = false;
    filter_mode_ = mode;
}

void Presenter::PresentMain(const Canvas& canvas) {
    bool changed = false;
    {
        const ProfileScope zone(CpuZone::kUiConvert);
        changed = canvas.ToRgbaIfChanged(scratch_, false, last_main_);
    }
    const ProfileScope zone(CpuZone::kUiSubmit);
    std::int32_t scale = 1;
    // Sharp upscales to 4x when the content viewport is taller than 960 pixels: a 1080-high
    // viewport gets 2560 x 1920, a 720-high one 1280 x 960; the other modes stay at 1x.
    if (filter_mode_ == kFilteringSharp) scale = ContentViewport().height > 960 ? 4 : 2;
    // A window resize across 960 rows changes the scale and forces an upload even when the canvas
    // is unchanged; main_scale_ starting at 0 makes the first present always upload.
    if (changed || scale != main_scale_) {
        // Unchanged pixels at a new scale are the last upload's, kept unscaled.
        gr::ImageLevel kept;
        if (!changed) kept = {scratch_.width, scratch_.height, last_main_};
        const gr::ImageLevel& source = changed ? scratch_ : kept;
        if (scale == 1) {
            Upload(kMainKey, source);
        } else {
            const gr::ImageLevel doubled = Scale2x(source);
            // Scale 4 is two Scale2x passes, each doubling width and height.
            Upload(kMainKey, scale == 2 ? doubled : Scale2x(doubled));
        }
        main_scale_ = scale;
        // Only a changed conversion is swapped in, so last_main_ always holds the unscaled pixels
        // of the current texture.
        if (changed) std::swap(scratch_.pixels, last_main_);
    }
    // Clears colour and depth before drawing, so anything drawn earlier in the frame is lost;
    // overlays and shared views must be drawn after this call.
    backend_->Clear(kOpaqueBlack, 1.0f, true, true);
    DrawImage(kMainKey, kWholeInterface, false, 1.0f);
}

void Presenter::PresentOverlay(const Canvas& canvas) {
    UploadAndDraw(canvas, ContentViewport(), kOverlayKey, last_overlay_);
}

void Presenter::PresentFullScreen(const Canvas& canvas) {
    UploadAndDraw(canvas, AspectViewport(), kFullScreenKey, last_full_screen_);
}

void Presenter::PresentFullOverlay(const Canvas& canvas) {
    UploadAndDraw(canvas, AspectViewport(), kFullOverlayKey, last_full_overlay_);
}

void Presenter::UploadAndDraw(const Canvas& canvas, const Viewport& viewport, std::uint64_t key, LastUpload& last) {
    bool changed = false;
    {
        const ProfileScope zone(CpuZone::kUiConvert);
        changed = canvas.ToRgbaIfChanged(scratch_, true, last.pixels, last.source);
    }
    const ProfileScope zone(CpuZone::kUiSubmit);
    if (changed) {
        // The full-screen image (4) is never upscaled; the others double once, 640 x 480 becoming
        // 1280 x 960.
        if (filter_mode_ == kFilteringSharp && key != kFullScreenKey) {
            Upload(key, Scale2x(scratch_));
        } else {
            Upload(key, scratch_);
        }
        std::swap(scratch_.pixels, last.pixels);
    }
    // Draws every frame, changed or not, blended and with the whole texture.
    DrawQuad(key, kWholeInterface, true, viewport, TextureRect{}, kOpaqueWhite);
}

void Presenter::CompositeShared(gr::Backend* sibling, const Rect& rect, float v1) {
    // The sibling's frame is attached again on each call, before drawing.
    AttachSibling(sibling);
    DrawImage(kSharedKey, rect, false, v1);
}

void Presenter::CompositeSharedFull(gr::Backend* sibling, bool coverBottomBand) {
    AttachSibling(sibling);
    const Viewport aspect = AspectViewport();
    DrawQuad(kSharedKey, kWholeInterface, false, aspect, TextureRect{}, kOpaqueWhite);
    // The whole image squeezed into the band and multiplied by black.
    if (coverBottomBand) DrawQuad(kSharedKey, kCockpitBand, false, aspect, TextureRect{}, kOpaqueBlack);
}

void Presenter::AttachSibling(gr::Backend* sibling) {
    // A null sibling throws before the backend is touched.
    if (sibling == nullptr) throw std::runtime_error("No off-screen view to show");
    if (!backend_->AttachSharedImage(kSharedKey, *sibling)) {
        ThrowBackendError("The renderer did not share the off-screen view");
    }
}

void Presenter::DrawTitleBars(UiResources& resources, std::int32_t enabled, float brightness) {
    if (full_width_ || !(brightness > 0.0f) || enabled == 0) return;
    const Viewport content = ContentViewport();
    const auto width = static_cast<std::int32_t>(backend_->LogicalWidth());
    // A content viewport from x 0 to the window's right edge leaves no bar to fill.
    if (content.x == 0 && content.x + content.width == width) return;

    // at(0) throws std::out_of_range when the bitmap has no levels; title keeps the unscaled size,
    // which DrawTitleBar uses only for proportions.
    const assets::BitmapLevel& source = resources.GetBitmap("title_screen").levels.at(0);
    const gr::ImageLevel title{source.width, source.height, source.pixels};
    if (!title_uploaded_) {
        const std::vector<gr::ImageLevel> chain{filter_mode_ == kFilteringSharp ? UpscaleCatmullRom2x(title)
                                                                                  : title};
        if (!backend_->CreateTexture(kTitleKey, chain)) ThrowBackendError();
        title_uploaded_ = true;
    }
    // Brightness 0.5 gives 0.5 x 255 + 0.5, truncated to 128; anything at or above 1 gives 255.
    // Multiplying by 0x010101 copies the grey into the three low bytes.
    const auto grey = static_cast<std::uint32_t>(std::min(brightness, 1.0f) * 255.0f + 0.5f);
    const std::uint32_t color = kOpaqueBlack | grey * 0x010101u;
    // The left bar runs from window x 0 to the content's left edge, the right bar from its right
    // edge to the window width, both at the content's height.
    DrawTitleBar(title, Viewport{0, content.y, content.x, content.height}, true, color);
    const std::int32_t right = content.x + content.width;
    DrawTitleBar(title, Viewport{right, content.y, width - right, content.height}, false, color);
}

void Presenter::DrawTitleBar(const gr::ImageLevel& title, const Viewport& bar, bool left, std::uint32_t color) {
    // A bar of no width, when the content touches that window edge, is skipped.
    if (bar.width < 1) return;
    const auto tw = static_cast<float>(title.width);
    const auto th = static_cast<float>(title.height);
    const auto w = static_cast<float>(bar.width);
    const auto h = static_cast<float>(bar.height);
    // The picture covers the bar while at most half of its width shows.
    const float s = std::max(h / th, w / (tw * 0.5f));
    // Example: title 640 x 480, bar 160 x 720: s = max(1.5, 160 / 320) = 1.5, ue = 160 / 960 ≈
    // 0.167, ve = 720 / 720 = 1. The left bar shows u 0..0.167 and the right bar u 0.833..1, so
    // each shows the picture's outer edge.
    const float ue = w / (s * tw);
    const float ve = h / (s * th);
    TextureRect uv;
    // The visible height is centred vertically, cropping top and bottom equally.
    uv.v0 = (1.0f - ve) * 0.5f;
    uv.v1 = uv.v0 + ve;
    uv.u0 = left ? 0.0f : 1.0f - ue;
    uv.u1 = left ? ue : 1.0f;
    // The whole interface rect mapped into the bar viewport makes the quad fill the bar exactly.
    DrawQuad(kTitleKey, kWholeInterface, false, bar, uv, color);
}

void Presenter::DrawImage(std::uint64_t key, const Rect& rect, bool blend, float v1) {
    DrawQuad(key, rect, blend, ContentViewport(), TextureRect{0.0f, 0.0f, 1.0f, v1}, kOpaqueWhite);
}

void Presenter::DrawQuad(std::uint64_t key, const Rect& rect, bool blend, const Viewport& viewport,
                         const TextureRect& uv, std::uint32_t color) {
    const auto vx = static_cast<float>(viewport.x);
    const auto vy = static_cast<float>(viewport.y);
    // Example: a 1280 x 960 viewport at 0, 0 gives sx = sy = 2, so kWholeInterface spans -0.5 to
    // 1279.5 across.
    const float sx = static_cast<float>(viewport.width) / static_cast<float>(kInterfaceWidth);
    const float sy = static_cast<float>(viewport.height) / static_cast<float>(kInterfaceHeight);
    const float left = static_cast<float>(rect.x0) * sx + vx - 0.5f;
    const float right = static_cast<float>(rect.x1 + 1) * sx + vx - 0.5f;
    const float top = static_cast<float>(rect.y0) * sy + vy - 0.5f;
    const float bottom = static_cast<float>(rect.y1 + 1) * sy + vy - 0.5f;
    const auto corner = [color](float x, float y, float u, float v) {
        gr::Vertex vertex;
        vertex.x = x;
        vertex.y = y;
        vertex.z = 0.0f;
        vertex.rhw = 1.0f;
        vertex.diffuse = color;
        vertex.specular = 0;
        vertex.u = u;
        vertex.v = v;
        return vertex;
    };
    // Two triangles sharing the top-left to bottom-right diagonal.
    const std::array<gr::Vertex, 6> vertices{
        corner(left, top, uv.u0, uv.v0),     corner(right, top, uv.u1, uv.v0),
        corner(right, bottom, uv.u1, uv.v1), corner(left, top, uv.u0, uv.v0),
        corner(right, bottom, uv.u1, uv.v1), corner(left, bottom, uv.u0, uv.v1),
    };
    gr::DrawState state;
    // No depth test or write, so the quad covers whatever was drawn before regardless of depth;
    // clamped addressing keeps linear filtering at the edges from sampling the opposite side.
    state.depth_enable = 0;
    state.depth_write = 0;
    state.blend_enable = blend ? 1 : 0;
    state.alpha_test = 0;
    state.perspective = 0;
    state.address_u = gr::kAddressClamp;
    state.address_v = gr::kAddressClamp;
    state.mip_enabled = 0;
    // Linear sampling only for images 0, 1, 3 and 5 and only in Sharp or Smooth mode; Sharp
    // samples the upscaled texture linearly.
    const bool linear = FollowsFilterMode(key) && filter_mode_ != kFilteringClassic;
    state.min_linear = linear ? 1 : 0;
    state.mag_linear = linear ? 1 : 0;
    if (!backend_->DrawPrimitives(vertices.data(), 6, key, state, gr::kPrimitiveTriangles)) ThrowBackendError();
}

void Presenter::Upload(std::uint64_t key, const gr::ImageLevel& image) {
    if (!backend_->CreateMutableImage(key, image)) ThrowBackendError();
}

void Presenter::ThrowBackendError(const char* fallback) const {
    const char* error = backend_->LastError();
    // A null or empty backend message falls back to the given text.
    throw std::runtime_error(error != nullptr && *error != '\0' ? error : fallback);
}

}  // namespace quarrix::client::ui
