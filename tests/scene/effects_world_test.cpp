// The effects that work with the scene and the screen: tumbling wrecks,
// dynamic lights, the hitbox overlay, the screen tint and shot traces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "data/collision_shape_pack.h"
#include "effects_fixture.h"
#include "scene/scene.h"

namespace quarrix::client {
namespace {

using test::EffectsFixture;

// Fixture for the effects tests that touch the world: it loads the replay world, measures the
// ground under the map point (1280, 1280) and aims a 640 x 480 camera from 80 units south and 60
// above that ground at a point 30 above it, where the tests place their units.
class EffectsWorld : public EffectsFixture {
protected:
    EffectsWorld() {
        // The ground height and every later Put depend on this world, so it must be loaded before
        // anything else.
        LoadReplayWorld();
        ground_ = session_.Assets()->land.HeightAt(1280.0f, 1280.0f);
        camera_ = Camera::LookAt({1280.0f, 1200.0f, ground_ + 60.0f}, {1280.0f, 1280.0f, ground_ + 30.0f}, 640, 480);
        // Effects start switched on, so draws, packets and traces in the tests take effect.
        effects_->SetActive(true);
    }

    // The vehicle is removed with a reason: it becomes a wreck starting now.
    void Wreck(std::int32_t id, const EffectVector& at, const EffectVector& velocity) {
        // The unit (kind 0, team 1) must exist when the removal packet arrives, because the wreck
        // takes its position, velocity, team and kind from it.
        Entity& tank = Put(id, 0, 1, at);
        tank.velocity = {velocity.x, velocity.y, velocity.z};
        // Each removal gets the next sequence number, starting after 5000, and carries reason 2,
        // which the wreck keeps as its cause.
        effects_->OnPacket({21, server::protocol::EntitiesRemoved{++sequence_, {{static_cast<std::uint32_t>(id), 2}}}},
                           session_, now_);
        // The entity leaves the world only after the packet, so from here on the wreck lives only
        // in the effects' own list.
        session_.World().Entities().erase(id);
    }

    // Terrain height at (1280, 1280), set once in the constructor and used as the base for every
    // placed position.
    float ground_ = 0.0f;
    Camera camera_;
    // Incremented before each removal packet, so no two packets share a number.
    std::uint32_t sequence_ = 5000;
};

// --- Wrecks ------------------------------------------------------------------------------------

TEST_F(EffectsWorld, WrecksFallInStepsOfAtMost8MsAndTrailSmokeIntoTheScene) {
    // 500 above the ground, so the wreck stays airborne over the 20 ms stepped below and no ground
    // contact enters the figures.
    Wreck(5, {1280.0f, 1280.0f, ground_ + 500.0f}, {10.0f, 0.0f, 0.0f});
    ASSERT_EQ(effects_->Debris().size(), 1u);
    const DebrisPiece start = effects_->Debris()[0];
    EXPECT_EQ(start.velocity.z, 22.0f) << "thrown up";
    EXPECT_EQ(start.spin.y, 1.8f) << "an odd id spins one way";
    EXPECT_EQ(start.cause, 2);

    Scene scene;
    now_ += 20;
    // 20 ms after the removal, so the draw has to simulate the whole gap before placing the wreck
    // in the scene.
    effects_->DrawDebris(session_, scene, now_);
    // Three steps of 8, 8 and 4 ms under gravity 160 (one step of 20 ms would fall 0.02 less far).
    const DebrisPiece& piece = effects_->Debris().at(0);
    // Velocity is updated before position in each step: 22 becomes 20.72, 19.44 and 18.8, and the
    // rise adds up to about 0.3965 against 0.376 for a single 20 ms step.
    double vz = 22.0, z = 0.0;
    for (const double step : {0.008, 0.008, 0.004}) {
        vz -= 160.0 * step;
        z += vz * step;
    }
    EXPECT_NEAR(piece.velocity.z, vz, 1e-4);
    EXPECT_NEAR(piece.position.z - start.position.z, z, 1e-3);
    // No drag in the air: 10 units/s for 0.02 s gives 0.2 along x.
    EXPECT_NEAR(piece.position.x - start.position.x, 0.2, 1e-4);
    // The orientation grows by the spin times the time: 1.4 rad/s for 0.02 s.
    EXPECT_NEAR(piece.orientation.x, 1.4 * 0.02, 1e-5);
    // The wreck records how far it has been simulated, so the next draw steps only the new time.
    EXPECT_EQ(piece.simulated_until, now_);
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].team, 1);
    EXPECT_EQ(scene.instances[0].unit, 0);
    // The wreck instance takes its team and kind from the removed unit and is drawn fogged.
    EXPECT_EQ(scene.instances[0].fogged, 1);
    // The first draw emits one fire sprite rising at 7.
    ASSERT_EQ(effects_->Sprites().size(), 1u);
    EXPECT_EQ(effects_->Sprites()[0].texture, "fire/1");
    EXPECT_EQ(effects_->Sprites()[0].velocity.z, 7.0f);

