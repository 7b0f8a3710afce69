/*
 * Keeps a scene's GPU-side copies in a backend: textures under numeric keys, one terrain mesh
 * split into parts, one lightmap per lighting grid with optional material cells, and per-geometry
 * model meshes with four texture variants. Upload is the entry point. It chooses a full or an
 * incremental rebuild from the bitmap libraries' generation ids and uploads textures first. It
 * then rebuilds lightmaps and the terrain mesh, both of which look textures up by key and so need
 * them cached. Every backend failure throws with the backend's last error text, and the free
 * helpers here are shared with the patch and lighting code.
 */
#include "scene/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "data/team_textures.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// substr clamps to the text's length, so a text shorter than the prefix never matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The world library is searched first, so a name present in both libraries resolves to the world
// bitmap.
const assets::Bitmap* FindBitmap(const assets::WorldAssets& world, const Scene& scene, std::string_view name) {
    const assets::Bitmap* bitmap = world.bitmaps.Find(name);
    return bitmap != nullptr ? bitmap : scene.composite_textures.Find(name);
}

// The mean of a triangle's corners along one axis.
float MeanX(const SceneTriangle& t) {
    return (t.positions[0].x + t.positions[1].x + t.positions[2].x) / 3.0f;
}
float MeanY(const SceneTriangle& t) {
    return (t.positions[0].y + t.positions[1].y + t.positions[2].y) / 3.0f;
}

// Grid numbers are 1-based and 0 means unlit, so 0 and negatives are rejected here; a number past
// the last grid throws from at().
const TerrainLightingGrid& GridOf(const Scene& scene, std::int32_t number) {
    if (number < 1) throw std::out_of_range("Lighting grid number is out of range");
    return scene.lighting_grids.at(static_cast<std::size_t>(number - 1));
}

}  // namespace

