// The per-frame effects pass: unit thrusters and sounds, loops kept and
// stopped, sprites moving and ageing, and the drawing primitives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "effects_fixture.h"
#include "renderer/math3d.h"

namespace quarrix::client {
namespace {

using test::EffectsFixture;
using testing::Contains;
using testing::Not;

constexpr float kCentreGain = 0.70710677f;  // an unpositioned sound, centred

class EffectsPass : public EffectsFixture {
protected:
    EffectsPass() {
        LoadReplayWorld();
        ground_ = session_.Assets()->land.HeightAt(1280.0f, 1280.0f);
        camera_ = Camera::LookAt({1280.0f, 1200.0f, ground_ + 60.0f}, {1280.0f, 1280.0f, ground_ + 30.0f}, 640, 480);
        effects_->SetActive(true);
    }

    void Frame(std::uint64_t advanceMs = 20, bool firstPerson = false) {
        now_ += advanceMs;
        effects_->Draw(session_, camera_, now_, firstPerson, false);
    }
    // A unit high above the middle of the map.
    Entity& Flying(std::int32_t id, std::int32_t kind, std::int32_t team, float dx = 0.0f) {
        return Put(id, kind, team, {1280.0f + dx, 1280.0f, ground_ + 30.0f});
    }
    std::shared_ptr<quarrix::test::RecordedVoice> VoiceOf(const std::string& sound) const {
        for (const auto& voice : output_->Voices()) {
            if (test::SoundOf(*voice) == sound && voice->queued) return voice;
        }
        return nullptr;
    }