    // Smoke every 100 ms; after 2000 ms the wreck bursts.
    now_ += 50;
    // At 70 ms the next smoke puff is not due yet, so the sprite count stays at one.
    effects_->DrawDebris(session_, scene, now_);
    EXPECT_EQ(effects_->Sprites().size(), 1u);
    const std::uint64_t explosions = effects_->Statistics().explosions;
    // At 2000 ms after its start the wreck is removed, counted as one explosion, and plays the
    // explosion sound.
    now_ = start.start + 2000;
    effects_->DrawDebris(session_, scene, now_);
    EXPECT_TRUE(effects_->Debris().empty());
    EXPECT_EQ(effects_->Statistics().explosions, explosions + 1);
    EXPECT_EQ(Played().back(), "TANK_EXPLOSION");

    // A clock that went back drops a wreck without a burst.
    Wreck(7, {1280.0f, 1280.0f, ground_ + 500.0f}, {});
    // A draw time before the wreck's start removes it with no explosion counted.
    effects_->DrawDebris(session_, scene, now_ - 1);
    EXPECT_TRUE(effects_->Debris().empty());
    EXPECT_EQ(effects_->Statistics().explosions, explosions + 1);
}

// Checks the ground case: a wreck placed inside the terrain is lifted out, and only a downward
// speed is turned into a bounce.
TEST_F(EffectsWorld, AWreckInTheGroundIsLiftedAndBouncesOnlyWhenFalling) {
    struct Case {
        float vz;        // the vehicle's, before the removal adds 22
        float expected;  // after one 8 ms step
    };
    const float dt = 0.008f;
    // Chosen so that after the +22 added at removal and one 8 ms step of gravity (1.28), the wreck
    // moves at -10.
    const float falling = -10.0f - 22.0f + 160.0f * dt;  // -10 after the step's gravity
    // A fall of -10 leaves the step as 2.8 upward; a rising 30.72 (10 + 22 - 1.28) comes through
    // unchanged.
    for (const Case c : {Case{falling, 2.8f}, Case{10.0f, 10.0f + 22.0f - 160.0f * dt}}) {
        SCOPED_TRACE(c.vz);
        // Every case starts from an emptied effects state, switched on again.
        effects_->Reset();
        effects_->SetActive(true);
        // 40 below the ground, so this step needs a ground contact.
        Wreck(4, {1280.0f, 1280.0f, ground_ - 40.0f}, {30.0f, 0.0f, c.vz});
        Scene scene;
        now_ += 8;
        effects_->DrawDebris(session_, scene, now_);
        const DebrisPiece& piece = effects_->Debris().at(0);
        EXPECT_NEAR(piece.velocity.z, c.expected, 1e-4);
        // In contact with the ground, horizontal speed and spin decay by exp(-6 dt): 30 becomes
        // about 28.59 over 8 ms.
        const double damping = std::exp(-6.0 * 0.008);
        EXPECT_NEAR(piece.velocity.x, 30.0 * damping, 1e-4);
        EXPECT_NEAR(piece.spin.x, 1.4 * damping, 1e-5);
        EXPECT_GT(piece.position.z, ground_ - 39.0f) << "lifted out of the ground";
    }
}

// --- Lights ------------------------------------------------------------------------------------

