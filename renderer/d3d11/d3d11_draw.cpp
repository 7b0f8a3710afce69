// Drawing of the Direct3D 11 backend: the one draw routine behind
// DrawPrimitives and DrawStaticMesh with its three state caches and the
// last-draw record, the vertex ring, static meshes, the world camera and Clear.

#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_context.h"
#include "renderer/draw_state_profile.h"
#include "renderer/d3d11/d3d11_shaders.h"
#include "renderer/draw_checks.h"

namespace ge::renderer {
namespace {

// Clear empties any of the three state caches (blend, depth, sampler) whose size has grown past
// this many entries; each evicted state object is created again by the next draw that needs its
// key.
constexpr std::size_t kStateCacheLimit = 128;
// Vertex capacity the ring test in Draw works against: a batch whose end would pass 65535 vertices
// makes the ring restart at vertex 0 with a discarding map.
constexpr std::uint32_t kRingVertices = 65535;

// Copies the float's bit pattern into an integer with memcpy, so the LOD bias can sit in the
// sampler key as an integer that compares exactly; SamplerState copies the bits back to a float.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The filter is passed separately from the state so that Draw can build two keys from one state,
// the main sampler and the magnification sampler, differing only in filter.
SamplerKeyD3D11 SamplerKeyFor(const DrawState& state, std::uint32_t filter) {
    return {state.address_u, state.address_v, filter, state.mip_enabled, FloatBits(state.lod_bias), state.max_mip,
            state.anisotropy};
}

// Any kind other than points or lines, kPrimitiveTriangles included, becomes a triangle list.
D3D11_PRIMITIVE_TOPOLOGY TopologyOf(std::uint32_t kind) {
    if (kind == kPrimitivePoints) return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    if (kind == kPrimitiveLines) return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
}

}  // namespace

// Lookup through operator[] inserts an empty slot on a miss, and creation then fills that slot in
// place; on failure the entry is erased before CheckD3D11 reports, so no null object is left
// cached under the key.
ID3D11BlendState* D3d11Backend::Impl::BlendState(const BlendKeyD3D11& key) {
    ComPtr<ID3D11BlendState>& slot = blend_cache[key];
    if (!slot) {
        D3D11_BLEND_DESC desc{};
        D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
        target.BlendEnable = key.enable != 0 ? TRUE : FALSE;
        target.SrcBlend = static_cast<D3D11_BLEND>(key.source);
        target.DestBlend = static_cast<D3D11_BLEND>(key.destination);
        target.BlendOp = D3D11_BLEND_OP_ADD;
        // Alpha factors are derived from the colour factors through AlphaBlendFactorD3D11 rather
        // than taken from separate fields, so the key only needs the two colour factors.
        target.SrcBlendAlpha = static_cast<D3D11_BLEND>(AlphaBlendFactorD3D11(key.source));
        target.DestBlendAlpha = static_cast<D3D11_BLEND>(AlphaBlendFactorD3D11(key.destination));
        target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        const HRESULT hr = device->CreateBlendState(&desc, &slot);
        if (FAILED(hr)) blend_cache.erase(key);
        CheckD3D11(hr, "blend state");
    }
    return slot.Get();
}

// Same fill-on-miss pattern as BlendState; stencil is always disabled, so the key only carries the
// depth enable, write and compare function.
ID3D11DepthStencilState* D3d11Backend::Impl::DepthState(const DepthKeyD3D11& key) {
    ComPtr<ID3D11DepthStencilState>& slot = depth_cache[key];
    if (!slot) {
        D3D11_DEPTH_STENCIL_DESC desc{};
        desc.DepthEnable = key.enable != 0 ? TRUE : FALSE;
        desc.DepthWriteMask = key.write != 0 ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(key.function);
        desc.StencilEnable = FALSE;
        const HRESULT hr = device->CreateDepthStencilState(&desc, &slot);
        if (FAILED(hr)) depth_cache.erase(key);
        CheckD3D11(hr, "depth state");
    }
    return slot.Get();
}

// Same fill-on-miss pattern; the LOD bias is rebuilt from its stored bits and the W address is
// fixed to wrap because only two-dimensional addressing is keyed.
ID3D11SamplerState* D3d11Backend::Impl::SamplerState(const SamplerKeyD3D11& key) {
    ComPtr<ID3D11SamplerState>& slot = sampler_cache[key];
    if (!slot) {
        D3D11_SAMPLER_DESC desc{};
        desc.Filter = static_cast<D3D11_FILTER>(key.filter);
        desc.AddressU = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(key.address_u);
        desc.AddressV = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(key.address_v);
        desc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        float bias = 0.0f;
        std::memcpy(&bias, &key.lod_bias_bits, sizeof bias);
        desc.MipLODBias = bias;
        desc.MaxAnisotropy = key.anisotropy;
        desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
        // MinLOD is max_mip, and without mips MaxLOD equals it too: max_mip 2 with mip_enabled 0
        // gives MinLOD = MaxLOD = 2, so only that level is sampled; with mips on, every level from
        // max_mip down the chain is open.
        desc.MinLOD = static_cast<float>(key.max_mip);
        desc.MaxLOD = key.mip_enabled != 0 ? D3D11_FLOAT32_MAX : static_cast<float>(key.max_mip);
        const HRESULT hr = device->CreateSamplerState(&desc, &slot);
        if (FAILED(hr)) sampler_cache.erase(key);
        CheckD3D11(hr, "sampler state");
    }
    return slot.Get();
}

// Compiles the point or line geometry program once, on the first widened draw of that kind; later
// calls return at the null check.
void D3d11Backend::Impl::EnsurePointLineGeometry(std::uint32_t kind) {
    ComPtr<ID3D11GeometryShader>& program = kind == kPrimitivePoints ? gs_point : gs_line;
    if (program) return;
    // main_macros ends with its null terminator, so the copy drops that last entry, appends
    // GEOMETRY_PROGRAMS and then puts a terminator back.
    std::vector<D3D_SHADER_MACRO> macros(main_macros.begin(), main_macros.end() - 1);
    macros.push_back({"GEOMETRY_PROGRAMS", "1"});
    macros.push_back({nullptr, nullptr});
    const bool points = kind == kPrimitivePoints;
    const ComPtr<ID3DBlob> code =
        CompileProgramD3D11(kMainSourceD3D11, "renderer", points ? "GSPoint" : "GSLine", "gs_5_0", 0, macros.data(),
                            points ? "compile point GS" : "compile line GS", "shader compilation: %.160s");
    CheckD3D11(device->CreateGeometryShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &program),
               points ? "create point GS" : "create line GS");
}

