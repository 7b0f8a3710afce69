/*
 * Tests the building of one collision shape per static geometry instance, and the adding of those
 * shapes to a physics world as static bodies. BuildMapCollisionShapes scales each instance's mesh
 * and names each shape after its mesh and instance id. AddMapCollision builds the shapes, or takes
 * the list cached in the assets, and adds a body placed at each instance's position and rotation.
 * An unknown mesh, a cache of the wrong length and a repeated add each throw std::runtime_error.
 */
#include "data/map_collision_shapes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "data/world_assets.h"

namespace quarrix::client {
namespace {

using ::testing::ThrowsMessage;

TEST(MapCollisionShapesTest, OneScaledShapePerInstance) {
    StaticGeometry geometry;
    EXPECT_TRUE(BuildMapCollisionShapes(geometry).empty());

    // No instance names this mesh, so it yields no shape.
    geometry.meshes.push_back({"unused", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
    geometry.meshes.push_back(
        {"quad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0.5}}, {{0, 1, 2}, {0, 2, 3}}, {kUnpaintedFace, 4}});
    GeometryInstance big;
    big.id = 9;
    big.mesh = "quad";
    // Only the scale reaches the vertices checked below.
    big.position_x = 100;  // placement is the body's business, not the shape's
    big.rotation_z = 1;
    big.scale = 3;
    GeometryInstance small = big;
    small.id = 4;
    small.scale = 0.5;
    geometry.instances = {big, small};

    const std::vector<physics::CollisionShape> shapes = BuildMapCollisionShapes(geometry);
    ASSERT_EQ(shapes.size(), 2u);
    // Shapes follow the instance order, named "map:<mesh>:<id>".
    EXPECT_EQ(shapes[0].name, "map:quad:9");
    EXPECT_EQ(shapes[1].name, "map:quad:4");
    ASSERT_EQ(shapes[0].vertices.size(), 4u);
    // Vertex 1 has x 2, scaled by 3 to 6; vertex 3 has z 0.5, which becomes 1.5; in the copy at
    // scale 0.5, vertex 2's y of 1 becomes 0.5.
    EXPECT_EQ(shapes[0].vertices[1].x, 6.0f);
    EXPECT_EQ(shapes[0].vertices[3].z, 1.5f);
    EXPECT_EQ(shapes[1].vertices[2].y, 0.5f);
    EXPECT_EQ(shapes[0].triangles.size(), 2u);
    EXPECT_EQ(shapes[0].triangles[1], (physics::TriangleIndices{0, 2, 3}));
    // The shape also carries a bounding volume hierarchy over its triangles.
    EXPECT_FALSE(shapes[0].bvh_nodes.empty());

    geometry.instances[1].mesh = "gone";
    EXPECT_THAT([&] { BuildMapCollisionShapes(geometry); },
                ThrowsMessage<std::runtime_error>("Unknown map collision mesh"));
    // With no meshes at all the same error is raised, not an empty result.
    geometry.meshes.clear();
    EXPECT_THAT([&] { BuildMapCollisionShapes(geometry); },
                ThrowsMessage<std::runtime_error>("Unknown map collision mesh"));
}

TEST(MapCollisionShapesTest, StaticBodiesOnePerInstance) {
    assets::WorldAssets assets;
    StaticGeometry& geometry = assets.static_geometry;
    geometry.meshes.push_back({"tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
    GeometryInstance a;
    a.id = 7;
    a.mesh = "tri";
    a.position_x = 10.5;
    a.position_y = -3;
    a.position_z = 0.25;
    a.rotation_z = 0.5;
    GeometryInstance b = a;
    b.id = 2;
    b.position_x = 40;
    geometry.instances = {a, b};

    physics::World world(physics::VehicleDefaults{}, physics::Terrain{});
    AddMapCollision(world, assets);
    ASSERT_EQ(world.Bodies().size(), 2u);
    // The body id ends in the instance id: instance 7 here, instance 2 below.
    const physics::Body* body = world.FindBody(0x7fff000000000007u);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->is_static);
    EXPECT_EQ(body->state.unit_kind, 37);
    EXPECT_EQ(body->state.position, (physics::Vec3{10.5f, -3, 0.25f}));
    EXPECT_EQ(body->state.euler, (physics::Vec3{0, 0, 0.5f}));
    // The orientation is the matrix of the same Euler angles, so the two agree.
    EXPECT_EQ(body->state.orientation, physics::EulerToMatrix({0, 0, 0.5f}));
    EXPECT_EQ(body->shape.name, "map:tri:7");
    EXPECT_EQ(world.FindBody(0x7fff000000000002u)->shape.name, "map:tri:2");

    // The cached shapes are used when the world holds them; they must match
    // the instances one for one.
    physics::World cached(physics::VehicleDefaults{}, physics::Terrain{});
    auto shapes = BuildMapCollisionShapes(geometry);
    // Renaming one cached shape shows which list the bodies were built from.
    shapes[0].name = "cached";
    assets.collision_shapes = std::make_shared<const std::vector<physics::CollisionShape>>(shapes);
    AddMapCollision(cached, assets);
    EXPECT_EQ(cached.FindBody(0x7fff000000000007u)->shape.name, "cached");
    // Now one shape short of the two instances, so the form that takes the shapes directly refuses
    // them.
    shapes.pop_back();
    EXPECT_THAT([&] { AddStaticMapBodies(cached, assets, shapes); },
                ThrowsMessage<std::runtime_error>("Map collision cache does not match geometry instances"));
    // Adding them twice collides with the bodies already there.
    EXPECT_THAT([&] { AddMapCollision(cached, assets); },
                ThrowsMessage<std::runtime_error>("Cannot create static map collision"));
}

}  // namespace
}  // namespace quarrix::client
