// The map editor's 3-D view of the demo map through the Direct3D 9Ex
// backend: objects with a selected turret, the placement preview inside the
// map (green) and over its edge (red), and the brush outline of the
// interface canvas laid over the frame; each kept as a reference picture.
#include <gtest/gtest.h>

#include <vector>

#include "editor/d3d9_editor_win32.h"
#include "editor/reference_picture_win32.h"
#include "tools/demo_data/demo_palette.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"

namespace quarrix::client {
namespace {

class MapEditorSceneD3d9 : public test::D3d9EditorTest {
protected:
    void SetUp() override {
        Start(640, 480);
        if (HasFatalFailure()) return;
        editor_->live_player.x = 1040.0f;
        editor_->live_player.y = 1230.0f;
        editor_->live_player.z = editor_->map.land.HeightAt(1040.0f, 1230.0f);
        editor_->map.objects = {Grounded(5, 2, 988.0f, 1178.0f), Grounded(13, 0, 1004.0f, 1170.0f),
                                Grounded(2, 1, 975.0f, 1200.0f)};
        editor_->selected_object = 0;
    }
    std::vector<std::uint32_t> Draw(const Camera& camera) { return DrawSceneAndRead(camera); }

    // Over the river valley (the ground about 2 units high), looking north.
    Camera camera_ = Camera::LookAt({1000.0f, 1135.0f, 40.0f}, {990.0f, 1195.0f, 2.0f}, 640, 480);
};

TEST_F(MapEditorSceneD3d9, ObjectsASelectedTurretAndTheGreenGhost) {
    editor_->RunAction(MapEditor::kActionToolPlace);
    editor_->ghost.kind = 1;  // a refuel pad
    editor_->ghost.team = 1;
    editor_->Update(camera_, 430, 300, 0.016f);
    ASSERT_TRUE(editor_->pick.hit);
    const std::vector<std::uint32_t> frame = Draw(camera_);
    quarrix::test::ExpectMatchesReference("editor_scene_ghost", 640, 480, frame);
}

TEST_F(MapEditorSceneD3d9, TheGhostOverTheMapEdgeIsRed) {
    const Camera edge = Camera::LookAt({-40.0f, 1200.0f, 50.0f}, {4.0f, 1200.0f, 0.0f}, 640, 480);
    editor_->RunAction(MapEditor::kActionToolPlace);
    editor_->ghost.kind = 1;
    editor_->Update(edge, 320, 240, 0.016f);
    ASSERT_TRUE(editor_->pick.hit);
    ASSERT_LT(editor_->pick.x, 6.0f);
    const std::vector<std::uint32_t> frame = Draw(edge);
    quarrix::test::ExpectMatchesReference("editor_scene_ghost_edge", 640, 480, frame);
}

TEST_F(MapEditorSceneD3d9, TheBrushOutlineOverTheTerrain) {
    editor_->RunAction(MapEditor::kActionToolRaise);
    editor_->brush.radius = 14.0f;
    editor_->pointer_x = 320;
    editor_->pointer_y = 260;
    editor_->Update(camera_, 320, 260, 0.016f);
    ASSERT_TRUE(editor_->pick.hit);
    std::vector<std::uint32_t> frame = Draw(camera_);
    const ui::ShadedPalette palette = ui::ShadedPalette::FromPalette(demo_data::DemoPalette());
    ui::Canvas canvas(palette, 640, 480, false);
    editor_->DrawBrushOutline(canvas, camera_);
    const auto pixels = canvas.Pixels();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (pixels[i] != 0) frame[i] = palette.colors[pixels[i]] | 0xFF000000u;
    }
    quarrix::test::ExpectMatchesReference("editor_scene_brush", 640, 480, frame);
}

}  // namespace
}  // namespace quarrix::client