// One routine for immediate and static-mesh draws: it validates the request, then compares it with
// the last-draw record in last so that state objects, constant uploads and resource bindings are
// only issued when they differ from what is already bound. The record is written at the end, after
// the draw call.
void D3d11Backend::Impl::Draw(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                              const DrawState& state, std::uint32_t kind, std::uint64_t mesh_handle,
                              std::uint32_t first) {
    const auto texture = rgba.find(texture_key);
    // The render target texture must exist; a non-palette draw also needs its texture key in rgba,
    // while a palette draw (lightmap non-zero) looks up an indexed view further down instead.
    if (!color_a.texture || (state.lightmap == 0 && texture == rgba.end())) RefuseD3D11("missing texture / target");
    if (surface_constants && !SunlightInRange(state)) RefuseD3D11("sunlight multiplier");
    // A zero mesh handle selects the immediate path, which reads vertices and writes them into the
    // ring.
    const bool mesh_draw = mesh_handle != 0;
    if ((!mesh_draw && vertices == nullptr) || !PrimitiveCountValid(count, kind, mesh_draw)) {
        RefuseD3D11("primitive vertex count");
    }
    // Only immediate vertices are checked here; static-mesh vertices were checked for finite
    // values when CreateStaticMesh built the mesh.
    if (!mesh_draw) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!IsDrawableVertex(vertices[i])) RefuseD3D11("invalid vertex");
        }
    }
    if (!DrawStateInRange(state)) RefuseD3D11("unsupported state");

    // Palette path data.
    const bool palette = state.lightmap != 0;
    // The lightmap may stay null even on the palette path; that case is refused later, once the
    // palette resources are gathered.
    const LightmapD3D11* lightmap = nullptr;
    if (palette) {
        const auto found = lightmaps.find(state.lightmap);
        if (found != lightmaps.end()) lightmap = &found->second;
    }
    // Terrain materials count only when the state asks for them and the lightmap actually has
    // some, so an empty material list falls back to the indexed texture.
    const bool materials_in_use = state.use_terrain_materials != 0 && lightmap != nullptr && !lightmap->materials.empty();
    // Scene lighting applies only to mesh draws whose lightmap has a shadow view.
    const bool scene_lit = scene_lighting_on && mesh_draw && lightmap != nullptr && lightmap->shadow_view;
    // The variant picks one of the palette pixel programs from the three flags and is part of the
    // full-rebind test below.
    const std::uint32_t variant = PaletteVariantD3D11(scene_lit, state.use_lightmap != 0, materials_in_use);

    // The pipeline key: a draw by another backend on this device, or another
    // mesh, lightmap or palette program, binds everything again.
    if (shared && shared->bound_owner != this) last.valid = false;
    // A full rebind happens when the record is invalid or when the mesh, lightmap or palette
    // variant changes; otherwise only the pieces whose keys differ from last are set.
    const bool full = !last.valid || last.mesh != mesh_handle || last.lightmap != state.lightmap ||
                      last.variant != variant;
    ID3D11DeviceContext& ctx = *context.Get();

    const BlendKeyD3D11 blend_key{state.blend_enable, state.src_blend, state.dest_blend};
    ID3D11BlendState* blend = nullptr;
    // A null blend, depth or sampler pointer means the bound object already matches; only non-null
    // ones are applied near the end.
    if (full || !last.has_blend || last.blend != blend_key) blend = BlendState(blend_key);
    const DepthKeyD3D11 depth_key{state.depth_enable, state.depth_write, state.depth_func};
    ID3D11DepthStencilState* depth_state = nullptr;
    if (full || !last.has_depth || last.depth != depth_key) depth_state = DepthState(depth_key);

    const SamplerKeyD3D11 sampler_key = SamplerKeyFor(state, SamplerFilterD3D11(state));
    // Anisotropic filtering with point magnification gets a second sampler with the plain filter
    // for slot 3. For example, anisotropy 8 with mag_linear 0 gives two different keys, while
    // anisotropy 1 reuses the main key for both slots.
    const bool magnification = state.anisotropy >= 2 && state.mag_linear == 0;
    const SamplerKeyD3D11 magnification_key =
        magnification ? SamplerKeyFor(state, PlainSamplerFilterD3D11(state)) : sampler_key;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11SamplerState* magnification_sampler = nullptr;
    // Both samplers are fetched together when either key changes, because both are bound together
    // at slots 0 and 3.
    if (full || !last.has_sampler || last.sampler != sampler_key || last.magnification != magnification_key) {
        sampler = SamplerState(sampler_key);
        magnification_sampler = SamplerState(magnification_key);
    }

    // Constants are rebuilt every draw but uploaded only when they differ from the last upload.
    const ConstantsD3D11 draw_constants = BuildConstantsD3D11(state, Surface(), magnification);
    if (!last.constants_valid || !(last.constants == draw_constants)) {
        ctx.UpdateSubresource(constants.Get(), 0, nullptr, &draw_constants, 0, 0);
        last.constants = draw_constants;
        last.constants_valid = true;
    }

    std::uint32_t ring_start = 0;
    if (!mesh_draw) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        D3D11_MAP mode = D3D11_MAP_WRITE_NO_OVERWRITE;
        // Wrap test: position 65000 with 600 vertices gives 65600 >= 65536, so the batch starts at
        // 0 under DISCARD, which leaves earlier data the GPU may still read untouched. Otherwise
        // NO_OVERWRITE appends after the batches already queued.
        if (ring_position + count >= kRingVertices + 1) {
            ring_position = 0;
            mode = D3D11_MAP_WRITE_DISCARD;
        }
        CheckD3D11(ctx.Map(ring.Get(), 0, mode, 0, &mapped), "map vertices");
        // The ring position is advanced only after the draw is issued, below.
        std::memcpy(static_cast<Vertex*>(mapped.pData) + ring_position, vertices, std::size_t{count} * sizeof(Vertex));
        ctx.Unmap(ring.Get(), 0);
        ring_start = ring_position;
    }

    // surface_constants exists only when CreateEnvironmentResources has run, so this block is
    // skipped without environment resources.
    if (surface_constants) {
        const bool voxels = state.voxel_lighting != nullptr && state.voxel_lighting->InUse();
        // The voxel block is uploaded on every draw that uses it; only the surface constants are
        // compared against the last upload.
        if (voxels) UploadVoxelBlock(*state.voxel_lighting);
        const SurfaceLightingD3D11 surface = BuildSurfaceLightingD3D11(state, voxels);
        if (!last.surface_valid || !(last.surface == surface)) {
            ctx.UpdateSubresource(surface_constants.Get(), 0, nullptr, &surface, 0, 0);
            last.surface = surface;
            last.surface_valid = true;
        }
    }

    const StaticMeshD3D11* mesh = nullptr;
    // DrawStaticMesh has already looked the handle up, so this lookup finds the mesh.
    if (mesh_draw) mesh = &meshes.at(mesh_handle);
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(kind);
    // Immediate points and lines may be widened by a geometry program, depending on render scale
    // and aspect mode; that program is compiled here on first need.
    const bool widen = !mesh_draw && ImmediateDrawWidensD3D11(kind, render_scale, aspect_mode);
    if (widen) EnsurePointLineGeometry(kind);

    // Palette draws use the variant's program, lit mesh draws use the lit unit program when it
    // exists, and everything else uses ps_main.
    ID3D11PixelShader* pixel_program = ps_main.Get();
    if (palette) {
        pixel_program = palette_programs[variant].Get();
    } else if (mesh_draw && scene_lighting_on && lit_unit_ps) {
        pixel_program = lit_unit_ps.Get();
    }

    if (full) {
        ctx.OMSetRenderTargets(1, color_a.rtv.GetAddressOf(), depth.dsv.Get());
        ID3D11Buffer* vertex_buffer = mesh_draw ? mesh->vertices.Get() : ring.Get();
        const UINT stride = sizeof(Vertex);
        const UINT offset = 0;
        ctx.IASetVertexBuffers(0, 1, &vertex_buffer, &stride, &offset);
        ctx.IASetInputLayout(layout.Get());
        ctx.IASetIndexBuffer(mesh_draw ? mesh->indices.Get() : nullptr, DXGI_FORMAT_R32_UINT, 0);
        ctx.VSSetShader(mesh_draw ? vs_world.Get() : vs_main.Get(), nullptr, 0);
        // A palette pixel program is bound in the palette block only after its resources pass the
        // check, so it is skipped here.
        if (!palette) ctx.PSSetShader(pixel_program, nullptr, 0);
        // Scene lighting uses constant slot 6, shadow maps at slots 11 and 13, hills at 14 and the
        // comparison sampler at 4; the lightmap's own hill view replaces the one given to
        // SetSceneLighting when the draw is scene lit and that view exists.
        if (scene_lighting_on && mesh_draw) {
            ctx.PSSetConstantBuffers(6, 1, scene_constants.GetAddressOf());
            ID3D11ShaderResourceView* hills = scene_hill_view.Get();
            if (scene_lit && lightmap->hill_view) hills = lightmap->hill_view.Get();
            ID3D11ShaderResourceView* near_map = scene_cascades[0].srv.Get();
            ID3D11ShaderResourceView* far_map = scene_cascades[1].srv.Get();
            ctx.PSSetShaderResources(11, 1, &near_map);
            ctx.PSSetShaderResources(13, 1, &far_map);
            ctx.PSSetShaderResources(14, 1, &hills);
            ctx.PSSetSamplers(4, 1, scene_shadow_sampler.GetAddressOf());
        }
        // The world camera buffer filled by SetWorldCamera goes to slot 4 of both the vertex and
        // geometry stages.
        if (mesh_draw) {
            ctx.VSSetConstantBuffers(4, 1, mesh_frame.GetAddressOf());
            ctx.GSSetConstantBuffers(4, 1, mesh_frame.GetAddressOf());
        }
        ctx.VSSetConstantBuffers(0, 1, constants.GetAddressOf());
        ctx.PSSetConstantBuffers(0, 1, constants.GetAddressOf());
        SetViewport(target_width, target_height);
        // Environment lighting occupies constant slots 1 to 3, views 1 to 4 and samplers 1 and 2;
        // point lights are bound only when dynamic lights were enabled at creation.
        if (surface_constants) {
            ID3D11Buffer* buffers[] = {surface_constants.Get(), environment_constants.Get()};
            ctx.PSSetConstantBuffers(1, 2, buffers);
            ID3D11ShaderResourceView* views[] = {shadow_view.Get(), voxel_view.Get()};
            ctx.PSSetShaderResources(1, 2, views);
            ctx.PSSetSamplers(1, 1, shadow_sampler.GetAddressOf());
            ctx.PSSetShaderResources(4, 1, terrain_normal_view.GetAddressOf());
            ctx.PSSetSamplers(2, 1, terrain_normal_sampler.GetAddressOf());
            if (dynamic_constants) {
                ctx.PSSetConstantBuffers(3, 1, dynamic_constants.GetAddressOf());
                ctx.PSSetShaderResources(3, 1, point_light_view.GetAddressOf());
            }
        }
        ctx.IASetPrimitiveTopology(topology);
    } else if (last.topology != topology) {
        ctx.IASetPrimitiveTopology(topology);
    }

    ID3D11GeometryShader* geometry = nullptr;
    if (mesh_draw) {
        geometry = gs_world.Get();
    } else if (widen) {
        geometry = kind == kPrimitivePoints ? gs_point.Get() : gs_line.Get();
    }
    // The geometry stage is set on a full rebind or for a widened draw; a widened immediate draw
    // unbinds it again after drawing, so a later non-full, non-widened draw can skip this call.
    if (full || widen) {
        ctx.GSSetShader(geometry, nullptr, 0);
        if (geometry != nullptr) ctx.GSSetConstantBuffers(0, 1, constants.GetAddressOf());
    }

    // bound_texture becomes the record's texture: the slot 5 view on the palette path, the slot 0
    // view otherwise.
    ID3D11ShaderResourceView* bound_texture = last.texture;
    if (palette) {
        const auto indexed_view = indexed.find(texture_key);
        ID3D11ShaderResourceView* index_view = indexed_view != indexed.end() ? indexed_view->second.Get() : nullptr;
        // Refusal needs a lightmap, the palette program and shades, plus an indexed view unless
        // terrain materials replace it.
        if (lightmap == nullptr || (!materials_in_use && index_view == nullptr) || !pixel_program || !palette_shades) {
            RefuseD3D11("missing palette lighting resources");
        }
        const PaletteFrameD3D11 frame = BuildPaletteFrameD3D11(
            state, lightmap->width, lightmap->height, static_cast<std::uint32_t>(lightmap->materials.size()),
            materials_in_use);
        if (!last.palette_valid || !(last.palette == frame)) {
            ctx.UpdateSubresource(palette_constants.Get(), 0, nullptr, &frame, 0, 0);
            last.palette = frame;
            last.palette_valid = true;
        }
        // With materials in use, slot 5 is bound to null and the material array, cells and sizes
        // at slots 8 to 10 are used instead.
        ID3D11ShaderResourceView* slot5 = materials_in_use ? nullptr : index_view;
        if (full) {
            ctx.PSSetShader(pixel_program, nullptr, 0);
            ctx.PSSetConstantBuffers(5, 1, palette_constants.GetAddressOf());
            // The six views fill slots 5 to 10 in this order; slot 0 is cleared because palette
            // draws do not sample the plain texture.
            ID3D11ShaderResourceView* views[] = {slot5,
                                                 lightmap->view.Get(),
                                                 palette_shades.Get(),
                                                 lightmap->material_array.Get(),
                                                 lightmap->material_cells.Get(),
                                                 lightmap->material_sizes.Get()};
            ctx.PSSetShaderResources(5, 6, views);
            if (scene_lit) ctx.PSSetShaderResources(12, 1, lightmap->shadow_view.GetAddressOf());
            ID3D11ShaderResourceView* none = nullptr;
            ctx.PSSetShaderResources(0, 1, &none);
        } else if (slot5 != last.texture) {
            ctx.PSSetShaderResources(5, 1, &slot5);
        }
        bound_texture = slot5;
    } else {
        // The non-palette path passed the texture check at the top, so this iterator is valid.
        ID3D11ShaderResourceView* view = texture->second.Get();
        if (full || view != last.texture) ctx.PSSetShaderResources(0, 1, &view);
        bound_texture = view;
    }

    if (sampler != nullptr) {
        ctx.PSSetSamplers(0, 1, &sampler);
        ctx.PSSetSamplers(3, 1, &magnification_sampler);
    }
    if (blend != nullptr) ctx.OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
    if (depth_state != nullptr) ctx.OMSetDepthStencilState(depth_state, 0);
    // Mesh draws and draws without a geometry program index the rasterizer table by cull_mode - 1
    // (cull_mode 2 picks entry 1); widened draws always use entry 0.
    const std::uint32_t rasterizer = (mesh_draw || geometry == nullptr) ? state.cull_mode - 1 : 0;
    if (full || last.rasterizer != rasterizer) ctx.RSSetState(rasterizers[rasterizer].Get());

    // For meshes, count and first are in elements: indices when the mesh has an index buffer,
    // vertices otherwise.
    if (mesh_draw) {
        if (mesh->indices) {
            ctx.DrawIndexed(count, first, 0);
        } else {
            ctx.Draw(count, first);
        }
    } else {
        ctx.Draw(count, ring_start);
        ring_position = ring_start + count;
        if (widen) ctx.GSSetShader(nullptr, nullptr, 0);
    }

    // The record is written only after the draw call, so a request refused earlier leaves the
    // previous pipeline key in place.
    last.valid = true;
    last.mesh = mesh_handle;
    last.lightmap = state.lightmap;
    last.variant = variant;
    last.has_blend = true;
    last.blend = blend_key;
    last.has_depth = true;
    last.depth = depth_key;
    last.has_sampler = true;
    last.sampler = sampler_key;
    last.magnification = magnification_key;
    last.texture = bound_texture;
    last.topology = topology;
    last.rasterizer = rasterizer;
    if (shared) shared->bound_owner = this;
}

