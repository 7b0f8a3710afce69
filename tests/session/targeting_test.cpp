// Target selection by query words, the cycle and its wrap, the stored slots
// across a respawn, the missile hand-over and the object type names, on a
// session whose own tank (id 1, team 1) sits at the origin looking along +x.

#include "session/targeting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session_harness.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using Ids = std::vector<std::int32_t>;

constexpr float kFov = std::numbers::pi_v<float> / 2.0f;

class TargetingTest : public ::testing::Test {
protected:
    TargetingTest() { test::AnnounceOwnTank(session); }
    Entity& Put(std::int32_t id, std::int32_t kind, std::int32_t team, Vec3 position, float health = 1.0f) {
        return test::PutEntity(session, id, kind, team, position, health);
    }
    Ids Select(const std::string& query, float maxDistance = 1e30f) {
        return SelectTargets(session.World(), TargetingViewer(session, targeting), query, kFov, maxDistance);
    }
    bool HasNotice(const std::string& text) const {
        const auto& notices = session.Notices();
        return std::find(notices.begin(), notices.end(), text) != notices.end();
    }
    void Drives(std::uint32_t player, std::uint32_t vehicle) {
        session.HandleMessage({30, protocol::PlayerVehicle{player, vehicle}}, 0);
    }

    test::SessionHarness harness;
    GameSession& session = harness.session;
    Targeting targeting;
};

TEST_F(TargetingTest, QueryWordsPickRelationsKindsAndOrder) {
    Put(10, 0, 2, {300.0f, 0.0f, 0.0f});     // hostile tank ahead
    Put(11, 0, 2, {100.0f, 0.0f, 0.0f}, 0.25f);  // closer, badly hit
    Put(12, 1, 1, {5000.0f, 0.0f, 0.0f});    // friendly scout, far
    Put(13, 26, 0, {-200.0f, 0.0f, 0.0f});   // neutral refuel pad behind
    Put(14, 6, 2, {50.0f, 0.0f, 0.0f});      // hostile kind 6: only under the reticle
    Put(15, 5, 2, {0.0f, 60.0f, 0.0f});      // hostile flak to the side
    Put(16, 0, 2, {20.0f, 0.0f, 0.0f}, 0.0f);  // dead
    Put(17, 19, 0, {30.0f, 0.0f, 0.0f}).written_mask = 0;  // not present

    struct Case {
        const char* query;
        float range;
        Ids ids;
    };
    const std::vector<Case> cases = {
        {"", 1e30f, {10, 11, 12, 13, 15}},
        // Scores 1 - 0.99 (d - 60) / 240: 11 (d 100) 0.835, 15 (d 60) 1, 10 (d 300) 0.01.
        {"HOSTILE  nearest", 1e30f, {15, 11, 10}},
        {"hostile nearest", 299.0f, {15, 11}},  // beyond the range: dropped
        {"friendly", 10.0f, {12}},              // friendly ones at any distance
        {"non-hostile", 1e30f, {12, 13}},
        {"hostile friendly neutral", 1e30f, {13}},  // the last relation word wins
        {"player hostile most_damaged", 1e30f, {11}},
        {"player least_damaged", 1e30f, {10, 12, 11}},
        {"frontward", 1e30f, {10, 11, 12}},       // within 45 degrees of +x
        {"under_reticle", 1e30f, {10, 11, 12, 14}},  // within 9 degrees; kind 6 comes back
        {"fuel major_object", 1e30f, {10, 11, 12, 13}},  // 26 stays, flak 5 and 6 go
        {"major_object fuel", 1e30f, {10, 11, 12, 13}},
        {"flak cargo", 1e30f, {15}},
        {"furthest rearward ahead behind not_under_reticle", 1e30f, {10, 11, 12, 13, 15}},
    };
    for (const Case& c : cases) EXPECT_EQ(Select(c.query, c.range), c.ids) << c.query;

    // The reticle's cone is a tenth of the field of view (9 degrees here):
    // 8 degrees off the axis is under it, 14 degrees is not.
    Put(18, 0, 2, {400.0f, 100.0f, 0.0f});  // atan(0.25): 14.0 degrees
    Put(19, 0, 2, {400.0f, 56.0f, 0.0f});   // atan(0.14): 8.0 degrees
    EXPECT_EQ(Select("under_reticle"), (Ids{10, 11, 12, 14, 19}));

    try {
        Select("hostile nearset");
        ADD_FAILURE() << "an unknown word was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown targeting word: nearset");
    }
}

