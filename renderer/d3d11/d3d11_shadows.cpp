// Shadows of the Direct3D 11 backend: the three sun cascades of environment
// lighting (rendered by UpdateDynamicLighting), the two unit cascades of scene
// lighting (RenderShadowCascade, SetShadowCasters) and the shadow layer of a
// terrain lightmap. Shadow passes are depth-only: no pixel program, no colour.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/d3d11/d3d11_shaders.h"
#include "renderer/environment_checks.h"

namespace ge::renderer {
namespace {

// The shadow program and its layout: one POSITION of three floats at offset 0.
void MakeShadowProgram(ID3D11Device& device, const char* source_name, const char* compile_step,
                       const char* create_step, const char* layout_step, ComPtr<ID3D11VertexShader>& program,
                       ComPtr<ID3D11InputLayout>& layout) {
    // The layout is created against the same bytecode as the program, so the two always match.
    const ComPtr<ID3DBlob> code =
        CompileProgramD3D11(kShadowSourceD3D11, source_name, "ShadowVS", "vs_5_0", 0, nullptr, compile_step, nullptr);
    CheckD3D11(device.CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &program),
               create_step);
    const D3D11_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0,
                                           D3D11_INPUT_PER_VERTEX_DATA, 0};
    CheckD3D11(device.CreateInputLayout(&element, 1, code->GetBufferPointer(), code->GetBufferSize(), &layout),
               layout_step);
}

// Culling is off so that both faces of a triangle cast shadow. Only the slope-scaled bias is set:
// 1.0 for the sun and 1.5 for scene cascades.
ComPtr<ID3D11RasterizerState> MakeShadowRasterizer(ID3D11Device& device, float slope_bias, const char* step) {
    D3D11_RASTERIZER_DESC desc{};
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    desc.SlopeScaledDepthBias = slope_bias;
    desc.DepthClipEnable = TRUE;
    ComPtr<ID3D11RasterizerState> state;
    CheckD3D11(device.CreateRasterizerState(&desc, &state), step);
    return state;
}

// The sun maps use LESS_EQUAL and the scene cascades use LESS.
ComPtr<ID3D11DepthStencilState> MakeShadowDepth(ID3D11Device& device, D3D11_COMPARISON_FUNC function,
                                                const char* step) {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = TRUE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    desc.DepthFunc = function;
    ComPtr<ID3D11DepthStencilState> state;
    CheckD3D11(device.CreateDepthStencilState(&desc, &state), step);
    return state;
}

// Each comparison sample is linearly filtered. With the border set to 1, the cleared depth, a
// point outside a bordered map compares like a spot where nothing was drawn.
ComPtr<ID3D11SamplerState> MakeComparisonSampler(ID3D11Device& device, D3D11_TEXTURE_ADDRESS_MODE address,
                                                 const char* step) {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
    for (float& channel : desc.BorderColor) channel = 1.0f;
    desc.MinLOD = 0.0f;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    ComPtr<ID3D11SamplerState> sampler;
    CheckD3D11(device.CreateSamplerState(&desc, &sampler), step);
    return sampler;
}

// The buffer holds exactly one Rows3x4. It is DEFAULT usage, so callers refill it with
// UpdateSubresource.
ComPtr<ID3D11Buffer> MakeRowsBuffer(ID3D11Device& device, const char* step) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = sizeof(Rows3x4);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    ComPtr<ID3D11Buffer> buffer;
    CheckD3D11(device.CreateBuffer(&desc, nullptr, &buffer), step);
    return buffer;
}

// A square depth map (R32_TYPELESS) with depth and shader views of each slice.
void MakeDepthMap(ID3D11Device& device, std::uint32_t size, std::uint32_t slices, const char* texture_step,
                  ComPtr<ID3D11Texture2D>& texture) {
    // The typeless format lets callers make both a D32_FLOAT depth view and an R32_FLOAT shader
    // view of the same texture. This function creates only the texture.
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = size;
    desc.Height = size;
    desc.MipLevels = 1;
    desc.ArraySize = slices;
    desc.Format = DXGI_FORMAT_R32_TYPELESS;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
    CheckD3D11(device.CreateTexture2D(&desc, nullptr, &texture), texture_step);
}

}  // namespace

