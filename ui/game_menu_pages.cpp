// The rows of the game menu's six pages: what each shows, when it is
// enabled, and what one step of the left or right key changes.
#include <algorithm>
#include <array>

#include "base/protected_text.h"
#include "ui/game_menu.h"

namespace quarrix::client::ui {
namespace {

std::string MenuText(std::uint32_t id) {
    return ProtectedTextString(id);
}
std::string OnOffText(bool on) {
    return on ? "On" : "Off";
}
std::string YesNoText(bool yes) {
    return yes ? "Yes" : "No";
}
std::string EnabledText(bool on) {
    return on ? "Enabled" : "Disabled";
}

// A true modulo: 0..n-1 also for the negative sums of a step back.
int WrapStep(int value, int n) {
    // Example: WrapStep(-1, 3) = ((-1 % 3) + 3) % 3 = 2, so a step back from the first of three
    // choices lands on the last. n must be positive.
    return ((value % n) + n) % n;
}

// The position of value in the cycle (unknown values count as the first), moved by d.
template <std::size_t N>
int StepCycle(const std::array<int, N>& cycle, int value, int d) {
    // Example with kFrameRateLimits: 144 stepped by +1 gives 240, and 240 by +1 wraps to 0. An
    // unlisted 75 counts as position 0, so +1 gives 60.
    const auto at = std::find(cycle.begin(), cycle.end(), value);
    const int position = at == cycle.end() ? 0 : static_cast<int>(at - cycle.begin());
    return cycle[static_cast<std::size_t>(WrapStep(position + d, static_cast<int>(N)))];
}

// The frame rate limits in step order; 0 is shown as "Off".
constexpr std::array<int, 5> kFrameRateLimits{0, 60, 120, 144, 240};
// The anisotropy choices in step order; 0 is shown as "Preset" and the others with an "x".
constexpr std::array<int, 6> kAnisotropies{0, 1, 2, 4, 8, 16};
// The single-precision constant one unit below 0.0196: a fine slider's step.
constexpr float kFineStep = 0.019599998f;

// The width of the fixed render resolution at 480 rows: 854 for aspect ratio 1 (16:9), 768 for 2
// (16:10), and 640 for any other value (4:3).
int FixedWidth(int aspectRatio) {
    return aspectRatio == 1 ? 854 : aspectRatio == 2 ? 768 : 640;
}

// The chosen display of the stored setting, or none for an empty list.
const DisplayInfo* ChosenDisplay(const ClientSettings& settings, const GameMenuContext& context) {
    if (context.displays.empty()) return nullptr;
    return &context.displays[FindDisplay(context.displays, settings.display.display_name)];
}

// The row count varies with the context, so Enter tells these rows apart by command, and only the
// Options row keeps kMenuNothing. The message-of-the-day row is always listed but enabled only in
// game.
std::vector<GameMenuItem> MainRows(const GameMenuContext& context) {
    std::vector<GameMenuItem> rows;
    GameMenuItem::AddPlain(rows, "Help", true, kMenuHelp);
    GameMenuItem::AddPlain(rows, "Options", true);
    GameMenuItem::AddPlain(rows, MenuText(154), context.inGame, kMenuMessageOfDay);
    if (context.connectionActive) GameMenuItem::AddPlain(rows, MenuText(155), true, kMenuReconnect);
    if (context.updateReady) GameMenuItem::AddPlain(rows, MenuText(156), true, kMenuUpdateRestart);
    if (context.joinLinkAvailable) GameMenuItem::AddPlain(rows, "Copy Join Game Link", true, kMenuCopyJoinLink);
    GameMenuItem::AddPlain(rows, MenuText(157), true, kMenuQuit);
    return rows;
}

// Row positions are fixed: StepSlider uses row 0, StepOption rows 1 to 4 and Enter rows 5 to 8, so
// inserting or reordering rows means changing those too. The first three rows are shown disabled.
std::vector<GameMenuItem> OptionsRows(const ClientSettings& s, const GameMenuContext& context) {
    std::vector<GameMenuItem> rows;
    // game_level 0..3 becomes the fill, so level 2 fills two thirds.
    GameMenuItem::AddSlider(rows, MenuText(158), static_cast<float>(s.game_level) / 3.0f, false);
    GameMenuItem::AddValue(rows, MenuText(159), s.game_switch != 0 ? "On" : MenuText(160), false);
    GameMenuItem::AddValue(rows, MenuText(161), YesNoText(s.game_confirm), false);
    GameMenuItem::AddValue(rows, "Autoleveling", EnabledText(s.auto_level), true);
    // Bandwidth is clamped to 0..4 to pick one of the five texts from 162 on.
    GameMenuItem::AddValue(rows, "Bandwidth", MenuText(162 + static_cast<std::uint32_t>(std::clamp(s.bandwidth, 0, 4))),
                           true);
    GameMenuItem::AddPlain(rows, MenuText(167), true);
    GameMenuItem::AddPlain(rows, MenuText(168), true);
    GameMenuItem::AddPlain(rows, MenuText(169), true);
    GameMenuItem::AddPlain(rows, MenuText(170), context.inGame && context.onTeam);
    return rows;
}

// The row order matches StepDisplayRow's cases, StepSlider's rows 0, 1 and 10, and Enter's row 11.
// The display row needs displays and a mode other than 0; the resolution row needs displays and
// mode 2.
std::vector<GameMenuItem> DisplayRows(const ClientSettings& s, const GameMenuContext& context) {
    std::vector<GameMenuItem> rows;
    const DisplayInfo* display = ChosenDisplay(s, context);
    const bool haveDisplays = display != nullptr;
    // Brightness runs 0..2 and is halved for the fill, so 1.5 fills three quarters.
    GameMenuItem::AddSlider(rows, "Brightness", s.brightness * 0.5f, true);
    GameMenuItem::AddSlider(rows, MenuText(171), s.visibility, true);
    GameMenuItem::AddValue(rows, MenuText(172),
                           s.texture_filtering == 1   ? "Classic"
                           : s.texture_filtering == 2 ? "Smooth"
                                                      : "Sharp",
                           true);
    // Render resolution 2 shows the fixed size, such as 854x480 at aspect ratio 1; any other value
    // shows Native.
    GameMenuItem::AddValue(
        rows, MenuText(173),
        s.render_resolution == 2 ? MenuText(174) + std::to_string(FixedWidth(s.aspect_ratio)) + "x480" : "Native",
        true);
    GameMenuItem::AddValue(rows, "VSync", OnOffText(s.vsync), true);
    GameMenuItem::AddValue(rows, MenuText(175), s.frame_rate_limit == 0 ? "Off" : std::to_string(s.frame_rate_limit),
                           true);
    const int mode = s.display.mode;
    GameMenuItem::AddValue(rows, MenuText(176),
                           mode == 1   ? "Borderless Windowed"
                           : mode == 2 ? "Fullscreen"
                                       : "Windowed",
                           haveDisplays);
    GameMenuItem::AddValue(rows, "Display", haveDisplays ? display->label : "Unavailable", haveDisplays && mode != 0);
    std::string resolution = "Desktop";
    // A stored width shows that size. Width 0 shows text 178 followed by the chosen display's
    // desktop size, or "Desktop" when there are no displays.
    if (s.display.width != 0) {
        resolution = ResolutionText(s.display.width, s.display.height);
    } else if (haveDisplays) {
        resolution = MenuText(178) + ResolutionText(display->desktop_width, display->desktop_height);
    }
    GameMenuItem::AddValue(rows, MenuText(177), resolution, haveDisplays && mode == 2);
    GameMenuItem::AddValue(rows, MenuText(179),
                           s.aspect_ratio == 1   ? "16:9"
                           : s.aspect_ratio == 2 ? "16:10"
                                                 : "4:3 (Classic)",
                           true);
    GameMenuItem::AddSlider(rows, MenuText(180), s.lobby_bezel_brightness, true);
    GameMenuItem::AddPlain(rows, MenuText(181), true);
    GameMenuItem::AddValue(rows, MenuText(182), OnOffText(s.improved_models), true);
    GameMenuItem::AddValue(rows, "Compass", OnOffText(s.compass), true);
    return rows;
}

std::vector<GameMenuItem> AudioRows(const ClientSettings& s, const GameMenuContext& context) {
    // Layout 4 has no fixed name and shows text 200; the layout is clamped to 0..5 before
    // indexing, so the array is never read out of range.
    static constexpr std::array<const char*, 6> kLayouts{"Mono", "Stereo", "Headphones", "Quad", nullptr, "Surround"};
    std::vector<GameMenuItem> rows;
    // Each level slider switches its label at zero: volume 0 shows text 193 and any other volume
    // 194. Only this row is enabled on the page.
    GameMenuItem::AddSlider(rows, MenuText(s.volume == 0.0f ? 193 : 194), s.volume, true);
    GameMenuItem::AddSlider(rows, MenuText(s.sound_second_volume == 0.0f ? 195 : 196), s.sound_second_volume, false);
    GameMenuItem::AddSlider(rows, s.sound_vad_level == 0.0f ? "NO VAD" : MenuText(197), s.sound_vad_level, false);
    GameMenuItem::AddSlider(rows, s.sound_ava_level == 0.0f ? "NO AVA" : MenuText(198), s.sound_ava_level, false);
    GameMenuItem::AddValue(rows, MenuText(199), OnOffText(s.sound_switch != 0), false);
    const auto layout = static_cast<std::size_t>(std::clamp(s.speaker_layout, 0, 5));
    GameMenuItem::AddValue(rows, MenuText(201), kLayouts[layout] != nullptr ? kLayouts[layout] : MenuText(200), false);
    GameMenuItem::AddValue(rows, MenuText(202), context.audioOutput, false);
    GameMenuItem::AddValue(rows, "Override",
                           MenuText(203 + static_cast<std::uint32_t>(std::clamp(s.sound_override, 0, 3))), false);
    GameMenuItem::AddValue(rows, "Debug", EnabledText(s.sound_debug), false);
    return rows;
}

// Sensitivities run 0..2 and are halved for the fill. Rows 1, 2, 5 and 6 are the fine sliders
// StepSlider moves; rows 0, 3, 4 and 7 are the toggles StepOption flips.
std::vector<GameMenuItem> ControlsRows(const ClientSettings& s) {
    std::vector<GameMenuItem> rows;
    GameMenuItem::AddValue(rows, MenuText(207), EnabledText(s.mouse_control), true);
    GameMenuItem::AddSlider(rows, MenuText(208), s.mouse_x * 0.5f, true, GameMenuItem::kFineSlider);
    GameMenuItem::AddSlider(rows, MenuText(209), s.mouse_y * 0.5f, true, GameMenuItem::kFineSlider);
    GameMenuItem::AddValue(rows, MenuText(210), YesNoText(s.mouse_invert), true);
    GameMenuItem::AddValue(rows, MenuText(211), YesNoText(s.joystick_enabled), true);
    GameMenuItem::AddSlider(rows, MenuText(212), s.joystick_sensitivity_x * 0.5f, true, GameMenuItem::kFineSlider);
    GameMenuItem::AddSlider(rows, MenuText(213), s.joystick_sensitivity_y * 0.5f, true, GameMenuItem::kFineSlider);
    GameMenuItem::AddValue(rows, MenuText(214), YesNoText(s.joystick_invert), true);
    return rows;
}

// The row order matches StepGraphicsRow. The three lighting rows are enabled only while terrain
// shading (row 4) is on. Anisotropy needs advanced graphics and filtering other than Classic, and
// the present row needs d3d11. The sky row needs dynamic sky, and the map sky row is enabled only
// without it.
std::vector<GameMenuItem> GraphicsRows(const ClientSettings& s, const GameMenuContext& context) {
    std::vector<GameMenuItem> rows;
    const bool shading = s.terrain_shading;
    GameMenuItem::AddValue(rows, MenuText(183), OnOffText(s.static_lighting), shading);
    GameMenuItem::AddValue(rows, MenuText(184), s.palette_shading ? "Classic" : "RGB", shading);
    GameMenuItem::AddValue(rows, MenuText(185), OnOffText(s.dynamic_lighting), shading);
    std::string anisotropy = "Unavailable";
    if (context.advancedGraphics) anisotropy = s.anisotropy == 0 ? "Preset" : std::to_string(s.anisotropy) + "x";
    GameMenuItem::AddValue(rows, MenuText(186), anisotropy, context.advancedGraphics && s.texture_filtering != 1);
    GameMenuItem::AddValue(rows, MenuText(187), OnOffText(shading), true);
    GameMenuItem::AddValue(rows, MenuText(188), context.d3d11 && s.legacy_present ? "Legacy" : "Automatic",
                           context.d3d11);
    GameMenuItem::AddValue(rows, MenuText(189),
                           s.model_lod == 0   ? "Full"
                           : s.model_lod == 1 ? "Balanced"
                                              : "Performance",
                           true);
    GameMenuItem::AddValue(rows, MenuText(190), OnOffText(s.terrain_seam_blending), context.advancedGraphics);
    GameMenuItem::AddValue(rows, MenuText(191), OnOffText(s.dynamic_sky), true);
    // Galaxy wins over night when both flags are set.
    GameMenuItem::AddValue(rows, MenuText(192), s.sky_galaxy ? "Galaxy" : s.sky_night ? "Night" : "Day", s.dynamic_sky);
    GameMenuItem::AddValue(rows, "Shadows",
                           s.shadows == 1   ? "Simple"
                           : s.shadows == 2 ? "Standard"
                           : s.shadows == 3 ? "Full"
                                            : "Off",
                           true);
    GameMenuItem::AddValue(rows, "Map Sky", s.skybox ? "Skybox" : "Original", !s.dynamic_sky);
    return rows;
}

// A flag or value change that reports whether anything changed.
template <typename T>
bool SetChanged(T& field, T value) {
    // Always writes the value, and returns true only when the old value differed.
    const bool changed = field != value;
    field = value;
    return changed;
}

// A toggle always changes the flag, so it always reports a change whatever the direction.
bool Flip(bool& flag) {
    flag = !flag;
    return true;
}

bool StepDisplayRow(ClientSettings& s, const GameMenuContext& context, std::uint32_t row, int d) {
    switch (row) {
        case 2: {  // Sharp -> Smooth -> Classic
            static constexpr std::array<int, 3> kOrder{0, 2, 1};
            // kOrder is walked by position: from Sharp (0), +1 gives Smooth (2), and from Classic
            // (1), +1 wraps to Sharp. An unknown value starts at position 0, so +1 gives 2.
            return SetChanged(s.texture_filtering, StepCycle(kOrder, s.texture_filtering, d));
        }
        case 3:
            // Toggles between Native (0) and the fixed size (2) whatever the direction; any
            // non-zero value goes back to 0.
            return SetChanged(s.render_resolution, s.render_resolution != 0 ? 0 : 2);
        case 4:
            return Flip(s.vsync);
        case 5:
            return SetChanged(s.frame_rate_limit, StepCycle(kFrameRateLimits, s.frame_rate_limit, d));
        case 6:
            if (context.displays.empty()) return false;
            // The window mode cycles through 0..2; without displays it stays as it is.
            return SetChanged(s.display.mode, WrapStep(s.display.mode + d, 3));
        case 7: {
            if (context.displays.empty()) return false;
            const auto count = static_cast<int>(context.displays.size());
            const int at = static_cast<int>(FindDisplay(context.displays, s.display.display_name));
            const bool changed =
                SetChanged(s.display.display_name,
                           context.displays[static_cast<std::size_t>(WrapStep(at + d, count))].device_name);
            // A new display resets the stored size to 0, the desktop size, since the old size may
            // not be among its modes. The row counts as changed if the name or the size changed.
            const bool widthChanged = SetChanged(s.display.width, 0);
            const bool heightChanged = SetChanged(s.display.height, 0);
            return widthChanged || heightChanged || changed;
        }
        case 8: {
            const DisplayInfo* display = ChosenDisplay(s, context);
            if (display == nullptr) return false;
            // Position 0 is the desktop size, 1.. the modes in list order.
            const auto count = static_cast<int>(display->modes.size()) + 1;
            int position = 0;
            // The last listed mode equal to the stored size gives the position, and a size not in
            // the list counts as 0. Example: with modes 800x600 and 1024x768 and 1024x768 stored,
            // the position is 2, and +1 wraps to 0.
            for (int i = 0; i + 1 < count; ++i) {
                const DisplayModeSize& mode = display->modes[static_cast<std::size_t>(i)];
                if (mode.width == s.display.width && mode.height == s.display.height) position = i + 1;
            }
            const int next = WrapStep(position + d, count);
            // Position 0 writes a value-initialised DisplayModeSize for the desktop entry.
            const DisplayModeSize size =
                next == 0 ? DisplayModeSize{} : display->modes[static_cast<std::size_t>(next - 1)];
            const bool widthChanged = SetChanged(s.display.width, static_cast<int>(size.width));
            const bool heightChanged = SetChanged(s.display.height, static_cast<int>(size.height));
            return widthChanged || heightChanged;
        }
        case 9:
            return SetChanged(s.aspect_ratio, WrapStep(s.aspect_ratio + d, 3));
        case 12:
            return Flip(s.improved_models);
        case 13:
            return Flip(s.compass);
        // Rows 0, 1 and 10 are sliders and row 11 opens a page, so none of them steps here.
        default:
            return false;
    }
}

bool StepGraphicsRow(ClientSettings& s, std::uint32_t row, int d) {
    switch (row) {
        case 0:
            return Flip(s.static_lighting);
        case 1:
            return Flip(s.palette_shading);
        case 2:
            return Flip(s.dynamic_lighting);
        case 3:
            return SetChanged(s.anisotropy, StepCycle(kAnisotropies, s.anisotropy, d));
        case 4:
            return Flip(s.terrain_shading);
        case 5:
            return Flip(s.legacy_present);
        case 6:
            return SetChanged(s.model_lod, WrapStep(s.model_lod + d, 3));
        case 7:
            return Flip(s.terrain_seam_blending);
        case 8:
            return Flip(s.dynamic_sky);
        case 9: {
            if (!s.dynamic_sky) return false;
            // The sky is stored as two flags but stepped as one cycle: Day (0), Night (1), Galaxy
            // (2). Both flags are rewritten, so Day clears both. Example: Day with d = -1 wraps to
            // Galaxy.
            const int position = WrapStep((s.sky_galaxy ? 2 : s.sky_night ? 1 : 0) + d, 3);
            const bool nightChanged = SetChanged(s.sky_night, position == 1);
            const bool galaxyChanged = SetChanged(s.sky_galaxy, position == 2);
            return nightChanged || galaxyChanged;
        }
        case 10:
            return SetChanged(s.shadows, WrapStep(s.shadows + d, 4));
        case 11:
            // The && short-circuits, so the skybox flag flips only without dynamic sky, matching
            // its row's enabled state.
            return !s.dynamic_sky && Flip(s.skybox);
        default:
            return false;
    }
}

}  // namespace

// A page number outside the six gives no rows. HandleInput then acts only on focus, Escape and
// Up/Down, and Up/Down moves nothing.
std::vector<GameMenuItem> GameMenu::BuildItems(const ClientSettings& settings, const GameMenuContext& context) const {
    switch (page_) {
        case kMainPage:
            return MainRows(context);
        case kOptionsPage:
            return OptionsRows(settings, context);
        case kDisplayPage:
            return DisplayRows(settings, context);
        case kAudioPage:
            return AudioRows(settings, context);
        case kControlsPage:
            return ControlsRows(settings);
        case kGraphicsPage:
            return GraphicsRows(settings, context);
        default:
            return {};
    }
}

// The row is the selected index on the current page. keyRepeat blocks the multi-choice cycles and
// every display and graphics step, so a held key moves those once per press. Plain toggles on the
// options, audio and controls pages accept repeats and flip on every repeated event.
bool GameMenu::StepOption(ClientSettings& s, const GameMenuContext& context, int d, bool keyRepeat) const {
    const std::uint32_t row = Selected();
    switch (page_) {
        case kOptionsPage:
            // game_switch toggles between 0 and 1 whatever the direction; any non-zero value
            // counts as on.
            if (row == 1) return !keyRepeat && SetChanged(s.game_switch, s.game_switch != 0 ? 0 : 1);
            if (row == 2) return Flip(s.game_confirm);
            if (row == 3) return Flip(s.auto_level);
            if (row == 4) return !keyRepeat && SetChanged(s.bandwidth, WrapStep(s.bandwidth + d, 5));
            return false;
        case kDisplayPage:
            return !keyRepeat && StepDisplayRow(s, context, row, d);
        case kAudioPage:
            // The audio cycles wrap: sound_switch over 0..1, speaker_layout over 0..5 and
            // sound_override over 0..3.
            if (row == 4) return !keyRepeat && SetChanged(s.sound_switch, WrapStep(s.sound_switch + d, 2));
            if (row == 5) return !keyRepeat && SetChanged(s.speaker_layout, WrapStep(s.speaker_layout + d, 6));
            if (row == 7) return !keyRepeat && SetChanged(s.sound_override, WrapStep(s.sound_override + d, 4));
            if (row == 8) return Flip(s.sound_debug);
            return false;
        case kControlsPage:
            if (row == 0) return Flip(s.mouse_control);
            if (row == 3) return Flip(s.mouse_invert);
            if (row == 4) return Flip(s.joystick_enabled);
            if (row == 7) return Flip(s.joystick_invert);
            return false;
        case kGraphicsPage:
            return !keyRepeat && StepGraphicsRow(s, row, d);
        default:
            return false;
    }
}

bool GameMenu::StepSlider(ClientSettings& s, int d) const {
    const std::uint32_t row = Selected();
    // Fine sliders are not snapped to a grid. Each step adds kFineStep and clamps to 0..2, so 1.0
    // becomes about 1.0196. At either end the value stops changing, and SetChanged then returns
    // false.
    const auto fine = [d](float& value) {
        return SetChanged(value, std::clamp(value + static_cast<float>(d) * kFineStep, 0.0f, 2.0f));
    };
    switch (page_) {
        case kOptionsPage:
            // game_level steps by whole levels, clamped to 0..3.
            return row == 0 && SetChanged(s.game_level, std::clamp(s.game_level + d, 0, 3));
        case kDisplayPage:
            // Grid sliders go through StepFraction: brightness in 20 steps of 0.1 over 0..2,
            // visibility in 9 steps of 1/9, the bezel in 20 steps of 0.05, and the audio levels
            // below in 50 steps of 0.02.
            if (row == 0) return StepFraction(s.brightness, d, 20, 2.0f);
            if (row == 1) return StepFraction(s.visibility, d, 9, 1.0f);
            if (row == 10) return StepFraction(s.lobby_bezel_brightness, d, 20, 1.0f);
            return false;
        case kAudioPage:
            if (row == 0) return StepFraction(s.volume, d, 50, 1.0f);
            if (row == 1) return StepFraction(s.sound_second_volume, d, 50, 1.0f);
            if (row == 2) return StepFraction(s.sound_vad_level, d, 50, 1.0f);
            if (row == 3) return StepFraction(s.sound_ava_level, d, 50, 1.0f);
            return false;
        case kControlsPage:
            if (row == 1) return fine(s.mouse_x);
            if (row == 2) return fine(s.mouse_y);
            if (row == 5) return fine(s.joystick_sensitivity_x);
            if (row == 6) return fine(s.joystick_sensitivity_y);
            return false;
        default:
            return false;
    }
}

}  // namespace quarrix::client::ui