// Packs up to 32 by 32 cells into the two slices of the voxel texture: positions with validity in
// w go to slice 0, normals with w left at zero to slice 1. The row pitch 32 * 16 is 32 texels of
// four 4-byte floats.
void D3d11Backend::Impl::UploadVoxelBlock(const VoxelLightingBlock& block) {
    std::vector<float> positions(std::size_t{32} * 32 * 4);
    std::vector<float> normals(std::size_t{32} * 32 * 4);
    for (std::size_t i = 0; i < block.cells.size(); ++i) {
        const VoxelCell& cell = block.cells[i];
        positions[4 * i] = cell.position.x;
        positions[4 * i + 1] = cell.position.y;
        positions[4 * i + 2] = cell.position.z;
        positions[4 * i + 3] = cell.validity;
        normals[4 * i] = cell.normal.x;
        normals[4 * i + 1] = cell.normal.y;
        normals[4 * i + 2] = cell.normal.z;
    }
    context->UpdateSubresource(voxel_texture.Get(), D3D11CalcSubresource(0, 0, 1), nullptr, positions.data(),
                               32 * 16, 0);
    context->UpdateSubresource(voxel_texture.Get(), D3D11CalcSubresource(0, 1, 1), nullptr, normals.data(), 32 * 16,
                               0);
}

