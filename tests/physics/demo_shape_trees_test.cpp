// The partition trees of the demo shapes: every shape file the demo data
// writes carries a tree whose nodes divide space as the contact walks assume,
// so the walks find a contact exactly where the plain triangle tests do.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/land_grid.h"
#include "data/terrain_heightfield.h"
#include "data/zip_archive.h"
#include "physics/contact_fixtures.h"
#include "physics/demo_terrain.h"
#include "physics/pair_contacts.h"
#include "physics/shape_file.h"
#include "physics/terrain_contacts.h"
#include "tools/demo_data/demo_map.h"
#include "tools/demo_data/demo_shapes.h"
#include "tools/demo_data/model_builder.h"
#include "tools/demo_data/shape_partition.h"

namespace quarrix::physics {
namespace {

using testing::DemoTerrain;

// Corners cut onto a plane are rounded to the file's 16.16 grid, and a node's
// plane is taken from one triangle in single precision.
constexpr float kPlaneTolerance = 1.0f / 4096;

void CollectSubtree(const CollisionShape& shape, std::int32_t node, std::vector<std::uint32_t>& triangles) {
    if (node < 0) return;
    const BspNode& n = shape.bsp_nodes[static_cast<std::size_t>(node)];
    triangles.insert(triangles.end(), n.triangles.begin(), n.triangles.end());
    CollectSubtree(shape, n.back, triangles);
    CollectSubtree(shape, n.front, triangles);
}

// The first break of the partition rule, or "" when the tree keeps it: each
// node's triangles lie in the plane of its first triangle, everything below
// its front child on the plane's non-negative side and everything below its
// back child on the non-positive side, and every triangle sits in one node.
std::string PartitionFault(const CollisionShape& shape) {
    std::vector<int> uses(shape.triangles.size(), 0);
    for (std::size_t k = 0; k < shape.bsp_nodes.size(); ++k) {
        const BspNode& node = shape.bsp_nodes[k];
        if (node.triangles.empty()) return "node " + std::to_string(k) + " has no triangles";
        const TrianglePlane plane = ShapeTriangle(shape, node.triangles.front());
        const auto worst = [&](const std::vector<std::uint32_t>& triangles, float sign) {
            float worst = 0;
            for (const std::uint32_t t : triangles) {
                for (const std::uint32_t v : shape.triangles[t]) {
                    worst = std::max(worst, -sign * (Dot(plane.normal, shape.vertices[v]) + plane.offset));
                }
            }
            return worst;
        };
        for (const std::uint32_t t : node.triangles) ++uses[t];
        const float off = std::max(worst(node.triangles, 1), worst(node.triangles, -1));
        if (off > kPlaneTolerance)
            return "node " + std::to_string(k) + ": a triangle off its plane by " + std::to_string(off);
        std::vector<std::uint32_t> front, back;
        CollectSubtree(shape, node.front, front);
        CollectSubtree(shape, node.back, back);
        if (const float d = worst(front, 1); d > kPlaneTolerance) {
            return "node " + std::to_string(k) + ": front subtree " + std::to_string(d) + " behind the plane";
        }
        if (const float d = worst(back, -1); d > kPlaneTolerance) {
            return "node " + std::to_string(k) + ": back subtree " + std::to_string(d) + " in front of the plane";
        }
    }
    for (std::size_t t = 0; t < uses.size(); ++t) {
        if (uses[t] != 1) return "triangle " + std::to_string(t) + " sits in " + std::to_string(uses[t]) + " nodes";
    }
    return "";
}

CollisionShape ReadShape(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    CollisionShape shape;
    EXPECT_TRUE(ReadShapeCollision(bytes.data(), bytes.size(), shape, name)) << name;
    return shape;
}

std::vector<CollisionShape> DemoShapes() {
    demo_data::FileSet files;
    demo_data::AddShapes(files);
    const client::assets::ZipArchive zip(files.at("shapes.zip"));
    std::vector<CollisionShape> shapes;
    for (const std::string& name : zip.EntryNames()) shapes.push_back(ReadShape(zip.Read(name), name));
    return shapes;
}

// The shape walked triangle by triangle: its triangle tree, no BSP tree.
CollisionShape WithoutTree(CollisionShape shape) {
    shape.bsp_nodes.clear();
    return shape;
}

// Two bars crossing like a plus sign, the second standing higher: the first
// bar's long sides cross the second bar's end planes and the reverse.
client::assets::Shape CrossedBars() {
    demo_data::ModelBuilder m("cross");
    m.Box(demo_data::BlockTextures::All("metal"), {-3, -1, 0}, {3, 1, 1});
    m.Box(demo_data::BlockTextures::All("metal"), {-1, -3, 0.5f}, {1, 3, 1.5f});
    return m.Finish();
}

TEST(DemoShapeTrees, TheWriterCutsFacesSoTheTreeIsAPartition) {
    const client::assets::Shape bars = CrossedBars();
    const demo_data::PartitionedShape partitioned = demo_data::BuildPartitionTree(bars);
    EXPECT_GT(partitioned.shape.primary_mesh.faces.size(), bars.primary_mesh.faces.size());
    const CollisionShape shape = ReadShape(demo_data::EncodeShape(partitioned.shape, partitioned.layout), "cross");
    EXPECT_EQ(PartitionFault(shape), "");

    // The check sees the fault of a tree that only chains the faces.
    std::vector<Vec3> vertices;
    for (const client::assets::Vec3f& v : bars.primary_mesh.vertices) vertices.push_back({v.x, v.y, v.z});
    std::vector<std::vector<std::uint32_t>> polygons;
    for (const client::assets::ShapeFace& face : bars.primary_mesh.faces) {
        std::vector<std::uint32_t>& polygon = polygons.emplace_back();
        for (const client::assets::ShapeCorner& corner : face.corners) polygon.push_back(corner.vertex_index);
    }
    EXPECT_NE(PartitionFault(testing::BspShape(vertices, polygons, "chain")), "");
}

TEST(DemoShapeTrees, EveryDemoShapeKeepsThePartitionRule) {
    const std::vector<CollisionShape> shapes = DemoShapes();
    ASSERT_EQ(shapes.size(), 15u);
    for (const CollisionShape& shape : shapes) {
        EXPECT_GT(shape.bsp_nodes.size(), 1u) << shape.name;
        EXPECT_EQ(PartitionFault(shape), "") << shape.name;
    }
}

// Every bit of every contact of a list, in order.
std::vector<std::uint32_t> ContactBits(const std::vector<ContactPoint>& list) {
    std::vector<std::uint32_t> out;
    for (const ContactPoint& c : list) {
        for (const Vec3& v : {c.point, c.normal, c.normal_alt, c.normal_first}) {
            for (const float f : {v.x, v.y, v.z}) out.push_back(std::bit_cast<std::uint32_t>(f));
        }
        for (const std::int32_t i :
             {c.feature_first, c.feature_second, c.crossing_kind, c.crossing_index, c.list_index}) {
            out.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return out;
}

// A small fixed generator, so every run tries the same poses.
class Poses {
public:
    float Uniform(float lo, float hi) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<float>(state_ >> 40) / 16777216.0f;
    }
    Vec3 Euler() { return {Uniform(-3.14f, 3.14f), Uniform(-3.14f, 3.14f), Uniform(-3.14f, 3.14f)}; }

private:
    std::uint64_t state_ = 0x5eed;
};

TEST(DemoShapeTrees, TheTerrainWalkFindsWhatTheTrianglesFind) {
    const Terrain terrain = DemoTerrain();
    const float width = static_cast<float>(terrain.nx - 1) * terrain.dx;
    const float depth = static_cast<float>(terrain.ny - 1) * terrain.dy;
    Poses poses;
    for (const CollisionShape& shape : DemoShapes()) {
        const CollisionShape plain = WithoutTree(shape);
        const float r = shape.BoundingRadius();
        int touching = 0, disagreeing = 0;
        constexpr int kPoses = 200;
        for (int i = 0; i < kPoses; ++i) {
            const float x = poses.Uniform(0, width), y = poses.Uniform(0, depth);
            const BodyState state =
                testing::Posed({x, y, terrain.Sample(x, y).height + poses.Uniform(-0.5f * r, r)}, poses.Euler());
            ContactPoint walked, plainly;
            const bool found = FindTerrainContact(state, shape, terrain, walked);
            touching += found ? 1 : 0;
            disagreeing += found != FindTerrainContact(state, plain, terrain, plainly) ? 1 : 0;
        }
        EXPECT_EQ(disagreeing, 0) << shape.name;
        EXPECT_GT(touching, kPoses / 5) << shape.name;
        EXPECT_LT(touching, kPoses) << shape.name;
    }
}

TEST(DemoShapeTrees, ThePairWalkFindsWhatTheTrianglesFind) {
    const std::vector<CollisionShape> shapes = DemoShapes();
    Poses poses;
    for (std::size_t a = 0; a < shapes.size(); ++a) {
        // Each shape against itself and against the next one.
        for (const std::size_t b : {a, (a + 1) % shapes.size()}) {
            const CollisionShape plain = WithoutTree(shapes[a]);
            const float reach = shapes[a].BoundingRadius() + shapes[b].BoundingRadius();
            int touching = 0, disagreeing = 0;
            constexpr int kPoses = 100;
            for (int i = 0; i < kPoses; ++i) {
                const Vec3 euler = poses.Euler();
                const Vec3 direction = EulerToMatrix(euler).Transform({1, 0, 0});
                const float distance = poses.Uniform(0, 0.8f * reach);
                const BodyState state_a = testing::Posed(direction * distance, poses.Euler());
                const BodyState state_b = testing::Posed({}, poses.Euler());
                ContactPoint walked, plainly;
                const bool found = FindPairContact(state_a, shapes[a], state_b, shapes[b], walked);
                touching += found ? 1 : 0;
                disagreeing += found != FindPairContact(state_a, plain, state_b, shapes[b], plainly) ? 1 : 0;
            }
            EXPECT_EQ(disagreeing, 0) << shapes[a].name << " against " << shapes[b].name;
            EXPECT_GT(touching, kPoses / 5) << shapes[a].name << " against " << shapes[b].name;
        }
    }
}

// The walk passes over node triangles whose crossing boxes are apart from the
// small triangle's. Every contact it lists, every bit and in order, is the
// one the walk lists trying every node triangle, for poses near the origin and
// 30 km away, where the rounding margin is widest.
TEST(DemoShapeTrees, PassingOverNodeTrianglesByTheirBoxesListsTheSameContacts) {
    const std::vector<CollisionShape> shapes = DemoShapes();
    Poses poses;
    int listed = 0;
    for (std::size_t a = 0; a < shapes.size(); ++a) {
        const CollisionShape& shape_b = shapes[(a + 3) % shapes.size()];
        CollisionShape unboxed_a = shapes[a], unboxed_b = shape_b;
        for (CollisionShape* shape : {&unboxed_a, &unboxed_b}) {
            for (BspNode& node : shape->bsp_nodes) {
                node.crossing_boxes.clear();
                node.subtree_box = BspNode{}.subtree_box;
                node.walk_bounds.clear();
            }
        }
        const float reach = shapes[a].BoundingRadius() + shape_b.BoundingRadius();
        for (const Vec3 origin : {Vec3{}, Vec3{30000.0f, -30000.0f, 500.0f}}) {
            for (int i = 0; i < 60; ++i) {
                const Vec3 direction = EulerToMatrix(poses.Euler()).Transform({1, 0, 0});
                const BodyState state_a =
                    testing::Posed(origin + direction * poses.Uniform(0, 0.7f * reach), poses.Euler());
                const BodyState state_b = testing::Posed(origin, poses.Euler());
                std::vector<ContactPoint> culled, full;
                CollectPairContacts(state_a, shapes[a], state_b, shape_b, false, culled);
                CollectPairContacts(state_a, unboxed_a, state_b, unboxed_b, false, full);
                ASSERT_EQ(ContactBits(culled), ContactBits(full))
                    << shapes[a].name << " against " << shape_b.name << " pose " << i;
                listed += static_cast<int>(full.size());
            }
        }
    }
    EXPECT_GT(listed, 1000);
}

// The terrain tests pass over the cells and triangles that lie out of the
// shape's reach. Every shape, with its tree and without, at poses near the
// ground of the demo map (its mountains give steep cells) and well above it:
// the first contact and the full list are those of the same shape without a
// reach, every bit and in order.
TEST(DemoShapeTrees, PassingOverCellsOutOfReachFindsAndListsTheSameContacts) {
    const Terrain terrain = DemoTerrain();
    const float width = static_cast<float>(terrain.nx - 1) * terrain.dx;
    const float depth = static_cast<float>(terrain.ny - 1) * terrain.dy;
    Poses poses;
    int touching = 0, listed = 0;
    for (const CollisionShape& with_tree : DemoShapes()) {
        CollisionShape mesh = WithoutTree(with_tree);
        FillTrianglePlanes(mesh);
        for (const CollisionShape* shape : {&with_tree, static_cast<const CollisionShape*>(&mesh)}) {
            ASSERT_TRUE(shape->terrain_reach.bounded) << shape->name;
            CollisionShape everywhere = *shape;
            everywhere.terrain_reach.bounded = false;
            const float r = shape->BoundingRadius();
            for (int i = 0; i < 80; ++i) {
                const float x = poses.Uniform(0, width), y = poses.Uniform(0, depth);
                const float lift = i % 4 == 0 ? poses.Uniform(r, 3 * r) : poses.Uniform(-0.5f * r, 0.5f * r);
                const BodyState state = testing::Posed({x, y, terrain.Sample(x, y).height + lift},
                                                       i % 2 == 0 ? poses.Euler() : Vec3{0, 0, poses.Uniform(0, 6)});
                ContactPoint passed, tried;
                const bool found = FindTerrainContact(state, *shape, terrain, passed);
                ASSERT_EQ(found, FindTerrainContact(state, everywhere, terrain, tried)) << shape->name << " " << i;
                ASSERT_EQ(ContactBits({passed}), ContactBits({tried})) << shape->name << " " << i;
                const std::vector<ContactPoint> list = CollectTerrainContacts(state, *shape, terrain);
                ASSERT_EQ(ContactBits(list), ContactBits(CollectTerrainContacts(state, everywhere, terrain)))
                    << shape->name << " " << i;
                touching += found ? 1 : 0;
                listed += static_cast<int>(list.size());
            }
        }
    }
    EXPECT_GT(touching, 600);
    EXPECT_GT(listed, 5000);
}

}  // namespace
}  // namespace quarrix::physics
