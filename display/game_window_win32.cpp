#include <dxgi.h>
#include <objbase.h>
#include <propkey.h>
#include <propsys.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/windows_win32.h"
#include "display/check_hresult_win32.h"
#include "display/game_window.h"
#include "display/window_messages.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace quarrix::client {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t kWindowClass[] = L"QuarrixGameWindow";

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

}  // namespace

struct GameWindow::Impl {
    HWND window = nullptr;
    ge::renderer::Backend* backend = nullptr;
    ge::renderer::D3d9Backend* d3d9 = nullptr;
    ComPtr<IDXGIFactory> factory;
    std::vector<PlatformInput> events;
    WindowFlags flags;
    WINDOWPLACEMENT saved_placement{};
    std::uint32_t saved_client_width = 0;
    std::uint32_t saved_client_height = 0;
    DisplaySetting setting;

    void ConfineCursor(bool want) {
        const bool confine = want && flags.focused && window != nullptr;
        if (confine == flags.cursor_confined) return;
        if (confine) {
            RECT client{};
            GetClientRect(window, &client);
            MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
            ClipCursor(&client);
            ShowCursor(FALSE);
        } else {
            ClipCursor(nullptr);
            ShowCursor(TRUE);
        }
        flags.cursor_confined = confine;
    }

    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
        flags.windowed = setting.mode == 0;
        flags.exclusive_fullscreen = setting.mode == 2;
        RawMouseInput raw;
        const RawMouseInput* raw_read = nullptr;
        if (WantsRawInput(flags, message)) {
            RAWINPUT input{};
            UINT size = sizeof input;
            const UINT read =
                GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER));
            if (read != static_cast<UINT>(-1) && input.header.dwType == RIM_TYPEMOUSE) {
                raw.absolute = (input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0;
                raw.last_x = input.data.mouse.lLastX;
                raw.last_y = input.data.mouse.lLastY;
                raw.wheel = (input.data.mouse.usButtonFlags & RI_MOUSE_WHEEL) != 0;
                raw.wheel_delta = static_cast<std::int16_t>(input.data.mouse.usButtonData);
                raw_read = &raw;
            }
        }
        const WindowMessage routed{message, static_cast<std::uint64_t>(wparam), static_cast<std::int64_t>(lparam),
                                   static_cast<std::uint32_t>(GetMessageTime())};
        const MessageOutcome outcome = RouteWindowMessage(flags, routed, raw_read, events);

        if (outcome.release_cursor) ConfineCursor(false);
        if (outcome.post_quit) PostQuitMessage(0);
        if (outcome.move_to_suggested_rect) {
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (outcome.set_min_track_size) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            limits->ptMinTrackSize.x = 320;
            limits->ptMinTrackSize.y = 240;
        }
        if (outcome.cursor == CursorShape::Hidden) SetCursor(nullptr);
        if (outcome.cursor == CursorShape::Arrow) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (outcome.destroy_window) DestroyWindow(window);
        if (outcome.call_default) return DefWindowProcW(window, message, wparam, lparam);
        return outcome.result;
    }
};

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* impl = reinterpret_cast<GameWindow::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (impl == nullptr) return DefWindowProcW(window, message, wparam, lparam);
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
                                               bool escapeCloses, bool /*legacyPresent*/) {
    auto impl = std::make_unique<Impl>();
    impl->backend = &backend;
    impl->d3d9 = dynamic_cast<ge::renderer::D3d9Backend*>(&backend);
    impl->flags.escape_closes = escapeCloses;
    std::unique_ptr<GameWindow> window(new GameWindow(std::move(impl)));
    Impl& self = *window->impl_;
    if (hidden) return window;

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

    RECT frame{0, 0, static_cast<LONG>(backend.TargetWidth()), static_cast<LONG>(backend.TargetHeight())};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForSystem());
    const HWND handle =
        CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, &self);
    if (handle == nullptr) throw std::runtime_error("Window creation failed");
    self.window = handle;

    if (self.d3d9 != nullptr) {
        // Direct3D 9Ex presents through its own swap chain; the factory only
        // serves display enumeration.
        CheckHResult(CreateDXGIFactory(IID_PPV_ARGS(&self.factory)), "DX9 display enumeration");
    } else {
        throw std::runtime_error("Presentation for this renderer is not available in this build");
    }
    self.factory->MakeWindowAssociation(handle, DXGI_MWA_NO_ALT_ENTER);

    RAWINPUTDEVICE mouse{};
    mouse.usUsagePage = 1;  // generic desktop
    mouse.usUsage = 2;      // mouse
    mouse.dwFlags = 0;
    mouse.hwndTarget = handle;
    if (!RegisterRawInputDevices(&mouse, 1, sizeof mouse)) throw std::runtime_error("Raw mouse registration failed");

    ShowWindow(handle, SW_SHOW);
    window->SaveWindowedPlacement();
    self.setting = DisplaySetting{};
    return window;
}

