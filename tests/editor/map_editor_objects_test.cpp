// The map editor's objects, history and actions: placing, selecting, editing
// objects, the undo limits and the actions that save and open.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"

namespace quarrix::client {
namespace {

using quarrix::test::WriteFile;
using test::EditorRig;

constexpr std::uint32_t kCargo = 13;  // "ce": the demo data's crate model

MapObject Crate(float x, float y, float z = 0.0f) {
    MapObject object;
    object.kind = kCargo;
    object.x = x;
    object.y = y;
    object.z = z;
    return object;
}

class MapEditorObjectsTest : public ::testing::Test {
protected:
    MapEditorObjectsTest() {
        editor().Enter(world_, "alpha", rig_.shapes);
        editor().map.decorations.clear();
        editor().live_player.x = 5.0f;  // out of the way of the pointer
        editor().live_player.y = 5.0f;
    }
    MapEditor& editor() { return *rig_.editor; }
    void Place(float x, float y) {
        editor().RunAction(MapEditor::kActionToolPlace);
        editor().ghost.kind = kCargo;
        editor().ghost.x = x;
        editor().ghost.y = y;
        editor().pick = {x, y, 0.0f, true};
        editor().HandleClick(320, 200);
    }
    // Selects with the pointer at the screen point of a world point.
    void ClickAt(float x, float y, float z) {
        editor().camera = camera_;
        const ProjectedPoint p = Camera::Project({x, y, z}, camera_);
        editor().RunAction(MapEditor::kActionToolSelect);
        editor().pick = {x, y, z, true};
        editor().HandleClick(static_cast<std::int32_t>(p.screen_x), static_cast<std::int32_t>(p.screen_y));
    }

