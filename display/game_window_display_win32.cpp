// The game window's displays: the display list from DXGI and the display
// configuration, and the switches between windowed, borderless and exclusive
// fullscreen. Every failure inside a switch ends in windowed mode with its
// reason kept for TakeDisplayError.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "display/game_window_impl_win32.h"

namespace quarrix::client {
namespace {

using Microsoft::WRL::ComPtr;

// Each UTF-16 unit keeps only its low byte; this narrowed name is the one that DisplayLabel,
// FindDisplay and the setting's display_name are compared against.
std::string NarrowDeviceName(const wchar_t* name) {
    std::string narrow;
    for (; *name != L'\0'; ++name) narrow.push_back(static_cast<char>(static_cast<unsigned char>(*name & 0xFF)));
    return narrow;
}

// The mode-switch flag for the scope: the window procedure ignores size,
// display-change and DPI messages meanwhile.
class ModeSwitchScope {
public:
    // Setting the flag in the constructor and clearing it in the destructor means it is cleared on
    // every way out of SwitchDisplayMode, including after the catch.
    explicit ModeSwitchScope(WindowFlags& flags) : flags_(flags) { flags_.mode_switch_in_progress = true; }
    ~ModeSwitchScope() { flags_.mode_switch_in_progress = false; }
    ModeSwitchScope(const ModeSwitchScope&) = delete;
    ModeSwitchScope& operator=(const ModeSwitchScope&) = delete;

private:
    WindowFlags& flags_;
};

}  // namespace

// Takes the exact refresh rate from the active display path whose source has this GDI name;
// otherwise it uses the whole hertz from the desktop mode, and a value below 2 gives 0/0, which
// leaves the rate unspecified for FindClosestMatchingMode.
DXGI_RATIONAL QueryRefreshRate(const std::wstring& deviceName, std::uint32_t hz) {
    // The display configuration can change between the size query and the full query, which then
    // reports ERROR_INSUFFICIENT_BUFFER; each retry fetches fresh sizes, and at most three tries
    // are made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        UINT32 pathCount = 0;
        UINT32 modeCount = 0;
        if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) break;
        std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
        std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
        const LONG queried =
            QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr);
        if (queried == ERROR_INSUFFICIENT_BUFFER) continue;
        if (queried != ERROR_SUCCESS) break;
        for (UINT32 i = 0; i < pathCount; ++i) {
            DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
            source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
            source.header.size = sizeof source;
            source.header.adapterId = paths[i].sourceInfo.adapterId;
            source.header.id = paths[i].sourceInfo.id;
            if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
            if (deviceName != source.viewGdiDeviceName) continue;
            const DISPLAYCONFIG_RATIONAL rate = paths[i].targetInfo.refreshRate;
            // A path with a zero numerator or denominator is skipped, so the search goes on and
            // can end in the hertz fallback.
            if (rate.Numerator != 0 && rate.Denominator != 0) return {rate.Numerator, rate.Denominator};
        }
        // Reached after all paths have been scanned with no usable match.
        break;
    }
    if (hz < 2) return {0, 0};
    return {hz, 1};
}

