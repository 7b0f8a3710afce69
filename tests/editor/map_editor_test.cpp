// The map editor's lifecycle, input and frame update: entering and leaving,
// renaming, shortcuts, the wheel and mouse look, and the brush cadence.
#include "editor/map_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "editor/editor_fixtures.h"
#include "support/platform_events.h"

namespace quarrix::client {
namespace {

using quarrix::test::WriteFile;
using test::EditorRig;

// The repeat flag defaults to false, so a plain call is a fresh press; shortcuts act only on fresh
// presses, and a repeat goes to the flying camera.
PlatformInput Key(const std::string& name, bool down, bool repeat = false) {
    return quarrix::test::KeyEvent(name, down, repeat);
}
PlatformInput Text(const std::string& text) {
    return quarrix::test::CharacterEvent(text);
}
PlatformInput Motion(float dx, float dy, float wheel) {
    return quarrix::test::MotionEvent(dx, dy, wheel);
}

// Returns the text of the std::exception that f throws, or an empty string when f returns
// normally, so a refusal that never happens fails the comparison instead of ending the test.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The camera over a 100 x 100 map, looking down at its middle.
Camera TopCamera() {
    // The eye is south of the middle and high above it, so the screen centre (320, 240) picks near
    // the map's centre (50, 50); the brush test depends on that hit.
    return Camera::LookAt({50.0f, 20.0f, 90.0f}, {50.0f, 50.0f, 0.0f}, 640, 480);
}

// Each test builds a fresh EditorRig with its own player folder and shapes, and a flat world;
// free_flight_ is handed to every HandleInput, so a test can see what input reached the camera.
class MapEditorTest : public ::testing::Test {
protected:
    MapEditor& E() { return *rig_.editor; }
    void EnterFlat(const std::string& name = "alpha") { E().Enter(world_, name, rig_.shapes); }
    // Kind 13 is the first cargo row of the kinds table. The pick is set by hand to a hit at (x,
    // y), so the click places there without an Update that casts a ray through a camera.
    void PlaceCrate(float x, float y) {
        E().RunAction(MapEditor::kActionToolPlace);
        E().ghost.kind = 13;
        E().ghost.x = x;
        E().ghost.y = y;
        E().pick = {x, y, 0.0f, true};
        E().HandleClick(320, 200);
    }
    void Send(const PlatformInput& event, std::int32_t x = 320, std::int32_t y = 200) {
        E().HandleInput(event, x, y, free_flight_);
    }
    // Each save adds one entry under MapDrafts/<map>, so 0 means the map was never saved; a
    // missing folder counts as 0, because iterating a folder that does not exist would throw.
    std::size_t Revisions(const std::string& map) const {
        const std::filesystem::path folder = rig_.player / "MapDrafts" / map;
        if (!std::filesystem::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    EditorRig rig_;
    assets::WorldAssets world_ = EditorRig::FlatWorld();
    FreeFlightCamera free_flight_;
};

TEST_F(MapEditorTest, EnteringLoadsTheMapAndPlacesTheLiveTank) {
    EnterFlat();
    EXPECT_TRUE(E().active);
    EXPECT_EQ(E().map_name, "alpha");
    EXPECT_EQ(E().status, "Local draft - F9 returns without discarding edits");
    EXPECT_TRUE(E().map.objects.empty());
    EXPECT_EQ(E().live_player.x, 50.0f);  // the map's centre on the terrain
    EXPECT_EQ(E().live_player.y, 50.0f);
    EXPECT_EQ(E().live_player.z, 0.0f);
    EXPECT_EQ(E().live_player.team, 1);
    EXPECT_TRUE(std::filesystem::is_directory(rig_.player / "MapDrafts" / "alpha"));

    // A base object of kind 0 or 1 carries the tank: 3 above it, with its yaw.
    WriteFile(rig_.MapFolder("beta") / "state", "u 1 5 5 0 0 0 0 1\nf 2 20 30 5 0 0 1.5 1\ne 1 70 70 0 0 0 0 1\n");
    // Of the two base objects, the tank takes the f entry at (20, 30): z is 5 + 3 = 8, and its yaw
    // is 1.5.
    E().Enter(world_, "beta", rig_.shapes);
    EXPECT_EQ(E().map.objects.size(), 3u);
    EXPECT_EQ(E().live_player.x, 20.0f);
    EXPECT_EQ(E().live_player.y, 30.0f);
    EXPECT_EQ(E().live_player.z, 8.0f);
    EXPECT_EQ(E().live_player.yaw, 1.5f);
}

// The crate gives the editor unsaved state and one undo entry, so every refused Enter below can be
// checked for leaving both alone.
TEST_F(MapEditorTest, BadNamesAndLargeCavesAreRefusedWithoutAChange) {
    EnterFlat();
    PlaceCrate(50, 50);
    ASSERT_EQ(E().map.objects.size(), 1u);
    const assets::WorldAssets* copy = E().map_copy.get();

    // 33554433 bytes is 32 MiB plus one, a single byte over the limit.
    WriteFile(rig_.MapFolder("gamma") / "caves.qfd", std::string(33554433, 'c'));
    WriteFile(rig_.MapFolder("delta") / "state", "g 1 0 0 0 0 0 0 1\ng 7 0 0 0 0 0 0 1\n");
    // With a tag map in alpha's folder, saving alpha can succeed; without it, a save fails with
    // "Cannot read", as the shortcut test shows.
    WriteFile(rig_.MapFolder("alpha") / "tagmap2", "grass\n");
    struct Case {
        std::string name;
        const char* message;
    };
    // A name of 41 characters is one over the forty that renaming also allows.
    const Case cases[] = {
        {"with blank", "Unsupported map folder name"},
        {std::string(41, 'a'), "Unsupported map folder name"},
        {"", "Unsupported map folder name"},
        {"gamma", "Editable cave source exceeds32MiB"},
        {"delta", "Invalid state object"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Message([&] { E().Enter(world_, k.name, rig_.shapes); }), k.message) << k.name;
        EXPECT_EQ(E().map_name, "alpha") << k.name;
        // Comparing the pointer shows that the world copy was not replaced, not even by an equal
        // one.
        EXPECT_EQ(E().map_copy.get(), copy) << k.name;
        EXPECT_EQ(E().map.objects.size(), 1u) << k.name;
        EXPECT_EQ(E().undo_stack.size(), 1u) << k.name;
    }
    // The unsaved changes were saved before each of the last two attempts.
    EXPECT_EQ(Revisions("alpha"), 1u);

    // Exactly 32 MiB of caves is taken.
    WriteFile(rig_.MapFolder("epsilon") / "caves.qfd", std::string(33554432, 'c'));
    // The limit is inclusive: 33554432 bytes is exactly 32 MiB and loads in full.
    E().Enter(world_, "epsilon", rig_.shapes);
    EXPECT_EQ(E().map.caves.size(), 33554432u);
}

TEST_F(MapEditorTest, ReenteringKeepsTheWorkAndAnotherMapSavesOnlyWithChanges) {
    WriteFile(rig_.MapFolder("alpha") / "tagmap2", "grass\n");
    EnterFlat("alpha");
    PlaceCrate(40, 40);
    // The decorations come from alpha's tag map; the copy shows that re-entering keeps them rather
    // than scattering them again.
    const auto tufts = E().map.decorations;
    E().Deactivate();
    EXPECT_FALSE(E().active);
    EnterFlat("alpha");
    EXPECT_EQ(E().map.objects.size(), 1u);
    EXPECT_EQ(E().undo_stack.size(), 1u);
    EXPECT_EQ(E().map.decorations, tufts);
    EXPECT_EQ(Revisions("alpha"), 0u);

    EnterFlat("beta");  // unsaved changes: alpha is saved first
    EXPECT_EQ(Revisions("alpha"), 1u);
    EXPECT_TRUE(E().map.objects.empty());
    EXPECT_TRUE(E().undo_stack.empty());
    // Leaving beta writes no revision, because beta was entered and left without an edit.
    EnterFlat("alpha");  // beta had no changes: nothing saved
    EXPECT_EQ(Revisions("beta"), 0u);
    EXPECT_TRUE(E().map.objects.empty());  // a fresh load of alpha's folder
}

TEST_F(MapEditorTest, RenamingTakesNameCharactersUpToForty) {
    EnterFlat();
    E().RunAction(MapEditor::kActionRename);
    EXPECT_TRUE(E().renaming);
    EXPECT_EQ(E().status, "Draft name: draft (Backspace edits; Enter finishes)");
    Send(Text("a b!-_9"));
    EXPECT_EQ(E().draft_name, "draftab-_9");  // the blank and the '!' are dropped
    Send(Key("backspace", true));
    EXPECT_EQ(E().draft_name, "draftab-_");
    Send(Text(std::string(50, 'x')));
    EXPECT_EQ(E().draft_name.size(), 40u);
    // The selection is set here, so the first escape can be seen to leave it and the second to
    // clear it to -1.
    E().selected_object = 0;
    Send(Key("escape", true));  // ends renaming only
    EXPECT_FALSE(E().renaming);
    EXPECT_EQ(E().selected_object, 0);
    Send(Text("y"));
    EXPECT_EQ(E().draft_name.size(), 40u);
    Send(Key("escape", true));
    EXPECT_EQ(E().selected_object, -1);
}

TEST_F(MapEditorTest, ShortcutsNeedAFreshPressAndOtherKeysFly) {
    EnterFlat();
    PlaceCrate(50, 50);
    ASSERT_EQ(E().map.objects.size(), 1u);

    Send(Key("ctrl", true));
    Send(Key("z", true, true));  // a repeat: to the camera, no undo
    EXPECT_EQ(E().map.objects.size(), 1u);
    EXPECT_EQ(free_flight_.KeyHeld("z"), 1.0f);
    Send(Key("z", true));
    EXPECT_TRUE(E().map.objects.empty());
    EXPECT_EQ(E().status, "Undo");
    // Ctrl is still held from the earlier press, so a fresh y is redo.
    Send(Key("y", true));
    EXPECT_EQ(E().map.objects.size(), 1u);
    EXPECT_EQ(E().status, "Redo");
    Send(Key("ctrl", false));
    Send(Key("z", true));  // without ctrl: flying
    EXPECT_EQ(E().map.objects.size(), 1u);

    E().selected_object = 0;
    const float yaw = E().map.objects[0].yaw;
    Send(Key("]", true));
    // 0.2617994 is π / 12: each press of ']' turns the selected object 15 degrees.
    EXPECT_FLOAT_EQ(E().map.objects[0].yaw, yaw + 0.2617994f);
    Send(Key("ctrl", true));
    Send(Key("delete", true));  // delete works with ctrl too
    EXPECT_TRUE(E().map.objects.empty());
    Send(Key("w", true));
    EXPECT_EQ(free_flight_.KeyHeld("w"), 1.0f);
    Send(Key("w", false));
    EXPECT_EQ(free_flight_.KeyHeld("w"), 0.0f);

    // A failing step becomes the status: saving a map without "tagmap2".
    Send(Key("s", true));
    // rfind with position 0 matches only at the start, so this checks that the status begins with
    // "Cannot read ".
    EXPECT_EQ(E().status.rfind("Cannot read ", 0), 0u) << E().status;
}

// Speed stays at its top of 1600 and its bottom of 5 when the wheel pushes past them; one notch up
// from 100 gives 120.
TEST_F(MapEditorTest, TheWheelAndMouseLookStayInTheirRanges) {
    EnterFlat();
    free_flight_.Enter(TopCamera());
    free_flight_.SetSpeed(1600.0f);
    Send(Motion(0, 0, 3));
    EXPECT_EQ(free_flight_.Speed(), 1600.0f);
    free_flight_.SetSpeed(5.0f);
    Send(Motion(0, 0, -2));
    EXPECT_EQ(free_flight_.Speed(), 5.0f);
    free_flight_.SetSpeed(100.0f);
    Send(Motion(0, 0, 1));
    EXPECT_FLOAT_EQ(free_flight_.Speed(), 120.0f);

    Send(Motion(0, 10000, 0));  // not looking: no turn
    EXPECT_EQ(free_flight_.TargetPitch(), free_flight_.Pitch());
    // Holding mouse3 starts looking; only while looking does motion turn the camera.
    Send(Key("mouse3", true));
    EXPECT_TRUE(E().looking);
    // The huge motions clamp the target pitch to ±1.5 radians, a little under π / 2.
    Send(Motion(40, -10000, 0));
    EXPECT_EQ(free_flight_.TargetPitch(), 1.5f);
    Send(Motion(0, 20000, 0));
    EXPECT_EQ(free_flight_.TargetPitch(), -1.5f);

    // A left press while looking neither picks nor clicks.
    E().RunAction(MapEditor::kActionToolPlace);
    // The pick is cleared, so a hit afterwards would show that the press had picked.
    E().pick = {};
    Send(Key("mouse1", true));
    EXPECT_FALSE(E().pick.hit);
    EXPECT_TRUE(E().map.objects.empty());
    Send(Key("mouse3", false));
    // Losing the focus drops every held button and stops the camera.
    PlatformInput lost;
    lost.kind = kInputFocusLost;
    Send(lost);
    EXPECT_FALSE(E().left_held);
    EXPECT_EQ(free_flight_.Velocity()[0], 0.0f);
}

TEST_F(MapEditorTest, HoldingTheBrushAppliesTenStepsASecondAfterTheClick) {
    EnterFlat();
    E().brush = TerrainBrush{};
    E().brush.tool = kToolRaise;
    E().brush.falloff = kFalloffHard;
    E().brush.radius = 30.0f;
    E().brush.strength = 20.0f;
    const Camera camera = TopCamera();
    // A zero time step computes the pick under (320, 240) without advancing the brush.
    E().Update(camera, 320, 240, 0.0f);
    ASSERT_TRUE(E().pick.hit);
    Send(Key("mouse1", true), 320, 240);
    EXPECT_TRUE(E().stroking);
    // Index 5 × 11 + 5 is the middle sample of the flat world's 11-sample-wide grid, right under
    // the cursor.
    EXPECT_EQ(E().map.land.heights[5 * 11 + 5], 1.0f);  // 20 x 0.05
    EXPECT_EQ(E().undo_stack.size(), 1u);
    for (int frame = 0; frame < 60; ++frame) E().Update(camera, 320, 240, 1.0f / 60.0f);
    // Sixty frames of 1/60 s make one second, ten steps of 20 × 0.1 = 2 each: 1 + 20 = 21.
    EXPECT_NEAR(E().map.land.heights[5 * 11 + 5], 21.0f, 1e-3);  // ten steps of 0.1 s
    EXPECT_TRUE(E().terrain_dirty);

    // A long frame counts as 0.1 s; the release ends the stroke.
    E().Update(camera, 320, 240, 5.0f);
    // A five-second frame adds a single step of 20 × 0.1 = 2, giving 23.
    EXPECT_NEAR(E().map.land.heights[5 * 11 + 5], 23.0f, 1e-3);
    Send(Key("mouse1", false), 320, 240);
    EXPECT_FALSE(E().stroking);
    for (int frame = 0; frame < 30; ++frame) E().Update(camera, 320, 240, 1.0f / 60.0f);
    EXPECT_NEAR(E().map.land.heights[5 * 11 + 5], 23.0f, 1e-3);
    EXPECT_EQ(E().undo_stack.size(), 1u);  // one stroke, one undo entry
}

TEST_F(MapEditorTest, LiveModeHoldsActionsAndClicksUntilTheUploadIsAnswered) {
    EnterFlat();
    E().live_mode = true;
    E().RunAction(MapEditor::kActionToolPlace);
    // Before the Live state has arrived, the action is not run: the tool stays Raise.
    EXPECT_EQ(E().brush.tool, kToolRaise);
    EXPECT_EQ(E().status, "Waiting for the server Live update");
    E().pick = {50, 50, 0, true};
    E().HandleClick(320, 200);  // ignored before the Live state arrived
    EXPECT_FALSE(E().pending_click);

    E().live_state_received = true;
    E().upload_outstanding = true;
    E().ghost.kind = 13;
    // 31 radius steps and the place tool fill the queue of 32 actions; while they wait, the radius
    // stays 70.
    for (int i = 0; i < 31; ++i) E().RunAction(MapEditor::kActionRadiusUp);
    E().RunAction(MapEditor::kActionToolPlace);
    E().RunAction(MapEditor::kActionToolPaint);  // the 33rd is dropped
    EXPECT_EQ(E().pending_actions.size(), 32u);
    EXPECT_EQ(E().brush.radius, 70.0f);
    E().HandleClick(320, 200);
    EXPECT_TRUE(E().pending_click);
    EXPECT_TRUE(E().map.objects.empty());

    E().Update(TopCamera(), 320, 240, 0.016f);  // still outstanding: nothing runs
    EXPECT_EQ(E().pending_actions.size(), 32u);
    E().upload_outstanding = false;
    E().Update(TopCamera(), 320, 240, 0.016f);
    EXPECT_TRUE(E().pending_actions.empty());
    // The 31 queued steps take the radius from 70 to 380, 10 per step.
    EXPECT_EQ(E().brush.radius, 380.0f);
    EXPECT_EQ(E().brush.tool, kToolPlace);  // in order, the last one kept
    EXPECT_FALSE(E().pending_click);
    EXPECT_EQ(E().map.objects.size(), 1u);  // the held click placed the cargo
}

}  // namespace
}  // namespace quarrix::client
