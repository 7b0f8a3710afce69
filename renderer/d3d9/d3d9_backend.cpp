/*
 * Implements the Direct3D 9Ex renderer backend. A ContextD3D9 holds the device, the compiled pixel
 * shader, the open-scene flag and caches of render states, sampler states and the bound target,
 * and it can be shared by several backends. Each D3d9Backend keeps its own Impl: two colour/depth
 * buffers with an index to the current one, texture maps keyed by the caller's keys, and lightmaps
 * keyed by handles it issues. Initialize gets or creates the context, and Resize builds the
 * buffers; BindTarget makes the current buffer the device target, Present copies it into a
 * per-window swap chain, and EndFrame alternates the buffers while frame retention is on. Most
 * public calls run inside Guarded, so a thrown failure turns into a false result and the text of
 * LastError.
 */
#include "renderer/d3d9/d3d9_backend.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_context.h"
#include "renderer/d3d9/d3d9_shaders.h"
#include "renderer/d3d9_texels.h"
#include "renderer/frame_resample.h"

namespace ge::renderer {

// Turns a failed HRESULT into an exception whose text names the step and the code in signed
// decimal; for example 0x80004005 prints as -2147467259.
void CheckD3D9(HRESULT hr, const char* step) {
    if (FAILED(hr)) {
        throw std::runtime_error(std::string(step) + " (DX9 " + std::to_string(static_cast<long>(hr)) + ")");
    }
}

namespace {

constexpr UINT kSdkVersion = 32;
constexpr UINT kOptimizationLevel3 = 0x8000;
// Present's result that is treated as success rather than thrown; see Present.
constexpr HRESULT kPresentOccluded = static_cast<HRESULT>(0x08760878);

// Uploads levels of 32-bit texels into a new A8R8G8B8 texture; swap_red_blue
// turns RGBA pixels into texels on the way.
ComPtr<IDirect3DTexture9> MakeTexture(IDirect3DDevice9Ex& device, const std::vector<ImageLevel>& levels) {
    // Level 0 sets the texture size, so an empty chain or a zero-sized first level is refused
    // before anything is allocated.
    if (levels.empty() || levels[0].width == 0 || levels[0].height == 0) throw std::runtime_error("Empty DX9 texture");
    ComPtr<IDirect3DTexture9> texture;
    // One mip level is created per entry of levels, so the chain's length decides the mip count.
    CheckD3D9(device.CreateTexture(levels[0].width, levels[0].height, static_cast<UINT>(levels.size()),
                                   D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              "DX9 texture allocation");
    // All levels are checked before any lock, so a bad chain fails before any upload. For example,
    // 4x4 then 2x2 matches the sizes the device reports, while 4x4 then 3x3 throws; the ComPtr
    // then frees the texture.
    for (UINT i = 0; i < levels.size(); ++i) {
        const ImageLevel& level = levels[i];
        D3DSURFACE_DESC desc{};
        CheckD3D9(texture->GetLevelDesc(i, &desc), "DX9 mip dimensions");
        if (desc.Width != level.width || desc.Height != level.height ||
            level.pixels.size() != std::size_t{level.width} * level.height) {
            throw std::runtime_error("Invalid DX9 mip");
        }
    }
    // Rows are copied one at a time because locked.Pitch is in bytes and may be larger than width
    // * 4.
    for (UINT i = 0; i < levels.size(); ++i) {
        const ImageLevel& level = levels[i];
        D3DLOCKED_RECT locked{};
        CheckD3D9(texture->LockRect(i, &locked, nullptr, 0), "DX9 texture upload");
        for (std::uint32_t row = 0; row < level.height; ++row) {
            auto* line = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) +
                                                          std::size_t{row} * static_cast<std::size_t>(locked.Pitch));
            // Copies one row of level.width pixels from the tightly packed source into the locked
            // line.
            CopySwappingRedBlue(level.pixels.data() + std::size_t{row} * level.width, line, level.width);
        }
        CheckD3D9(texture->UnlockRect(i), "DX9 texture unlock");
    }
    return texture;
}

// Refills a single-level R32F lightmap. values must hold exactly width * height entries in row
// order, and each one is converted by LightmapTexelD3D9 into a float texel.
void UploadLightmap(IDirect3DTexture9& texture, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::int32_t>& values) {
    if (values.size() != std::size_t{width} * height) throw std::runtime_error("Invalid DX9 lightmap");
    D3DLOCKED_RECT locked{};
    // D3DLOCK_DISCARD gives up the old contents, which is sound because every texel is rewritten
    // below.
    CheckD3D9(texture.LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), "DX9 lightmap upload");
    for (std::uint32_t row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<float*>(static_cast<char*>(locked.pBits) +
                                              std::size_t{row} * static_cast<std::size_t>(locked.Pitch));
        for (std::uint32_t column = 0; column < width; ++column) {
            line[column] = LightmapTexelD3D9(values[std::size_t{row} * width + column]);
        }
    }
    CheckD3D9(texture.UnlockRect(0), "DX9 lightmap unlock");
}

