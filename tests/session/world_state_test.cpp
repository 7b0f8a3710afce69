// The entity table: per-group sequences, removals and revival, hard sync, the
// own spawn, the reset sequence of a world change; the unit-kind names, the
// stack count and sequence comparison with wrap-around.

#include "session/world_state.h"

#include <gtest/gtest.h>

#include <string>

#include "base/protected_text.h"
#include "session/unit_kinds.h"
#include "update_records.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::UpdateOf;

// Aliases for the field-mask bits. The tests below show group_sequences indexed by group: position
// at 1 and health at 5, and hard sync stamps 1 to 4.
constexpr std::uint32_t kDefinition = protocol::kEntityDefinition;
constexpr std::uint32_t kPosition = protocol::kEntityPosition;
constexpr std::uint32_t kVelocity = protocol::kEntityVelocity;
constexpr std::uint32_t kHealth = protocol::kEntityHealth;
constexpr std::uint32_t kHardSync = protocol::kEntityHardSync;

// A sub-record with the groups of the mask; x marks the position's first
// component, health the health value.
protocol::EntityRecord Record(std::uint32_t id, std::uint32_t mask, float x = 1.0f, float health = 0.5f) {
    // unit_kind 0 and team 1 are fixed; a position, velocity or health value is filled only when
    // its bit is in the mask, so other optionals stay empty.
    protocol::EntityRecord record;
    record.id = id;
    record.field_mask = mask;
    record.unit_kind = 0;
    record.definition_team = 1;
    record.team = 1;
    if (mask & kPosition) record.position = protocol::QuantizedVector{{x, 2.0f, 3.0f}, {0.5f, 0.5f, 0.5f}};
    if (mask & kVelocity) record.velocity = protocol::QuantizedVector{{4.0f, 0.0f, 0.0f}, {}};
    if (mask & kHealth) record.health = health;
    return record;
}

// a is newer than b when a minus b, modulo 2^32, lies in 1..0x7FFFFFFF. For example, 5 -
// 0xFFFFFFF0 gives 0x15, which is newer, while 0x80000000 - 0 is exactly half the range and is
// not.
TEST(SequenceTest, NewerWrapsAroundAndEqualIsNeverNewer) {
    EXPECT_TRUE(IsSequenceNewer(5, 0xFFFFFFF0u));
    EXPECT_FALSE(IsSequenceNewer(0xFFFFFFF0u, 5));
    EXPECT_FALSE(IsSequenceNewer(7, 7));
    EXPECT_TRUE(IsSequenceNewer(0x10, 0xFFFFFF00u));
    EXPECT_TRUE(IsSequenceNewer(0x7FFFFFFF, 0));
    EXPECT_FALSE(IsSequenceNewer(0x80000000u, 0)) << "half the circle away is behind";
}

