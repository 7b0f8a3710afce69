/*
 * Copies the editable parts of a map into a snapshot and back, and estimates their memory size. Of
 * and Assign copy the heights, texture ids, objects, decorations, kept lines, geometry and caves;
 * RestoreInto writes exactly those fields back and leaves the land's other fields, such as its
 * sizes, as they are. Both estimates share one formula, so a snapshot and the live map are
 * measured alike.
 */
#include "editor/editor_snapshot.h"

namespace quarrix::client {

namespace {

std::uint64_t SnapshotEstimate(std::size_t caveBytes, std::size_t heights, std::size_t textureIds, std::size_t objects,
                               std::size_t decorations, const StaticGeometry& geometry) {
    // Each count is widened to 64 bits before multiplying; for example, 257 x 257 heights
    // contribute 66049 x 4 = 264196 bytes.
    std::uint64_t bytes = caveBytes + 4 * std::uint64_t{heights} + 4 * std::uint64_t{textureIds} +
                          48 * std::uint64_t{objects} + 64 * std::uint64_t{decorations};
    for (const GeometryMesh& mesh : geometry.meshes) {
        // Each mesh adds 24 bytes per vertex, 12 per face and 4 per paint recipe.
        bytes += 24 * std::uint64_t{mesh.vertices.size()} + 12 * std::uint64_t{mesh.faces.size()} +
                 4 * std::uint64_t{mesh.paint_recipes.size()};
    }
    return bytes;
}

}  // namespace

std::uint64_t EditorSnapshot::EstimatedBytes() const {
    return SnapshotEstimate(caves.size(), heights.size(), texture_ids.size(), objects.size(), decorations.size(),
                            geometry);
}

std::uint64_t EditorSnapshot::EstimatedBytesOf(const EditableMap& map) {
    return SnapshotEstimate(map.caves.size(), map.land.heights.size(), map.land.cell_tags.size(), map.objects.size(),
                            map.decorations.size(), map.geometry);
}

EditorSnapshot EditorSnapshot::Of(const EditableMap& map) {
    EditorSnapshot snapshot;
    snapshot.Assign(map);
    return snapshot;
}

void EditorSnapshot::Assign(const EditableMap& map) {
    heights = map.land.heights;
    texture_ids = map.land.cell_tags;
    objects = map.objects;
    decorations = map.decorations;
    kept_lines = map.kept_lines;
    geometry = map.geometry;
    caves = map.caves;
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