// Compiles kMainProgramD3D9 at entry "main" for ps_3_0. On failure the compiler's message text, or
// a plain text if there is none, becomes the exception.
ComPtr<ID3DBlob> CompileMainProgram() {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> messages;
    const HRESULT hr = D3DCompile(kMainProgramD3D9, std::strlen(kMainProgramD3D9), "dx9", nullptr, nullptr, "main",
                                  "ps_3_0", kOptimizationLevel3, 0, &code, &messages);
    if (FAILED(hr) || !code) {
        if (messages && messages->GetBufferSize() > 0) {
            const char* text = static_cast<const char*>(messages->GetBufferPointer());
            // strnlen bounds the text by the blob size in case the messages carry no terminator.
            throw std::runtime_error(std::string(text, strnlen(text, messages->GetBufferSize())));
        }
        throw std::runtime_error("DX9 shader compile failed");
    }
    return code;
}

}  // namespace

// Context.

ContextD3D9::~ContextD3D9() {
    // An open scene is ended before anything is released. The shader and device go before the
    // Direct3D object, and the window they were created on goes last.
    if (in_scene && device) device->EndScene();
    main_program.Reset();
    device.Reset();
    d3d.Reset();
    if (window != nullptr) DestroyWindow(window);
}

std::shared_ptr<ContextD3D9> ContextD3D9::Create() {
    auto context = std::make_shared<ContextD3D9>();
    // A hidden 1x1 popup window is used only as the device window; it is never presented to.
    context->window = CreateWindowExW(0, L"STATIC", L"Quarrix DX9 device", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    if (context->window == nullptr) throw std::runtime_error("DX9 device window creation failed");

    CheckD3D9(Direct3DCreate9Ex(kSdkVersion, &context->d3d), "Direct3D9Ex initialization");
    CheckD3D9(context->d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &context->caps), "DX9 capabilities");
    // The main program is compiled for ps_3_0, so hardware below Shader Model 3.0 is refused
    // before a device is made.
    if (context->caps.PixelShaderVersion < D3DPS_VERSION(3, 0)) {
        throw std::runtime_error("DirectX 9 mode requires Shader Model 3.0");
    }

    // The device's own swap chain is never presented; presentation goes
    // through an additional swap chain per game window.
    D3DPRESENT_PARAMETERS parameters{};
    // A 1x1 back buffer is enough because this swap chain only satisfies device creation.
    parameters.BackBufferWidth = 1;
    parameters.BackBufferHeight = 1;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = context->window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = FALSE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // D3DCREATE_FPU_PRESERVE keeps Direct3D from lowering the process's floating-point precision.
    CheckD3D9(context->d3d->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, context->window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &parameters,
                                           nullptr, &context->device),
              "DX9 device creation");

    const ComPtr<ID3DBlob> code = CompileMainProgram();
    // The shader belongs to the context, so every backend sharing the context uses this one pixel
    // program.
    CheckD3D9(
        context->device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &context->main_program),
        "DX9 pixel shader");
    return context;
}

void ContextD3D9::BeginScene() {
    // Repeated calls are harmless; in_scene records whether the device is between BeginScene and
    // EndScene.
    if (in_scene) return;
    CheckD3D9(device->BeginScene(), "DX9 begin scene");
    in_scene = true;
}

void ContextD3D9::EndScene() {
    if (!in_scene) return;
    // The flag is cleared before the call, so a failing EndScene does not leave the context
    // claiming an open scene.
    in_scene = false;
    CheckD3D9(device->EndScene(), "DX9 end scene");
}

