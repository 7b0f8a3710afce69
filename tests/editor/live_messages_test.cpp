// The Live texts: object lines and their comparison, refusals, and snapshots
// read against a small land with their every refusal.
#include "editor/live_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "editor/editor_fixtures.h"

namespace quarrix::client {
namespace {

// 3 x 3 samples over 20 x 20: four cells (samples 0..3 carry a texture), three textures.
assets::LandGrid Land() {
    // Nine heights 0..8 in row order, so sample n starts with height n; every cell tag starts at
    // 0, as the unchanged entries in the patched land show.
    return test::SmallLand(3, 3, 20.0f, 20.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 3);
}

// The fields before the three counts, ending in a blank so that tests can append the terrain
// count, the object count and the access. Instance 7 and revision 3 match what the valid snapshot
// reads back.
const std::string kHeader = "S7 3 melee 3 3 20 20 ";

// Returns the message of the std::runtime_error that ReadLiveSnapshot throws, or "" when the
// payload is accepted. Only a successful read writes *out; ranges and ghost go straight into the
// context.
std::string Read(const std::string& payload, LiveSnapshot* out = nullptr, ObjectRanges* ranges = nullptr,
                 ShieldGhost* ghost = nullptr) {
    // The land lives until Read returns, which covers the only use of the pointer stored in the
    // context.
    const assets::LandGrid land = Land();
    LiveSnapshotContext context;
    context.map_name = "melee";
    context.land = &land;
    // A GHOST record is kept only for this vehicle: in the valid snapshot the record for vehicle
    // 12 is dropped and the one for 11 is stored. now_ms becomes the ghost's received_ms.
    context.own_vehicle_id = 11;
    context.now_ms = 5000;
    context.ranges = ranges;
    context.ghost = ghost;
    try {
        LiveSnapshot snapshot = ReadLiveSnapshot(payload, context);
        if (out != nullptr) *out = std::move(snapshot);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(LiveObjects, LinesCarryEveryFieldButActiveAtNineDigits) {
    MapObject object;
    object.identifier = 12;
    object.kind = 14;
    object.team = 2;
    object.x = 1234.5f;
    object.y = 0.1f;
    object.z = 1e10f;
    object.roll = -0.0f;
    object.pitch = 1.0f / 3.0f;
    object.yaw = 100.0f;
    object.grounded = false;
    object.ground_offset = 2.25f;
    object.active = 5;
    std::string line;
    // Each field is written with up to nine significant digits, so 0.1f comes out as 0.100000001
    // and the sign of -0 survives. active is not written.
    WriteLiveObject(line, object);
    EXPECT_EQ(line, "12 14 2 1234.5 0.100000001 1e+10 -0 0.333333343 100 0 2.25\n");

    MapObject other = object;
    other.active = 1;
    // Objects that differ only in active still compare equal.
    EXPECT_TRUE(LiveObjectsEqual(object, other));
    // One step of float precision is enough to make the objects differ.
    other.x = std::nextafter(object.x, 2000.0f);
    EXPECT_FALSE(LiveObjectsEqual(object, other));
    other = object;
    other.roll = 0.0f;
    EXPECT_FALSE(LiveObjectsEqual(object, other));  // -0 and 0 differ
    other = object;
    other.grounded = true;
    EXPECT_FALSE(LiveObjectsEqual(object, other));

    // A refusal is exactly a payload that starts with "E " and a blank; "E" alone or "E" followed
    // by another letter is not one.
    EXPECT_TRUE(IsLiveRefusal("E "));
    EXPECT_TRUE(IsLiveRefusal("E no access\nsecond line"));
    EXPECT_FALSE(IsLiveRefusal("E"));
    EXPECT_FALSE(IsLiveRefusal("Ex"));
}

TEST(LiveSnapshots, AValidSnapshotPatchesACopyOfTheLand) {
    LiveSnapshot s;
    ObjectRanges ranges;
    ShieldGhost ghost;
    const std::string payload =
        "S7\n3 melee\t3 3 20 20 4 2 1\n"  // fields split over lines and tabs
        "0 8192 2\n"
        "3 3 1\n"               // the height as it was, a new texture
        "5 -4096 4294967295\n"  // past the last cell
        "8 9.5 4294967295\n"
        "4 5 1 10 20 30 0 0 1.5 1 2\n"
        "9 19 0 1 2 3 0.5 0 0 0 0\n"
        "RANGES 1 2 3 4 5 6 7 8 9\nGHOST 12 1 1 2 3 4 far\nRANGES 9 8 7 6 5 4 3 2 0\n"
        "GHOST 11 0 5 6 7 0.25 slope\n";
    // The header reads 4 terrain records, 2 objects and access 1. Any whitespace separates fields.
    // Each terrain record is sample, height and texture. Samples 5 and 8 lie past the last cell
    // and carry 4294967295 instead of a texture, while sample 3 keeps height 3 and only gets
    // texture 1.
    ASSERT_EQ(Read(payload, &s, &ranges, &ghost), "");
    EXPECT_EQ(s.instance, 7u);
    EXPECT_EQ(s.revision, 3u);
    EXPECT_EQ(s.access, 1u);
    EXPECT_TRUE(s.cell_changed);
    EXPECT_TRUE(s.height_changed);
    EXPECT_EQ(s.land.heights, (std::vector<float>{8192, 1, 2, 3, 4, -4096, 6, 7, 9.5f}));
    EXPECT_EQ(s.land.cell_tags, (std::vector<std::int32_t>{2, 0, 0, 1}));
    ASSERT_EQ(s.objects.size(), 2u);
    EXPECT_EQ(s.objects[0].identifier, 4);
    EXPECT_EQ(s.objects[0].kind, 5u);
    // Object fields come in the order WriteLiveObject writes them, so the tenth value of "4 5 1 10
    // 20 30 0 0 1.5 1 2" is grounded and the eleventh is the ground offset.
    EXPECT_EQ(s.objects[0].yaw, 1.5f);
    EXPECT_TRUE(s.objects[0].grounded);
    EXPECT_EQ(s.objects[0].ground_offset, 2.0f);
    // active is not on the line, yet the object is read with active 1.
    EXPECT_EQ(s.objects[1].active, 1);
    // The second records replace what the first set; the other vehicle's ghost is dropped.
    EXPECT_EQ(ranges.radii, (std::array<float, 9>{9, 8, 7, 6, 5, 4, 3, 2, 0}));
    EXPECT_TRUE(ranges.received);
    EXPECT_EQ(ghost.vehicle_id, 11);
    EXPECT_EQ(ghost.valid, 0);
    EXPECT_EQ(ghost.z, 7.0f);
    EXPECT_EQ(ghost.rotation_z, 0.25f);
    EXPECT_EQ(ghost.reason, "slope");
    EXPECT_EQ(ghost.received_ms, 5000u);

    // No records at all, or only the land as it is: valid, nothing changed.
    ASSERT_EQ(Read(kHeader + "0 0 0", &s), "");
    EXPECT_FALSE(s.cell_changed);
    EXPECT_TRUE(s.objects.empty());
    EXPECT_EQ(s.access, 0u);
    // One record setting sample 2 to height 2 and texture 0, which it already has, changes
    // nothing.
    ASSERT_EQ(Read(kHeader + "1 0 1 2 2 0", &s), "");
    EXPECT_FALSE(s.cell_changed);
}

TEST(LiveSnapshots, EachFaultHasItsMessage) {
    struct Case {
        std::string payload;
        const char* message;
    };
    // object.substr(2) drops " 1" to make identifier 0. object.substr(1) + object gives two
    // objects that both use identifier 1.
    const std::string object = " 1 0 1 1 2 3 0 0 0 1 0";
    // One object past the 4096 that are read.
    const std::string objects4097 = "S7 3 melee 3 3 20 20 0 4097 1";
    const Case cases[] = {
        {"E", "Live map changed; waiting for the current map"},
        {"T7 3 melee 3 3 20 20 0 0 1", "Live map changed; waiting for the current map"},
        {"S0 3 melee 3 3 20 20 0 0 1", "Live map changed; waiting for the current map"},
        {"S7 0 melee 3 3 20 20 0 0 1", "Live map changed; waiting for the current map"},
        {"S7 3 melee 3 3 20 20 0 0 2", "Live map changed; waiting for the current map"},
        {"S7 3 other 3 3 20 20 0 0 1", "Live map changed; waiting for the current map"},
        {"S7 3 melee 3 3 20 20 0 0", "Live map changed; waiting for the current map"},
        {"S7 3 melee 4 3 20 20 0 0 1", "Live map grid mismatch"},
        {"S7 3 melee 3 3 20 20.5 0 0 1", "Live map grid mismatch"},
        {"S7 3 melee 3 3 20 20 10 0 1", "Live map grid mismatch"},
        {objects4097, "Live map grid mismatch"},
        {kHeader + "1 0 1\n0 8192.5 0", "Invalid Live terrain patch"},
        {kHeader + "1 0 1\n9 1 0", "Invalid Live terrain patch"},
        {kHeader + "2 0 1\n1 1 0\n1 2 0", "Invalid Live terrain patch"},
        {kHeader + "1 0 1\n1 nan 0", "Invalid Live terrain patch"},
        {kHeader + "1 0 1\n1 1 3", "Invalid Live terrain patch"},
        {kHeader + "1 0 1\n5 1 0", "Invalid Live terrain patch"},
        {kHeader + "1 0 1\n2 1", "Invalid Live terrain patch"},
        {kHeader + "0 1 1\n1 0 3 1 2 3 0 0 0 1 0", "Invalid Live object"},
        {kHeader + "0 1 1\n1 0 1 1 2 3 0 0 0 2 0", "Invalid Live object"},
        {kHeader + "0 1 1\n1 25 1 1 2 3 0 0 0 1 0", "Invalid Live object"},
        {kHeader + "0 1 1\n1 0 1 3e38 3e38 3 0 0 0 1 0", "Invalid Live object"},
        {kHeader + "0 1 1\n1 0 1 1 2 3", "Invalid Live object"},
        {kHeader + "0 1 1\n0" + object.substr(2), "Invalid Live object identity"},
        {kHeader + "0 2 1\n" + object.substr(1) + object, "Invalid Live object identity"},
        {kHeader + "0 0 1 RANGES 1 2 3 4 5 6 7 8", "Invalid editor range"},
        {kHeader + "0 0 1 RANGES 1 2 3 4 -5 6 7 8 9", "Invalid editor range"},
        {kHeader + "0 0 1 RANGES 1 2 3 4 5 6 7 8 100001", "Invalid editor range"},
        {kHeader + "0 0 1 GHOST 11 1 1 2 3 4", "Invalid shield placement"},
        {kHeader + "0 0 1 GHOST 11 2 1 2 3 4 ok", "Invalid shield placement"},
        {kHeader + "0 0 1 RANGES 1 2 3 4 5 6 7 8 9 EXTRA", "Invalid Live trailing data"},
    };
    for (const Case& k : cases) {
        ObjectRanges ranges;
        // A sentinel radius: a refused RANGES record must leave the ranges untouched.
        ranges.radii[0] = 77.0f;
        EXPECT_EQ(Read(k.payload, nullptr, &ranges), k.message) << k.payload;
        if (std::string(k.message) == "Invalid editor range") {
            EXPECT_EQ(ranges.radii[0], 77.0f) << k.payload;
            EXPECT_FALSE(ranges.received);
        }
    }
    // Ranges read before a faulty record stay.
    ObjectRanges ranges;
    // The RANGES record is stored once its nine values are read, before the extra word is refused.
    EXPECT_EQ(Read(kHeader + "0 0 1 RANGES 1 2 3 4 5 6 7 8 9 EXTRA", nullptr, &ranges), "Invalid Live trailing data");
    EXPECT_EQ(ranges.radii[8], 9.0f);
    EXPECT_TRUE(ranges.received);
    // 4096 objects are read.
    std::string many = kHeader + "0 4096 1\n";
    for (int i = 1; i <= 4096; ++i) many += std::to_string(i) + " 0 1 1 2 3 0 0 0 1 0\n";
    LiveSnapshot s;
    EXPECT_EQ(Read(many, &s), "");
    EXPECT_EQ(s.objects.size(), 4096u);
}

}  // namespace
}  // namespace quarrix::client
