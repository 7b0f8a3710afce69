// The Direct3D 11 backend's device layer: initialisation, colour and depth
// targets with render scale, aspect modes, frame retention and exchange,
// compatible and shared backends, presentation into a swap-chain buffer,
// read-back, and the factory's maker.

#include "renderer/d3d11/d3d11_backend.h"

#include <d3d11on12.h>
#include <dxgi1_4.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "renderer/backend_factory.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/d3d11/d3d11_profile_gpu.h"
#include "renderer/d3d11/d3d11_shader_compiler.h"
#include "renderer/d3d11/d3d11_shaders.h"
#include "renderer/frame_resample.h"

namespace ge::renderer {

// Any failing HRESULT becomes a StepFailureD3D11 that carries the step name and the raw code.
// Success codes, including positive ones, pass through.
void CheckD3D11(HRESULT hr, const char* step) {
    if (FAILED(hr)) throw StepFailureD3D11{step, static_cast<std::uint32_t>(hr), {}};
}

// Always throws, using the invalid-argument result, for checks the code makes itself rather than
// ones the API reports.
void RefuseD3D11(const char* step) {
    throw StepFailureD3D11{step, kResultInvalidArgument, {}};
}

// Returns the bytecode only when the call succeeded and produced a blob. A success without a blob
// is reported as E_FAIL. When message_format is given, it must hold one string conversion.
ComPtr<ID3DBlob> CompileProgramD3D11(const char* source, const char* source_name, const char* entry,
                                     const char* profile, unsigned flags, const D3D_SHADER_MACRO* macros,
                                     const char* step, const char* message_format) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> messages;
    const HRESULT hr = CompileShader(source, std::strlen(source), source_name, macros, nullptr, entry, profile, flags,
                                     0, &code, &messages);
    if (SUCCEEDED(hr) && code) return code;
    StepFailureD3D11 failure{step, static_cast<std::uint32_t>(FAILED(hr) ? hr : E_FAIL), {}};
    if (message_format != nullptr && messages && messages->GetBufferSize() > 0) {
        const auto* text = static_cast<const char*>(messages->GetBufferPointer());
        // strnlen stops at the blob size, so the text is bounded even when the buffer lacks a
        // terminator.
        const std::string message(text, strnlen(text, messages->GetBufferSize()));
        char formatted[512];
        // The formatted text is truncated to 511 characters plus the terminator.
        std::snprintf(formatted, sizeof formatted, message_format, message.c_str());
        failure.text = formatted;
    }
    throw failure;
}

// Sets up a draw with no input layout or geometry shader. Rasterizer 0 is created with CULL_NONE
// in Initialize, so the winding of the generated triangle does not matter.
void PrepareFullScreenD3D11(D3d11Backend::Impl& self) {
    ID3D11DeviceContext& context = *self.context.Get();
    context.IASetInputLayout(nullptr);
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context.GSSetShader(nullptr, nullptr, 0);
    context.RSSetState(self.rasterizers[0].Get());
}

// Impl helpers.

void D3d11Backend::Impl::DropStateCache() {
    // Marks every cached binding invalid, so the next draw binds everything again. It also clears
    // the shared owner, so no backend on the same shared record takes the current bindings for its
    // own.
    last.valid = false;
    last.constants_valid = false;
    last.surface_valid = false;
    if (shared) shared->bound_owner = nullptr;
}

ColorTargetD3D11 D3d11Backend::Impl::MakeColorTarget(std::uint32_t width, std::uint32_t height,
                                                     const char* texture_step, const char* rtv_step,
                                                     const char* srv_step) {
    D3D11_TEXTURE2D_DESC desc{};
    // New targets copy color_a's description, so format and flags match the existing one. While
    // color_a is still empty, as on the first call from Initialize, an RGBA8 texture bindable as
    // target and shader input is used instead.
    if (color_a.texture) {
        color_a.texture->GetDesc(&desc);
    } else {
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    }
    desc.Width = width;
    desc.Height = height;
    ColorTargetD3D11 target;
    // Each creation reports its own step name, so a failure names the view that could not be made.
    CheckD3D11(device->CreateTexture2D(&desc, nullptr, &target.texture), texture_step);
    CheckD3D11(device->CreateRenderTargetView(target.texture.Get(), nullptr, &target.rtv), rtv_step);
    CheckD3D11(device->CreateShaderResourceView(target.texture.Get(), nullptr, &target.srv), srv_step);
    return target;
}