// Skips the device call when the cached value already matches. The cache is written only after the
// call succeeds, so a failed set is issued again next time.
void ContextD3D9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const auto found = render_states.find(state);
    if (found != render_states.end() && found->second == value) return;
    CheckD3D9(device->SetRenderState(state, value), "DX9 render state");
    render_states[state] = value;
}

// Same caching as SetRenderState, keyed by the pair of sampler index and state.
void ContextD3D9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    const auto key = std::make_pair(sampler, state);
    const auto found = sampler_states.find(key);
    if (found != sampler_states.end() && found->second == value) return;
    CheckD3D9(device->SetSamplerState(sampler, state, value), "DX9 sampler state");
    sampler_states[key] = value;
}

// Forgets everything cached, so the next state sets reach the device and BindTarget binds again.
// This is needed whenever surfaces are released or swapped, because a new surface may reuse an old
// address.
void ContextD3D9::DropStateCache() {
    bound_target = nullptr;
    render_states.clear();
    sampler_states.clear();
}

// Backend state.

ContextD3D9& D3d9Backend::Impl::Device() {
    // Every device-using path goes through here, so use before Initialize fails with this text
    // instead of a null dereference.
    if (!context) throw std::runtime_error("DX9 device before initialization");
    return *context;
}

// Builds one render-target texture, its level-0 surface and a matching D24S8 depth surface.
// Discard is TRUE, so depth contents are not kept once another depth surface is bound.
ColorBufferD3D9 D3d9Backend::Impl::MakeColorBuffer(std::uint32_t width, std::uint32_t height) {
    IDirect3DDevice9Ex& device = *Device().device.Get();
    ColorBufferD3D9 buffer;
    CheckD3D9(device.CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   &buffer.texture, nullptr),
              "DX9 render texture");
    CheckD3D9(buffer.texture->GetSurfaceLevel(0, &buffer.surface), "DX9 render surface");
    CheckD3D9(device.CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &buffer.depth,
                                               nullptr),
              "DX9 depth");
    return buffer;
}

void D3d9Backend::Impl::BindTarget() {
    ContextD3D9& ctx = Device();
    IDirect3DSurface9* surface = Current().surface.Get();
    // Compares against the context's bound target, which may have been set by a sibling backend
    // sharing the device.
    if (ctx.bound_target == surface) return;
    // Clears samplers 0 to 2 before switching, so no sampler still holds a texture that is now the
    // render target.
    for (DWORD sampler = 0; sampler < 3; ++sampler) ctx.device->SetTexture(sampler, nullptr);
    CheckD3D9(ctx.device->SetRenderTarget(0, surface), "DX9 target");
    CheckD3D9(ctx.device->SetDepthStencilSurface(Current().depth.Get()), "DX9 depth target");
    // The viewport always covers the whole target.
    const D3DVIEWPORT9 viewport{0, 0, target_width, target_height, 0.0f, 1.0f};
    CheckD3D9(ctx.device->SetViewport(&viewport), "DX9 viewport");
    ctx.bound_target = surface;
}

void D3d9Backend::Impl::ClearTarget(std::uint32_t color, float depth, bool clear_color, bool clear_depth) {
    const DWORD flags = (clear_color ? D3DCLEAR_TARGET : 0u) | (clear_depth ? D3DCLEAR_ZBUFFER : 0u);
    BindTarget();
    // The target is bound even when neither flag is set, so a Clear with both flags off still
    // makes this backend the target.
    if (flags == 0) return;
    CheckD3D9(Device().device->Clear(0, nullptr, flags, color, depth, 0), "DX9 clear");
}

void D3d9Backend::Impl::Resize(std::uint32_t width, std::uint32_t height) {
    const D3DCAPS9& caps = Device().caps;
    // The limit is checked on the logical size; the target height from AspectTargetHeight is what
    // is allocated.
    if (width < 1 || width > caps.MaxTextureWidth || height < 1 || height > caps.MaxTextureHeight) {
        throw std::runtime_error("Unsupported DX9 target size");
    }
    const std::uint32_t new_target_height = AspectTargetHeight(height, aspect_mode);
    // Both buffers are built before any member changes. If an allocation throws, the old buffers
    // and sizes remain in use.
    std::array<ColorBufferD3D9, 2> made{MakeColorBuffer(width, new_target_height),
                                        MakeColorBuffer(width, new_target_height)};
    // The old surfaces are released by the move below, so the cached bound target must not
    // survive.
    Device().DropStateCache();
    buffers = std::move(made);
    logical_width = width;
    logical_height = height;
    target_width = width;
    target_height = new_target_height;
    current = 0;
    // Each resize starts from an opaque black target with depth 1.
    ClearTarget(0xFF000000u, 1.0f, true, true);
}