    float ground_ = 0.0f;
    Camera camera_;
};

TEST_F(EffectsPass, ThrustersBrightenWithSpeed) {
    effects_->SetImprovedModels(true);
    Entity& tank = Flying(5, 0, 1);
    struct Case {
        float speed;
        std::uint32_t glow;   // alpha of the glow quads, 85 v
        std::uint32_t plume;  // alpha of the plumes, 120 v
    };
    // v = (3 - 2w) w^2 with w = (speed - 0.35) / 30, clamped to 0..1.
    const Case cases[] = {{0.0f, 0, 0}, {0.35f, 0, 0}, {15.35f, 42, 60}, {30.35f, 85, 120}, {90.0f, 85, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        tank.velocity = {c.speed, 0.0f, 0.0f};
        backend_.ClearCalls();
        Frame();
        const std::size_t glows = DrawsOf("@thruster");
        EXPECT_EQ(glows, DrawsOf("@exhaust"));
        if (c.glow == 0) {
            EXPECT_EQ(glows, 0u);
            continue;
        }
        ASSERT_GT(glows, 0u);
        for (const auto& [name, call] : Draws()) {
            if (name == "@thruster") {
                EXPECT_EQ(call->vertices[0].diffuse, c.glow << 24 | 0xFF6030u);
            } else if (name == "@exhaust") {
                EXPECT_EQ(call->vertices[0].diffuse, c.plume << 24 | 0xFF6030u);
            }
        }
    }
    // Docked, or without energy: no thrusters, no engine.
    tank.docked = true;
    backend_.ClearCalls();
    Frame();
    EXPECT_EQ(DrawsOf("@thruster"), 0u);
    EXPECT_EQ(VoiceOf("TANK"), nullptr);
}

TEST_F(EffectsPass, EnginesHumWhereTheVehicleIsAndInsideTheWatchedOne) {
    effects_->SetImprovedModels(true);
    SetOwnVehicle(7, 0, 1);
    Entity& own = Flying(7, 0, 1);
    own.velocity = {20.0f, 0.0f, 0.0f};
    Flying(8, 3, 2, -40.0f).velocity = {20.0f, 0.0f, 0.0f};  // a bomber off to the left
    Frame(20, true);

    EXPECT_EQ(effects_->WatchedUnit(), 7);
    EXPECT_EQ(Played().front(), "ENTER_GAME");
    const auto inside = VoiceOf("TANK_INTERNAL");
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(inside->loop);
    EXPECT_EQ(inside->left, kCentreGain);
    EXPECT_EQ(inside->right, kCentreGain);
    // The bomber hums like a tank, from where it is.
    const auto bomber = VoiceOf("TANK");
    ASSERT_NE(bomber, nullptr);
    EXPECT_GT(bomber->left, bomber->right);
    // In the cockpit the own vehicle shows no thrusters (the demo data's bomber has none either);
    // seen from outside it does, and its engine is heard where it is.
    EXPECT_EQ(DrawsOf("@thruster"), 0u);
    backend_.ClearCalls();
    Frame(20, false);
    EXPECT_GT(DrawsOf("@thruster"), 0u);
    EXPECT_EQ(VoiceOf("TANK_INTERNAL"), nullptr);

    // A scout in the cockpit hums its own.
    session_.World().Entities().erase(7);
    SetOwnVehicle(9, 1, 1);
    Flying(9, 1, 1).velocity = {5.0f, 0.0f, 0.0f};
    Frame(20, true);
    Frame(20, true);
    EXPECT_NE(VoiceOf("SCOUT_INTERNAL"), nullptr);
}

TEST_F(EffectsPass, LoopsStopTheFrameTheirUnitStopsQualifying) {
    Flying(20, 8, 1);                            // a hunter missile in flight
    Entity& tank = Flying(21, 0, 1, 20.0f);      // a flying tank
    Entity& energy = Flying(22, 25, 2, -20.0f);  // an energy unit of a team
    Flying(23, 33, 0, -30.0f);                   // a neutral skypump: silent
    Frame();
    EXPECT_THAT(Playing(), testing::UnorderedElementsAre("MISSILE_FLIGHT", "TANK", "ENERGY_UNIT"));
    EXPECT_THAT(effects_->ActiveLoops(), testing::ElementsAre(20 * 256 + 1, 21 * 256, 22 * 256 + 2));

    session_.World().Entities().erase(20);  // the missile is gone
    tank.energy = 0.0f;                     // the tank is out of fuel
    energy.health = 0.0f;                   // the energy unit is destroyed
    Frame();
    EXPECT_TRUE(Playing().empty());
    EXPECT_TRUE(effects_->ActiveLoops().empty());
}

TEST_F(EffectsPass, MissilesLeaveAContrailEvery40Ms) {
    Entity& missile = Flying(30, 8, 1);
    Frame();
    EXPECT_TRUE(effects_->Sprites().empty());  // the first point
    missile.position[0] += 30.0f;
    Frame(30);
    EXPECT_TRUE(effects_->Sprites().empty());  // not yet 40 ms
    Frame(10);
    // One puff per 3 units from the last point, at most 12.
    ASSERT_EQ(effects_->Sprites().size(), 11u);
    EXPECT_EQ(effects_->Sprites()[0].texture, "contrail_head1");
    EXPECT_EQ(effects_->Sprites()[0].position.x, 1280.0f);
    EXPECT_EQ(effects_->Sprites()[0].color, 0x80C7D7DDu);
}

TEST_F(EffectsPass, SparksFlyUnderGravityAndTurnWithTheirMotionOnScreen) {
    const EffectVector start{1280.0f, 1300.0f, ground_ + 30.0f};
    effects_->AddAnimatedSprite(start, "spk", 18, 80, 3.85f, now_, {50.0f, 0.0f, 20.0f}, true);
    Frame(100);
    // Without a settings record gravity is 160, of which sprites feel 85 %.
    const double g = 0.85 * 160.0, dt = 0.1;
    const Sprite& spark = effects_->Sprites()[0];
    EXPECT_NEAR(spark.position.x, start.x + 50.0 * dt, 1e-3);
    EXPECT_NEAR(spark.position.z, start.z + 20.0 * dt - 0.5 * g * dt * dt, 1e-3);
    EXPECT_NEAR(spark.velocity.x, 50.0 * 0.91, 1e-4);
    EXPECT_NEAR(spark.velocity.z, (20.0 - g * dt) * 0.91, 1e-4);
    // Its texture points along its path across the screen.
    const ProjectedPoint here = Camera::Project({spark.position.x, spark.position.y, spark.position.z}, camera_);
    const EffectVector next = spark.position + spark.velocity * 0.1f;
    const ProjectedPoint ahead = Camera::Project({next.x, next.y, next.z}, camera_);
    const float turned = std::atan2(ahead.screen_y - here.screen_y, ahead.screen_x - here.screen_x) - 1.5707964f;
    EXPECT_NEAR(spark.rotation, turned, 1e-4);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].first, "spk002");  // 100 ms at 80 ms a frame

