// The load-out selection: its read model of a match docked at a refuelling
// pad, the cursor over the valid slots, the requests of held keys on a
// scripted clock, and the cost texts.
#include "ui/load_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/protocol/settings_readings.h"
#include "ui/protected_format.h"
#include "ui/ui_match.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;

// The tank gets base Mu 10 x slot and a per-item cost of 4 in slots 2 and 5 to 9. Slot 9 is
// switched off globally. The pad offers 12 in slot 5, and the tank carries 2 in slot 6 and 5 in
// slot 9, so availability, offers, loaded counts and load can all be checked from one snapshot.
TEST(LoadSelectSnapshotTest, DockedAtAPadOfAMatch) {
    quarrix::test::GameServerScript script;
    protocol::SetLoadCapacity(script.settings, 0, 300);
    for (const std::uint32_t s : {2u, 5u, 6u, 7u, 8u, 9u}) {
        protocol::WriteLoadoutSlot(script.settings, 0, s, {true, 10 * static_cast<std::int32_t>(s), 4});
        protocol::SetSlotGloballyEnabled(script.settings, s, s != 9);
    }
    test::UiMatch match(script);
    ASSERT_TRUE(match.Start());
    GameSession& session = match.Session();
    Entity& pad = tools::AddVehicle(session, 0, 50, 26, 1, 1.0f);
    pad.quantities[5] = 12;
    pad.quantities[7] = 3;
    session.World().Find(static_cast<std::int32_t>(test::UiMatch::kTank))->quantities[6] = 2;
    session.World().Find(static_cast<std::int32_t>(test::UiMatch::kTank))->quantities[9] = 5;
    // The snapshot reads docked, at a fuel pad and the pad's team only from this message, so it
    // must come after the pad and the quantities are set.
    match.Send({56, protocol::DockStatus{1, 50, true}});

    struct Case {
        const char* what;
        std::int32_t kind;
        std::vector<std::int32_t> available;
    };
    // The same match is read twice with the tank's kind changed, so the available slots depend on
    // the kind: the bomber loses 2 and 7, and slot 9 never shows because of its global switch.
    for (const Case& c : {Case{"tank", 0, {2, 5, 6, 7, 8}}, Case{"bomber", 3, {5, 6, 8}}}) {
        session.World().Find(static_cast<std::int32_t>(test::UiMatch::kTank))->unit_kind = c.kind;
        const LoadSelectSnapshot snapshot = BuildLoadSelectSnapshot(session);
        EXPECT_TRUE(snapshot.docked) << c.what;
        EXPECT_TRUE(snapshot.atFuelPad) << c.what;
        EXPECT_EQ(snapshot.padTeam, 1) << c.what;
        EXPECT_EQ(snapshot.capacity, 300) << c.what;
        std::vector<std::int32_t> available;
        for (std::int32_t s = 0; s < 13; ++s) {
            if (snapshot.slots[static_cast<std::size_t>(s)].available) available.push_back(s);
        }
        EXPECT_EQ(available, c.available) << c.what;
        EXPECT_EQ(snapshot.slots[5].offered, 12) << c.what;
        EXPECT_EQ(snapshot.slots[6].loaded, 2) << c.what;
        EXPECT_EQ(snapshot.slots[6].baseMu, 60) << c.what;
        EXPECT_EQ(snapshot.slots[5].fuel, session.MissileFuelPercent()[0]) << c.what;
        // Slot 9 counts while loadable, before its global switch turns it off.
        EXPECT_EQ(snapshot.load, c.kind == 0 ? 2 * 4 + 60 + 5 * 4 + 90 : 2 * 4 + 60) << c.what;
    }
}

// At an own pad with valid slots 5, 6, 8 and 10 (slot 2 loadable but never
// selectable).
LoadSelectSnapshot OwnPad() {
    LoadSelectSnapshot s;
    s.docked = s.atFuelPad = true;
    s.ownVehicle = 1;
    s.dockTarget = 50;
    s.ownTeam = s.padTeam = 1;
    s.capacity = 300;
    // Slot 12 is never set, so the valid slots end at 10.
    for (const std::size_t slot : {2u, 5u, 6u, 8u, 10u}) s.slots[slot].available = true;
    return s;
}