D3d9Backend::D3d9Backend() : impl_(std::make_unique<Impl>()) {}

D3d9Backend::~D3d9Backend() {
    // Surfaces of this backend may be the context's bound target; a sibling's
    // new surface could reuse the address.
    if (impl_->context) impl_->context->DropStateCache();
}

bool D3d9Backend::Initialize(std::uint32_t width, std::uint32_t height, const std::shared_ptr<ContextD3D9>& context) {
    return Guarded(impl_->last_error, [&] {
        // A null context creates a new device; otherwise this backend shares the given one and its
        // caches.
        impl_->context = context ? context : ContextD3D9::Create();
        impl_->Resize(width, height);
        // Key 0 holds a 1x1 opaque white texture; TextureCount leaves it out.
        impl_->rgba[0] = MakeTexture(*impl_->context->device.Get(), {ImageLevel{1, 1, {0xFFFFFFFFu}}});
    });
}

bool D3d9Backend::Present(HWND window, bool vsync) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        ContextD3D9& ctx = self.Device();
        // The scene is closed before StretchRect and Present use the target.
        ctx.EndScene();
        RECT client{};
        // A minimised window or a failed client query returns without presenting, and the call
        // still succeeds.
        if (!GetClientRect(window, &client) || IsIconic(window)) return;
        const auto width = static_cast<std::uint32_t>(client.right - client.left);
        const auto height = static_cast<std::uint32_t>(client.bottom - client.top);
        if (width == 0 || height == 0) return;
        // The swap chain is rebuilt when the client size, vsync or window changes. Reset releases
        // the old chain before the new one is made.
        if (!self.swap_chain || width != self.client_width || height != self.client_height || vsync != self.vsync ||
            window != self.presented_window) {
            self.swap_chain.Reset();
            D3DPRESENT_PARAMETERS parameters{};
            parameters.BackBufferWidth = width;
            parameters.BackBufferHeight = height;
            parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
            parameters.BackBufferCount = 1;
            parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
            parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
            parameters.hDeviceWindow = window;
            parameters.Windowed = TRUE;
            parameters.EnableAutoDepthStencil = FALSE;
            parameters.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
            CheckD3D9(ctx.device->CreateAdditionalSwapChain(&parameters, &self.swap_chain), "DX9 presentation buffers");
            self.client_width = width;
            self.client_height = height;
            self.vsync = vsync;
            self.presented_window = window;
        }
        ComPtr<IDirect3DSurface9> back_buffer;
        CheckD3D9(self.swap_chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), "DX9 backbuffer");
        // Stretches the whole current target over the whole back buffer with no filtering; for
        // example a 640x360 target fills a 1280x720 client by point sampling.
        CheckD3D9(
            ctx.device->StretchRect(self.Current().surface.Get(), nullptr, back_buffer.Get(), nullptr, D3DTEXF_NONE),
            "DX9 presentation copy");
        const HRESULT hr = self.swap_chain->Present(nullptr, nullptr, window, nullptr, 0);
        // An occluded window is not an error, so a hidden game window does not fail every frame.
        if (hr != kPresentOccluded) CheckD3D9(hr, "DX9 present (restart client if device was removed)");
    });
}

std::unique_ptr<Backend> D3d9Backend::CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) {
    auto sibling = std::make_unique<D3d9Backend>();
    if (!impl_->context) throw std::runtime_error("DX9 device before initialization");
    // The sibling shares this backend's context; its initialization failure text becomes the
    // exception.
    if (!sibling->Initialize(logical_width, logical_height, impl_->context)) {
        throw std::runtime_error(sibling->LastError());
    }
    return sibling;
}

