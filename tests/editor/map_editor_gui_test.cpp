// The editor's panels driven by pointer scripts through HandleGuiInput, read
// back from the kit's vertices: tabs, the expanded dock, dragging the dock,
// browsers, the Live button, the range rings and their legend, highlighted
// and disabled buttons, and the palette textures on the recording backend.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"
#include "support/platform_events.h"

namespace quarrix::client {
namespace {

using test::EditorRig;

constexpr std::uint32_t kRingBlue = GuiRgba(91, 216, 255, 240);
constexpr std::uint32_t kRingOrange = GuiRgba(255, 179, 86, 240);

PlatformInput MouseMove() {
    PlatformInput event;
    event.kind = kInputMouseMove;
    return event;
}

class MapEditorGuiTest : public ::testing::Test {
protected:
    MapEditorGuiTest() {
        quarrix::test::WriteFile(rig_.MapFolder("alpha") / "tagmap2", "grass\n");
        editor().Enter(world_, "alpha", rig_.shapes);
    }
    MapEditor& editor() { return *rig_.editor; }
    EditorGui& gui() { return *rig_.editor->gui; }

    // The pointer at a logical GUI point (the GUI is 720 lines high: 1.5 per interface unit).
    std::pair<std::int32_t, std::int32_t> At(float x, float y) const {
        const float scale = gui_height() / 480.0f;
        return {static_cast<std::int32_t>(std::lround(x / scale)), static_cast<std::int32_t>(std::lround(y / scale))};
    }
    float gui_height() const { return rig_.editor->gui->logical_height; }
    bool Move(float x, float y) {
        const auto [px, py] = At(x, y);
        return editor().HandleGuiInput(MouseMove(), px, py);
    }
    bool Press(float x, float y, bool down) {
        const auto [px, py] = At(x, y);
        return editor().HandleGuiInput(quarrix::test::KeyEvent("mouse1", down), px, py);
    }
    // Move, press and release at one point; true when the release was consumed.
    bool Click(float x, float y) {
        Move(x, y);
        Press(x, y, true);
        return Press(x, y, false);
    }
    // The characters the last build drew, in order, without blanks.
    std::string Drawn() {
        const GuiContext& c = gui().context;
        const GuiFont& font = gui().font.font;
        std::string text;
        for (std::uint32_t b = 0; b < c.batch_count; ++b) {
            const GuiBatch& batch = c.batches[b];
            if (batch.texture != kEditorFontTexture) continue;
            for (std::uint32_t i = batch.first; i < batch.first + batch.count; i += 6) {
                for (std::uint32_t g = 0; g < kGuiGlyphCount; ++g) {
                    if (font.glyphs[g].u == c.vertices[i].u && font.glyphs[g].v == c.vertices[i].v) {
                        text += static_cast<char>(g + 32);
                        break;
                    }
                }
            }
        }
        return text;
    }
    std::size_t VerticesOf(std::uint32_t colour) {
        const GuiContext& c = gui().context;
        std::size_t count = 0;
        for (std::uint32_t i = 0; i < c.vertex_count; ++i) count += c.vertices[i].colour == colour ? 1 : 0;
        return count;
    }

