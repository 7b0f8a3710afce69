/*
 * Builds the reference scenes for the game menu, the help viewer and the load-out selection. Each
 * draw function makes its widget fresh, feeds it fixed settings, a context or a snapshot plus a
 * few input events, and draws it on the caller's canvas. GameMenuScenes pairs each scene name with
 * one of these functions. The six menu pages all go through DrawMenuPage via the DrawPage
 * template.
 */
#include "tools/ui_canvas_png/game_menu_scenes.h"

#include "ui/canvas.h"
#include "ui/game_menu.h"
#include "ui/help_viewer.h"
#include "ui/load_select.h"
#include "ui/shaded_palette.h"

namespace quarrix::tools {
namespace {

namespace ui = client::ui;

// Sets every flag the menu reads for a player who is in a game, on a team and connected, with
// advanced graphics and Direct3D 11 on. It also gives one primary 1920 x 1080 display that offers
// two modes.
ui::GameMenuContext MenuContext() {
    ui::GameMenuContext context;
    context.inGame = context.onTeam = context.connectionActive = context.joinLinkAvailable = true;
    context.advancedGraphics = context.d3d11 = true;
    client::DisplayInfo display;
    display.device_name = "\\\\.\\DISPLAY1";
    display.label = "Display 1 (Primary)";
    display.desktop_width = 1920;
    display.desktop_height = 1080;
    display.primary = true;
    display.modes = {{1280, 720}, {1920, 1080}};
    context.displays = {display};
    return context;
}

// Makes a new menu and new settings on each call, so no state carries from one page's scene to the
// next. The menu is opened before its page and row are set. The canvas is cleared to index 0 so no
// earlier picture shows through.
void DrawMenuPage(ui::Canvas& canvas, ui::UiResources& resources, std::int32_t page, std::uint32_t row) {
    client::ClientSettings settings;
    settings.display.mode = 2;
    settings.frame_rate_limit = 144;
    settings.dynamic_sky = true;
    settings.sky_night = true;
    ui::GameMenu menu;
    menu.Open();
    menu.SetPage(page);
    menu.Select(row);
    canvas.Clear(0);
    menu.Draw(canvas, resources, settings, MenuContext(), false);
}

// Fixes page and row as template arguments, which gives a function of the plain (canvas,
// resources) shape that the scene table takes.
template <std::int32_t Page, std::uint32_t Row>
void DrawPage(ui::Canvas& canvas, ui::UiResources& resources) {
    DrawMenuPage(canvas, resources, Page, Row);
}

void DrawHelpTopics(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::HelpViewer viewer;
    ui::LoadHelpTopics(viewer, resources.DataFolder());
    viewer.OpenTopics();
    ui::UiInput key;
    key.down = true;
    key.key = ui::kUiKeyLeft;
    viewer.HandleInput(key);  // the last topic, the long one
    // This first draw is painted over without a clear. The kept picture is the second draw, made
    // after a Page Down and a pointer move to (100, 10).
    viewer.Draw(canvas, resources, 0, false);
    key.key = ui::kUiKeyPageDown;
    viewer.HandleInput(key);
    ui::UiInput pointer;
    pointer.kind = ui::kUiPointer;
    pointer.x = 100;
    pointer.y = 10;
    viewer.HandleInput(pointer);
    viewer.Draw(canvas, resources, 0, true);
}

void DrawMessageOfTheDay(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::HelpViewer viewer;
    viewer.OpenText(
        "<P>Welcome to the Tuesday league server!</P>\r\n"
        "Matches start every hour on the hour.<BR>Teams are balanced by the server &amp; "
        "switching is locked during a match.\r\n<P>Be fair: no &lt;spawn camping&gt;.</P>");
    viewer.Draw(canvas, resources, 1234, false);
}

// The slot helper adds to load only for slots with something loaded. Slot 5 gives 4 * 10 + 40 = 80
// and slot 10 gives 10 * 2 + 120 = 140, so load is 220 of the capacity 400. Empty slots add
// nothing, whatever their base. A padTeam of 2 matches ownTeam, making it the own pad.
ui::LoadSelectSnapshot PadSnapshot(std::int32_t padTeam) {
    ui::LoadSelectSnapshot s;
    s.docked = s.atFuelPad = true;
    s.ownVehicle = 5;
    s.dockTarget = 50;
    s.ownTeam = 2;
    s.padTeam = padTeam;
    s.capacity = 400;
    const auto slot = [&](std::size_t n, std::int32_t offered, std::int32_t loaded, std::int32_t base,
                          std::int32_t unit, float fuel) {
        s.slots[n] = {true, offered, loaded, base, unit, fuel};
        if (loaded > 0) s.load += static_cast<std::int64_t>(loaded) * unit + base;
    };
    slot(5, 20, 4, 40, 10, 3.0f);
    slot(6, 8, 0, 50, 25, 5.0f);
    slot(7, 0, 0, 30, 8, 0.0f);
    slot(8, 6, 0, 5, 30, 8.0f);
    slot(10, 30, 10, 120, 2, 0.0f);
    slot(11, 3, 0, 1200, 40, 0.0f);
    return s;
}

void DrawLoadOwnPad(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LoadSelect select;
    select.Apply(PadSnapshot(2), false);
    for (int i = 0; i < 3; ++i) {  // from the piercer down to the hunter
        ui::UiInput down;
        down.key = ui::kUiKeyDown;
        down.down = true;
        select.HandleInput(down, false, 0);
        down.down = false;
        select.HandleInput(down, false, 0);
    }
    canvas.Clear(0);
    select.Draw(canvas, resources);
}

void DrawLoadEnemyPad(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LoadSelect select;
    // A padTeam of 1 differs from ownTeam 2, so this is the enemy pad. No input is sent.
    select.Apply(PadSnapshot(1), false);
    canvas.Clear(ui::RampColor(1, 0.5));  // a grey screen, so the dark band shows
    select.Draw(canvas, resources);
}

}  // namespace

std::vector<ReferenceScene> GameMenuScenes() {
    return {
        {"game-menu-main", DrawPage<0, 1>},      {"game-menu-options", DrawPage<1, 4>},
        {"game-menu-display", DrawPage<2, 0>},   {"game-menu-audio", DrawPage<3, 2>},
        {"game-menu-controls", DrawPage<4, 1>},  {"game-menu-graphics", DrawPage<5, 9>},
        {"help-topics", DrawHelpTopics},         {"help-message-of-the-day", DrawMessageOfTheDay},
        {"load-select-own-pad", DrawLoadOwnPad}, {"load-select-enemy-pad", DrawLoadEnemyPad},
    };
}

}  // namespace quarrix::tools
