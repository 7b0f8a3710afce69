/*
 * Parses the collision part of a shape file into a CollisionShape. ShapeReader checks every read
 * against the bytes that remain, so a truncated file or an oversized count makes a read fail and
 * the parse return false. ReadShapeCollision skips the name and the string list, then reads both
 * mesh blocks into the same vectors, so the second block replaces the first. It builds the mesh
 * from the second block, and ReadShapeBsp then turns each node's polygon references into fan
 * triangle numbers, reorders the nodes depth first and computes their boxes. The caller's shape is
 * assigned only after every step has succeeded.
 */
#include "physics/shape_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quarrix::physics {
namespace {

using Polygons = std::vector<std::vector<std::uint32_t>>;

// Bounded little-endian reader; every read reports whether the bytes were there.
class ShapeReader {
public:
    ShapeReader(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    // offset_ never passes length_, because each read checks first and SkipString stops just past
    // a terminator found inside the buffer.
    std::size_t Remaining() const { return length_ - offset_; }

    bool Skip(std::size_t count) {
        if (count > Remaining()) return false;
        offset_ += count;
        return true;
    }

    bool ReadU16(std::uint16_t& value) {
        if (Remaining() < 2) return false;
        // The low byte comes first: for example, the bytes 0x34 0x12 give 0x1234.
        value = static_cast<std::uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
        offset_ += 2;
        return true;
    }

    bool ReadI32(std::int32_t& value) {
        if (Remaining() < 4) return false;
        std::uint32_t u = 0;
        // The bytes are assembled from the highest down, so the first byte ends up least
        // significant; the cast then reads the bits as a signed value.
        for (int k = 3; k >= 0; --k) u = (u << 8) | bytes_[offset_ + k];
        value = static_cast<std::int32_t>(u);
        offset_ += 4;
        return true;
    }

    // Skips a 0-terminated string, the terminator included.
    bool SkipString() {
        // The search covers only the remaining bytes; without a terminator the read fails and the
        // offset stays where it was.
        const void* end = std::memchr(bytes_ + offset_, 0, Remaining());
        if (end == nullptr) return false;
        offset_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes_) + 1;
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
    std::size_t offset_ = 0;
};

bool ReadShapeMesh(ShapeReader& reader, std::vector<Vec3>& vertices, Polygons& polygons) {
    // Clearing here makes a second call replace the data of the first block.
    vertices.clear();
    polygons.clear();
    std::uint16_t vertex_count = 0;
    if (!reader.ReadU16(vertex_count)) return false;
    // Each vertex takes 12 bytes, so a count that cannot fit fails before anything is reserved.
    // For example, 100 remaining bytes allow at most 8 vertices.
    if (reader.Remaining() / 12 < vertex_count) return false;
    vertices.reserve(vertex_count);
    for (std::uint16_t v = 0; v < vertex_count; ++v) {
        std::int32_t x, y, z;
        if (!reader.ReadI32(x) || !reader.ReadI32(y) || !reader.ReadI32(z)) return false;
        vertices.push_back({FixedToFloat(x), FixedToFloat(y), FixedToFloat(z)});
    }
    std::uint16_t polygon_count = 0;
    if (!reader.ReadU16(polygon_count)) return false;
    // Each polygon needs at least its 4-byte header.
    if (reader.Remaining() / 4 < polygon_count) return false;
    polygons.reserve(polygon_count);
    for (std::uint16_t p = 0; p < polygon_count; ++p) {
        std::uint16_t unused, corners;
        if (!reader.ReadU16(unused) || !reader.ReadU16(corners)) return false;
        // Each corner takes 10 bytes: a 2-byte index followed by 8 skipped bytes.
        if (reader.Remaining() / 10 < corners) return false;
        std::vector<std::uint32_t>& polygon = polygons.emplace_back();
        polygon.reserve(corners);
        for (std::uint16_t k = 0; k < corners; ++k) {
            std::uint16_t index;
            if (!reader.ReadU16(index) || !reader.Skip(8)) return false;
            // Checking the index keeps later lookups inside the vertex list.
            if (index >= vertex_count) return false;
            polygon.push_back(index);
        }
    }
    std::uint16_t point_count = 0;
    if (!reader.ReadU16(point_count)) return false;
    for (std::uint16_t p = 0; p < point_count; ++p) {
        if (!reader.SkipString() || !reader.Skip(12)) return false;
    }
    return true;
}

bool ReadShapeBsp(ShapeReader& reader, const Polygons& polygons, CollisionShape& shape) {
    constexpr std::uint16_t kNoChild = 0xFFFF;
    // The triangle numbers each polygon's fan became.
    std::vector<std::uint32_t> first_triangle(polygons.size());
    // Polygon p's fan triangles are numbered consecutively from first_triangle[p], with K - 2
    // triangles for K corners and none for fewer than three. For example, polygons with 4, 3 and 5
    // corners start at 0, 2 and 3.
    std::uint32_t next_triangle = 0;
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        first_triangle[p] = next_triangle;
        if (polygons[p].size() > 2) next_triangle += static_cast<std::uint32_t>(polygons[p].size() - 2);
    }
    std::uint16_t node_count = 0, total_references = 0;
    if (!reader.ReadU16(node_count) || !reader.ReadU16(total_references)) return false;
    // The walk below starts at node 0, so the table needs at least one node.
    if (node_count == 0) return false;
    std::vector<BspNode> nodes(node_count);
    std::uint64_t reference_sum = 0;
    for (BspNode& node : nodes) {
        std::uint16_t front, back, a, b;
        if (!reader.Skip(4) || !reader.ReadU16(front) || !reader.ReadU16(back) || !reader.ReadU16(a) ||
            !reader.ReadU16(b)) {
            return false;
        }
        // Child numbers are checked against N so the walk below indexes inside nodes.
        if ((front != kNoChild && front >= node_count) || (back != kNoChild && back >= node_count)) return false;
        const std::size_t references = std::size_t{a} + b;
        // Each polygon reference takes 2 bytes.
        if (references > reader.Remaining() / 2) return false;
        node.front = front == kNoChild ? -1 : front;
        node.back = back == kNoChild ? -1 : back;
        for (std::size_t r = 0; r < references; ++r) {
            std::uint16_t polygon;
            if (!reader.ReadU16(polygon)) return false;
            if (polygon >= polygons.size()) return false;
            const std::size_t corners = polygons[polygon].size();
            // A referenced polygon adds all of its fan triangles to the node.
            for (std::size_t t = 0; t + 2 < corners; ++t) {
                node.triangles.push_back(first_triangle[polygon] + static_cast<std::uint32_t>(t));
            }
        }
        reference_sum += references;
    }
    // The declared total must equal the number of references actually read.
    if (reference_sum != total_references) return false;

