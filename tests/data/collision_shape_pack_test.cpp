/*
 * Exercises LoadCollisionShapes, which reads a unit's collision shape from the shapes.zip of a
 * data folder. An entry with the "_s" suffix is taken over the plain entry, and the shape's name
 * records which entry was read and the CRC-32 of its bytes. Units with no entry get a box sized
 * per unit. An entry that does not parse, or a folder with no pack, raises std::runtime_error.
 * Test packs are written into a temporary folder from demo shape bytes.
 */
#include "data/collision_shape_pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "data/crc32.h"
#include "data/zip_archive.h"
#include "demo_data_folder.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using assets::Bytes;
using assets::test::DemoDataFolder;
using assets::test::MakeZip;
using assets::test::WriteBytes;

// Lowercase hex with no leading zeros, as the expected names carry it; nine chars hold the eight
// digits of any 32-bit value plus the terminator.
std::string Hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

TEST(CollisionShapePack, TheEntryWithTheSuffixWins) {
    const assets::ZipArchive demo(DemoDataFolder() / "shapes.zip");
    const Bytes tank = demo.Read("tank_1");
    const Bytes cargo = demo.Read("cargo");
    quarrix::test::TempDir dir;
    // tank_1_s holds the cargo bytes, so the loaded shape can be told apart from plain tank_1.
    WriteBytes(dir / "shapes.zip", MakeZip({{"tank_1", tank}, {"tank_1_s", cargo}, {"scout_1", tank}}));

    const physics::CollisionShape shape = LoadCollisionShapes(dir.Path(), "tank_1");
    EXPECT_EQ(shape.name, "tank_1_s:crc32=" + Hex(assets::Crc32(cargo)));
    const physics::CollisionShape plain_cargo = LoadCollisionShapes(DemoDataFolder(), "cargo");
    // Matching the demo cargo vertices shows the suffixed entry's bytes were parsed, not just
    // named.
    EXPECT_EQ(shape.vertices, plain_cargo.vertices);

    // Without the suffixed entry the plain one is read.
    EXPECT_EQ(LoadCollisionShapes(dir.Path(), "scout_1").name, "scout_1:crc32=" + Hex(assets::Crc32(tank)));
}

TEST(CollisionShapePack, MissingUnitsGetABox) {
    struct Case {
        const char* unit;
        float half_width;
        float top;
    };
    const Case cases[] = {
        {"mine", 4, 4},
        {"shield_1", 16, 4},
        {"shield_1_stack2", 16, 12},
        {"shield_2_stack2", 16, 12},
        {"shield_2_stack3", 16, 20},
        {"tank_9_stack3", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const physics::CollisionShape box = LoadCollisionShapes(DemoDataFolder(), c.unit);
        EXPECT_EQ(box.name, std::string(c.unit) + ":missing-shape-box-v1");
        // Eight corners and twelve triangles, two per box face.
        EXPECT_EQ(box.vertices.size(), 8u);
        EXPECT_EQ(box.triangles.size(), 12u);
        EXPECT_EQ(box.min, (physics::Vec3{-4, -c.half_width, -4}));
        EXPECT_EQ(box.max, (physics::Vec3{4, c.half_width, c.top}));
    }
}

TEST(CollisionShapePack, Errors) {
    quarrix::test::TempDir dir;
    const std::string junk = "not a shape";
    WriteBytes(dir / "shapes.zip", MakeZip({{"junk_s", Bytes(junk.begin(), junk.end())}}));
    try {
        LoadCollisionShapes(dir.Path(), "junk");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The message names the entry actually read, junk_s, not the unit.
        EXPECT_STREQ(error.what(), "Invalid collision shape: junk_s");
    }
    // Without a pack the archive's own error passes through.
    EXPECT_THROW(LoadCollisionShapes(dir / "nowhere", "tank_1"), std::runtime_error);
}

}  // namespace
}  // namespace quarrix::client
