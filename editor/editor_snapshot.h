#pragma once
// One entry of the map editor's undo and redo stacks: a copy of the editable
// parts of the map (the land's grid, world size and terrain textures are not
// part of it), with the size estimate that bounds the stacks' memory.

#include <cstdint>
#include <string>
#include <vector>

#include "data/static_geometry.h"
#include "editor/editable_map.h"

namespace quarrix::client {

inline constexpr std::size_t kMaxUndoEntries = 32;
inline constexpr std::uint64_t kMaxUndoBytes = 67108864;  // 64 MiB of estimated size

struct EditorSnapshot {
    std::vector<float> heights;
    std::vector<std::int32_t> texture_ids;
    std::vector<MapObject> objects;
    std::vector<FoliageTuft> decorations;
    std::vector<std::string> kept_lines;
    StaticGeometry geometry;
    std::string caves;

    // The cave bytes + 4 per height and texture id + 48 per object + 64 per
    // tuft + per mesh 24 per vertex, 12 per face and 4 per paint entry.
    std::uint64_t EstimatedBytes() const;
    // The estimate of a snapshot of the map, before taking it.
    static std::uint64_t EstimatedBytesOf(const EditableMap& map);

    static EditorSnapshot Of(const EditableMap& map);
    // Copies the map's parts in, into the storage this snapshot already holds
    // where it is large enough.
    void Assign(const EditableMap& map);
    // Puts the snapshot's parts back into the map.
    void RestoreInto(EditableMap& map) const;
};

}  // namespace quarrix::client