    EditorRig rig_;
    assets::WorldAssets world_ = EditorRig::FlatWorld();
};

// Docked at (12, 12): tab i centred at (40, 61 + 48 i).
float TabY(int i) {
    return 61.0f + 48.0f * static_cast<float>(i);
}

TEST_F(MapEditorGuiTest, TabsOpenAndCloseSectionsAndExpandTheDock) {
    EXPECT_EQ(gui().open_section, 0);
    EXPECT_TRUE(Click(40, TabY(1)));
    EXPECT_EQ(gui().open_section, 1);
    EXPECT_NE(Drawn().find("Objects&cargo"), std::string::npos);
    EXPECT_TRUE(Click(40, TabY(1)));
    EXPECT_EQ(gui().open_section, -1);
    EXPECT_EQ(gui().panel_rects.size(), 3u);  // the Live button, the tab bar and the status bar
    EXPECT_TRUE(Click(40, TabY(4)));
    EXPECT_TRUE(gui().expanded);
    const std::string expanded = Drawn();
    for (const char* title :
         {"Terraintools", "Objects&cargo", "Transform", "Drafts&history", "MAPEDITOR/alpha/F9toreturn"}) {
        EXPECT_NE(expanded.find(title), std::string::npos) << title;
    }
    // "Floating dock" at (504 + 78, 19 + 12).
    EXPECT_TRUE(Click(12 + 492 + 78, 12 + 7 + 12));
    EXPECT_FALSE(gui().expanded);
    EXPECT_EQ(gui().open_section, -1);
}

TEST_F(MapEditorGuiTest, TheDockIsDraggedWithinTheScreen) {
    // The handle of the docked bar at (19..61, 16..36).
    Move(30, 25);
    Press(30, 25, true);
    Move(2000, 2000);
    // The dock keeps 8 pixels to the right edge and 64 to the bottom: 960 - 378 - 8, 720 - 366 - 64.
    EXPECT_FLOAT_EQ(gui().dock_x, 574.0f);
    EXPECT_FLOAT_EQ(gui().dock_y, 290.0f);
    Move(-500, -500);
    EXPECT_FLOAT_EQ(gui().dock_x, 8.0f);
    EXPECT_FLOAT_EQ(gui().dock_y, 8.0f);
    Press(-500, -500, false);

    // A screen narrower than the dock keeps it at 8.
    gui().logical_width = 300.0f;
    gui().dock_x = 100.0f;
    editor().BuildGui(0.0f);
    EXPECT_FLOAT_EQ(gui().dock_x, 8.0f);
}

TEST_F(MapEditorGuiTest, TheLogicalScreenFollowsTheViewport) {
    struct Case {
        ui::Viewport viewport;
        float width, height;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 960.0f, 720.0f},        // below 720 lines: scaled down
        {{0, 0, 3840, 2160}, 2560.0f, 1440.0f},    // above 1440: scaled up
        {{100, 0, 1280, 1024}, 1280.0f, 1024.0f},  // between: pixel for pixel
    };
    for (const Case& k : cases) {
        editor().DrawGui(rig_.backend, k.viewport);
        EXPECT_FLOAT_EQ(gui().logical_height, k.height);
        EXPECT_FLOAT_EQ(gui().logical_width, k.width);
    }
}

TEST_F(MapEditorGuiTest, PressesThatBeganOverTheViewAreNotTakenAndMouse3OverAPanelIs) {
    Move(480, 300);
    EXPECT_FALSE(Press(480, 300, true));
    Move(40, TabY(2));
    EXPECT_FALSE(Press(40, TabY(2), false));  // released over a tab: not consumed, no click
    EXPECT_EQ(gui().open_section, 0);
    const auto [px, py] = At(40, TabY(2));
    EXPECT_TRUE(editor().HandleGuiInput(quarrix::test::KeyEvent("mouse3", true), px, py));
    EXPECT_FALSE(editor().HandleGuiInput(quarrix::test::KeyEvent("mouse3", false), px, py));
    const auto [vx, vy] = At(480, 300);
    EXPECT_FALSE(editor().HandleGuiInput(quarrix::test::KeyEvent("mouse3", true), vx, vy));
    // The wheel over a panel is taken, over the view not.
    EXPECT_TRUE(editor().HandleGuiInput(quarrix::test::MotionEvent(0, 0, 1), px, py));
    EXPECT_FALSE(editor().HandleGuiInput(quarrix::test::MotionEvent(0, 0, 1), vx, vy));
}

TEST_F(MapEditorGuiTest, BrowsersAreModalAndEscapeClosesThem) {
    // Section 0's "Browse textures" button: y = 12 + 14 + 32 + 4 x 30 + 23 + 25 + 23 + 27 + 30 = 306.
    EXPECT_TRUE(Click(83 + 150, 306 + 12));
    EXPECT_EQ(gui().browser, 1);
    EXPECT_EQ(gui().panel_rects.size(), 1u);
    EXPECT_TRUE(editor().IsPointerOverGui(400, 470));  // the whole screen belongs to the browser
    // A click outside the browser (on a tab) is taken and clicks nothing.
    EXPECT_TRUE(Click(40, TabY(1)));
    EXPECT_EQ(gui().open_section, 0);
    EXPECT_EQ(gui().browser, 1);
    // A tile: browser at (150, 70); tile 2 at (150 + 16 + 204, 70 + 50).
    EXPECT_TRUE(Click(150 + 16 + 204 + 48, 70 + 50 + 50));
    EXPECT_EQ(editor().brush.texture, 2u);
    EXPECT_EQ(editor().brush.tool, kToolPaint);
    EXPECT_EQ(gui().browser, 1);
    EXPECT_NE(Drawn().find("Selectedtexture#2/3tiles.Scrolltobrowse."), std::string::npos);

    const auto [px, py] = At(500, 400);
    EXPECT_TRUE(editor().HandleGuiInput(quarrix::test::KeyEvent("escape", true), px, py));
    EXPECT_EQ(gui().browser, 0);
    EXPECT_FALSE(editor().HandleGuiInput(quarrix::test::KeyEvent("escape", true), px, py));

    // "Close" at (150 + 560 + 42, 70 + 10 + 13) starts the build over without the browser.
    gui().browser = 2;
    editor().BuildGui(0.0f);
    EXPECT_NE(Drawn().find("Nosaveddraftsforthismapyet."), std::string::npos);
    EXPECT_TRUE(Click(150 + 560 + 42, 70 + 10 + 13));
    EXPECT_EQ(gui().browser, 0);
    EXPECT_GT(gui().panel_rects.size(), 1u);
}

TEST_F(MapEditorGuiTest, AFailingDraftLoadIsShownAndTheBrowserStays) {
    editor().SaveDraft();
    quarrix::test::WriteFile(rig_.player / "MapDrafts" / "alpha" / editor().drafts[0] / "map-name", "bad name");
    gui().browser = 2;
    editor().BuildGui(0.0f);
    EXPECT_NE(Drawn().find(editor().drafts[0]), std::string::npos);
    EXPECT_TRUE(Click(150 + 430 + 107, 70 + 495 + 16));
    EXPECT_EQ(editor().status, "Invalid saved map name");
    EXPECT_EQ(gui().browser, 2);

    quarrix::test::WriteFile(rig_.player / "MapDrafts" / "alpha" / editor().drafts[0] / "map-name", "good");
    EXPECT_TRUE(Click(150 + 430 + 107, 70 + 495 + 16));
    EXPECT_EQ(editor().draft_name, "good");
    EXPECT_EQ(gui().browser, 0);
}

TEST_F(MapEditorGuiTest, TheLiveButtonSwitchesLiveMode) {
    // {960 - 190, 720 - 91, 182, 31}
    EXPECT_TRUE(Click(770 + 91, 629 + 15));
    EXPECT_TRUE(editor().live_mode);
    EXPECT_EQ(editor().status, "Joining LIVE map - edits affect the active match");
    editor().BuildGui(0.0f);
    EXPECT_NE(Drawn().find("LIVE:ON"), std::string::npos);
    // Switching on with unsaved changes saves first; a failing save is shown and Live stays off.
    EXPECT_TRUE(Click(770 + 91, 629 + 15));
    EXPECT_FALSE(editor().live_mode);
    editor().unsaved_changes = true;
    std::filesystem::remove(rig_.MapFolder("alpha") / "tagmap2");
    EXPECT_TRUE(Click(770 + 91, 629 + 15));
    EXPECT_FALSE(editor().live_mode);
    EXPECT_EQ(editor().status.rfind("Cannot read ", 0), 0u);
}

TEST_F(MapEditorGuiTest, RangeRingsAndTheirLegendFollowTheKind) {
    editor().camera = Camera::LookAt({50.0f, -60.0f, 120.0f}, {50.0f, 50.0f, 0.0f}, 640, 480);
    MapObject turret;
    turret.kind = 5;  // gun turret: maximum 475 (blue, solid), minimum 50 (orange, dashed)
    turret.x = 50.0f;
    turret.y = 50.0f;
    editor().map.objects = {turret};
    editor().selected_object = 0;
    editor().ranges.radii[kRangeGunMaximum] = 30.0f;  // inside the 100 x 100 map
    editor().ranges.radii[kRangeGunMinimum] = 20.0f;
    editor().BuildGui(0.0f);
    std::string text = Drawn();
    EXPECT_NE(text.find("GunTurretrange"), std::string::npos) << text;
    EXPECT_NE(text.find("Maximumrange:30.0m"), std::string::npos);
    EXPECT_NE(text.find("Minimumrange:20.0m"), std::string::npos);
    EXPECT_NE(text.find("Defaultvalues-awaitingserver"), std::string::npos);
    EXPECT_NE(text.find("Terrainheightandlineofsightstillapply."), std::string::npos);
    // The solid ring's 512 segments (6 vertices each) and the legend's line;
    // the dashed ring keeps half of its segments.
    EXPECT_EQ(VerticesOf(kRingBlue), 6u * (512 + 1));
    EXPECT_EQ(VerticesOf(kRingOrange), 6u * (256 + 1));
    const GuiRect& legend = gui().panel_rects[0];
    EXPECT_EQ(legend.x, 960.0f - 330.0f);
    EXPECT_EQ(legend.h, 72.0f + 22.0f * 2);

    // A radius of 0 is listed, not drawn; the server's values say so; cargo is "deployment".
    editor().ranges.radii[kRangeGunMinimum] = 0.0f;
    editor().ranges.received = true;
    editor().map.objects[0].kind = 18;  // gun turret cargo
    editor().BuildGui(0.0f);
    text = Drawn();
    EXPECT_NE(text.find("GunTurretCargodeployment"), std::string::npos) << text;
    EXPECT_NE(text.find("Minimumrange:0.0m"), std::string::npos);
    EXPECT_NE(text.find("Servervalues-groundprojection"), std::string::npos);
    EXPECT_EQ(VerticesOf(kRingOrange), 6u);  // the legend's line only

    // A kind without rings: no rings, no legend.
    editor().map.objects[0].kind = 14;  // refuel pad cargo
    editor().BuildGui(0.0f);
    EXPECT_EQ(Drawn().find("range"), std::string::npos);
    EXPECT_EQ(VerticesOf(kRingBlue), 0u);
}

TEST_F(MapEditorGuiTest, HighlightedAndDisabledButtons) {
    const GuiStyle& style = gui().widgets.style;
    editor().RunAction(MapEditor::kActionToolFlatten);
    editor().BuildGui(0.0f);
    // Section 0 at (12 + 71, 12 + 14): tool row r at y 58 + 30 r; a fan's first vertex carries its fill.
    const auto bodyAt = [&](float x, float y) -> std::uint32_t {
        const GuiContext& c = gui().context;
        for (std::uint32_t i = 0; i + 2 < c.vertex_count; i += 3) {
            if (c.vertices[i].x > x - 1 && c.vertices[i].x < x + 1 && c.vertices[i].y > y - 1 &&
                c.vertices[i].y < y + 1) {
                return c.vertices[i].colour;
            }
        }
        return 0;
    };
    // A fan's centre is the mean of its inner points: the button's middle.
    const float row2 = 12 + 14 + 32 + 60 + 12;
    EXPECT_EQ(bodyAt(83 + 73, row2), style.accent);      // Flatten, the current tool
    EXPECT_EQ(bodyAt(83 + 154 + 73, row2), style.fill);  // Smooth right after it

    // The Transform section without a selection: the last four rows are disabled.
    EXPECT_TRUE(Click(40, TabY(2)));
    ASSERT_EQ(gui().open_section, 2);
    const float groundY = 12 + 14 + 32 + 28 + 12;
    EXPECT_EQ(bodyAt(83 + 150, groundY), style.accent);  // ground to terrain is on
    const float rollY = 12 + 14 + 32 + 28 + 30 + 30 + 30 + 12;
    EXPECT_EQ(bodyAt(83 + 73, rollY), GuiHalfAlpha(style.fill));
    MapObject crate;
    crate.kind = 13;
    crate.x = 50;
    crate.y = 50;
    editor().map.objects = {crate};
    EXPECT_TRUE(Click(83 + 73, rollY));
    EXPECT_EQ(editor().map.objects[0].roll, 0.0f);
    editor().selected_object = 0;
    editor().BuildGui(0.0f);
    EXPECT_NE(Drawn().find("Selectedobject#1"), std::string::npos);
    EXPECT_TRUE(Click(83 + 73, rollY));
    EXPECT_FLOAT_EQ(editor().map.objects[0].roll, -0.2617994f);
    EXPECT_FALSE(editor().ghost_grounded);
}

TEST_F(MapEditorGuiTest, AKitOverflowThrows) {
    gui().context.vertex_capacity = 100;
    EXPECT_THROW(
        {
            try {
                editor().BuildGui(0.0f);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Editor GUI geometry capacity exceeded");
                throw;
            }
        },
        std::runtime_error);
}

TEST(MapEditorPalette, TexturesAreMadeWhenShownAndReleasedOnAnotherMapOrAboveNinetySix) {
    EditorRig rig;
    MapEditor& editor = *rig.editor;
    editor.Enter(test::DemoWorld(), "melee", rig.shapes);
    const std::size_t count = editor.map.land.terrain_tags.size();
    ASSERT_GE(count, 3u);
    editor.gui->browser = 1;
    editor.DrawGui(rig.backend, {0, 0, 960, 720});
    const auto created = rig.backend.CallsOf<quarrix::test::CreateTextureCall>();
    std::set<std::uint64_t> keys;
    for (const auto* call : created) keys.insert(call->texture_key);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 12); ++i) {
        EXPECT_TRUE(keys.contains(kEditorPaletteTextureBase + i)) << i;
    }
    EXPECT_EQ(editor.gui->palette_textures.size(), std::min<std::size_t>(count, 24));

    // More than 96 held: the ones this frame does not draw go.
    for (std::uint32_t i = 0; i < 100; ++i) editor.gui->palette_textures.insert(1000 + i);
    rig.backend.ClearCalls();
    editor.DrawGui(rig.backend, {0, 0, 960, 720});
    EXPECT_EQ(rig.backend.CountOf<quarrix::test::ReleaseTextureCall>(), 100u);
    EXPECT_EQ(editor.gui->palette_textures.size(), std::min<std::size_t>(count, 24));

    // Another map: every held texture is released.
    editor.map_name = "other";
    rig.backend.ClearCalls();
    editor.gui->browser = 0;
    editor.DrawGui(rig.backend, {0, 0, 960, 720});
    EXPECT_EQ(rig.backend.CountOf<quarrix::test::ReleaseTextureCall>(), std::min<std::size_t>(count, 24));
    EXPECT_TRUE(editor.gui->palette_textures.empty());
    EXPECT_EQ(editor.gui->palette_map, "other");
}

}  // namespace
}  // namespace quarrix::client
