#pragma once
// GameWindow: the one top-level window of a game run. It turns the window's
// messages into PlatformInput events, keeps the cursor, the display setting
// and the presentation objects, and presents the backend's colour target.
//
// A hidden window (the hidden option) has no operating-system window at all:
// PumpMessages succeeds, no event arrives, Present reports that nothing was
// presented and the backend renders off-screen.
//
// Presentation by backend kind: the Direct3D 9Ex backend presents into the
// window through its own swap chain (D3d9Backend::Present); the window keeps a
// DXGI factory for display enumeration only. The Direct3D 11 kinds ("d3d11"
// and "d3d12", 11 on 12) present through a DXGI swap chain of the backend's
// target size, made on the device's adapter: flip model where the factory
// offers it, else the legacy chain.
//
// Game thread only; the window procedure runs on that thread inside
// PumpMessages and the Win32 calls the window makes.

#include <memory>
#include <string>
#include <vector>

#include "display/display_modes.h"
#include "display/display_setting.h"
#include "display/joystick.h"
#include "display/platform_input.h"
#include "renderer/backend.h"

namespace quarrix::client {

class GameWindow {
public:
    // Throws std::runtime_error: "Window class registration failed", "Window
    // creation failed", "Raw mouse registration failed", or a failed step in
    // the "<step> failed (HRESULT <code>)" form. legacyPresent asks plain
    // Direct3D 11 for the legacy swap chain; other kinds ignore it.
    static std::unique_ptr<GameWindow> Create(ge::renderer::Backend& backend, const std::wstring& title, bool hidden,
                                              bool escapeCloses, bool legacyPresent);

    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    // Releases the cursor, leaves fullscreen and destroys the window (which
    // posts the thread's quit message). Destroy it before its backend.
    ~GameWindow();

    // Dispatches the thread's messages and keeps the buffers in step with the
    // client area. False once the window is gone (the quit message arrived or
    // the window was destroyed): the run must stop.
    bool PumpMessages();
    // The events since the last call, in arrival order.
    std::vector<PlatformInput> TakeEvents();

    // Confines the cursor to the client area and hides it (raw mouse motion
    // only) while want holds and the window has focus.
    void ConfineCursor(bool want);
    void SetCursorHidden(bool hide);
    bool IsForeground() const;
    void SetTitle(const std::wstring& title);
    // The taskbar identity: application id, relaunch command (the quoted
    // path), relaunch display name and icon (the path and ",0").
    void SetTaskbarProperties(const std::wstring& appId, const std::wstring& executablePath,
                              const std::wstring& displayName);

    // Presents the backend's current frame with the brightness applied; true
    // when a frame reached the screen. Throws std::runtime_error with the
    // backend's last error when the backend refuses.
    bool Present(bool vsync, float brightness);
    // "none", "d3d9ex", "flip_discard", "flip_sequential" or "discard".
    std::string PresentationModeName() const;
    // Matches the backend target (and swap chain) to the client area.
    void ResizeDisplayBuffers(bool force);
    // Direct3D 11 on 12 bookkeeping; nothing on the other kinds.
    void WrapBackBuffers();
    void WaitForResizeFence();
    void SaveWindowedPlacement();

    // Display modes (game_window_display_win32.cpp).

    // Switches to the setting (not forced): true when it is in force
    // afterwards, possibly normalised or downgraded (exclusive fullscreen
    // becomes borderless on Direct3D 9Ex and on 11 over 12; a hidden window
    // accepts windowed only); false when the switch failed and the window
    // fell back to windowed mode, the reason kept for TakeDisplayError.
    bool ApplyDisplaySetting(DisplaySetting setting);
    // What is in force, to be written back into the preferences.
    const DisplaySetting& CurrentDisplaySetting() const;
    const std::vector<DisplayInfo>& Displays() const;
    // The last display error ("...; restored Windowed mode"), moved out.
    std::string TakeDisplayError();
    // ApplyDisplaySetting, optionally forced even when the setting is the
    // current one.
    bool SwitchDisplayMode(const DisplaySetting& setting, bool force);
    // Leaves fullscreen and restores the saved windowed placement and client
    // size (on a monitor); the mode becomes windowed.
    void RestoreWindowed();
    // Rebuilds the display list from the window's DXGI factory (nothing
    // without one); done at creation and after display changes.
    void EnumerateDisplays();

    // One frame of the joystick (display/joystick.h): empty while disabled,
    // without a device, or hidden without a driver of UseJoystickDriver.
    JoystickState PollJoystick(bool enabled);
    // Polls the driver's devices from now on in place of the window's own
    // (DirectInput on Windows, none on the native twin): a run's platform
    // hands one in to replay recorded device states. A hidden window, which
    // has no focus to lose, polls it as a window in the foreground.
    void UseJoystickDriver(std::unique_ptr<JoystickDriver> driver);
    // The window handle (an HWND), null when hidden.
    void* NativeHandle() const;

    struct Impl;

private:
    explicit GameWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarrix::client
