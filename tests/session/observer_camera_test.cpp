// The free-flight camera's flight and turns, and the observer camera's
// following, cycling, orbit distance and the views it writes into the
// free-flight camera.

#include "session/observer_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

#include "session/game_session.h"
#include "session_harness.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

float Distance(const Vec3& a, const Vec3& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A camera at the origin looking along +y (yaw 0, pitch 0), not smoothed.
FreeFlightCamera Flying(float speed) {
    FreeFlightCamera camera;
    camera.Enter(Camera::LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 640, 480));
    camera.SetSmoothing(false);
    camera.SetSpeed(speed);
    return camera;
}

TEST(FreeFlightCamera, SpeedTable) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        float speed;
        float dt;
        Vec3 moved;
    };
    const std::vector<Case> cases = {
        {"forward", {"w"}, 100.0f, 0.1f, {0.0f, 10.0f, 0.0f}},
        {"a long frame counts as 0.1 s", {"w"}, 100.0f, 0.5f, {0.0f, 10.0f, 0.0f}},
        {"back and left", {"s", "a"}, 200.0f, 0.05f, {-10.0f / std::sqrt(2.0f), -10.0f / std::sqrt(2.0f), 0.0f}},
        {"up by space", {"space"}, 100.0f, 0.1f, {0.0f, 0.0f, 10.0f}},
        {"down by ctrl and q at once", {"ctrl", "q"}, 100.0f, 0.1f, {0.0f, 0.0f, -10.0f}},
        {"speed floor 5", {"w"}, 1.0f, 0.1f, {0.0f, 0.5f, 0.0f}},
        {"shift at the starting level 3 flies 8 times as fast", {"w", "shift"}, 100.0f, 0.1f, {0.0f, 80.0f, 0.0f}},
        {"shift at level 1 doubles", {"w", "shift", "num_1"}, 100.0f, 0.1f, {0.0f, 20.0f, 0.0f}},
        {"shift at level 9, speed 1600", {"w", "shift", "num_9"}, 1600.0f, 0.1f, {0.0f, 10240.0f, 0.0f}},
        {"speed cap 1600", {"w"}, 5000.0f, 0.1f, {0.0f, 160.0f, 0.0f}},
        {"no keys", {}, 100.0f, 0.1f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        FreeFlightCamera camera = Flying(c.speed);
        for (const std::string& key : c.keys) camera.HandleKey(key, true);
        camera.Update(c.dt);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(camera.Position()[i], c.moved[i], 1e-4f) << c.name << " " << i;
    }
    // w and d together move as far as w alone.
    FreeFlightCamera both = Flying(100.0f);
    both.HandleKey("w", true);
    both.HandleKey("d", true);
    both.Update(0.1f);
    EXPECT_NEAR(Distance(both.Position(), {}), 10.0f, 1e-5f);
    EXPECT_GT(both.Position()[0], 0.0f);
    // Released keys stop; numpad digits are not held.
    both.HandleKey("w", false);
    both.HandleKey("d", false);
    both.HandleKey("num_4", true);
    const Vec3 stopped = both.Position();
    both.Update(0.1f);
    EXPECT_EQ(both.Position(), stopped);
    EXPECT_EQ(both.SpeedLevel(), 4);
    EXPECT_EQ(both.Boost(), 12.0f);
    both.HandleKey("num_0", true);  // not a speed level: an ordinary key
    EXPECT_EQ(both.SpeedLevel(), 4);
    EXPECT_EQ(both.KeyHeld("num_0"), 1.0f);
}