TEST_F(EffectsWorld, FlashesLightTheGroundAndFadeOutDarklightsDarkenIt) {
    SetOwnVehicle(3, 0, 1);
    ASSERT_NE(session_.OwnVehicleId(), 0);
    // One explosion at now_, which gives one flash to sample at the ages below.
    effects_->SpawnExplosion({1, 2, 3}, 8, 0, now_, {}, false);
    struct Case {
        std::uint64_t age;
        std::size_t lights;
        float intensity;
    };
    // Full strength at 100 ms, half at 570 ms and none at 970 ms, by which time the flash has
    // expired.
    for (const Case c : {Case{100, 1, 1.0f}, Case{570, 1, 0.5f}, Case{970, 0, 0.0f}}) {
        SCOPED_TRACE(c.age);
        // true means lights are enabled. The same call also drops expired flashes, as the check
        // after the loop shows.
        const std::vector<ge::renderer::SceneLight> lights = effects_->CollectLights(session_, now_ + c.age, true);
        ASSERT_EQ(lights.size(), c.lights);
        if (c.lights == 0) continue;
        EXPECT_NEAR(lights[0].intensity, c.intensity, 1e-6);
        EXPECT_EQ(lights[0].inner_radius, 10.0f);
        EXPECT_EQ(lights[0].outer_radius, 120.0f);
    }
    EXPECT_TRUE(effects_->Flashes().empty()) << "expired at 970 ms";

    // 70 flashes give the 64 oldest lights; darklights come after them.
    for (int i = 0; i < 70; ++i) effects_->SpawnExplosion({static_cast<float>(i), 0, 0}, 8, 0, now_, {}, false);
    // Two units of kind 35, one on the own team and one on another, each add a darklight with a
    // negative intensity.
    Put(40, 35, session_.OwnTeam(), {5, 5, 5});
    Put(41, 35, session_.OwnTeam() + 1, {6, 6, 6});
    std::vector<ge::renderer::SceneLight> lights = effects_->CollectLights(session_, now_ + 10, true);
    // Only 64 of the 70 flashes come back (x = 0 to 63, the oldest), then the two darklights: 66
    // lights.
    ASSERT_EQ(lights.size(), 66u);
    EXPECT_EQ(lights[63].position.x, 63.0f);
    EXPECT_EQ(lights[64].intensity, -0.08f);
    EXPECT_EQ(lights[65].intensity, -0.2f);
    EXPECT_EQ(lights[65].inner_radius, 161.0f);
    EXPECT_EQ(lights[65].outer_radius, 211.0f);

    // Switched off by the preferences: no lights, but old flashes still go.
    EXPECT_TRUE(effects_->CollectLights(session_, now_ + 100, false).empty());
    EXPECT_EQ(effects_->Flashes().size(), 70u);
    EXPECT_TRUE(effects_->CollectLights(session_, now_ + 2000, false).empty());
    EXPECT_TRUE(effects_->Flashes().empty());
}

// --- The hitbox overlay ------------------------------------------------------------------------

// The distinct sides of the shape's triangles.
std::size_t EdgeCount(const physics::CollisionShape& shape) {
    // Each side is stored as an ordered (smaller, larger) index pair, so a side shared by two
    // triangles counts once; sides whose two ends are the same index are skipped.
    std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
    for (const auto& t : shape.triangles) {
        for (int i = 0; i < 3; ++i) {
            // (i + 1) % 3 closes the triangle with the side from corner 2 back to corner 0.
            const std::uint32_t a = t[i], b = t[(i + 1) % 3];
            if (a != b) sides.emplace(std::min(a, b), std::max(a, b));
        }
    }
    return sides.size();
}