TEST(LoadSelectTest, CursorOverTheValidSlots) {
    LoadSelect select;
    select.Apply(OwnPad(), false);
    ASSERT_TRUE(select.IsOpen());
    // Opening puts the cursor on the lowest valid slot.
    EXPECT_EQ(select.Cursor(), 5);
    // Five visible rows with the cursor in the middle one, padded with -1 where no valid slot lies
    // above or below.
    EXPECT_EQ(select.VisibleSlots(), (std::array<std::int32_t, 5>{-1, -1, 5, 6, 8}));
    select.HandleInput(test::KeyCode(kUiKeyUp), false, 0);  // the lowest stays
    EXPECT_EQ(select.Cursor(), 5);
    // Each key is released before it is pressed again, so every press counts as one step.
    select.HandleInput(test::KeyCode(kUiKeyUp, false), false, 0);
    select.HandleInput(test::KeyCode(kUiKeyDown), false, 0);
    select.HandleInput(test::KeyCode(kUiKeyDown, false), false, 0);
    // From 6 the next valid slot is 8, and 7 is skipped.
    select.HandleInput(test::KeyCode(kUiKeyDown), false, 0);
    EXPECT_EQ(select.Cursor(), 8);
    // Moving the cursor to 8 shifts the window to 5, 6, 8, 10 and one empty row.
    EXPECT_EQ(select.VisibleSlots(), (std::array<std::int32_t, 5>{5, 6, 8, 10, -1}));

    // Suppressed (another overlay has the input): closed, keys dropped.
    select.Apply(OwnPad(), true);
    EXPECT_FALSE(select.IsOpen());
    // While closed, HandleInput returns false, so the key is not taken.
    EXPECT_FALSE(select.HandleInput(test::KeyCode(kUiKeyLeft), false, 0));

    // No valid slot: no cursor, and left and right queue nothing.
    LoadSelectSnapshot empty = OwnPad();
    for (LoadSelectSlot& slot : empty.slots) slot.available = false;
    // Only slot 12 is available, and it is not a valid slot, so the cursor is -1 even though the
    // select is open and HandleInput still returns true.
    empty.slots[12].available = true;
    select.Apply(empty, false);
    EXPECT_EQ(select.Cursor(), -1);
    EXPECT_TRUE(select.HandleInput(test::KeyCode(kUiKeyRight), false, 0));
    EXPECT_TRUE(select.TakeRequests().empty());

    // An enemy pad takes the keys and does nothing.
    LoadSelect enemy;
    LoadSelectSnapshot theirs = OwnPad();
    theirs.padTeam = 2;
    enemy.Apply(theirs, false);
    EXPECT_TRUE(enemy.IsOpen());
    EXPECT_EQ(enemy.Cursor(), -1);
    EXPECT_TRUE(enemy.HandleInput(test::KeyCode(kUiKeyDown), false, 0));
    EXPECT_TRUE(enemy.HandleInput(test::KeyCode(kUiKeyRight), true, 0));
    // Even after a held key has been repeated for a long time, an enemy pad queues nothing and
    // keeps no cursor.
    enemy.RepeatHeldKeys(true, 1000);
    EXPECT_EQ(enemy.Cursor(), -1);
    EXPECT_TRUE(enemy.TakeRequests().empty());
}

TEST(LoadSelectTest, HeldKeysRequestEveryFrameAfter450Ms) {
    LoadSelect select;
    select.Apply(OwnPad(), false);
    EXPECT_TRUE(select.HandleInput(test::KeyCode(kUiKeyRight), true, 1000));
    // A fresh press of right at the cursor's slot queues the single request {5, 9999}.
    EXPECT_EQ(select.TakeRequests(), (std::vector<LoadoutRequest>{{5, 9999}}));
    // The window's own auto-repeat adds nothing.
    EXPECT_TRUE(select.HandleInput(test::KeyCode(kUiKeyRight, true, true), true, 1100));
    // Holding right repeats nothing before 1000 + 450 ms, and 1449 is still too early.
    for (const std::uint64_t frame : {1016u, 1200u, 1449u}) select.RepeatHeldKeys(true, frame);
    EXPECT_TRUE(select.TakeRequests().empty());
    for (const std::uint64_t frame : {1450u, 1466u, 1482u}) select.RepeatHeldKeys(false, frame);
    // From 1450 on, each frame queues one {5, 1}, whatever the first argument of RepeatHeldKeys
    // is.
    EXPECT_EQ(select.TakeRequests(), (std::vector<LoadoutRequest>{{5, 1}, {5, 1}, {5, 1}}));
    // Released: no more; left unloads.
    EXPECT_TRUE(select.HandleInput(test::KeyCode(kUiKeyRight, false), true, 1490));
    // After the release at 1490, this frame adds nothing.
    select.RepeatHeldKeys(true, 1500);
    EXPECT_TRUE(select.HandleInput(test::KeyCode(kUiKeyLeft), false, 1510));
    EXPECT_EQ(select.TakeRequests(), (std::vector<LoadoutRequest>{{5, -1}}));
    // Losing the focus drops held keys and requests.
    select.HandleInput(test::KeyCode(kUiKeyRight), false, 1520);
    UiInput focus;
    focus.kind = kUiFocus;
    focus.focused = false;
    // A focus loss is not taken as a key. It clears the right key held since 1520, so frame 3000
    // queues nothing.
    EXPECT_FALSE(select.HandleInput(focus, false, 1530));
    select.RepeatHeldKeys(false, 3000);
    EXPECT_TRUE(select.TakeRequests().empty());
    // A new dock target drops them too.
    select.HandleInput(test::KeyCode(kUiKeyLeft, false), false, 3000);
    // Pressing left queues {5, -1}, and the Apply with dock target 51 must drop it along with the
    // held key.
    select.HandleInput(test::KeyCode(kUiKeyLeft), false, 3000);
    LoadSelectSnapshot other = OwnPad();
    other.dockTarget = 51;
    select.Apply(other, false);
    EXPECT_TRUE(select.TakeRequests().empty());
}

TEST(LoadSelectTest, CostTexts) {
    // The amount is right-aligned in four characters, with a plus when the second argument is 0.
    // With 3 the plus is gone, and 1200 fills all four characters.
    EXPECT_EQ(LoadBaseMuText(50, 0), " +50 Mu");
    EXPECT_EQ(LoadBaseMuText(5, 0), "  +5 Mu");
    EXPECT_EQ(LoadBaseMuText(5, 3), "   5 Mu");
    EXPECT_EQ(LoadBaseMuText(1200, 0), "1200 Mu");
    EXPECT_EQ(LoadBaseMuText(-5, 0), "  -5 Mu");
    // The protected formats take exactly these arguments.
    EXPECT_EQ(FormatProtectedText<32>(331, 42.4), "Fuel  42%");
    EXPECT_EQ(FormatProtectedText<32>(332, 3, 12), "  3 x 12 Mu");
    EXPECT_EQ(FormatProtectedText<64>(338, 4000000000LL, 300), "Load 4000000000 / 300 Mu");
}

}  // namespace
}  // namespace quarrix::client::ui
