// The editor's panels over its view of the demo map through the Direct3D 9Ex
// backend: the docked dock with the terrain tools, range rings and their
// legend around a selected gun turret; the expanded dock; the texture
// palette. Each is kept as a reference picture.
#include <gtest/gtest.h>

#include <vector>

#include "editor/d3d9_editor_win32.h"
#include "editor/reference_picture_win32.h"

namespace quarrix::client {
namespace {

class MapEditorGuiD3d9 : public test::D3d9EditorTest {
protected:
    void SetUp() override {
        Start(960, 720);
        if (HasFatalFailure()) return;
        editor_->map.objects = {Grounded(5, 2, 990.0f, 1180.0f)};
        editor_->selected_object = 0;
        editor_->live_player.x = 1040.0f;
        editor_->live_player.y = 1230.0f;
    }
    // The view from the south over the turret, for the 480-line interface
    // screen (picking, rings) and for the 720-line target (the scene): the
    // same view at two scales.
    std::vector<std::uint32_t> Draw() {
        const Vec3f eye{990.0f, 560.0f, 620.0f};
        const Vec3f target{990.0f, 1180.0f, 0.0f};
        editor_->Update(Camera::LookAt(eye, target, 640, 480), 400, 300, 0.016f);
        editor_->pointer_x = 400;
        editor_->pointer_y = 300;
        DrawSceneAndRead(Camera::LookAt(eye, target, 960, 720));
        editor_->DrawGui(*backend_, {0, 0, 960, 720});
        return Read();
    }
};

TEST_F(MapEditorGuiD3d9, TheDockedDockWithRangeRings) {
    quarrix::test::ExpectMatchesReference("editor_gui_docked", 960, 720, Draw());
}

TEST_F(MapEditorGuiD3d9, TheExpandedDock) {
    editor_->gui->expanded = true;
    quarrix::test::ExpectMatchesReference("editor_gui_expanded", 960, 720, Draw());
}

TEST_F(MapEditorGuiD3d9, TheTexturePalette) {
    editor_->gui->browser = 1;
    editor_->brush.texture = 2;
    quarrix::test::ExpectMatchesReference("editor_gui_palette", 960, 720, Draw());
}

}  // namespace
}  // namespace quarrix::client