    // A frame at the same time moves nothing and keeps the turn.
    const Sprite before = spark;
    effects_->Draw(session_, camera_, now_, false, false);
    EXPECT_EQ(effects_->Sprites()[0].position, before.position);
    EXPECT_EQ(effects_->Sprites()[0].rotation, before.rotation);

    // Past its lifetime it is gone before anything is drawn.
    backend_.ClearCalls();
    Frame(18 * 80);
    EXPECT_TRUE(effects_->Sprites().empty());
    EXPECT_EQ(effects_->Statistics().sprite_count, 0u);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(EffectsPass, StillSpritesFadeAndGrowOverTheirLifetime) {
    effects_->AddSprite({1280.0f, 1300.0f, ground_ + 30.0f}, "fire/1", 2.0f, now_, 400, 0xC0FFC297u, true,
                        {0.0f, 0.0f, 10.0f});
    Frame(100);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& vertices = draws[0].second->vertices;
    EXPECT_EQ(vertices[0].diffuse, 0x90FFC297u);  // 192 x 3 / 4 = 144
    // Risen by 1 unit, 2.5 units across: its half-size in pixels at its depth.
    const ProjectedPoint centre = Camera::Project({1280.0f, 1300.0f, ground_ + 31.0f}, camera_);
    EXPECT_NEAR(vertices[1].x - vertices[0].x, 2.0f * 2.5f * camera_.focal / centre.depth, 1e-3);
    EXPECT_NEAR((vertices[0].x + vertices[2].x) / 2, centre.screen_x, 1e-3);
}

TEST_F(EffectsPass, WithoutAGameOnlyTheListenerMoves) {
    GameSession idle(test::EffectsDemoDataFolder(),
                     quarrix::test::MakeScriptedTransportFactory(std::make_shared<quarrix::test::TransportScript>()));
    effects_->AddSprite({1280.0f, 1300.0f, ground_}, "fire/1", 2.0f, now_, 10, 0xFFFFFFFFu, false, {});
    effects_->Draw(idle, camera_, now_ + 1000, true, false);
    EXPECT_EQ(effects_->Sprites().size(), 1u);
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(effects_->FirstPerson());
}

// --- Primitives ---------------------------------------------------------------------------------

class EffectsPrimitives : public EffectsFixture {
protected:
    // Looking along +y from the origin: a point's depth is its y.
    Camera camera_ = [] {
        Camera camera = Camera::LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 640, 480);
        camera.near_plane = 0.5f;
        camera.far_plane = 1000.0f;
        return camera;
    }();
};

TEST_F(EffectsPrimitives, BillboardsAreDrawnBeyondTheNearPlaneUpToTheFarPlane) {
    struct Case {
        EffectVector at;
        bool drawn;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 0.0f}, false},                                       // at the near plane
        {{0.0f, 0.52f, 0.0f}, true},     {{0.0f, 1000.0f, 0.0f}, true},    // at the far plane
        {{0.0f, 1000.5f, 0.0f}, false},  {{900.0f, 100.0f, 0.0f}, false},  // wholly off the right edge
        {{-100.0f, 100.0f, 0.0f}, true},                                   // its right part on screen
    };
    for (const Case& c : cases) {
        backend_.ClearCalls();
        effects_->DrawBillboard(camera_, c.at, c.at.y > 90 ? 90.0f : 0.1f, "lightwhite006", 0xFFFFFFFFu, 0.0f, false);
        EXPECT_EQ(Draws().size(), c.drawn ? 1u : 0u) << c.at.x << " " << c.at.y;
    }
    // Depth 1000 of 14000, 1 / z as the vertex's w.
    backend_.ClearCalls();
    effects_->DrawBillboard(camera_, {0.0f, 1000.0f, 0.0f}, 1.0f, "lightwhite006", 0xFFFFFFFFu, 0.5f, true);
    const auto* call = Draws()[0].second;
    EXPECT_FLOAT_EQ(call->vertices[0].z, 1000.0f / 14000.0f);
    EXPECT_FLOAT_EQ(call->vertices[0].rhw, 14000.0f / 1000.0f);
    EXPECT_EQ(call->state.dest_blend, ge::renderer::kBlendInverseSourceAlpha);
    EXPECT_EQ(call->state.depth_func, ge::renderer::kCompareAlways);
    EXPECT_EQ(call->state.depth_write, 0);
    EXPECT_EQ(call->state.address_u, ge::renderer::kAddressClamp);
    EXPECT_EQ(call->vertices.size(), 6u);
}

