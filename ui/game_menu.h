#pragma once
// GameMenu: the in-game menu overlay. A list of rows on six pages (main,
// options, display, audio, controls, graphics); rows open another page,
// return a command to the game frame, or step a run-time setting with the
// left and right keys. Slider rows repeat while their key is held: the first
// step at once, the next after 450 ms, then one every 40 ms, late frames
// catching up.
//
// The menu edits the frame's ClientSettings and reports what the player chose
// as a GameMenuResult; it never touches the session or the renderer. The rows
// of the pages are in game_menu_pages.cpp. Game thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_modes.h"
#include "ui/client_settings.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

class Canvas;
class UiResources;

// What Enter on a row asks of the frame.
enum GameMenuAction : std::int32_t {
    kMenuNothing = 0,
    kMenuClosed = 1,        // closed with Escape
    kMenuHelp = 2,          // the help viewer on its topics
    kMenuMessageOfDay = 3,  // the help viewer on the message of the day
    kMenuQuit = 4,
    kMenuSwitchTeam = 5,
    kMenuSettingChanged = 6,
    kMenuUpdateRestart = 7,
    kMenuReconnect = 8,
    kMenuCopyJoinLink = 9,
};

// The sound the frame plays for a result.
enum GameMenuFeedback : std::int32_t {
    kMenuSilent = 0,
    kMenuMoved = 1,    // "SELECT_ITEM_UP" after the up key, else "SELECT_ITEM_DOWN"
    kMenuSubmenu = 2,  // "SELECT_SUBMENU"
    kMenuRefused = 3,  // "CLICK_MINOR"
    kMenuOpened = 4,   // "SELECT_MENU"
};

struct GameMenuResult {
    std::int32_t action = kMenuNothing;
    std::int32_t feedback = kMenuSilent;
    friend bool operator==(const GameMenuResult&, const GameMenuResult&) = default;
};

// One row of a page, rebuilt on every draw and input.
struct GameMenuItem {
    static constexpr std::int32_t kPlain = 0;
    static constexpr std::int32_t kSlider = 1;
    static constexpr std::int32_t kValue = 2;
    static constexpr std::int32_t kFineSlider = 3;

    std::string label;
    std::string value;
    std::int32_t kind = kPlain;
    bool enabled = true;
    float fraction = 0.0f;  // the slider's fill, 0..1
    // What Enter does on a main-page row: a command (an action), or 0 for the
    // row that opens the options. Rows are told apart by this, never by their
    // label.
    std::int32_t command = kMenuNothing;

    static void AddPlain(std::vector<GameMenuItem>& rows, std::string label, bool enabled,
                         std::int32_t command = kMenuNothing);
    static void AddValue(std::vector<GameMenuItem>& rows, std::string label, std::string value, bool enabled);
    static void AddSlider(std::vector<GameMenuItem>& rows, std::string label, float fraction, bool enabled,
                          std::int32_t kind = kSlider);
};

// What the frame knows that the rows depend on; read only.
struct GameMenuContext {
    bool advancedGraphics = false;  // the renderer is not "d3d9"
    bool d3d11 = false;             // the renderer is exactly "d3d11"
    bool inGame = false;
    bool onTeam = false;  // on a team, no team change pending
    bool joinLinkAvailable = false;
    bool updateReady = false;
    bool connectionActive = false;
    std::string audioOutput = "XAudio2";
    std::vector<DisplayInfo> displays;
};

// Moves value over a grid of `steps` steps from 0 to maximum by `direction`
// steps (kept inside the grid); true when the value changed.
bool StepFraction(float& value, int direction, int steps, float maximum);
// "1024x768".
std::string ResolutionText(std::int64_t width, std::int64_t height);

class GameMenu {
public:
    enum Page : std::int32_t {
        kMainPage = 0,
        kOptionsPage = 1,
        kDisplayPage = 2,
        kAudioPage = 3,
        kControlsPage = 4,
        kGraphicsPage = 5,
    };
    static constexpr std::uint64_t kRepeatDelayMs = 450;
    static constexpr std::uint64_t kRepeatIntervalMs = 40;

    // Opens on the main page; each page keeps its selected row.
    void Open();
    void Close();
    // While a slider key is held: the steps that fell due by `timeMs`.
    void RepeatHeldKey(ClientSettings& settings, std::uint64_t timeMs);
    GameMenuResult HandleInput(const UiInput& event, ClientSettings& settings, const GameMenuContext& context,
                               std::uint64_t timeMs);
    void Draw(Canvas& canvas, UiResources& resources, const ClientSettings& settings, const GameMenuContext& context,
              bool darken) const;

    // The rows of the current page (game_menu_pages.cpp).
    std::vector<GameMenuItem> BuildItems(const ClientSettings& settings, const GameMenuContext& context) const;
    // One step of the selected value row; true when a value changed.
    bool StepOption(ClientSettings& settings, const GameMenuContext& context, int direction, bool keyRepeat) const;
    // One step of the selected slider row; true when the value changed.
    bool StepSlider(ClientSettings& settings, int direction) const;

    bool IsOpen() const { return open_; }
    bool Focused() const { return focused_; }
    std::int32_t CurrentPage() const { return page_; }
    std::uint32_t Selected() const { return selected_[static_cast<std::size_t>(page_)]; }
    // Test and frame helpers: the page and its selection.
    void SetPage(std::int32_t page) { page_ = page; }
    void Select(std::uint32_t row) { selected_[static_cast<std::size_t>(page_)] = row; }
    std::int32_t RepeatDirection() const { return repeat_direction_; }
    std::uint64_t NextRepeat() const { return next_repeat_; }

private:
    void StopRepeat();
    void CatchUp(ClientSettings& settings, std::uint64_t timeMs);
    // Enter on the selected row (the row exists and is enabled).
    GameMenuResult Enter(const GameMenuItem& row);

    bool open_ = false;
    bool focused_ = true;
    std::int32_t page_ = kMainPage;
    std::array<std::uint32_t, 6> selected_{};
    std::array<bool, 2> held_{};  // left, right
    std::int32_t repeat_direction_ = 0;
    std::uint64_t next_repeat_ = 0;
};

// A slider bar of the menu: the bar, its fill up to `fraction` and the notch
// at the fill's end.
void DrawMenuSlider(Canvas& canvas, UiResources& resources, std::int32_t x, std::int32_t y, float fraction,
                    bool highlighted, bool enabled);

}  // namespace quarrix::client::ui
