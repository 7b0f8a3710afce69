/*
 * Creates and runs the Windows game window for the Direct3D 9Ex, 11 and 12 backends. Create
 * registers the window class and makes the window with the Impl as creation data; WindowProc
 * stores that Impl in GWLP_USERDATA and hands each later message to Impl::Handle. Create then sets
 * up presentation (Direct3D 9Ex presents through the backend, the others through a DXGI swap
 * chain), reads the display list, starts the joystick poller and registers raw mouse input. Handle
 * only sets flags and queues events; PumpMessages drains the queue and then acts on those flags:
 * display changes, fullscreen toggles, re-entering exclusive fullscreen and pending resizes. On
 * Direct3D 11-on-12, a resize must run WaitForResizeFence, then ResizeBuffers, then
 * WrapBackBuffers, because the wrapped back buffers have to be released and the queue drained
 * before DXGI resizes them.
 */
#include <d3d11.h>
#include <d3d11on12.h>
#include <d3d12.h>
#include <dxgi1_5.h>
#include <objbase.h>
#include <propkey.h>
#include <propsys.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/frame_profiler.h"
#include "base/windows_win32.h"
#include "display/check_hresult_win32.h"
#include "display/game_window.h"
#include "display/game_window_impl_win32.h"
#include "display/joystick_driver_win32.h"
#include "display/window_messages.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d12/d3d12_backend.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace quarrix::client {
namespace {

using Microsoft::WRL::ComPtr;

// Registered once per process; a second Create gets ERROR_CLASS_ALREADY_EXISTS and reuses the
// class.
constexpr wchar_t kWindowClass[] = L"QuarrixGameWindow";

// The portable router in window_messages.h uses its own constants, so this check keeps them equal
// to the Win32 codes that Handle passes through without translation.
static_assert(window_message::kDestroy == WM_DESTROY && window_message::kSize == WM_SIZE &&
              window_message::kSetFocus == WM_SETFOCUS && window_message::kKillFocus == WM_KILLFOCUS &&
              window_message::kSetCursor == WM_SETCURSOR && window_message::kGetMinMaxInfo == WM_GETMINMAXINFO &&
              window_message::kDisplayChange == WM_DISPLAYCHANGE && window_message::kInput == WM_INPUT &&
              window_message::kKeyDown == WM_KEYDOWN && window_message::kKeyUp == WM_KEYUP &&
              window_message::kChar == WM_CHAR && window_message::kSysKeyDown == WM_SYSKEYDOWN &&
              window_message::kSysKeyUp == WM_SYSKEYUP && window_message::kSysChar == WM_SYSCHAR &&
              window_message::kMouseMove == WM_MOUSEMOVE && window_message::kLeftButtonDown == WM_LBUTTONDOWN &&
              window_message::kLeftButtonUp == WM_LBUTTONUP && window_message::kRightButtonDown == WM_RBUTTONDOWN &&
              window_message::kRightButtonUp == WM_RBUTTONUP && window_message::kMiddleButtonDown == WM_MBUTTONDOWN &&
              window_message::kMiddleButtonUp == WM_MBUTTONUP && window_message::kMouseWheel == WM_MOUSEWHEEL &&
              window_message::kDpiChanged == WM_DPICHANGED && window_message::kSizeMinimized == SIZE_MINIMIZED &&
              window_message::kHitClient == HTCLIENT && window_message::kKeyReturn == VK_RETURN &&
              window_message::kKeyEscape == VK_ESCAPE && window_message::kKeyF4 == VK_F4);

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE is the first message that carries lpCreateParams, here the Impl given to
    // CreateWindowExW. Earlier messages such as WM_GETMINMAXINFO find no pointer yet and get the
    // default handling.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* impl = reinterpret_cast<GameWindow::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (impl == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // CreateWindowExW has not yet returned the handle, and Handle needs window during creation for
    // SetWindowPos, DestroyWindow and DefWindowProcW.
    if (message == WM_NCCREATE) impl->window = window;
    try {
        return impl->Handle(message, wparam, lparam);
    } catch (...) {
        // Nothing may unwind through the system's dispatch; the message gets
        // the default handling instead.
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

GameWindow::GameWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<GameWindow> GameWindow::Create(ge::renderer::Backend& backend, const std::wstring& title, bool hidden,
                                               bool escapeCloses, bool legacyPresent) {
    auto impl = std::make_unique<Impl>();
    impl->backend = &backend;
    // The first non-null of d3d9, d3d11 and d3d12, in that order, picks the presentation path
    // below and in Present.
    impl->d3d9 = dynamic_cast<ge::renderer::D3d9Backend*>(&backend);
    impl->d3d11 = dynamic_cast<ge::renderer::D3d11Backend*>(&backend);
    impl->d3d12 = dynamic_cast<ge::renderer::D3d12Backend*>(&backend);
    impl->flags.escape_closes = escapeCloses;
    std::unique_ptr<GameWindow> window(new GameWindow(std::move(impl)));
    Impl& self = *window->impl_;
    // A hidden window has no HWND, swap chain, display list or joystick. Present returns false and
    // PumpMessages returns true after draining the queue.
    if (hidden) return window;

    // Set before the window exists, so the frame size and creation use per-monitor DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = 0;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("Window class registration failed");
    }

    // The frame is grown from the client size. For example, a 1280×720 target keeps a 1280×720
    // client area after the border and caption are added at system DPI.
    RECT frame{0, 0, static_cast<LONG>(backend.TargetWidth()), static_cast<LONG>(backend.TargetHeight())};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForSystem());
    // &self becomes lpCreateParams, which WindowProc stores at WM_NCCREATE.
    const HWND handle =
        CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, &self);
    if (handle == nullptr) throw std::runtime_error("Window creation failed");
    self.window = handle;

    if (self.d3d9 != nullptr) {
        // Direct3D 9Ex presents through its own swap chain; the factory only
        // serves display enumeration.
        CheckHResult(CreateDXGIFactory(IID_PPV_ARGS(&self.factory)), "DX9 display enumeration");
    } else if (self.d3d11 != nullptr) {
        self.CreateD3d11SwapChain(legacyPresent);
    } else if (self.d3d12 != nullptr) {
        self.CreateD3d12SwapChain();  // a legacy request changes nothing here
    } else {
        throw std::runtime_error("Presentation for this renderer is not available in this build");
    }
    // DXGI's own Alt+Enter switch is turned off, so fullscreen changes go only through
    // SwitchDisplayMode.
    self.factory->MakeWindowAssociation(handle, DXGI_MWA_NO_ALT_ENTER);
    window->EnumerateDisplays();
    // DirectInput is bound to this window's handle.
    self.joystick = std::make_unique<JoystickPoller>(CreateDirectInputJoystickDriver(handle));

    RAWINPUTDEVICE mouse{};
    mouse.usUsagePage = 1;  // generic desktop
    mouse.usUsage = 2;      // mouse
    mouse.dwFlags = 0;
    mouse.hwndTarget = handle;
    // With dwFlags 0, WM_INPUT arrives only while the window is in the foreground.
    if (!RegisterRawInputDevices(&mouse, 1, sizeof mouse)) throw std::runtime_error("Raw mouse registration failed");

    ShowWindow(handle, SW_SHOW);
    // This must follow swap chain creation, so that PresentD3d11 finds a wrapped buffer for each
    // back buffer index. It does nothing outside 11-on-12.
    window->WrapBackBuffers();
    // The placement and client size saved here are what a later return to windowed restores.
    window->SaveWindowedPlacement();
    // The starting setting is the default, normalised against the displays just enumerated.
    self.setting = NormalizeDisplaySetting(DisplaySetting{}, self.displays);
    return window;
}