TEST_F(EffectsPrimitives, QuadsAndBeamsAreCutAtTheNearPlane) {
    // A quad from 10 units behind the eye to 10 ahead: what remains starts at the near plane.
    effects_->DrawQuad(camera_, {EffectVector{-1, -10, -1}, {1, -10, -1}, {1, 10, -1}, {-1, 10, -1}},
                       {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, "@exhaust", 0xFFFFFFFFu);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& quad = draws[0].second->vertices;
    ASSERT_EQ(quad.size(), 6u);
    float nearest = 1.0f;
    for (const auto& v : quad) nearest = std::min(nearest, v.z);
    EXPECT_FLOAT_EQ(nearest, 0.501f / 14000.0f);
    // The texture coordinate at the cut is interpolated: v = (0.501 + 10) / 20.
    for (const auto& v : quad) {
        if (v.z == nearest) {
            EXPECT_NEAR(v.v, 10.501f / 20.0f, 1e-5);
        }
    }
    EXPECT_EQ(draws[0].second->state.dest_blend, ge::renderer::kBlendOne);

    // A quad wholly behind, and a beam with both ends behind: nothing.
    backend_.ClearCalls();
    effects_->DrawQuad(camera_, {EffectVector{-1, -2, -1}, {1, -2, -1}, {1, 0.4f, -1}, {-1, 0.4f, -1}},
                       {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, "@exhaust", 0xFFFFFFFFu);
    effects_->DrawBeam(camera_, {0, -5, 1}, {0, 0.2f, 1}, 0.5f, "shotred", 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(Draws().empty());

    // A beam from behind the eye: its near end moves to the plane and its u with it.
    effects_->DrawBeam(camera_, {0, -9.499f, -1}, {0, 10.501f, -1}, 0.01f, "shotred", 0.0f, 1.0f, 2.0f);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& beam = draws[0].second->vertices;
    EXPECT_NEAR(beam[0].u, 0.5f, 1e-5);
    EXPECT_NEAR(beam[2].u, 1.0f, 1e-6);
    EXPECT_EQ(draws[0].second->state.address_u, ge::renderer::kAddressWrap);
    // The far end is at least the minimum two pixels from the beam's middle.
    EXPECT_NEAR(std::fabs(beam[2].x - beam[5].x), 4.0f, 1e-3);
}

TEST_F(EffectsPrimitives, TexturesAreMadeOnceWithSeeThroughIndexZero) {
    const std::uint64_t glow = effects_->Texture("lightred006");
    EXPECT_EQ(glow, Effects::kFirstTextureKey);
    EXPECT_EQ(effects_->Texture("@thruster"), Effects::kFirstTextureKey + 1);
    EXPECT_EQ(effects_->Texture("lightred006"), glow);
    const auto created = backend_.CallsOf<quarrix::test::CreateTextureCall>();
    ASSERT_EQ(created.size(), 2u);
    // The glow's corner is index 0: see-through; its centre is lit.
    const auto& level = created[0]->mip_chain[0];
    EXPECT_EQ(level.pixels[0], 0u);
    EXPECT_EQ(level.pixels[32 * level.width + 32] >> 24, 0xFFu);
    // The soft disc: alpha = floor(255 e^2), e = 1 - x^2 - y^2 at texel centres.
    const auto& disc = created[1]->mip_chain[0];
    EXPECT_EQ(disc.width, 64u);
    EXPECT_EQ(disc.pixels[0], 0x00FFFFFFu);
    const double x = 31.5 / 32 - 1, e = 1 - 2 * x * x;
    EXPECT_EQ(disc.pixels[31 * 64 + 31] >> 24, static_cast<std::uint32_t>(std::floor(255 * e * e)));

    EXPECT_THROW(effects_->Texture("no such effect"), std::runtime_error);
    EXPECT_EQ(effects_->Textures().size(), 2u);
    effects_.reset();
    EXPECT_EQ(backend_.CountOf<quarrix::test::ReleaseTextureCall>(), 2u);
}

}  // namespace
}  // namespace quarrix::client