TEST_F(EffectsWorld, HitboxesOutlineEveryEdgeOfTheCollisionShapeInTeamColour) {
    // The count is taken from the same collision shape data the overlay loads for kind 0 of team
    // 1.
    const std::size_t edges = EdgeCount(LoadCollisionShapes(test::EffectsDemoDataFolder(), "tank_1"));
    ASSERT_GT(edges, 10u);
    Put(5, 0, 1, {1280.0f, 1280.0f, ground_ + 30.0f});
    effects_->DrawHitboxes(session_, camera_, now_, true);
    EXPECT_EQ(effects_->Statistics().hitbox_objects, 1);
    EXPECT_EQ(effects_->Statistics().hitbox_edges, static_cast<std::int32_t>(edges));
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& [texture, call] = draws[0];
    EXPECT_EQ(texture, "@hitbox");
    // Each edge is drawn as a band of two triangles, six vertices each, all in one call.
    EXPECT_EQ(call->vertices.size(), 6 * edges);
    EXPECT_EQ(call->state.depth_write, 0);
    EXPECT_EQ(call->state.blend_enable, 0);
    for (const ge::renderer::Vertex& v : call->vertices) {
        // Team 1's overlay colour (ARGB); team 2 uses 0xFF40CFFF in the next test.
        EXPECT_EQ(v.diffuse, 0xFFFF7060u);
        // Just in front of a point about 80 units away.
        EXPECT_GT(v.z, 60.0f / 14000.0f - 0.00001f);
        EXPECT_LT(v.z, 100.0f / 14000.0f);
        // rhw is kept as the reciprocal of z for every vertex.
        EXPECT_FLOAT_EQ(v.rhw, 1.0f / v.z);
    }
    // Each edge is a band 1.4 pixels across.
    const auto& a = call->vertices;
    const float ax = a[1].x - a[0].x, ay = a[1].y - a[0].y;  // along the edge
    const float bx = a[5].x - a[0].x, by = a[5].y - a[0].y;  // across it
    // The cross product of the along-edge and across-edge vectors, divided by the edge length,
    // gives the band's width in pixels.
    EXPECT_NEAR(std::fabs(ax * by - ay * bx) / std::hypot(ax, ay), 1.4f, 1e-3);

    // Off: nothing drawn, the counts back to 0.
    backend_.ClearCalls();
    // Drawing with the overlay off emits no call and resets both counters to 0.
    effects_->DrawHitboxes(session_, camera_, now_, false);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(effects_->Statistics().hitbox_objects, 0);
    EXPECT_EQ(effects_->Statistics().hitbox_edges, 0);
}

