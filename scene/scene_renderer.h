#pragma once
// SceneRenderer: the GPU side of a Scene on one ge::renderer::Backend. It owns
// the textures, lightmaps and static meshes that drawing the scene needs and
// the switches the player's graphics preferences set; Upload brings the
// backend in line with a scene and its world, Draw (scene_draw.cpp) draws one
// view of it.
//
// Texture keys are handed out from 1 upwards and never reused while the
// texture cache holds entries; key 0 (the backend's white texture) is never
// one of the renderer's. Lightmap j lights scene lighting grid j + 1.
//
// Every backend failure becomes std::runtime_error with the backend's
// LastError text. What was created before a failure stays recorded and is
// released by a later full upload or the destructor.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/bitmap_library.h"
#include "data/world_assets.h"
#include "renderer/backend.h"
#include "scene/camera.h"
#include "scene/model_geometry.h"
#include "scene/scene.h"
#include "scene/terrain_lighting.h"

namespace quarrix::client {

// One draw of the terrain mesh.
struct TerrainMeshPart {
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::uint64_t texture_key = 0;
    Bounds3 bounds;
    std::int32_t lighting_grid = 0;
    std::int32_t chunk_x = 0;
    std::int32_t chunk_y = 0;
};

// Consecutive lit parts of the extended terrain mesh sharing grid and chunk.
struct LitRun {
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::int32_t lighting_grid = 0;
    Bounds3 bounds;
};

// Where a terrain triangle's patch sits: its lighting grid, then the patch
// column and row of 16 x 16 land cells.
struct PatchKey {
    std::uint32_t lighting_grid = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend auto operator<=>(const PatchKey&, const PatchKey&) = default;
};

// The terrain of one patch as a static mesh of its own, kept while the terrain
// is being edited so that an edit rebuilds only the patches it touched.
struct TerrainPatch {
    std::vector<std::uint32_t> triangles;  // terrain triangle indices, ascending
    std::uint64_t mesh = 0;                // 0 while not built
    std::vector<TerrainMeshPart> parts;    // one per texture; chunk 0
};

// Elements of a static model mesh drawn with one texture.
struct MeshRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint64_t texture_key = 0;
};

// The static mesh of one ModelGeometry with its ranges per team variant: 0 the
// plain textures, 1 to 3 the variants of teams 0, 1 and 2.
struct ModelMeshSet {
    std::uint64_t mesh = 0;
    std::array<std::vector<MeshRange>, 4> variants;
};

// The counters of one Draw.
struct SceneDrawStats {
    std::uint32_t triangles = 0;           // submitted
    std::uint32_t clipped_triangles = 0;   // clipped polygon of more than three corners
    std::uint32_t rejected_triangles = 0;  // clipped away, degenerate or culled
    std::uint32_t terrain_chunks = 0;      // terrain mesh draws
    std::uint32_t model_triangles = 0;
    std::uint32_t model_instances = 0;  // looked at, drawn or culled
    std::uint32_t models_rejected = 0;  // culled
    std::uint32_t model_triangles_expanded = 0;
    std::uint32_t model_mesh_uploads = 0;
    std::uint32_t shadow_casters = 0;
    double clip_ms = 0.0;    // with measure_time: preparing triangles and instances
    double submit_ms = 0.0;  // with measure_time: from the end of the preparation to the end of the pass
};

struct SceneDrawOptions {
    bool clear = true;        // to 0xFF6E8B9B and depth 1
    bool fog = true;          // linear depth fog in the world pass
    bool color_bias = true;   // tint the frame by the world's colour bias
    // 0 terrain as clipped triangles; 1 as 0 but the world pass submits
    // nothing from its batches and mesh draws; 2 no terrain triangles; 3 the
    // uploaded terrain meshes when there are any, else clipped triangles.
    std::uint32_t terrain_path = 3;
    bool measure_time = false;
    // 0 instances expanded to triangles, no culling; 1 expanded and culled;
    // 2 static model meshes, culled.
    std::uint32_t model_path = 2;
    bool dynamic_sky = false;
    bool sky_night = false;
    bool sky_galaxy = false;  // wins over sky_night
    double sky_time = 0.0;    // seconds
    bool terrain_only = false;
    bool shadows = false;
};

// The options of pictures drawn apart from the world view (the map image, the
// model previews and insets): no clear, fog or colour bias, the uploaded
// terrain meshes and the static model meshes.
inline SceneDrawOptions PictureDrawOptions() {
    SceneDrawOptions options;
    options.clear = false;
    options.fog = false;
    options.color_bias = false;
    options.terrain_path = 3;
    options.model_path = 2;
    return options;
}