DepthTargetD3D11 D3d11Backend::Impl::MakeDepthTarget(std::uint32_t width, std::uint32_t height,
                                                     const char* texture_step, const char* dsv_step) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    DepthTargetD3D11 target;
    CheckD3D11(device->CreateTexture2D(&desc, nullptr, &target.texture), texture_step);
    CheckD3D11(device->CreateDepthStencilView(target.texture.Get(), nullptr, &target.dsv), dsv_step);
    return target;
}

void D3d11Backend::Impl::ClearTargets(std::uint32_t color, float depth_value, bool clear_color, bool clear_depth) {
    if (clear_color && color_a.rtv) {
        // The colour is packed as 0xAARRGGBB. For example, 0xFF000000 gives rgba {0, 0, 0, 1},
        // which is opaque black.
        const float rgba[4] = {static_cast<float>((color >> 16) & 0xFFu) / 255.0f,
                               static_cast<float>((color >> 8) & 0xFFu) / 255.0f,
                               static_cast<float>(color & 0xFFu) / 255.0f, static_cast<float>(color >> 24) / 255.0f};
        context->ClearRenderTargetView(color_a.rtv.Get(), rgba);
    }
    // Only depth is cleared; the stencil argument is unused with D3D11_CLEAR_DEPTH.
    if (clear_depth && depth.dsv) context->ClearDepthStencilView(depth.dsv.Get(), D3D11_CLEAR_DEPTH, depth_value, 0);
}

void D3d11Backend::Impl::UnbindTargets() {
    // Clears the render targets and pixel-shader slot 0. This ensures a texture about to be
    // swapped, replaced or read is not still bound as target or as input.
    context->OMSetRenderTargets(0, nullptr, nullptr);
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
}

void D3d11Backend::Impl::SetViewport(std::uint32_t width, std::uint32_t height) {
    const D3D11_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
}

// These copies are sized to the target. Dropping them makes them be recreated at the new size:
// staging is made again lazily in ReadTarget.
void D3d11Backend::Impl::DropTargetSizedResources() {
    staging.Reset();
    tint_copy.Reset();
    tint_copy_view.Reset();
}

void D3d11Backend::Impl::ReadTarget(std::vector<std::uint32_t>& out) {
    if (quarrix::client::FrameProfiler* profiler = quarrix::client::FrameProfiler::Active()) profiler->CountReadback();
    if (!Initialized()) RefuseD3D11("readback before initialization");
    try {
        // The size_t product keeps width times height from wrapping in 32 bits. An allocation
        // failure is reported as an out-of-memory step failure, not a thrown bad_alloc.
        out.resize(std::size_t{target_width} * target_height);
    } catch (const std::bad_alloc&) {
        throw StepFailureD3D11{"readback allocation", kResultOutOfMemory, {}};
    }
    // The staging copy is built once from color_a's description, with CPU read access and no bind
    // flags. It is reused until the target size changes.
    if (!staging) {
        D3D11_TEXTURE2D_DESC desc{};
        color_a.texture->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        CheckD3D11(device->CreateTexture2D(&desc, nullptr, &staging), "create readback");
    }
    context->CopyResource(staging.Get(), color_a.texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    CheckD3D11(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), "map readback");
    // Rows are copied one by one because RowPitch may exceed width times 4. For example, with a
    // width of 640, each row copies 2560 bytes from an offset of row times RowPitch.
    for (std::uint32_t row = 0; row < target_height; ++row) {
        std::memcpy(out.data() + std::size_t{row} * target_width,
                    static_cast<const char*>(mapped.pData) + std::size_t{row} * mapped.RowPitch,
                    std::size_t{target_width} * 4);
    }
    context->Unmap(staging.Get(), 0);
}

