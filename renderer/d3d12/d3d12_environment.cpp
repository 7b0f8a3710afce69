// The Direct3D 12 backend's environment operations: the skybox and the sky
// pass, the dynamic atmosphere, the frame tint, the two unit-shadow cascades
// with their casters, and scene lighting. There is no environment lighting:
// the settings record is never used.

#include <utility>

#include "renderer/d3d12/d3d12_context.h"
#include "renderer/d3d12/d3d12_shaders.h"
#include "renderer/environment_checks.h"

namespace ge::renderer {
namespace {

// Preprocessor macros for the scene-lit variant of the main pixel shader, which SetSceneLighting
// compiles. Both macros are defined as "1".
const std::vector<D3D_SHADER_MACRO> kSceneLit12{{"WIDESCREEN", "1"}, {"SCENE_LIGHTING", "1"}};

}  // namespace

// Each of these four capability queries returns true unconditionally for this backend.
bool D3d12Backend::SupportsAtmosphere() const {
    return true;
}
bool D3d12Backend::SupportsExtendedWorldMesh() const {
    return true;
}
bool D3d12Backend::SupportsSceneShadows() const {
    return true;
}
bool D3d12Backend::SupportsSkybox() const {
    return true;
}

// Builds a cube texture from the faces: six array slices, RGBA8. The side length comes from face
// 0, level 0, and every face must carry the same number of levels. A check that fails exits
// through Fail12 inside RunGuarded.
bool D3d12Backend::CreateSkybox(const SkyboxFaces& faces) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        // An empty face 0 releases the current skybox and counts as success. If only a later face
        // is empty, the level-count check below fails instead.
        if (faces[0].empty()) {
            self.skybox.reset();
            return;
        }
        const std::uint32_t side = faces[0][0].width;
        const std::size_t levels = faces[0].size();
        for (const std::vector<ImageLevel>& face : faces) {
            if (face.size() != levels) Fail12("DX12 skybox face mips");
        }
        std::vector<Subresource12> subresources;
        for (const std::vector<ImageLevel>& face : faces) {
            for (std::size_t i = 0; i < levels; ++i) {
                // Each level must be square with side max(1, side >> i). For example, side 256 at
                // level 3 needs 32x32 with 1024 pixels, and level 8 and beyond stay 1x1.
                const std::uint32_t level_side = std::max(1u, side >> i);
                const ImageLevel& level = face[i];
                if (level.width != level_side || level.height != level_side ||
                    level.pixels.size() != std::size_t{level_side} * level_side) {
                    Fail12("DX12 skybox dimensions");
                }
                // The row pitch is level_side * 4 bytes, one 32-bit RGBA texel per pixel. For a
                // 32-wide level that is 128 bytes.
                subresources.push_back({level.pixels.data(), std::uint64_t{level_side} * 4});
            }
        }
        // Subresources are pushed face by face, with all levels of a face before the next face.
        // This matches the D3D12 order where the index is level + face * levels.
        self.skybox = self.CreateTextureFromLevels(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, subresources,
                                                   static_cast<std::uint32_t>(levels), 6, true);
    });
}

// The missing-skybox check runs outside RunGuarded, so it sets last_error directly. The sky
// shaders are compiled once on first use and cached in the impl. The draw writes only the color
// target, with no depth target bound.
bool D3d12Backend::DrawSkybox(const SkyCamera& camera, bool linear_filtering) {
    Impl& self = *impl_;
    if (!self.skybox) {
        self.last_error.Set("Missing DX12 skybox");
        return false;
    }
    return self.RunGuarded([&] {
        if (!self.sky_vs) self.sky_vs = CompileShader12(kBlitSourceD3D12, "FarScreenVS", "vs_5_0", {});
        if (!self.sky_ps) self.sky_ps = CompileShader12(kSkySourceD3D12, "SkyPS", "ps_5_0", {});
        self.Reserve(kOperationRoom12);
        self.BindRootAndHeaps();
        self.BindTargets(self.color, nullptr, 0);
        // The linear_filtering flag feeds both filtering arguments of the full-screen state, so
        // one switch governs minification and magnification alike.
        const DrawState state = FullScreenState12(linear_filtering, linear_filtering);
        self.BindSamplers(state);
        // Only slot 0 holds a texture, the skybox. The remaining table slots are empty references.
        std::array<TextureRef12, kTableSlots12> table{};
        table[0] = self.skybox;
        self.BindTextures(table);
        const SkyConstantsD3D11 constants = BuildSkyConstantsD3D11(camera, self.Surface());
        self.BindConstants(0, &constants, sizeof constants);
        self.list->SetPipelineState(self.GetPipeline(kPipelineSky12, state, kPrimitiveTriangles, false, 0));
        self.DrawFullScreen();
    });
}

// The environment vector is ignored. This always draws the cube skybox with linear filtering, so
// it fails the same way DrawSkybox does when no skybox exists.
bool D3d12Backend::DrawEnvironmentSky(const SkyCamera& camera, const environment::Vector&) {
    return DrawSkybox(camera, true);
}

