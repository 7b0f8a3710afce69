// Sky, atmosphere and frame tint of the Direct3D 11 backend: the environment
// sky cube painted on the processor, the skybox from six caller images, the
// ray-marched atmosphere at half resolution, and the tint of the whole frame.
// Each operation drops the cached pipeline state first and draws one
// full-screen triangle into the frame's colour target.

#include <cmath>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/d3d11/d3d11_shaders.h"
#include "renderer/image_checks.h"
#include "renderer/sky_cube.h"

namespace ge::renderer {
namespace {

// Used only to turn the sun radius from degrees into radians.
constexpr float kPi = 3.14159265358979f;

// Clamps on all three axes, so samples near a face or image edge never wrap to the opposite edge.
// MinLOD 0 and MaxLOD D3D11_FLOAT32_MAX leave every mip level open to the filter. The step text
// labels the call for CheckD3D11.
ComPtr<ID3D11SamplerState> MakeSampler(ID3D11Device& device, D3D11_FILTER filter, const char* step) {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = filter;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // Only comparison filters read this field, and none of the filters passed here is a comparison
    // filter.
    desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    desc.MinLOD = 0.0f;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    ComPtr<ID3D11SamplerState> sampler;
    CheckD3D11(device.CreateSamplerState(&desc, &sampler), step);
    return sampler;
}

// The full-screen draws that use this state cover every pixel whatever the depth buffer holds, and
// they leave the depth buffer unchanged.
ComPtr<ID3D11DepthStencilState> MakeDepthOff(ID3D11Device& device, const char* step) {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = FALSE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
    ComPtr<ID3D11DepthStencilState> state;
    CheckD3D11(device.CreateDepthStencilState(&desc, &state), step);
    return state;
}

// DEFAULT usage with no initial data: the contents are written by UpdateSubresource before each
// draw. D3D11 requires the byte width of a constant buffer to be a multiple of 16, so each
// constants struct passed here must keep that size.
ComPtr<ID3D11Buffer> MakeConstantBuffer(ID3D11Device& device, UINT bytes, const char* step) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = bytes;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    ComPtr<ID3D11Buffer> buffer;
    CheckD3D11(device.CreateBuffer(&desc, nullptr, &buffer), step);
    return buffer;
}

ComPtr<ID3D11VertexShader> MakeVertexProgram(ID3D11Device& device, ID3DBlob& code, const char* step) {
    ComPtr<ID3D11VertexShader> program;
    CheckD3D11(device.CreateVertexShader(code.GetBufferPointer(), code.GetBufferSize(), nullptr, &program), step);
    return program;
}

ComPtr<ID3D11PixelShader> MakePixelProgram(ID3D11Device& device, ID3DBlob& code, const char* step) {
    ComPtr<ID3D11PixelShader> program;
    CheckD3D11(device.CreatePixelShader(code.GetBufferPointer(), code.GetBufferSize(), nullptr, &program), step);
    return program;
}

// An immutable cube of six square faces with their mip levels; subresource
// face x levels + level holds faces[face][level].
ComPtr<ID3D11ShaderResourceView> MakeCube(ID3D11Device& device, std::uint32_t side, std::uint32_t levels,
                                          const std::vector<D3D11_SUBRESOURCE_DATA>& data, const char* texture_step,
                                          const char* view_step) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = side;
    desc.Height = side;
    desc.MipLevels = levels;
    // With D3D11_RESOURCE_MISC_TEXTURECUBE the six array slices are the cube faces in D3D order
    // (+X, -X, +Y, -Y, +Z, -Z).
    desc.ArraySize = 6;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    ComPtr<ID3D11Texture2D> texture;
    // CreateTexture2D reads 6 x levels entries from data. For example, 3 levels need 18 entries,
    // and face 2 level 1 is entry 7.
    CheckD3D11(device.CreateTexture2D(&desc, data.data(), &texture), texture_step);
    ComPtr<ID3D11ShaderResourceView> view;
    // A null view description gives a cube view over every level, because the texture carries the
    // cube flag.
    CheckD3D11(device.CreateShaderResourceView(texture.Get(), nullptr, &view), view_step);
    return view;
}

}  // namespace