GameWindow::~GameWindow() {
    Impl& self = *impl_;
    try {
        // This drops the wrapped buffers and drains the 11-on-12 queue before the swap chain is
        // released.
        WaitForResizeFence();
    } catch (...) {
        // The window goes anyway; a failed wait only delays the device's release.
    }
    self.joystick.reset();
    if (self.flags.cursor_confined) {
        ClipCursor(nullptr);
        ShowCursor(TRUE);
        self.flags.cursor_confined = false;
    }
    // DXGI requires a swap chain to leave fullscreen before it is released.
    if (self.swap_chain) {
        BOOL fullscreen = FALSE;
        if (SUCCEEDED(self.swap_chain->GetFullscreenState(&fullscreen, nullptr)) && fullscreen) {
            self.swap_chain->SetFullscreenState(FALSE, nullptr);
        }
    }
    // The buffers may still be in use by the queue; a failed wait is ignored.
    if (self.d3d12 != nullptr && self.swap_chain) self.d3d12->WaitForGpu();
    // IsWindow skips a window that Handle already destroyed through outcome.destroy_window.
    if (self.window != nullptr && IsWindow(self.window)) DestroyWindow(self.window);
}

// Returns false on WM_QUIT or when the window is gone. Otherwise it acts on the flags Handle set
// while the queue was drained.
bool GameWindow::PumpMessages() {
    Impl& self = *impl_;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A hidden window has nothing more to do.
    if (self.window == nullptr) return true;
    if (!IsWindow(self.window)) return false;

    // After a display change, the list is read again and ActOnDisplayChange chooses between
    // falling back to windowed, forcing the current setting again, or nothing.
    if (self.flags.display_change_pending) {
        EnumerateDisplays();
        switch (ActOnDisplayChange(self.setting, self.displays)) {
            case DisplayChangeAction::kWindowed: {
                DisplaySetting windowed = self.setting;
                windowed.mode = kDisplayWindowed;
                SwitchDisplayMode(windowed, false);
                break;
            }
            case DisplayChangeAction::kReapply:
                SwitchDisplayMode(DisplaySetting(self.setting), true);
                break;
            case DisplayChangeAction::kNone:
                break;
        }
    }
    if (self.flags.fullscreen_toggle_requested) {
        self.flags.fullscreen_toggle_requested = false;
        // The toggle switches without force; the requested flag is cleared first, so a throw here
        // does not repeat the toggle on every pump.
        SwitchDisplayMode(ToggledDisplaySetting(self.setting), false);
        // The game releases every held key on this pair of events.
        const auto now = static_cast<std::uint32_t>(GetTickCount());
        PlatformInput lost;
        lost.kind = kInputFocusLost;
        lost.time = now;
        self.events.push_back(lost);
        // The gained event follows only while the window still has the focus, so the game never
        // believes it is focused when it is not.
        if (self.flags.focused) {
            PlatformInput gained;
            gained.kind = kInputFocusGained;
            gained.time = now;
            gained.down = true;
            self.events.push_back(gained);
        }
    } else if (self.swap_chain && self.setting.mode == kDisplayExclusive && self.flags.focused &&
               !IsIconic(self.window)) {
        // Exclusive fullscreen that was lost (Alt+Tab, another program's
        // mode change) is taken up again once the window has the focus.
        BOOL fullscreen = FALSE;
        // The result is ignored; on failure fullscreen stays FALSE, which triggers the reapply.
        self.swap_chain->GetFullscreenState(&fullscreen, nullptr);
        RECT client{};
        GetClientRect(self.window, &client);
        const DisplayModeSize wanted = FullscreenClientSize(self.setting, self.displays);
        // Reapply when a re-entry was flagged, DXGI reports windowed, or the client size differs
        // from the mode. For example, a 1920×1080 mode with a 1280×720 client area is reapplied.
        if (self.flags.fullscreen_reentry_pending || !fullscreen || client.right - client.left != wanted.width ||
            client.bottom - client.top != wanted.height) {
            SwitchDisplayMode(DisplaySetting(self.setting), true);
        }
    }
    // The re-entry flag lasts only one pump, whichever branch ran.
    self.flags.fullscreen_reentry_pending = false;
    if (self.flags.resize_pending) ResizeDisplayBuffers(false);
    return IsWindow(self.window) != FALSE;
}

