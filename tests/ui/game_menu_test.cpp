// The game menu: key handling on a scripted clock (moving, the slider's held
// key repeat with its catch-up and reversal, focus, Escape, Enter), and the
// rows of the pages with what one step changes.
#include "ui/game_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

// Builds the context the tests start from: in a game, on a team, with an active connection and
// both graphics flags set, plus one primary 1920x1080 display offering three modes. Tests copy it
// and change single fields, so row counts and positions elsewhere assume exactly these values.
GameMenuContext InGame() {
    GameMenuContext context;
    context.inGame = context.onTeam = context.connectionActive = true;
    context.advancedGraphics = context.d3d11 = true;
    DisplayInfo display;
    display.device_name = "\\\\.\\DISPLAY1";
    display.label = "Display 1 (Primary)";
    display.desktop_width = 1920;
    display.desktop_height = 1080;
    display.primary = true;
    display.modes = {{800, 600}, {1280, 720}, {1920, 1080}};
    context.displays = {display};
    return context;
}

// Collects each row's label in row order, so a whole page can be compared against one expected
// vector.
std::vector<std::string> Labels(const std::vector<GameMenuItem>& rows) {
    std::vector<std::string> labels;
    for (const GameMenuItem& row : rows) labels.push_back(row.label);
    return labels;
}

TEST(GameMenuTest, MovingWrapsAndEscapeCloses) {
    GameMenu menu;
    ClientSettings settings;
    const GameMenuContext context = InGame();
    // Before Open the menu ignores keys and returns an empty result, even for a move key.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyDown), settings, context, 0), GameMenuResult{});  // closed
    menu.Open();
    const std::size_t rows = menu.BuildItems(settings, context).size();
    ASSERT_EQ(rows, 5u);  // Help, Options, message of the day, leave, quit
    // Up from row 0 wraps to the last row, rows - 1.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyUp), settings, context, 0),
              (GameMenuResult{kMenuNothing, kMenuMoved}));
    EXPECT_EQ(menu.Selected(), rows - 1);
    // A Down flagged as held and repeated still moves the selection, wrapping from the last row
    // back to row 0.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyDown, true, true), settings, context, 0).feedback, kMenuMoved);
    EXPECT_EQ(menu.Selected(), 0u);
    // Without focus nothing but the focus event counts.
    menu.HandleInput(test::Focus(false), settings, context, 0);
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyDown), settings, context, 0), GameMenuResult{});
    EXPECT_EQ(menu.Selected(), 0u);
    menu.HandleInput(test::Focus(true), settings, context, 0);
    // Escape flagged as a repeat gives an empty result; only the fresh press on the next line
    // closes the menu.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyEscape, true, true), settings, context, 0), GameMenuResult{});
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyEscape), settings, context, 0),
              (GameMenuResult{kMenuClosed, kMenuOpened}));
    EXPECT_FALSE(menu.IsOpen());
}

TEST(GameMenuTest, MainRowsAreCommandsByWhatTheyAre) {
    struct Case {
        const char* what;
        bool connection, update, join;
        std::uint32_t row;
        GameMenuResult result;
        std::int32_t page;
    };
    // Rows count from 0 on the main page. With connection, update and join link all available
    // there are seven rows. Each missing condition drops its row, and the rows after it shift up.
    const Case cases[] = {
        {"help", true, true, true, 0, {kMenuHelp, kMenuSubmenu}, 0},
        {"options", true, true, true, 1, {kMenuNothing, kMenuSubmenu}, GameMenu::kOptionsPage},
        {"message of the day", true, true, true, 2, {kMenuMessageOfDay, kMenuSubmenu}, 0},
        {"reconnect", true, true, true, 3, {kMenuReconnect, kMenuSubmenu}, 0},
        {"update", true, true, true, 4, {kMenuUpdateRestart, kMenuSubmenu}, 0},
        {"join link", true, true, true, 5, {kMenuCopyJoinLink, kMenuSubmenu}, 0},
        {"quit", true, true, true, 6, {kMenuQuit, kMenuSubmenu}, 0},
        // Without a connection the rows below move up: row 3 is the update now.
        {"update moved up", false, true, false, 3, {kMenuUpdateRestart, kMenuSubmenu}, 0},
        {"quit moved up", false, false, false, 3, {kMenuQuit, kMenuSubmenu}, 0},
    };
    // Each case builds a new menu and context, so no selection or page carries over from the case
    // before.
    for (const Case& c : cases) {
        GameMenuContext context = InGame();
        context.connectionActive = c.connection;
        context.updateReady = c.update;
        context.joinLinkAvailable = c.join;
        GameMenu menu;
        ClientSettings settings;
        menu.Open();
        menu.Select(c.row);
        EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyEnter), settings, context, 0), c.result) << c.what;
        EXPECT_EQ(menu.CurrentPage(), c.page) << c.what;
        // The menu stays open only when Enter gives no action; every command row closes it.
        EXPECT_EQ(menu.IsOpen(), c.result.action == kMenuNothing) << c.what;
    }
    // The message of the day out of a game is greyed: Enter only clicks.
    GameMenuContext lobby = InGame();
    // With inGame false the message-of-the-day row is still there but greyed, so Enter is refused
    // and nothing closes.
    lobby.inGame = false;
    GameMenu menu;
    ClientSettings settings;
    menu.Open();
    menu.Select(2);
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyEnter), settings, lobby, 0),
              (GameMenuResult{kMenuNothing, kMenuRefused}));
    EXPECT_TRUE(menu.IsOpen());
}