// Renders in two passes. Clouds go into a half-resolution target, which is then composited onto
// the full color target. The shaders compile lazily on first use.
bool D3d12Backend::DrawAtmosphere(const WorldCamera& camera, std::uint32_t horizon_color, double time,
                                  std::uint32_t mode) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        if (!self.Ready()) Fail12("Invalid DX12 target dimensions");
        if (!self.atmosphere_vs) {
            self.atmosphere_vs = CompileShader12(kBlitSourceD3D12, "FullScreenVS", "vs_5_0", {});
        }
        if (!self.clouds_ps) self.clouds_ps = CompileShader12(kAtmosphereSourceD3D12, "Clouds", "ps_5_0", {});
        if (!self.composite_ps) {
            self.composite_ps = CompileShader12(kAtmosphereSourceD3D12, "Composite", "ps_5_0", {});
        }
        const std::uint32_t half_width = HalfResolution(self.target_width);
        const std::uint32_t half_height = HalfResolution(self.target_height);
        // The half-size target is rebuilt only when missing or when the target dimensions have
        // changed. Repeated calls at one size reuse it.
        if (!self.half_target || self.half_target->width != half_width || self.half_target->height != half_height) {
            self.half_target = self.MakeColorTarget(half_width, half_height);
        }
        self.Reserve(kOperationRoom12);
        self.BindRootAndHeaps();
        self.BindTargets(self.half_target, nullptr, 1);
        const DrawState state = FullScreenState12(true, false);
        self.BindSamplers(state);
        const AtmosphereConstantsD3D11 constants =
            BuildAtmosphereConstantsD3D11(camera, horizon_color, time, mode, self.Surface(), half_width, half_height);
        self.BindConstants(0, &constants, sizeof constants);
        // The clouds pass samples no textures, so an empty table is bound.
        self.BindTextures({});
        self.list->SetPipelineState(self.GetPipeline(kPipelineClouds12, state, kPrimitiveTriangles, false, 0));
        self.DrawFullScreen();

        // The composite pass binds no new constants or samplers. It reuses the atmosphere
        // constants and state bound for the clouds pass, and reads the half target through slot 0.
        self.BindTargets(self.color, nullptr, 0);
        std::array<TextureRef12, kTableSlots12> table{};
        table[0] = self.half_target;
        self.BindTextures(table);
        self.list->SetPipelineState(self.GetPipeline(kPipelineComposite12, state, kPrimitiveTriangles, false, 0));
        self.DrawFullScreen();
    });
}

// Applies the per-channel scale and addition to the whole frame. The color target cannot be read
// while it is drawn into, so it is first copied into a fresh RGBA8 texture of the same size, and
// that copy is blitted back onto the color target.
bool D3d12Backend::TintFrame(const environment::Vector& scale, const environment::Vector& addition) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        if (!self.Ready()) Fail12("Invalid DX12 target dimensions");
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = self.target_width;
        desc.Height = self.target_height;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        const TextureRef12 copy = self.CreateTextureResource(desc, D3D12_RESOURCE_STATE_COPY_DEST, false, false);
        self.Reserve(kOperationRoom12);
        self.Transition(self.color, D3D12_RESOURCE_STATE_COPY_SOURCE);
        // The copy is held in keep_alive_textures, so it outlives the local reference while
        // recorded commands still use it.
        self.keep_alive_textures.push_back(copy);
        self.list->CopyResource(copy->resource.Get(), self.color->resource.Get());
        self.Blit(copy, self.color, scale, addition, 1.0f);
    });
}

// Only cascades 0 and 1 and map sizes from 256 to 4096 are accepted, and these are checked before
// any GPU work. This call must precede SetShadowCasters, which draws into the map and uses the
// rows chosen here through current_cascade.
bool D3d12Backend::RenderShadowCascade(std::uint32_t cascade, std::uint32_t map_size, const Rows3x4& light_rows) {
    Impl& self = *impl_;
    if (cascade > 1 || map_size < 256 || map_size > 4096) {
        self.last_error.Set("Invalid DX12 cascade");
        return false;
    }
    return self.RunGuarded([&] {
        if (!self.Ready()) Fail12("Invalid DX12 cascade");
        if (!self.shadow_vs) self.shadow_vs = CompileShader12(kShadowSourceD3D12, "ShadowVS", "vs_5_0", {});
        // The depth map is reallocated only when this cascade's size changes. cascade_sides
        // records the size of each cascade separately.
        if (self.cascade_sides[cascade] != map_size) {
            D3D12_RESOURCE_DESC desc{};
            desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            desc.Width = map_size;
            desc.Height = map_size;
            desc.DepthOrArraySize = 1;
            desc.MipLevels = 1;
            // The typeless 32-bit format lets one resource take a depth-stencil view here and a
            // shader view when it is sampled.
            desc.Format = DXGI_FORMAT_R32_TYPELESS;
            desc.SampleDesc.Count = 1;
            desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
            self.cascade_maps[cascade] =
                self.CreateTextureResource(desc, D3D12_RESOURCE_STATE_DEPTH_WRITE, false, false);
            self.cascade_sides[cascade] = map_size;
        }
        self.cascade_rows[cascade] = light_rows;
        self.current_cascade = cascade;
        self.Reserve(kOperationRoom12);
        self.BindTargets(nullptr, self.cascade_maps[cascade], 0);
        // The clear targets the first slot of the DSV heap, where BindTargets has just placed the
        // cascade map. Depth is reset to 1.0, the far value.
        self.list->ClearDepthStencilView(self.dsv_heap->GetCPUDescriptorHandleForHeapStart(), D3D12_CLEAR_FLAG_DEPTH,
                                         1.0f, 0, 0, nullptr);
    });
}

