/*
 * Tests scatter placement over a land grid, the choice of scatter kind from slope and a hash
 * value, the shared scatter shapes and generated textures, and GroundPose fitting a pose to
 * terrain. Each test builds a world with test::FlatWorld, flat or with given heights, and runs
 * Scene::AddScatter or the free functions on it. Expected instance fields, texture registrations
 * and pose values are worked out by hand from the hash, the grid and the density.
 */
#include "scene/scatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"
#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

TEST(ScatterTest, OneCandidateOnAFourByFourGrid) {
    // h = (1 x 73856093) xor (1 x 19349663) = 88192194: 194 / 1000 passes 0.2,
    // n = (h >> 6) mod 100 = 3 makes a tuft at 1.12 and 1.31 cells, heading 265.
    EXPECT_EQ(73856093u ^ 19349663u, 88192194u);
    // Every height is 5, so the tuft's z must come out as exactly 5.
    const assets::WorldAssets world = test::FlatWorld(4, 4, 30, std::vector<float>(16, 5.0f));
    Scene scene;
    // The hash fraction 0.194 is just under a density of 0.2, so this single candidate is kept.
    scene.AddScatter(world.land, 0.2f);
    ASSERT_EQ(scene.instances.size(), 1u);
    const ModelInstance& tuft = scene.instances[0];
    EXPECT_EQ(tuft.geometry, ScatterModel("grass_tuft").geometry);
    // 1.12 cells of 10 units gives 11.2, built as the 0.12 fraction of a cell plus the candidate
    // cell's offset of 10.
    EXPECT_EQ(tuft.position.x, 12.0f * 0.01f * 10.0f + 10.0f);
    EXPECT_EQ(tuft.position.y, 31.0f * 0.01f * 10.0f + 10.0f);
    EXPECT_EQ(tuft.position.z, 5.0f);
    // The heading of 265 is in degrees and is stored in radians through the factor 0.017453292.
    EXPECT_EQ(tuft.rotation.z, 265.0f * 0.017453292f);
    EXPECT_EQ(tuft.rotation.x, 0.0f);
    // Scatter instances have no team (-1), are not units and are always fogged.
    EXPECT_EQ(tuft.team, -1);
    EXPECT_EQ(tuft.unit, 0);
    EXPECT_EQ(tuft.fogged, 1);
    // All four scatter textures are registered even though only a tuft was placed.
    for (std::string_view name : {kTuftTexture, kShrubTexture, kPebbleTexture, kRockTexture}) {
        EXPECT_TRUE(scene.composite_textures.Contains(name)) << name;
    }

    // Density 0 registers nothing; density 1 takes every candidate.
    Scene none;
    none.AddScatter(world.land, 0.0f);
    EXPECT_TRUE(none.instances.empty());
    EXPECT_TRUE(none.composite_textures.Empty());
    // An 11 x 8 grid at density 1 shows which cells become candidates: three columns times two
    // rows.
    const assets::WorldAssets wide = test::FlatWorld(11, 8, 100);
    Scene all;
    all.AddScatter(wide.land, 1.0f);
    EXPECT_EQ(all.instances.size(), 3u * 2u);  // columns 1, 4, 7 and rows 1, 4
    // Small grids get the textures but no candidates.
    Scene small;
    // A grid only 3 cells wide yields no candidates, yet all four textures are still registered.
    small.AddScatter(test::FlatWorld(3, 9, 10).land, 1.0f);
    EXPECT_TRUE(small.instances.empty());
    EXPECT_EQ(small.composite_textures.Size(), 4u);
}