// Everything is built into locals first. sky_vs is the early-return guard and is stored last, so
// the early return is taken only after all five sky members have been assigned.
void D3d11Backend::Impl::EnsureSkyPrograms() {
    if (sky_vs) return;
    ComPtr<ID3D11Buffer> buffer = MakeConstantBuffer(*device.Get(), sizeof(SkyConstantsD3D11), "create sky constants");
    const ComPtr<ID3DBlob> vs =
        CompileProgramD3D11(kSkySourceD3D11, "sky", "SkyVS", "vs_5_0", 0, nullptr, "compile sky VS", nullptr);
    const ComPtr<ID3DBlob> ps =
        CompileProgramD3D11(kSkySourceD3D11, "sky", "SkyPS", "ps_5_0", 0, nullptr, "compile sky PS", nullptr);
    ComPtr<ID3D11PixelShader> pixel = MakePixelProgram(*device.Get(), *ps.Get(), "create sky PS");
    ComPtr<ID3D11SamplerState> sampler = MakeSampler(*device.Get(), D3D11_FILTER_MIN_MAG_MIP_LINEAR, "create sky sampler");
    ComPtr<ID3D11DepthStencilState> depth_state = MakeDepthOff(*device.Get(), "create sky depth state");
    ComPtr<ID3D11VertexShader> vertex = MakeVertexProgram(*device.Get(), *vs.Get(), "create sky VS");
    sky_constants = std::move(buffer);
    sky_ps = std::move(pixel);
    sky_sampler = std::move(sampler);
    sky_depth_state = std::move(depth_state);
    sky_vs = std::move(vertex);
}

// The caller must have run EnsureSkyPrograms, because this uses sky_constants, sky_vs, sky_ps and
// sky_depth_state. The sky is drawn into color_a with the frame depth view bound but the depth
// test off.
void D3d11Backend::Impl::DrawSkyCube(ID3D11ShaderResourceView* cube, ID3D11SamplerState* sampler,
                                     const SkyConstantsD3D11& sky) {
    ID3D11DeviceContext& ctx = *context.Get();
    // The whole constants struct is written each draw, so no field keeps a value from the previous
    // sky.
    ctx.UpdateSubresource(sky_constants.Get(), 0, nullptr, &sky, 0, 0);
    PrepareFullScreenD3D11(*this);
    ctx.PSSetConstantBuffers(0, 1, sky_constants.GetAddressOf());
    ctx.VSSetShader(sky_vs.Get(), nullptr, 0);
    ctx.PSSetShader(sky_ps.Get(), nullptr, 0);
    ctx.PSSetShaderResources(0, 1, &cube);
    ctx.PSSetSamplers(0, 1, &sampler);
    ctx.OMSetRenderTargets(1, color_a.rtv.GetAddressOf(), depth.dsv.Get());
    // A null blend state means blending is off, so the sky replaces the colour already in color_a.
    ctx.OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    ctx.OMSetDepthStencilState(sky_depth_state.Get(), 0);
    SetViewport(target_width, target_height);
    // Three vertices make the one triangle that covers the viewport.
    ctx.Draw(3, 0);
}

// Both capabilities are reported unconditionally. The draw calls can still refuse at run time, for
// example when no skybox was created.
bool D3d11Backend::SupportsAtmosphere() const {
    return true;
}

bool D3d11Backend::SupportsSkybox() const {
    return true;
}