// Draws a range of a static mesh into the current cascade map. The mesh's placement is composed
// with that cascade's light rows.
bool D3d12Backend::SetShadowCasters(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                    const Rows3x4& placement) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        const Mesh12& mesh = self.meshes.at(static_mesh);
        // The range must lie inside the mesh and cover whole triangles. Writing the bound as count
        // > element_count - first avoids overflow in first + count. With 300 elements and first
        // 294, a count of 6 passes and a count of 9 fails. An unknown mesh key throws from at().
        if (first > mesh.element_count || count > mesh.element_count - first || count % 3 != 0) {
            Fail12("Invalid DX12 shadow mesh range");
        }
        // Nothing to draw into before a cascade map exists.
        const TextureRef12& map = self.cascade_maps[self.current_cascade];
        if (!map) Fail12("Missing DX12 shadow cascade");
        self.Reserve(kOperationRoom12);
        self.BindRootAndHeaps();
        self.BindTargets(nullptr, map, 0);
        const Rows3x4 rows = ComposeRows(self.cascade_rows[self.current_cascade], placement);
        self.BindConstants(0, rows.data(), sizeof rows);
        DrawState state;
        // Depth is tested with less-than against a map cleared to 1.0, so the nearest caster wins
        // at each texel.
        state.depth_func = kCompareLess;
        self.list->SetPipelineState(self.GetPipeline(kPipelineShadow12, state, kPrimitiveTriangles, true, 0));
        self.list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        self.Keep(mesh.vertices.Get());
        // Vertices are 32 bytes each, and the view spans every vertex of the mesh.
        const D3D12_VERTEX_BUFFER_VIEW vertex_view{mesh.vertices->GetGPUVirtualAddress(), 32u * mesh.vertex_count, 32};
        self.list->IASetVertexBuffers(0, 1, &vertex_view);
        // A zero count still leaves the target, constants, pipeline and vertex buffer bound, but
        // records no draw.
        if (count == 0) return;
        if (mesh.indices) {
            self.Keep(mesh.indices.Get());
            // Indices are 32-bit and the view covers all elements. In the indexed path, first is
            // the start index. In the non-indexed path it is the start vertex.
            const D3D12_INDEX_BUFFER_VIEW index_view{mesh.indices->GetGPUVirtualAddress(), 4u * mesh.element_count,
                                                     DXGI_FORMAT_R32_UINT};
            self.list->IASetIndexBuffer(&index_view);
            self.list->DrawIndexedInstanced(count, 1, first, 0, 0);
        } else {
            self.list->DrawInstanced(count, 1, first, 0);
        }
    });
}

// A null description switches scene lighting off and succeeds. Count limits and the hill-height
// lookup are checked before RunGuarded, so those failures only set last_error.
bool D3d12Backend::SetSceneLighting(const SceneLightingDesc* lighting) {
    Impl& self = *impl_;
    if (lighting == nullptr) {
        self.scene_lighting_set = false;
        return true;
    }
    if (lighting->cascade_count > SceneLightingDesc::kMaxCascades || lighting->lights.size() > SceneLightingDesc::kMaxLights ||
        lighting->blobs.size() > SceneLightingDesc::kMaxBlobs) {
        self.last_error.Set("Invalid DX12 scene lighting");
        return false;
    }
    TextureRef12 hills;
    // When hills are requested, the named lightmap must exist and must already hold hill heights
    // from CreateHillHeights.
    if (lighting->hills) {
        const auto found = self.lightmaps.find(lighting->hill_lightmap);
        if (found == self.lightmaps.end() || !found->second.hill_heights) {
            self.last_error.Set("Missing DX12 hill heights");
            return false;
        }
        hills = found->second.hill_heights;
    }
    return self.RunGuarded([&] {
        if (!self.ps_scene) self.ps_scene = CompileShader12(kMainSourceD3D12, "PSMain", "ps_5_0", kSceneLit12);
        // The constants capture cascade_rows and cascade_sides as they stand now. A later
        // RenderShadowCascade does not update them until this method is called again.
        self.scene_lighting = BuildSceneLightingD3D11(*lighting, self.cascade_rows, self.cascade_sides);
        self.scene_hill_heights = std::move(hills);
        self.scene_lighting_set = true;
    });
}

}  // namespace ge::renderer
