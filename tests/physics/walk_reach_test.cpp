#include "physics/walk_reach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/contact_fixtures.h"

namespace quarrix::physics {
namespace {

// One BSP node in the plane z = 0 (its first triangle) holding a second
// triangle (0,0,g), (1,0,g), (0,1,g + z): its edge from p0 to p2 climbs z
// off the node's plane, all of it lies g above. In the shape's frame h = |z|
// and the shortest edge is 1, so CrossingBox bounds it while 4·|z| ≤ 0.999.
CollisionShape TiltedNode(float z, float g) {
    CollisionShape shape;
    shape.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, g}, {1, 0, g}, {0, 1, g + z}};
    shape.triangles = {{0, 1, 2}, {3, 4, 5}};
    shape.min = {0, 0, std::min(0.0f, g)};
    shape.max = {1, 1, std::max(0.0f, g + z)};
    BspNode node;
    node.triangles = {0, 1};
    shape.bsp_nodes = {node};
    FillTrianglePlanes(shape);
    return shape;
}

// The small shape in the big body's frame, as the pair walk moves it.
struct Moved {
    WalkReachFrame frame;
    Mat3 rotation;
    Vec3 offset;

    Moved(const BodyState& big, const BodyState& small, const CollisionShape& small_shape,
          const CollisionShape& big_shape)
        : rotation(RelativeRotation(big.orientation, small.orientation)),
          offset(big.orientation.TransformTransposed(small.position - big.position)) {
        const double largest = WalkCoordinateBound(rotation, offset, small_shape, big_shape);
        frame = MakeWalkReachFrame(rotation, offset, largest, largest * 0x1p-16 + 0.001);
    }

    Vec3 Point(const Vec3& p) const { return rotation.Transform(p) + offset; }

    // Triangle k of the node with the node's plane, in the big frame.
    TrianglePlane Triangle(const CollisionShape& shape, const BspNode& node, std::size_t k) const {
        const TrianglePlane first = ShapeTriangle(shape, node.triangles.front());
        const Vec3 normal = rotation.Transform(first.normal);
        const TriangleIndices& t = shape.triangles[node.triangles[k]];
        return {Point(shape.vertices[t[0]]),
                Point(shape.vertices[t[1]]),
                Point(shape.vertices[t[2]]),
                normal,
                node.triangles[k],
                -Dot(normal, Point(first.p0)),
                true};
    }
};

bool Holds(const Bounds& outer, const Bounds& inner) {
    return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
           outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
}

const CollisionShape& BigShape() {
    static const CollisionShape big = testing::BspBox({-4, -4, -4}, {4, 4, 4});
    return big;
}

std::vector<std::pair<BodyState, BodyState>> Poses() {
    return {{testing::Posed({0, 0, 0}), testing::Posed({0, 0, 0})},
            {testing::Posed({1, 2, 3}, {0.3f, -0.2f, 1.1f}), testing::Posed({2.5f, 1, 2}, {-0.7f, 0.4f, 2.9f})},
            {testing::Posed({30000, -30000, 500}, {0.1f, 0.2f, -2.0f}),
             testing::Posed({30003, -29998, 501}, {1.3f, -0.9f, 0.5f})}};
}

// The width stands in for CrossingBox where the tilt leaves room for every
// rounding, and is refused up to and past the tilt where CrossingBox gives
// up: 4·|z| = 0.999 (z = 0.24975) still bounds there, so no rounding of a
// pose can tip a triangle the width covers.
TEST(WalkReach, TheWidthHoldsCrossingBoxAndStopsShortOfSlivers) {
    struct Case {
        float z, g;
        bool bounded;  // whether the width is given in every pose
    };
    const Case cases[] = {{0.0f, 0.0f, true},       {0.0f, 0.5f, true},       {-0.1f, 0.0f, true},
                          {0.2497f, 0.25f, true},   {0.249749f, 0.0f, false}, {0.24975f, 0.0f, false},
                          {-0.24975f, 0.0f, false}, {0.3f, 0.0f, false},      {4.0f, 0.0f, false}};
    for (const Case& c : cases) {
        const CollisionShape shape = TiltedNode(c.z, c.g);
        const BspNode& node = shape.bsp_nodes.front();
        ASSERT_EQ(node.walk_bounds.size(), 2u);
        for (const auto& [big, small] : Poses()) {
            const Moved moved(big, small, shape, BigShape());
            ASSERT_TRUE(moved.frame.ready);
            for (std::size_t k = 0; k < 2; ++k) {
                const TrianglePlane tri = moved.Triangle(shape, node, k);
                const double width = WalkReachWidth(node.walk_bounds[k], moved.frame);
                const Bounds box = CrossingBox(tri, 2.0 * moved.frame.margin);
                const std::string where = "z " + std::to_string(c.z) + " g " + std::to_string(c.g) + " at " +
                                          std::to_string(big.position.x) + " triangle " + std::to_string(k);
                if (k == 0 || c.bounded) {
                    ASSERT_GE(width, 0.0) << where;
                } else {
                    EXPECT_LT(width, 0.0) << where;
                }
                if (width >= 0.0) {
                    EXPECT_TRUE(Holds(WalkReachBox(tri, width), box)) << where;
                }
            }
        }
    }
}

// A box slid past the node along each axis: the node is said to be apart from
// it only once both triangles' crossing boxes are.
TEST(WalkReach, ANodeIsApartOnlyWhenEveryReachIs) {
    const CollisionShape shape = TiltedNode(0.2f, 0.3f);
    const BspNode& node = shape.bsp_nodes.front();
    int apart = 0, steps = 0;
    for (const auto& [big, small] : Poses()) {
        const Moved moved(big, small, shape, BigShape());
        Bounds reach[2];
        for (std::size_t k = 0; k < 2; ++k)
            reach[k] = CrossingBox(moved.Triangle(shape, node, k), 2.0 * moved.frame.margin);
        const Vec3 low = ComponentMin(reach[0].min, reach[1].min), high = ComponentMax(reach[0].max, reach[1].max);
        for (int axis = 0; axis < 3; ++axis) {
            for (const float side : {-1.0f, 1.0f}) {
                // From overlapping by 0.5 to 0.5 clear, in steps of 1/256.
                for (int i = -128; i <= 128; ++i) {
                    const float gap = static_cast<float>(i) / 256.0f;
                    TriangleBox box{low, high};
                    float* lo = axis == 0 ? &box.min.x : (axis == 1 ? &box.min.y : &box.min.z);
                    float* hi = axis == 0 ? &box.max.x : (axis == 1 ? &box.max.y : &box.max.z);
                    const float edge = side > 0 ? *hi : *lo;
                    if (side > 0) {
                        *lo = edge + gap;
                        *hi = edge + gap + 1.0f;
                    } else {
                        *hi = edge - gap;
                        *lo = edge - gap - 1.0f;
                    }
                    const bool meets =
                        BoundsMayMeet(reach[0], {box.min, box.max}) || BoundsMayMeet(reach[1], {box.min, box.max});
                    const bool node_apart = WalkNodeApart(node, moved.frame, box);
                    EXPECT_FALSE(meets && node_apart) << "axis " << axis << " side " << side << " gap " << gap;
                    apart += node_apart ? 1 : 0;
                    ++steps;
                }
            }
        }
    }
    // Well clear of the reaches the node is passed over.
    EXPECT_GT(apart, steps / 4);
}

}  // namespace
}  // namespace quarrix::physics