// Backend.

D3d11Backend::D3d11Backend() : impl_(std::make_unique<Impl>()) {}

D3d11Backend::~D3d11Backend() {
    Impl& self = *impl_;
    if (self.context) {
        // Objects of this backend may still be bound; a sibling must not take
        // this backend's record for the bound state.
        self.context->ClearState();
        self.DropStateCache();
    }
}

bool D3d11Backend::Initialize(std::uint32_t logical_width, std::uint32_t logical_height, bool warp,
                              ID3D11Device* existing_device, std::uint32_t render_scale, std::uint32_t aspect_mode,
                              const EnvironmentSettings* settings, bool d3d11_on_12) {
    Impl& self = *impl_;
    // Every refusal and failed step inside the lambda throws StepFailureD3D11; Run's result is
    // what Initialize returns.
    return self.Run("initialization allocation", [&] {
        // A second call is refused because the device is already set. Comparing the logical size
        // with kMaxTargetSide divided by the scale keeps the scaled product from overflowing; for
        // example, scale 4 allows at most kMaxTargetSide / 4.
        if (self.device || logical_width == 0 || logical_height == 0 || render_scale < 1 || render_scale > 4 ||
            logical_width > kMaxTargetSide / render_scale || logical_height > kMaxTargetSide / render_scale) {
            RefuseD3D11("target dimensions / render scale / already initialized");
        }
        if (aspect_mode > kAspect16x10) RefuseD3D11("invalid aspect ratio");
        // Any mode other than 4:3 needs a surface that IsWidescreenCapableSurface accepts.
        if (aspect_mode != kAspect4x3 && !IsWidescreenCapableSurface(logical_width, logical_height)) {
            RefuseD3D11("widescreen requires a 4:3 logical surface divisible by 8x4");
        }
        if (settings != nullptr) {
            // A null settings pointer keeps the defaults; given settings must be valid and are
            // copied.
            if (!settings->IsValid()) RefuseD3D11("environment settings");
            self.settings = *settings;
        }

        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        // An existing device is shared together with its immediate context; CreateCompatible uses
        // this path. Otherwise a plain Direct3D 11 device is made, either hardware or WARP.
        if (existing_device != nullptr) {
            self.device = existing_device;
            self.device->GetImmediateContext(&self.context);
        } else if (!d3d11_on_12) {
            CheckD3D11(D3D11CreateDevice(nullptr, warp ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                         D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1, D3D11_SDK_VERSION, &self.device,
                                         nullptr, &self.context),
                       "create device");
        } else {
            // With a null adapter, D3D12CreateDevice uses the default adapter; warp swaps in the
            // WARP adapter instead. The direct queue is kept in self.queue and handed to the
            // 11-on-12 device.
            ComPtr<IDXGIAdapter> adapter;
            if (warp) {
                ComPtr<IDXGIFactory4> factory;
                CheckD3D11(CreateDXGIFactory1(IID_PPV_ARGS(&factory)), "DX12 factory");
                CheckD3D11(factory->EnumWarpAdapter(IID_PPV_ARGS(&adapter)), "DX12 WARP adapter");
            }
            ComPtr<ID3D12Device> device12;
            CheckD3D11(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device12)),
                       "DX12 device (select DX11 if unsupported)");
            D3D12_COMMAND_QUEUE_DESC queue_desc{};
            queue_desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
            CheckD3D11(device12->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&self.queue)), "DX12 queue");
            IUnknown* queues[] = {self.queue.Get()};
            CheckD3D11(D3D11On12CreateDevice(device12.Get(), D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1, queues, 1, 0,
                                             &self.device, &self.context, nullptr),
                       "D3D11-on-12 device");
        }
        // Each initialise starts its own shared record. CreateCompatible replaces the sibling's
        // record with the parent's afterwards.
        self.shared = std::make_shared<DeviceSharedD3D11>();

        self.logical_width = logical_width;
        self.logical_height = logical_height;
        self.render_scale = render_scale;
        self.aspect_mode = aspect_mode;
        // Only the height depends on the aspect mode. For example, a 320x240 surface at scale 2
        // gives a width of 640 and a height of AspectTargetHeight(480, aspect_mode).
        self.target_width = logical_width * render_scale;
        self.target_height = AspectTargetHeight(logical_height * render_scale, aspect_mode);

        self.color_a = self.MakeColorTarget(self.target_width, self.target_height, "create target", "create RTV",
                                            "create frame view");
        self.depth = self.MakeDepthTarget(self.target_width, self.target_height, "create depth", "create DSV");

        // WIDESCREEN is always defined. ENVIRONMENT is defined for either lighting setting. The
        // final null pair ends the macro list, as the compiler requires.
        const bool environment = self.settings.environment_lighting || self.settings.dynamic_lights;
        self.main_macros.push_back({"WIDESCREEN", "1"});
        if (environment) self.main_macros.push_back({"ENVIRONMENT", "1"});
        if (self.settings.dynamic_lights) self.main_macros.push_back({"DYNAMIC_LIGHT", "1"});
        self.main_macros.push_back({nullptr, nullptr});
        // %.160s caps the compiler message at 160 characters inside the failure text.
        constexpr const char* kMessage = "shader compilation: %.160s";
        const ComPtr<ID3DBlob> vs = CompileProgramD3D11(kMainSourceD3D11, "renderer", "VSMain", "vs_5_0", 0,
                                                        self.main_macros.data(), "compile VS", kMessage);
        const ComPtr<ID3DBlob> ps = CompileProgramD3D11(kMainSourceD3D11, "renderer", "PSMain", "ps_5_0", 0,
                                                        self.main_macros.data(), "compile PS", kMessage);
        CheckD3D11(self.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &self.vs_main),
                   "create VS");
        CheckD3D11(self.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &self.ps_main),
                   "create PS");

        // One vertex is read as a float4 position at offset 0, two 32-bit colours at offsets 16
        // and 20, and a float2 texture coordinate at offset 24.
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32_UINT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 1, DXGI_FORMAT_R32_UINT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        CheckD3D11(
            self.device->CreateInputLayout(elements, 4, vs->GetBufferPointer(), vs->GetBufferSize(), &self.layout),
            "create layout");

        D3D11_BUFFER_DESC ring{};
        // A CPU-writable dynamic buffer holding 65535 vertices.
        ring.ByteWidth = 65535 * sizeof(Vertex);
        ring.Usage = D3D11_USAGE_DYNAMIC;
        ring.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        ring.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        CheckD3D11(self.device->CreateBuffer(&ring, nullptr, &self.ring), "create vertex buffer");
        D3D11_BUFFER_DESC constants{};
        constants.ByteWidth = sizeof(ConstantsD3D11);
        constants.Usage = D3D11_USAGE_DEFAULT;
        constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        CheckD3D11(self.device->CreateBuffer(&constants, nullptr, &self.constants), "create constants");

        if (environment) self.CreateEnvironmentResources();
        if (self.settings.procedural_sky) self.EnsureSkyPrograms();

        // Three states are made: 0 culls nothing, 1 culls back faces with counter-clockwise
        // fronts, and 2 culls back faces with clockwise fronts.
        for (std::uint32_t index = 0; index < 3; ++index) {
            D3D11_RASTERIZER_DESC raster{};
            raster.FillMode = D3D11_FILL_SOLID;
            raster.CullMode = index == 0 ? D3D11_CULL_NONE : D3D11_CULL_BACK;
            raster.FrontCounterClockwise = index == 1 ? TRUE : FALSE;
            raster.DepthClipEnable = TRUE;
            CheckD3D11(self.device->CreateRasterizerState(&raster, &self.rasterizers[index]), "create rasterizer");
        }

        // Key 0 holds a 1x1 opaque white image; AttachSharedImage refuses texture_key 0, so the
        // image cannot be replaced there.
        self.PutTexture(0, {ImageLevel{1, 1, {0xFFFFFFFFu}}});
        // The new target starts as opaque black, with depth cleared to 1.
        self.ClearTargets(0xFF000000u, 1.0f, true, true);
    });
}