bool D3d9Backend::AttachSharedImage(std::uint64_t texture_key, Backend& source) {
    auto* sibling = dynamic_cast<D3d9Backend*>(&source);
    // Textures belong to one device, so sharing needs the same context.
    if (sibling == nullptr || !impl_->context || sibling->impl_->context != impl_->context) return false;
    // Stores a reference to the source's current colour texture at the moment of the call. If the
    // source later switches buffers, this key still names the buffer that was current here;
    // holding the reference keeps it alive through the source's resizes.
    impl_->rgba[texture_key] = sibling->impl_->Current().texture;
    return true;
}

bool D3d9Backend::ExchangeTargets(Backend& other) {
    auto* sibling = dynamic_cast<D3d9Backend*>(&other);
    // Only backends on the same device can trade buffers.
    if (sibling == nullptr || !impl_->context || sibling->impl_->context != impl_->context) return false;
    if (sibling == this) return true;
    Impl& a = *impl_;
    Impl& b = *sibling->impl_;
    // The bound surface may now belong to the other backend, so the cached target is dropped.
    a.context->DropStateCache();
    // Only buffers and sizes are traded; textures, lightmaps, retention, swap chains and last
    // errors stay with each backend.
    std::swap(a.buffers, b.buffers);
    std::swap(a.current, b.current);
    std::swap(a.target_width, b.target_width);
    std::swap(a.target_height, b.target_height);
    std::swap(a.logical_width, b.logical_width);
    std::swap(a.logical_height, b.logical_height);
    std::swap(a.aspect_mode, b.aspect_mode);
    return true;
}

bool D3d9Backend::SetAspectMode(std::uint32_t aspect_mode) {
    Impl& self = *impl_;
    // Modes above kAspect16x10 are refused without touching the target.
    if (aspect_mode > kAspect16x10) {
        self.last_error = "Unsupported DX9 aspect mode";
        return false;
    }
    if (aspect_mode == self.aspect_mode) return true;
    const std::uint32_t previous = self.aspect_mode;
    self.aspect_mode = aspect_mode;
    // The target is rebuilt at the unchanged logical size. If that fails, the previous mode is
    // restored, and last_error keeps Resize's text.
    if (ResizeTarget(self.logical_width, self.logical_height)) return true;
    self.aspect_mode = previous;
    return false;
}

bool D3d9Backend::ResizeTarget(std::uint32_t width, std::uint32_t height) {
    return Guarded(impl_->last_error, [&] { impl_->Resize(width, height); });
}

// The operations below are not provided: they return false without setting a text.
// UpdateDynamicLighting instead returns true and does nothing.
bool D3d9Backend::SupportsAtmosphere() const {
    return false;
}
bool D3d9Backend::DrawAtmosphere(const WorldCamera&, std::uint32_t, double, std::uint32_t) {
    return false;
}
bool D3d9Backend::DrawEnvironmentSky(const SkyCamera&, const environment::Vector&) {
    return false;
}
bool D3d9Backend::UpdateDynamicLighting(const SkyCamera&, const DynamicLightingInput&) {
    return true;
}

void D3d9Backend::ResetStateCache() {
    if (impl_->context) impl_->context->DropStateCache();
}

bool D3d9Backend::SetFrameRetention(bool on) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        ContextD3D9& ctx = self.Device();
        ctx.EndScene();
        // Only on the switch from off to on is the current buffer copied into the other, so the
        // buffer EndFrame switches to starts with the same image.
        if (on && !self.retention) {
            CheckD3D9(ctx.device->StretchRect(self.Current().surface.Get(), nullptr,
                                              self.buffers[1 - self.current].surface.Get(), nullptr, D3DTEXF_NONE),
                      "DX9 retained buffer");
        }
        self.retention = on;
    });
}

void D3d9Backend::EndFrame() {
    // While retention is on, the current buffer alternates between 0 and 1 at each frame end;
    // otherwise buffer 0 stays current.
    if (impl_->retention) impl_->current = 1 - impl_->current;
}

bool D3d9Backend::CreateTexture(std::uint64_t texture_key, const std::vector<ImageLevel>& mip_chain) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        ComPtr<IDirect3DTexture9> texture = MakeTexture(*self.Device().device.Get(), mip_chain);
        // A key already in use is replaced, and the old texture is released with its map entry.
        self.rgba[texture_key] = std::move(texture);
    });
}

