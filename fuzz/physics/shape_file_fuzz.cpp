// Shape files come from the game's data pack and from downloaded content.
#include <cstddef>
#include <cstdint>

#include "physics/shape_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix::physics::CollisionShape shape;
    if (quarrix::physics::ReadShapeCollision(data, size, shape, "fuzz")) {
        // A shape that reads must be usable: every index in range.
        for (const auto& t : shape.triangles) {
            for (std::uint32_t v : t) {
                if (v >= shape.vertices.size()) __builtin_trap();
            }
        }
        for (const auto& node : shape.bsp_nodes) {
            if (node.front >= static_cast<std::int32_t>(shape.bsp_nodes.size()) ||
                node.back >= static_cast<std::int32_t>(shape.bsp_nodes.size())) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
