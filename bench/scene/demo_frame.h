#pragma once
// The demo map's world and scene on a recording backend with everything
// uploaded, seen through the game's overview camera (eye 200 west, 260 south
// and 210 above the map centre), far plane measured from the scene.

#include "data/world_assets.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "support/recording_backend.h"

namespace quarrix::client::bench {

struct DemoFrame {
    assets::WorldAssets world = assets::LoadWorldAssets(QUARRIX_DEMO_DATA_DIR, "melee", "tank_2", 1, {});
    Scene scene{world, {}};
    quarrix::test::RecordingBackend backend{640, 480};
    SceneRenderer renderer{&backend};
    Camera camera;

    // direct3d9: a backend without atmosphere, extended mesh, shadows or skybox.
    explicit DemoFrame(bool direct3d9 = false) {
        if (direct3d9) backend.SetCapabilities({false, false, false, false});
        // As the offline viewer: the vehicle as an instance, not triangles; the map's models drawn.
        scene.triangles.resize(scene.terrain_triangle_count);
        scene.shape_triangle_count = 0;
        scene.instances.insert(scene.instances.end(), scene.map_geometry_instances.begin(),
                               scene.map_geometry_instances.end());
        renderer.Upload(world, scene, true, false);
        const Vec3f target{1280, 1280, world.land.HeightAt(1280, 1280)};
        camera = Camera::LookAt({target.x - 200, target.y - 260, target.z + 210}, target, 640, 480);
        camera.far_plane = scene.FarPlaneDistance(camera, 0, 1);
    }
};

}  // namespace quarrix::client::bench