TEST(FreeFlightCamera, TurnsAndPitchStayWithinLimits) {
    FreeFlightCamera camera = Flying(100.0f);
    camera.Look(0.0f, -1e6f);
    EXPECT_EQ(camera.TargetPitch(), 1.5f);
    camera.Look(400.0f, 1e6f);
    EXPECT_EQ(camera.TargetPitch(), -1.5f);
    EXPECT_FLOAT_EQ(camera.TargetYaw(), 1.0f);
    camera.HandleKey("down", true);
    camera.Update(0.1f);
    EXPECT_EQ(camera.TargetPitch(), -1.5f);
    // Without smoothing the angle closes 1 - exp(-0.1 / 0.045) of the gap.
    EXPECT_NEAR(camera.Yaw(), 1.0f - std::exp(-0.1f / 0.045f), 1e-6f);
    // A camera that is not flying ignores the mouse.
    FreeFlightCamera idle;
    idle.Look(100.0f, 100.0f);
    EXPECT_EQ(idle.TargetYaw(), 0.0f);
    EXPECT_EQ(idle.TargetPitch(), 0.0f);
    // Pose: yaw 0 looking along +y is a renderer yaw of pi/2.
    EXPECT_FLOAT_EQ(Flying(100.0f).Pose().orientation[2], std::numbers::pi_v<float> / 2.0f);
    // Whole turns are taken out of the yaw.
    camera.Look(8.0f * 3.14159265f / 0.0025f, 0.0f);
    for (int i = 0; i < 50; ++i) camera.Update(0.1f);
    EXPECT_LT(std::fabs(camera.Yaw()), 3.2f);
    EXPECT_NEAR(camera.Yaw(), camera.TargetYaw(), 1e-3f);
}

TEST(FreeFlightCamera, EnterTakesTheViewAndLeaveStops) {
    FreeFlightCamera camera;
    camera.Enter(Camera::LookAt({10.0f, 20.0f, 30.0f}, {11.0f, 20.0f, 30.0f}, 640, 480));
    EXPECT_TRUE(camera.Active());
    EXPECT_NEAR(camera.Position()[0], 10.0f, 1e-4f);
    EXPECT_NEAR(camera.Position()[2], 30.0f, 1e-4f);
    EXPECT_NEAR(camera.Yaw(), std::numbers::pi_v<float> / 2.0f, 1e-6f);  // +x
    EXPECT_NEAR(camera.Pitch(), 0.0f, 1e-6f);
    const Camera back = camera.ViewMatrix(640, 480);
    EXPECT_NEAR(back.forward[0], 1.0, 1e-6);
    camera.HandleKey("w", true);
    camera.Leave();
    EXPECT_FALSE(camera.Active());
    EXPECT_EQ(camera.KeyHeld("w"), 0.0f);
}

class ObserverCameraTest : public ::testing::Test {
protected:
    ObserverCameraTest() {
        for (const auto& [id, team] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                 {3, 1}, {5, 2}, {6, 0}, {8, 2}, {9, 1}}) {
            session.HandleMessage({26, test::Player(id, "p" + std::to_string(id), team)}, 0);
        }
        test::PutEntity(session, 30, 0, 1, {100.0f, 200.0f, 10.0f});
        test::PutEntity(session, 50, 1, 2, {300.0f, 200.0f, 10.0f});
        test::PutEntity(session, 70, 25, 0, {0.0f, 0.0f, 5.0f});  // an energy unit nobody drives
        session.HandleMessage({30, protocol::PlayerVehicle{3, 30}}, 0);
        session.HandleMessage({30, protocol::PlayerVehicle{5, 50}}, 0);
    }

    test::SessionHarness harness;
    GameSession& session = harness.session;
    ObserverCamera observer;
    FreeFlightCamera camera = Flying(100.0f);
};

TEST_F(ObserverCameraTest, CyclingAndFollowing) {
    observer.CyclePlayer(session, -1);  // from none backwards: the last candidate
    EXPECT_EQ(observer.FollowedPlayer(), 9);
    EXPECT_TRUE(observer.Chase());
    observer.CyclePlayer(session, +1);  // wraps to the first
    EXPECT_EQ(observer.FollowedPlayer(), 3);
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        observer.CyclePlayer(session, +1);
        seen.push_back(observer.FollowedPlayer());
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{5, 8, 9}));  // player 6 is in no team
    observer.SetTeamFilter(2);
    observer.CyclePlayer(session, +1);  // 9 is not a candidate now: the first
    EXPECT_EQ(observer.FollowedPlayer(), 5);
    observer.CyclePlayer(session, +1);
    EXPECT_EQ(observer.FollowedPlayer(), 8);
    EXPECT_EQ(observer.FollowedEntity(session), 0);  // 8 drives nothing

    observer.TogglePerson();
    ASSERT_TRUE(observer.FirstPerson());
    observer.Follow(session, 50);  // driven: follows its player
    EXPECT_EQ(observer.FollowedPlayer(), 5);
    EXPECT_TRUE(observer.FirstPerson());
    EXPECT_EQ(observer.FollowedEntity(session), 50);
    observer.Follow(session, 70);  // nobody's: the entity itself, third person
    EXPECT_EQ(observer.FollowedPlayer(), 0);
    EXPECT_EQ(observer.FollowedEntityId(), 70);
    EXPECT_FALSE(observer.FirstPerson());
    EXPECT_EQ(observer.FollowedEntity(session), 70);
    EXPECT_EQ(observer.FollowedEntity(session, 3), 30);
    observer.Follow(session, 999);  // neither: nothing changes
    EXPECT_EQ(observer.FollowedEntityId(), 70);

    ObserverCamera empty;
    test::SessionHarness bare;  // no players at all
    empty.CyclePlayer(bare.session, +1);
    EXPECT_EQ(empty.FollowedPlayer(), 0);
    EXPECT_FALSE(empty.Chase());
}