bool D3d9Backend::CreateMutableImage(std::uint64_t texture_key, const ImageLevel& image) {
    // A mutable image is a single-level RGBA texture under the same key space as CreateTexture.
    return CreateTexture(texture_key, {image});
}

bool D3d9Backend::CreateIndexedTexture(std::uint64_t texture_key, const std::vector<IndexedImageLevel>& mip_chain) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        std::vector<ImageLevel> levels;
        levels.reserve(mip_chain.size());
        for (const IndexedImageLevel& level : mip_chain) {
            ImageLevel texels{level.width, level.height, {}};
            texels.pixels.reserve(level.indices.size());
            // Each palette index becomes one 32-bit texel through IndexTexelD3D9; MakeTexture then
            // checks sizes as for RGBA chains.
            for (std::uint8_t index : level.indices) texels.pixels.push_back(IndexTexelD3D9(index));
            levels.push_back(std::move(texels));
        }
        ComPtr<IDirect3DTexture9> texture = MakeTexture(*self.Device().device.Get(), levels);
        // Indexed textures live in their own map, so one key can name both an RGBA and an indexed
        // texture.
        self.indexed[texture_key] = std::move(texture);
    });
}

bool D3d9Backend::SetPaletteShades(const std::vector<std::uint32_t>& shade_table) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        // The shade table must be exactly 256 by 128 entries (32768); it replaces any earlier one.
        if (shade_table.size() != 256u * 128u) throw std::runtime_error("DX9 palette dimensions");
        self.shades = MakeTexture(*self.Device().device.Get(), {ImageLevel{256, 128, shade_table}});
    });
}

void D3d9Backend::ReleaseTexture(std::uint64_t texture_key) {
    // Both maps are cleared for the key; unknown keys are ignored.
    impl_->rgba.erase(texture_key);
    impl_->indexed.erase(texture_key);
}

bool D3d9Backend::SupportsExtendedWorldMesh() const {
    return false;
}
bool D3d9Backend::SupportsSceneShadows() const {
    return false;
}
bool D3d9Backend::SetSceneLighting(const SceneLightingDesc*) {
    return false;
}
bool D3d9Backend::RenderShadowCascade(std::uint32_t, std::uint32_t, const Rows3x4&) {
    return false;
}
bool D3d9Backend::SetShadowCasters(std::uint64_t, std::uint32_t, std::uint32_t, const Rows3x4&) {
    return false;
}
bool D3d9Backend::SetShadowLightmap(std::uint64_t, const std::vector<std::int32_t>&) {
    return false;
}
bool D3d9Backend::CreateHillHeights(std::uint64_t, std::uint32_t, std::uint32_t, const std::vector<float>&) {
    return false;
}
bool D3d9Backend::SupportsSkybox() const {
    return false;
}
bool D3d9Backend::CreateSkybox(const SkyboxFaces&) {
    return false;
}
bool D3d9Backend::DrawSkybox(const SkyCamera&, bool) {
    return false;
}

std::uint64_t D3d9Backend::CreateLightmap(const LightmapDesc& lightmap) {
    Impl& self = *impl_;
    // The handle stays 0 when anything fails, and last_error explains the failure.
    std::uint64_t handle = 0;
    Guarded(self.last_error, [&] {
        ComPtr<IDirect3DTexture9> texture;
        CheckD3D9(self.Device().device->CreateTexture(lightmap.width, lightmap.height, 1, D3DUSAGE_DYNAMIC, D3DFMT_R32F,
                                                      D3DPOOL_DEFAULT, &texture, nullptr),
                  "DX9 lightmap allocation");
        UploadLightmap(*texture.Get(), lightmap.width, lightmap.height, lightmap.texels);
        // next_handle advances only after allocation and upload succeed, so a failed call uses up
        // no handle.
        handle = self.next_handle++;
        self.lightmaps[handle] = std::move(texture);
        self.lightmap_sizes[handle] = {lightmap.width, lightmap.height};
    });
    return handle;
}

bool D3d9Backend::UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        // at() throws for an unknown handle instead of inserting an entry, so the update fails
        // with an error text.
        const auto [width, height] = self.lightmap_sizes.at(lightmap);
        UploadLightmap(*self.lightmaps.at(lightmap).Get(), width, height, texels);
    });
}