// Draw runs inside Run, and the profiler counts the draw and its ring upload of count *
// sizeof(Vertex) bytes only when Run reports the draw as done.
bool D3d11Backend::DrawPrimitives(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                                  const DrawState& state, std::uint32_t kind) {
    Impl& self = *impl_;
    using quarrix::client::FrameProfiler;
    const quarrix::client::ProfileScope zone(quarrix::client::CpuZone::kDrawBackend, true);
    FrameProfiler* profiler = FrameProfiler::Active();
    if (profiler != nullptr) profiler->BeginGpuZone(quarrix::client::GpuZone::kFrame);
    const bool drawn = self.Run("draw state allocation",
                                [&] { self.Draw(vertices, count, texture_key, state, kind, 0, 0); });
    if (drawn && profiler != nullptr) {
        profiler->CountDraw(count, texture_key, kind, [&] { return ProfileDrawStateOf(state); });
        profiler->CountVertexUpload(std::uint64_t{count} * sizeof(Vertex));
    }
    return drawn;
}

// Checks the element range before calling Draw, and only then opens the profiler zone and counts
// the draw; no vertex upload is counted, because the mesh already lives on the GPU.
bool D3d11Backend::DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                  std::uint64_t texture_key, const DrawState& state) {
    Impl& self = *impl_;
    return self.Run("draw state allocation", [&] {
        const auto found = self.meshes.find(static_mesh);
        // The subtraction keeps the test free of overflow: with 300 elements, first 290 and count
        // 20, 20 > 10 refuses the range, and a first past the end is caught before the subtraction
        // is reached.
        if (found == self.meshes.end() || first > found->second.element_count ||
            count > found->second.element_count - first) {
            RefuseD3D11("invalid mesh range");
        }
        using quarrix::client::FrameProfiler;
        const quarrix::client::ProfileScope zone(quarrix::client::CpuZone::kDrawBackend, true);
        FrameProfiler* profiler = FrameProfiler::Active();
        if (profiler != nullptr) profiler->BeginGpuZone(quarrix::client::GpuZone::kFrame);
        self.Draw(nullptr, count, texture_key, state, kPrimitiveTriangles, static_mesh, first);
        if (profiler != nullptr) {
            profiler->CountDraw(count, texture_key, kPrimitiveTriangles, [&] { return ProfileDrawStateOf(state); });
        }
    });
}

