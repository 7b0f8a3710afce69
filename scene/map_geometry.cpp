/*
 * Turns a map's static geometry meshes into placed model instances for the scene.
 * BuildMapGeometryShape scales one named mesh, gives each face a texture slot by its paint recipe,
 * and projects planar texture coordinates using the land grid spacing from MapGridSpacing.
 * Scene::BuildMapGeometry keeps built geometries on the world under MapRenderCacheKey and rebuilds
 * them when the key differs. It then places one instance per geometry instance, builds composite
 * terrain bitmaps for the recipes the materials name, and widens the scene bounds by each rotated
 * box. The composite texture library is replaced only when its set of recipes or their bitmaps
 * change.
 */
#include "scene/map_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "renderer/math3d.h"
#include "scene/composite_terrain.h"
#include "scene/scene.h"

namespace quarrix::client {
namespace {

// texture_index is 16-bit, so one mesh can hold at most this many distinct materials.
constexpr std::size_t kMaxMaterials = 65536;
constexpr std::int64_t kUnpainted = -1;

float Spacing(float extent, std::uint32_t samples) {
    // This is the distance between grid samples: an extent of 1024 over 17 samples gives 64. With
    // fewer than two samples or a non-positive extent, the spacing falls back to 64.
    return samples > 1 && extent > 0.0f ? extent / static_cast<float>(samples - 1) : 64.0f;
}

std::string Shortest(double value) {
    char text[32];
    // Seventeen significant digits give back the same double when read, so any change of extent
    // changes the cache key. For example, 1024.0 prints as "1024".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    std::string out(text, result.ptr);
    // %.17g keeps no trailing zeros after the point; to_chars with a
    // precision does the same in general notation.
    return out;
}

// Unpainted faces share the map geometry texture, and each painted recipe n gets the recipe prefix
// followed by n.
std::string MaterialTexture(std::int64_t material) {
    if (material == kUnpainted) return std::string(assets::kMapGeometryTexture);
    return std::string(kMapGeometryRecipePrefix) + std::to_string(material);
}

// Equal as the renderer would upload them: flag, 8-bit levels, colour levels.
bool SameBitmap(const assets::Bitmap& a, const assets::Bitmap& b) {
    if (a.transparent != b.transparent || a.index_levels != b.index_levels || a.levels.size() != b.levels.size()) {
        return false;
    }
    // Levels match only when their width, height and pixel data all match.
    for (std::size_t i = 0; i < a.levels.size(); ++i) {
        const assets::BitmapLevel& x = a.levels[i];
        const assets::BitmapLevel& y = b.levels[i];
        if (x.width != y.width || x.height != y.height || x.pixels != y.pixels) return false;
    }
    return true;
}

bool IsRecipeComposite(std::string_view name) {
    // substr shortens the name to its own length, so a name shorter than the prefix never matches.
    return name.substr(0, kMapGeometryRecipePrefix.size()) == kMapGeometryRecipePrefix;
}

}  // namespace

std::pair<float, float> MapGridSpacing(const assets::LandGrid& land) {
    // The x spacing comes from extent_x over width, and the y spacing from extent_z over height.
    return {Spacing(land.extent_x, land.width), Spacing(land.extent_z, land.height)};
}

std::string MapRenderCacheKey(const assets::WorldAssets& world) {
    const assets::LandGrid& land = world.land;
    // The key covers everything the built shapes depend on: the serialized geometry plus the grid
    // size and extents that set the texture spacing.
    return SerializeStaticGeometry(world.static_geometry) + "\n" + std::to_string(land.width) + " " +
           std::to_string(land.height) + " " + Shortest(land.extent_x) + " " + Shortest(land.extent_z);
}

assets::Shape BuildMapGeometryShape(const assets::WorldAssets& world, std::string_view meshName, double scale,
                                    float spacingX, float spacingY) {
    const std::vector<GeometryMesh>& meshes = world.static_geometry.meshes;
    const auto found = std::find_if(meshes.begin(), meshes.end(),
                                    [meshName](const GeometryMesh& m) { return m.name == meshName; });
    if (found == meshes.end()) throw std::runtime_error("Unknown map mesh: " + std::string(meshName));
    const GeometryMesh& mesh = *found;
    if (!(spacingX > 0.0f) || !(spacingY > 0.0f) || !std::isfinite(spacingX) || !std::isfinite(spacingY)) {
        throw std::runtime_error("Invalid map material spacing");
    }
    // Recipes are either absent, leaving every face unpainted, or given one per face.
    if (!mesh.paint_recipes.empty() && mesh.paint_recipes.size() != mesh.faces.size()) {
        throw std::runtime_error("Invalid map material count");
    }
    if (mesh.vertices.size() > kMaxMapMeshVertices) {
        throw std::runtime_error("Map mesh has too many vertices: " + mesh.name);
    }

    assets::Shape shape;
    shape.name = "map_" + mesh.name;
    std::vector<assets::Vec3f>& positions = shape.primary_mesh.vertices;
    positions.reserve(mesh.vertices.size());
    for (const std::array<double, 3>& v : mesh.vertices) {
        positions.push_back({static_cast<float>(v[0] * scale), static_cast<float>(v[1] * scale),
                             static_cast<float>(v[2] * scale)});
    }

    // Slots are numbered in first-seen order. Faces with recipes 7, unpainted, 7, 3 get slot 0 for
    // recipe 7, slot 1 for the shared texture and slot 2 for recipe 3.
    std::map<std::int64_t, std::uint16_t> textureOf;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const std::int64_t material = mesh.paint_recipes.empty() || mesh.paint_recipes[f] == kUnpaintedFace
                                          ? kUnpainted
                                          : std::int64_t{mesh.paint_recipes[f]};
        auto slot = textureOf.find(material);
        if (slot == textureOf.end()) {
            if (shape.texture_names.size() >= kMaxMaterials) {
                throw std::runtime_error("Map material count exceeds renderer limit");
            }
            slot = textureOf.emplace(material, static_cast<std::uint16_t>(shape.texture_names.size())).first;
            shape.texture_names.push_back(MaterialTexture(material));
        }
        const std::array<std::uint32_t, 3>& corners = mesh.faces[f];
        // at() throws on a corner index past the vertex list.
        const assets::Vec3f& p0 = positions.at(corners[0]);
        const assets::Vec3f& p1 = positions.at(corners[1]);
        const assets::Vec3f& p2 = positions.at(corners[2]);
        // The plane the face is most nearly parallel to, ties going to the floor.
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        const double nx = std::fabs(static_cast<double>(ay * bz - az * by));
        const double ny = std::fabs(static_cast<double>(az * bx - ax * bz));
        const double nz = std::fabs(static_cast<double>(ax * by - ay * bx));
        // The normal's largest absolute component picks the plane. Ties go to xy first, then xz.
        const int plane = nz >= nx && nz >= ny ? 0 : ny >= nx ? 1 : 2;  // xy, xz, yz

        assets::ShapeFace face;
        face.texture_index = slot->second;
        for (std::uint32_t index : corners) {
            const assets::Vec3f& p = positions[index];
            // Plane 0 uses (x, y), plane 1 (x, z) and plane 2 (y, z). With spacing 64, the plane-0
            // point x = 128, y = 32 gives u = 2 and v = 1 − 0.5 = 0.5.
            const float a = plane == 2 ? p.y : p.x;
            const float b = plane == 0 ? p.y : p.z;
            // The vertex index is narrowed to 16 bits here.
            face.corners.push_back({static_cast<std::uint16_t>(index),
                                    static_cast<float>(static_cast<double>(a) / spacingX),
                                    static_cast<float>(1.0 - static_cast<double>(b) / spacingY)});
        }
        shape.primary_mesh.faces.push_back(std::move(face));
    }
    return shape;
}