    EditorRig rig_;
    assets::WorldAssets world_ = EditorRig::FlatWorld();
    // Looking along +y from the south edge, slightly down.
    Camera camera_ = Camera::LookAt({50.0f, -40.0f, 12.0f}, {50.0f, 50.0f, 1.5f}, 640, 480);
};

TEST_F(MapEditorObjectsTest, PlacingStopsAtTheLimitAndAtTheMapEdge) {
    editor().map.objects.assign(4095, Crate(10, 10));
    Place(50, 50);
    EXPECT_EQ(editor().map.objects.size(), 4096u);
    EXPECT_EQ(editor().map.objects.back().identifier, 0);
    EXPECT_FLOAT_EQ(editor().map.objects.back().z, 0.25f);  // grounded on the flat map
    EXPECT_EQ(editor().undo_stack.size(), 1u);
    Place(60, 60);
    EXPECT_EQ(editor().status, "Object limit reached");
    EXPECT_EQ(editor().map.objects.size(), 4096u);
    EXPECT_EQ(editor().undo_stack.size(), 1u);

    editor().map.objects.clear();
    editor().status = "";
    Place(0.5f, 50);  // the centre is inside, the crate is not
    EXPECT_EQ(editor().status, "Object footprint crosses the map edge");
    EXPECT_TRUE(editor().map.objects.empty());
}

TEST_F(MapEditorObjectsTest, TheNearestCandidateUnderThePointerIsSelected) {
    struct Case {
        const char* name;
        std::vector<MapObject> objects;
        std::int32_t selected;
    };
    const Case cases[] = {
        {"the nearer of two in line", {Crate(50, 60), Crate(50, 45)}, 1},
        {"equal depth: the earlier", {Crate(50, 50), Crate(50, 50)}, 0},
        {"nothing there", {Crate(10, 90)}, -1},
    };
    for (const Case& k : cases) {
        editor().map.objects = k.objects;
        editor().status = "unchanged";
        ClickAt(50, 50, 1.5f);
        EXPECT_EQ(editor().selected_object, k.selected) << k.name;
        EXPECT_EQ(editor().status, "unchanged") << k.name;
    }

    // An object nearer than the tank wins; the tank alone is selected with its text.
    editor().map.objects = {Crate(50, 40)};
    editor().live_player.x = 50.0f;
    editor().live_player.y = 55.0f;
    ClickAt(50, 50, 1.5f);
    EXPECT_EQ(editor().selected_object, 0);
    EXPECT_FALSE(editor().live_player_selected);
    editor().map.objects.clear();
    ClickAt(50, 55, 1.5f);
    EXPECT_TRUE(editor().live_player_selected);
    EXPECT_EQ(editor().status, "Selected Live Player Tank (W: Move, E: Rotate, R: Scale, F8: Possess and Drive)");
    EXPECT_FALSE(editor().ghost_grounded);

    FoliageTuft tuft;
    tuft.identifier = 7;
    tuft.x = 50.0f;
    tuft.y = 30.0f;
    editor().map.decorations = {tuft};
    ClickAt(50, 30, 1.0f);
    EXPECT_EQ(editor().selected_tuft, 0);
    EXPECT_FALSE(editor().live_player_selected);
    EXPECT_EQ(editor().status, "Selected foliage tuft #7 (W: Move, E: Rotate, R: Scale, Del: Delete)");
    editor().RunAction(MapEditor::kActionDelete);
    EXPECT_TRUE(editor().map.decorations.empty());
    EXPECT_EQ(editor().selected_tuft, -1);
}

TEST_F(MapEditorObjectsTest, EditingActionsOnTheSelection) {
    MapObject grounded = Crate(30, 30);
    grounded.Ground(editor().map.land, editor().ObjectModel(grounded));
    editor().map.objects = {grounded};
    editor().selected_object = 0;

    // Duplicate: 10 along +x, selected and ready to move with the next click.
    editor().RunAction(MapEditor::kActionDuplicate);
    ASSERT_EQ(editor().map.objects.size(), 2u);
    EXPECT_EQ(editor().map.objects[1].x, 40.0f);
    EXPECT_EQ(editor().selected_object, 1);
    EXPECT_TRUE(editor().moving);
    EXPECT_EQ(editor().brush.tool, kToolSelect);
    editor().pick = {70.0f, 20.0f, 0.0f, true};
    editor().HandleClick(320, 200);
    EXPECT_EQ(editor().map.objects[1].x, 70.0f);
    EXPECT_EQ(editor().map.objects[1].y, 20.0f);
    EXPECT_FALSE(editor().moving);

    // Rolling clears grounding so that the tilt stays.
    editor().selected_object = 0;
    editor().ghost_grounded = true;
    editor().RunAction(MapEditor::kActionRollDown);
    EXPECT_FALSE(editor().map.objects[0].grounded);
    EXPECT_FALSE(editor().ghost_grounded);
    EXPECT_FLOAT_EQ(editor().map.objects[0].roll, -0.2617994f);
    editor().shift_held = true;
    editor().RunAction(MapEditor::kActionPitchUp);
    EXPECT_FLOAT_EQ(editor().map.objects[0].pitch, 0.017453292f);
    editor().shift_held = false;

    // The offset of an ungrounded object moves it by the change: 2 -> 4 raises it by 2.
    MapObject& object = editor().map.objects[0];
    object.ground_offset = 2.0f;
    object.z = 10.0f;
    editor().ghost_offset = 2.0f;
    editor().ghost_grounded = false;
    editor().RunAction(MapEditor::kActionOffsetUp);
    EXPECT_EQ(editor().map.objects[0].z, 12.0f);
    EXPECT_EQ(editor().map.objects[0].ground_offset, 4.0f);

    // Team and kind.
    editor().RunAction(MapEditor::kActionNextTeam);
    EXPECT_EQ(editor().map.objects[0].team, 1);
    editor().ghost.kind = 0;
    editor().RunAction(MapEditor::kActionPreviousKind);
    EXPECT_EQ(editor().ghost.kind, 24u);

    // Move without a selection only tells how.
    editor().selected_object = -1;
    const std::size_t history = editor().undo_stack.size();
    editor().RunAction(MapEditor::kActionMove);
    EXPECT_FALSE(editor().moving);
    EXPECT_EQ(editor().status, "Click terrain to move the selected object");
    EXPECT_EQ(editor().undo_stack.size(), history);
}

TEST_F(MapEditorObjectsTest, UndoKeepsThirtyTwoChangesAndSixtyFourMebibytes) {
    for (int i = 0; i < 33; ++i) Place(20.0f + static_cast<float>(i), 50.0f);
    ASSERT_EQ(editor().map.objects.size(), 33u);
    EXPECT_EQ(editor().undo_stack.size(), 32u);
    editor().draft_name = "kept";
    editor().brush.radius = 123.0f;
    for (int i = 0; i < 40; ++i) editor().RunAction(MapEditor::kActionUndo);
    EXPECT_EQ(editor().map.objects.size(), 1u);  // the first placement cannot be undone
    EXPECT_EQ(editor().draft_name, "kept");
    EXPECT_EQ(editor().brush.radius, 123.0f);
    EXPECT_EQ(editor().redo_stack.size(), 32u);

    // A change empties the redo stack.
    editor().status = "before";
    Place(80, 80);
    EXPECT_TRUE(editor().redo_stack.empty());
    editor().RunAction(MapEditor::kActionRedo);
    EXPECT_EQ(editor().status, "before");

    // Snapshots estimated at 40 MiB: only the newest fits, and it always stays.
    editor().map.caves.assign(40u << 20, 'c');
    editor().PushUndo();
    editor().PushUndo();
    EXPECT_EQ(editor().undo_stack.size(), 1u);
    EXPECT_EQ(editor().undo_stack.back().EstimatedBytes(), (40u << 20) + 4u * 121 + 4u * 100 + 48u * 2);

    // In Live mode the history is refused.
    editor().live_mode = true;
    editor().live_state_received = true;
    editor().UndoRedo(false);
    EXPECT_EQ(editor().status, "Undo/redo is available in local drafts; Live edits are shared");
    EXPECT_EQ(editor().undo_stack.size(), 1u);
}

TEST_F(MapEditorObjectsTest, SavingAndOpeningActions) {
    WriteFile(rig_.MapFolder("alpha") / "tagmap2", "grass\n");
    editor().map.geometry.meshes.push_back({"wall", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
    EXPECT_THROW(
        {
            try {
                editor().RunAction(MapEditor::kActionUpload);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(),
                             "Maps with static geometry require a geometry-aware deployment; legacy website upload "
                             "is disabled");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(editor().drafts.empty());

    editor().RunAction(MapEditor::kActionSaveAndOpen);
    ASSERT_EQ(editor().drafts.size(), 1u);
    ASSERT_EQ(rig_.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(rig_.opened[0]),
              std::filesystem::absolute(rig_.player / "MapDrafts" / "alpha" / editor().drafts[0]));
    EXPECT_EQ(editor().status, "Upload draft.quarrix-map.json on the website to create map draft");

    editor().map.geometry.meshes.clear();
    rig_.shell_answer = false;
    EXPECT_THROW(editor().RunAction(MapEditor::kActionUpload), std::runtime_error);
    EXPECT_EQ(editor().drafts.size(), 2u);  // saved before the folder failed to open

    // The next draft's name is its folder name up to the last '-'.
    editor().drafts = {"alpha-17", "beta-1-18"};
    editor().draft_index = 0;
    editor().RunAction(MapEditor::kActionNextDraft);
    EXPECT_EQ(editor().draft_index, 1u);
    EXPECT_EQ(editor().draft_name, "beta-1");
    editor().RunAction(MapEditor::kActionNextDraft);
    EXPECT_EQ(editor().draft_name, "alpha");
}

}  // namespace
}  // namespace quarrix::client