// Builds one three-slice sun map with a single shader view over all slices and one depth view per
// slice, so each cascade renders into its own slice.
void D3d11Backend::Impl::CreateSunShadowResources() {
    ID3D11Device& dev = *device.Get();
    shadow_constants = MakeRowsBuffer(dev, "create shadow constants");
    MakeShadowProgram(dev, "shadow", "compile shadow VS", "create shadow VS", "create shadow layout", shadow_vs,
                      shadow_layout);
    MakeDepthMap(dev, kSunShadowMapSize, 3, "create shadow maps", shadow_maps);
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R32_FLOAT;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    view.Texture2DArray.MipLevels = 1;
    view.Texture2DArray.ArraySize = 3;
    CheckD3D11(dev.CreateShaderResourceView(shadow_maps.Get(), &view, &shadow_view), "create shadow view");
    for (UINT slice = 0; slice < 3; ++slice) {
        D3D11_DEPTH_STENCIL_VIEW_DESC depth_view{};
        depth_view.Format = DXGI_FORMAT_D32_FLOAT;
        depth_view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        depth_view.Texture2DArray.FirstArraySlice = slice;
        depth_view.Texture2DArray.ArraySize = 1;
        CheckD3D11(dev.CreateDepthStencilView(shadow_maps.Get(), &depth_view, &shadow_depth[slice]),
                   "create shadow depth");
    }
    shadow_sampler = MakeComparisonSampler(dev, D3D11_TEXTURE_ADDRESS_BORDER, "create shadow sampler");
    shadow_depth_state = MakeShadowDepth(dev, D3D11_COMPARISON_LESS_EQUAL, "create shadow state");
    shadow_rasterizer = MakeShadowRasterizer(dev, 1.0f, "create shadow rasterizer");
}

