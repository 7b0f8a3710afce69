// The interface's readings of the game settings record: every value written
// through the writers crosses the wire and comes back from its own field,
// none overlaps a value the record names itself, and the tables indexed by
// outside numbers refuse what lies beyond them.

#include "net/protocol/settings_readings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "net/protocol/decoder.h"
#include "support/server_message_writer.h"

namespace quarrix::server::protocol {
namespace {

// Sets values both through the helper writers and through named fields, sends the record over the
// wire, and reads each value back. A writer whose field overlapped a named one would show up as a
// changed value on one side.
TEST(SettingsReadings, EveryValueCrossesTheWireInAFieldOfItsOwn) {
    SessionSettings settings;
    settings.first_reals[0] = 45.0f;  // the respawn delay
    settings.gravity = 160.0f;
    settings.targeting_range = 900.0f;
    for (std::uint32_t slot = 0; slot < kWeaponSlotCount; ++slot) settings.weapon_slots[slot].integers[0] = 700;
    // Nine reals, compared as one value after decoding.
    const ServerRanges ranges{0.25f, 150.0f, 220.0f, 4000.0f, 40.0f, 300.0f, 250.0f, 100.0f, 600.0f};
    WriteServerRanges(settings, ranges);
    SetLoadCapacity(settings, 0, 120);
    SetLoadCapacity(settings, 1, 80);
    for (std::uint32_t c = 0; c < kLoadoutClassCount; ++c) {
        for (std::uint32_t s = 0; s < kWeaponSlotCount; ++s) {
            // 100 * c + s is distinct for every class and slot pair: class 1, slot 3 gives 103 and
            // 153. Odd slots also set the flag.
            const auto base = static_cast<std::int32_t>(100 * c + s);
            WriteLoadoutSlot(settings, c, s, {s % 2 == 1, base, base + 50});
        }
    }
    // Only slot 7 is disabled, so a shifted or shared bit would show as a mismatch.
    for (std::uint32_t s = 0; s < kWeaponSlotCount; ++s) SetSlotGloballyEnabled(settings, s, s != 7);
    settings.unit_kinds[38].hit_points = 1234;

    Decoder decoder;
    decoder.Decode(test::WriteServerMessage(settings));
    // ASSERT stops the test here, because the next line dereferences the settings.
    ASSERT_TRUE(decoder.HasSettings());
    const SessionSettings& got = *decoder.Settings();
    EXPECT_EQ(ReadServerRanges(got), ranges);
    EXPECT_EQ(LoadCapacity(got, 0), 120);
    EXPECT_EQ(LoadCapacity(got, 1), 80);
    for (std::uint32_t c = 0; c < kLoadoutClassCount; ++c) {
        for (std::uint32_t s = 0; s < kWeaponSlotCount; ++s) {
            const auto base = static_cast<std::int32_t>(100 * c + s);
            EXPECT_EQ(ReadLoadoutSlot(got, c, s), (LoadoutSlotSettings{s % 2 == 1, base, base + 50})) << c << "/" << s;
        }
    }
    for (std::uint32_t s = 0; s < kWeaponSlotCount; ++s) EXPECT_EQ(IsSlotGloballyEnabled(got, s), s != 7) << s;
    // The values the record names keep theirs.
    EXPECT_EQ(got.first_reals[0], 45.0f);
    EXPECT_EQ(got.gravity, 160.0f);
    EXPECT_EQ(got.targeting_range, 900.0f);
    // Set through weapon_slots and read back through Slot(0, 0), so both views must reach the same
    // storage.
    EXPECT_EQ(got.Slot(0, 0).integers[0], 700);
    EXPECT_EQ(FullHitPoints(got, 38), 1234);
}

TEST(SettingsReadings, OutsideNumbersAreRefused) {
    SessionSettings settings;
    settings.unit_kinds[0].hit_points = 500;
    EXPECT_EQ(FullHitPoints(settings, 0), 500);
    // FullHitPoints answers -1 for an index outside the table, here -1 and 39, instead of throwing
    // as the load-out helpers do.
    EXPECT_EQ(FullHitPoints(settings, -1), -1);
    EXPECT_EQ(FullHitPoints(settings, 39), -1);
    struct Case {
        std::uint32_t vehicleClass;
        std::uint32_t slot;
    };
    // Class 2, slot 13 and a wrapped class of 0xFFFFFFFF must each throw on both the read and the
    // write path.
    for (const Case c : {Case{2, 0}, Case{0, 13}, Case{0xFFFFFFFFu, 5}}) {
        EXPECT_THROW(ReadLoadoutSlot(settings, c.vehicleClass, c.slot), std::out_of_range);
        EXPECT_THROW(WriteLoadoutSlot(settings, c.vehicleClass, c.slot, {}), std::out_of_range);
    }
    EXPECT_THROW(LoadCapacity(settings, 2), std::out_of_range);
    EXPECT_THROW(IsSlotGloballyEnabled(settings, 13), std::out_of_range);
    // The EXPECT_THROW above already requires the throw; this block checks its text.
    try {
        LoadCapacity(settings, 2);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Load-out class or slot");
    }
}

}  // namespace
}  // namespace quarrix::server::protocol