TEST(GameMenuTest, HeldSliderKeyRepeatsAndCatchesUp) {
    GameMenu menu;
    ClientSettings settings;
    settings.volume = 0.0f;
    const GameMenuContext context = InGame();
    menu.Open();
    menu.SetPage(GameMenu::kAudioPage);  // row 0: the volume, 50 steps
    // Rounding volume * 50 gives whole steps, so float drift from repeated additions cannot make
    // the count off by one.
    const auto steps = [&] { return static_cast<int>(std::lround(settings.volume * 50.0f)); };

    // The first press steps at once, at 1000. Held repeats start 450 ms later, at 1450, and then
    // come every 40 ms: 1490, 1530 and so on.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyRight), settings, context, 1000),
              (GameMenuResult{kMenuSettingChanged, kMenuMoved}));
    EXPECT_EQ(steps(), 1);
    // The window's own auto-repeat is ignored; the menu keeps its own time.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyRight, true, true), settings, context, 1100), GameMenuResult{});
    // One millisecond before the first repeat is due, nothing happens yet.
    menu.RepeatHeldKey(settings, 1449);
    EXPECT_EQ(steps(), 1);
    menu.RepeatHeldKey(settings, 1450);
    EXPECT_EQ(steps(), 2);
    menu.RepeatHeldKey(settings, 1489);
    EXPECT_EQ(steps(), 2);
    menu.RepeatHeldKey(settings, 1490);
    EXPECT_EQ(steps(), 3);
    // 200 ms after the step due at 1530: that one and five more.
    menu.RepeatHeldKey(settings, 1730);
    EXPECT_EQ(steps(), 9);
    EXPECT_EQ(menu.NextRepeat(), 1770u);
    // Left pressed while right is held steps back; released, the repeat turns
    // round to the right again after 450 ms.
    menu.HandleInput(test::KeyCode(kUiKeyLeft), settings, context, 1740);
    EXPECT_EQ(steps(), 8);
    EXPECT_EQ(menu.RepeatDirection(), -1);
    // Releasing Left hands the repeat back to the still-held Right. Its delay restarts from the
    // release, so the next step is due at 1750 + 450 = 2200.
    menu.HandleInput(test::KeyCode(kUiKeyLeft, false), settings, context, 1750);
    EXPECT_EQ(menu.RepeatDirection(), 1);
    menu.RepeatHeldKey(settings, 2199);
    EXPECT_EQ(steps(), 8);
    menu.RepeatHeldKey(settings, 2200);
    EXPECT_EQ(steps(), 9);
    // Losing the focus stops it.
    menu.HandleInput(test::Focus(false), settings, context, 2210);
    menu.HandleInput(test::Focus(true), settings, context, 2220);
    menu.RepeatHeldKey(settings, 5000);
    EXPECT_EQ(steps(), 9);

    // At the slider's end the catch-up stops.
    settings.brightness = 1.8f;
    menu.SetPage(GameMenu::kDisplayPage);
    menu.HandleInput(test::KeyCode(kUiKeyRight), settings, context, 10000);
    menu.RepeatHeldKey(settings, 11000);
    EXPECT_FLOAT_EQ(settings.brightness, 2.0f);
    // Releasing the only held key returns an empty result and leaves no repeat direction.
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyRight, false), settings, context, 11010), GameMenuResult{});
    EXPECT_EQ(menu.RepeatDirection(), 0);
}