GameWindow::~GameWindow() {
    Impl& self = *impl_;
    if (self.flags.cursor_confined) {
        ClipCursor(nullptr);
        ShowCursor(TRUE);
        self.flags.cursor_confined = false;
    }
    if (self.window != nullptr && IsWindow(self.window)) DestroyWindow(self.window);
}

bool GameWindow::PumpMessages() {
    Impl& self = *impl_;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (self.window == nullptr) return true;
    if (!IsWindow(self.window)) return false;

    self.flags.display_change_pending = false;
    if (self.flags.fullscreen_toggle_requested) {
        self.flags.fullscreen_toggle_requested = false;
        // The game releases every held key on this pair of events.
        const auto now = static_cast<std::uint32_t>(GetTickCount());
        PlatformInput lost;
        lost.kind = kInputFocusLost;
        lost.time = now;
        self.events.push_back(lost);
        if (self.flags.focused) {
            PlatformInput gained;
            gained.kind = kInputFocusGained;
            gained.time = now;
            gained.down = true;
            self.events.push_back(gained);
        }
    }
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
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (copy == nullptr) continue;
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = copy;
        const PROPERTYKEY key{kAppUserModel, pid};
        store->SetValue(key, value);
        PropVariantClear(&value);
    }
    store->Commit();
}

bool GameWindow::Present(bool vsync, float brightness) {
    Impl& self = *impl_;
    if (self.d3d9 != nullptr) {
        if (self.window == nullptr) return false;
        if (!(brightness == 1.0f)) {
            if (!self.d3d9->TintFrame({brightness, brightness, brightness}, {0.0f, 0.0f, 0.0f})) {
                throw std::runtime_error(self.d3d9->LastError());
            }
        }
        if (!self.d3d9->Present(self.window, vsync)) throw std::runtime_error(self.d3d9->LastError());
        return true;
    }
    return false;
}

std::string GameWindow::PresentationModeName() const {
    if (impl_->window == nullptr) return "none";
    if (impl_->d3d9 != nullptr) return "d3d9ex";
    return "none";
}

void GameWindow::ResizeDisplayBuffers(bool /*force*/) {
    Impl& self = *impl_;
    if (self.d3d9 == nullptr || self.window == nullptr || IsIconic(self.window)) return;
    RECT client{};
    GetClientRect(self.window, &client);
    const auto width = static_cast<std::uint32_t>(client.right - client.left);
    const auto height = static_cast<std::uint32_t>(client.bottom - client.top);
    if (width == 0 || height == 0) return;  // resize stays pending until a real size arrives
    if (width != self.backend->TargetWidth() || height != self.backend->TargetHeight()) {
        if (!self.backend->ResizeTarget(width, height)) throw std::runtime_error(self.backend->LastError());
    }
    self.flags.resize_pending = false;
    if (self.flags.cursor_confined) {
        // The clip rectangle follows the new client area.
        self.ConfineCursor(false);
        self.ConfineCursor(true);
    }
}

void GameWindow::WrapBackBuffers() {}
void GameWindow::WaitForResizeFence() {}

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

const DisplaySetting& GameWindow::CurrentDisplaySetting() const {
    return impl_->setting;
}

void* GameWindow::NativeHandle() const {
    return impl_->window;
}

}  // namespace quarrix::client