// The work runs inside Run as a lambda, and Run's result is what this method returns.
bool D3d11Backend::DrawEnvironmentSky(const SkyCamera& camera, const environment::Vector& horizon_color) {
    Impl& self = *impl_;
    const quarrix::client::GpuProfileScope gpu(quarrix::client::GpuZone::kSky);
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kSpecial);
    return self.Run("sky cube allocation", [&] {
        // Dropped first because the code below binds shaders, targets and states directly,
        // bypassing the cache.
        self.DropStateCache();
        // This method never calls EnsureSkyPrograms, so it refuses until the sky programs have
        // been built by another call.
        if (!self.sky_vs || !camera.IsValid() || !self.Initialized()) RefuseD3D11("sky camera / disabled sky");
        const EnvironmentSettings& settings = self.settings;
        const ColorRgb caller{horizon_color.x, horizon_color.y, horizon_color.z};
        // Exact float comparison: any change in a channel counts as a new colour.
        const bool same_colour = caller == self.sky_cube_color;
        // The cube is repainted when none exists yet, or when it follows the caller and the colour
        // changed. For example, with sky_follows_caller on, going from (0.5, 0.6, 0.7) to (0.5,
        // 0.6, 0.71) repaints. With it off, the same change keeps the cube painted from
        // settings.horizon_color.
        if (!self.sky_cube_valid || (settings.sky_follows_caller && !same_colour)) {
            const ColorRgb horizon = settings.sky_follows_caller ? caller : settings.horizon_color;
            // PaintSkyCube fills the cube on the processor: six faces of kSkyCubeSide x
            // kSkyCubeSide 32-bit texels, stored one face after another.
            const std::vector<std::uint32_t> texels = PaintSkyCube(settings, horizon);
            std::vector<D3D11_SUBRESOURCE_DATA> data;
            for (std::uint32_t face = 0; face < 6; ++face) {
                // Face f starts f x side x side texels in, and each row is side x 4 bytes. With a
                // side of 64, face 3 starts at texel 12288 with a 256-byte pitch. The slice pitch
                // is unused for 2D faces.
                data.push_back({texels.data() + std::size_t{face} * kSkyCubeSide * kSkyCubeSide, kSkyCubeSide * 4, 0});
            }
            // One mip level, so the cube's index for a face equals the face number.
            self.sky_cube =
                MakeCube(*self.device.Get(), kSkyCubeSide, 1, data, "create sky cube", "create sky cube view");
            // The caller's colour is recorded even when the cube was painted from the settings
            // colour, so toggling sky_follows_caller on compares against the last caller value.
            self.sky_cube_color = caller;
            self.sky_cube_valid = true;
        }
        SkyConstantsD3D11 sky = BuildSkyConstantsD3D11(camera, self.Surface());
        sky.protected_rect = SkyProtectedRectD3D11(self.Surface(), camera.protected_top);
        const environment::Vector sun = SunDirection(settings);
        // The angular radius of the sun disc in radians, stored in w of sun_direction. It is 0
        // when lighting or the disc is off. For example, 0.5 degrees gives about 0.00873.
        const float disc = settings.environment_lighting && settings.sun_disc
                               ? settings.sun_radius_degrees * kPi / 180.0f
                               : 0.0f;
        sky.sun_direction = {sun.x, sun.y, sun.z, disc};
        sky.sun_color = {settings.sun_color.r, settings.sun_color.g, settings.sun_color.b, 0.0f};
        // The painted cube is always sampled with the linear sampler built in EnsureSkyPrograms.
        self.DrawSkyCube(self.sky_cube.Get(), self.sky_sampler.Get(), sky);
    });
}

