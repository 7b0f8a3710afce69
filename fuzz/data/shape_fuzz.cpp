// Shapes arrive inside downloaded maps: parsing one must end in a shape whose
// indices all point inside it, or an exception. The emitter search then runs
// over whatever geometry came out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "data/exhaust_emitters.h"
#include "data/shape.h"

namespace {

void Check(const quarrix::client::assets::Shape& shape, const quarrix::client::assets::ShapeMesh& mesh) {
    for (const auto& face : mesh.faces) {
        if (face.texture_index >= shape.texture_names.size() || face.corners.size() < 3) std::abort();
        for (const auto& corner : face.corners) {
            if (corner.vertex_index >= mesh.vertices.size()) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::assets;
    try {
        Shape shape = ParseShapeHierarchy(Bytes(data, data + size));
        Check(shape, shape.linked_mesh);
        Check(shape, shape.primary_mesh);
        if (shape.hierarchy_node_count == 0) std::abort();
        shape.name = "tank_1";  // a vehicle, so that the emitter search runs
        BuildExhaustEmitters(shape);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