ID3D11Device* D3d11Backend::Device() const {
    return impl_->device.Get();
}

std::unique_ptr<quarrix::client::ProfileGpu> D3d11Backend::CreateProfileGpu() {
    return CreateProfileGpuD3D11(Device());
}

// The queue is null unless the 11-on-12 path made the device.
ID3D12CommandQueue* D3d11Backend::CommandQueue() const {
    return impl_->queue.Get();
}

std::uint32_t D3d11Backend::RenderScale() const {
    return impl_->render_scale;
}

bool D3d11Backend::PresentTo(ID3D11Texture2D* destination, const environment::Vector& scale) {
    Impl& self = *impl_;
    return self.Run("presentation allocation", [&] {
        // Refused before initialisation, for a null destination, or for any non-finite scale
        // component.
        if (!self.Initialized() || destination == nullptr || !std::isfinite(scale.x) || !std::isfinite(scale.y) ||
            !std::isfinite(scale.z)) {
            RefuseD3D11("invalid presentation target or scale");
        }
        D3D11_TEXTURE2D_DESC desc{};
        destination->GetDesc(&desc);
        // The destination must match the target size exactly, because both paths write the whole
        // target.
        if (desc.Width != self.target_width || desc.Height != self.target_height) {
            RefuseD3D11("presentation target size");
        }
        self.DropStateCache();
        // A unit scale is a plain resource copy. Any other scale is drawn through the tint
        // programs, with the scale in tint.scale and alpha 1.
        if (scale == environment::Vector{1.0f, 1.0f, 1.0f}) {
            self.context->CopyResource(destination, self.color_a.texture.Get());
            return;
        }
        self.EnsureTintPrograms();
        ComPtr<ID3D11RenderTargetView> view;
        CheckD3D11(self.device->CreateRenderTargetView(destination, nullptr, &view), "create presentation view");
        TintConstantsD3D11 tint;
        tint.scale = {scale.x, scale.y, scale.z, 1.0f};
        self.DrawTinted(view.Get(), self.color_a.srv.Get(), tint);
    });
}

