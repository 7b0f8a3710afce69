// The map editor's 3-D view on the demo map through the recording backend:
// the scene built once and refreshed after edits, the per-frame instances
// with their tints, and the brush outline on the interface canvas.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"
#include "tools/demo_data/demo_palette.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"

namespace quarrix::client {
namespace {

using test::EditorRig;

constexpr std::uint32_t kSelectedTint = 0xFF80FFFFu;

class MapEditorSceneTest : public ::testing::Test {
protected:
    MapEditorSceneTest() {
        editor().Enter(test::DemoWorld(), "melee", rig_.shapes);
        editor().live_player.x = 900.0f;
        editor().live_player.y = 1200.0f;
    }
    MapEditor& editor() { return *rig_.editor; }
    // The instances that the editor added this frame (after the map's geometry).
    std::vector<ModelInstance> Added() const {
        const Scene& scene = rig_.editor->scene;
        return {scene.instances.begin() + static_cast<std::ptrdiff_t>(scene.map_geometry_instances.size()),
                scene.instances.end()};
    }

    EditorRig rig_;
    Camera camera_ = Camera::LookAt({1000.0f, 900.0f, 260.0f}, {1000.0f, 1200.0f, 120.0f}, 640, 480);
};

TEST(MapEditorRenderSettings, SwitchesMarkTheEditorsLightingAndTheDetailStaysWithinTwo) {
    EditorRig rig;
    SceneRenderer& renderer = rig.editor->scene_renderer;
    struct Case {
        bool static_lighting, palette_shading, dynamic_lighting, terrain_shading;
        std::int32_t model_lod;
        std::uint8_t lighting_dirty, shades_dirty;
        std::int32_t stored_lod;
    };
    // Applied in order; each starts with clean flags.
    const Case cases[] = {
        {true, true, true, true, 1, 0, 0, 1},     // the renderer's defaults: nothing to redo
        {false, true, true, true, 2, 1, 1, 2},    // a shading switch: lighting and shades
        {false, true, true, false, 3, 1, 0, 2},   // terrain shading: lighting only; 3 is above the limit
        {false, true, true, false, -1, 0, 0, 2},  // -1 counts as a large value
        {false, true, true, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        renderer.lighting_dirty = 0;
        renderer.shades_dirty = 0;
        rig.editor->SetRenderSettings(k.static_lighting, k.palette_shading, k.dynamic_lighting, 8, k.terrain_shading,
                                      k.model_lod, 2, true);
        EXPECT_EQ(renderer.lighting_dirty, k.lighting_dirty) << k.model_lod;
        EXPECT_EQ(renderer.shades_dirty, k.shades_dirty) << k.model_lod;
        EXPECT_EQ(renderer.model_lod, k.stored_lod) << k.model_lod;
        EXPECT_EQ(renderer.static_lighting, k.static_lighting ? 1 : 0);
        EXPECT_EQ(renderer.terrain_shading, k.terrain_shading ? 1 : 0);
    }
    EXPECT_EQ(renderer.anisotropy, 8);
    EXPECT_EQ(renderer.shadows, 2);
    EXPECT_EQ(renderer.skybox, 1);
}

TEST_F(MapEditorSceneTest, TheSceneIsBuiltOnceAndRefreshedAfterEdits) {
    editor().DrawScene(camera_, {}, 1);
    const std::size_t terrain = editor().scene.terrain_triangle_count;
    EXPECT_GT(terrain, 0u);
    EXPECT_EQ(editor().scene.triangles.size(), terrain);  // the world's vehicle is not part of it
    EXPECT_FALSE(editor().scene.map_geometry_instances.empty());
    EXPECT_FALSE(editor().terrain_dirty);
    EXPECT_FALSE(editor().geometry_dirty);
    const std::size_t meshes = rig_.backend.CountOf<quarrix::test::CreateStaticMeshCall>();

    rig_.backend.ClearCalls();
    editor().DrawScene(camera_, {}, 1);
    EXPECT_EQ(rig_.backend.CountOf<quarrix::test::CreateStaticMeshCall>(), 0u);  // nothing rebuilt

    // A brush step: the changed patches are rebuilt, not the whole terrain.
    editor().brush.tool = kToolRaise;
    editor().map.ApplyTerrainBrush(1000.0f, 1200.0f, 0.0f, editor().brush, 0.1f);
    editor().terrain_dirty = true;
    editor().DrawScene(camera_, {}, 1);
    EXPECT_FALSE(editor().terrain_dirty);
    const std::size_t rebuilt = rig_.backend.CountOf<quarrix::test::CreateStaticMeshCall>();
    EXPECT_GT(rebuilt, 0u);
    EXPECT_LT(rebuilt, meshes);
    EXPECT_EQ(editor().map_copy->land.heights, editor().map.land.heights);
}

TEST_F(MapEditorSceneTest, ObjectsTheGhostTheTankAndTuftsAreAddedEachFrameWithTheirTints) {
    MapObject crate;
    crate.kind = 13;
    crate.x = 1000.0f;
    crate.y = 1150.0f;
    MapObject turret = crate;
    turret.kind = 5;
    turret.x = 1020.0f;
    turret.team = 2;
    editor().map.objects = {crate, turret};
    editor().selected_object = 1;
    editor().RunAction(MapEditor::kActionToolPlace);
    editor().ghost.kind = 2;  // a repair pad
    editor().Update(camera_, 320, 260, 0.016f);
    ASSERT_TRUE(editor().pick.hit);
    editor().DrawScene(camera_, {}, 1);

    const std::vector<ModelInstance> added = Added();
    ASSERT_EQ(added.size(), 1 + 2 + 1 + editor().map.decorations.size());
    EXPECT_EQ(added[0].tint, 0u);  // the tank, not selected
    EXPECT_EQ(added[1].tint, 0u);
    EXPECT_EQ(added[2].tint, kSelectedTint);
    EXPECT_EQ(added[2].team, 2);
    EXPECT_EQ(added[3].tint, 0x8855FF99u);  // the ghost, inside the map
    EXPECT_EQ(added[3].position.x, editor().ghost.x);
    for (std::size_t i = 4; i < added.size(); ++i) EXPECT_EQ(added[i].tint, 0u);

    // At the map's edge the ghost turns red; the selected tuft and tank take the selection tint.
    editor().ghost.x = 1.0f;
    editor().pick = {1.0f, 1200.0f, 0.0f, true};
    editor().selected_tuft = 0;
    editor().live_player_selected = true;
    editor().DrawScene(camera_, {}, 1);
    const std::vector<ModelInstance> edge = Added();
    EXPECT_EQ(edge[0].tint, kSelectedTint);
    EXPECT_EQ(edge[3].tint, 0x88FF5555u);
    if (edge.size() > 4) {
        EXPECT_EQ(edge[4].tint, kSelectedTint);
    }

    // Another tool, or the pointer over a panel: no ghost.
    editor().RunAction(MapEditor::kActionToolSelect);
    editor().DrawScene(camera_, {}, 1);
    EXPECT_EQ(Added().size(), 1 + 2 + editor().map.decorations.size());

    // A pending move draws the selected object at the pick.
    editor().moving = true;
    editor().pick = {700.0f, 800.0f, 0.0f, true};
    editor().DrawScene(camera_, {}, 1);
    EXPECT_EQ(Added()[2].position.x, 700.0f);
    EXPECT_EQ(editor().map.objects[1].x, 1020.0f);
}

TEST_F(MapEditorSceneTest, TheBrushOutlineRingsThePickForTerrainToolsOnly) {
    const ui::ShadedPalette palette = ui::ShadedPalette::FromPalette(demo_data::DemoPalette());
    const std::uint8_t colour = ui::RampColor(17, 1.0);
    const auto outlined = [&] {
        ui::Canvas canvas(palette, 640, 480, false);
        canvas.Clear(colour == 0 ? 1 : 0);
        editor().DrawBrushOutline(canvas, camera_);
        return static_cast<std::size_t>(std::count(canvas.Pixels().begin(), canvas.Pixels().end(), colour));
    };
    editor().brush.radius = 60.0f;
    editor().brush.shape = kBrushSquare;
    editor().RunAction(MapEditor::kActionToolFlatten);
    editor().pointer_x = 320;
    editor().pointer_y = 240;
    editor().Update(camera_, 320, 240, 0.016f);
    ASSERT_TRUE(editor().pick.hit);
    EXPECT_GT(outlined(), 100u);

    // The square's corner lands where the camera projects it.
    ui::Canvas canvas(palette, 640, 480, false);
    editor().DrawBrushOutline(canvas, camera_);
    const TerrainPick& p = editor().pick;
    const float cx = p.x + 60.0f;
    const float cy = p.y + 60.0f;
    const ProjectedPoint corner = Camera::Project({cx, cy, editor().map.land.HeightAt(cx, cy) + 0.5f}, camera_);
    bool near = false;  // within a pixel: the outline rounds its own way to the corner
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            near = near || canvas.PixelAt(static_cast<std::int32_t>(corner.screen_x) + dx,
                                          static_cast<std::int32_t>(corner.screen_y) + dy) == colour;
        }
    }
    EXPECT_TRUE(near);

    editor().RunAction(MapEditor::kActionToolPlace);
    EXPECT_EQ(outlined(), 0u);
    editor().RunAction(MapEditor::kActionToolRaise);
    editor().pointer_y = 470;  // over the status bar
    EXPECT_EQ(outlined(), 0u);
    editor().pointer_y = 240;
    editor().looking = true;
    EXPECT_EQ(outlined(), 0u);
}

}  // namespace
}  // namespace quarrix::client