// Re-uploads the terrain mesh only when the terrain key changes, when nothing is keyed yet, or
// when vertices exist but no mesh does. Unit vertices are uploaded on every call. Each of the
// three cascades then gets its rows, saved into frame.light_rows, a cleared slice, and a draw of
// terrain followed by units.
void D3d11Backend::Impl::RenderSunShadows(const SkyCamera& camera, const DynamicLightingInput& input,
                                          EnvironmentFrameD3D11& frame) {
    if (const char* failure = ShadowGeometryFailure(input)) RefuseD3D11(failure);
    const auto terrain_count = static_cast<std::uint32_t>(input.terrain_shadow_vertices.size());
    const std::size_t unit_count = input.unit_shadow_vertices.size();
    const environment::Vector sun = SunDirection(settings);
    ID3D11DeviceContext& ctx = *context.Get();

    if (!terrain_shadow_keyed || input.terrain_key != terrain_shadow_key || (!terrain_shadow_mesh && terrain_count > 0)) {
        // The terrain depth range is measured only at upload. With no vertices it stays at 1e9 to
        // -1e9, but then the has-terrain flag passed below is false.
        float low = 1e9f;
        float high = -1e9f;
        for (const environment::Vector& vertex : input.terrain_shadow_vertices) {
            // Depth is measured along the light's travel, opposite to the sun direction.
            const float depth = -Dot(sun, vertex);
            low = std::min(low, depth);
            high = std::max(high, depth);
        }
        ComPtr<ID3D11Buffer> mesh;
        if (terrain_count > 0) {
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = terrain_count * sizeof(environment::Vector);
            desc.Usage = D3D11_USAGE_IMMUTABLE;
            desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
            const D3D11_SUBRESOURCE_DATA data{input.terrain_shadow_vertices.data(), 0, 0};
            CheckD3D11(device->CreateBuffer(&desc, &data, &mesh), "upload terrain shadow mesh");
        }
        // With zero vertices the mesh is cleared. The key still updates, so an empty terrain is
        // not uploaded again each frame.
        terrain_shadow_mesh = std::move(mesh);
        terrain_shadow_count = terrain_count;
        terrain_shadow_key = input.terrain_key;
        terrain_shadow_keyed = true;
        terrain_depth_min = low;
        terrain_depth_max = high;
    }
    if (unit_count > unit_shadow_capacity) {
        // The buffer is released and the capacity zeroed first, so a failed creation leaves no
        // stale capacity.
        unit_shadow_buffer.Reset();
        unit_shadow_capacity = 0;
        D3D11_BUFFER_DESC desc{};
        // The buffer grows with 4096 vertices of headroom. 10000 unit vertices give a capacity of
        // 14096, and later counts up to that size reuse it.
        desc.ByteWidth = static_cast<UINT>((unit_count + 4096) * sizeof(environment::Vector));
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        CheckD3D11(device->CreateBuffer(&desc, nullptr, &unit_shadow_buffer), "create unit shadow vertices");
        unit_shadow_capacity = unit_count + 4096;
    }
    if (unit_count > 0) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // WRITE_DISCARD hands back fresh memory, so this frame's upload does not wait on the GPU's
        // earlier draws.
        CheckD3D11(ctx.Map(unit_shadow_buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), "upload unit shadows");
        std::memcpy(mapped.pData, input.unit_shadow_vertices.data(), unit_count * sizeof(environment::Vector));
        ctx.Unmap(unit_shadow_buffer.Get(), 0);
    }

    const SunDepthRange range = SunShadowDepthRange(sun, terrain_shadow_mesh && terrain_shadow_count > 0,
                                                    terrain_depth_min, terrain_depth_max, camera.position,
                                                    input.unit_shadow_vertices);
    ID3D11ShaderResourceView* none = nullptr;
    // Slot 1 is cleared before the sun map slices become depth targets.
    ctx.PSSetShaderResources(1, 1, &none);
    ctx.IASetInputLayout(shadow_layout.Get());
    ctx.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ctx.VSSetShader(shadow_vs.Get(), nullptr, 0);
    ctx.VSSetConstantBuffers(0, 1, shadow_constants.GetAddressOf());
    ctx.GSSetShader(nullptr, nullptr, 0);
    // A null pixel program makes the pass depth only.
    ctx.PSSetShader(nullptr, nullptr, 0);
    ctx.OMSetDepthStencilState(shadow_depth_state.Get(), 0);
    ctx.RSSetState(shadow_rasterizer.Get());
    SetViewport(kSunShadowMapSize, kSunShadowMapSize);
    const UINT stride = sizeof(environment::Vector);
    const UINT offset = 0;
    for (std::uint32_t cascade = 0; cascade < 3; ++cascade) {
        const Rows3x4 rows = SunCascadeRows(sun, settings.sun_azimuth_degrees, camera.position, range, cascade);
        // Each cascade fills three consecutive rows: cascade 2 writes entries 6, 7 and 8.
        for (std::size_t row = 0; row < 3; ++row) frame.light_rows[3 * cascade + row] = rows[row];
        ctx.UpdateSubresource(shadow_constants.Get(), 0, nullptr, rows.data(), 0, 0);
        ctx.OMSetRenderTargets(0, nullptr, shadow_depth[cascade].Get());
        ctx.ClearDepthStencilView(shadow_depth[cascade].Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
        if (terrain_shadow_mesh && terrain_shadow_count > 0) {
            ctx.IASetVertexBuffers(0, 1, terrain_shadow_mesh.GetAddressOf(), &stride, &offset);
            ctx.Draw(terrain_shadow_count, 0);
        }
        if (unit_count > 0) {
            ctx.IASetVertexBuffers(0, 1, unit_shadow_buffer.GetAddressOf(), &stride, &offset);
            ctx.Draw(static_cast<UINT>(unit_count), 0);
        }
    }
    // The depth target is unbound so the maps can be read through shadow_view afterwards.
    ctx.OMSetRenderTargets(0, nullptr, nullptr);
    // The fields are a constant 1, the normal offset, 1 or 0 for smooth filtering, and 0.
    frame.shadow_settings = {1.0f, settings.shadow_normal_offset,
                             settings.smooth_shadow_filter ? 1.0f : 0.0f, 0.0f};
}