std::vector<PlatformInput> GameWindow::TakeEvents() {
    return std::exchange(impl_->events, {});
}

void GameWindow::ConfineCursor(bool want) {
    impl_->ConfineCursor(want);
}

// The wish is always recorded, but the cursor changes only when it is over the client area of a
// focused window that is not confined; confinement already hides it with ShowCursor. The arrow
// comes back only if the cursor had been hidden.
void GameWindow::SetCursorHidden(bool hide) {
    Impl& self = *impl_;
    const bool was_hidden = self.flags.cursor_hidden;
    self.flags.cursor_hidden = hide;
    if (self.window == nullptr || !self.flags.focused || self.flags.cursor_confined) return;
    POINT cursor{};
    RECT client{};
    if (!GetCursorPos(&cursor) || !ScreenToClient(self.window, &cursor) || !GetClientRect(self.window, &client)) {
        return;
    }
    if (!PtInRect(&client, cursor)) return;
    if (hide) {
        SetCursor(nullptr);
    } else if (was_hidden) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
}

bool GameWindow::IsForeground() const {
    return impl_->window != nullptr && GetForegroundWindow() == impl_->window;
}

void GameWindow::SetTitle(const std::wstring& title) {
    if (impl_->window != nullptr) SetWindowTextW(impl_->window, title.c_str());
}