TEST(ScatterTest, KindsFollowTheSlope) {
    struct Row {
        float slope;
        std::uint32_t n;
        std::string_view kind;
    };
    // Each pair of rows sits on a boundary of the kind table. At slope 0, n 64 and 65 split tuft
    // from pebble, and 84 and 85 split pebble from shrub. At 0.35, n 49 and 50 split pebble from
    // boulder. At 0.85, pebble holds for both n 55 and 99.
    const Row rows[] = {
        {0.0f, 0, "grass_tuft"},  {0.0f, 64, "grass_tuft"}, {0.0f, 65, "pebble"},  {0.34f, 84, "pebble"},
        {0.0f, 85, "shrub"},      {0.35f, 49, "pebble"},    {0.35f, 50, "boulder"}, {0.64f, 74, "boulder"},
        {0.5f, 75, "shrub"},      {0.65f, 54, "boulder"},   {0.85f, 55, "pebble"},  {0.85f, 99, "pebble"},
    };
    for (const Row& row : rows) EXPECT_EQ(ScatterKind(row.slope, row.n), row.kind) << row.slope << " " << row.n;

    // A flat map places only tufts, pebbles and shrubs.
    Scene flat;
    // A 64 x 64 flat grid at density 1 gives many slope-0 candidates, and the table never yields a
    // boulder at slope 0.
    flat.AddScatter(test::FlatWorld(64, 64, 1000).land, 1.0f);
    ASSERT_FALSE(flat.instances.empty());
    for (const ModelInstance& instance : flat.instances) {
        EXPECT_NE(instance.geometry, ScatterModel("boulder").geometry);
    }
}

TEST(ScatterTest, SteepCandidatesAreSkipped) {
    // Candidate (1, 1) of a 4 x 4 grid with cells of 10: a rise of 8.5 over a
    // cell is slope 0.85 and placed (n = 3: a boulder); 8.6 is skipped.
    for (const auto& [rise, placed] : {std::pair{8.5f, true}, std::pair{8.6f, false}}) {
        std::vector<float> heights(16, 0.0f);
        // Columns 2 and 3 of every row are raised, so the ground steps up by the rise between
        // columns 1 and 2, beside the candidate.
        for (int r = 0; r < 4; ++r) heights[r * 4 + 2] = rise, heights[r * 4 + 3] = rise;
        Scene scene;
        // Density and grid match the first test, so the hash passes the same way and only the
        // slope decides whether the candidate is placed.
        scene.AddScatter(test::FlatWorld(4, 4, 30, heights).land, 0.2f);
        ASSERT_EQ(scene.instances.size(), placed ? 1u : 0u) << rise;
        if (placed) {
            EXPECT_EQ(scene.instances[0].geometry, ScatterModel("boulder").geometry);
        }
    }
}

