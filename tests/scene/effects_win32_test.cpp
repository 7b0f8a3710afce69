// The effects through the Direct3D 9Ex backend: the demo map drawn, then an
// explosion, a tank's tracers and a scout's beam over it, read back where the
// camera puts them; and the screen tint over the finished frame. The frames
// are written beside the test program as effects_frame.png, tint_hit.png and
// tint_death.png for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <objbase.h>
#include "base/windows_win32.h"
#include "display/png_writer.h"
#include "effects_fixture.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"

namespace quarrix::client {
namespace {

struct Rgb {
    int red, green, blue;
};

Rgb At(const std::vector<std::uint32_t>& frame, const ProjectedPoint& p) {
    const auto x = static_cast<std::size_t>(std::lround(p.screen_x));
    const auto y = static_cast<std::size_t>(std::lround(p.screen_y));
    const std::uint32_t pixel = frame.at(y * 640 + x);
    return {static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>((pixel >> 16) & 0xFF)};
}

ProjectedPoint Project(const EffectVector& p, const Camera& camera) {
    return Camera::Project({p.x, p.y, p.z}, camera);
}

class EffectsD3d9 : public test::EffectsFixture {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(EffectsD3d9, AnExplosionTracersAndAScoutBeamLightUpTheMapWhereTheyAre) {
    // The gun: slot 0, a straight shot without spread; the beam: slot 1.
    server::protocol::SessionSettings settings;
    settings.gravity = 160.0f;
    settings.first_reals[2] = 150.0f;
    for (const std::uint32_t slot : {0u, 1u}) {
        settings.weapon_slots[slot].bytes[server::protocol::kSlotAvailable] = 1;
        settings.weapon_slots[slot].bytes[server::protocol::kSlotInRawMask] = 1;
    }
    settings.weapon_slots[0].integers[0] = 100;
    settings.weapon_slots[0].real = 0.5f;
    settings.weapon_slots[0].launch_values = {0, 570, 0, 0};  // as long as the longest tracer reaches
    ASSERT_TRUE(Connect(settings));
    const assets::WorldAssets& world = *session_.Assets();
    const float ground = world.land.HeightAt(1290.0f, 1290.0f);
    // A point floating `above` the land at (x, y).
    const auto over = [&](float x, float y, float above) {
        return EffectVector{x, y, world.land.HeightAt(x, y) + above};
    };

    ge::renderer::RegisterD3d9Backend();
    std::unique_ptr<ge::renderer::Backend> backend = ge::renderer::CreateBackend("d3d9", 640, 480, false);
    ASSERT_NE(backend, nullptr);
    Scene scene(world, {});
    scene.triangles.resize(scene.terrain_triangle_count);  // the terrain, without the viewer's vehicle
    SceneRenderer renderer(backend.get());
    renderer.Upload(world, scene, true, false);
    Camera camera = Camera::LookAt({1280.0f, 1130.0f, ground + 90.0f}, {1290.0f, 1290.0f, ground + 10.0f}, 640, 480);
    camera.far_plane = scene.FarPlaneDistance(camera, 0, 1);

    const EffectVector blast = over(1360.0f, 1320.0f, 20.0f);
    Entity& tank = Put(3, 0, 1, over(1275.0f, 1190.0f, 15.0f));
    tank.orientation = {0.0f, 0.0f, 1.5707964f};  // shooting away from the camera
    tank.status_value_1 = 0;
    tank.status_value_3 = 0b01;  // the gun
    Entity& scout = Put(4, 1, 2, over(1200.0f, 1260.0f, 15.0f));
    scout.status_value_1 = 0;
    scout.status_value_3 = 0b10;  // the beam
    scout.status_optional_value = 5;
    Put(5, 0, 2, over(1230.0f, 1360.0f, 15.0f));  // what the beam reaches

    Effects effects(backend.get(), audio_.get(), test::EffectsDemoDataFolder());
    effects.SetActive(true);
    renderer.Draw(world, scene, camera, true, SceneDrawOptions{});
    effects.Draw(session_, camera, now_, false, false);  // the beam starts
    effects.SpawnExplosion(blast, 8, 4, now_, {}, false);
    std::vector<std::uint32_t> before;
    renderer.Draw(world, scene, camera, true, SceneDrawOptions{});
    ASSERT_TRUE(backend->ReadFrame(before)) << backend->LastError();
    now_ += 400;
    effects.Draw(session_, camera, now_, false, false);
    std::vector<std::uint32_t> frame;
    ASSERT_TRUE(backend->ReadFrame(frame)) << backend->LastError();
    ASSERT_EQ(frame.size(), 640u * 480u);
    WritePng(quarrix::test::HelperProgram("scene_tests").parent_path() / "effects_frame.png", 640, 480, frame);