// Returns 0 when Run refuses the request, since the handle is only set after the mesh is stored;
// otherwise the handle is the current next_mesh, which is then advanced.
std::uint64_t D3d11Backend::CreateStaticMesh(const std::vector<Vertex>& vertices,
                                             const std::vector<std::uint32_t>& indices) {
    Impl& self = *impl_;
    std::uint64_t handle = 0;
    self.Run("static mesh allocation", [&] {
        // Both byte sizes are capped at 0x7FFFFFFF so the later UINT byte widths cannot overflow.
        constexpr std::size_t kMaxBytes = 0x7FFFFFFF;
        // The vertex count must be a non-zero multiple of three even when indices are given.
        if (!self.device || vertices.empty() || vertices.size() % 3 != 0 ||
            vertices.size() > kMaxBytes / sizeof(Vertex)) {
            RefuseD3D11("invalid static mesh size");
        }
        if (indices.size() % 3 != 0 || indices.size() > kMaxBytes / sizeof(std::uint32_t)) {
            RefuseD3D11("invalid static mesh indices");
        }
        for (std::uint32_t index : indices) {
            if (index >= vertices.size()) RefuseD3D11("static mesh index out of range");
        }
        for (const Vertex& vertex : vertices) {
            if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.z) ||
                !std::isfinite(vertex.u) || !std::isfinite(vertex.v)) {
                RefuseD3D11("invalid static mesh vertex");
            }
        }
        // The world vertex and geometry programs and the camera buffer are created with the first
        // mesh and stored only once all three exist, so a failure part-way leaves none of them
        // set.
        if (!self.vs_world) {
            const D3D_SHADER_MACRO vertex_macros[] = {{"WIDESCREEN", "1"}, {nullptr, nullptr}};
            const D3D_SHADER_MACRO geometry_macros[] = {
                {"WIDESCREEN", "1"}, {"GEOMETRY_PROGRAMS", "1"}, {nullptr, nullptr}};
            const ComPtr<ID3DBlob> vs = CompileProgramD3D11(kMainSourceD3D11, "world mesh", "VSWorld", "vs_5_0",
                                                            kOptimizationLevel3D3D11, vertex_macros,
                                                            "compile world VS", nullptr);
            ComPtr<ID3D11VertexShader> vertex_program;
            CheckD3D11(self.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                                       &vertex_program),
                       "create world VS");
            const ComPtr<ID3DBlob> gs = CompileProgramD3D11(kMainSourceD3D11, "world mesh", "GSWorld", "gs_5_0",
                                                            kOptimizationLevel3D3D11, geometry_macros,
                                                            "compile world GS", "%s");
            ComPtr<ID3D11GeometryShader> geometry_program;
            CheckD3D11(self.device->CreateGeometryShader(gs->GetBufferPointer(), gs->GetBufferSize(), nullptr,
                                                         &geometry_program),
                       "create world GS");
            D3D11_BUFFER_DESC buffer{};
            buffer.ByteWidth = sizeof(MeshFrameD3D11);
            buffer.Usage = D3D11_USAGE_DEFAULT;
            buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
            ComPtr<ID3D11Buffer> frame;
            CheckD3D11(self.device->CreateBuffer(&buffer, nullptr, &frame), "create world camera");
            self.vs_world = std::move(vertex_program);
            self.gs_world = std::move(geometry_program);
            self.mesh_frame = std::move(frame);
        }
        StaticMeshD3D11 mesh;
        D3D11_BUFFER_DESC buffer{};
        buffer.ByteWidth = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        // Immutable buffers take their data at creation and cannot be changed afterwards; the
        // index buffer reuses this description with a new width and bind flag.
        buffer.Usage = D3D11_USAGE_IMMUTABLE;
        buffer.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        D3D11_SUBRESOURCE_DATA data{vertices.data(), 0, 0};
        CheckD3D11(self.device->CreateBuffer(&buffer, &data, &mesh.vertices), "create static world mesh");
        if (!indices.empty()) {
            buffer.ByteWidth = static_cast<UINT>(indices.size() * sizeof(std::uint32_t));
            buffer.BindFlags = D3D11_BIND_INDEX_BUFFER;
            data.pSysMem = indices.data();
            CheckD3D11(self.device->CreateBuffer(&buffer, &data, &mesh.indices), "create static mesh indices");
        }
        // The element count is the index count for indexed meshes and the vertex count otherwise;
        // DrawStaticMesh checks ranges against it.
        mesh.element_count = static_cast<std::uint32_t>(indices.empty() ? vertices.size() : indices.size());
        self.meshes.emplace(self.next_mesh, std::move(mesh));
        handle = self.next_mesh++;
    });
    return handle;
}

