/*
 * Parses one shape file with a ByteCursor in file order: the name, the texture names, two mesh
 * blocks through ReadShapeMesh, the node hierarchy and the auxiliary records. Every index is
 * checked against a count already read. Hierarchy face references are checked against the primary
 * mesh's face count, so the primary mesh must be parsed before ReadHierarchy runs. Only the counts
 * of hierarchy nodes and auxiliary records are kept in the Shape; their contents are validated or
 * skipped. The parse ends by requiring that no bytes follow the last record.
 */
#include "data/shape.h"

#include <algorithm>

namespace quarrix::client::assets {

namespace {

constexpr std::uint16_t kNoLink = 0xFFFF;
// The fewest bytes each record can take, so that a count read from the file
// never reserves more than the file could hold.
constexpr std::uint64_t kVertexBytes = 12;
// A face needs a texture index and a corner count (4 bytes) plus at least three 10-byte corners,
// which makes 34 bytes.
constexpr std::uint64_t kMinFaceBytes = 4 + 3 * 10;
constexpr std::uint64_t kCornerBytes = 10;
// A point needs at least an empty name's terminator plus three fixed values.
constexpr std::uint64_t kMinPointBytes = 1 + 12;

template <typename T>
void ReserveBounded(std::vector<T>& items, std::uint64_t count, const ByteCursor& cursor, std::uint64_t minBytes) {
    // Caps the reservation at what the remaining bytes could hold. A vertex count of 65535 with
    // 120 bytes left reserves only 10. A count that overstates the file then fails on a later read
    // instead of preallocating memory.
    items.reserve(static_cast<std::size_t>(std::min(count, cursor.Remaining() / minBytes)));
}

float ReadFixed(ByteCursor& cursor) {
    return FixedToFloat(cursor.ReadI32());
}

Vec3f ReadFixedPoint(ByteCursor& cursor) {
    Vec3f point;
    point.x = ReadFixed(cursor);
    point.y = ReadFixed(cursor);
    point.z = ReadFixed(cursor);
    return point;
}

void ReadHierarchy(ByteCursor& cursor, std::size_t primaryFaceCount, Shape& shape) {
    const std::uint16_t nodeCount = cursor.ReadU16();
    const std::uint16_t referenceTotal = cursor.ReadU16();
    if (nodeCount == 0) ThrowAssetError("Shape hierarchy has no root");
    std::uint64_t references = 0;
    for (std::uint32_t node = 0; node < nodeCount; ++node) {
        // These 12 bytes are the skipped 4, the two links and the two face counts; the face list
        // that follows is read separately.
        cursor.Require(12);
        cursor.Skip(4);
        for (int link = 0; link < 2; ++link) {
            const std::uint16_t target = cursor.ReadU16();
            if (target != kNoLink && target >= nodeCount) ThrowAssetError("Invalid shape hierarchy child");
        }
        const std::uint32_t firstCount = cursor.ReadU16();
        // Both u16 counts are summed in 32 bits, so totals up to 131070 do not wrap.
        const std::uint32_t faceCount = firstCount + cursor.ReadU16();
        for (std::uint32_t i = 0; i < faceCount; ++i) {
            if (cursor.ReadU16() >= primaryFaceCount) ThrowAssetError("Invalid shape hierarchy face");
        }
        references += faceCount;
    }
    // The 64-bit running sum must equal the u16 total exactly.
    if (references != referenceTotal) ThrowAssetError("Shape hierarchy reference count mismatch");
    shape.hierarchy_node_count = nodeCount;
}

void SkipAuxiliaryRecords(ByteCursor& cursor, Shape& shape) {
    cursor.Skip(4);
    const std::uint16_t recordCount = cursor.ReadU16();
    for (std::uint32_t record = 0; record < recordCount; ++record) {
        // These 24 bytes are the 18 skipped bytes plus the three u16 counts that size the record's
        // tail.
        cursor.Require(24);
        cursor.Skip(18);
        const std::uint64_t p = cursor.ReadU16();
        const std::uint64_t q = cursor.ReadU16();
        const std::uint64_t r = cursor.ReadU16();
        // The counts are widened to 64 bits before multiplying. For example, p=1, q=2, r=3 skips 6
        // + 12 + 21 = 39 bytes.
        cursor.Skip(6 * p + 6 * q + 7 * r);
    }
    shape.auxiliary_record_count = recordCount;
}

}  // namespace

float FixedToFloat(std::int32_t value) {
    // Dividing in double is exact before rounding to float: 0x00018000 (98304) gives 1.5, and
    // -65536 gives -1.
    return static_cast<float>(static_cast<double>(value) / 65536.0);
}

ShapeMesh ReadShapeMesh(ByteCursor& cursor, std::uint16_t textureCount) {
    ShapeMesh mesh;
    const std::uint16_t vertexCount = cursor.ReadU16();
    ReserveBounded(mesh.vertices, vertexCount, cursor, kVertexBytes);
    // The counters are 32-bit, so a u16 count of 65535 still ends the loop.
    for (std::uint32_t i = 0; i < vertexCount; ++i) mesh.vertices.push_back(ReadFixedPoint(cursor));

    const std::uint16_t faceCount = cursor.ReadU16();
    ReserveBounded(mesh.faces, faceCount, cursor, kMinFaceBytes);
    for (std::uint32_t i = 0; i < faceCount; ++i) {
        ShapeFace face;
        face.texture_index = cursor.ReadU16();
        if (face.texture_index >= textureCount) ThrowAssetError("Invalid shape polygon");
        const std::uint16_t cornerCount = cursor.ReadU16();
        if (cornerCount < 3) ThrowAssetError("Invalid shape polygon");
        ReserveBounded(face.corners, cornerCount, cursor, kCornerBytes);
        for (std::uint32_t c = 0; c < cornerCount; ++c) {
            ShapeCorner corner;
            corner.vertex_index = cursor.ReadU16();
            // Corners are checked against this block's own vertex count, so a face cannot point
            // into the other mesh's vertices.
            if (corner.vertex_index >= vertexCount) ThrowAssetError("Shape vertex index is out of range");
            corner.u = ReadFixed(cursor);
            corner.v = ReadFixed(cursor);
            face.corners.push_back(corner);
        }
        mesh.faces.push_back(std::move(face));
    }

    const std::uint16_t pointCount = cursor.ReadU16();
    ReserveBounded(mesh.points, pointCount, cursor, kMinPointBytes);
    for (std::uint32_t i = 0; i < pointCount; ++i) {
        ShapePoint point;
        point.name = cursor.ReadCString();
        const Vec3f position = ReadFixedPoint(cursor);
        point.x = position.x;
        point.y = position.y;
        point.z = position.z;
        mesh.points.push_back(std::move(point));
    }
    return mesh;
}

Shape ParseShapeHierarchy(const Bytes& bytes) {
    Shape shape;
    ByteCursor cursor(bytes);
    shape.name = cursor.ReadCString();
    const std::uint16_t textureCount = cursor.ReadU16();
    // Each texture name takes at least its terminator byte.
    ReserveBounded(shape.texture_names, textureCount, cursor, 1);
    for (std::uint32_t i = 0; i < textureCount; ++i) shape.texture_names.push_back(cursor.ReadCString());
    shape.linked_mesh = ReadShapeMesh(cursor, textureCount);
    shape.primary_mesh = ReadShapeMesh(cursor, textureCount);
    // Face references in the hierarchy index the primary mesh's faces, so its size is passed in.
    ReadHierarchy(cursor, shape.primary_mesh.faces.size(), shape);
    SkipAuxiliaryRecords(cursor, shape);
    if (cursor.Position() != bytes.size()) ThrowAssetError("Unparsed trailing asset bytes");
    return shape;
}

}  // namespace quarrix::client::assets