void GameWindow::SetTaskbarProperties(const std::wstring& appId, const std::wstring& executablePath,
                                      const std::wstring& displayName) {
    if (impl_->window == nullptr) return;
    ComPtr<IPropertyStore> store;
    // Each failure here leaves the taskbar defaults in place without an error.
    if (FAILED(SHGetPropertyStoreForWindow(impl_->window, IID_PPV_ARGS(&store))) || !store) return;
    // The application-user-model property set.
    constexpr GUID kAppUserModel{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
    const std::pair<DWORD, std::wstring> properties[] = {
        {5, appId},                           // application identity
        {2, L"\"" + executablePath + L"\""},  // relaunch command
        {4, displayName},                     // relaunch display name
        {3, executablePath + L",0"},          // relaunch icon
    };
    for (const auto& [pid, text] : properties) {
        // The size includes the terminator; "abc" takes 4 wchar_t, which is 8 bytes.
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        // The copy uses CoTaskMemAlloc because PropVariantClear frees pwszVal with CoTaskMemFree.
        auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (copy == nullptr) continue;
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = copy;
        const PROPERTYKEY key{kAppUserModel, pid};
        // Failed SetValue calls are ignored; Commit writes whatever was set.
        store->SetValue(key, value);
        PropVariantClear(&value);
    }
    store->Commit();
}

// Direct3D 9 returns true after its present. The DXGI paths return true only for S_OK, so a
// success status such as occluded yields false.
bool GameWindow::Present(bool vsync, float brightness) {
    Impl& self = *impl_;
    // The frame's GPU work ends with its presentation, whichever way it goes.
    struct EndGpuFrameOnExit {
        // This runs on every return and on every throw.
        ~EndGpuFrameOnExit() {
            if (FrameProfiler* profiler = FrameProfiler::Active()) profiler->EndGpuFrame();
        }
    } endGpuFrame;
    if (self.d3d9 != nullptr) {
        if (self.window == nullptr) return false;
        // The tint is skipped only at exactly 1.0.
        if (!(brightness == 1.0f)) {
            if (!self.d3d9->TintFrame({brightness, brightness, brightness}, {0.0f, 0.0f, 0.0f})) {
                throw std::runtime_error(self.d3d9->LastError());
            }
        }
        if (!self.d3d9->Present(self.window, vsync)) throw std::runtime_error(self.d3d9->LastError());
        return true;
    }
    if (!self.swap_chain) return false;
    // Nothing reaches a minimised window, nor an exclusive fullscreen one
    // that has lost the focus.
    if (IsIconic(self.window) || (self.setting.mode == 2 && !self.flags.focused)) return false;
    if (self.d3d12 != nullptr) return self.PresentD3d12(vsync, brightness);
    return self.PresentD3d11(vsync, brightness);
}

std::string GameWindow::PresentationModeName() const {
    if (impl_->window == nullptr) return "none";
    if (impl_->d3d9 != nullptr) return "d3d9ex";
    if (!impl_->swap_chain) return "none";
    if (impl_->swap_effect == DXGI_SWAP_EFFECT_FLIP_DISCARD) return "flip_discard";
    if (impl_->swap_effect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL) return "flip_sequential";
    return "discard";
}

// This brings the backend target, and then any swap chain buffers, to the current client size.
// Direct3D 9 only resizes its target. A minimised window is skipped and its resize stays pending.
void GameWindow::ResizeDisplayBuffers(bool force) {
    Impl& self = *impl_;
    if ((self.d3d9 == nullptr && !self.swap_chain) || self.window == nullptr || IsIconic(self.window)) return;
    RECT client{};
    GetClientRect(self.window, &client);
    const auto width = static_cast<std::uint32_t>(client.right - client.left);
    const auto height = static_cast<std::uint32_t>(client.bottom - client.top);
    if (width == 0 || height == 0) return;  // resize stays pending until a real size arrives
    DXGI_SWAP_CHAIN_DESC buffers{};
    if (self.swap_chain) CheckHResult(self.swap_chain->GetDesc(&buffers), "Read swap chain size");
    // The backend target follows the client size on its own, whether or not a swap chain exists.
    if (width != self.backend->TargetWidth() || height != self.backend->TargetHeight()) {
        if (!self.backend->ResizeTarget(width, height)) throw std::runtime_error(self.backend->LastError());
    }
    // force resizes even at an unchanged size, as after a mode switch.
    if (self.swap_chain && (force || width != buffers.BufferDesc.Width || height != buffers.BufferDesc.Height)) {
        WaitForResizeFence();
        // Native Direct3D 12 must also have its queue idle before ResizeBuffers.
        if (self.d3d12 != nullptr && !self.d3d12->WaitForGpu()) throw std::runtime_error(self.d3d12->LastError());
        // A count of 0 and DXGI_FORMAT_UNKNOWN keep the existing count and format; the flags must
        // match those the chain was created with.
        CheckHResult(self.swap_chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, self.swap_flags),
                     "Resize display buffers");
        WrapBackBuffers();
    }
    self.flags.resize_pending = false;
    // Turning confinement off and on again reads the new client rectangle, because ConfineCursor
    // returns early when the state is unchanged.
    if (self.flags.cursor_confined) {
        // The clip rectangle follows the new client area.
        self.ConfineCursor(false);
        self.ConfineCursor(true);
    }
}

