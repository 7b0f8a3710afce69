/*
 * Derives the box and triangle count of a ModelGeometry and builds one from a shape's primary
 * mesh. BuildModelGeometry copies the vertices, faces and texture names, then calls
 * FinishModelGeometry, which must run again after any change to positions or faces.
 */
#include "scene/model_geometry.h"

#include <algorithm>

namespace quarrix::client {

void FinishModelGeometry(ModelGeometry& geometry) {
    geometry.bounds = {};
    if (!geometry.positions.empty()) {
        // Seeding both corners from the first point rather than from zero keeps the box tight when
        // every point lies away from the origin.
        geometry.bounds = {geometry.positions.front(), geometry.positions.front()};
        for (const Vec3f& p : geometry.positions) {
            geometry.bounds.min = {std::min(geometry.bounds.min.x, p.x), std::min(geometry.bounds.min.y, p.y),
                                   std::min(geometry.bounds.min.z, p.z)};
            geometry.bounds.max = {std::max(geometry.bounds.max.x, p.x), std::max(geometry.bounds.max.y, p.y),
                                   std::max(geometry.bounds.max.z, p.z)};
        }
    }
    geometry.triangle_count = 0;
    // Faces count as fans: a pentagon adds 3 and a triangle 1, while faces with fewer than three
    // corners add nothing.
    for (const assets::ShapeFace& face : geometry.faces) {
        if (face.corners.size() >= 3) geometry.triangle_count += static_cast<std::uint32_t>(face.corners.size() - 2);
    }
}

std::shared_ptr<const ModelGeometry> BuildModelGeometry(const assets::Shape& shape) {
    auto geometry = std::make_shared<ModelGeometry>();
    geometry->positions = shape.primary_mesh.vertices;
    geometry->faces = shape.primary_mesh.faces;
    geometry->materials = shape.texture_names;
    FinishModelGeometry(*geometry);
    return geometry;
}

}  // namespace quarrix::client