    // Depth first from node 0; a node reached twice or not at all is an error.
    std::vector<std::int32_t> position(node_count, -1);
    std::vector<std::int32_t> walk;
    std::vector<std::int32_t> stack{0};
    while (!stack.empty()) {
        const std::int32_t index = stack.back();
        stack.pop_back();
        // A node reached a second time, through a shared child or a cycle, fails the parse; this
        // check also ends any cycle.
        if (position[index] >= 0) return false;
        position[index] = static_cast<std::int32_t>(walk.size());
        walk.push_back(index);
        // The back child is pushed last and so popped first: the walk order is node, back subtree,
        // front subtree, and every child is placed after its parent.
        if (nodes[index].front >= 0) stack.push_back(nodes[index].front);
        if (nodes[index].back >= 0) stack.push_back(nodes[index].back);
    }
    // A node that was never reached from node 0 fails the parse.
    if (walk.size() < node_count) return false;
    std::vector<BspNode> ordered;
    ordered.reserve(node_count);
    for (std::int32_t index : walk) {
        BspNode node = std::move(nodes[index]);
        // Child numbers are remapped to walk positions to match the reordered list.
        if (node.front >= 0) node.front = position[node.front];
        if (node.back >= 0) node.back = position[node.back];
        ordered.push_back(std::move(node));
    }

    // Boxes bottom up: children follow their parent in walk order.
    constexpr float kLargest = std::numeric_limits<float>::max();
    // Going through the walk order in reverse finishes every child's box before its parent's.
    for (std::size_t k = ordered.size(); k-- > 0;) {
        BspNode& node = ordered[k];
        Vec3 low{kLargest, kLargest, kLargest};
        Vec3 high{-kLargest, -kLargest, -kLargest};
        auto widen = [&](const Vec3& p) {
            low = ComponentMin(low, p);
            high = ComponentMax(high, p);
        };
        for (std::uint32_t triangle : node.triangles) {
            // Triangle numbers beyond the built mesh are skipped.
            if (triangle >= shape.triangles.size()) continue;
            for (std::uint32_t vertex : shape.triangles[triangle]) widen(shape.vertices[vertex]);
        }
        for (std::int32_t child : {node.front, node.back}) {
            if (child < 0) continue;
            const BspNode& c = ordered[child];
            // The corners of each child's box widen the parent's box, so it encloses its own
            // triangles and both child boxes.
            widen(c.centre - c.half_extents);
            widen(c.centre + c.half_extents);
        }
        node.centre = (low + high) * 0.5f;
        node.half_extents = (high - low) * 0.5f;
        node.radius = LengthRoundedFromDouble(node.half_extents);
    }
    shape.bsp_nodes = std::move(ordered);
    FillTrianglePlanes(shape);
    return true;
}

}  // namespace

bool ReadShapeCollision(const std::uint8_t* bytes, std::size_t length, CollisionShape& shape, std::string name) {
    // A null buffer or an empty buffer is rejected before any read.
    if (bytes == nullptr || length == 0) return false;
    ShapeReader reader(bytes, length);
    if (!reader.SkipString()) return false;
    std::uint16_t string_count = 0;
    if (!reader.ReadU16(string_count)) return false;
    for (std::uint16_t s = 0; s < string_count; ++s) {
        if (!reader.SkipString()) return false;
    }
    std::vector<Vec3> vertices;
    Polygons polygons;
    // The first block must still parse; its contents are then replaced by the second block.
    if (!ReadShapeMesh(reader, vertices, polygons)) return false;  // the first block is not used
    if (!ReadShapeMesh(reader, vertices, polygons)) return false;
    if (vertices.empty()) return false;
    CollisionShape read = BuildCollisionMesh(std::move(vertices), polygons, std::move(name));
    // The polygons of the second block give the triangle numbering the BSP references are mapped
    // to.
    if (!ReadShapeBsp(reader, polygons, read)) return false;
    if (read.vertices.empty() || read.triangles.empty()) return false;
    // The caller's shape changes only here, so every earlier failure leaves it as it was.
    shape = std::move(read);
    return true;
}

}  // namespace quarrix::physics
