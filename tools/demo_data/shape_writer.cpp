#include "tools/demo_data/shape_writer.h"

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

namespace quarrix::demo_data {

namespace {

using client::assets::ShapeMesh;
using client::assets::Vec3f;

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

Vec3f Sub(Vec3f a, Vec3f b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The plane of a face as a unit normal and distance, rounded so that faces of
// one flat side compare equal.
std::array<long, 4> PlaneKey(const ShapeMesh& mesh, const client::assets::ShapeFace& face) {
    const Vec3f a = mesh.vertices[face.corners[0].vertex_index];
    const Vec3f e1 = Sub(mesh.vertices[face.corners[1].vertex_index], a);
    const Vec3f e2 = Sub(mesh.vertices[face.corners[2].vertex_index], a);
    double nx = double(e1.y) * e2.z - double(e1.z) * e2.y;
    double ny = double(e1.z) * e2.x - double(e1.x) * e2.z;
    double nz = double(e1.x) * e2.y - double(e1.y) * e2.x;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    const double distance = nx * a.x + ny * a.y + nz * a.z;
    return {std::lround(nx * 1000), std::lround(ny * 1000), std::lround(nz * 1000), std::lround(distance * 100)};
}

}  // namespace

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
        out.resize(out.size() + 18, 0);
        AppendU16(out, record.p);
        AppendU16(out, record.q);
        AppendU16(out, record.r);
        out.resize(out.size() + 6u * record.p + 6u * record.q + 7u * record.r, 0);
    }
    return out;
}

ShapeFileLayout PlaneGroupLayout(const client::assets::Shape& shape) {
    ShapeFileLayout layout;
    std::map<std::array<long, 4>, std::size_t> nodeOfPlane;
    const ShapeMesh& mesh = shape.primary_mesh;
    for (std::size_t face = 0; face < mesh.faces.size(); ++face) {
        const auto [found, added] = nodeOfPlane.try_emplace(PlaneKey(mesh, mesh.faces[face]), layout.nodes.size());
        if (added) layout.nodes.emplace_back();
        layout.nodes[found->second].faces_a.push_back(static_cast<std::uint16_t>(face));
    }
    if (layout.nodes.empty()) layout.nodes.emplace_back();
    for (std::size_t node = 0; node + 1 < layout.nodes.size(); ++node) {
        layout.nodes[node].second_link = static_cast<std::uint16_t>(node + 1);
    }
    layout.auxiliary.push_back({1, 1, 1});
    return layout;
}

}  // namespace quarrix::demo_data