TEST_F(EffectsWorld, HitboxEdgesAreCutAtTheNearPlaneAndDroppedBehindIt) {
    Put(5, 0, 2, {1280.0f, 1280.0f, ground_ + 30.0f});
    // The eye inside the tank, looking along it: some edges lie behind, some cross the near plane.
    const Camera inside =
        Camera::LookAt({1280.0f, 1280.0f, ground_ + 30.5f}, {1380.0f, 1280.0f, ground_ + 30.5f}, 640, 480);
    effects_->DrawHitboxes(session_, inside, now_, true);
    const std::size_t all = EdgeCount(LoadCollisionShapes(test::EffectsDemoDataFolder(), "tank_2"));
    EXPECT_GT(effects_->Statistics().hitbox_edges, 0);
    EXPECT_LT(effects_->Statistics().hitbox_edges, static_cast<std::int32_t>(all));
    // Clipped ends are moved to 0.001 past the near plane, so no vertex lies nearer than that
    // depth.
    const float nearest = (inside.near_plane + 0.001f) / 14000.0f - 0.00001f;
    for (const ge::renderer::Vertex& v : backend_.CallsOf<quarrix::test::DrawPrimitivesCall>().at(0)->vertices) {
        EXPECT_GE(v.z, nearest - 1e-8f);  // a depth of near + 0.001, give or take float rounding
        EXPECT_EQ(v.diffuse, 0xFF40CFFFu);
    }

    // Wholly behind the eye: nothing.
    backend_.ClearCalls();
    // From x = 1300 looking along +x, the tank at 1280 lies entirely behind the eye.
    const Camera away =
        Camera::LookAt({1300.0f, 1280.0f, ground_ + 30.0f}, {1400.0f, 1280.0f, ground_ + 30.0f}, 640, 480);
    effects_->DrawHitboxes(session_, away, now_, true);
    EXPECT_EQ(effects_->Statistics().hitbox_objects, 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(EffectsWorld, ACrowdedOverlayIsDrawnInPiecesTheBackendAccepts) {
    const std::size_t edges = EdgeCount(LoadCollisionShapes(test::EffectsDemoDataFolder(), "tank_1"));
    // 10922 is 65535 / 6 rounded down, the most six-vertex bands one call can hold; two more units
    // than that many edges allow force a split.
    const int units = static_cast<int>(10922 / edges) + 2;  // past one call's 65535 vertices
    for (int i = 0; i < units; ++i) {
        // 20 units per row, 8 apart, all in front of the fixture camera.
        Put(100 + i, 0, 1,
            {1200.0f + static_cast<float>(i % 20) * 8.0f, 1300.0f + static_cast<float>(i / 20) * 8.0f,
             ground_ + 30.0f});
    }
    effects_->DrawHitboxes(session_, camera_, now_, true);
    const std::size_t drawn = static_cast<std::size_t>(effects_->Statistics().hitbox_edges);
    ASSERT_GT(drawn, 10922u);
    std::size_t vertices = 0;
    const auto calls = backend_.CallsOf<quarrix::test::DrawPrimitivesCall>();
    EXPECT_GE(calls.size(), 2u);
    for (const auto* call : calls) {
        EXPECT_LE(call->count, 65535u);
        // Each call holds whole bands, so no edge is split across calls.
        EXPECT_EQ(call->count % 6, 0u);
        vertices += call->vertices.size();
    }
    EXPECT_EQ(vertices, 6 * drawn);
    // Every backend call, not only the draws, reported success.
    for (const auto& record : backend_.Calls()) EXPECT_TRUE(record.succeeded);
}

// --- The screen tint ----------------------------------------------------------------------------

TEST(ScreenTint, HitsFlashRedByTheDropAndDeathFadesToTheMapsColour) {
    ScreenTint::Fades fades;
    fades.hit_color = {2.0f, 1.0f, 1.0f};
    fades.hit_time_ms = 500;
    fades.death_color = {0.2f, 0.3f, 0.4f};
    fades.death_time_ms = 1000;
    struct Case {
        float before, after;
        double strength;  // k
    };
    // A drop of 0.1 gives k = 0.1 / 0.09 ≈ 1.111; a drop of 0.01 gives 0.111, raised to the
    // minimum 0.3.
    for (const Case c : {Case{1.0f, 0.9f, 1.0 / 0.9}, Case{0.5f, 0.49f, 0.3}}) {
        SCOPED_TRACE(c.after);
        ScreenTint tint;
        // The first update only records the starting value; the drop is measured at the second.
        tint.Update(0, &c.before, fades);
        tint.Update(100, &c.after, fades);
        EXPECT_EQ(tint.Mode(), ScreenTint::kHitFlash);
        EXPECT_EQ(tint.Current(), (TintColor{1.0f, 1.0f, 1.0f})) << "it shows from the next frame";
        // k = max(0.3, (before - after) / 0.09), the red channel 1 + (2 - 1) k.
        const double k = std::max(0.3, (static_cast<double>(c.before) - c.after) / 0.09);
        EXPECT_NEAR(k, c.strength, 1e-6);
        EXPECT_NEAR(tint.From()[0], 1.0 + k, 1e-6);
        EXPECT_EQ(tint.From()[1], 1.0f);
        // A second update at the same time shows the flash at full strength.
        tint.Update(100, &c.after, fades);
        EXPECT_NEAR(tint.Current()[0], 1.0 + k, 1e-6);
        tint.Update(350, &c.after, fades);
        EXPECT_NEAR(tint.Current()[0], 1.0 + k / 2, 1e-6) << "half-way";
        // The flash ends at 100 + 500 = 600 ms, so by 601 the tint is back to white.
        tint.Update(601, &c.after, fades);
        EXPECT_EQ(tint.Mode(), ScreenTint::kNone);
        EXPECT_EQ(tint.Current(), (TintColor{1.0f, 1.0f, 1.0f}));
    }

    // Death during a flash fades from white to the map's colour, and holds it.
    ScreenTint tint;
    const float full = 1.0f, hit = 0.5f, dead = 0.0f;
    tint.Update(0, &full, fades);
    tint.Update(10, &hit, fades);
    // A value of 0 starts the death fade, even while a flash is running.
    tint.Update(20, &dead, fades);
    EXPECT_EQ(tint.Mode(), ScreenTint::kDeathFade);
    tint.Update(520, &dead, fades);
    // Halfway through the 1000 ms fade from white: blue goes from 1 to 0.4, passing 0.7.
    EXPECT_NEAR(tint.Current()[2], 0.7f, 1e-6);
    tint.Update(5000, &dead, fades);
    EXPECT_EQ(tint.Current(), fades.death_color);
    // While the death fade holds, a drop no longer starts a flash.
    tint.Update(6000, &hit, fades);
    EXPECT_EQ(tint.Mode(), ScreenTint::kDeathFade) << "no flash over a death fade";

    // Death with a fade time of 0 keeps the colour of the moment: a running flash's.
    fades.death_time_ms = 0;
    ScreenTint quick;
    quick.Update(0, &full, fades);
    quick.Update(10, &hit, fades);
    quick.Update(30, &dead, fades);
    const TintColor flashing = quick.Current();
    EXPECT_EQ(quick.Mode(), ScreenTint::kDeathFade);
    EXPECT_GT(flashing[0], 1.0f);
    quick.Update(40, &dead, fades);
    quick.Update(9000, &dead, fades);
    EXPECT_EQ(quick.Current(), flashing);
}

TEST(ScreenTint, AFlashDarkensAndReddensTheFrameAndAFadeScalesIt) {
    quarrix::test::RecordingBackend backend(64, 64);
    ScreenTint::Fades fades;
    fades.hit_color = {2.0f, 1.0f, 1.0f};
    fades.hit_time_ms = 500;
    fades.death_color = {0.5f, 0.25f, 1.0f};
    fades.death_time_ms = 0;
    ScreenTint tint;
    tint.Apply(backend);
    EXPECT_TRUE(backend.CallsOf<quarrix::test::TintFrameCall>().empty()) << "no tint at rest";

    const float full = 1.0f, hit = 0.9f, dead = 0.0f;
    tint.Update(0, &full, fades);
    tint.Update(10, &hit, fades);
    // The first update seeing the drop leaves the frame white; this second one shows the flash at
    // full strength.
    tint.Update(10, &hit, fades);
    tint.Apply(backend);
    // a = |2.111 - 1| x 0.35 = 0.389.
    const auto* flash = backend.CallsOf<quarrix::test::TintFrameCall>().at(0);
    // Red 1 + 1.111 = 2.111, so a = 0.389: the frame is scaled by 1 - a and a is added to red
    // only.
    EXPECT_NEAR(flash->scale.x, 1.0 - 0.3888889, 1e-5);
    EXPECT_EQ(flash->scale.y, flash->scale.x);
    EXPECT_NEAR(flash->addition.x, 0.3888889, 1e-5);
    EXPECT_EQ(flash->addition.y, 0.0f);

    ScreenTint death;
    death.Update(0, &full, fades);
    death.Update(10, &dead, fades);
    // Death with no flash running and no fade time stays white, so Apply adds no call and the
    // count stays at one.
    death.Update(20, &dead, fades);  // a fade time of 0 keeps no tint
    death.Apply(backend);
    EXPECT_EQ(backend.CallsOf<quarrix::test::TintFrameCall>().size(), 1u);
    fades.death_time_ms = 100;
    ScreenTint fading;
    fading.Update(0, &full, fades);
    fading.Update(10, &dead, fades);
    // 190 ms into a 100 ms fade, the death colour is reached and becomes the scale, with nothing
    // added.
    fading.Update(200, &dead, fades);
    fading.Apply(backend);
    const auto* fade = backend.CallsOf<quarrix::test::TintFrameCall>().at(1);
    EXPECT_EQ(fade->scale.x, 0.5f);
    EXPECT_EQ(fade->scale.y, 0.25f);
    EXPECT_EQ(fade->addition.x, 0.0f);

    // The backend now refuses tint calls; Apply must pass on the backend's error text as a
    // runtime_error.
    backend.Fail<quarrix::test::TintFrameCall>("tint refused");
    EXPECT_THROW(
        {
            try {
                fading.Apply(backend);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), backend.LastError());
                throw;
            }
        },
        std::runtime_error);
}