void Scene::BuildMapGeometry(const assets::WorldAssets& world) {
    const auto [spacingX, spacingY] = MapGridSpacing(world.land);
    std::string key = MapRenderCacheKey(world);
    const std::vector<GeometryInstance>& sources = world.static_geometry.instances;

    // The cache lives on the world itself. The rebuilt list is assigned only after every shape has
    // been built, so a throw leaves the old cache and key in place.
    if (!world.render_cache_geometries || world.render_cache_key != key) {
        auto rebuilt = std::make_shared<std::vector<std::shared_ptr<const ModelGeometry>>>();
        rebuilt->reserve(sources.size());
        for (const GeometryInstance& instance : sources) {
            rebuilt->push_back(
                BuildModelGeometry(BuildMapGeometryShape(world, instance.mesh, instance.scale, spacingX, spacingY)));
        }
        world.render_cache_geometries = std::move(rebuilt);
        world.render_cache_key = std::move(key);
    }
    const std::vector<std::shared_ptr<const ModelGeometry>>& geometries = *world.render_cache_geometries;
    // A cache whose key matches but whose size differs from the instance list is refused.
    if (geometries.size() != sources.size()) {
        throw std::runtime_error("Map render cache does not match geometry instances");
    }

    std::set<std::uint64_t> recipes;
    std::vector<ModelInstance> placed;
    placed.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        for (const std::string& name : geometries[i]->materials) {
            if (name.size() > 20 && IsRecipeComposite(name)) {
                // A std::set gathers each recipe number once, in ascending order, across all
                // instances.
                recipes.insert(std::stoul(name.substr(kMapGeometryRecipePrefix.size())));
            }
        }
        const GeometryInstance& source = sources[i];
        ModelInstance instance;
        instance.geometry = geometries[i];
        instance.position = {static_cast<float>(source.position_x), static_cast<float>(source.position_y),
                             static_cast<float>(source.position_z)};
        instance.rotation = {static_cast<float>(source.rotation_x), static_cast<float>(source.rotation_y),
                             static_cast<float>(source.rotation_z)};
        instance.fogged = 1;
        placed.push_back(std::move(instance));
    }

    std::map<std::string, assets::Bitmap> composites;
    bool changed = false;
    const std::vector<assets::TerrainTag>& tags = world.land.terrain_tags;
    for (std::uint64_t n : recipes) {
        // A recipe number indexes the land's terrain tags.
        if (n >= tags.size()) {
            throw std::runtime_error("Map geometry references missing terrain recipe " + std::to_string(n));
        }
        std::string name = std::string(kMapGeometryRecipePrefix) + std::to_string(n);
        assets::Bitmap composite = BuildCompositeTerrain(tags[n], world);
        const assets::Bitmap* existing = composite_textures.Find(name);
        // A composite counts as changed when it is new or its bitmap differs from the one stored
        // under that name.
        if (existing == nullptr || !SameBitmap(*existing, composite)) changed = true;
        composites.emplace(std::move(name), std::move(composite));
    }
    for (const auto& [name, bitmap] : composite_textures.ByName()) {
        // Recipe composites that no material uses any more also force a replacement, which drops
        // them.
        if (IsRecipeComposite(name) && composites.find(name) == composites.end()) changed = true;
    }
    if (changed) {
        // A new library (new id) with the other entries first, in name order:
        // moved over, since a map's terrain composites run to many megabytes.
        assets::BitmapLibrary replaced;
        assets::BitmapLibrary::Map kept = composite_textures.TakeEntries();
        for (auto& [name, bitmap] : kept) {
            if (!IsRecipeComposite(name)) replaced.Insert(name, std::move(bitmap));
        }
        for (auto& [name, bitmap] : composites) replaced.Insert(name, std::move(bitmap));
        composite_textures = std::move(replaced);
    } else {
        // When nothing changed, the freshly built bitmaps, equal to the stored ones, are inserted
        // under the same names into the existing library.
        for (auto& [name, bitmap] : composites) composite_textures.Insert(name, std::move(bitmap));
    }

    map_geometry_instances = std::move(placed);
    // Each instance's local box is widened by its eight corners, rotated and then offset by the
    // instance position. Bit 0 picks x, bit 1 picks y and bit 2 picks z, so corner 5 is (max x,
    // min y, max z).
    for (const ModelInstance& instance : map_geometry_instances) {
        const ge::renderer::Matrix3 rotation =
            ge::renderer::EulerRotation({instance.rotation.x, instance.rotation.y, instance.rotation.z});
        const Bounds3& box = instance.geometry->bounds;
        for (int corner = 0; corner < 8; ++corner) {
            const ge::renderer::environment::Vector local{(corner & 1) ? box.max.x : box.min.x,
                                                          (corner & 2) ? box.max.y : box.min.y,
                                                          (corner & 4) ? box.max.z : box.min.z};
            const ge::renderer::environment::Vector r = ge::renderer::Rotate(rotation, local);
            Widen({r.x + instance.position.x, r.y + instance.position.y, r.z + instance.position.z});
        }
    }
}

}  // namespace quarrix::client