bool D3d11Backend::SupportsSceneShadows() const {
    return true;
}

bool D3d11Backend::SupportsExtendedWorldMesh() const {
    return true;
}

// Creates the scene shadow program and its states on the first call. They are built in locals and
// moved into the backend only after all five succeed, so a failure leaves scene_shadow_vs null and
// the next call tries again. Then it prepares the cascade's depth map and leaves the whole
// depth-only pipeline bound for SetShadowCasters.
bool D3d11Backend::RenderShadowCascade(std::uint32_t cascade, std::uint32_t map_size, const Rows3x4& light_rows) {
    Impl& self = *impl_;
    ProfileBarrierD3D11(quarrix::client::BarrierKind::kSpecial);
    return self.Run("scene shadow allocation", [&] {
        self.DropStateCache();
        if (const char* failure = ShadowCascadeFailure(cascade, map_size, light_rows)) RefuseD3D11(failure);
        if (!self.Initialized()) RefuseD3D11("scene shadow map size");
        ID3D11DeviceContext& ctx = *self.context.Get();
        ID3D11Device& dev = *self.device.Get();
        ID3D11ShaderResourceView* none = nullptr;
        // Slots 11 and 13 are cleared before a cascade map becomes the depth target.
        ctx.PSSetShaderResources(11, 1, &none);
        ctx.PSSetShaderResources(13, 1, &none);
        if (!self.scene_shadow_vs) {
            ComPtr<ID3D11VertexShader> program;
            ComPtr<ID3D11InputLayout> layout;
            MakeShadowProgram(dev, "scene shadow", "compile scene shadow VS", "create scene shadow VS",
                              "create scene shadow layout", program, layout);
            ComPtr<ID3D11Buffer> constants = MakeRowsBuffer(dev, "create scene shadow constants");
            ComPtr<ID3D11RasterizerState> rasterizer =
                MakeShadowRasterizer(dev, 1.5f, "create scene shadow rasterizer");
            ComPtr<ID3D11DepthStencilState> depth_state =
                MakeShadowDepth(dev, D3D11_COMPARISON_LESS, "create scene shadow depth state");
            self.scene_shadow_vs = std::move(program);
            self.scene_shadow_layout = std::move(layout);
            self.scene_shadow_constants = std::move(constants);
            self.scene_shadow_rasterizer = std::move(rasterizer);
            self.scene_shadow_depth_state = std::move(depth_state);
        }
        SceneCascadeD3D11& target = self.scene_cascades[cascade];
        // The map is rebuilt only on a size change, such as 2048 to 1024. target is reset first,
        // so a failed rebuild leaves size 0 and forces a rebuild next time.
        if (target.size != map_size) {
            target = {};
            MakeDepthMap(dev, map_size, 1, "create scene shadow map", target.texture);
            D3D11_DEPTH_STENCIL_VIEW_DESC depth_view{};
            depth_view.Format = DXGI_FORMAT_D32_FLOAT;
            depth_view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
            CheckD3D11(dev.CreateDepthStencilView(target.texture.Get(), &depth_view, &target.dsv),
                       "create scene shadow depth");
            D3D11_SHADER_RESOURCE_VIEW_DESC view{};
            view.Format = DXGI_FORMAT_R32_FLOAT;
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            view.Texture2D.MipLevels = 1;
            CheckD3D11(dev.CreateShaderResourceView(target.texture.Get(), &view, &target.srv),
                       "create scene shadow view");
            target.size = map_size;
        }
        target.rows = light_rows;
        self.current_cascade = cascade;
        // current_cascade and cascade_begun tell SetShadowCasters which cascade's rows and depth
        // view to use.
        self.cascade_begun = true;

        ctx.OMSetRenderTargets(0, nullptr, target.dsv.Get());
        ctx.ClearDepthStencilView(target.dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
        self.SetViewport(map_size, map_size);
        ctx.IASetInputLayout(self.scene_shadow_layout.Get());
        ctx.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        ctx.VSSetShader(self.scene_shadow_vs.Get(), nullptr, 0);
        ctx.VSSetConstantBuffers(0, 1, self.scene_shadow_constants.GetAddressOf());
        ctx.GSSetShader(nullptr, nullptr, 0);
        ctx.PSSetShader(nullptr, nullptr, 0);
        ctx.OMSetDepthStencilState(self.scene_shadow_depth_state.Get(), 0);
        ctx.RSSetState(self.scene_shadow_rasterizer.Get());
    });
}

// Draws part of a static mesh into the cascade that RenderShadowCascade last began. Light rows
// composed with the placement go into the scene shadow constants. A missing mesh, a cascade with
// no depth view, an out-of-range span or a count that is not a multiple of 3 is refused.
bool D3d11Backend::SetShadowCasters(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                    const Rows3x4& placement) {
    Impl& self = *impl_;
    return self.Run("scene shadow allocation", [&] {
        const auto found = self.meshes.find(static_mesh);
        const SceneCascadeD3D11* cascade = self.cascade_begun ? &self.scene_cascades[self.current_cascade] : nullptr;
        if (found == self.meshes.end() || cascade == nullptr || !cascade->dsv ||
            first > found->second.element_count || count > found->second.element_count - first || count % 3 != 0) {
            RefuseD3D11("invalid shadow caster");
        }
        if (!RowsFinite(placement)) RefuseD3D11("invalid shadow caster placement");
        // A zero count is still validated but draws nothing.
        if (count == 0) return;
        const Rows3x4 rows = ComposeRows(cascade->rows, placement);
        ID3D11DeviceContext& ctx = *self.context.Get();
        ctx.UpdateSubresource(self.scene_shadow_constants.Get(), 0, nullptr, rows.data(), 0, 0);
        const StaticMeshD3D11& mesh = found->second;
        const UINT stride = sizeof(Vertex);
        const UINT offset = 0;
        ctx.IASetVertexBuffers(0, 1, mesh.vertices.GetAddressOf(), &stride, &offset);
        ctx.IASetIndexBuffer(mesh.indices.Get(), DXGI_FORMAT_R32_UINT, 0);
        // With an index buffer, first and count select indices. Without one, they select vertices
        // directly.
        if (mesh.indices) {
            ctx.DrawIndexed(count, first, 0);
        } else {
            ctx.Draw(count, first);
        }
    });
}

// Stores a shadow layer with the same texel count as the lightmap. The first call creates an
// R32_SINT texture and its view, and later calls only overwrite the texture. Slot 12 is cleared
// before either path.
bool D3d11Backend::SetShadowLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& shadow_texels) {
    Impl& self = *impl_;
    return self.Run("shadow lightmap allocation", [&] {
        const auto found = self.lightmaps.find(lightmap);
        if (found == self.lightmaps.end() || found->second.texels.size() != shadow_texels.size()) {
            RefuseD3D11("shadow lightmap dimensions");
        }
        self.DropStateCache();
        ID3D11ShaderResourceView* none = nullptr;
        self.context->PSSetShaderResources(12, 1, &none);
        LightmapD3D11& record = found->second;
        if (record.shadow_texture) {
            self.context->UpdateSubresource(record.shadow_texture.Get(), 0, nullptr, shadow_texels.data(),
                                            record.width * 4, 0);
            return;
        }
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = record.width;
        desc.Height = record.height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32_SINT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA data{shadow_texels.data(), record.width * 4, 0};
        ComPtr<ID3D11Texture2D> texture;
        CheckD3D11(self.device->CreateTexture2D(&desc, &data, &texture), "create shadow lightmap");
        ComPtr<ID3D11ShaderResourceView> view;
        CheckD3D11(self.device->CreateShaderResourceView(texture.Get(), nullptr, &view), "create shadow lightmap view");
        record.shadow_texture = std::move(texture);
        record.shadow_view = std::move(view);
    });
}

}  // namespace ge::renderer
