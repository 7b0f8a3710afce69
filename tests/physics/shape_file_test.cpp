/*
 * Checks ReadShapeCollision against byte images built by ShapeFileWriter. Each test writes a cube
 * mesh of six quads and a small BSP table, reads it back and compares the result field by field.
 * The tests pin down four things: the 16.16 fixed-point vertex conversion, the split of quad p
 * into triangles 2p and 2p+1, the renumbering of BSP nodes into depth-first order with the back
 * subtree first, and the rejection of malformed images without overwriting the output's name.
 */
#include "physics/shape_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/shape_file_writer.h"

namespace quarrix::physics {
namespace {

using testing::CubeMesh;
using testing::kOne;
using testing::ShapeFileMesh;
using testing::ShapeFileNode;
using testing::ShapeFileWriter;

// A BSP table over the cube: node 0 (polygon 0) with back child 1 (polygons
// 2, 3) and front child 2 (polygons 1, 4, 5).
std::vector<ShapeFileNode> CubeNodes() {
    // Fields are front, back, polygons, and 0xFFFF marks a missing child, so the root's front is 2
    // and its back is 1.
    return {{2, 1, {0}}, {0xFFFF, 0xFFFF, {2, 3}}, {0xFFFF, 0xFFFF, {1, 4, 5}}};
}

bool Read(const std::vector<std::uint8_t>& bytes, CollisionShape& shape) {
    return ReadShapeCollision(bytes.data(), bytes.size(), shape, "cube_s");
}

TEST(ShapeFile, ReadsTheCollisionMeshAndBspTree) {
    CollisionShape shape;
    ASSERT_TRUE(Read(ShapeFileWriter::File(CubeMesh(), CubeNodes()), shape));
    EXPECT_EQ(shape.name, "cube_s");
    EXPECT_EQ(shape.vertices.size(), 8u);
    EXPECT_EQ(shape.triangles.size(), 12u);
    EXPECT_EQ(shape.min, (Vec3{-1, -1, -1}));
    EXPECT_EQ(shape.max, (Vec3{1, 1, 1}));
    ASSERT_EQ(shape.bsp_nodes.size(), 3u);
    // Depth first: the node, its back subtree, then its front subtree.
    EXPECT_EQ(shape.bsp_nodes[0].triangles, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(shape.bsp_nodes[0].back, 1);
    EXPECT_EQ(shape.bsp_nodes[0].front, 2);
    // Node 1 holds polygons 2 and 3, which become triangles 4, 5 and 6, 7.
    EXPECT_EQ(shape.bsp_nodes[1].triangles, (std::vector<std::uint32_t>{4, 5, 6, 7}));
    EXPECT_EQ(shape.bsp_nodes[2].triangles, (std::vector<std::uint32_t>{2, 3, 8, 9, 10, 11}));
    // Polygon 0 is the face z = -1; the root's box covers its children too.
    EXPECT_EQ(shape.bsp_nodes[0].centre, (Vec3{0, 0, 0}));
    EXPECT_EQ(shape.bsp_nodes[0].half_extents, (Vec3{1, 1, 1}));
    // The radius is the length of the half extents (1, 1, 1), which is sqrt(3).
    EXPECT_EQ(shape.bsp_nodes[0].radius, static_cast<float>(std::sqrt(3.0)));
}

TEST(ShapeFile, FixedPointCoordinates) {
    ShapeFileMesh mesh = CubeMesh();
    // As 16.16 values, 0xFFFF0000 is -65536, so -1; 0x00018000 is 98304, so 1.5; and 1 is the
    // smallest step, 1/65536.
    mesh.vertices[0] = {static_cast<std::int32_t>(0xFFFF0000u), 0x00018000, 1};
    CollisionShape shape;
    ASSERT_TRUE(Read(ShapeFileWriter::File(mesh, CubeNodes()), shape));
    EXPECT_EQ(shape.vertices[0], (Vec3{-1.0f, 1.5f, 1.0f / 65536.0f}));
    EXPECT_EQ(shape.vertices[1].x, 1.0f);
}

TEST(ShapeFile, RenumbersNodesInWalkOrder) {
    // File order: 0 root (front 1, back 2), 1 leaf, 2 leaf with front child 3.
    const std::vector<ShapeFileNode> nodes = {
        {1, 2, {0}}, {0xFFFF, 0xFFFF, {1}}, {3, 0xFFFF, {2, 3}}, {0xFFFF, 0xFFFF, {4, 5}}};
    CollisionShape shape;
    ASSERT_TRUE(Read(ShapeFileWriter::File(CubeMesh(), nodes), shape));
    ASSERT_EQ(shape.bsp_nodes.size(), 4u);
    // Walk: 0, 2 (back), 3 (front of 2), 1 (front of 0).
    EXPECT_EQ(shape.bsp_nodes[0].back, 1);
    EXPECT_EQ(shape.bsp_nodes[0].front, 3);
    EXPECT_EQ(shape.bsp_nodes[1].front, 2);
    // File node 1 lands in slot 3 and keeps polygon 1, which is triangles 2 and 3.
    EXPECT_EQ(shape.bsp_nodes[3].triangles, (std::vector<std::uint32_t>{2, 3}));
}

TEST(ShapeFile, RejectsMalformedFiles) {
    const std::vector<std::uint8_t> good = ShapeFileWriter::File(CubeMesh(), CubeNodes());
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases;
    // The file opens with "shape" and its terminator (6 bytes), so cut 3 ends inside the name and
    // cut 7 leaves one byte of the string count.
    for (std::size_t cut : {std::size_t{3}, std::size_t{7}, good.size() / 2, good.size() - 1}) {
        cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + cut)});
    }
    cases.push_back({"no name terminator", std::vector<std::uint8_t>(5, 'x')});
    {
        ShapeFileMesh bad = CubeMesh();
        bad.polygons[2][1] = 8;  // vertex index equal to the vertex count
        cases.push_back({"vertex index", ShapeFileWriter::File(bad, CubeNodes())});
    }
    cases.push_back({"no vertices", ShapeFileWriter::File(ShapeFileMesh{}, CubeNodes())});
    {
        ShapeFileMesh flat = CubeMesh();
        for (auto& p : flat.polygons) p.resize(2);
        // Two indices per polygon give no triangle, so the mesh has vertices but nothing to
        // collide with.
        cases.push_back({"no triangles", ShapeFileWriter::File(flat, {{0xFFFF, 0xFFFF, {}}})});
    }
    cases.push_back({"no nodes", ShapeFileWriter::File(CubeMesh(), {})});
    cases.push_back({"child out of range", ShapeFileWriter::File(CubeMesh(), {{3, 0xFFFF, {0}}})});
    cases.push_back({"polygon out of range", ShapeFileWriter::File(CubeMesh(), {{0xFFFF, 0xFFFF, {6}}})});
    cases.push_back({"node reached twice", ShapeFileWriter::File(CubeMesh(), {{1, 1, {}}, {0xFFFF, 0xFFFF, {}}})});
    cases.push_back({"cycle to the root", ShapeFileWriter::File(CubeMesh(), {{1, 0xFFFF, {}}, {0, 0xFFFF, {}}})});
    cases.push_back(
        {"node not reached", ShapeFileWriter::File(CubeMesh(), {{0xFFFF, 0xFFFF, {}}, {0xFFFF, 0xFFFF, {}}})});
    {
        // Built by hand with an empty string list and a BSP table whose stored total is 7, while
        // its nodes list 1 + 2 + 3 = 6 polygons.
        ShapeFileWriter w;
        w.Text("s");
        w.U16(0);
        w.Mesh(CubeMesh());
        w.Mesh(CubeMesh());
        w.Bsp(CubeNodes(), 1);
        cases.push_back({"reference total", w.bytes});
    }
    for (const auto& [what, bytes] : cases) {
        CollisionShape shape;
        shape.name = "untouched";
        // A rejected file must leave the name set before the call as it was.
        EXPECT_FALSE(Read(bytes, shape)) << what;
        EXPECT_EQ(shape.name, "untouched") << what;
    }
    CollisionShape shape;
    // A null buffer or a zero length is rejected too.
    EXPECT_FALSE(ReadShapeCollision(nullptr, 10, shape, "x"));
    EXPECT_FALSE(ReadShapeCollision(good.data(), 0, shape, "x"));
}

}  // namespace
}  // namespace quarrix::physics
