#include "editor/editor_snapshot.h"

namespace quarrix::client {

std::uint64_t EditorSnapshot::EstimatedBytes() const {
    std::uint64_t bytes = caves.size() + 4 * std::uint64_t{heights.size()} + 4 * std::uint64_t{texture_ids.size()} +
                          48 * std::uint64_t{objects.size()} + 64 * std::uint64_t{decorations.size()};
    for (const GeometryMesh& mesh : geometry.meshes) {
        bytes += 24 * std::uint64_t{mesh.vertices.size()} + 12 * std::uint64_t{mesh.faces.size()} +
                 4 * std::uint64_t{mesh.paint_recipes.size()};
    }
    return bytes;
}

EditorSnapshot EditorSnapshot::Of(const EditableMap& map) {
    EditorSnapshot snapshot;
    snapshot.heights = map.land.heights;
    snapshot.texture_ids = map.land.cell_tags;
    snapshot.objects = map.objects;
    snapshot.decorations = map.decorations;
    snapshot.kept_lines = map.kept_lines;
    snapshot.geometry = map.geometry;
    snapshot.caves = map.caves;
    return snapshot;
}

void EditorSnapshot::RestoreInto(EditableMap& map) const {
    map.land.heights = heights;
    map.land.cell_tags = texture_ids;
    map.objects = objects;
    map.decorations = decorations;
    map.kept_lines = kept_lines;
    map.geometry = geometry;
    map.caves = caves;
}

}  // namespace quarrix::client