TEST_F(TargetingTest, EqualDistancesKeepAscendingIdsAndTheViewOverrideMovesTheViewer) {
    Put(22, 0, 2, {0.0f, 100.0f, 0.0f});
    Put(21, 0, 2, {0.0f, -100.0f, 0.0f});
    Put(20, 0, 2, {100.0f, 0.0f, 0.0f});
    EXPECT_EQ(Select("hostile nearest"), (Ids{20, 21, 22}));
    // Looking along +y from (0, 90, 0): 22 is 10 ahead, 20 and 21 behind.
    targeting.SetViewOverride({0.0f, 90.0f, 0.0f}, {0.0f, 0.0f, std::numbers::pi_v<float> / 2.0f});
    EXPECT_EQ(Select("hostile nearest frontward"), (Ids{22}));
    targeting.ClearViewOverride();
    EXPECT_EQ(Select("hostile frontward"), (Ids{20}));
}

TEST_F(TargetingTest, CycleGoesInScoreOrderAndWraps) {
    Put(30, 0, 2, {300.0f, 0.0f, 0.0f});
    Put(31, 0, 2, {100.0f, 0.0f, 0.0f});
    Put(32, 0, 2, {200.0f, 0.0f, 0.0f});
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(targeting.RunCommand(session, i == 0 ? "target_cycle hostile  Nearest" : "target_cycle", kFov, 500));
        seen.push_back(targeting.CurrentTarget());
    }
    EXPECT_EQ(seen, (Ids{31, 32, 30, 31}));
    EXPECT_EQ(targeting.LastQuery(), "hostile nearest");
    EXPECT_EQ(targeting.QueryTime(), 500u);
    EXPECT_EQ(targeting.TargetKind(), 0);
    EXPECT_FALSE(targeting.Locked());

    // A new query starts from its best; "under_reticle" locks.
    EXPECT_TRUE(targeting.RunCommand(session, "target_cycle hostile under_reticle", kFov, 600));
    EXPECT_EQ(targeting.CurrentTarget(), 30);
    EXPECT_TRUE(targeting.Locked());

    EXPECT_TRUE(targeting.RunCommand(session, "clear_target", kFov, 700));
    EXPECT_EQ(targeting.CurrentTarget(), 0);
    EXPECT_EQ(targeting.TargetKind(), -1);
    EXPECT_EQ(targeting.LastQuery(), "");
    EXPECT_FALSE(targeting.RunCommand(session, "fire", kFov, 700));
}

TEST_F(TargetingTest, TargetOnlyClearsWhenNothingFitsAndBadQueriesBecomeNotices) {
    Put(40, 0, 1, {-100.0f, 0.0f, 0.0f});  // the only friend, behind
    Put(41, 0, 2, {100.0f, 0.0f, 0.0f});
    ASSERT_TRUE(targeting.RunCommand(session, "target_cycle hostile", kFov, 0));
    ASSERT_EQ(targeting.CurrentTarget(), 41);
    EXPECT_TRUE(targeting.RunCommand(session, "target_only friendly nearest frontward", kFov, 0));
    EXPECT_EQ(targeting.CurrentTarget(), 0);

    ASSERT_TRUE(targeting.RunCommand(session, "target_cycle hostile", kFov, 10));
    EXPECT_TRUE(targeting.RunCommand(session, "target_cycle hostile wobbly", kFov, 20));
    EXPECT_TRUE(HasNotice("Unknown targeting word: wobbly"));
    EXPECT_EQ(targeting.CurrentTarget(), 41);
    EXPECT_EQ(targeting.LastQuery(), "hostile");
    EXPECT_EQ(targeting.QueryTime(), 10u);

    // The own vehicle gone from the table: the viewer's failure is a notice too.
    session.World().Entities().erase(1);
    EXPECT_TRUE(targeting.RunCommand(session, "target_cycle hostile", kFov, 30));
    EXPECT_EQ(session.Notices().back(), "The own vehicle is not in the entity table");
}

TEST_F(TargetingTest, SlotsStoreAndRetrieveAcrossARespawn) {
    struct BadIndex {
        const char* line;
    };
    for (const BadIndex c : {BadIndex{"store_target 16"}, BadIndex{"store_target"}, BadIndex{"retrieve_target x3"},
                             BadIndex{"retrieve_target -1"}, BadIndex{"store_target 99999999999999999999"}}) {
        const std::size_t before = session.Notices().size();
        EXPECT_TRUE(targeting.RunCommand(session, c.line, kFov, 0)) << c.line;
        ASSERT_EQ(session.Notices().size(), before + 1) << c.line;
        EXPECT_EQ(session.Notices().back(), "Index is out of range.") << c.line;
    }
    EXPECT_TRUE(targeting.RunCommand(session, "store_target 3", kFov, 0));  // no target: nothing
    EXPECT_EQ(targeting.SoundCue(), -1);
    EXPECT_EQ(targeting.Slots()[3].id, 0);

    Put(50, 0, 2, {100.0f, 0.0f, 0.0f});
    Drives(8, 50);
    ASSERT_TRUE(targeting.RunCommand(session, "target_cycle hostile", kFov, 0));
    EXPECT_TRUE(targeting.RunCommand(session, "store_target 2", kFov, 0));
    EXPECT_EQ(targeting.TakeSoundCue(), Targeting::kStoredCue);
    EXPECT_EQ(targeting.TakeSoundCue(), -1);
    EXPECT_EQ(targeting.Slots()[2].id, 50);
    EXPECT_EQ(targeting.Slots()[2].name, "Bee");

    // Destroyed and respawned in tank 51: the slot follows its driver.
    session.World().Entities().erase(50);
    targeting.RunCommand(session, "clear_target", kFov, 0);
    EXPECT_TRUE(targeting.RunCommand(session, "retrieve_target 3", kFov, 0));
    EXPECT_EQ(targeting.TakeSoundCue(), Targeting::kRetrieveFailedCue);
    Put(51, 0, 2, {150.0f, 0.0f, 0.0f});
    Drives(8, 51);
    EXPECT_TRUE(targeting.RunCommand(session, "retrieve_target 2", kFov, 0));
    EXPECT_EQ(targeting.CurrentTarget(), 51);
    EXPECT_EQ(targeting.Slots()[2].id, 51);
    EXPECT_EQ(targeting.TakeSoundCue(), Targeting::kRetrievedCue);

    targeting.Reset();
    EXPECT_EQ(targeting.Slots()[2].id, 0);
    EXPECT_EQ(targeting.CurrentTarget(), 0);
}

