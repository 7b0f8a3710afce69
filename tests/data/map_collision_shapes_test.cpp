#include "data/map_collision_shapes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quarrix::client {
namespace {

using ::testing::ThrowsMessage;

TEST(MapCollisionShapesTest, OneScaledShapePerInstance) {
    StaticGeometry geometry;
    EXPECT_TRUE(BuildMapCollisionShapes(geometry).empty());

    geometry.meshes.push_back({"unused", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
    geometry.meshes.push_back(
        {"quad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0.5}}, {{0, 1, 2}, {0, 2, 3}}, {kUnpaintedFace, 4}});
    GeometryInstance big;
    big.id = 9;
    big.mesh = "quad";
    big.position_x = 100;  // placement is the body's business, not the shape's
    big.rotation_z = 1;
    big.scale = 3;
    GeometryInstance small = big;
    small.id = 4;
    small.scale = 0.5;
    geometry.instances = {big, small};

    const std::vector<physics::CollisionShape> shapes = BuildMapCollisionShapes(geometry);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].name, "map:quad:9");
    EXPECT_EQ(shapes[1].name, "map:quad:4");
    ASSERT_EQ(shapes[0].vertices.size(), 4u);
    EXPECT_EQ(shapes[0].vertices[1].x, 6.0f);
    EXPECT_EQ(shapes[0].vertices[3].z, 1.5f);
    EXPECT_EQ(shapes[1].vertices[2].y, 0.5f);
    EXPECT_EQ(shapes[0].triangles.size(), 2u);
    EXPECT_EQ(shapes[0].triangles[1], (physics::TriangleIndices{0, 2, 3}));
    EXPECT_FALSE(shapes[0].bvh_nodes.empty());

    geometry.instances[1].mesh = "gone";
    EXPECT_THAT([&] { BuildMapCollisionShapes(geometry); },
                ThrowsMessage<std::runtime_error>("Unknown map collision mesh"));
    geometry.meshes.clear();
    EXPECT_THAT([&] { BuildMapCollisionShapes(geometry); },
                ThrowsMessage<std::runtime_error>("Unknown map collision mesh"));
}

}  // namespace
}  // namespace quarrix::client
