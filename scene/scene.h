#pragma once
// Scene: the CPU-side world of one loaded map. Built once from the loaded
// world and then edited in place; the scene renderer reads it and never
// writes it.
//
//   triangles:  [ map terrain | border terrain | shape triangles ]
//                 two per cell   two per tile    from AddShapeTriangles
//                 grid 1         grids 2..9      grid 0
//               |<---- terrain_triangle_count -->|
//
// Map terrain triangles are addressed by index: cell (row i, column j) holds
// triangles 2 (i (width - 1) + j) and the next. Lighting grids are numbered
// from 1: grid 1 lights the map, grids 2 to 9 the border tiles; 0 means unlit.
//
// World coordinates: x and y span the ground, z is height; the land's rows run
// along y.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/bitmap_library.h"
#include "data/shape.h"
#include "data/world_assets.h"
#include "scene/camera.h"
#include "scene/model_geometry.h"
#include "scene/terrain_lighting.h"

namespace quarrix::client {

struct SceneTriangle {
    std::array<Vec3f, 3> positions;                 // world units
    std::array<std::array<float, 2>, 3> uvs{};      // u, v per corner
    std::string texture;  // a world bitmap, else one of the scene's composite textures
    std::uint8_t terrain = 0;         // 1 for map and border terrain
    std::int32_t lighting_grid = 0;   // 1-based number of the lighting grid, 0 none
};

inline constexpr std::string_view kTerrainTexturePrefix = "@terrain/";
inline constexpr std::string_view kBorderTexture = "cdtex/dark_marble";
inline constexpr float kSkyTop = 3990.0f;
inline constexpr float kSkyBottom = -10.0f;
inline constexpr float kSceneScatterDensity = 0.2f;

// "@terrain/" followed by the tag index in decimal.
std::string TerrainTextureName(std::uint32_t tag);

class Scene {
public:
    // An empty scene: no terrain, no sky, an empty composite library.
    Scene() = default;
    // Builds the terrain with its composite textures and lighting grids, the
    // border tiles, the sky box and the world's vehicle shape at vehiclePose.
    // Throws what the composite textures and lighting grids throw, and
    // std::out_of_range for a cell tag beyond the map's tags.
    Scene(const assets::WorldAssets& world, const ScenePose& vehiclePose);

    // Appends one instance of the shape, building its ModelGeometry on first
    // use and keeping it on the shape, so later calls share it. unit marks the
    // model of a unit; fogged applies fog to it.
    void AddModelInstance(assets::Shape& shape, const ScenePose& pose, std::int32_t team, bool unit, bool fogged);

    // After the land's heights or cell tags changed in place; the land must
    // keep the size the scene was built with. A height change on the map's
    // outer rows or columns also rebuilds the border tiles.
    void RebuildTerrain(const assets::WorldAssets& world);
    // After the sky theme changed; the bounds stay as they are.
    void RebuildSky(const assets::WorldAssets& world);

    // The far distance of a frame: 100 + (max(distance, 100) - 100) x
    // fraction clamped to 0..1. A distance of exactly 0 is measured: the
    // farthest corner of the bounds from the camera's eye, plus 1.
    float FarPlaneDistance(const Camera& camera, float distance, float fraction) const;

    // The shape's faces as fans of triangles at the pose; a team of 0 or more
    // takes the team variants of the texture names. Throws std::out_of_range
    // for a vertex or texture index beyond the shape's lists.
    void AddShapeTriangles(const assets::Shape& shape, const ScenePose& pose, std::int32_t team);
    // The eight border tiles around the land: triangles, lighting grids 2..9.
    void BuildBorderTerrain(const assets::LandGrid& land);

    // Places the scatter decorations of the land (scene/scatter.h) as
    // instances, one candidate per block of 3 x 3 samples, a share `density`
    // of them placed; adds their four textures to the composite textures.
    void AddScatter(const assets::LandGrid& land, float density);

    // Rebuilds the world's map-geometry render cache when it is missing or its
    // key changed, then replaces map_geometry_instances with one instance per
    // static geometry instance, brings the "@map_geometry/recipe/<n>"
    // composites up to date and widens the bounds (scene/map_geometry.h).
    void BuildMapGeometry(const assets::WorldAssets& world);

    std::vector<SceneTriangle> triangles;
    std::vector<SceneTriangle> sky_triangles;
    std::vector<ModelInstance> instances;               // what the next draw uses
    std::vector<ModelInstance> map_geometry_instances;  // the map's static geometry
    assets::BitmapLibrary composite_textures;           // "@terrain/<tag>" and other built textures
    std::vector<TerrainLightingGrid> lighting_grids;    // grid n at index n - 1
    std::uint64_t terrain_triangle_count = 0;           // map plus border triangles
    std::uint64_t border_triangle_count = 0;
    std::uint64_t shape_triangle_count = 0;
    Bounds3 bounds;  // starts as the point (0, 0, 0)

private:
    void AddMapTerrain(const assets::WorldAssets& world);
    void AddCompositeTexture(const assets::WorldAssets& world, std::int32_t tag);
    void Widen(const Vec3f& p);
};

// The sky box over the land: a ceiling of 16 tiles at height 3990 and four
// walls of 4 tiles from -10 to 3990, spanning x from -extent to 2 extent and y
// likewise, textured with the world's sky tiles 1 to 32.
std::vector<SceneTriangle> BuildSkyTriangles(const assets::WorldAssets& world);

}  // namespace quarrix::client