void D3d9Backend::ReleaseLightmap(std::uint64_t lightmap) {
    impl_->lightmaps.erase(lightmap);
    impl_->lightmap_sizes.erase(lightmap);
}

void D3d9Backend::Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) {
    // Before Initialize this does nothing and records no error.
    if (!impl_->context) return;
    Guarded(impl_->last_error, [&] { impl_->ClearTarget(color, depth, clear_color, clear_depth); });
}

// Viewport requests are ignored; BindTarget always sets the full target.
void D3d9Backend::SetViewport(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

bool D3d9Backend::ReadFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    return Guarded(self.last_error, [&] {
        ContextD3D9& ctx = self.Device();
        ctx.EndScene();
        ComPtr<IDirect3DSurface9> readback;
        // GetRenderTargetData needs a system-memory surface of the same size and format as the
        // target.
        CheckD3D9(ctx.device->CreateOffscreenPlainSurface(self.target_width, self.target_height, D3DFMT_A8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &readback, nullptr),
                  "DX9 readback surface");
        CheckD3D9(ctx.device->GetRenderTargetData(self.Current().surface.Get(), readback.Get()), "DX9 readback");
        out.resize(std::size_t{self.target_width} * self.target_height);
        D3DLOCKED_RECT locked{};
        CheckD3D9(readback->LockRect(&locked, nullptr, D3DLOCK_READONLY), "DX9 readback lock");
        for (std::uint32_t row = 0; row < self.target_height; ++row) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(
                static_cast<const char*>(locked.pBits) + std::size_t{row} * static_cast<std::size_t>(locked.Pitch));
            // Rows are read with the surface's byte pitch and written packed, target_width pixels
            // each, into out.
            CopySwappingRedBlue(line, out.data() + std::size_t{row} * self.target_width, self.target_width);
        }
        readback->UnlockRect();
    });
}

bool D3d9Backend::ReadLogicalFrame(std::vector<std::uint32_t>& out) {
    std::vector<std::uint32_t> target;
    if (!ReadFrame(target)) return false;
    const Impl& self = *impl_;
    // Reduces the target-sized frame to the logical size using the current aspect mode. On a
    // failed read, out is left untouched.
    out = LogicalFrameFromTarget(target, self.target_width, self.target_height, self.logical_width, self.logical_height,
                                 self.aspect_mode);
    return true;
}

bool D3d9Backend::ReadLetterboxedFrame(std::vector<std::uint32_t>& out) {
    std::vector<std::uint32_t> target;
    if (!ReadFrame(target)) return false;
    const Impl& self = *impl_;
    // As ReadLogicalFrame, but the result comes from LetterboxedFrameFromTarget.
    out = LetterboxedFrameFromTarget(target, self.target_width, self.target_height, self.logical_width,
                                     self.logical_height, self.aspect_mode);
    return true;
}

const char* D3d9Backend::LastError() const {
    return impl_->last_error.c_str();
}
std::uint32_t D3d9Backend::TargetWidth() const {
    return impl_->target_width;
}
std::uint32_t D3d9Backend::TargetHeight() const {
    return impl_->target_height;
}
std::uint32_t D3d9Backend::LogicalWidth() const {
    return impl_->logical_width;
}
std::uint32_t D3d9Backend::LogicalHeight() const {
    return impl_->logical_height;
}

std::size_t D3d9Backend::TextureCount() const {
    // Leaves out key 0's white texture. For example, after Initialize, CreateTexture(5) and
    // CreateIndexedTexture(5), this gives 2 - 1 + 1 = 2.
    return impl_->rgba.size() - impl_->rgba.count(0) + impl_->indexed.size();
}

std::size_t D3d9Backend::StaticMeshCount() const {
    return impl_->meshes.size();
}

namespace {

BackendStart MakeD3d9Backend(const BackendRequest& request) {
    auto backend = std::make_unique<D3d9Backend>();
    // The backend is returned even when Initialize fails, with the flag, so the caller can still
    // read LastError.
    const bool initialized = backend->Initialize(request.logical_width, request.logical_height);
    return {std::move(backend), initialized};
}

}  // namespace

// Must run before CreateBackend is asked for BackendKind::D3d9.
void RegisterD3d9Backend() {
    RegisterBackendMaker(BackendKind::D3d9, MakeD3d9Backend);
}

}  // namespace ge::renderer