TEST(ScatterTest, ModelsAndTextures) {
    // Every name but the three rocks and the shrub is the tuft, compared exactly.
    EXPECT_EQ(&ScatterModel("rock"), &ScatterModel("grass_tuft"));
    EXPECT_EQ(&ScatterModel(""), &ScatterModel("grass_tuft"));
    // The name match is case-sensitive: "Pebble" falls back to the tuft.
    EXPECT_EQ(&ScatterModel("Pebble"), &ScatterModel("grass_tuft"));
    EXPECT_NE(&ScatterModel("pebble"), &ScatterModel("boulder"));

    const assets::Shape& tuft = ScatterModel("grass_tuft");
    EXPECT_EQ(tuft.name, "scatter_grass");
    EXPECT_EQ(tuft.texture_names, std::vector<std::string>{"@foliage/tuft"});
    // The tuft is 12 vertices and 12 faces; vertex 3 gives the blade height, 2.0 here.
    ASSERT_EQ(tuft.primary_mesh.vertices.size(), 12u);
    ASSERT_EQ(tuft.primary_mesh.faces.size(), 12u);
    EXPECT_EQ(tuft.primary_mesh.vertices[1].x, 1.2f);  // blade 0: (p, q, 0) with p = 1.2
    EXPECT_EQ(tuft.primary_mesh.vertices[3].z, 2.0f);
    // The shrub uses the same vertex layout with a lower top of 1.6.
    EXPECT_EQ(ScatterModel("shrub").primary_mesh.vertices[3].z, 1.6f);

    const assets::Shape& pebble = ScatterModel("pebble");
    EXPECT_EQ(pebble.name, "scatter_pebble");
    ASSERT_EQ(pebble.primary_mesh.vertices.size(), 8u);
    ASSERT_EQ(pebble.primary_mesh.faces.size(), 12u);
    // The rim vertex's x is its radius, 0.85, scaled by 0.55.
    EXPECT_EQ(pebble.primary_mesh.vertices[2].x, 0.85f * 0.55f);  // rim 0: radius (0 + 0.85) x 0.55
    EXPECT_FLOAT_EQ(pebble.primary_mesh.vertices[2].z, -0.05f);
    const assets::ShapeFace& top = pebble.primary_mesh.faces[2];  // k = 1: (0), (3), (4)
    EXPECT_EQ(top.corners[1].vertex_index, 3);
    // Face corners carry u values built as 0.15 per step plus 0.1; corner 1 is at step 1.
    EXPECT_EQ(top.corners[1].u, 0.15f * 1.0f + 0.1f);
    EXPECT_EQ(top.corners[2].vertex_index, 4);
    const assets::Shape& boulder = ScatterModel("boulder");
    ASSERT_EQ(boulder.primary_mesh.vertices.size(), 10u);
    EXPECT_EQ(boulder.primary_mesh.faces.size(), 16u);
    EXPECT_EQ(boulder.primary_mesh.vertices[0].z, 1.8f);

    // Tuft texel at row 63, column 32: d is about 0.016, below 0.105.
    const assets::Bitmap tuftTexture = BuildScatterTexture(kTuftTexture);
    ASSERT_EQ(tuftTexture.levels.size(), 1u);
    EXPECT_EQ(tuftTexture.levels[0].width, 64u);
    EXPECT_TRUE(tuftTexture.index_levels.empty());
    EXPECT_TRUE(tuftTexture.transparent);
    // Pixels pack red in the lowest byte and alpha in the highest, so 0xFF2D7823 is red 35, green
    // 120, blue 45.
    EXPECT_EQ(tuftTexture.levels[0].pixels[63 * 64 + 32], 0xFF2D7823u);  // 35, 120, 45, 255
    EXPECT_EQ(tuftTexture.levels[0].pixels[0], 0u);                      // s = 0 is outside the blades
    EXPECT_FALSE(BuildScatterTexture(kRockTexture).transparent);
    // Both stone textures are fully opaque: every texel has alpha 255.
    for (std::string_view name : {kPebbleTexture, kRockTexture}) {
        const assets::Bitmap stone = BuildScatterTexture(name);
        for (std::uint32_t pixel : stone.levels[0].pixels) EXPECT_EQ(pixel >> 24, 255u) << name;
    }
    // Pebble texel (0, 0): g = 0, w = (0 - 0.5) x 40 + 115 = 95: 83, 89, 95.
    EXPECT_EQ(BuildScatterTexture(kPebbleTexture).levels[0].pixels[0], 0xFF5F5953u);
}

TEST(ScatterTest, GroundPoseFitsTheSlope) {
    // The two tilt values 0.3 and 0.2 are flattened to 0 on level ground, while the yaw of 1 is
    // kept.
    ScenePose flat{50, 50, 0, 0.3f, 0.2f, 1.0f};
    const ScenePose fitted = GroundPose(test::FlatWorld(11, 11, 100, std::vector<float>(121, 7.0f)).land, flat);
    EXPECT_EQ(fitted.roll, 0.0f);
    EXPECT_EQ(fitted.pitch, 0.0f);
    EXPECT_EQ(fitted.yaw, 1.0f);
    // The pose rests 4 above the ground height of 7.
    EXPECT_EQ(fitted.z, 11.0f);
    EXPECT_EQ(flat.z, 11.0f);  // the pose passed in is updated

    // Rising 1 per unit along the heading (+y at heading 0): 45 degrees up.
    std::vector<float> ramp;
    for (int r = 0; r < 11; ++r) {
        // The height grows by 10 with each grid row, which the test's own comment reads as a rise
        // of 1 per unit along +y.
        for (int c = 0; c < 11; ++c) ramp.push_back(10.0f * static_cast<float>(r));
    }
    ScenePose climb{50, 50, 0, 0, 0, 0};
    GroundPose(test::FlatWorld(11, 11, 100, ramp).land, climb);
    // At heading 0 the climb along +y shows up as roll, not pitch: atan2(1, 1), or 45 degrees.
    EXPECT_FLOAT_EQ(climb.roll, static_cast<float>(std::atan2(1.0, 1.0)));
    EXPECT_EQ(climb.pitch, 0.0f);
    // The ground height at y = 50 is 50, and the lift of 4 is divided by the cosine of the
    // 45-degree tilt.
    EXPECT_FLOAT_EQ(climb.z, 50.0f + 4.0f / static_cast<float>(std::cos(std::atan2(1.0, 1.0))));
}

}  // namespace
}  // namespace quarrix::client