// An empty first face clears the skybox before any other check. After that, DrawSkybox refuses
// until a new set is created.
bool D3d11Backend::CreateSkybox(const SkyboxFaces& faces) {
    Impl& self = *impl_;
    return self.Run("skybox allocation", [&] {
        self.DropStateCache();
        if (faces[0].empty()) {
            self.skybox.Reset();
            return;
        }
        // SkyboxFacesFailure yields a message for faces it rejects and null otherwise.
        if (const char* failure = SkyboxFacesFailure(faces)) RefuseD3D11(failure);
        if (!self.device) RefuseD3D11("skybox dimensions");
        // skybox is assigned below only after EnsureSkyPrograms has returned, so DrawSkybox's
        // check on skybox also covers the programs that DrawSkyCube uses.
        self.EnsureSkyPrograms();
        // Face 0 alone supplies the side and the level count for the cube.
        const auto levels = static_cast<std::uint32_t>(faces[0].size());
        std::vector<D3D11_SUBRESOURCE_DATA> data;
        for (const std::vector<ImageLevel>& face : faces) {
            // Faces outer and levels inner, which matches MakeCube's face x levels + level layout.
            // Each level's pitch is its own width x 4.
            for (const ImageLevel& level : face) data.push_back({level.pixels.data(), level.width * 4, 0});
        }
        ComPtr<ID3D11ShaderResourceView> view =
            MakeCube(*self.device.Get(), faces[0][0].width, levels, data, "create skybox", "create skybox view");
        // The two samplers are made once and kept when the skybox is replaced or cleared.
        if (!self.skybox_nearest) {
            self.skybox_nearest = MakeSampler(*self.device.Get(), D3D11_FILTER_MIN_MAG_MIP_POINT, "create skybox sampler");
        }
        if (!self.skybox_linear) {
            self.skybox_linear = MakeSampler(*self.device.Get(), D3D11_FILTER_MIN_MAG_MIP_LINEAR, "create skybox sampler");
        }
        // The old cube view is released only here, after the new one was fully created.
        self.skybox = std::move(view);
    });
}

bool D3d11Backend::DrawSkybox(const SkyCamera& camera, bool linear_filtering) {
    Impl& self = *impl_;
    const quarrix::client::GpuProfileScope gpu(quarrix::client::GpuZone::kSky);
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kSpecial);
    return self.Run("skybox allocation", [&] {
        self.DropStateCache();
        // No sun fields are set here, unlike DrawEnvironmentSky. The constants come only from the
        // camera and the surface.
        if (!self.skybox || !camera.IsValid() || !self.Initialized()) RefuseD3D11("skybox camera / no skybox");
        const SkyConstantsD3D11 sky = BuildSkyConstantsD3D11(camera, self.Surface());
        // linear_filtering picks between the point and linear samplers made in CreateSkybox.
        self.DrawSkyCube(self.skybox.Get(),
                         linear_filtering ? self.skybox_linear.Get() : self.skybox_nearest.Get(), sky);
    });
}