void GameWindow::WrapBackBuffers() {
    Impl& self = *impl_;
    // Only 11-on-12 draws through wrapped Direct3D 12 back buffers.
    if (!self.runs_on_12 || !self.swap_chain) return;
    CheckHResult(self.swap_chain.As(&self.swap_chain3), "DX12 swap chain interface");
    CheckHResult(self.d3d11->Device()->QueryInterface(IID_PPV_ARGS(&self.on12)), "DX12 interop interface");
    DXGI_SWAP_CHAIN_DESC desc{};
    CheckHResult(self.swap_chain->GetDesc(&desc), "DX12 buffer count");
    // One wrapper is made per swap chain buffer, indexed the same way as
    // GetCurrentBackBufferIndex.
    self.wrapped.resize(desc.BufferCount);
    for (UINT i = 0; i < desc.BufferCount; ++i) {
        ComPtr<ID3D12Resource> buffer;
        CheckHResult(self.swap_chain->GetBuffer(i, IID_PPV_ARGS(&buffer)), "DX12 back buffer");
        self.wrapped[i].Reset();
        // A wrapper is in RENDER_TARGET state while acquired and returns to PRESENT on release,
        // matching the acquire and release around PresentTo.
        const D3D11_RESOURCE_FLAGS flags{D3D11_BIND_RENDER_TARGET, 0, 0, 0};
        CheckHResult(self.on12->CreateWrappedResource(buffer.Get(), &flags, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                                      D3D12_RESOURCE_STATE_PRESENT, IID_PPV_ARGS(&self.wrapped[i])),
                     "Wrap DX12 back buffer");
    }
}

