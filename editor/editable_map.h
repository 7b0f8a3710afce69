#pragma once
// EditableMap: the map editor's copy of the map being edited (static
// geometry, cave data, land with its terrain textures, placed objects,
// decoration tufts and the "state" file's other lines), with its readers and
// writers and the terrain picking of the 3-D view.
//
// "state" file: one line per object or kept line, '\n' between lines.
//
//   S 1 100 200 0 0 0 1.5 1      kind token, team, x y z, roll pitch yaw, active
//   c e 2 10 10 0 0 0 0 1        a cargo token: 'c' and (after any blanks) its second character
//   # comment                    any other line is kept verbatim; empty lines vanish
//
// Fields are separated by white space and anything after the active value is
// ignored. The writer puts every object first (floats with 9 significant
// digits), then the kept lines in their order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/camera.h"
#include "data/land_grid.h"
#include "data/static_geometry.h"
#include "editor/map_object.h"
#include "editor/terrain_brush.h"

namespace quarrix::client {

inline constexpr std::uint64_t kMaxEditableFileBytes = 33554432;  // caves: 32 MiB
inline constexpr std::uint64_t kMaxStateFileBytes = 2097152;      // 2 MiB

// One decoration the editor seeds on entering and lets the player edit.
struct FoliageTuft {
    std::int32_t identifier = 0;
    std::string kind;  // "grass_tuft", "shrub", "pebble" or "boulder"
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float scale = 1.0f;
    float yaw = 0.0f;

    bool operator==(const FoliageTuft&) const = default;
};

// The terrain point under the pointer.
struct TerrainPick {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool hit = false;
};

struct EditableMap {
    StaticGeometry geometry;
    std::string caves;  // "caves.qfd", opaque; empty when the map has none
    assets::LandGrid land;
    std::vector<MapObject> objects;  // at most 4096
    std::vector<FoliageTuft> decorations;
    std::vector<std::string> kept_lines;  // lines of "state" that are not objects

    // Replaces the objects and kept lines by those of a "state" text. Throws
    // "Invalid state object" (a line of a kind whose fields do not read, a
    // team outside 0..2 or positions that do not sum to a finite value) or
    // "Draft exceeds 4096 objects"; the map is unchanged then.
    void ReadState(std::string_view text);
    // The "state" text: every object, then the kept lines, each line ending
    // in '\n'; empty for a map of neither.
    std::string WriteState() const;
    // The "land" text: "WxH", the world size "WxH", then one line per sample
    // "texture height" (the texture of the cell with the sample's index, 0
    // past the last cell), every line ending in '\n'.
    std::string WriteLand() const;
    // The map-project document (editor/map_project.h) of the map under the
    // draft name with the world's sky and the draft's tag map texts. Throws
    // what SerializeStaticGeometry throws.
    std::string WriteProjectJson(std::string_view draftName, std::string_view skyName, std::string_view tagmap,
                                 std::string_view tagmap2) const;

    // The terrain point under a screen point of the camera: the ray marches
    // in steps of a fifth of the smaller cell (0.5 to 8 units) up to the far
    // plane and is refined by 16 bisections where it first passes below the
    // ground over the map.
    TerrainPick PickTerrain(const Camera& camera, float x, float y) const;

    // One brush step of the terrain tools at the point (z unused).
    void ApplyTerrainBrush(float x, float y, float z, const TerrainBrush& brush, float dt) {
        static_cast<void>(z);
        client::ApplyTerrainBrush(land, x, y, brush, dt);
    }

    // Seeds the decoration tufts from the land, deterministically: every
    // third sample from row and column 1, a hash choosing 35 % of the sites,
    // none on slopes of 0.85 or more, the kind by slope and hash.
    void SeedDecorations();
};

// The row of the kinds table whose token starts the line (after blanks),
// with the position after the token; none for a line of another kind.
struct StateToken {
    std::uint32_t kind = 0;
    std::size_t end = 0;
};
bool ReadStateToken(std::string_view line, StateToken& token);

}  // namespace quarrix::client
