#include "data/exhaust_emitters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "data/shape_library.h"
#include "demo_data_folder.h"
#include "tools/demo_data/model_builder.h"
#include "tools/demo_data/shape_partition.h"

namespace quarrix::client::assets {
namespace {

using demo_data::ModelBuilder;
using demo_data::Uv;

// A rear plate of a vehicle: the square x = rear, y and z from -1 to 1, facing
// -x, its texture spanning u over y (from +y to -y) and v over z (top to bottom).
void RearPlate(ModelBuilder& builder, std::string_view texture, float rear = -3,
               std::array<Uv, 4> uv = demo_data::kFullQuad) {
    builder.Quad(texture, {rear, 1, -1}, {rear, -1, -1}, {rear, -1, 1}, {rear, 1, 1}, uv);
}

float Length(Vec3f v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST(ExhaustEmittersTest, FindsTheSpotOnARearFace) {
    ModelBuilder builder("tank_1");
    RearPlate(builder, "qvrt_backpart");
    const std::vector<ExhaustEmitter> emitters = BuildExhaustEmitters(builder.Finish());
    ASSERT_EQ(emitters.size(), 1u);
    const ExhaustEmitter& e = emitters[0];
    // The spot (100, 44) of 128: u = 0.78125 from +y, v = 0.34375 from the top.
    EXPECT_FLOAT_EQ(e.position.x, -3);
    EXPECT_FLOAT_EQ(e.position.y, 1 - 2 * 0.78125f);
    EXPECT_FLOAT_EQ(e.position.z, 1 - 2 * 0.34375f);
    EXPECT_FLOAT_EQ(e.normal.x, -1);
    EXPECT_FLOAT_EQ(e.normal.y, 0);
    // Axis a runs along u (-y), 20 texels; axis b along v (-z), 21 texels.
    EXPECT_FLOAT_EQ(e.axis_a.y, -2 * 20 / 128.0f);
    EXPECT_FLOAT_EQ(e.axis_b.z, -2 * 21 / 128.0f);
    EXPECT_FLOAT_EQ(e.size, 2 * 20 / 128.0f);
}

TEST(ExhaustEmittersTest, OnlyRearFacesOfVehiclesCount) {
    const auto count = [](const std::string& name, const std::function<void(ModelBuilder&)>& build) {
        ModelBuilder builder(name);
        build(builder);
        return BuildExhaustEmitters(builder.Finish()).size();
    };
    const auto plate = [](ModelBuilder& b) { RearPlate(b, "SC1jets"); };
    EXPECT_EQ(count("scout_2", plate), 1u);
    EXPECT_EQ(count("bomber", [](ModelBuilder& b) { RearPlate(b, "@bomber/red/blb2"); }), 1u);
    EXPECT_EQ(count("cargo", plate), 0u);
    EXPECT_EQ(count("tank_1", [](ModelBuilder& b) { RearPlate(b, "metal"); }), 0u);
    // Near the front: x not below -1.
    EXPECT_EQ(count("tank_1", [](ModelBuilder& b) { RearPlate(b, "SC1jets", -0.5f); }), 0u);
    // Facing sideways: its normal has no x part.
    EXPECT_EQ(count("tank_1",
                    [](ModelBuilder& b) {
                        b.Quad("SC1jets", {-5, -1, -1}, {-3, -1, -1}, {-3, -1, 1}, {-5, -1, 1});
                    }),
              0u);
    // All corners at one texel.
    EXPECT_EQ(count("tank_1",
                    [](ModelBuilder& b) {
                        RearPlate(b, "SC1jets", -3, {{{0.5f, 0.3f}, {0.5f, 0.3f}, {0.5f, 0.3f}, {0.5f, 0.3f}}});
                    }),
              0u);
}

TEST(ExhaustEmittersTest, ASpotOnASharedEdgeCountsOnce) {
    // Two halves of a plate meeting at u = 100/128, where the spot lies.
    ModelBuilder builder("tank_2");
    const float split = 1 - 2 * (100 / 128.0f);
    const float u = 100 / 128.0f;
    builder.Quad("qvrt_backpart", {-3, 1, -1}, {-3, split, -1}, {-3, split, 1}, {-3, 1, 1},
                 {{{0, 1}, {u, 1}, {u, 0}, {0, 0}}});
    builder.Quad("qvrt_backpart", {-3, split, -1}, {-3, -1, -1}, {-3, -1, 1}, {-3, split, 1},
                 {{{u, 1}, {1, 1}, {1, 0}, {u, 0}}});
    EXPECT_EQ(BuildExhaustEmitters(builder.Finish()).size(), 1u);
}

TEST(ExhaustEmittersTest, MirroredRotationsGiveMirroredAxes) {
    ModelBuilder builder("bomber");
    RearPlate(builder, "qvblu_exhast");
    const std::vector<ExhaustEmitter> emitters = BuildExhaustEmitters(builder.Finish());
    ASSERT_EQ(emitters.size(), 3u);             // the three spots of the texture
    const ExhaustEmitter& left = emitters[0];   // rotation 35
    const ExhaustEmitter& right = emitters[1];  // rotation -35
    EXPECT_FLOAT_EQ(left.axis_a.y, right.axis_a.y);
    EXPECT_FLOAT_EQ(left.axis_a.z, -right.axis_a.z);
    EXPECT_FLOAT_EQ(left.axis_b.y, -right.axis_b.y);
    EXPECT_FLOAT_EQ(left.axis_b.z, right.axis_b.z);
    EXPECT_NE(left.axis_a.z, 0);
    EXPECT_FLOAT_EQ(Length(left.axis_a), 2 * 11 / 128.0f);
}

TEST(ExhaustEmittersTest, TheCacheKeepsEachShapesEmitters) {
    quarrix::test::TempDir dir;
    ModelBuilder builder("tank_1");
    RearPlate(builder, "qvrt_backpart");
    const Shape tank = builder.Finish();
    test::WriteDataFolder(dir.Path(), {},
                          {{"tank_1", demo_data::EncodePartitionedShape(tank)}});
    ShapeLibrary library(dir.Path());
    const Palette palette = demo_data::DemoPalette();
    BitmapLibrary bitmaps;
    const auto& emitters = library.Emitters().Get(library, "tank_1", palette, bitmaps);
    EXPECT_EQ(emitters.size(), 1u);
    EXPECT_EQ(&library.Emitters().Get(library, "tank_1", palette, bitmaps), &emitters);
    const auto& none = library.Emitters().Get(library, "cargo", palette, bitmaps);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(&library.Emitters().Get(library, "cargo", palette, bitmaps), &none);

    // The form that takes a loaded world finds the same cached list.
    WorldAssets world;
    world.palette = palette;
    EXPECT_EQ(&library.Emitters().Get("tank_1", world), &emitters);
    ShapeLibrary fresh(dir.Path());
    EXPECT_EQ(fresh.Emitters().Get("tank_1", world).size(), 1u);
    EXPECT_TRUE(world.bitmaps.Contains("qvrt_backpart"));
}

}  // namespace
}  // namespace quarrix::client::assets