class SceneRenderer {
public:
    struct CachedTexture {
        std::uint64_t key = 0;
        bool rgba = false;  // false: only the indexed texture exists so far
    };
    struct ModelMeshEntry {
        ModelMeshSet set;
    };
    using ModelMeshMap =
        std::map<std::weak_ptr<const ModelGeometry>, ModelMeshEntry, std::owner_less<std::weak_ptr<const ModelGeometry>>>;
    // What the current backend skybox was made from; generation_id 0: none.
    struct SkyboxKey {
        std::size_t sky_triangles = 0;
        std::uint32_t sky_color = 0;
        float extent_x = 0.0f;
        float extent_y = 0.0f;
        std::uint64_t generation_id = 0;
        std::string sky_name;
    };

    // The backend must outlive the renderer. Creates nothing.
    explicit SceneRenderer(ge::renderer::Backend* backend);
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    // Releases the skybox, lightmaps, terrain mesh and model meshes; textures
    // stay on the backend.
    ~SceneRenderer();

    // Textures first (new bitmaps of the world's and the scene's libraries, or
    // with usedTexturesOnly just what the scene names), then one lightmap per
    // lighting grid, then the terrain as one static mesh in parts. A new
    // library generation forces a full upload. Throws std::runtime_error with
    // LastError, or std::out_of_range for a texture neither library holds.
    void Upload(const assets::WorldAssets& world, const Scene& scene, bool forceFull, bool usedTexturesOnly);

    // The key of an RGBA texture for the name, made on first use from the
    // world's bitmap (preferred) or the scene's composite; 0 when neither has it.
    std::uint64_t TextureKey(const assets::WorldAssets& world, const Scene& scene, std::string_view name);

    // The static mesh of a geometry, made on first use (counted in
    // model_mesh_uploads) and kept while the geometry exists.
    const ModelMeshSet& ModelMeshes(const assets::WorldAssets& world, const Scene& scene,
                                    const std::shared_ptr<const ModelGeometry>& geometry, SceneDrawStats& stats);

    // Draws one view of the scene (scene_draw.cpp): lightmaps brought up to
    // the frame's lights, the sky, the terrain, the scene's triangles, the
    // model instances, shield fields and tinted models, then the frame tint.
    // drawObjects false leaves out the shape triangles and the units. Throws
    // std::runtime_error with LastError on any backend failure; the dirty
    // flags of a failed step stay set so the next draw retries.
    SceneDrawStats Draw(const assets::WorldAssets& world, const Scene& scene, const Camera& camera, bool drawObjects,
                        const SceneDrawOptions& options);

    // The skybox cube in place of the sky triangles (skybox.cpp): true when
    // it was drawn; false when the switch is off, the scene has no sky, the
    // backend has no skybox or DrawSkybox failed. A failing CreateSkybox throws.
    bool DrawSceneSkybox(const assets::WorldAssets& world, const Scene& scene, const Camera& camera);

    // The scene lighting of a draw with shadows (scene_lighting.cpp): shadow
    // cascades, hills, blobs and lights, ending in SetSceneLighting.
    void SubmitSceneLighting(const assets::WorldAssets& world, const Scene& scene, const Camera& camera,
                             SceneDrawStats& stats);

    // Brings the patch meshes in line with the scene's terrain: with force, or
    // when the terrain triangle count changed, every patch is rebuilt; else
    // only those whose triangles changed texture or height since the last
    // refresh. A failing mesh keeps the patch's old one and throws, leaving
    // the snapshot as it was so that the next refresh tries again.
    void RefreshPatches(const assets::WorldAssets& world, const Scene& scene, bool force);

    // After Scene::RebuildTerrain changed the terrain in place. With
    // edit_patches on and patches built: an ordinary upload, the material
    // cells of the edited triangles patched into the lightmaps (re-created
    // only when a cell changed) and the changed patches rebuilt. Otherwise
    // everything terrain-related is released and uploaded anew.
    void UpdateAfterEdit(const assets::WorldAssets& world, const Scene& scene);

    // Draws the scene's terrain once into an off-screen sibling of 640 k x
    // 480 k pixels, without objects, sky or dynamic lights, and returns its
    // RGBA pixels (rows top first). The renderer's switches, dynamic lights
    // and backend targets are as before afterwards, failure or not; only the
    // lighting is marked dirty. Throws std::invalid_argument for a scale of 0
    // or one too large for a 32-bit size, std::runtime_error with LastError
    // on a backend failure.
    std::vector<std::uint32_t> RenderToImage(const assets::WorldAssets& world, const Scene& scene,
                                             const Camera& camera, std::uint32_t scale,
                                             std::uint32_t textureFilter);

    // terrain_shading; a change marks the lighting dirty.
    void SetLightingEnabled(bool on);
    // The three shading switches and the anisotropy together; a change of a
    // switch marks the lighting and the shades dirty.
    void SetShadingSwitches(bool staticLighting, bool paletteShading, bool dynamicLighting, std::int32_t anisotropy);

    ge::renderer::Backend& GetBackend() const { return *backend_; }