// Two passes. The Clouds program renders into the half-size atmosphere_image, then Composite
// samples that image into the full-size color_a. The programs are built on the first call and the
// image whenever the half size changes.
bool D3d11Backend::DrawAtmosphere(const WorldCamera& camera, std::uint32_t horizon_color, double time,
                                  std::uint32_t mode) {
    Impl& self = *impl_;
    const quarrix::client::GpuProfileScope gpu(quarrix::client::GpuZone::kSky);
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kSpecial);
    return self.Run("atmosphere allocation", [&] {
        self.DropStateCache();
        if (!self.Initialized()) RefuseD3D11("atmosphere before initialization");
        ID3D11Device& device = *self.device.Get();
        // atmosphere_vs guards the whole set. All six members are assigned together, only after
        // every creation above them has returned.
        if (!self.atmosphere_vs) {
            // The format passed for compiler messages. %.170s keeps at most 170 characters of the
            // inserted text.
            constexpr const char* kMessage = "atmosphere: %.170s";
            const ComPtr<ID3DBlob> vs =
                CompileProgramD3D11(kAtmosphereSourceD3D11, "dynamic atmosphere", "VS", "vs_5_0",
                                    kOptimizationLevel3D3D11, nullptr, "compile dynamic atmosphere", kMessage);
            const ComPtr<ID3DBlob> clouds =
                CompileProgramD3D11(kAtmosphereSourceD3D11, "dynamic atmosphere", "Clouds", "ps_5_0",
                                    kOptimizationLevel3D3D11, nullptr, "compile dynamic atmosphere", kMessage);
            const ComPtr<ID3DBlob> composite =
                CompileProgramD3D11(kAtmosphereSourceD3D11, "dynamic atmosphere", "Composite", "ps_5_0",
                                    kOptimizationLevel3D3D11, nullptr, "compile dynamic atmosphere", kMessage);
            ComPtr<ID3D11VertexShader> vertex = MakeVertexProgram(device, *vs.Get(), "atmosphere VS");
            ComPtr<ID3D11PixelShader> clouds_program = MakePixelProgram(device, *clouds.Get(), "atmosphere PS");
            ComPtr<ID3D11PixelShader> composite_program =
                MakePixelProgram(device, *composite.Get(), "atmosphere composite");
            ComPtr<ID3D11SamplerState> sampler =
                MakeSampler(device, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, "atmosphere sampler");
            ComPtr<ID3D11DepthStencilState> depth_state = MakeDepthOff(device, "atmosphere depth");
            ComPtr<ID3D11Buffer> buffer =
                MakeConstantBuffer(device, sizeof(AtmosphereConstantsD3D11), "atmosphere constants");
            self.atmosphere_vs = std::move(vertex);
            self.atmosphere_clouds = std::move(clouds_program);
            self.atmosphere_composite = std::move(composite_program);
            self.atmosphere_sampler = std::move(sampler);
            self.atmosphere_depth_state = std::move(depth_state);
            self.atmosphere_constants = std::move(buffer);
        }
        const std::uint32_t half_width = HalfResolution(self.target_width);
        const std::uint32_t half_height = HalfResolution(self.target_height);
        // The image is rebuilt when the target size changes or none exists yet, so a resized frame
        // gets a matching image on its next draw.
        if (half_width != self.atmosphere_width || half_height != self.atmosphere_height || !self.atmosphere_image.rtv) {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = half_width;
            desc.Height = half_height;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.SampleDesc.Count = 1;
            desc.Usage = D3D11_USAGE_DEFAULT;
            // It is a render target in the first pass and a shader input in the second.
            desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
            ColorTargetD3D11 image;
            CheckD3D11(device.CreateTexture2D(&desc, nullptr, &image.texture), "atmosphere image");
            CheckD3D11(device.CreateRenderTargetView(image.texture.Get(), nullptr, &image.rtv), "atmosphere target");
            CheckD3D11(device.CreateShaderResourceView(image.texture.Get(), nullptr, &image.srv), "atmosphere view");
            self.atmosphere_image = std::move(image);
            self.atmosphere_width = half_width;
            self.atmosphere_height = half_height;
        }
        // The constants are built with the half size, which the clouds pass draws at.
        const AtmosphereConstantsD3D11 constants = BuildAtmosphereConstantsD3D11(
            camera, horizon_color, time, mode, self.Surface(), half_width, half_height);

        ID3D11DeviceContext& ctx = *self.context.Get();
        ctx.UpdateSubresource(self.atmosphere_constants.Get(), 0, nullptr, &constants, 0, 0);
        PrepareFullScreenD3D11(self);
        ctx.PSSetConstantBuffers(0, 1, self.atmosphere_constants.GetAddressOf());
        ctx.VSSetShader(self.atmosphere_vs.Get(), nullptr, 0);
        ctx.PSSetShader(self.atmosphere_clouds.Get(), nullptr, 0);
        // Slot 0 is cleared because the clouds pass samples nothing, and atmosphere_image may
        // still be bound there as an input. D3D11 does not let one resource be both an input and
        // the bound output.
        ID3D11ShaderResourceView* none = nullptr;
        ctx.PSSetShaderResources(0, 1, &none);
        // No depth view is bound for the half-size pass.
        ctx.OMSetRenderTargets(1, self.atmosphere_image.rtv.GetAddressOf(), nullptr);
        ctx.OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
        ctx.OMSetDepthStencilState(self.atmosphere_depth_state.Get(), 0);
        self.SetViewport(half_width, half_height);
        ctx.Draw(3, 0);

        // color_a is bound as the target before atmosphere_image is bound as an input. Otherwise
        // the image would still be the output when its view is set, and D3D11 would drop the input
        // binding.
        ctx.OMSetRenderTargets(1, self.color_a.rtv.GetAddressOf(), self.depth.dsv.Get());
        self.SetViewport(self.target_width, self.target_height);
        ctx.PSSetShader(self.atmosphere_composite.Get(), nullptr, 0);
        ctx.PSSetShaderResources(0, 1, self.atmosphere_image.srv.GetAddressOf());
        ctx.PSSetSamplers(0, 1, self.atmosphere_sampler.GetAddressOf());
        // The blend and depth states set for the first pass still hold, so the composite
        // overwrites color_a without a depth test.
        ctx.Draw(3, 0);
        // Unbinding lets the next call bind atmosphere_image as a render target again.
        ctx.PSSetShaderResources(0, 1, &none);
    });
}

