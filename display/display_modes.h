#pragma once
// The displays the game window can use and the rules for a display setting
// against them: the display list with its labels and usable fullscreen
// resolutions, finding a display by name, normalising a requested setting,
// and planning a switch between windowed, borderless and exclusive
// fullscreen. The Windows side (game_window_display_win32.cpp) fills the list
// from DXGI and carries the plans out; everything here is portable.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_setting.h"

namespace quarrix::client {

inline constexpr int kDisplayWindowed = 0;
inline constexpr int kDisplayBorderless = 1;
inline constexpr int kDisplayExclusive = 2;

struct DisplayModeSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend auto operator<=>(const DisplayModeSize&, const DisplayModeSize&) = default;
};

// One attached display.
struct DisplayInfo {
    std::string device_name;  // the output's GDI device name, each UTF-16 unit narrowed to its low byte
    std::string label;        // "Display 2", "Display 1 (Primary)"
    std::int32_t desktop_width = 0;
    std::int32_t desktop_height = 0;
    bool primary = false;
    std::vector<DisplayModeSize> modes;  // ascending by width, then height; no duplicates
};

// One entry of an output's mode list as the system gives it.
struct RawDisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool interlaced = false;  // upper- or lower-field-first scan lines
};

// The mode a setting asks for: 0, 1 or 2; anything else is windowed.
int DisplayModeOf(const DisplaySetting& setting);

// "Display " followed by the device name's trailing decimal digits (none when
// it ends in another character), then " (Primary)" on the primary display.
std::string DisplayLabel(std::string_view deviceName, bool primary);

// The usable fullscreen resolutions: at least 640 x 480, at most 16384 on
// each side, progressive, sorted by width then height, each once.
std::vector<DisplayModeSize> FilterDisplayModes(const std::vector<RawDisplayMode>& modes);

// The index of the display with that device name; else of the first primary
// display; else 0 (also for an empty list).
std::size_t FindDisplay(const std::vector<DisplayInfo>& displays, std::string_view deviceName);

// The setting made valid for the list: a mode outside 0..2 becomes windowed;
// an empty list gives windowed on no display; otherwise the display is the
// found one (its size dropped to 0 x 0 when it is not the one named), and a
// size that is not one of its modes becomes 0 x 0 (its desktop size).
DisplaySetting NormalizeDisplaySetting(const DisplaySetting& setting, const std::vector<DisplayInfo>& displays);

// How the window presents, which decides the fullscreen modes it can hold.
enum class PresentationKind {
    kHidden,         // no window at all
    kD3d9,           // its own swap chain: no exclusive fullscreen
    kD3d11,          // a DXGI swap chain: all three modes
    kD3d11On12,      // a DXGI swap chain: no exclusive fullscreen
    kD3d12,          // a DXGI swap chain: all three modes
    kNoSwapChain,    // a Direct3D 11 or 12 kind without its swap chain: windowed only
};

// What SwitchDisplayMode does with a request before touching the window.
struct DisplaySwitchPlan {
    bool act = false;     // carry the switch out to `target`
    bool result = false;  // when not acting: the answer to give
    DisplaySetting target;
};

// The request downgraded for the presentation (exclusive becomes borderless
// where it cannot be held; a window that cannot switch accepts windowed
// only), normalised against the list, and nothing to do when it equals the
// current setting (unless forced, or exclusive fullscreen was lost).
DisplaySwitchPlan PlanDisplaySwitch(DisplaySetting requested, const DisplaySetting& current,
                                    const std::vector<DisplayInfo>& displays, PresentationKind kind, bool force,
                                    bool swapChainFullscreen);

// What the message pump does after a display change: nothing; switch to
// windowed mode (the display in use is gone); or apply the current setting
// again with force (borderless: the display may have moved or changed size).
enum class DisplayChangeAction { kNone, kWindowed, kReapply };
DisplayChangeAction ActOnDisplayChange(const DisplaySetting& current, const std::vector<DisplayInfo>& displays);

// Alt+Enter: exclusive fullscreen from windowed, else windowed.
DisplaySetting ToggledDisplaySetting(const DisplaySetting& current);

// The client size exclusive fullscreen must have: the setting's size, or
// with width 0 the desktop size of the setting's display.
DisplayModeSize FullscreenClientSize(const DisplaySetting& current, const std::vector<DisplayInfo>& displays);

}  // namespace quarrix::client