    // The explosion's glow adds its orange light at its centre.
    const Rgb ground0 = At(before, Project(blast, camera));
    const Rgb lit = At(frame, Project(blast, camera));
    EXPECT_GT(lit.red, ground0.red + 60);
    EXPECT_GT(lit.red, lit.blue);

    // The beam, grown to 400 / 650 of its way, adds blue a third of the way along.
    const BeamSegment& beam = effects.Beams().at(4).current;
    EXPECT_NEAR(beam.grown_to, 400.0 / 650.0, 1e-9);
    const EffectVector along = beam.start + (beam.end - beam.start) * 0.3f;
    const Rgb under = At(before, Project(along, camera));
    const Rgb shock = At(frame, Project(along, camera));
    EXPECT_GT(shock.blue, under.blue + 40);

    // The tank's red tracers lie on its shot, straight ahead of its muzzle.
    const EffectVector muzzle = effects.MuzzlePosition(session_, tank) + EffectVector{0.0f, 0.0f, 0.2f};
    std::set<std::pair<long, long>> reddened;
    for (int i = 0; i <= 570; ++i) {
        const ProjectedPoint p = Project(muzzle + EffectVector{0.0f, static_cast<float>(i), 0.0f}, camera);
        for (const float dx : {-1.0f, 0.0f, 1.0f}) {
            ProjectedPoint q = p;
            q.screen_x += dx;
            if (q.screen_x < 0 || q.screen_x > 639 || q.screen_y < 0 || q.screen_y > 479) continue;
            const Rgb a = At(before, q), b = At(frame, q);
            if (b.red > a.red + 40 && b.red > b.blue)
                reddened.emplace(std::lround(q.screen_x), std::lround(q.screen_y));
        }
    }
    EXPECT_GT(reddened.size(), 20u);
}

TEST_F(EffectsD3d9, TheScreenTintReddensAHitAndScalesADeathFadeOverTheFrame) {
    LoadReplayWorld();
    const assets::WorldAssets& world = *session_.Assets();
    ge::renderer::RegisterD3d9Backend();
    std::unique_ptr<ge::renderer::Backend> backend = ge::renderer::CreateBackend("d3d9", 640, 480, false);
    ASSERT_NE(backend, nullptr);
    Scene scene(world, {});
    scene.triangles.resize(scene.terrain_triangle_count);
    SceneRenderer renderer(backend.get());
    renderer.Upload(world, scene, true, false);
    const float ground = world.land.HeightAt(1290.0f, 1290.0f);
    Camera camera = Camera::LookAt({1280.0f, 1130.0f, ground + 90.0f}, {1290.0f, 1290.0f, ground + 10.0f}, 640, 480);
    camera.far_plane = scene.FarPlaneDistance(camera, 0, 1);

    // A hit from full health to 0.9 with a hit colour whose red is 2: a = 0.389.
    ScreenTint::Fades fades;
    fades.hit_color = {2.0f, 1.0f, 1.0f};
    fades.hit_time_ms = 500;
    fades.death_color = {0.5f, 0.75f, 1.0f};
    fades.death_time_ms = 100;
    const float full = 1.0f, hit = 0.9f, dead = 0.0f;
    ScreenTint flash;
    flash.Update(0, &full, fades);
    flash.Update(10, &hit, fades);
    flash.Update(10, &hit, fades);
    ScreenTint death;
    death.Update(0, &full, fades);
    death.Update(10, &dead, fades);
    death.Update(200, &dead, fades);

    struct Case {
        const ScreenTint* tint;
        const char* picture;
        std::array<double, 3> scale, addition;
    };
    const double a = 0.35 * (1.0 / 0.9);
    const Case cases[] = {
        {&flash, "tint_hit.png", {1 - a, 1 - a, 1 - a}, {a, 0, 0}},
        {&death, "tint_death.png", {0.5, 0.75, 1.0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        renderer.Draw(world, scene, camera, true, SceneDrawOptions{});
        std::vector<std::uint32_t> before;
        ASSERT_TRUE(backend->ReadFrame(before)) << backend->LastError();
        c.tint->Apply(*backend);
        std::vector<std::uint32_t> after;
        ASSERT_TRUE(backend->ReadFrame(after)) << backend->LastError();
        WritePng(quarrix::test::HelperProgram("scene_tests").parent_path() / c.picture, 640, 480, after);
        // Every pixel: colour x scale + addition, in 8 bits.
        int worst = 0;
        for (std::size_t i = 0; i < before.size(); i += 97) {
            for (int channel = 0; channel < 3; ++channel) {
                const double value = (before[i] >> (8 * channel)) & 0xFF;
                const double expected = std::clamp(value * c.scale[channel] + 255.0 * c.addition[channel], 0.0, 255.0);
                const int got = static_cast<int>((after[i] >> (8 * channel)) & 0xFF);
                worst = std::max(worst, std::abs(got - static_cast<int>(std::lround(expected))));
            }
        }
        EXPECT_LE(worst, 2);
    }
}

}  // namespace
}  // namespace quarrix::client