void D3d11Backend::ReleaseStaticMesh(std::uint64_t static_mesh) {
    Impl& self = *impl_;
    // The state cache is dropped before the mesh is erased, the same step Clear and the lighting
    // setters take before changing bound resources.
    self.DropStateCache();
    self.meshes.erase(static_mesh);
}

std::size_t D3d11Backend::StaticMeshCount() const {
    return impl_->meshes.size();
}

// Fails until a static mesh has been created, because the camera buffer is made together with the
// world programs.
bool D3d11Backend::SetWorldCamera(const WorldCamera& camera) {
    Impl& self = *impl_;
    return self.Run("world camera allocation", [&] {
        if (!self.mesh_frame) RefuseD3D11("world camera without mesh");
        if (const char* failure = WorldCameraFailure(camera)) RefuseD3D11(failure);
        const MeshFrameD3D11 frame = BuildMeshFrameD3D11(camera);
        self.context->UpdateSubresource(self.mesh_frame.Get(), 0, nullptr, &frame, 0, 0);
    });
}

// Does nothing without a context; the targets are cleared only when both the colour and depth
// views exist.
void D3d11Backend::Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) {
    Impl& self = *impl_;
    if (!self.context) return;
    self.DropStateCache();
    if (quarrix::client::FrameProfiler* profiler = quarrix::client::FrameProfiler::Active()) {
        profiler->BeginGpuZone(quarrix::client::GpuZone::kFrame);
        profiler->CountBarrier(quarrix::client::BarrierKind::kClear);
    }
    if (self.color_a.rtv && self.depth.dsv) self.ClearTargets(color, depth, clear_color, clear_depth);
    // Trimming comes after DropStateCache, so emptied caches are refilled by the next draws that
    // need those keys.
    if (self.blend_cache.size() > kStateCacheLimit) self.blend_cache.clear();
    if (self.depth_cache.size() > kStateCacheLimit) self.depth_cache.clear();
    if (self.sampler_cache.size() > kStateCacheLimit) self.sampler_cache.clear();
}

void D3d11Backend::ResetStateCache() {
    impl_->DropStateCache();
}

void D3d11Backend::SetViewport(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

}  // namespace ge::renderer
