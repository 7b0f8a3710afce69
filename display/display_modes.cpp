/*
 * Pure rules over a display list and a display setting, with no system calls and no shared state,
 * so each result depends only on the arguments. FilterDisplayModes builds each display's sorted,
 * duplicate-free mode list. NormalizeDisplaySetting searches that list for the requested size.
 * FindDisplay chooses the display that normalisation and the fullscreen size use.
 * PlanDisplaySwitch downgrades a request for the presentation kind, normalises it and compares it
 * with the current setting to decide whether the window has to act.
 */
#include "display/display_modes.h"

#include <algorithm>

namespace quarrix::client {

int DisplayModeOf(const DisplaySetting& setting) {
    // Example: a stored mode of 3 or -1 gives 0, so anything out of range behaves as windowed.
    return setting.mode >= kDisplayWindowed && setting.mode <= kDisplayExclusive ? setting.mode : kDisplayWindowed;
}

std::string DisplayLabel(std::string_view deviceName, bool primary) {
    // The characters after the last non-digit are the number: "ABC12" gives "Display 12", "ABC"
    // gives "Display " with no number, and a name made only of digits gives npos and keeps the
    // whole name.
    const std::size_t lastOther = deviceName.find_last_not_of("0123456789");
    const std::string_view digits =
        lastOther == std::string_view::npos ? deviceName : deviceName.substr(lastOther + 1);
    std::string label = "Display ";
    label += digits;
    if (primary) label += " (Primary)";
    return label;
}

std::vector<DisplayModeSize> FilterDisplayModes(const std::vector<RawDisplayMode>& modes) {
    constexpr std::uint32_t kLargestSide = 16384;
    std::vector<DisplayModeSize> usable;
    for (const RawDisplayMode& mode : modes) {
        // The bounds are checked on the unsigned values before the cast, so every size that is
        // kept fits in int32.
        if (mode.width < 640 || mode.height < 480 || mode.width > kLargestSide || mode.height > kLargestSide ||
            mode.interlaced) {
            continue;
        }
        usable.push_back({static_cast<std::int32_t>(mode.width), static_cast<std::int32_t>(mode.height)});
    }
    // The defaulted ordering compares width first, then height; std::unique only removes adjacent
    // duplicates, so sorting first is what collapses two 1920 x 1080 modes at different refresh
    // rates into one.
    std::sort(usable.begin(), usable.end());
    usable.erase(std::unique(usable.begin(), usable.end()), usable.end());
    return usable;
}

// An exact name match wins over the primary display; callers must check for an empty list
// themselves, because 0 is returned even then.
std::size_t FindDisplay(const std::vector<DisplayInfo>& displays, std::string_view deviceName) {
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (displays[i].device_name == deviceName) return i;
    }
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (displays[i].primary) return i;
    }
    return 0;
}

DisplaySetting NormalizeDisplaySetting(const DisplaySetting& setting, const std::vector<DisplayInfo>& displays) {
    DisplaySetting normal = setting;
    normal.mode = DisplayModeOf(setting);
    // This must come before FindDisplay, whose 0 would index an empty list; the result is the
    // default setting: windowed, no name, 0 x 0.
    if (displays.empty()) return DisplaySetting{};
    const DisplayInfo& display = displays[FindDisplay(displays, setting.display_name)];
    // The named display is gone, so the fallback display is used and the size, which belonged to
    // the missing one, is dropped; an empty name keeps its size for the mode check below.
    if (!setting.display_name.empty() && display.device_name != setting.display_name) {
        normal.width = 0;
        normal.height = 0;
    }
    normal.display_name = display.device_name;
    // 0 x 0 means the desktop size and is never checked; a size like 1280 x 0 is not one of the
    // modes and becomes 0 x 0.
    if (normal.width != 0 || normal.height != 0) {
        const DisplayModeSize size{normal.width, normal.height};
        if (std::find(display.modes.begin(), display.modes.end(), size) == display.modes.end()) {
            normal.width = 0;
            normal.height = 0;
        }
    }
    return normal;
}

DisplaySwitchPlan PlanDisplaySwitch(DisplaySetting requested, const DisplaySetting& current,
                                    const std::vector<DisplayInfo>& displays, PresentationKind kind, bool force,
                                    bool swapChainFullscreen) {
    DisplaySwitchPlan plan;
    // The mode is read from the raw request before any downgrade, so a hidden window refuses an
    // exclusive request instead of treating it as borderless.
    const int mode = DisplayModeOf(requested);
    switch (kind) {
        case PresentationKind::kHidden:
        case PresentationKind::kNoSwapChain:
            // Only a windowed request is accepted here; the plan never acts and its target stays
            // default.
            plan.result = mode == kDisplayWindowed;
            return plan;
        case PresentationKind::kD3d9:
        case PresentationKind::kD3d11On12:
            if (mode == kDisplayExclusive) requested.mode = kDisplayBorderless;
            break;
        case PresentationKind::kD3d11:
        case PresentationKind::kD3d12:
            break;
    }
    plan.target = NormalizeDisplaySetting(requested, displays);
    // The current mode goes through DisplayModeOf too, so an out-of-range current mode compares as
    // windowed.
    const bool same = plan.target.mode == DisplayModeOf(current) &&
                      plan.target.display_name == current.display_name && plan.target.width == current.width &&
                      plan.target.height == current.height;
    // Example: an exclusive setting that equals the current one while the swap chain reports it is
    // no longer fullscreen still acts, to get fullscreen back.
    if (!force && same && (plan.target.mode != kDisplayExclusive || swapChainFullscreen)) {
        plan.result = true;
        return plan;
    }
    plan.act = true;
    return plan;
}

DisplayChangeAction ActOnDisplayChange(const DisplaySetting& current, const std::vector<DisplayInfo>& displays) {
    if (!current.display_name.empty()) {
        const bool present = std::any_of(displays.begin(), displays.end(),
                                         [&](const DisplayInfo& d) { return d.device_name == current.display_name; });
        // Only a named display can go missing; an empty name means the default display, which is
        // left alone.
        if (!present) return DisplayChangeAction::kWindowed;
    }
    // Exclusive fullscreen needs no reapplying here.
    return DisplayModeOf(current) == kDisplayBorderless ? DisplayChangeAction::kReapply : DisplayChangeAction::kNone;
}

DisplaySetting ToggledDisplaySetting(const DisplaySetting& current) {
    DisplaySetting toggled = current;
    // Borderless also toggles to windowed, not to exclusive.
    toggled.mode = DisplayModeOf(current) == kDisplayWindowed ? kDisplayExclusive : kDisplayWindowed;
    return toggled;
}

DisplayModeSize FullscreenClientSize(const DisplaySetting& current, const std::vector<DisplayInfo>& displays) {
    // A nonzero width returns the setting's size as it is, with no check against the list.
    if (current.width != 0) return {current.width, current.height};
    if (displays.empty()) return {};
    const DisplayInfo& display = displays[FindDisplay(displays, current.display_name)];
    return {display.desktop_width, display.desktop_height};
}

}  // namespace quarrix::client
