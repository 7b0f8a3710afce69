#pragma once
// The loaded world of one map: everything the session, the scene, the physics
// and the offline viewer take from the older game's data folder and the map's
// folder, read in one call and kept in one record.
//
// LoadWorldAssets reads, in this order (every read is listed in opened_files):
//   data folder: palette0, bitmaps/{load_screen,base,landscape,skies,res_640x480}.zip,
//                shapes.zip
//   map folder:  geometry.qfg (optional, at most 32 MiB), land (at most
//                kMaxLandFileBytes), tagmap2,
//                start_script (optional)
//   data folder: client_params (optional)
// The map folder is the given one, else <data folder>/maps/<map name>.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/bitmap_library.h"
#include "data/land_grid.h"
#include "data/palette.h"
#include "data/shape.h"
#include "data/static_geometry.h"
#include "physics/collision_shape.h"

namespace quarrix::client::assets {

inline constexpr std::string_view kDefaultSkyName = "aurora";
inline constexpr std::uint32_t kDefaultFogColor = 0xFF0016F4;  // 0xAARRGGBB
inline constexpr std::string_view kMapGeometryTexture = "@map_geometry";

struct WorldAssets {
    StaticGeometry static_geometry;
    // One shape per static-geometry instance, in instance order.
    std::shared_ptr<const std::vector<physics::CollisionShape>> collision_shapes;
    Palette palette;
    LandGrid land;
    Shape shape;  // the vehicle shape
    BitmapLibrary bitmaps;
    // Every file read, absolute and lexically normal, in read order.
    std::vector<std::filesystem::path> opened_files;
    // Per-channel multipliers red, green, blue; 1 leaves a channel unchanged.
    std::array<float, 3> color_bias{1.0f, 1.0f, 1.0f};
    std::array<float, 3> hit_fade_color{2.5f, 1.5f, 1.0f};
    std::array<float, 3> dead_fade_color{5.0f, 1.0f, 1.0f};
    std::int32_t hit_fade_time_ms = 300;
    std::int32_t dead_fade_time_ms = 300;
    float zoom_ambient_volume = 0.1f;  // 0..1
    float zoom_gear_volume = 0.25f;    // 0..1
    std::string sky_name{kDefaultSkyName};
    std::vector<std::string> sky_names;          // the map's, lower case
    std::uint32_t fog_color = kDefaultFogColor;  // 0xAARRGGBB

    // The scene's render cache of the static geometry, shared by every scene
    // built from this world: the key it was built for and one geometry per
    // instance, in instance order. Empty at load; a cache, hence mutable.
    mutable std::string render_cache_key;
    mutable std::shared_ptr<const std::vector<std::shared_ptr<const ModelGeometry>>> render_cache_geometries;
};

// Loads the world of one map. Throws "Expected a single asset name: " for a
// map or shape name that is not one plain name (also when a map folder is
// given), the readers' messages for a missing or damaged file, "Map geometry
// exceeds32MiB", "Terrain tag index is out of range" and the messages of
// client_params; nothing is returned then. textureSeed starts the generator
// that picks the terrain texture variants, so one seed gives one choice.
WorldAssets LoadWorldAssets(const std::filesystem::path& dataFolder, std::string_view mapName,
                            std::string_view shapeName, std::uint32_t textureSeed,
                            const std::filesystem::path& mapFolder);

}  // namespace quarrix::client::assets
