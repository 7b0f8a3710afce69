// Environment and scene lighting of the Direct3D 11 backend. Environment
// lighting (sun, ambient, sun shadows, point lights) is compiled into the main
// programs when the settings ask for it and fed once per frame by
// UpdateDynamicLighting; scene lighting (unit shadows, hills, blobs and scene
// lights on units) is the lit unit program fed by SetSceneLighting.

#include <cstring>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/d3d11/d3d11_shaders.h"
#include "renderer/environment_checks.h"

namespace ge::renderer {
namespace {

// Creates a default-usage constant buffer, passing initial contents only when initial is non-null.
ComPtr<ID3D11Buffer> MakeConstants(ID3D11Device& device, UINT bytes, const void* initial, const char* step) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = bytes;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    const D3D11_SUBRESOURCE_DATA data{initial, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    CheckD3D11(device.CreateBuffer(&desc, initial != nullptr ? &data : nullptr, &buffer), step);
    return buffer;
}

// Three float4 elements per point light: the 48-byte records as they are.
constexpr UINT kRowsPerLight = sizeof(PointLight) / 16;

}  // namespace

// surface_constants is always created here; Draw and UpdateDynamicLighting treat its presence as
// the sign that environment lighting resources exist.
void D3d11Backend::Impl::CreateEnvironmentResources() {
    ID3D11Device& dev = *device.Get();
    surface_constants = MakeConstants(dev, sizeof(SurfaceLightingD3D11), nullptr, "create sunlight constants");
    // The environment constants start zeroed until the first successful UpdateDynamicLighting.
    const EnvironmentFrameD3D11 zero{};
    environment_constants = MakeConstants(dev, sizeof zero, &zero, "create environment constants");

    // A 32 by 32 texture with two RGBA32F slices, matching the layout UploadVoxelBlock writes.
    D3D11_TEXTURE2D_DESC voxel{};
    voxel.Width = 32;
    voxel.Height = 32;
    voxel.MipLevels = 1;
    voxel.ArraySize = 2;
    voxel.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    voxel.SampleDesc.Count = 1;
    voxel.Usage = D3D11_USAGE_DEFAULT;
    voxel.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    CheckD3D11(dev.CreateTexture2D(&voxel, nullptr, &voxel_texture), "create voxel lighting texture");
    CheckD3D11(dev.CreateShaderResourceView(voxel_texture.Get(), nullptr, &voxel_view), "create voxel lighting view");

    // Each optional piece is created only when its settings are on, and the later code tests
    // whether the resource exists instead of rereading the settings.
    if (settings.environment_lighting && settings.terrain_normals) {
        D3D11_SAMPLER_DESC sampler{};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sampler.MaxLOD = D3D11_FLOAT32_MAX;
        CheckD3D11(dev.CreateSamplerState(&sampler, &terrain_normal_sampler), "create terrain normal sampler");
    }
    if (settings.dynamic_lights) {
        const DynamicFrameD3D11 frame{};
        dynamic_constants = MakeConstants(dev, sizeof frame, &frame, "create dynamic light constants");
    }
    if (settings.environment_lighting && settings.sun_shadows) CreateSunShadowResources();
}

// Per-frame upload of the environment frame, terrain normal field and point lights; slots 3 and 4
// are set to null before their resources are replaced, so no view being swapped out stays bound.
bool D3d11Backend::UpdateDynamicLighting(const SkyCamera& camera, const DynamicLightingInput& input) {
    Impl& self = *impl_;
    const quarrix::client::ProfileScope zone(quarrix::client::CpuZone::kEnvironmentSubmit);
    const quarrix::client::GpuProfileScope gpu(quarrix::client::GpuZone::kEnvironment);
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kResource);
    return self.Run("dynamic lighting allocation", [&] {
        self.DropStateCache();
        if (!self.surface_constants || !camera.IsValid()) RefuseD3D11("environment camera / disabled lighting");
        ID3D11DeviceContext& ctx = *self.context.Get();
        ID3D11Device& dev = *self.device.Get();
        // The frame is built aside and stored only when the call succeeds.
        EnvironmentFrameD3D11 frame = BuildEnvironmentFrameD3D11(camera, self.settings, self.Surface());

        // The normal field is rebuilt when the terrain key changes or when having texels no longer
        // matches having a view, after the input passes TerrainNormalFieldFailure.
        if (self.terrain_normal_sampler) {
            const bool has_texels = !input.normal_texels.empty();
            if (input.terrain_key != self.terrain_normal_key || (self.terrain_normal_view && !has_texels) ||
                (!self.terrain_normal_view && has_texels)) {
                if (const char* failure = TerrainNormalFieldFailure(input)) RefuseD3D11(failure);
                ID3D11ShaderResourceView* none = nullptr;
                ctx.PSSetShaderResources(4, 1, &none);
                ComPtr<ID3D11ShaderResourceView> view;
                if (has_texels) {
                    D3D11_TEXTURE2D_DESC desc{};
                    desc.Width = input.normal_width;
                    desc.Height = input.normal_height;
                    // MipLevels 0 asks for the full mip chain; GenerateMips needs both the render
                    // target binding and the GENERATE_MIPS flag set here.
                    desc.MipLevels = 0;
                    desc.ArraySize = 1;
                    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
                    desc.SampleDesc.Count = 1;
                    desc.Usage = D3D11_USAGE_DEFAULT;
                    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
                    desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
                    ComPtr<ID3D11Texture2D> texture;
                    CheckD3D11(dev.CreateTexture2D(&desc, nullptr, &texture), "create terrain normal field");
                    CheckD3D11(dev.CreateShaderResourceView(texture.Get(), nullptr, &view),
                               "create terrain normal view");
                    // The row pitch is width * 4 bytes for RGBA8 texels.
                    ctx.UpdateSubresource(texture.Get(), 0, nullptr, input.normal_texels.data(),
                                          input.normal_width * 4, 0);
                    ctx.GenerateMips(view.Get());
                }
                // With no texels the view becomes null, so the field is dropped and the mapping
                // below is not written.
                self.terrain_normal_view = std::move(view);
                self.terrain_normal_key = input.terrain_key;
            }
            if (self.terrain_normal_view) {
                frame.terrain_mapping = TerrainNormalMappingD3D11(input.normal_width, input.normal_height,
                                                                  input.normal_origin, input.normal_extent);
                frame.terrain_bounds = {input.normal_origin[0], input.normal_origin[1],
                                        input.normal_origin[0] + input.normal_extent[0],
                                        input.normal_origin[1] + input.normal_extent[1]};
            }
        }

        if (self.dynamic_constants) {
            if (const char* failure = PointLightsFailure(input)) RefuseD3D11(failure);
            ID3D11ShaderResourceView* none = nullptr;
            ctx.PSSetShaderResources(3, 1, &none);
            const std::size_t count = input.lights.size();
            // The light buffer only grows: 6 lights with capacity 4 create a 288-byte buffer
            // viewed as 18 elements; fewer lights reuse the larger buffer, and no buffer is made
            // while the count stays 0.
            if (self.point_light_capacity < count) {
                D3D11_BUFFER_DESC desc{};
                desc.ByteWidth = static_cast<UINT>(count * sizeof(PointLight));
                desc.Usage = D3D11_USAGE_DYNAMIC;
                desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
                desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
                ComPtr<ID3D11Buffer> buffer;
                CheckD3D11(dev.CreateBuffer(&desc, nullptr, &buffer), "create dynamic lights");
                D3D11_SHADER_RESOURCE_VIEW_DESC view_desc{};
                view_desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
                view_desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
                view_desc.Buffer.NumElements = static_cast<UINT>(count) * kRowsPerLight;
                ComPtr<ID3D11ShaderResourceView> view;
                CheckD3D11(dev.CreateShaderResourceView(buffer.Get(), &view_desc, &view), "create dynamic light view");
                self.point_lights = std::move(buffer);
                self.point_light_view = std::move(view);
                self.point_light_capacity = count;
            }
            // WRITE_DISCARD replaces the whole buffer, so only the current lights are copied and
            // the shader is told the count.
            if (count > 0) {
                D3D11_MAPPED_SUBRESOURCE mapped{};
                CheckD3D11(ctx.Map(self.point_lights.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
                           "upload dynamic lights");
                std::memcpy(mapped.pData, input.lights.data(), count * sizeof(PointLight));
                ctx.Unmap(self.point_lights.Get(), 0);
            }
            const DynamicFrameD3D11 dynamic{static_cast<std::uint32_t>(count), self.settings.light_strength, {}};
            ctx.UpdateSubresource(self.dynamic_constants.Get(), 0, nullptr, &dynamic, 0, 0);
        }

        // Sun shadows are rendered only when their program exists, and they receive the frame
        // before it is uploaded as the last step.
        if (self.shadow_vs) self.RenderSunShadows(camera, input, frame);
        ctx.UpdateSubresource(self.environment_constants.Get(), 0, nullptr, &frame, 0, 0);
    });
}

// A null description turns scene lighting off; otherwise every requested cascade must already have
// a size and any hill lightmap must already have a hill view.
bool D3d11Backend::SetSceneLighting(const SceneLightingDesc* lighting) {
    Impl& self = *impl_;
    return self.Run("scene lighting allocation", [&] {
        self.DropStateCache();
        if (lighting == nullptr) {
            self.scene_lighting_on = false;
            return;
        }
        if (const char* failure = SceneLightingFailure(*lighting)) RefuseD3D11(failure);
        for (std::uint32_t cascade = 0; cascade < lighting->cascade_count; ++cascade) {
            if (self.scene_cascades[cascade].size == 0) RefuseD3D11("scene shadow cascade before casters");
        }
        ID3D11ShaderResourceView* hills = nullptr;
        if (lighting->hills) {
            const auto found = self.lightmaps.find(lighting->hill_lightmap);
            if (found == self.lightmaps.end() || !found->second.hill_view) {
                RefuseD3D11("scene hill shadows before their heights");
            }
            hills = found->second.hill_view.Get();
        }
        if (!self.Initialized()) RefuseD3D11("scene lighting bounds");
        ID3D11Device& dev = *self.device.Get();
        // The lit unit program, its constant buffer and the comparison shadow sampler are created
        // together on first use and stored only after all three succeed.
        if (!self.lit_unit_ps) {
            const D3D_SHADER_MACRO macros[] = {{"WIDESCREEN", "1"}, {"SCENE_LIGHTING", "1"}, {nullptr, nullptr}};
            const ComPtr<ID3DBlob> code =
                CompileProgramD3D11(kMainSourceD3D11, "scene lighting", "PSMain", "ps_5_0", kOptimizationLevel3D3D11,
                                    macros, "compile lit unit PS", "lit unit shader: %.160s");
            ComPtr<ID3D11PixelShader> program;
            CheckD3D11(dev.CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &program),
                       "create lit unit PS");
            ComPtr<ID3D11Buffer> buffer =
                MakeConstants(dev, sizeof(SceneLightingConstantsD3D11), nullptr, "create scene lighting constants");
            D3D11_SAMPLER_DESC desc{};
            desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
            desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
            desc.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
            desc.MaxLOD = D3D11_FLOAT32_MAX;
            ComPtr<ID3D11SamplerState> sampler;
            CheckD3D11(dev.CreateSamplerState(&desc, &sampler), "create scene shadow sampler");
            self.lit_unit_ps = std::move(program);
            self.scene_constants = std::move(buffer);
            self.scene_shadow_sampler = std::move(sampler);
        }
        // The cascade rows and sizes stored with the cascades are passed with the description into
        // the constants.
        const auto constants = std::make_unique<SceneLightingConstantsD3D11>(BuildSceneLightingD3D11(
            *lighting, {self.scene_cascades[0].rows, self.scene_cascades[1].rows},
            {self.scene_cascades[0].size, self.scene_cascades[1].size}));
        self.context->UpdateSubresource(self.scene_constants.Get(), 0, nullptr, constants.get(), 0, 0);
        // The hill view is stored as a raw pointer to a view held by its lightmap, and scene
        // lighting is switched on only after the upload.
        self.scene_hill_view = hills;
        self.scene_lighting_on = true;
    });
}

}  // namespace ge::renderer
