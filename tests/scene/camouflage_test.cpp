#include "scene/camouflage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "renderer/math3d.h"
#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

// A 5 x 5 land over 40 x 40, every cell tag 0, whose composite is one colour.
class CamouflageTest : public testing::Test {
protected:
    CamouflageTest() : world_(test::FlatWorld(5, 5, 40, std::vector<float>(25, 10.0f))) {
        world_.palette[0] = 0xFF336699u;  // red 0x99, green 0x66, blue 0x33
        world_.bitmaps.Insert("tex0", test::UniformBitmap(6, 0, world_.palette));
        scene_ = Scene(world_, {});
        box_.name = "box";
        box_.texture_names = {"t"};
        box_.primary_mesh.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 2}};
        box_.primary_mesh.faces = {{0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
    }
    ModelInstance& Place(float x, float y, float z) {
        scene_.instances.clear();
        scene_.AddModelInstance(box_, {x, y, z, 0, 0, 0}, -1, true, true);
        return scene_.instances.back();
    }

    assets::WorldAssets world_;
    Scene scene_;
    assets::Shape box_;
};

TEST_F(CamouflageTest, LevelRisesLandedAndFallsInFlight) {
    CamouflageState state;
    ModelInstance& vehicle = Place(20, 20, 10);
    const float r = 0x99 / 255.0f, g = 0x66 / 255.0f, b = 0x33 / 255.0f;

    // One second counts as a quarter: +0.1, and the colour snaps to the ground's.
    UpdateAdaptiveCamouflage(state, vehicle, world_, scene_, 1.0f, true);
    EXPECT_FLOAT_EQ(state.level, 0.1f);
    EXPECT_FLOAT_EQ(state.red, r);
    EXPECT_FLOAT_EQ(state.green, g);
    EXPECT_FLOAT_EQ(state.blue, b);
    EXPECT_EQ(vehicle.camouflage, (std::array<float, 4>{state.red, state.green, state.blue, state.level}));

    // Later updates blend by 1 - exp(-3 t).
    state.red = 0.0f;
    UpdateAdaptiveCamouflage(state, vehicle, world_, scene_, 0.25f, true);
    EXPECT_FLOAT_EQ(state.level, 0.2f);
    EXPECT_NEAR(state.red, r * (1.0 - std::exp(-0.75)), 1e-6);

    // In flight: -0.25 per (limited) second, the colour kept.
    const float red = state.red;
    UpdateAdaptiveCamouflage(state, vehicle, world_, scene_, 1.0f, false);
    EXPECT_FLOAT_EQ(state.level, 0.0f);
    EXPECT_EQ(state.red, red);
    EXPECT_EQ(vehicle.camouflage[3], 0.0f);

    // Off the map it falls even while active.
    state.level = 0.5f;
    ModelInstance& away = Place(-1, 20, 10);
    UpdateAdaptiveCamouflage(state, away, world_, scene_, 0.1f, true);
    EXPECT_FLOAT_EQ(state.level, 0.4f);
}

TEST_F(CamouflageTest, LandedWhenTheLowestPointIsNearTheGround) {
    struct Row {
        float z;  // the box's lowest point is at z
        bool landed;
    };
    for (const Row& row : {Row{11.5f, false}, Row{11.0f, true}, Row{10.0f, true}, Row{8.0f, true}, Row{7.9f, false}}) {
        EXPECT_EQ(IsVehicleLanded(Place(20, 20, row.z), world_.land), row.landed) << row.z;
    }
    assets::LandGrid thin = world_.land;
    thin.width = 1;
    EXPECT_FALSE(IsVehicleLanded(Place(20, 20, 10), thin));
}

