// The editable map: the "state" lines, decoration seeding and terrain
// picking.
#include "editor/editable_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "editor/editor_fixtures.h"

namespace quarrix::client {
namespace {

using test::SmallLand;

// Builds count copies of line, used to reach and to pass the 4096-object limit.
std::string Repeat(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

TEST(EditableMapState, LinesBecomeObjectsOrAreKept) {
    EditableMap map;
    // Lines whose first token names an object kind become objects, whether led by spaces, followed
    // by extra words, or with a cargo letter standing alone or joined to "c"; comments,
    // spaces-only, unknown and bare lines are kept as text, and the empty line is dropped.
    map.ReadState(
        "S1 0 0 0 0 0 0 1\n"
        "# a comment\n"
        "\n"
        "   \n"
        "x 1 2 3\n"
        "  g 2 10.5 -20 3 0.1 0.2 0.3 0 trailing words\n"
        "c e 1 1 2 3 0 0 0 1\n"
        "ce 0 4 5 6 0 0 0 1\n"
        "cM 2 7 8 9 0 0 1.5 1\n"
        "c\n"
        "E 0 1 1 1 0 0 0 7");  // the last line without a line feed counts
    ASSERT_EQ(map.objects.size(), 6u);
    // Expected per object in the order the lines were read; the second token sets the team.
    const std::uint32_t kinds[] = {3, 5, 13, 13, 19, 6};
    const std::int32_t teams[] = {1, 2, 1, 0, 2, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(map.objects[i].kind, kinds[i]) << i;
        EXPECT_EQ(map.objects[i].team, teams[i]) << i;
        EXPECT_FALSE(map.objects[i].grounded) << i;
        EXPECT_EQ(map.objects[i].identifier, 0) << i;
    }
    EXPECT_EQ(map.objects[1].x, 10.5f);
    EXPECT_EQ(map.objects[1].y, -20.0f);
    EXPECT_EQ(map.objects[1].roll, 0.1f);
    EXPECT_EQ(map.objects[1].yaw, 0.3f);
    EXPECT_EQ(map.objects[1].active, 0);
    EXPECT_EQ(map.objects[5].active, 7);
    // Kept lines keep their own whitespace, so the spaces-only line survives while the empty one
    // does not.
    EXPECT_EQ(map.kept_lines, (std::vector<std::string>{"# a comment", "   ", "x 1 2 3", "c"}));

    // Written back: objects first with tokens split for cargo, then the kept lines.
    EXPECT_EQ(map.WriteState(),
              "S 1 0 0 0 0 0 0 1\n"
              "g 2 10.5 -20 3 0.100000001 0.200000003 0.300000012 0\n"
              "c e 1 1 2 3 0 0 0 1\n"
              "c e 0 4 5 6 0 0 0 1\n"
              "c M 2 7 8 9 0 0 1.5 1\n"
              "E 0 1 1 1 0 0 0 7\n"
              "# a comment\n   \nx 1 2 3\nc\n");
}

TEST(EditableMapState, RefusalsLeaveTheMapAsItWas) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Team values 3 and -1, too few fields, a non-number, coordinates whose sum overflows float, a
    // value beyond float range and 4097 objects are each refused with the given text.
    const Case cases[] = {
        {"S 3 0 0 0 0 0 0 1\n", "Invalid state object"},
        {"S -1 0 0 0 0 0 0 1\n", "Invalid state object"},
        {"g 1 0 0 0 0 0\n", "Invalid state object"},
        {"g 1 a 0 0 0 0 0 1\n", "Invalid state object"},
        {"g 1 3e38 3e38 0 0 0 0 1\n", "Invalid state object"},  // the sum overflows
        {"g 1 1e39 0 0 0 0 0 1\n", "Invalid state object"},
        {Repeat("r 1 0 0 0 0 0 0 1\n", 4097), "Draft exceeds 4096 objects"},
    };
    for (const Case& k : cases) {
        EditableMap map;
        // Every case starts from one object and one kept line, so the counts after the throw show
        // that a refused read changes nothing.
        map.ReadState("e 1 1 1 1 0 0 0 1\n# kept\n");
        try {
            map.ReadState(k.text);
            ADD_FAILURE() << k.text.substr(0, 30);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        EXPECT_EQ(map.objects.size(), 1u);
        EXPECT_EQ(map.kept_lines.size(), 1u);
    }
    EditableMap full;
    // Exactly 4096 objects is still accepted.
    full.ReadState(Repeat("r 1 0 0 0 0 0 0 1\n", 4096));
    EXPECT_EQ(full.objects.size(), 4096u);
}

TEST(EditableMapDecorations, SeedingIsDeterministicAndSparse) {
    struct Case {
        std::uint32_t nx, ny;
        std::size_t most;
    };
    // With only three samples along either side a land gets no tufts, and a 4 x 4 land gets at
    // most one.
    const Case cases[] = {{4, 4, 1}, {3, 40, 0}, {40, 3, 0}};
    for (const Case& k : cases) {
        EditableMap map;
        map.land = SmallLand(k.nx, k.ny, 30.0f, 30.0f);
        map.SeedDecorations();
        EXPECT_LE(map.decorations.size(), k.most) << k.nx << "x" << k.ny;
    }

    // In row 1 only column 13 passes the hash: h = 19349663 ^ (13 x 73856093)
    // = 941434918, 18 < 35.
    EditableMap one;
    // 16 x 4 samples over 150 x 30 units gives cells 10 units square, so column 13 and row 1 start
    // at (130, 10) and the hash bits move the tuft up to 9.9 units into its cell.
    one.land = SmallLand(16, 4, 150.0f, 30.0f);
    one.SeedDecorations();
    ASSERT_EQ(one.decorations.size(), 1u);
    const std::uint32_t h = 941434918u;
    const FoliageTuft& t = one.decorations[0];
    EXPECT_EQ(t.identifier, 1);
    EXPECT_FLOAT_EQ(t.x, 130.0f + static_cast<float>((h >> 4) % 100) * 0.01f * 10.0f);
    EXPECT_FLOAT_EQ(t.y, 10.0f + static_cast<float>((h >> 12) % 100) * 0.01f * 10.0f);
    // The scale lies between 0.85 and 1.345, and the yaw is a whole number of degrees turned to
    // radians.
    EXPECT_FLOAT_EQ(t.scale, static_cast<float>((h >> 8) % 100) * 0.005f + 0.85f);
    EXPECT_FLOAT_EQ(t.yaw, static_cast<float>((h >> 16) % 360) * 0.017453292f);
    EXPECT_EQ(t.kind, "grass_tuft");  // flat ground, (h >> 6) mod 100 = 20 below 65

    // A larger land: the same tufts every time, on slopes below 0.85 only.
    std::vector<float> heights(64 * 64);
    for (std::uint32_t j = 0; j < 64; ++j) {
        // The left half is flat and the right half rises 9 per sample; at 630 / 63 = 10 units per
        // sample that slope is 0.9.
        for (std::uint32_t i = 0; i < 64; ++i) heights[j * 64 + i] = i < 32 ? 0.0f : static_cast<float>(i - 32) * 9.0f;
    }
    EditableMap a;
    a.land = SmallLand(64, 64, 630.0f, 630.0f, heights);
    a.SeedDecorations();
    EditableMap b;
    // b gets a copy of a's land, so equal results show seeding depends on nothing but the land.
    b.land = a.land;
    b.SeedDecorations();
    EXPECT_EQ(a.decorations, b.decorations);
    ASSERT_GT(a.decorations.size(), 10u);
    for (const FoliageTuft& tuft : a.decorations) {
        EXPECT_LT(tuft.x, 330.0f) << "no tuft on the slope of 0.9";
        // Each tuft sits on the land's height at its own position.
        EXPECT_EQ(tuft.z, a.land.HeightAt(tuft.x, tuft.y));
    }
}

// The pick against an independent ray-plane intersection.
TEST(EditableMapPicking, TheRayMeetsAKnownHeightfield) {
    EditableMap map;
    std::vector<float> heights(21 * 21);
    for (std::uint32_t j = 0; j < 21; ++j) {
        // Samples are 10 units apart and rise 5 per sample, so z = x / 2 everywhere.
        for (std::uint32_t i = 0; i < 21; ++i) heights[j * 21 + i] = 0.5f * static_cast<float>(i) * 10.0f;  // z = x / 2
    }
    map.land = SmallLand(21, 21, 200.0f, 200.0f, heights);
    const Camera camera = Camera::LookAt({100.0f, 20.0f, 150.0f}, {100.0f, 100.0f, 50.0f}, 640, 480);
    const struct { float x, y; } screens[] = {{320, 240}, {250, 200}, {400, 300}, {330, 120}};
    for (const auto& s : screens) {
        const TerrainPick pick = map.PickTerrain(camera, s.x, s.y);
        ASSERT_TRUE(pick.hit) << s.x << "," << s.y;
        // The pixel is turned into camera-plane offsets per unit of focal length, v flipped
        // because screen y grows downwards.
        const double u = (s.x - camera.center_x) / camera.focal;
        const double v = (camera.center_y - s.y) / camera.focal;
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = camera.right[k] * u + camera.forward[k] + camera.up[k] * v;
        const std::array<double, 3> o = camera.Eye();
        // o.z + t d.z = (o.x + t d.x) / 2
        const double t = (o[0] / 2 - o[2]) / (d[2] - d[0] / 2);
        EXPECT_NEAR(pick.x, o[0] + t * d[0], 0.01);
        EXPECT_NEAR(pick.y, o[1] + t * d[1], 0.01);
        EXPECT_NEAR(pick.z, (o[0] + t * d[0]) / 2, 0.01);
    }
    // Above the horizon, or with no far plane left, nothing is hit.
    EXPECT_FALSE(map.PickTerrain(camera, 320, -400).hit);
    Camera short_reach = camera;
    short_reach.far_plane = 10.0f;
    // The eye lies about 128 units from the surface along the centre ray, so a far plane of 10
    // stops short, and a negative one reaches nothing.
    EXPECT_FALSE(map.PickTerrain(short_reach, 320, 240).hit);
    short_reach.far_plane = -1.0f;
    EXPECT_FALSE(map.PickTerrain(short_reach, 320, 240).hit);
}

}  // namespace
}  // namespace quarrix::client