// tint_vs is the early-return guard. The members are stored only after every program, the blend
// state and the buffer have been created.
void D3d11Backend::Impl::EnsureTintPrograms() {
    if (tint_vs) return;
    ID3D11Device& dev = *device.Get();
    const ComPtr<ID3DBlob> vs =
        CompileProgramD3D11(kTintSourceD3D11, "frame tint", "VS", "vs_5_0", 0, nullptr, "compile tint VS", nullptr);
    const ComPtr<ID3DBlob> ps =
        CompileProgramD3D11(kTintSourceD3D11, "frame tint", "PS", "ps_5_0", 0, nullptr, "compile tint PS", nullptr);
    const ComPtr<ID3DBlob> add = CompileProgramD3D11(kTintSourceD3D11, "frame tint", "PSAdd", "ps_5_0", 0, nullptr,
                                                     "compile tint blend PS", nullptr);
    ComPtr<ID3D11VertexShader> vertex = MakeVertexProgram(dev, *vs.Get(), "create tint VS");
    ComPtr<ID3D11PixelShader> pixel = MakePixelProgram(dev, *ps.Get(), "create tint PS");
    ComPtr<ID3D11PixelShader> pixel_add = MakePixelProgram(dev, *add.Get(), "create tint blend PS");
    // Per colour channel the result is source x 1 + destination x blend factor. Alpha keeps the
    // destination: 0 x source + 1 x destination. For example, destination 0.5, factor 0.8 and
    // source 0.1 give 0.1 + 0.4 = 0.5.
    D3D11_BLEND_DESC desc{};
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = TRUE;
    target.SrcBlend = D3D11_BLEND_ONE;
    target.DestBlend = D3D11_BLEND_BLEND_FACTOR;
    target.BlendOp = D3D11_BLEND_OP_ADD;
    target.SrcBlendAlpha = D3D11_BLEND_ZERO;
    target.DestBlendAlpha = D3D11_BLEND_ONE;
    target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    ComPtr<ID3D11BlendState> blend;
    CheckD3D11(dev.CreateBlendState(&desc, &blend), "create tint blend");
    ComPtr<ID3D11Buffer> buffer = MakeConstantBuffer(dev, sizeof(TintConstantsD3D11), "create tint constants");
    tint_vs = std::move(vertex);
    tint_ps = std::move(pixel);
    tint_add_ps = std::move(pixel_add);
    tint_blend = std::move(blend);
    tint_constants = std::move(buffer);
}

// Reads frame and writes target in one draw, so the two must be different textures. Both bindings
// are cleared afterwards so either texture can be bound the other way by a later call.
void D3d11Backend::Impl::DrawTinted(ID3D11RenderTargetView* target, ID3D11ShaderResourceView* frame,
                                    const TintConstantsD3D11& tint) {
    ID3D11DeviceContext& ctx = *context.Get();
    ctx.UpdateSubresource(tint_constants.Get(), 0, nullptr, &tint, 0, 0);
    PrepareFullScreenD3D11(*this);
    ctx.PSSetConstantBuffers(0, 1, tint_constants.GetAddressOf());
    ctx.VSSetShader(tint_vs.Get(), nullptr, 0);
    // Null restores the default depth state, and no depth view is bound for this draw.
    ctx.OMSetDepthStencilState(nullptr, 0);
    ctx.OMSetRenderTargets(1, &target, nullptr);
    ctx.OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    ctx.PSSetShader(tint_ps.Get(), nullptr, 0);
    ctx.PSSetShaderResources(0, 1, &frame);
    SetViewport(target_width, target_height);
    ctx.Draw(3, 0);
    ID3D11ShaderResourceView* none = nullptr;
    ctx.PSSetShaderResources(0, 1, &none);
    ctx.OMSetRenderTargets(0, nullptr, nullptr);
}