// Against the plain rule (the lowest of all points within 2 below and 1
// above the ground under it), over poses of a many-cornered model on and off
// a bumpy land, tilted and turned.
TEST_F(CamouflageTest, LandedAgreesWithTheLowestPointOfAllOverManyPoses) {
    std::vector<float> heights(25);
    for (std::size_t k = 0; k < heights.size(); ++k) heights[k] = 10.0f + 3.0f * std::sin(1.7f * static_cast<float>(k));
    const assets::WorldAssets bumpy = test::FlatWorld(5, 5, 40, heights);
    std::uint32_t state = 11;
    const auto uniform = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    assets::Shape model = box_;
    model.name = "rock";
    model.primary_mesh.vertices.clear();
    for (int k = 0; k < 24; ++k) {
        model.primary_mesh.vertices.push_back({uniform(-3, 3), uniform(-3, 3), uniform(-1, 2)});
    }
    const auto plainRule = [&](const ModelInstance& instance) {
        const ge::renderer::Matrix3 rotation =
            ge::renderer::EulerRotation({instance.rotation.x, instance.rotation.y, instance.rotation.z});
        float lowest = 1e30f;
        for (const Vec3f& v : instance.geometry->positions) {
            const ge::renderer::environment::Vector r = ge::renderer::Rotate(rotation, {v.x, v.y, v.z});
            const float x = r.x + instance.position.x;
            const float y = r.y + instance.position.y;
            lowest = std::min(lowest, r.z + instance.position.z - bumpy.land.HeightAt(x, y));
        }
        return lowest >= -2.0f && lowest <= 1.0f;
    };
    int landed = 0;
    constexpr int kPoses = 3000;
    for (int k = 0; k < kPoses; ++k) {
        const float x = uniform(-10, 50);
        const float y = uniform(-10, 50);
        const float tilt = k % 3 == 0 ? 1.5f : 0.2f;
        scene_.instances.clear();
        scene_.AddModelInstance(model,
                                {x, y, bumpy.land.HeightAt(x, y) + uniform(-3, 5), uniform(-tilt, tilt),
                                 uniform(-tilt, tilt), uniform(-3.2f, 3.2f)},
                                -1, true, true);
        const ModelInstance& instance = scene_.instances.back();
        const bool expected = plainRule(instance);
        landed += expected ? 1 : 0;
        ASSERT_EQ(IsVehicleLanded(instance, bumpy.land), expected) << "pose " << k;
    }
    EXPECT_GT(landed, kPoses / 10);
    EXPECT_LT(landed, kPoses * 9 / 10);
}

TEST_F(CamouflageTest, TerrainColourAveragesNearbyCellsNearerFirst) {
    const ModelInstance& vehicle = Place(20, 20, 10);
    const std::array<float, 3> plain = SampleTerrainColor(vehicle, world_, scene_, {}, {}, true);
    EXPECT_FLOAT_EQ(plain[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(plain[2], 0x33 / 255.0f);

    // Lit through a shade table: row = the grid's brightness (flat land: 29 inside).
    std::vector<std::uint32_t> table(32768, 0xFF000000u);
    for (std::uint32_t row = 0; row < 128; ++row) table[row * 256] = 0xFF000000u | row;  // red = row
    const std::array<float, 3> lit = SampleTerrainColor(vehicle, world_, scene_, table, {}, true);
    EXPECT_FLOAT_EQ(lit[0], 29.0f / 255.0f);
    const std::array<float, 3> flat = SampleTerrainColor(vehicle, world_, scene_, table, {}, false);
    EXPECT_FLOAT_EQ(flat[0], 32.0f / 255.0f);  // row 32.5 without static lighting

    // Another cell colour on one side: the centre weighs 1, corners 1/9.
    assets::WorldAssets split = world_;
    split.land.cell_tags = std::vector<std::int32_t>(16, 0);
    split.land.terrain_tags.push_back({{{"tex1", 0, {}}}, 0, 1});
    split.bitmaps.Insert("tex1", test::UniformBitmap(6, 1, split.palette));
    for (int row = 0; row < 4; ++row) split.land.cell_tags[static_cast<std::size_t>(row * 4 + 3)] = 1;
    const Scene splitScene(split, {});
    ModelInstance far = vehicle;
    far.position = {20, 20, 10};
    const std::array<float, 3> mixed = SampleTerrainColor(far, split, splitScene, {}, {}, true);
    EXPECT_FLOAT_EQ(mixed[0], 0x99 / 255.0f);  // the samples reach x 20 +- 2.4: all in tag 0 cells
    far.position = {29, 20, 10};
    const std::array<float, 3> edge = SampleTerrainColor(far, split, splitScene, {}, {}, true);
    EXPECT_LT(edge[0], 0x99 / 255.0f);  // part of the footprint lies on tag 1 (palette 1)
    EXPECT_GT(edge[0], (split.palette[1] & 0xFFu) / 255.0f);

    assets::WorldAssets none = world_;
    none.land.extent_x = 0;
    EXPECT_EQ(SampleTerrainColor(vehicle, none, scene_, {}, {}, true), (std::array<float, 3>{}));
}

}  // namespace
}  // namespace quarrix::client
