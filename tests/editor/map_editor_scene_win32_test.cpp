// The map editor's 3-D view of the demo map through the Direct3D 9Ex
// backend: objects with a selected turret, the placement preview inside the
// map (green) and over its edge (red), and the brush outline of the
// interface canvas laid over the frame; each kept as a reference picture.
#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>
#include <vector>

#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"
#include "editor/reference_picture_win32.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "tools/demo_data/demo_palette.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"

namespace quarrix::client {
namespace {

class MapEditorSceneD3d9 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ge::renderer::RegisterD3d9Backend();
        backend_ = ge::renderer::CreateBackend("d3d9", 640, 480, false);
        ASSERT_NE(backend_, nullptr);
        shapes_ = std::make_unique<assets::ShapeLibrary>(test::EditorDemoDataFolder());
        editor_ = std::make_unique<MapEditor>(*backend_, data_.Path(), player_.Path());
        editor_->Enter(test::DemoWorld(), "melee", *shapes_);
        editor_->live_player.x = 1040.0f;
        editor_->live_player.y = 1230.0f;
        editor_->live_player.z = editor_->map.land.HeightAt(1040.0f, 1230.0f);
        for (const auto& [kind, team, x, y] : {std::tuple{5u, 2, 988.0f, 1178.0f}, std::tuple{13u, 0, 1004.0f, 1170.0f},
                                               std::tuple{2u, 1, 975.0f, 1200.0f}}) {
            MapObject object;
            object.kind = kind;
            object.team = team;
            object.x = x;
            object.y = y;
            object.Ground(editor_->map.land, editor_->ObjectModel(object));
            editor_->map.objects.push_back(object);
        }
        editor_->selected_object = 0;
    }
    // Draws the editor's view and reads it back.
    std::vector<std::uint32_t> Draw(const Camera& camera) {
        SceneDrawOptions options;
        options.sky_time = 1.0;  // a fixed sky
        editor_->DrawScene(camera, options, 1);
        std::vector<std::uint32_t> frame;
        EXPECT_TRUE(backend_->ReadFrame(frame)) << backend_->LastError();
        return frame;
    }

    quarrix::test::TempDir data_;
    quarrix::test::TempDir player_;
    std::unique_ptr<ge::renderer::Backend> backend_;
    std::unique_ptr<assets::ShapeLibrary> shapes_;
    std::unique_ptr<MapEditor> editor_;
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