// The sibling shares this device and immediate context at scale 1 and 4:3, with default settings.
// A failed initialise throws its last error. Sharing the record afterwards lets both backends
// track which one owns the bound state.
std::unique_ptr<Backend> D3d11Backend::CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) {
    auto sibling = std::make_unique<D3d11Backend>();
    if (!sibling->Initialize(logical_width, logical_height, false, impl_->device.Get(), 1, kAspect4x3, nullptr,
                             false)) {
        throw std::runtime_error(sibling->LastError());
    }
    sibling->impl_->shared = impl_->shared;
    return sibling;
}

// A source that is not a D3d11Backend returns false without a recorded error.
bool D3d11Backend::AttachSharedImage(std::uint64_t texture_key, Backend& source) {
    auto* sibling = dynamic_cast<D3d11Backend*>(&source);
    if (sibling == nullptr) return false;
    Impl& self = *impl_;
    return self.Run("shared image allocation", [&] {
        // The view is the one the sibling's color_a has at this call; later swaps of the sibling's
        // targets do not change what is stored under the key.
        ID3D11ShaderResourceView* view = sibling->impl_->color_a.srv.Get();
        if (view == nullptr || texture_key == 0 || !self.device) RefuseD3D11("missing shared image view");
        ComPtr<ID3D11Device> owner;
        view->GetDevice(&owner);
        // The view must come from this device, since a view from another device cannot be bound
        // here.
        if (owner.Get() != self.device.Get()) RefuseD3D11("shared image belongs to another device");
        self.DropStateCache();
        self.rgba[texture_key] = view;
    });
}

