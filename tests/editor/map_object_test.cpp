// Map objects: the kinds table and grounding on known lands.
#include "editor/map_object.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor_fixtures.h"
#include "scene/scatter.h"

namespace quarrix::client {
namespace {

using test::SmallLand;

// A box model of the given half sides standing on z = 0.
assets::Shape BoxModel(const std::string& name, float hx, float hy, float top) {
    assets::Shape shape;
    shape.name = name;
    for (int corner = 0; corner < 8; ++corner) {
        shape.primary_mesh.vertices.push_back(
            {(corner & 1) ? hx : -hx, (corner & 2) ? hy : -hy, (corner & 4) ? top : 0.0f});
    }
    return shape;
}

TEST(MapObjectKinds, TokensNameTheRowsAndCargoTakesTheLastTwelve) {
    const std::vector<MapObjectKind>& kinds = MapObjectKinds();
    ASSERT_EQ(kinds.size(), 25u);
    std::string tokens;
    for (const MapObjectKind& k : kinds) tokens += std::string(k.token) + " ";
    EXPECT_EQ(tokens, "e f r S s g E L p o d b u ce cf cr ch cs cg cM cL cp co cd cb ");
    for (std::uint32_t row = 13; row < 25; ++row) EXPECT_EQ(kinds[row].unit_kind, 19) << row;
    EXPECT_EQ(kinds[12].unit_kind, 20);
    EXPECT_EQ(kinds[5].unit_kind, 30);
    EXPECT_EQ(MapObjectKindName(3), "Shield");
    EXPECT_EQ(MapObjectKindName(5), "Gun Turret");
    EXPECT_EQ(MapObjectKindName(16), "Shield Cargo");
    EXPECT_THROW(MapObjectKindName(25), std::out_of_range);
}

TEST(MapObjectGround, LiftsTheFootprintClearOfASlope) {
    // z = x / 4 over 40 x 40: the box's low side must clear the ground at its high side.
    std::vector<float> heights(41 * 41);
    for (std::uint32_t j = 0; j < 41; ++j) {
        for (std::uint32_t i = 0; i < 41; ++i) heights[j * 41 + i] = static_cast<float>(i) / 4.0f;
    }
    const assets::LandGrid land = SmallLand(41, 41, 40.0f, 40.0f, heights);
    const assets::Shape box = BoxModel("cargo", 2.0f, 2.0f, 3.0f);

    MapObject object;
    object.x = 20.0f;
    object.y = 20.0f;
    object.ground_offset = 1.0f;
    EXPECT_TRUE(object.Ground(land, box));
    // Pitch follows the slope: -atan2(front - back, 6) with front - back = 6 / 4.
    EXPECT_FLOAT_EQ(object.pitch, static_cast<float>(-std::atan2(1.5, 6.0)));
    EXPECT_NEAR(object.roll, 0.0f, 1e-6);
    // The highest ground under the tilted footprint less the footprint's own
    // height there, then 0.25 and the offset.
    float lift = -1e30f;
    const float c = std::cos(object.pitch);
    const float s = std::sin(object.pitch);
    for (float px : {-2.0f, 2.0f}) {
        const float wx = c * px;  // Ry(pitch) x (px, 0, 0)
        const float wz = -s * px;
        lift = std::max(lift, (20.0f + wx) / 4.0f - wz);
    }
    EXPECT_NEAR(object.z, lift + 0.25f + 1.0f, 1e-4);

    // Ungrounded: left as it is. Outside the map: unchanged and false.
    MapObject loose = object;
    loose.grounded = false;
    loose.z = 99.0f;
    EXPECT_TRUE(loose.Ground(land, box));
    EXPECT_EQ(loose.z, 99.0f);
    MapObject outside = object;
    outside.x = -0.5f;
    outside.z = 7.0f;
    EXPECT_FALSE(outside.Ground(land, box));
    EXPECT_EQ(outside.z, 7.0f);
    EXPECT_FALSE(object.Ground(land, assets::Shape{}));  // no vertices
}

TEST(MapObjectGround, AFootprintOverTheEdgeIsReportedButStillLifted) {
    const assets::LandGrid land = SmallLand(11, 11, 100.0f, 100.0f, std::vector<float>(121, 5.0f));
    const assets::Shape box = BoxModel("cargo", 3.0f, 3.0f, 3.0f);
    MapObject edge;
    edge.x = 1.0f;
    edge.y = 50.0f;
    EXPECT_FALSE(edge.Ground(land, box));
    EXPECT_FLOAT_EQ(edge.z, 5.25f);
    MapObject inside = edge;
    inside.x = 3.0f;  // the box's left side on the edge exactly
    EXPECT_TRUE(inside.Ground(land, box));
}

TEST(MapObjectGround, AShieldModelTakesTheScenesGroundPose) {
    std::vector<float> heights(41 * 41);
    for (std::uint32_t j = 0; j < 41; ++j) {
        for (std::uint32_t i = 0; i < 41; ++i) heights[j * 41 + i] = static_cast<float>(j) / 2.0f;
    }
    const assets::LandGrid land = SmallLand(41, 41, 40.0f, 40.0f, heights);
    MapObject shield;
    shield.x = 20.0f;
    shield.y = 20.0f;
    shield.yaw = 0.3f;
    shield.ground_offset = 2.0f;
    EXPECT_TRUE(shield.Ground(land, BoxModel("shield_2", 1.0f, 1.0f, 1.0f)));
    ScenePose expected{20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.3f};
    GroundPose(land, expected);
    EXPECT_EQ(shield.roll, expected.roll);
    EXPECT_EQ(shield.pitch, expected.pitch);
    EXPECT_EQ(shield.z, expected.z + 2.0f);
    EXPECT_FALSE(shield.Ground(land, BoxModel("shield_2", 30.0f, 1.0f, 1.0f)));  // reaches past the edges
}

}  // namespace
}  // namespace quarrix::client