// Passing first as true resets the box to the point, so callers need not initialise the box; loops
// pass i == 0.
void WidenBounds(Bounds3& box, const Vec3f& p, bool first) {
    if (first) {
        box = {p, p};
        return;
    }
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

// Appends three white vertices with rhw 1. Only a lit triangle (grid number not 0) gets packed
// lightmap coordinates in specular; an unlit one leaves specular as constructed.
void AppendTerrainVertices(const Scene& scene, const SceneTriangle& t, std::vector<gr::Vertex>& out) {
    const TerrainLightingGrid* grid = t.lighting_grid != 0 ? &GridOf(scene, t.lighting_grid) : nullptr;
    for (std::size_t c = 0; c < 3; ++c) {
        const Vec3f& p = t.positions[c];
        gr::Vertex v;
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.rhw = 1.0f;
        v.diffuse = 0xFFFFFFFFu;
        if (grid != nullptr) {
            const auto [lu, lv] = grid->LightmapCoordinates(p.x, p.y);
            v.specular = PackLightmapCoordinates(lu, lv);
        }
        v.u = t.uvs[c][0];
        v.v = t.uvs[c][1];
        out.push_back(v);
    }
}

// Picks the cell under the triangle's centroid in a grid of (width-1) x (height-1) cells, clamped
// into range, with NaN going to 0. Example: width 5 and height 5, origins 0, cell size 2, centroid
// (5.1, 9): column floor(2.55) = 2, row floor(4.5) = 4 clamped to 3, index 3 * 4 + 2 = 14.
std::size_t MaterialCellOf(const TerrainLightingGrid& grid, const SceneTriangle& t) {
    const auto cellOf = [](float mean, float origin, float cell, std::uint32_t count) {
        const double f = std::floor((static_cast<double>(mean) - origin) / cell);
        const double last = count >= 2 ? static_cast<double>(count - 2) : 0.0;
        return static_cast<std::size_t>(std::isnan(f) ? 0.0 : std::clamp(f, 0.0, last));
    };
    const std::size_t column = cellOf(MeanX(t), grid.origin_x, grid.cell_x, grid.width);
    const std::size_t row = cellOf(MeanY(t), grid.origin_y, grid.cell_y, grid.height);
    return row * (grid.width >= 1 ? grid.width - 1 : 0) + column;
}

// One image level per bitmap level, with width, height and pixels taken as they stand.
std::vector<gr::ImageLevel> ImageLevels(const assets::Bitmap& bitmap) {
    std::vector<gr::ImageLevel> levels;
    levels.reserve(bitmap.levels.size());
    for (const assets::BitmapLevel& level : bitmap.levels) levels.push_back({level.width, level.height, level.pixels});
    return levels;
}

// Each coordinate is clamped to 0..1 and scaled to 16 bits, u in the low half and v in the high
// half: u 0.5 gives round(32767.5) = 32768, v 1.0 gives 65535 << 16.
std::uint32_t PackLightmapCoordinates(float u, float v) {
    const auto pack = [](float f) {
        const float limited = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
        return static_cast<std::uint32_t>(std::round(static_cast<double>(limited) * 65535.0));
    };
    return pack(u) | pack(v) << 16;
}

// The backend is not owned; the destructor still calls it, so it must outlive the renderer.
SceneRenderer::SceneRenderer(gr::Backend* backend) : backend_(backend) {}

// Releases every mesh and lightmap still recorded. A skybox built earlier (non-zero generation id)
// is replaced by one made from empty faces.
SceneRenderer::~SceneRenderer() {
    for (const auto& [key, patch] : patches) {
        if (patch.mesh != 0) backend_->ReleaseStaticMesh(patch.mesh);
    }
    if (skybox_key.generation_id != 0) backend_->CreateSkybox(gr::SkyboxFaces{});
    for (std::uint64_t lightmap : lightmaps) backend_->ReleaseLightmap(lightmap);
    if (terrain_mesh != 0) backend_->ReleaseStaticMesh(terrain_mesh);
    for (const auto& [geometry, entry] : model_meshes) {
        if (entry.set.mesh != 0) backend_->ReleaseStaticMesh(entry.set.mesh);
    }
}

// Every backend failure path in the renderer ends here, with the backend's own last error as the
// message.
void SceneRenderer::ThrowBackendError() const {
    throw std::runtime_error(backend_->LastError());
}

// Lighting is marked dirty only when the value actually changes.
void SceneRenderer::SetLightingEnabled(bool on) {
    const std::uint8_t value = on ? 1 : 0;
    if (terrain_shading != value) lighting_dirty = 1;
    terrain_shading = value;
}

// A change in any of the three switches marks both lighting and shades dirty; a change of
// anisotropy alone marks nothing.
void SceneRenderer::SetShadingSwitches(bool staticLighting, bool paletteShading, bool dynamicLighting,
                                       std::int32_t anisotropyValue) {
    const std::uint8_t values[] = {static_cast<std::uint8_t>(staticLighting), static_cast<std::uint8_t>(paletteShading),
                                   static_cast<std::uint8_t>(dynamicLighting)};
    if (values[0] != static_lighting || values[1] != palette_shading || values[2] != dynamic_lighting) {
        lighting_dirty = 1;
        shades_dirty = 1;
    }
    static_lighting = values[0];
    palette_shading = values[1];
    dynamic_lighting = values[2];
    anisotropy = anisotropyValue;
}

// Throws for a name never uploaded; used where a texture must already be cached, such as lit
// terrain.
std::uint64_t SceneRenderer::CachedKey(std::string_view name) const {
    const auto found = texture_cache.find(name);
    if (found == texture_cache.end()) throw std::out_of_range("Texture is not uploaded: " + std::string(name));
    return found->second.key;
}

// A name already cached is skipped. Terrain textures and the border texture that carry index
// levels also get an indexed copy. A terrain texture in a scene with lighting grids gets only the
// indexed copy and is recorded with rgba false, so TextureKey can add the RGBA copy later under
// the same key.
void SceneRenderer::UploadTexture(const Scene& scene, const std::string& name, const assets::Bitmap& bitmap) {
    if (texture_cache.find(name) != texture_cache.end()) return;
    const bool terrain = StartsWith(name, kTerrainTexturePrefix);
    const bool indexed = !bitmap.index_levels.empty() && (terrain || name == kBorderTexture);
    const bool onlyIndexed = indexed && terrain && !scene.lighting_grids.empty();
    if (!onlyIndexed && !backend_->CreateTexture(next_key_, ImageLevels(bitmap))) ThrowBackendError();
    if (indexed) {
        std::vector<gr::IndexedImageLevel> levels;
        // Index levels are paired with the same-numbered RGBA level for their size; extra levels
        // on either side are dropped.
        for (std::size_t i = 0; i < bitmap.index_levels.size() && i < bitmap.levels.size(); ++i) {
            levels.push_back({bitmap.levels[i].width, bitmap.levels[i].height, bitmap.index_levels[i]});
        }
        if (!backend_->CreateIndexedTexture(next_key_, levels)) ThrowBackendError();
    }
    texture_cache.emplace(name, CachedTexture{next_key_, !onlyIndexed});
    ++next_key_;
}

// uploaded counts entries of the insertion order already handled, so only later entries are sent.
// They are sorted by name first, so keys are handed out in name order whatever order the library
// got them in.
void SceneRenderer::UploadNewBitmaps(const Scene& scene, const assets::BitmapLibrary& library,
                                     std::uint64_t& uploaded) {
    const auto& order = library.InsertionOrder();
    if (order.size() <= uploaded) return;
    std::vector<const assets::BitmapLibrary::Entry*> fresh(order.begin() + static_cast<std::ptrdiff_t>(uploaded),
                                                           order.end());
    std::sort(fresh.begin(), fresh.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : fresh) UploadTexture(scene, entry->first, entry->second);
    uploaded = order.size();
}

// Collects each name used by terrain and sky triangles and by model materials plus their three
// team variants, once each in name order, then uploads them. A name found in neither library
// throws.
void SceneRenderer::UploadUsedTextures(const assets::WorldAssets& world, const Scene& scene) {
    std::set<std::string, std::less<>> names;
    for (const auto* list : {&scene.triangles, &scene.sky_triangles}) {
        for (const SceneTriangle& t : *list) names.insert(t.texture);
    }
    for (const ModelInstance& instance : scene.instances) {
        if (!instance.geometry) continue;
        for (const std::string& material : instance.geometry->materials) {
            names.insert(material);
            for (int team = 0; team < 3; ++team) names.insert(assets::TeamVariantName(material, team));
        }
    }
    for (const std::string& name : names) {
        const assets::Bitmap* bitmap = FindBitmap(world, scene, name);
        if (bitmap == nullptr) throw std::out_of_range("Texture is in neither library: " + name);
        UploadTexture(scene, name, *bitmap);
    }
}

// An RGBA-cached name returns its key. An indexed-only name gets its RGBA copy created under the
// same key, or returns the key as is when no bitmap exists. An uncached name gets key cache size +
// 1, or 0 when no bitmap exists.
std::uint64_t SceneRenderer::TextureKey(const assets::WorldAssets& world, const Scene& scene, std::string_view name) {
    const auto found = texture_cache.find(name);
    if (found != texture_cache.end() && found->second.rgba) return found->second.key;
    const assets::Bitmap* bitmap = FindBitmap(world, scene, name);
    if (found != texture_cache.end()) {
        // A lit terrain texture: its RGBA twin under the same key.
        if (bitmap == nullptr || !backend_->CreateTexture(found->second.key, ImageLevels(*bitmap))) {
            if (bitmap == nullptr) return found->second.key;
            ThrowBackendError();
        }
        found->second.rgba = true;
        return found->second.key;
    }
    if (bitmap == nullptr) return 0;
    const std::uint64_t key = texture_cache.size() + 1;
    if (!backend_->CreateTexture(key, ImageLevels(*bitmap))) ThrowBackendError();
    texture_cache.emplace(std::string(name), CachedTexture{key, true});
    // next_key_ is kept above this key so a later UploadTexture does not hand it out again.
    next_key_ = std::max(next_key_, key + 1);
    return key;
}

// A rebuild is full when forced or when either library's generation id differs from the one
// recorded, where 0 means nothing recorded yet. Model meshes whose geometry has expired are
// released on every call, and all of them on a full rebuild.
void SceneRenderer::Upload(const assets::WorldAssets& world, const Scene& scene, bool forceFull,
                           bool usedTexturesOnly) {
    const bool full = forceFull || (world_library_id != 0 && world_library_id != world.bitmaps.GenerationId()) ||
                      (!scene.composite_textures.Empty() && scene_library_id != 0 &&
                       scene_library_id != scene.composite_textures.GenerationId());

    for (auto it = model_meshes.begin(); it != model_meshes.end();) {
        if (full || it->first.expired()) {
            if (it->second.set.mesh != 0) backend_->ReleaseStaticMesh(it->second.set.mesh);
            it = model_meshes.erase(it);
        } else {
            ++it;
        }
    }
    if (full) {
        for (const auto& [name, texture] : texture_cache) backend_->ReleaseTexture(texture.key);
        texture_cache.clear();
        world_library_id = scene_library_id = 0;
        world_bitmaps_uploaded = scene_bitmaps_uploaded = 0;
    }
    // Keys continue from cache size + 1; after a full reset this is 1.
    next_key_ = texture_cache.size() + 1;

    // usedTexturesOnly uploads just the names the scene uses; otherwise every bitmap added to the
    // world library since the last call is uploaded.
    if (usedTexturesOnly) {
        UploadUsedTextures(world, scene);
    } else {
        UploadNewBitmaps(scene, world.bitmaps, world_bitmaps_uploaded);
    }
    world_library_id = world.bitmaps.GenerationId();
    if (!scene.composite_textures.Empty()) {
        UploadNewBitmaps(scene, scene.composite_textures, scene_bitmaps_uploaded);
        scene_library_id = scene.composite_textures.GenerationId();
    }

    const bool hasGrids = !scene.lighting_grids.empty();
    // Lightmaps are rebuilt on a full rebuild, when terrain exists without a mesh, or when the
    // seam blending setting differs from the one they were built with. They must follow the
    // texture uploads, since CachedKey throws for a missing lit terrain texture.
    const bool rebuild = full || (terrain_mesh == 0 && scene.terrain_triangle_count > 0);
    if (rebuild || (hasGrids && terrain_seam_blending != seam_blending_built)) RebuildLightmaps(world, scene);

    // The extended layout needs seam blending, grids and backend support; an existing mesh is
    // rebuilt when the wanted layout differs from the built one.
    const bool extended = terrain_seam_blending != 0 && hasGrids && backend_->SupportsExtendedWorldMesh();
    if (rebuild || (scene.terrain_triangle_count > 0 && terrain_mesh != 0 &&
                    extended != (extended_mesh_built != 0))) {
        RebuildTerrainMesh(world, scene, extended);
    }
    if (edit_patches != 0 && rebuild) RefreshPatches(world, scene, true);
}

// Builds one lightmap per grid from its brightness texels. With seam blending on, each cell
// records the slot of its material key, with slots numbered per grid in order of first appearance.
// Afterwards all applied lighting state is reset, so the next draw sends it again.
void SceneRenderer::RebuildLightmaps(const assets::WorldAssets& world, const Scene& scene) {
    for (std::uint64_t lightmap : lightmaps) backend_->ReleaseLightmap(lightmap);
    lightmaps.clear();
    lightmap_descriptions.clear();
    material_maps.clear();
    if (!scene.lighting_grids.empty()) {
        palette_shade_table = BuildPaletteShadeTable(world.palette, palette_shading != 0);
        if (!backend_->SetPaletteShades(palette_shade_table)) ThrowBackendError();

        const bool seams = terrain_seam_blending != 0;
        std::vector<gr::LightmapDesc> descriptions;
        std::vector<std::map<std::uint64_t, std::uint32_t>> maps(scene.lighting_grids.size());
        for (const TerrainLightingGrid& grid : scene.lighting_grids) {
            gr::LightmapDesc desc;
            desc.width = grid.width;
            desc.height = grid.height;
            desc.texels = grid.brightness;
            // Cells start as kNoMaterial; a cell with no terrain triangle keeps that value.
            if (seams) desc.cells.assign(std::size_t{grid.width - 1} * (grid.height - 1), gr::LightmapDesc::kNoMaterial);
            descriptions.push_back(std::move(desc));
        }
        if (seams) {
            const auto terrainCount = static_cast<std::size_t>(scene.terrain_triangle_count);
            for (std::size_t i = 0; i < terrainCount && i < scene.triangles.size(); ++i) {
                const SceneTriangle& t = scene.triangles[i];
                if (t.lighting_grid == 0) continue;
                const TerrainLightingGrid& grid = GridOf(scene, t.lighting_grid);
                const auto index = static_cast<std::size_t>(t.lighting_grid - 1);
                const std::uint64_t key = CachedKey(t.texture);
                gr::LightmapDesc& desc = descriptions[index];
                auto [slot, added] = maps[index].emplace(key, static_cast<std::uint32_t>(desc.materials.size()));
                if (added) desc.materials.push_back(key);
                desc.cells[MaterialCellOf(grid, t)] = slot->second;
            }
        }
        // Descriptions and material maps are kept so that PatchMaterialCells can later change
        // single cells and recreate the lightmaps.
        for (const gr::LightmapDesc& desc : descriptions) {
            const std::uint64_t handle = backend_->CreateLightmap(desc);
            if (handle == 0) ThrowBackendError();
            lightmaps.push_back(handle);
        }
        lightmap_descriptions = std::move(descriptions);
        material_maps = std::move(maps);
    }
    lighting_dirty = 1;
    applied_lighting.clear();
    seam_blending_built = terrain_seam_blending;
    layers_shadow_setting = 0;
    previous_shadow_setting = 0;
    shadow_layers_sent = 0;
}

// Groups terrain triangles by texture, grid and chunk. Because std::map orders the keys, the
// extended layout puts grid and chunk first, so all parts of one chunk are adjacent and
// consecutive lit parts can merge into lit runs.
void SceneRenderer::RebuildTerrainMesh(const assets::WorldAssets& world, const Scene& scene, bool extended) {
    if (terrain_mesh != 0) backend_->ReleaseStaticMesh(terrain_mesh);
    terrain_mesh = 0;
    terrain_mesh_parts.clear();
    lit_runs.clear();
    extended_mesh_built = extended ? 1 : 0;

    // Textures of terrain tags with two or more layers are recorded by key as clamped.
    clamped_textures.clear();
    const std::vector<assets::TerrainTag>& recipes = world.land.terrain_tags;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        if (recipes[i].layers.size() < 2) continue;
        const auto found = texture_cache.find(TerrainTextureName(static_cast<std::uint32_t>(i)));
        if (found != texture_cache.end()) clamped_textures.insert(found->second.key);
    }

    const float divisions = extended ? 4.0f : 8.0f;
    // Chunks are at least one world unit wide: an extent of 1024 gives 128 with 8 divisions and
    // 256 with 4.
    const float chunkX = std::max(1.0f, world.land.extent_x / divisions);
    const float chunkY = std::max(1.0f, world.land.extent_z / divisions);
    // Group keys: (grid, chunk x, chunk y, texture) extended, else (texture, grid, chunk x, chunk y).
    using GroupKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    struct Group {
        std::uint64_t texture = 0;
        std::int32_t grid = 0;
        std::int32_t chunk_x = 0;
        std::int32_t chunk_y = 0;
        std::vector<gr::Vertex> vertices;
    };
    std::map<GroupKey, Group> groups;
    const auto terrainCount = static_cast<std::size_t>(scene.terrain_triangle_count);
    for (std::size_t i = 0; i < terrainCount && i < scene.triangles.size(); ++i) {
        const SceneTriangle& t = scene.triangles[i];
        // Lit triangles must already have their texture cached; unlit ones may upload an RGBA
        // texture here on demand.
        const std::uint64_t texture = t.lighting_grid == 0 ? TextureKey(world, scene, t.texture) : CachedKey(t.texture);
        const auto cx = static_cast<std::int32_t>(std::floor(MeanX(t) / chunkX));
        const auto cy = static_cast<std::int32_t>(std::floor(MeanY(t) / chunkY));
        const auto tex = static_cast<std::int64_t>(texture);
        const GroupKey key = extended ? GroupKey{t.lighting_grid, cx, cy, tex} : GroupKey{tex, t.lighting_grid, cx, cy};
        Group& group = groups[key];
        group.texture = texture;
        group.grid = t.lighting_grid;
        group.chunk_x = cx;
        group.chunk_y = cy;
        AppendTerrainVertices(scene, t, group.vertices);
    }

    std::vector<gr::Vertex> vertices;
    for (auto& [key, group] : groups) {
        TerrainMeshPart part;
        part.first_vertex = static_cast<std::uint32_t>(vertices.size());
        part.vertex_count = static_cast<std::uint32_t>(group.vertices.size());
        part.texture_key = group.texture;
        part.lighting_grid = group.grid;
        part.chunk_x = group.chunk_x;
        part.chunk_y = group.chunk_y;
        for (std::size_t i = 0; i < group.vertices.size(); ++i) {
            const gr::Vertex& v = group.vertices[i];
            WidenBounds(part.bounds, {v.x, v.y, v.z}, i == 0);
        }
        vertices.insert(vertices.end(), group.vertices.begin(), group.vertices.end());
        terrain_mesh_parts.push_back(part);
    }
    // Consecutive lit parts with the same grid and chunk merge into one run, since parts were
    // appended back to back. An unlit part in between becomes previous, and its grid 0 differs
    // from any lit grid, so the next lit part starts a new run.
    if (extended) {
        const TerrainMeshPart* previous = nullptr;
        for (const TerrainMeshPart& part : terrain_mesh_parts) {
            if (part.lighting_grid == 0) {
                previous = &part;
                continue;
            }
            const bool extends = previous != nullptr && !lit_runs.empty() &&
                                 previous->lighting_grid == part.lighting_grid && previous->chunk_x == part.chunk_x &&
                                 previous->chunk_y == part.chunk_y &&
                                 lit_runs.back().first_vertex + lit_runs.back().vertex_count == part.first_vertex;
            if (extends) {
                LitRun& run = lit_runs.back();
                run.vertex_count += part.vertex_count;
                WidenBounds(run.bounds, part.bounds.min, false);
                WidenBounds(run.bounds, part.bounds.max, false);
            } else {
                lit_runs.push_back({part.first_vertex, part.vertex_count, part.lighting_grid, part.bounds});
            }
            previous = &part;
        }
    }
    // Empty terrain leaves terrain_mesh at 0, with no upload.
    if (!vertices.empty()) {
        const std::uint64_t mesh = backend_->CreateStaticMesh(vertices, {});
        if (mesh == 0) ThrowBackendError();
        terrain_mesh = mesh;
    }
}