TEST(UnitKindsTest, ShapeAndDisplayNames) {
    struct Case {
        std::int32_t kind;
        std::int32_t team;
        const char* shape;
    };
    // Team 2 takes the "_1" or blue shape; teams 1 and 0 share the other one. Kinds -1, 23 and 38
    // have no shape.
    const Case cases[] = {
        {0, 2, "tank_1"},     {0, 1, "tank_2"},    {0, 0, "tank_2"},      {20, 2, "uplinkblue"}, {20, 1, "uplinkred"},
        {20, 0, "uplinkred"}, {3, 2, "bomber"},    {3, 1, "bomber"},      {23, 2, ""},           {37, 1, "unit_box"},
        {28, 2, "shield_1"},  {25, 1, "energy_2"}, {14, 2, "flak_shell"}, {-1, 1, ""},           {38, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UnitShapeName(c.kind, c.team), c.shape) << c.kind << "/" << c.team;
    EXPECT_EQ(UnitDisplayName(8), "Hunter");
    // Kinds 38 and -1, outside the table, both fall back to text 397.
    EXPECT_EQ(UnitDisplayName(2), ProtectedTextString(378));
    EXPECT_EQ(UnitDisplayName(38), ProtectedTextString(397));
    EXPECT_EQ(UnitDisplayName(-1), ProtectedTextString(397));
}

TEST(EntityTest, StackCountAndTheShieldStackShape) {
    struct Case {
        std::uint32_t stack_value;
        float health;
        std::int32_t count;
    };
    // When the top byte is 0x53, the count comes from the low bits and health is ignored: 1 gives
    // 1, 1001 gives 2, 3000 and up give 3. Otherwise health decides: 0.5 or 0.002 gives 1, while 0
    // or 0.0004 gives 0.
    const Case cases[] = {
        {0x53000BB8, 1.0f, 3},                                                // 3000
        {0x53000BB9, 1.0f, 3},                                                // 3001
        {0x5300FFFF, 1.0f, 3},                                                // capped at 3999
        {0x530003E9, 1.0f, 2},                                                // 1001
        {0x53000001, 0.0f, 1}, {0x53000000, 1.0f, 0}, {0x12340000, 0.5f, 1},  // untagged: alive
        {0x12340000, 0.0f, 0}, {0, 0.0004f, 0},                               // 0.4 of a thousandth truncates to 0
        {0, 0.002f, 1},
    };
    for (const Case& c : cases) {
        Entity entity;
        entity.stack_value = static_cast<std::int32_t>(c.stack_value);
        entity.health = c.health;
        EXPECT_EQ(entity.StackCount(), c.count) << std::hex << c.stack_value << " " << c.health;
    }
    // The shape gains "_stack2" only for a count of 2; a count of 1 keeps the plain name. The team
    // switches _1 and _2 as in UnitShapeName.
    Entity shield;
    shield.unit_kind = kUnitShield;
    shield.definition_team = 2;
    shield.stack_value = 0x53000001;
    EXPECT_EQ(EntityShapeName(shield), "shield_1");
    shield.stack_value = 0x530003E9;
    EXPECT_EQ(EntityShapeName(shield), "shield_1_stack2");
    shield.definition_team = 1;
    EXPECT_EQ(EntityShapeName(shield), "shield_2_stack2");
}

TEST(WorldStateTest, AGroupIsNeverOverwrittenByAnOlderUpdate) {
    WorldState world;
    world.ApplyUpdate(UpdateOf(100, {Record(7, kDefinition | kPosition, 10.0f)}), 0);
    // Sequences are kept per group: only position was written at 100, so 90 is stale there (one
    // stale field) but still fills health. last_sequence keeps the maximum, 100, and health's
    // group sequence becomes 90.
    world.ApplyUpdate(UpdateOf(90, {Record(7, kPosition | kHealth, 99.0f, 0.25f)}), 0);
    const Entity& entity = *world.Find(7);
    EXPECT_EQ(entity.position[0], 10.0f) << "the position of 90 is older";
    EXPECT_EQ(entity.health, 0.25f) << "the health group was never written: 90 applies";
    EXPECT_EQ(world.Counters().stale_fields, 1u);
    EXPECT_EQ(entity.last_sequence, 100u);
    EXPECT_EQ(entity.group_sequences[5], 90u);

    // The same update again writes again (equal is not stale) and counts.
    const std::uint64_t updates = world.Counters().entity_updates;
    // Equal sequences are not stale, so 11 replaces 10. With no definition bit, the definitions
    // counter stays at 1.
    world.ApplyUpdate(UpdateOf(100, {Record(7, kPosition, 11.0f)}), 0);
    EXPECT_EQ(world.Find(7)->position[0], 11.0f);
    EXPECT_EQ(world.Counters().entity_updates, updates + 1);
    EXPECT_EQ(world.Counters().definitions, 1u);
}

TEST(WorldStateTest, UnknownIdsAndAPositionGroupWithoutAValue) {
    WorldState world;
    // Id 0 and the undefined id 5 are each counted as unknown, and neither creates an entity.
    world.ApplyUpdate(UpdateOf(10, {Record(0, kDefinition), Record(5, kPosition)}), 0);
    EXPECT_EQ(world.Counters().unknown_deltas, 2u) << "id 0, and an id never defined";
    EXPECT_TRUE(world.Entities().empty());

    protocol::EntityRecord bare = Record(5, kDefinition | kPosition);
    // The position bit without a value still stamps group 1 with 11. The position stays zero and
    // no track sample is added.
    bare.position.reset();
    world.ApplyUpdate(UpdateOf(11, {bare}), 0);
    const Entity& entity = *world.Find(5);
    EXPECT_TRUE(entity.Present()) << "the group is written";
    EXPECT_EQ(entity.group_sequences[1], 11u);
    EXPECT_EQ(entity.position, (Vec3{0, 0, 0}));
    EXPECT_TRUE(entity.track.Samples().empty()) << "no component, no sample";
}

TEST(WorldStateTest, ARemovalKeepsLateUpdatesOutUntilADefinitionRevives) {
    WorldState world;
    world.ApplyUpdate(UpdateOf(100, {Record(7, kDefinition | kPosition)}), 1000);
    // The removal is recorded at 200; IsGoneAt compares the sequence against it, so 150 is before
    // and 210 after.
    world.ApplyDeletes(protocol::EntitiesRemoved{200, {{7, 0}}}, 1000);
    EXPECT_EQ(world.Find(7), nullptr);
    EXPECT_EQ(world.Counters().deletes, 1u);
    EXPECT_FALSE(world.IsGoneAt(7, 150)) << "150 is before the removal";
    EXPECT_TRUE(world.IsGoneAt(7, 210));

    // A definition at 150 is older than the removal and stale. A position-only update at 210 finds
    // no entity and counts as unknown. Only a definition at 210 revives the entity and erases its
    // removal record.
    world.ApplyUpdate(UpdateOf(150, {Record(7, kDefinition | kPosition)}), 1000);
    EXPECT_EQ(world.Counters().stale_fields, 1u);
    world.ApplyUpdate(UpdateOf(210, {Record(7, kPosition)}), 1000);
    EXPECT_EQ(world.Counters().unknown_deltas, 1u);
    EXPECT_EQ(world.Find(7), nullptr);
    world.ApplyUpdate(UpdateOf(210, {Record(7, kDefinition | kPosition, 5.0f)}), 1000);
    ASSERT_NE(world.Find(7), nullptr) << "a definition newer than the removal revives it";
    EXPECT_EQ(world.Find(7)->position[0], 5.0f);
    EXPECT_TRUE(world.Removals().empty());

    // A hide of an entity whose last update is newer is stale but counted.
    world.ApplyHides(protocol::IdGroup{205, {7}}, 1000);
    EXPECT_NE(world.Find(7), nullptr);
    EXPECT_EQ(world.Counters().hides, 1u);
    EXPECT_EQ(world.Counters().stale_fields, 2u);

    // Removal records expire 10 s after the removal, at the next update.
    world.ApplyHides(protocol::IdGroup{300, {8}}, 2000);
    world.ApplyUpdate(UpdateOf(301, {}), 11999);
    EXPECT_TRUE(world.Removals().contains(8));
    world.ApplyUpdate(UpdateOf(302, {}), 12000);
    EXPECT_FALSE(world.Removals().contains(8));
}

TEST(WorldStateTest, HardSyncOnlyOnTheNewestUpdate) {
    WorldState world;
    world.ApplyUpdate(UpdateOf(100, {Record(7, kDefinition | kPosition | kVelocity)}), 0);
    // A hard sync at 90 is older than last_sequence 100 and is ignored. At 110 it zeroes the
    // velocity, stamps groups 1 to 4 with 110 and marks the last track sample as a reset.
    world.ApplyUpdate(UpdateOf(90, {Record(7, kHardSync)}), 0);
    EXPECT_EQ(world.Find(7)->velocity[0], 4.0f) << "older than the last sequence: no effect";
    world.ApplyUpdate(UpdateOf(110, {Record(7, kHardSync)}), 0);
    const Entity& entity = *world.Find(7);
    EXPECT_EQ(entity.velocity[0], 0.0f);
    for (const std::uint32_t group : {1, 2, 3, 4}) EXPECT_EQ(entity.group_sequences[group], 110u) << group;
    EXPECT_TRUE(entity.track.Samples().back().reset);
}

TEST(WorldStateTest, SequencesWrapAround) {
    WorldState world;
    world.ApplyUpdate(UpdateOf(0xFFFFFF00u, {Record(7, kDefinition | kPosition, 1.0f)}), 0);
    // 0x10 - 0xFFFFFF00 gives 0x110 modulo 2^32, so it is newer. Its sample time is 4294967040
    // (0xFFFFFF00) + 0x110, past 2^32.
    world.ApplyUpdate(UpdateOf(0x10, {Record(7, kPosition, 2.0f)}), 0);
    EXPECT_EQ(world.Find(7)->position[0], 2.0f);
    EXPECT_EQ(world.Find(7)->last_sequence, 0x10u);
    EXPECT_EQ(world.Window().newest, 0x10u);
    // The samples sit on the unwrapped time line: 0x10 after 0xFFFFFF00.
    EXPECT_EQ(world.Find(7)->track.Samples().back().time, 4294967040.0 + 0x110);
}

TEST(WorldStateTest, AWorldChangeKeepsEverythingUpToTheNewestStale) {
    WorldState world;
    world.ApplyUpdate(UpdateOf(500, {Record(7, kDefinition | kPosition)}), 0);
    // Clear(true) empties the table but keeps the window at 500. Both definitions at 500 are then
    // stale, and nothing is returned. Clear(false) resets the window, so 1 is newer again;
    // ClearCount counts both calls.
    world.Clear(true);
    EXPECT_TRUE(world.Entities().empty());
    EXPECT_FALSE(world.Window().IsNewer(500));
    EXPECT_EQ(world.ApplyUpdate(UpdateOf(500, {Record(7, kDefinition), Record(8, kDefinition)}), 0).size(), 0u);
    EXPECT_EQ(world.Counters().stale_fields, 2u);
    EXPECT_TRUE(world.Window().IsNewer(501));
    world.Clear(false);
    EXPECT_TRUE(world.Window().IsNewer(1));
    EXPECT_EQ(world.ClearCount(), 2u);
}

TEST(WorldStateTest, ReportedIdsAndTheOwnSpawn) {
    WorldState world;
    protocol::EntityRecord asked = Record(9, kDefinition | kPosition);
    asked.report = true;
    protocol::EntityRecord carried = Record(12, kDefinition);
    carried.docked = true;  // the server's "owned" flag
    // ApplyUpdate returns only the ids of records with report set: 9, not 11.
    EXPECT_EQ(world.ApplyUpdate(UpdateOf(10, {asked, Record(11, kDefinition)}), 0), std::vector<std::int32_t>{9});

    // The asserts show 40 as the id, 1 as the unit kind, 2 as the team and {1,2,3} as the
    // position. written_mask 0x1F marks five groups, and the own id becomes the collision group.
    world.ApplyOwnSpawn(protocol::OwnSpawn{20, {}, 1, 40, 2, {1, 2, 3}, {0, 0, 1}}, 0);
    const Entity& own = *world.Find(40);
    EXPECT_EQ(world.Window().own_entity, 40);
    EXPECT_EQ(own.collision_group, 40);
    EXPECT_EQ(own.unit_kind, 1);
    EXPECT_EQ(own.team, 2);
    EXPECT_EQ(own.written_mask, 0x1Fu);
    EXPECT_EQ(own.position, (Vec3{1, 2, 3}));

    // With the own entity there, a definition carrying the flag joins its group.
    world.ApplyUpdate(UpdateOf(21, {carried, Record(9, kDefinition)}), 0);
    EXPECT_EQ(world.Find(12)->collision_group, 40);
    EXPECT_TRUE(world.Find(12)->owned);
    EXPECT_EQ(world.Find(9)->collision_group, -1);
}

}  // namespace
}  // namespace quarrix::client