// --- Shot traces -------------------------------------------------------------------------------

TEST_F(EffectsWorld, TracesHitTheNearestUnitOrTheTerrainInAWorldKeptPerMap) {
    const float top = ground_ + 2.0f;
    // The unit stands 2 above the ground, so a vertical segment from 50 above to 50 below meets it
    // before the terrain.
    Put(9, 0, 1, {1280.0f, 1280.0f, top});
    const EffectVector from{1280.0f, 1280.0f, top + 50.0f}, to{1280.0f, 1280.0f, top - 50.0f};

    // The last argument names a body to pass through; 0 passes none, so the unit with id 9 is hit
    // first.
    const physics::SegmentHit unit = effects_->CastSegment(session_, from, to, 0);
    ASSERT_TRUE(unit.hit);
    EXPECT_EQ(unit.body, 9u);
    EXPECT_GT(unit.point.z, top - 0.5f);
    const physics::World* world = effects_->TraceWorld();
    ASSERT_NE(world, nullptr);

    // Passing through unit 9, the trace reaches the terrain, reported as body 0, further along the
    // segment.
    const physics::SegmentHit terrain = effects_->CastSegment(session_, from, to, 9);
    ASSERT_TRUE(terrain.hit);
    EXPECT_EQ(terrain.body, 0u);
    EXPECT_NEAR(terrain.point.z, session_.Assets()->land.HeightAt(1280.0f, 1280.0f), 0.05f);
    EXPECT_GT(terrain.fraction, unit.fraction);
    EXPECT_EQ(effects_->TraceWorld(), world) << "the same map keeps its trace world";

    // A new map builds a new trace world at the first trace; a reset drops it.
    session_.HandleMessage({22, server::protocol::NewWorld{"melee", 6, 6, 1.0f}}, now_);
    Put(9, 0, 1, {1280.0f, 1280.0f, top});
    EXPECT_EQ(effects_->CastSegment(session_, from, to, 0).body, 9u);
    EXPECT_NE(effects_->TraceWorld(), world);
    effects_->Reset();
    EXPECT_FALSE(effects_->HasTraceWorld());

    // Without a world there is nothing to hit.
    GameSession empty(test::EffectsDemoDataFolder(), quarrix::test::MakeScriptedTransportFactory(transport_));
    const physics::SegmentHit none = effects_->CastSegment(empty, from, to, 0);
    EXPECT_FALSE(none.hit);
    EXPECT_EQ(none.fraction, 1.0f);
}