    // Switches the game loop sets; see the draw for what they change.
    std::uint32_t texture_filter = 0;  // 1 point, 2 linear magnification, else linear minification only
    std::uint8_t lighting_dirty = 0;
    std::uint8_t shades_dirty = 0;
    std::uint8_t static_lighting = 1;
    std::uint8_t palette_shading = 1;
    std::uint8_t dynamic_lighting = 1;
    std::int32_t anisotropy = 0;
    std::uint8_t terrain_shading = 1;
    std::uint8_t terrain_seam_blending = 1;
    std::uint8_t material_blending = 1;
    std::int32_t model_lod = 0;  // 0..2
    std::int32_t shadows = 0;    // the shadow setting, 0 none
    std::uint8_t skybox = 0;
    float lighting_distance_limit = 400.0f;

    // Resources and what they were made from.
    std::map<std::string, CachedTexture, std::less<>> texture_cache;
    std::uint64_t world_library_id = 0;
    std::uint64_t scene_library_id = 0;
    std::uint64_t world_bitmaps_uploaded = 0;
    std::uint64_t scene_bitmaps_uploaded = 0;
    std::set<std::uint64_t> clamped_textures;  // multi-layer "@terrain/" composites
    std::uint64_t terrain_mesh = 0;
    std::vector<std::uint64_t> lightmaps;
    std::vector<ge::renderer::LightmapDesc> lightmap_descriptions;
    std::vector<std::map<std::uint64_t, std::uint32_t>> material_maps;  // texture key -> material index
    std::vector<SceneLight> dynamic_lights;
    std::vector<SceneLight> applied_lighting;
    std::vector<std::uint32_t> palette_shade_table;
    std::uint8_t seam_blending_built = 1;
    SkyboxKey skybox_key;
    std::int32_t layers_shadow_setting = 0;  // the setting the lit and shadow layers were built for
    std::int32_t previous_shadow_setting = 0;
    std::uint8_t shadow_layers_sent = 0;
    std::vector<TerrainLightingGrid> lit_layers;
    std::vector<TerrainLightingGrid> shadow_layers;
    std::vector<TerrainMeshPart> terrain_mesh_parts;
    std::uint8_t extended_mesh_built = 0;
    std::vector<LitRun> lit_runs;
    std::vector<std::pair<float, std::uint32_t>> frame_list;  // lit run depth and index
    ModelMeshMap model_meshes;
    // Keep the terrain also as patch meshes (the map editor and live edits);
    // the draw then draws the patches instead of the terrain mesh.
    std::uint8_t edit_patches = 0;
    std::map<PatchKey, TerrainPatch> patches;
    std::vector<SceneTriangle> terrain_snapshot;  // the terrain triangles at the last patch refresh

private:
    void UploadTexture(const Scene& scene, const std::string& name, const assets::Bitmap& bitmap);
    void UploadNewBitmaps(const Scene& scene, const assets::BitmapLibrary& library, std::uint64_t& uploaded);
    void UploadUsedTextures(const assets::WorldAssets& world, const Scene& scene);
    void RefreshLightmaps(const Scene& scene, const std::vector<SceneLight>& lights, bool shadowsOn);
    void RebuildLightmaps(const assets::WorldAssets& world, const Scene& scene);
    void RebuildTerrainMesh(const assets::WorldAssets& world, const Scene& scene, bool extended);
    void BuildPatch(const assets::WorldAssets& world, const Scene& scene, TerrainPatch& patch);
    void ReleasePatches();
    // Writes the material cells of terrain triangles that are new or changed
    // texture since the snapshot; true when a cell changed.
    bool PatchMaterialCells(const Scene& scene);
    std::uint64_t CachedKey(std::string_view name) const;
    [[noreturn]] void ThrowBackendError() const;

    ge::renderer::Backend* backend_;
    std::uint64_t next_key_ = 1;
};

// The RGBA levels of a bitmap as the backend takes them.
std::vector<ge::renderer::ImageLevel> ImageLevels(const assets::Bitmap& bitmap);

// The three corners of a terrain triangle as the terrain meshes hold them:
// lightmap coordinates on the triangle's own grid packed in the specular
// colour, (0, 0) for an unlit triangle.
void AppendTerrainVertices(const Scene& scene, const SceneTriangle& triangle, std::vector<ge::renderer::Vertex>& out);

// The material cell of a lit terrain triangle on its grid: column and row of
// its centre, limited to the grid's cells, as row x (width - 1) + column.
std::size_t MaterialCellOf(const TerrainLightingGrid& grid, const SceneTriangle& triangle);

// Bounds widened by a point; the first point sets them.
void WidenBounds(Bounds3& box, const Vec3f& p, bool first);

// u and v, each limited to 0..1, as 16-bit fractions: u low, v high.
std::uint32_t PackLightmapCoordinates(float u, float v);

}  // namespace quarrix::client