// ChooseTintPathD3D11 picks one of four paths. Invalid refuses, Nothing draws nothing, Blend
// applies the tint through the fixed blend stage, and any other path copies the frame and redraws
// it through tint_ps.
bool D3d11Backend::TintFrame(const environment::Vector& scale, const environment::Vector& addition) {
    Impl& self = *impl_;
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kSpecial);
    return self.Run("tint allocation", [&] {
        self.DropStateCache();
        const TintPathD3D11 path = ChooseTintPathD3D11(scale, addition);
        if (!self.color_a.texture || path == TintPathD3D11::Invalid) RefuseD3D11("invalid frame color scale");
        // Returns before the tint programs are built, so a call with nothing to tint creates no
        // GPU objects.
        if (path == TintPathD3D11::Nothing) return;
        self.EnsureTintPrograms();
        TintConstantsD3D11 tint;
        // w is 1 for scale and 0 for addition, so a shader computing colour x scale + addition
        // leaves alpha unchanged.
        tint.scale = {scale.x, scale.y, scale.z, 1.0f};
        tint.addition = {addition.x, addition.y, addition.z, 0.0f};
        ID3D11DeviceContext& ctx = *self.context.Get();
        if (path == TintPathD3D11::Blend) {
            ctx.UpdateSubresource(self.tint_constants.Get(), 0, nullptr, &tint, 0, 0);
            PrepareFullScreenD3D11(self);
            ctx.PSSetConstantBuffers(0, 1, self.tint_constants.GetAddressOf());
            ctx.VSSetShader(self.tint_vs.Get(), nullptr, 0);
            ctx.OMSetDepthStencilState(nullptr, 0);
            ID3D11ShaderResourceView* none = nullptr;
            // The Blend path reads no texture, so slot 0 is cleared instead of left pointing at a
            // view of color_a, which is the output here.
            ctx.PSSetShaderResources(0, 1, &none);
            ctx.OMSetRenderTargets(1, self.color_a.rtv.GetAddressOf(), nullptr);
            // The blend factor carries the colour scale. Its w is unused because the alpha blend
            // uses ZERO and ONE.
            const float factor[4] = {scale.x, scale.y, scale.z, 1.0f};
            ctx.OMSetBlendState(self.tint_blend.Get(), factor, 0xFFFFFFFFu);
            ctx.PSSetShader(self.tint_add_ps.Get(), nullptr, 0);
            self.SetViewport(self.target_width, self.target_height);
            ctx.Draw(3, 0);
            // Restored so later draws that pass no blend state do not inherit the tint blend.
            ctx.OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
            return;
        }
        // Made once, from color_a's own description, so size, format and mip count match, as
        // CopyResource requires. Only the bind flags are narrowed to shader input.
        if (!self.tint_copy) {
            D3D11_TEXTURE2D_DESC desc{};
            self.color_a.texture->GetDesc(&desc);
            desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            ComPtr<ID3D11Texture2D> copy;
            CheckD3D11(self.device->CreateTexture2D(&desc, nullptr, &copy), "create tint copy");
            ComPtr<ID3D11ShaderResourceView> view;
            CheckD3D11(self.device->CreateShaderResourceView(copy.Get(), nullptr, &view), "create tint view");
            self.tint_copy = std::move(copy);
            self.tint_copy_view = std::move(view);
        }
        ctx.OMSetRenderTargets(0, nullptr, nullptr);
        ctx.CopyResource(self.tint_copy.Get(), self.color_a.texture.Get());
        // The copy is the input and color_a the output, since one texture cannot be read and
        // written in the same draw.
        self.DrawTinted(self.color_a.rtv.Get(), self.tint_copy_view.Get(), tint);
    });
}

}  // namespace ge::renderer
