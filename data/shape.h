#pragma once
// Shapes: the older game's textured polygon models with named points, one per
// entry of "shapes.zip". Shapes arrive inside downloaded maps, so the reader
// checks every count and index against what is present before using it.
//
// Shape file (little-endian; "fixed" is a signed 32-bit 16.16 value):
//
//   name\0  u16 N  N x texture name\0
//   linked mesh, primary mesh            (mesh blocks, below)
//   u16 C (>= 1)  u16 R
//   C x node: [4 skipped][u16 link][u16 link][u16 A][u16 B][(A + B) x u16 face]
//   [4 skipped]  u16 X
//   X x record: [18 skipped][u16 p][u16 q][u16 r][6p + 6q + 7r skipped]
//
//   mesh block: u16 V, V x (fixed x, y, z)
//               u16 F, F x face: u16 texture (< N), u16 corners (>= 3),
//                                corners x (u16 vertex (< V), fixed u, fixed v)
//               u16 P, P x point: name\0, fixed x, y, z
//
// Links are 0xFFFF for none or a node index below C; face references index the
// primary mesh's faces; R is the sum of A + B over the nodes. The file ends
// right after the last record.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/vec3f.h"
#include "data/asset_file.h"
#include "data/byte_cursor.h"

namespace quarrix::client {
// The renderable geometry the scene builds from a shape; opaque to this layer.
struct ModelGeometry;
}  // namespace quarrix::client

namespace quarrix::client::assets {

using Vec3f = client::Vec3f;

struct ShapeCorner {
    std::uint16_t vertex_index = 0;
    float u = 0;
    float v = 0;
};

// A polygon whose corners are listed in order; at least three.
struct ShapeFace {
    std::uint16_t texture_index = 0;  // into Shape::texture_names
    std::vector<ShapeCorner> corners;
};

struct ShapePoint {
    std::string name;
    float x = 0;
    float y = 0;
    float z = 0;
};

struct ShapeMesh {
    std::vector<Vec3f> vertices;  // model space: x forward, z up
    std::vector<ShapeFace> faces;
    std::vector<ShapePoint> points;
};

struct Shape {
    std::string name;  // from the file, which may differ from the entry name
    std::vector<std::string> texture_names;
    ShapeMesh linked_mesh;
    ShapeMesh primary_mesh;  // what the client draws, tests and aims with
    std::uint32_t hierarchy_node_count = 0;
    std::uint32_t auxiliary_record_count = 0;
    // Built by the scene from the primary mesh on first use; moves with the
    // shape and is released with it.
    std::shared_ptr<const ModelGeometry> geometry;
};

// A 16.16 fixed-point value as single precision.
float FixedToFloat(std::int32_t value);

// Throws "Truncated binary asset at byte N", "Invalid shape polygon", "Shape
// vertex index is out of range", "Shape hierarchy has no root", "Invalid shape
// hierarchy child", "Invalid shape hierarchy face", "Shape hierarchy reference
// count mismatch" or "Unparsed trailing asset bytes".
Shape ParseShapeHierarchy(const Bytes& bytes);

// One mesh block at the cursor; face texture indices must be below
// textureCount. Leaves the cursor after the block.
ShapeMesh ReadShapeMesh(ByteCursor& cursor, std::uint16_t textureCount);

}  // namespace quarrix::client::assets
