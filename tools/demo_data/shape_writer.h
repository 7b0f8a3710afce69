#pragma once
// Writes shape files in the older game's format from in-memory shapes.

#include <cstdint>
#include <optional>
#include <vector>

#include "data/shape.h"
#include "tools/demo_data/zip_writer.h"

namespace quarrix::demo_data {

struct HierarchyNode {
    std::uint16_t first_link = 0xFFFF;  // 0xFFFF: none
    std::uint16_t second_link = 0xFFFF;
    std::vector<std::uint16_t> faces_a;  // primary mesh face indices
    std::vector<std::uint16_t> faces_b;
};

struct AuxiliaryRecord {
    std::uint16_t p = 0;
    std::uint16_t q = 0;
    std::uint16_t r = 0;
};

// What a shape file holds besides the shape's meshes.
struct ShapeFileLayout {
    std::vector<HierarchyNode> nodes;
    std::optional<std::uint16_t> reference_total;  // none: the sum over the nodes
    std::vector<AuxiliaryRecord> auxiliary;
};

// A 16.16 fixed-point value, rounded to nearest.
std::int32_t FloatToFixed(float value);

// Writes the shape's name, textures, linked and primary meshes, then the
// layout's hierarchy and records, exactly as given (invalid ones included).
Bytes EncodeShape(const client::assets::Shape& shape, const ShapeFileLayout& layout);

}  // namespace quarrix::demo_data