// Swaps every target-sized resource and both sizes between two backends. The sibling must share
// the device, be at scale 1 and be in 4:3.
bool D3d11Backend::ExchangeTargets(Backend& other) {
    auto* sibling = dynamic_cast<D3d11Backend*>(&other);
    if (sibling == nullptr) return false;
    Impl& a = *impl_;
    Impl& b = *sibling->impl_;
    return a.Run("exchange allocation", [&] {
        if (!a.color_a.texture || !b.color_a.texture || a.device.Get() != b.device.Get() || a.render_scale != 1 ||
            b.render_scale != 1 || a.aspect_mode != kAspect4x3 || b.aspect_mode != kAspect4x3) {
            RefuseD3D11("incompatible capture targets");
        }
        // Exchanging a backend with itself passes the checks and then changes nothing.
        if (&a == &b) return;
        a.DropStateCache();
        b.DropStateCache();
        // The backends share one device, so they also share its immediate context. Unbinding
        // through a once clears the bindings for b too.
        a.UnbindTargets();
        std::swap(a.color_a, b.color_a);
        std::swap(a.color_b, b.color_b);
        std::swap(a.depth, b.depth);
        std::swap(a.staging, b.staging);
        std::swap(a.tint_copy, b.tint_copy);
        std::swap(a.tint_copy_view, b.tint_copy_view);
        std::swap(a.target_width, b.target_width);
        std::swap(a.target_height, b.target_height);
        std::swap(a.logical_width, b.logical_width);
        std::swap(a.logical_height, b.logical_height);
    });
}

bool D3d11Backend::SetAspectMode(std::uint32_t aspect_mode) {
    Impl& self = *impl_;
    return self.Run("aspect allocation", [&] {
        if (!self.Initialized() || aspect_mode > kAspect16x10) {
            RefuseD3D11("aspect switch before initialization / invalid ratio");
        }
        // Asking for the current mode is a no-op, even on a surface that could not switch.
        if (aspect_mode == self.aspect_mode) return;
        if (!IsWidescreenCapableSurface(self.logical_width, self.logical_height)) {
            RefuseD3D11("aspect switch requires a 4:3 logical surface divisible by 8x4");
        }
        // The width stays the same; only the target height follows the new mode.
        const std::uint32_t width = self.target_width;
        const std::uint32_t height = AspectTargetHeight(self.logical_height * self.render_scale, aspect_mode);
        // All new targets are built before anything is changed, so a failure leaves the old
        // targets and mode intact.
        ColorTargetD3D11 new_a =
            self.MakeColorTarget(width, height, "resize color buffer", "resize RTV", "resize frame view");
        ColorTargetD3D11 new_b;
        if (self.color_b.texture) {
            new_b = self.MakeColorTarget(width, height, "resize color buffer", "resize RTV", "resize frame view");
        }
        DepthTargetD3D11 new_depth = self.MakeDepthTarget(width, height, "resize depth", "resize DSV");

        // The resize programs are built once. They are stored only after all four objects exist,
        // so a failure leaves resize_vs null and the next switch tries again.
        if (!self.resize_vs) {
            const ComPtr<ID3DBlob> vs = CompileProgramD3D11(kResizeSourceD3D11, "aspect transfer", "VS", "vs_5_0", 0,
                                                            nullptr, "compile resize VS", nullptr);
            const ComPtr<ID3DBlob> ps = CompileProgramD3D11(kResizeSourceD3D11, "aspect transfer", "PS", "ps_5_0", 0,
                                                            nullptr, "compile resize PS", nullptr);
            ComPtr<ID3D11VertexShader> resize_vs;
            ComPtr<ID3D11PixelShader> resize_ps;
            CheckD3D11(
                self.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &resize_vs),
                "create resize VS");
            CheckD3D11(self.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &resize_ps),
                       "create resize PS");
            D3D11_SAMPLER_DESC sampler{};
            sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
            sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
            sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
            sampler.MaxLOD = D3D11_FLOAT32_MAX;
            ComPtr<ID3D11SamplerState> resize_sampler;
            CheckD3D11(self.device->CreateSamplerState(&sampler, &resize_sampler), "create resize sampler");
            D3D11_BUFFER_DESC buffer{};
            buffer.ByteWidth = 16;
            buffer.Usage = D3D11_USAGE_DEFAULT;
            buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
            ComPtr<ID3D11Buffer> resize_constants;
            CheckD3D11(self.device->CreateBuffer(&buffer, nullptr, &resize_constants), "create resize constants");
            self.resize_vs = std::move(resize_vs);
            self.resize_ps = std::move(resize_ps);
            self.resize_sampler = std::move(resize_sampler);
            self.resize_constants = std::move(resize_constants);
        }

        self.DropStateCache();
        ID3D11DeviceContext& context = *self.context.Get();
        // The vertex shader receives the ratio of the old mode's height factor to the new one's,
        // in the 16-byte constant buffer.
        const Float4 mapping{AspectHeightFactor(self.aspect_mode) / AspectHeightFactor(aspect_mode), 0.0f, 0.0f, 0.0f};
        context.UpdateSubresource(self.resize_constants.Get(), 0, nullptr, mapping.data(), 0, 0);
        PrepareFullScreenD3D11(self);
        context.VSSetShader(self.resize_vs.Get(), nullptr, 0);
        context.PSSetShader(self.resize_ps.Get(), nullptr, 0);
        context.VSSetConstantBuffers(0, 1, self.resize_constants.GetAddressOf());
        context.PSSetSamplers(0, 1, self.resize_sampler.GetAddressOf());
        context.OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
        context.OMSetDepthStencilState(nullptr, 0);
        self.SetViewport(width, height);
        // color_b is skipped when frame retention is off, because both its old and new textures
        // are then empty.
        const std::pair<ColorTargetD3D11*, ColorTargetD3D11*> transfers[] = {{&self.color_a, &new_a},
                                                                             {&self.color_b, &new_b}};
        // No depth buffer is bound, so the transfer tests no depth.
        for (const auto& [from, to] : transfers) {
            if (!from->texture || !to->texture) continue;
            context.OMSetRenderTargets(1, to->rtv.GetAddressOf(), nullptr);
            context.PSSetShaderResources(0, 1, from->srv.GetAddressOf());
            context.Draw(3, 0);
            // Unbinding after each draw keeps the old texture from staying bound as input once it
            // is released.
            self.UnbindTargets();
        }
        // Depth is not carried over; the new depth target starts cleared to 1.
        context.ClearDepthStencilView(new_depth.dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
        self.color_a = std::move(new_a);
        self.color_b = std::move(new_b);
        self.depth = std::move(new_depth);
        // The logical size does not change; only the target height and the mode are updated, and
        // only after the transfer.
        self.DropTargetSizedResources();
        self.target_height = height;
        self.aspect_mode = aspect_mode;
    });
}