TEST(GameMenuTest, PageStepsWithAndWithoutKeyRepeat) {
    struct Case {
        const char* what;
        std::int32_t page;
        std::uint32_t row;
        int direction;
        bool repeat;
        void (*prepare)(ClientSettings&);
        std::string value;  // the row's value text afterwards
        bool changed;
    };
    const auto none = [](ClientSettings&) {};
    // Pages and rows are given as raw numbers. The cases show that a repeated step is refused by
    // some rows (frame limit, bandwidth, speakers, shadows) but still toggles others (autolevel,
    // mouse control). Out-of-range or wrapping values land on the shown text: frame limit 30 goes
    // left to 240, and an anisotropy of 3 goes to 1x.
    const Case cases[] = {
        {"frame limit 30 right", 2, 5, 1, false, [](ClientSettings& s) { s.frame_rate_limit = 30; }, "60", true},
        {"frame limit 30 left", 2, 5, -1, false, [](ClientSettings& s) { s.frame_rate_limit = 30; }, "240", true},
        {"frame limit on repeat", 2, 5, 1, true, [](ClientSettings& s) { s.frame_rate_limit = 60; }, "60", false},
        {"render resolution 1", 2, 3, 1, false, [](ClientSettings& s) { s.render_resolution = 1; }, "Native", true},
        {"render resolution 0", 2, 3, 1, false,
         [](ClientSettings& s) {
             s.render_resolution = 0;
             s.aspect_ratio = 1;
         },
         ProtectedTextString(174) + "854x480", true},
        {"filtering forward", 2, 2, 1, false, none, "Smooth", true},
        {"filtering back", 2, 2, -1, false, none, "Classic", true},
        {"window mode back", 2, 6, -1, false, none, "Fullscreen", true},
        {"bandwidth wraps", 1, 4, -1, false, [](ClientSettings& s) { s.bandwidth = 0; }, ProtectedTextString(166),
         true},
        {"bandwidth on repeat", 1, 4, 1, true, none, ProtectedTextString(163), false},
        {"autolevel on repeat", 1, 3, 1, true, none, "Disabled", true},
        {"mouse control on repeat", 4, 0, 1, true, none, "Disabled", true},
        {"speakers on repeat", 3, 5, 1, true, none, "Headphones", false},
        {"shadows back", 5, 10, -1, false, [](ClientSettings& s) { s.shadows = 0; }, "Full", true},
        {"shadows on repeat", 5, 10, 1, true, none, "Standard", false},
        {"anisotropy unknown", 5, 3, 1, false, [](ClientSettings& s) { s.anisotropy = 3; }, "1x", true},
        {"sky without dynamic sky", 5, 9, 1, false, none, "Day", false},
        {"sky night to galaxy", 5, 9, 1, false,
         [](ClientSettings& s) {
             s.dynamic_sky = true;
             s.sky_night = true;
         },
         "Galaxy", true},
    };
    // Each case starts from default settings, so only the fields its prepare function sets differ
    // from the defaults.
    const GameMenuContext context = InGame();
    for (const Case& c : cases) {
        GameMenu menu;
        ClientSettings settings;
        c.prepare(settings);
        menu.SetPage(c.page);
        menu.Select(c.row);
        EXPECT_EQ(menu.StepOption(settings, context, c.direction, c.repeat), c.changed) << c.what;
        // The same row is rebuilt after the step, so the value text shows what the step stored in
        // the settings.
        EXPECT_EQ(menu.BuildItems(settings, context)[c.row].value, c.value) << c.what;
    }
}

TEST(GameMenuTest, DisplayRowsFollowTheDisplayList) {
    GameMenu menu;
    ClientSettings settings;
    GameMenuContext context = InGame();
    menu.SetPage(GameMenu::kDisplayPage);
    settings.display.mode = 2;
    // The resolution cycles desktop, the three modes, desktop.
    menu.Select(8);
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            EXPECT_TRUE(menu.StepOption(settings, context, 1, false));
        }
        shown.push_back(menu.BuildItems(settings, context)[8].value);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{ProtectedTextString(178) + "1920x1080", "800x600", "1280x720",
                                               "1920x1080", ProtectedTextString(178) + "1920x1080"}));
    // Stepping back to the desktop entry stores width 0 rather than the desktop's 1920.
    EXPECT_EQ(settings.display.width, 0);
    // A second display: the display row moves on and drops the size.
    DisplayInfo second = context.displays[0];
    second.device_name = "\\\\.\\DISPLAY2";
    second.label = "Display 2";
    second.primary = false;
    context.displays.push_back(second);
    settings.display.width = 800;
    settings.display.height = 600;
    menu.Select(7);
    // With two displays, stepping back from the first wraps to the second. Choosing a display
    // stores its device name and clears the stored size to 0, because the old mode may not exist
    // on the new display.
    EXPECT_TRUE(menu.StepOption(settings, context, -1, false));
    EXPECT_EQ(settings.display.display_name, "\\\\.\\DISPLAY2");
    EXPECT_EQ(settings.display.width, 0);
    EXPECT_EQ(menu.BuildItems(settings, context)[7].value, "Display 2");

    // No displays: the mode, display and resolution rows are greyed and fixed.
    context.displays.clear();
    const std::vector<GameMenuItem> rows = menu.BuildItems(settings, context);
    EXPECT_FALSE(rows[6].enabled);
    EXPECT_FALSE(rows[7].enabled);
    EXPECT_EQ(rows[7].value, "Unavailable");
    EXPECT_EQ(rows[8].value, "Desktop");
    EXPECT_FALSE(menu.StepOption(settings, context, 1, false));
    menu.Open();
    menu.SetPage(GameMenu::kDisplayPage);
    menu.Select(6);
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyEnter), settings, context, 0),
              (GameMenuResult{kMenuNothing, kMenuRefused}));
    EXPECT_EQ(menu.HandleInput(test::KeyCode(kUiKeyRight), settings, context, 0), GameMenuResult{});
}

