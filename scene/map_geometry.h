#pragma once
// The map's static geometry as renderable models: one shared ModelGeometry per
// static geometry instance, with texture coordinates projected from the
// terrain grid's cell size and one texture per face material, the map's own
// "@map_geometry" texture for unpainted faces or the composite of a terrain
// recipe, "@map_geometry/recipe/<n>", for painted ones.
//
// The geometries are cached on the loaded world (WorldAssets'
// render_cache_key and render_cache_geometries), keyed by the geometry's
// serialised text and the land's size, so another scene of the same world
// reuses them. Scene::BuildMapGeometry (scene/scene.h) builds and applies them.

#include <string>
#include <string_view>

#include "data/shape.h"
#include "data/world_assets.h"

namespace quarrix::client {

inline constexpr std::string_view kMapGeometryRecipePrefix = "@map_geometry/recipe/";
// Corner vertex indices are 16-bit: a mesh may have at most this many vertices.
inline constexpr std::size_t kMaxMapMeshVertices = 65536;

// The world size of one terrain cell along x and y: extent / (samples - 1),
// or 64 when there is a single sample or no extent; single precision.
std::pair<float, float> MapGridSpacing(const assets::LandGrid& land);

// The serialised geometry, a line feed, then "width height extentX extentY"
// (extents with up to 17 significant digits). Passes on the serialiser's
// errors.
std::string MapRenderCacheKey(const assets::WorldAssets& world);

// The shape of the first mesh of that name at the scale: named "map_" + mesh,
// floor-like faces textured along x and y, walls along their wider axis and z.
// Throws std::runtime_error "Unknown map mesh: <name>", "Invalid map material
// spacing", "Invalid map material count", "Map material count exceeds
// renderer limit" or "Map mesh has too many vertices: <name>" (more than its
// 16-bit corner indices can address), and std::out_of_range for a face vertex
// beyond the mesh.
assets::Shape BuildMapGeometryShape(const assets::WorldAssets& world, std::string_view meshName, double scale,
                                    float spacingX, float spacingY);

}  // namespace quarrix::client
