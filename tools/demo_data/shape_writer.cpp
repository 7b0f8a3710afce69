/*
 * Serializes a shape and its file layout into one little-endian byte buffer: name and texture
 * names as NUL-terminated strings, the linked mesh, the primary mesh, then the layout's hierarchy
 * nodes and zero-filled auxiliary records. Every count goes through Count, which throws
 * std::length_error above 65535 instead of truncating, and every coordinate is a 16.16 fixed-point
 * u32.
 */
#include "tools/demo_data/shape_writer.h"

#include <cmath>
#include <stdexcept>

namespace quarrix::demo_data {

namespace {

using client::assets::ShapeMesh;
using client::assets::Vec3f;

// The signed fixed-point value is written as its 32-bit two's-complement pattern, so -0.5 (-32768)
// becomes 0xFFFF8000.
void AppendFixed(Bytes& out, float value) {
    AppendU32(out, static_cast<std::uint32_t>(FloatToFixed(value)));
}

void AppendCString(Bytes& out, const std::string& text) {
    AppendText(out, text);
    AppendU8(out, 0);
}

std::uint16_t Count(std::size_t count) {
    if (count > 0xFFFF) throw std::length_error("too many items for a shape file");
    return static_cast<std::uint16_t>(count);
}

// A reader must consume vertices, faces with their corners, then named points in exactly this
// order.
void AppendMesh(Bytes& out, const ShapeMesh& mesh) {
    AppendU16(out, Count(mesh.vertices.size()));
    for (const Vec3f& vertex : mesh.vertices) {
        AppendFixed(out, vertex.x);
        AppendFixed(out, vertex.y);
        AppendFixed(out, vertex.z);
    }
    AppendU16(out, Count(mesh.faces.size()));
    for (const client::assets::ShapeFace& face : mesh.faces) {
        AppendU16(out, face.texture_index);
        AppendU16(out, Count(face.corners.size()));
        for (const client::assets::ShapeCorner& corner : face.corners) {
            AppendU16(out, corner.vertex_index);
            AppendFixed(out, corner.u);
            AppendFixed(out, corner.v);
        }
    }
    AppendU16(out, Count(mesh.points.size()));
    for (const client::assets::ShapePoint& point : mesh.points) {
        AppendCString(out, point.name);
        AppendFixed(out, point.x);
        AppendFixed(out, point.y);
        AppendFixed(out, point.z);
    }
}

}  // namespace

// Scales by 2^16 in double and rounds halves away from zero: 1.5 gives 98304, -0.25 gives -16384.
std::int32_t FloatToFixed(float value) {
    return static_cast<std::int32_t>(std::lround(double(value) * 65536.0));
}

Bytes EncodeShape(const client::assets::Shape& shape, const ShapeFileLayout& layout) {
    Bytes out;
    AppendCString(out, shape.name);
    AppendU16(out, Count(shape.texture_names.size()));
    for (const std::string& texture : shape.texture_names) AppendCString(out, texture);
    AppendMesh(out, shape.linked_mesh);
    AppendMesh(out, shape.primary_mesh);

    std::size_t references = 0;
    for (const HierarchyNode& node : layout.nodes) references += node.faces_a.size() + node.faces_b.size();
    AppendU16(out, Count(layout.nodes.size()));
    // value_or evaluates Count(references) before choosing, so a node sum above 65535 throws even
    // when an explicit total is given.
    AppendU16(out, layout.reference_total.value_or(Count(references)));
    for (const HierarchyNode& node : layout.nodes) {
        AppendU32(out, 0);
        AppendU16(out, node.first_link);
        AppendU16(out, node.second_link);
        AppendU16(out, Count(node.faces_a.size()));
        AppendU16(out, Count(node.faces_b.size()));
        for (std::uint16_t face : node.faces_a) AppendU16(out, face);
        for (std::uint16_t face : node.faces_b) AppendU16(out, face);
    }
    AppendU32(out, 0);
    AppendU16(out, Count(layout.auxiliary.size()));
    for (const AuxiliaryRecord& record : layout.auxiliary) {
        // Each record is 18 zero bytes, its three counts, then zero bytes sized from them: p=1,
        // q=2, r=1 adds 6 + 12 + 7 = 25 bytes.
        out.resize(out.size() + 18, 0);
        AppendU16(out, record.p);
        AppendU16(out, record.q);
        AppendU16(out, record.r);
        out.resize(out.size() + 6u * record.p + 6u * record.q + 7u * record.r, 0);
    }
    return out;
}

}  // namespace quarrix::demo_data