TEST(GameMenuTest, SlidersAndPages) {
    // Brightness steps by 0.1 and the bar shows half of it.
    GameMenu menu;
    ClientSettings settings;
    const GameMenuContext context = InGame();
    menu.SetPage(GameMenu::kDisplayPage);
    // 0.9 + 0.1 gives 1.0, which the bar shows as 0.5, half of the 0 to 2 range.
    settings.brightness = 0.9f;
    EXPECT_TRUE(menu.StepSlider(settings, 1));
    EXPECT_FLOAT_EQ(settings.brightness, 1.0f);
    EXPECT_FLOAT_EQ(menu.BuildItems(settings, context)[0].fraction, 0.5f);
    // The fine sliders step by the constant just below 0.0196 and stop at 2.
    menu.SetPage(GameMenu::kControlsPage);
    menu.Select(1);
    // 1.99 plus one fine step would pass 2, so it stops at exactly 2.0. The next step then reports
    // no change.
    settings.mouse_x = 1.99f;
    EXPECT_TRUE(menu.StepSlider(settings, 1));
    EXPECT_EQ(settings.mouse_x, 2.0f);
    EXPECT_FALSE(menu.StepSlider(settings, 1));
    settings.mouse_x = 0.178f;
    menu.StepSlider(settings, -1);
    // Near the bottom the step is a plain float subtraction of the constant, with no snapping to a
    // grid, so the result is compared exactly.
    EXPECT_EQ(settings.mouse_x, 0.178f - 0.019599998f);
    // StepFraction rounds onto its grid first.
    float value = 0.33f;
    // 0.33 * 9 = 2.97 rounds to grid point 3, and one step up gives 4/9.
    EXPECT_TRUE(StepFraction(value, 1, 9, 1.0f));
    EXPECT_FLOAT_EQ(value, 4.0f / 9.0f);
    EXPECT_EQ(ResolutionText(1024, 768), "1024x768");

    // The options page leads to the others; Enter elsewhere only clicks.
    struct Case {
        std::int32_t page;
        std::uint32_t row;
        GameMenuResult result;
        std::int32_t pageAfter;
    };
    // Enter on options-page rows 5, 6 and 7 opens pages 2, 4 and 3. Row 8 asks for a team switch
    // and stays on the page. Page 2 row 11 opens page 5. Rows that are not commands answer with
    // action 0 and kMenuRefused.
    for (const Case& c :
         {Case{1, 5, {0, kMenuSubmenu}, 2}, Case{1, 6, {0, kMenuSubmenu}, 4}, Case{1, 7, {0, kMenuSubmenu}, 3},
          Case{1, 8, {kMenuSwitchTeam, kMenuSubmenu}, 1}, Case{1, 4, {0, kMenuRefused}, 1},
          Case{2, 11, {0, kMenuSubmenu}, 5}, Case{2, 4, {0, kMenuRefused}, 2}, Case{4, 0, {0, kMenuRefused}, 4}}) {
        GameMenu pages;
        pages.Open();
        pages.SetPage(c.page);
        pages.Select(c.row);
        EXPECT_EQ(pages.HandleInput(test::KeyCode(kUiKeyEnter), settings, context, 0), c.result)
            << c.page << "/" << c.row;
        EXPECT_EQ(pages.CurrentPage(), c.pageAfter) << c.page << "/" << c.row;
    }
    // Each page's row count.
    const std::size_t counts[] = {5, 9, 14, 9, 8, 12};
    for (std::int32_t page = 0; page < 6; ++page) {
        menu.SetPage(page);
        EXPECT_EQ(menu.BuildItems(settings, context).size(), counts[page]) << page;
    }
    menu.SetPage(GameMenu::kMainPage);
    // The last three labels come from protected text, so the comparison goes through
    // ProtectedTextString rather than literal strings.
    EXPECT_EQ(Labels(menu.BuildItems(settings, context)),
              (std::vector<std::string>{"Help", "Options", ProtectedTextString(154), ProtectedTextString(155),
                                        ProtectedTextString(157)}));
}

}  // namespace
}  // namespace quarrix::client::ui