bool D3d11Backend::ResizeTarget(std::uint32_t width, std::uint32_t height) {
    Impl& self = *impl_;
    return self.Run("resize allocation", [&] {
        // Only a backend at scale 1 in 4:3 can be resized, and each side must lie between 1 and
        // kMaxTargetSide.
        if (!self.Initialized() || width < 1 || width > kMaxTargetSide || height < 1 || height > kMaxTargetSide ||
            self.render_scale != 1 || self.aspect_mode != kAspect4x3) {
            RefuseD3D11("invalid render target size");
        }
        // The call is a no-op only when both the target and the logical size already equal the
        // request.
        if (width == self.target_width && height == self.target_height && width == self.logical_width &&
            height == self.logical_height) {
            return;
        }
        ColorTargetD3D11 new_a =
            self.MakeColorTarget(width, height, "resize world color", "resize world RTV", "resize world view");
        ColorTargetD3D11 new_b;
        if (self.color_b.texture) {
            new_b = self.MakeColorTarget(width, height, "resize world color", "resize world RTV", "resize world view");
        }
        DepthTargetD3D11 new_depth = self.MakeDepthTarget(width, height, "resize world depth", "resize world DSV");
        // The cached state is dropped and the targets unbound only after every new target exists.
        self.DropStateCache();
        self.UnbindTargets();
        self.color_a = std::move(new_a);
        self.color_b = std::move(new_b);
        self.depth = std::move(new_depth);
        self.DropTargetSizedResources();
        self.logical_width = self.target_width = width;
        self.logical_height = self.target_height = height;
        // The new color_a and depth are cleared. color_b is cleared separately to opaque black, so
        // a retained frame starts black too.
        self.ClearTargets(0xFF000000u, 1.0f, true, true);
        if (self.color_b.rtv) {
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            self.context->ClearRenderTargetView(self.color_b.rtv.Get(), black);
        }
    });
}

