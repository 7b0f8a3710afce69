// Darklight concealment, docked vehicles and the close-range targeting rule,
// on a session that has been told its own player, team and vehicle.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session_harness.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

// Each test starts from a session that AnnounceOwnTank has set up; the first test pins what that
// gives: own team 1 and own vehicle id 1, present in the world.
class Visibility : public ::testing::Test {
protected:
    Visibility() { test::AnnounceOwnTank(session); }
    // Places the entity on the x axis with y and z at zero, so every distance in these tests is a
    // difference of x values. The loops call it again with the same ids to set up each case.
    Entity& Put(std::int32_t id, std::int32_t kind, std::int32_t team, float x, float health = 1.0f) {
        return test::PutEntity(session, id, kind, team, {x, 0.0f, 0.0f}, health);
    }

    // harness must be declared before session: the reference binds to harness.session during
    // member initialisation, and the constructor body already uses it.
    test::SessionHarness harness;
    GameSession& session = harness.session;
};

TEST_F(Visibility, OwnSetupHoldsTeamAndVehicle) {
    ASSERT_EQ(session.OwnTeam(), 1);
    ASSERT_EQ(session.OwnVehicleId(), 1);
    ASSERT_NE(session.World().Find(1), nullptr);
}

TEST_F(Visibility, DarklightsHideFromOtherTeamsOnly) {
    session.World().Find(1)->position = {-5000.0f, 0.0f, 0.0f};  // far from everything below
    const Entity& tank = Put(20, 0, 2, 1000.0f);
    Put(30, 35, 2, 1210.0f);  // exactly 210 away
    // Without a team argument the result matches team 1, the own team; the darklight's own team 2
    // and team 0 are not concealed from.
    EXPECT_TRUE(session.IsConcealedByDarklight(tank));
    EXPECT_TRUE(session.IsConcealedByDarklight(tank, 1));
    EXPECT_FALSE(session.IsConcealedByDarklight(tank, 2));  // its own team
    EXPECT_FALSE(session.IsConcealedByDarklight(tank, 0));
    EXPECT_FALSE(session.ShouldShowEntity(tank));
    EXPECT_TRUE(session.IsVisibleToTeam(tank, 2));

    struct Case {
        const char* name;
        float darklightX;
        float darklightHealth;
        std::int32_t darklightTeam;
        std::int32_t tankKind;
        bool concealed;
    };
    // The tank sits at 1000, so a darklight at 1210 is exactly 210 away and still conceals, while
    // 1210.01 does not. A dead darklight (health 0) or one of team 1 conceals nothing.
    const std::vector<Case> cases = {
        {"210 units", 1210.0f, 1.0f, 2, 0, true},
        {"just beyond 210", 1210.01f, 1.0f, 2, 0, false},
        {"dead darklight", 1100.0f, 0.0f, 2, 0, false},
        {"another team's darklight", 1100.0f, 1.0f, 1, 0, false},
        {"structure kind 29", 1100.0f, 1.0f, 2, 29, true},
        {"kind 5 is never concealed", 1100.0f, 1.0f, 2, 5, false},
    };
    for (const Case& c : cases) {
        Put(30, 35, c.darklightTeam, c.darklightX, c.darklightHealth);
        Entity& entity = Put(20, c.tankKind, 2, 1000.0f);
        EXPECT_EQ(session.IsConcealedByDarklight(entity, 1), c.concealed) << c.name;
    }
}

// A docked vehicle of team 2 is hidden from team 1 but not from its own team. A docked kind 27 is
// not counted as landed. Kind 25 shows only to the own team, 1.
TEST_F(Visibility, DockedEnemiesAreHiddenAndEnergyUnitsShowToTheirTeam) {
    Entity& tank = Put(20, 0, 2, 5000.0f);
    tank.docked = true;
    EXPECT_TRUE(session.IsEntityLanded(tank));
    EXPECT_FALSE(session.IsVisibleToTeam(tank, 1));
    EXPECT_TRUE(session.IsVisibleToTeam(tank, 2));
    EXPECT_FALSE(session.ShouldShowEntity(tank));
    // Not a vehicle: never landed.
    Entity& pad = Put(21, 27, 2, 5000.0f);
    pad.docked = true;
    EXPECT_FALSE(session.IsEntityLanded(pad));

    EXPECT_FALSE(session.IsVisibleToOwnTeam(Put(22, 25, 2, 5000.0f)));
    EXPECT_TRUE(session.IsVisibleToOwnTeam(Put(23, 25, 1, 5000.0f)));
}

TEST_F(Visibility, CloseEnemiesAreTargetableWhateverTheFiltersSay) {
    session.Hooks().entity_filter_a = [](const Entity&) { return false; };
    session.Hooks().entity_filter_b = [](const Entity&) { return false; };
    session.World().Find(1)->position = {0.0f, 0.0f, 0.0f};
    // With both filters refusing everything, 250 and 300 are still targetable and 301 is not, so
    // 300 is the inclusive limit. With the filters cleared, 5000 passes.
    EXPECT_TRUE(session.IsTargetable(Put(20, 0, 2, 250.0f), false));
    EXPECT_TRUE(session.IsTargetable(Put(20, 0, 2, 300.0f), false));
    EXPECT_FALSE(session.IsTargetable(Put(20, 0, 2, 301.0f), false));  // the filters refuse it
    session.Hooks().entity_filter_a = nullptr;
    session.Hooks().entity_filter_b = nullptr;
    EXPECT_TRUE(session.IsTargetable(Put(20, 0, 2, 5000.0f), false));

    // Concealed: only within 100 and only when allowed; at 150 never.
    Put(30, 35, 2, 120.0f);
    struct Case {
        float x;
        bool allow;
        bool targetable;
    };
    // The darklight at 120 conceals tanks at 90, 100 and 150, which are also their distances from
    // the own vehicle at 0. A concealed tank counts only at 100 or less and only with allow set.
    for (const Case c : {Case{90.0f, true, true}, Case{90.0f, false, false}, Case{100.0f, true, true},
                         Case{150.0f, true, false}, Case{150.0f, false, false}}) {
        EXPECT_EQ(session.IsTargetable(Put(20, 0, 2, c.x), c.allow), c.targetable) << c.x << " " << c.allow;
    }
}

TEST_F(Visibility, ObserversAndReplaysSeeAndTargetEverything) {
    session.World().Find(1)->position = {0.0f, 0.0f, 0.0f};
    Put(30, 35, 2, 1100.0f);
    protocol::ChatMessage observing;
    observing.text = ProtectedTextString(424);  // the server's "observer on" line
    // Once observer mode is on, a concealed tank becomes targetable but is still not shown; only
    // replay playback shows it.
    session.HandleMessage({31, observing}, 0);
    ASSERT_TRUE(session.ObserverMode());
    EXPECT_TRUE(session.IsTargetable(Put(20, 0, 2, 1000.0f), false));
    EXPECT_FALSE(session.ShouldShowEntity(Put(20, 0, 2, 1000.0f)));
    session.BeginReplayPlayback();
    Entity& tank = Put(20, 0, 2, 1000.0f);
    Put(30, 35, 2, 1100.0f);
    EXPECT_TRUE(session.ShouldShowEntity(tank));
    EXPECT_TRUE(session.IsTargetable(tank, false));
}

}  // namespace
}  // namespace quarrix::client