TEST_F(EffectsWorld, DuringPlaybackShotsAreTracedAndATeammateIsHitOnlyWithFriendlyFire) {
    // The recording's settings: the gun of set 0 selected by mask bit 0, 300 units straight ahead.
    server::protocol::SessionSettings settings;
    settings.gravity = 160.0f;
    auto& gun = settings.weapon_slots[0];
    gun.bytes[server::protocol::kSlotAvailable] = 1;
    gun.bytes[server::protocol::kSlotInRawMask] = 1;
    gun.integers[0] = 200;
    gun.real = 1.0f;
    gun.launch_values = {0, 300, 0, 0};
    // The same shot is run with friendly fire off and then on, the setting sent in the replayed
    // settings packet.
    for (const std::uint8_t friendlyFire : {0, 1}) {
        SCOPED_TRACE(friendlyFire);
        settings.two_bytes[0] = friendlyFire;
        effects_->ReplayPacket({36, settings}, session_, now_, true);
        const float z = ground_ + 30.0f;
        Entity& shooter = Put(5, 0, 1, {1280.0f, 1280.0f, z});
        shooter.status_value_1 = 0;
        shooter.status_value_3 = 1;
        // The teammate at x = 1300 stands 20 ahead, well inside the gun's 300-unit range.
        Put(6, 0, 1, {1300.0f, 1280.0f, z});  // a teammate in the line of fire
        const std::size_t before = Played().size();
        now_ += 20;
        // The draw during playback traces the shooter's shot.
        effects_->Draw(session_, camera_, now_, false, false);

        const bool hit = friendlyFire != 0;
        const auto impact = std::find_if(effects_->Sprites().begin(), effects_->Sprites().end(),
                                         [](const Sprite& s) { return s.texture == "Ht" || s.texture == "Ms"; });
        ASSERT_NE(impact, effects_->Sprites().end());
        EXPECT_EQ(impact->texture, hit ? "Ht" : "Ms");
        // Either way the trace stops at the teammate; only the impact sprite and the miss sound
        // differ.
        EXPECT_NEAR(impact->position.x, 1300.0f, 4.0f) << "on the teammate, not 300 ahead";
        const std::vector<std::string> all = Played();
        const bool missHeard = std::find(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                                         "BULLET_MISS") != all.end();
        EXPECT_EQ(missHeard, !hit);
        // Clears sprites, sounds and state before the next friendly-fire case.
        effects_->Reset();
    }
}

}  // namespace
}  // namespace quarrix::client