bool D3d11Backend::SetFrameRetention(bool on) {
    Impl& self = *impl_;
    return self.Run("buffering allocation", [&] {
        if (!self.Initialized()) RefuseD3D11("buffering before initialization");
        // Turning retention off releases the second buffer; turning it on again when the buffer
        // already exists is a no-op.
        if (!on) {
            self.color_b = {};
            return;
        }
        if (self.color_b.texture) return;
        ColorTargetD3D11 second =
            self.MakeColorTarget(self.target_width, self.target_height, "create second color buffer",
                                 "create second RTV", "create second frame view");
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The second buffer starts opaque black, at the current target size.
        self.context->ClearRenderTargetView(second.rtv.Get(), black);
        self.color_b = std::move(second);
    });
}

void D3d11Backend::EndFrame() {
    Impl& self = *impl_;
    // Before a device exists, there is nothing to end.
    if (!self.context) return;
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kTarget);
    self.DropStateCache();
    // With retention on, the frame just drawn moves into color_b, and the older frame becomes the
    // next draw target. Without retention, color_a stays in place.
    if (self.color_b.texture) {
        self.UnbindTargets();
        std::swap(self.color_a, self.color_b);
    }
}

bool D3d11Backend::ReadFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    return self.Run("readback allocation", [&] { self.ReadTarget(out); });
}

bool D3d11Backend::ReadLogicalFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    // At scale 1 in 4:3, the target is read as it is; otherwise it is converted with
    // LogicalFrameFromTarget.
    if (self.render_scale == 1 && self.aspect_mode == kAspect4x3) return ReadFrame(out);
    return self.Run("logical readback allocation", [&] {
        std::vector<std::uint32_t> target;
        self.ReadTarget(target);
        out = LogicalFrameFromTarget(target, self.target_width, self.target_height, self.logical_width,
                                     self.logical_height, self.aspect_mode);
    });
}

bool D3d11Backend::ReadLetterboxedFrame(std::vector<std::uint32_t>& out) {
    Impl& self = *impl_;
    // A 4:3 mode needs no letterbox and falls back to the logical read.
    if (self.aspect_mode == kAspect4x3) return ReadLogicalFrame(out);
    return self.Run("logical readback allocation", [&] {
        std::vector<std::uint32_t> target;
        self.ReadTarget(target);
        out = LetterboxedFrameFromTarget(target, self.target_width, self.target_height, self.logical_width,
                                         self.logical_height, self.aspect_mode);
    });
}

const char* D3d11Backend::LastError() const {
    return impl_->last_error.Text();
}
std::uint32_t D3d11Backend::TargetWidth() const {
    return impl_->target_width;
}
std::uint32_t D3d11Backend::TargetHeight() const {
    return impl_->target_height;
}
std::uint32_t D3d11Backend::LogicalWidth() const {
    return impl_->logical_width;
}
std::uint32_t D3d11Backend::LogicalHeight() const {
    return impl_->logical_height;
}

namespace {

// The backend is returned even when Initialize failed, so CreateBackend can read its LastError
// before destroying it. This maker always uses its own device, scale 1, 4:3 and no environment
// settings.
BackendStart MakeD3d11Backend(const BackendRequest& request) {
    auto backend = std::make_unique<D3d11Backend>();
    const bool initialized = backend->Initialize(request.logical_width, request.logical_height, request.warp, nullptr,
                                                 1, kAspect4x3, nullptr, request.d3d11_on_12);
    return {std::move(backend), initialized};
}

}  // namespace

void RegisterD3d11Backend() {
    // The maker it replaces is discarded.
    RegisterBackendMaker(BackendKind::D3d11, MakeD3d11Backend);
}

}  // namespace ge::renderer