TEST_F(ObserverCameraTest, OrbitDistanceClampsAndFollowsFirst) {
    EXPECT_TRUE(IsOrbitDistanceKey("num_plus"));
    EXPECT_FALSE(IsOrbitDistanceKey("_"));
    observer.AdjustOrbitDistance(session, 70, "-");  // nothing followed: the given entity
    EXPECT_EQ(observer.FollowedEntityId(), 70);
    EXPECT_EQ(observer.OrbitDistance(), 55.0f);
    for (int i = 0; i < 40; ++i) observer.AdjustOrbitDistance(session, 0, "num_minus");
    EXPECT_EQ(observer.OrbitDistance(), 200.0f);
    for (int i = 0; i < 40; ++i) observer.AdjustOrbitDistance(session, 0, "+");
    EXPECT_EQ(observer.OrbitDistance(), 10.0f);

    ObserverCamera other;
    other.AdjustOrbitDistance(session, 0, "=");  // no entity given: the first player
    EXPECT_EQ(other.FollowedPlayer(), 3);
    EXPECT_EQ(other.OrbitDistance(), 45.0f);
}

TEST_F(ObserverCameraTest, ViewsOfOrbitChaseAndEye) {
    observer.Follow(session, 30);
    // Replay third person (no prediction): behind by the orbit distance, 4.906806 up.
    observer.Update(session, camera, 1000);
    EXPECT_EQ(observer.ChaseEntity(), 30);
    EXPECT_NEAR(camera.Position()[0], 100.0f - 50.0f, 1e-3f);
    EXPECT_NEAR(camera.Position()[1], 200.0f, 1e-3f);
    EXPECT_NEAR(camera.Position()[2], 10.0f + 4.906806f, 1e-3f);
    EXPECT_NEAR(camera.Yaw(), std::numbers::pi_v<float> / 2.0f, 1e-5f);  // along +x, as the tank

    // First person: at the eye point (no shape library: the entity's origin).
    observer.TogglePerson();
    observer.Update(session, camera, 1016);
    EXPECT_NEAR(camera.Position()[0], 100.0f, 1e-3f);
    EXPECT_NEAR(camera.Position()[2], 10.0f, 1e-3f);

    // Orbit: around the unit by the free-flight camera's own angles.
    observer.SetChase(false);
    observer.Update(session, camera, 1032);
    const float y = camera.Yaw(), p = camera.Pitch();
    EXPECT_NEAR(camera.Position()[0], 100.0f - std::cos(p) * std::sin(y) * 50.0f, 1e-3f);
    EXPECT_NEAR(camera.Position()[1], 200.0f - std::cos(p) * std::cos(y) * 50.0f, 1e-3f);
    EXPECT_NEAR(camera.Position()[2], 10.0f + 3.0f - std::sin(p) * 50.0f, 1e-3f);

    // The followed player's vehicle destroyed: the view stays where it was.
    observer.Follow(session, 30);
    observer.TogglePerson();  // back to third person
    session.World().Find(30)->health = 0.0f;
    const Vec3 before = camera.Position();
    observer.Update(session, camera, 1048);
    EXPECT_EQ(camera.Position(), before);
    EXPECT_EQ(observer.ChaseEntity(), 0);
    // A followed player who left: the next one is taken.
    session.HandleMessage({27, protocol::PlayerRemoved{3}}, 0);
    observer.Update(session, camera, 1064);
    EXPECT_EQ(observer.FollowedPlayer(), 5);
    EXPECT_NEAR(camera.Position()[0], 300.0f - 50.0f, 1e-3f);
}

}  // namespace
}  // namespace quarrix::client