void GameWindow::WaitForResizeFence() {
    Impl& self = *impl_;
    // Only 11-on-12 holds wrapped buffers and a fence; all other paths return at once.
    if (!self.runs_on_12 || !self.immediate) return;
    // The wrapped buffers must be gone, and the queue past their last use,
    // before the swap chain may resize them.
    self.immediate->ClearState();
    self.backend->ResetStateCache();
    self.wrapped.clear();
    // Flush submits the releases and all pending work before the queue is signalled.
    self.immediate->Flush();
    ID3D12CommandQueue* queue = self.d3d11->CommandQueue();
    if (queue == nullptr) return;
    // The fence is made once and reused by every later wait.
    if (!self.resize_fence) {
        ComPtr<ID3D12Device> device;
        CheckHResult(queue->GetDevice(IID_PPV_ARGS(&device)), "DX12 fence device");
        CheckHResult(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&self.resize_fence)),
                     "DX12 resize fence");
    }
    // The value rises on each call, so each signal is distinct from earlier ones.
    ++self.fence_value;
    CheckHResult(queue->Signal(self.resize_fence.Get(), self.fence_value), "DX12 resize signal");
    // If the queue is already past the signal, there is no need to wait.
    if (self.resize_fence->GetCompletedValue() >= self.fence_value) return;
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) throw std::runtime_error("Cannot create DX12 resize event");
    const HRESULT armed = self.resize_fence->SetEventOnCompletion(self.fence_value, event);
    // The wait gives up after 10000 ms. The event is closed before either check, so a throw does
    // not leak it.
    const DWORD waited = SUCCEEDED(armed) ? WaitForSingleObject(event, 10000) : WAIT_FAILED;
    CloseHandle(event);
    CheckHResult(armed, "DX12 resize completion");
    if (waited != WAIT_OBJECT_0) throw std::runtime_error("DX12 resize completion timed out");
}

// Recorded after the window is shown, so that a return to windowed can restore this placement and
// client size.
void GameWindow::SaveWindowedPlacement() {
    Impl& self = *impl_;
    if (self.window == nullptr) return;
    self.saved_placement.length = sizeof self.saved_placement;
    GetWindowPlacement(self.window, &self.saved_placement);
    RECT client{};
    GetClientRect(self.window, &client);
    self.saved_client_width = static_cast<std::uint32_t>(client.right - client.left);
    self.saved_client_height = static_cast<std::uint32_t>(client.bottom - client.top);
}

JoystickState GameWindow::PollJoystick(bool enabled) {
    Impl& self = *impl_;
    if (!self.joystick) return {};
    // Only a handed-in driver reaches a hidden window's poller.
    if (self.window == nullptr) return self.joystick->Poll(enabled, true, true);
    // The poller is told whether the window still exists and whether it has the focus; a hidden
    // window passes true for both.
    return self.joystick->Poll(enabled, IsWindow(self.window) != FALSE, self.flags.focused);
}

void GameWindow::UseJoystickDriver(std::unique_ptr<JoystickDriver> driver) {
    impl_->joystick = std::make_unique<JoystickPoller>(std::move(driver));
}

// Returns nullptr for a hidden window.
void* GameWindow::NativeHandle() const {
    return impl_->window;
}

}  // namespace quarrix::client