void GameWindow::EnumerateDisplays() {
    Impl& self = *impl_;
    // Without a factory the existing list is kept as it is.
    if (!self.factory) return;
    std::vector<DisplayInfo> displays;
    std::vector<DisplayOutput> outputs;
    for (UINT a = 0;; ++a) {
        ComPtr<IDXGIAdapter> adapter;
        if (FAILED(self.factory->EnumAdapters(a, &adapter))) break;
        for (UINT o = 0;; ++o) {
            DisplayOutput entry;
            if (FAILED(adapter->EnumOutputs(o, &entry.output))) break;
            // Outputs that cannot be described or are not attached to the desktop are skipped.
            if (FAILED(entry.output->GetDesc(&entry.description)) || !entry.description.AttachedToDesktop) continue;
            DisplayInfo info;
            info.device_name = NarrowDeviceName(entry.description.DeviceName);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            info.primary = GetMonitorInfoW(entry.description.Monitor, &monitor) &&
                           (monitor.dwFlags & MONITORINFOF_PRIMARY) != 0;
            info.label = DisplayLabel(info.device_name, info.primary);
            DEVMODEW current{};
            current.dmSize = sizeof current;
            // A display is skipped here before anything is pushed, so displays and outputs grow
            // together and index i refers to the same display in both; SwitchDisplayMode relies on
            // this when it uses FindDisplay's index in both lists.
            if (!EnumDisplaySettingsW(entry.description.DeviceName, ENUM_CURRENT_SETTINGS, &current)) continue;
            info.desktop_width = static_cast<std::int32_t>(current.dmPelsWidth);
            info.desktop_height = static_cast<std::int32_t>(current.dmPelsHeight);
            entry.refresh_rate = QueryRefreshRate(entry.description.DeviceName, current.dmDisplayFrequency);
            // In exclusive fullscreen on this display the current mode is the
            // fullscreen one: the desktop's values are the ones known before.
            if (self.setting.mode == kDisplayExclusive && info.device_name == self.setting.display_name) {
                // This reads the previous lists, which are still in place until the end of the
                // enumeration.
                for (std::size_t i = 0; i < self.displays.size() && i < self.outputs.size(); ++i) {
                    if (self.displays[i].device_name != info.device_name) continue;
                    info.desktop_width = self.displays[i].desktop_width;
                    info.desktop_height = self.displays[i].desktop_height;
                    entry.refresh_rate = self.outputs[i].refresh_rate;
                    break;
                }
            }
            UINT count = 0;
            std::vector<RawDisplayMode> raw;
            // The first call asks only for the count; the second may return fewer modes, so the
            // list is resized to what was actually filled.
            if (SUCCEEDED(entry.output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)) &&
                count > 0) {
                std::vector<DXGI_MODE_DESC> list(count);
                if (SUCCEEDED(entry.output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, list.data()))) {
                    list.resize(count);
                    for (const DXGI_MODE_DESC& mode : list) {
                        const bool interlaced = mode.ScanlineOrdering == DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST ||
                                                mode.ScanlineOrdering == DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST;
                        raw.push_back({mode.Width, mode.Height, interlaced});
                    }
                }
            }
            info.modes = FilterDisplayModes(raw);
            displays.push_back(std::move(info));
            outputs.push_back(std::move(entry));
        }
    }
    // The lists are replaced only after the whole walk, which is what allows the lookup above to
    // see the old values; the pending display-change flag is cleared with them.
    self.displays = std::move(displays);
    self.outputs = std::move(outputs);
    self.flags.display_change_pending = false;
}

const std::vector<DisplayInfo>& GameWindow::Displays() const {
    return impl_->displays;
}

std::string GameWindow::TakeDisplayError() {
    // Leaves the stored error empty, so a second call returns an empty string.
    return std::exchange(impl_->display_error, {});
}

const DisplaySetting& GameWindow::CurrentDisplaySetting() const {
    return impl_->setting;
}

bool GameWindow::ApplyDisplaySetting(DisplaySetting setting) {
    return SwitchDisplayMode(setting, false);
}