// Results are cached per geometry. The first call splits each face into a fan from corner 0 and
// drops triangles whose squared edge cross product is below the threshold. One vertex buffer is
// shared by four index variants: variant 0 uses the materials' own textures, and variants 1 to 3
// use team variants 0 to 2.
const ModelMeshSet& SceneRenderer::ModelMeshes(const assets::WorldAssets& world, const Scene& scene,
                                               const std::shared_ptr<const ModelGeometry>& geometry,
                                               SceneDrawStats& stats) {
    const auto found = model_meshes.find(geometry);
    if (found != model_meshes.end()) return found->second.set;

    std::vector<gr::Vertex> vertices;
    std::vector<std::uint16_t> materials;  // per triangle
    const std::vector<Vec3f>& positions = geometry->positions;
    for (const assets::ShapeFace& face : geometry->faces) {
        // A face with n corners gives n - 2 triangles; fewer than three corners gives none.
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            const assets::ShapeCorner* corners[] = {&face.corners[0], &face.corners[k], &face.corners[k + 1]};
            const Vec3f& a = positions.at(corners[0]->vertex_index);
            const Vec3f& b = positions.at(corners[1]->vertex_index);
            const Vec3f& c = positions.at(corners[2]->vertex_index);
            if (SquaredCrossOfEdges(a, b, c) < 1e-12) continue;
            for (const assets::ShapeCorner* corner : corners) {
                const Vec3f& p = positions[corner->vertex_index];
                vertices.push_back({p.x, p.y, p.z, 1.0f, 0xFFFFFFFFu, 0, corner->u, corner->v});
            }
            materials.push_back(face.texture_index);
        }
    }

    ModelMeshSet set;
    std::vector<std::uint32_t> indices;
    for (std::size_t variant = 0; variant < 4; ++variant) {
        std::vector<std::uint64_t> textureOf(geometry->materials.size());
        for (std::size_t m = 0; m < geometry->materials.size(); ++m) {
            const std::string& name = geometry->materials[m];
            textureOf[m] = variant == 0 ? TextureKey(world, scene, name)
                                        : TextureKey(world, scene,
                                                     assets::TeamVariantName(name, static_cast<int>(variant) - 1));
        }
        std::map<std::uint64_t, std::vector<std::uint32_t>> groups;
        // Triangles are grouped by texture key, so each range draws one texture, and two materials
        // with the same key share a range. Triangle i's vertices are 3i to 3i+2, since each kept
        // triangle pushed exactly three.
        for (std::size_t i = 0; i < materials.size(); ++i) groups[textureOf.at(materials[i])].push_back(static_cast<std::uint32_t>(i));
        for (const auto& [texture, triangles] : groups) {
            MeshRange range{static_cast<std::uint32_t>(indices.size()), 0, texture};
            for (std::uint32_t triangle : triangles) {
                indices.insert(indices.end(), {3 * triangle, 3 * triangle + 1, 3 * triangle + 2});
            }
            range.count = static_cast<std::uint32_t>(indices.size()) - range.first;
            set.variants[variant].push_back(range);
        }
    }
    // A geometry without a drawable triangle has nothing to upload.
    if (!vertices.empty()) {
        set.mesh = backend_->CreateStaticMesh(vertices, indices);
        if (set.mesh == 0) ThrowBackendError();
        ++stats.model_mesh_uploads;
    }
    // The entry stays until Upload finds its geometry expired or does a full rebuild.
    return model_meshes.emplace(geometry, ModelMeshEntry{std::move(set)}).first->second.set;
}

}  // namespace quarrix::client