TEST_F(TargetingTest, RevalidateDropsHiddenTargetsAndHandsALostMissileOn) {
    Put(60, 8, 2, {100.0f, 0.0f, 0.0f});
    Put(61, 8, 2, {200.0f, 0.0f, 0.0f});
    ASSERT_TRUE(targeting.RunCommand(session, "target_cycle hunter_missile nearest", kFov, 0));
    ASSERT_EQ(targeting.CurrentTarget(), 60);
    targeting.Revalidate(session, kFov);
    EXPECT_EQ(targeting.CurrentTarget(), 60);
    session.World().Find(60)->health = 0.0f;
    targeting.Revalidate(session, kFov);
    EXPECT_EQ(targeting.CurrentTarget(), 61);

    // A concealed enemy far off is dropped unless a player drives it.
    Put(70, 0, 2, {1000.0f, 0.0f, 0.0f});
    Put(71, 35, 2, {1100.0f, 0.0f, 0.0f}, 0.0f);  // a dead darklight hides nothing
    targeting.SetTarget(session, 70, false);
    ASSERT_EQ(targeting.CurrentTarget(), 70);
    session.World().Find(71)->health = 1.0f;
    targeting.Revalidate(session, kFov);
    EXPECT_EQ(targeting.CurrentTarget(), 0);
    session.World().Find(71)->health = 0.0f;
    targeting.SetTarget(session, 70, false);
    session.World().Find(71)->health = 1.0f;
    Drives(8, 70);
    targeting.Revalidate(session, kFov);
    EXPECT_EQ(targeting.CurrentTarget(), 70);
}

TEST_F(TargetingTest, QueryKindsAndTheOwnUplinkCarrier) {
    struct Case {
        const char* query;
        bool missiles;
        bool uplink;
    };
    for (const Case c : {Case{"hostile hunter_missile nearest", true, false}, Case{"any_missile", true, false},
                         Case{"any_missile missile", false, false}, Case{"uplink", false, true},
                         Case{"uplink player", false, false}, Case{"nearest", false, false}}) {
        const TargetQueryFlags flags = TargetQueryKinds(c.query);
        EXPECT_EQ(flags.missiles_only, c.missiles) << c.query;
        EXPECT_EQ(flags.uplink_only, c.uplink) << c.query;
    }
    // The own team's uplink is carried by a friend: an uplink query picks the carrier.
    Put(80, 20, 0, {500.0f, 0.0f, 0.0f});
    Put(81, 1, 1, {-300.0f, 0.0f, 0.0f});
    session.HandleMessage({42, protocol::TeamRecord{1, 81, 1}}, 0);
    ASSERT_TRUE(targeting.RunCommand(session, "target_cycle uplink", kFov, 0));
    EXPECT_EQ(targeting.CurrentTarget(), 81);
}

TEST(ObjectTypeNames, PlainAndProtectedRows) {
    EXPECT_EQ(ObjectTypeName(3), "Shield");
    EXPECT_EQ(ObjectTypeName(8), "Skypump");
    EXPECT_EQ(ObjectTypeName(11), "Spy Bug");
    EXPECT_EQ(ObjectTypeName(0), ProtectedTextString(486));
    EXPECT_EQ(ObjectTypeName(1), ProtectedTextString(141));
    EXPECT_EQ(ObjectTypeName(6), ProtectedTextString(328));
    EXPECT_EQ(ObjectTypeName(13), ProtectedTextString(492));
    EXPECT_EQ(ObjectTypeName(14), ProtectedTextString(491));
    EXPECT_EQ(ObjectTypeName(0xFFFFFFFFu), ProtectedTextString(491));
}

}  // namespace
}  // namespace quarrix::client