bool GameWindow::SwitchDisplayMode(const DisplaySetting& requested, bool force) {
    Impl& self = *impl_;
    // The order of these tests matters: no window gives hidden, then Direct3D 9Ex, then a missing
    // swap chain, then 11 on 12; the remaining case is 11 when its device is set, else 12.
    PresentationKind kind = PresentationKind::kHidden;
    if (self.window != nullptr) {
        if (self.d3d9 != nullptr) {
            kind = PresentationKind::kD3d9;
        } else if (!self.swap_chain) {
            kind = PresentationKind::kNoSwapChain;
        } else if (self.runs_on_12) {
            kind = PresentationKind::kD3d11On12;
        } else {
            kind = self.d3d11 != nullptr ? PresentationKind::kD3d11 : PresentationKind::kD3d12;
        }
    }
    BOOL wasFullscreen = FALSE;
    // A failed query counts as not fullscreen.
    if (self.swap_chain && FAILED(self.swap_chain->GetFullscreenState(&wasFullscreen, nullptr))) wasFullscreen = FALSE;
    const DisplaySwitchPlan plan =
        PlanDisplaySwitch(requested, self.setting, self.displays, kind, force, wasFullscreen != FALSE);
    // When the plan does not act, the window and the stored error are left untouched.
    if (!plan.act) return plan.result;
    const DisplaySetting& target = plan.target;

    // The placement is saved only when leaving windowed mode, so a switch between fullscreen modes
    // keeps the placement RestoreWindowed returns to.
    if (self.setting.mode == kDisplayWindowed) SaveWindowedPlacement();
    self.ConfineCursor(false);
    const ModeSwitchScope switching(self.flags);
    try {
        if (target.mode == kDisplayWindowed) {
            RestoreWindowed();
        } else {
            // same means the window is already exclusive on this display and stays exclusive, so
            // only the resolution may change and the swap chain stays fullscreen.
            const bool same = wasFullscreen && self.setting.mode == kDisplayExclusive &&
                              self.setting.display_name == target.display_name && target.mode == kDisplayExclusive;
            if (wasFullscreen && !same) {
                // Any other change, such as exclusive to borderless or moving to another display,
                // leaves fullscreen first.
                CheckHResult(self.swap_chain->SetFullscreenState(FALSE, nullptr), "Leave previous fullscreen mode");
            }
            const std::size_t index = FindDisplay(self.displays, target.display_name);
            // Both lists are checked because FindDisplay returns 0 even for an empty list.
            if (index >= self.outputs.size() || index >= self.displays.size()) {
                throw std::runtime_error("The selected display is no longer connected");
            }
            DisplayOutput& output = self.outputs[index];
            // The description is read again so that its monitor handle reflects the display as it
            // is now.
            CheckHResult(output.output->GetDesc(&output.description), "Read selected display");
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            if (!GetMonitorInfoW(output.description.Monitor, &monitor)) {
                throw std::runtime_error("The selected display is no longer connected");
            }
            const DisplayInfo& display = self.displays[index];
            // Borderless always covers the desktop size; exclusive uses the setting's size unless
            // its width is 0.
            UINT width = static_cast<UINT>(display.desktop_width);
            UINT height = static_cast<UINT>(display.desktop_height);
            if (target.mode == kDisplayExclusive && target.width != 0) {
                width = static_cast<UINT>(target.width);
                height = static_cast<UINT>(target.height);
            }
            if (!same || force) {
                // A frameless popup at the monitor's top-left corner; this is skipped when staying
                // exclusive on the same display, unless forced.
                SetWindowLongPtrW(self.window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
                if (!SetWindowPos(self.window, HWND_NOTOPMOST, monitor.rcMonitor.left, monitor.rcMonitor.top,
                                  static_cast<int>(width), static_cast<int>(height), SWP_FRAMECHANGED)) {
                    throw std::runtime_error("Cannot place the game on the selected display");
                }
            }
            if (target.mode == kDisplayExclusive) {
                DXGI_MODE_DESC wanted{};
                wanted.Width = width;
                wanted.Height = height;
                wanted.RefreshRate = output.refresh_rate;
                wanted.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
                wanted.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
                wanted.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
                DXGI_MODE_DESC match{};
                IUnknown* device = self.d3d11 != nullptr ? self.d3d11->Device() : nullptr;
                // The Direct3D 11 device is passed when there is one, and null otherwise.
                CheckHResult(output.output->FindClosestMatchingMode(&wanted, &match, device),
                             "Find fullscreen resolution");
                // Width and height must match exactly; the refresh rate may differ from the one
                // asked for.
                if (match.Width != width || match.Height != height) {
                    throw std::runtime_error("The selected fullscreen resolution is no longer available");
                }
                // The output's mode is set here; when same, this call alone changes the resolution
                // of a chain that stays fullscreen.
                CheckHResult(self.swap_chain->ResizeTarget(&match), "Set fullscreen resolution");
                if (!same) {
                    ResizeDisplayBuffers(false);
                    const HRESULT entered = self.swap_chain->SetFullscreenState(TRUE, output.output.Get());
                    // Any result other than S_OK fails, success status codes included, which is
                    // stricter than CheckHResult.
                    if (entered != S_OK) {
                        throw std::runtime_error("Fullscreen is unavailable on the selected display (DXGI " +
                                                 std::to_string(static_cast<long>(entered)) + ")");
                    }
                }
            }
            // Example: borderless to exclusive on the flip model gives true; staying exclusive on
            // the same display without force gives false.
            ResizeDisplayBuffers(self.flip_model &&
                                 (force || (!same && (wasFullscreen != FALSE || target.mode == kDisplayExclusive))));
        }
        // The setting changes only once every step has succeeded.
        self.setting = target;
        return true;
    } catch (const std::exception& error) {
        // If RestoreWindowed throws as well, its own reason is dropped and this message is the one
        // kept.
        self.display_error = std::string(error.what()) + "; restored Windowed mode";
        try {
            RestoreWindowed();
        } catch (const std::exception&) {
            // Windowed is where the window is left whatever the way back did.
            self.setting.mode = kDisplayWindowed;
        }
        return false;
    }
}

void GameWindow::RestoreWindowed() {
    Impl& self = *impl_;
    // A hidden window has no window state to restore, so only the mode changes.
    if (self.window == nullptr) {
        self.setting.mode = kDisplayWindowed;
        return;
    }
    if (self.swap_chain) CheckHResult(self.swap_chain->SetFullscreenState(FALSE, nullptr), "Leave fullscreen");
    SetWindowLongPtrW(self.window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowPos(self.window, HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    // A placement counts as saved only when its length field was filled in.
    if (self.saved_placement.length == sizeof self.saved_placement) {
        SetWindowPlacement(self.window, &self.saved_placement);
    }
    // A maximised placement keeps its size; otherwise the saved client size is converted to an
    // outer window size for the window's style and DPI.
    if (self.saved_placement.showCmd != SW_SHOWMAXIMIZED && self.saved_client_width != 0 &&
        self.saved_client_height != 0) {
        RECT now{};
        GetWindowRect(self.window, &now);
        RECT frame{0, 0, static_cast<LONG>(self.saved_client_width), static_cast<LONG>(self.saved_client_height)};
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(self.window, GWL_STYLE));
        const auto extended = static_cast<DWORD>(GetWindowLongPtrW(self.window, GWL_EXSTYLE));
        AdjustWindowRectExForDpi(&frame, style, FALSE, extended, GetDpiForWindow(self.window));
        SetWindowPos(self.window, nullptr, now.left, now.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    RECT placed{};
    GetWindowRect(self.window, &placed);
    // If the window lies on no monitor, for example because its display was removed, it moves to
    // the top-left of the primary display's work area.
    if (MonitorFromRect(&placed, MONITOR_DEFAULTTONULL) == nullptr) {
        MONITORINFO primary{};
        primary.cbSize = sizeof primary;
        if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) {
            SetWindowPos(self.window, nullptr, primary.rcWork.left, primary.rcWork.top, 0, 0,
                         SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
        }
    }
    self.setting.mode = kDisplayWindowed;
    // With the flip model the buffers are resized to match the restored client area.
    ResizeDisplayBuffers(self.flip_model);
}

}  // namespace quarrix::client
