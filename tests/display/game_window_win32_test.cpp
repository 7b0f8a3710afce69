// The game window on a real Win32 window under a display (Xvfb under Wine):
// posted messages, the Direct3D 9Ex and Direct3D 11 presentation and the
// hidden mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/windows_win32.h"
#include "display/check_hresult_win32.h"
#include "display/game_window.h"
#include "display/png_writer.h"
#include "display/wic_reader_win32.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d12/d3d12_backend.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "support/temp_dir.h"
#include "tests/renderer/d3d12/d3d12_test_support.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// A positive status code (DXGI_STATUS_OCCLUDED).
constexpr HRESULT kStatusOccluded = 0x087A0001;

// Registration comes first so that CreateBackend can find "d3d9" by name; the size becomes the
// window's client area, as the class test checks for 320 x 240.
std::unique_ptr<gr::Backend> StartD3d9(std::uint32_t width, std::uint32_t height) {
    gr::RegisterD3d9Backend();
    return gr::CreateBackend("d3d9", width, height, false);
}

// Destroying a window posts the thread's quit message; tests that go on
// with another window take it off the queue.
void DropQuitMessage() {
    // Removes only the WM_QUIT messages waiting on this thread's queue, so that the next window's
    // pump does not meet a quit left by a destroyed one.
    MSG message{};
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

class GameWindowTest : public testing::Test {
protected:
    // Each test starts with a visible 320 x 240 Direct3D 9 window. As the other tests show, the
    // three flags of Create are hidden, close on Escape and legacy presentation. A first pump lets
    // the window handle its creation messages, and TakeEvents drops whatever they produced, so
    // each test sees only its own input.
    void SetUp() override {
        backend_ = StartD3d9(320, 240);
        window_ = GameWindow::Create(*backend_, L"Quarrix test", false, false, false);
        handle_ = static_cast<HWND>(window_->NativeHandle());
        ASSERT_NE(handle_, nullptr);
        ASSERT_TRUE(window_->PumpMessages());
        window_->TakeEvents();
    }
    // The window goes before the backend it was created on; then the quit that its destruction
    // posted is cleared for the next test.
    void TearDown() override {
        window_.reset();
        backend_.reset();
        DropQuitMessage();
    }

    // The events of the posted messages, without the focus and pointer
    // events the display may add on its own.
    std::vector<PlatformInput> PumpedKeys() {
        EXPECT_TRUE(window_->PumpMessages());
        std::vector<PlatformInput> events = window_->TakeEvents();
        // Focus-gained and mouse-move events depend on the display, so they are removed, while a
        // focus-lost event, which the Alt+Enter test expects, is kept.
        std::erase_if(events, [](const PlatformInput& event) {
            return event.kind == kInputFocusGained || event.kind == kInputMouseMove;
        });
        return events;
    }

    std::unique_ptr<gr::Backend> backend_;
    std::unique_ptr<GameWindow> window_;
    HWND handle_ = nullptr;
};

// Each event becomes "kind key down|up", plus " wheel N" only for a non-zero wheel; a wheel event
// with no key reads "1  up wheel 2", with two spaces.
std::vector<std::string> Describe(const std::vector<PlatformInput>& events) {
    std::vector<std::string> lines;
    for (const PlatformInput& event : events) {
        lines.push_back(std::to_string(event.kind) + " " + event.key + (event.down ? " down" : " up") +
                        (event.wheel != 0.0f ? " wheel " + std::to_string(static_cast<int>(event.wheel)) : ""));
    }
    return lines;
}

// Checks that the client area, not the outer window, is the 320 x 240 asked for, that
// WM_GETMINMAXINFO keeps the user from shrinking it below that size, and that Direct3D 9 presents
// in the "d3d9ex" mode.
TEST_F(GameWindowTest, IsTheQuarrixWindowClass) {
    wchar_t name[64] = {};
    GetClassNameW(handle_, name, 64);
    EXPECT_STREQ(name, L"QuarrixGameWindow");
    RECT client{};
    GetClientRect(handle_, &client);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
    window_->SetTitle(L"Quarrix (renamed)");
    wchar_t title[64] = {};
    GetWindowTextW(handle_, title, 64);
    EXPECT_STREQ(title, L"Quarrix (renamed)");

    MINMAXINFO limits{};
    SendMessageW(handle_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 320);
    EXPECT_EQ(limits.ptMinTrackSize.y, 240);
    window_->SetTaskbarProperties(L"Quarrix.Game", L"C:\\Quarrix\\Quarrix.exe", L"Quarrix");  // no failure to see
    EXPECT_EQ(window_->PresentationModeName(), "d3d9ex");
}

TEST_F(GameWindowTest, PostedKeysAndButtonsBecomeEvents) {
    // Translating a key message posts its character behind the messages
    // already queued, so each key is pumped on its own, as typing arrives.
    PostMessageW(handle_, WM_KEYDOWN, 'A', 0x001E0001);
    // Kind 0 is the key itself and kind 4 the character it types, so one press gives "0 a down"
    // then "4 a down"; the key-up adds no character.
    std::vector<std::string> events = Describe(PumpedKeys());
    PostMessageW(handle_, WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u));
    for (std::string& line : Describe(PumpedKeys())) events.push_back(std::move(line));
    EXPECT_THAT(events, testing::ElementsAre("0 a down", "4 a down", "0 a up"));

    // The right button reports as mouse3 and the middle as mouse2. The wheel's 240 is two notches
    // of 120, and the wheel event (kind 1) carries no key.
    PostMessageW(handle_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20));
    PostMessageW(handle_, WM_RBUTTONUP, 0, MAKELPARAM(10, 20));
    PostMessageW(handle_, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(10, 20));
    PostMessageW(handle_, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(10, 20));
    EXPECT_THAT(Describe(PumpedKeys()),
                testing::ElementsAre("0 mouse3 down", "0 mouse3 up", "0 mouse2 down", "1  up wheel 2"));

    // The pad's multiply key has no name: only the character it types arrives.
    PostMessageW(handle_, WM_KEYDOWN, VK_MULTIPLY, 0x00370001);
    EXPECT_THAT(Describe(PumpedKeys()), testing::ElementsAre("4 * down"));
}

TEST_F(GameWindowTest, AltEnterAsksForTheToggleOnce) {
    // Only the Alt press and release are reported. The Enter messages sent with Alt held, the
    // repeat among them, are consumed, and the repeat must not ask for a second toggle.
    PostMessageW(handle_, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    PostMessageW(handle_, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001);
    PostMessageW(handle_, WM_SYSKEYDOWN, VK_RETURN, 0x601C0001);  // auto-repeat
    PostMessageW(handle_, WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE01C0001u));
    PostMessageW(handle_, WM_KEYUP, VK_MENU, static_cast<LPARAM>(0xC0380001u));
    // The toggle adds one focus-lost event (and a focus-gained one when the
    // window has focus) so that the game lets go of held keys.
    EXPECT_THAT(Describe(PumpedKeys()), testing::ElementsAre("0 alt down", "0 alt up", "2  up"));
    // A second pump finds nothing, which shows that the toggle was asked for only once.
    EXPECT_TRUE(Describe(PumpedKeys()).empty());
}

TEST_F(GameWindowTest, AltF4ClosesTheWindowAndEndsThePump) {
    // Alt+F4 arrives as a system key. The window is destroyed within this pump, so PumpMessages
    // returns false and the handle is no longer a window, yet the F4 press is still recorded.
    PostMessageW(handle_, WM_SYSKEYDOWN, VK_F4, 0x203E0001);
    EXPECT_FALSE(window_->PumpMessages());
    EXPECT_FALSE(IsWindow(handle_));
    const std::vector<PlatformInput> events = window_->TakeEvents();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const PlatformInput& event) { return event.key == "f4" && event.down; }));
}

TEST_F(GameWindowTest, PresentsAndAppliesBrightnessOnDirect3D9) {
    // Clears to mid-grey, 0x80 in each colour channel.
    backend_->Clear(0xFF808080u, 1.0f, true, true);
    EXPECT_TRUE(window_->Present(false, 1.0f));
    std::vector<std::uint32_t> frame;
    ASSERT_TRUE(backend_->ReadFrame(frame));
    EXPECT_EQ(frame[0], 0xFF808080u);  // brightness 1 skips the tint

    // With brightness 0.5 each colour channel of 0x80 (128) becomes about 128 x 0.5 = 64; the
    // check allows 1 for rounding and skips alpha, the top byte. On Direct3D 9, ReadFrame sees the
    // tinted frame.
    EXPECT_TRUE(window_->Present(true, 0.5f));
    ASSERT_TRUE(backend_->ReadFrame(frame));
    for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(static_cast<int>((frame[0] >> shift) & 0xFF), 64, 1);
}

TEST_F(GameWindowTest, ResizingTheWindowResizesTheBackendTarget) {
    RECT outer{0, 0, 400, 300};
    // AdjustWindowRectEx turns the wanted 400 x 300 client area into the outer size of an
    // overlapped window. The checks then read the real client rectangle rather than 400 x 300,
    // since the display decides the final size.
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(window_->PumpMessages());
    RECT client{};
    GetClientRect(handle_, &client);
    EXPECT_EQ(backend_->TargetWidth(), static_cast<std::uint32_t>(client.right));
    EXPECT_EQ(backend_->TargetHeight(), static_cast<std::uint32_t>(client.bottom));
    EXPECT_TRUE(window_->Present(false, 1.0f));

    // A minimised window has an empty client area, yet the target keeps its last size and Direct3D
    // 9 still presents successfully.
    ShowWindow(handle_, SW_MINIMIZE);
    ASSERT_TRUE(window_->PumpMessages());
    EXPECT_EQ(backend_->TargetWidth(), static_cast<std::uint32_t>(client.right));  // minimising is no resize
    EXPECT_TRUE(window_->Present(false, 1.0f));
    ShowWindow(handle_, SW_RESTORE);
    ASSERT_TRUE(window_->PumpMessages());
    EXPECT_TRUE(window_->Present(false, 1.0f));
}

// Registers the Direct3D 11 backend; the renderer name picks the device, "d3d11" directly or
// "d3d12" for the 11-on-12 path tested below.
std::unique_ptr<gr::Backend> StartD3d11(const char* renderer, std::uint32_t width, std::uint32_t height) {
    gr::RegisterD3d11Backend();
    return gr::CreateBackend(renderer, width, height, false);
}

// Resizes the window to a client area of width x height and pumps.
void ResizeClient(GameWindow& window, int width, int height) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(static_cast<HWND>(window.NativeHandle()), nullptr, 0, 0, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A fatal assertion in this void helper only returns from the helper, not from the calling
    // test.
    ASSERT_TRUE(window.PumpMessages());
}

TEST(GameWindowD3d11, PresentsThroughAFlipSwapChainThatFollowsTheClientArea) {
    std::unique_ptr<gr::Backend> backend = StartD3d11("d3d11", 320, 240);
    {
        // The window is scoped so that it is destroyed before the backend, and before
        // DropQuitMessage clears the quit its destruction posts.
        std::unique_ptr<GameWindow> window =
            GameWindow::Create(*backend, L"Quarrix (Direct3D 11)", false, false, false);
        // Direct3D 11 uses the flip-discard chain by default. Presenting twice, once with
        // brightness 0.5, must leave ReadFrame's grey untouched, unlike on Direct3D 9.
        EXPECT_EQ(window->PresentationModeName(), "flip_discard");
        backend->Clear(0xFF808080u, 1.0f, true, true);
        EXPECT_TRUE(window->Present(false, 1.0f));
        EXPECT_TRUE(window->Present(true, 0.5f));
        std::vector<std::uint32_t> frame;
        ASSERT_TRUE(backend->ReadFrame(frame)) << backend->LastError();
        EXPECT_EQ(frame[0], 0xFF808080u);  // brightness applies to the back buffer only

        ResizeClient(*window, 400, 300);
        RECT client{};
        GetClientRect(static_cast<HWND>(window->NativeHandle()), &client);
        EXPECT_EQ(backend->TargetWidth(), static_cast<std::uint32_t>(client.right));
        EXPECT_EQ(backend->TargetHeight(), static_cast<std::uint32_t>(client.bottom));
        EXPECT_TRUE(window->Present(false, 1.0f));  // the buffers match the new target
        // ResizeDisplayBuffers is called directly with true, and presenting with brightness 0.75
        // must still succeed afterwards.
        window->ResizeDisplayBuffers(true);
        EXPECT_TRUE(window->Present(false, 0.75f));

        // Unlike Direct3D 9, Present here returns false while the window is minimised and true
        // again once it is restored.
        ShowWindow(static_cast<HWND>(window->NativeHandle()), SW_MINIMIZE);
        ASSERT_TRUE(window->PumpMessages());
        EXPECT_FALSE(window->Present(false, 1.0f));  // nothing reaches a minimised window
        ShowWindow(static_cast<HWND>(window->NativeHandle()), SW_RESTORE);
        ASSERT_TRUE(window->PumpMessages());
        EXPECT_TRUE(window->Present(false, 1.0f));
    }
    DropQuitMessage();
}

TEST(GameWindowD3d11, LegacyPresentationUsesTheDiscardChain) {
    std::unique_ptr<gr::Backend> backend = StartD3d11("d3d11", 320, 240);
    {
        // The fifth argument asks for legacy presentation, which Direct3D 11 honours with the
        // "discard" chain.
        std::unique_ptr<GameWindow> window = GameWindow::Create(*backend, L"Quarrix (legacy)", false, false, true);
        EXPECT_EQ(window->PresentationModeName(), "discard");
        EXPECT_TRUE(window->Present(false, 1.0f));
        ResizeClient(*window, 360, 270);
        EXPECT_EQ(backend->TargetWidth(), 360u);
        EXPECT_TRUE(window->Present(true, 1.0f));
    }
    DropQuitMessage();

    // A hidden window made on the same backend after the first one is gone has no swap chain: the
    // mode is "none" and Present returns false.
    std::unique_ptr<GameWindow> hidden = GameWindow::Create(*backend, L"Quarrix", true, false, false);
    EXPECT_EQ(hidden->PresentationModeName(), "none");
    EXPECT_FALSE(hidden->Present(false, 1.0f));
}

TEST(GameWindowD3d11, ElevenOnTwelveWrapsItsBackBuffers) {
    std::unique_ptr<gr::Backend> backend;
    try {
        // The "d3d12" renderer name gives Direct3D 11 on top of Direct3D 12. Creation throws where
        // that device cannot be made, and the test is then skipped rather than failed.
        backend = StartD3d11("d3d12", 320, 240);
    } catch (const std::runtime_error& error) {
        // Wine's D3D11On12CreateDevice is a stub.
        GTEST_SKIP() << "no Direct3D 11-on-12 device on this system: " << error.what();
    }
    {
        // Flip model whatever was asked: the legacy request is ignored here.
        std::unique_ptr<GameWindow> window = GameWindow::Create(*backend, L"Quarrix (11 on 12)", false, false, true);
        EXPECT_EQ(window->PresentationModeName(), "flip_discard");
        EXPECT_TRUE(window->Present(false, 1.0f));
        ResizeClient(*window, 400, 300);
        EXPECT_TRUE(window->Present(false, 0.5f));
    }
    DropQuitMessage();
}

// Registers the Direct3D 12 backend and asks for it as "d3d12-native", a name distinct from the
// 11-on-12 renderer.
std::unique_ptr<gr::Backend> StartD3d12(std::uint32_t width, std::uint32_t height) {
    gr::RegisterD3d12Backend();
    return gr::CreateBackend("d3d12-native", width, height, false);
}

TEST(GameWindowD3d12, MakesAFlipChainOnItsQueueThatFollowsTheClientArea) {
    std::unique_ptr<gr::Backend> backend = StartD3d12(320, 240);
    {
        // Flip model whatever was asked: the legacy request is ignored here.
        std::unique_ptr<GameWindow> window =
            GameWindow::Create(*backend, L"Quarrix (Direct3D 12)", false, false, true);
        EXPECT_EQ(window->PresentationModeName(), "flip_discard");
        // Resizing must carry the new client area to the backend target, as it does for the other
        // backends.
        ResizeClient(*window, 400, 300);
        RECT client{};
        GetClientRect(static_cast<HWND>(window->NativeHandle()), &client);
        EXPECT_EQ(backend->TargetWidth(), static_cast<std::uint32_t>(client.right));
        EXPECT_EQ(backend->TargetHeight(), static_cast<std::uint32_t>(client.bottom));
        window->ResizeDisplayBuffers(true);  // waits for the queue before the buffers go
    }
    DropQuitMessage();
}

TEST(GameWindowD3d12, PresentsTheFrameThroughTheBackBuffer) {
    // The test is skipped when the support helper gives a reason, before any backend is made.
    if (const char* reason = gr::test::NoFullScreenPasses()) GTEST_SKIP() << reason;
    std::unique_ptr<gr::Backend> backend = StartD3d12(320, 240);
    {
        std::unique_ptr<GameWindow> window =
            GameWindow::Create(*backend, L"Quarrix (Direct3D 12)", false, false, false);
        backend->Clear(0xFF808080u, 1.0f, true, true);
        EXPECT_TRUE(window->Present(false, 1.0f));
        EXPECT_TRUE(window->Present(true, 0.5f));
        std::vector<std::uint32_t> frame;
        ASSERT_TRUE(backend->ReadFrame(frame)) << backend->LastError();
        EXPECT_EQ(frame[0], 0xFF808080u);  // brightness applies to the back buffer only
        ResizeClient(*window, 400, 300);
        EXPECT_TRUE(window->Present(false, 0.75f));
        ShowWindow(static_cast<HWND>(window->NativeHandle()), SW_MINIMIZE);
        ASSERT_TRUE(window->PumpMessages());
        EXPECT_FALSE(window->Present(false, 1.0f));  // nothing reaches a minimised window
    }
    DropQuitMessage();
}

TEST(CheckHResult, FailuresNameTheStepAndSuccessCodesPass) {
    try {
        // E_FAIL is negative as a signed HRESULT, and the message prints it in signed decimal,
        // -2147467259, after the step name.
        CheckHResult(E_FAIL, "Swap chain creation");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Swap chain creation failed (HRESULT -2147467259)");
    }
    EXPECT_NO_THROW(CheckHResult(S_OK, "Present"));
    // A positive status code counts as success too, so only failure codes throw.
    EXPECT_NO_THROW(CheckHResult(kStatusOccluded, "Present"));
}

TEST(GameWindowEscape, EscapeClosesTheViewerWindow) {
    std::unique_ptr<gr::Backend> backend = StartD3d9(64, 48);
    {
        // The fourth argument makes Escape close the window: the pump returns false, and Escape is
        // consumed and never reported as an event.
        std::unique_ptr<GameWindow> window =
            GameWindow::Create(*backend, L"Quarrix (Escape to close)", false, true, false);
        PostMessageW(static_cast<HWND>(window->NativeHandle()), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        EXPECT_FALSE(window->PumpMessages());
        for (const PlatformInput& event : window->TakeEvents()) EXPECT_NE(event.key, "escape");
    }
    DropQuitMessage();
}

TEST(GameWindowHidden, HasNoWindowAndPresentsNothing) {
    std::unique_ptr<gr::Backend> backend = StartD3d9(64, 48);
    // Hidden mode makes no Win32 window. The handle is null, pumping succeeds with no events and
    // the window is never foreground. Each cursor, title and taskbar call below must return
    // without failing.
    std::unique_ptr<GameWindow> window = GameWindow::Create(*backend, L"Quarrix", true, false, false);
    EXPECT_EQ(window->NativeHandle(), nullptr);
    EXPECT_TRUE(window->PumpMessages());
    EXPECT_TRUE(window->TakeEvents().empty());
    EXPECT_FALSE(window->IsForeground());
    EXPECT_EQ(window->PresentationModeName(), "none");
    EXPECT_FALSE(window->Present(false, 0.5f));
    window->ConfineCursor(true);
    window->SetCursorHidden(true);
    window->SetTitle(L"ignored");
    window->SetTaskbarProperties(L"Quarrix.Game", L"C:\\Quarrix.exe", L"Quarrix");
    EXPECT_TRUE(window->PumpMessages());
}

// What the offline viewer does: a hidden window, a frame drawn on Direct3D
// 9Ex, read back and written as a PNG that decodes to the same pixels.
TEST(GameWindowHidden, OffScreenFrameBecomesAScreenshot) {
    std::unique_ptr<gr::Backend> backend = StartD3d9(64, 48);
    // The screenshot path: nothing is presented, yet ReadFrame still returns the drawn target.
    std::unique_ptr<GameWindow> window = GameWindow::Create(*backend, L"Quarrix", true, false, false);
    backend->Clear(0xFF204080u, 1.0f, true, true);
    // The vertices are pre-transformed: x and y are pixel positions with rhw 1, so the triangle
    // covers the top-left corner between (0,0), (40,0) and (0,30).
    gr::Vertex corners[3];
    const float points[3][2] = {{0.0f, 0.0f}, {40.0f, 0.0f}, {0.0f, 30.0f}};
    for (int i = 0; i < 3; ++i) {
        corners[i].x = points[i][0];
        corners[i].y = points[i][1];
        corners[i].z = 0.5f;
        corners[i].rhw = 1.0f;
        corners[i].diffuse = 0xFFFF0000u;
    }
    ASSERT_TRUE(backend->DrawPrimitives(corners, 3, 0, gr::DrawState{}, gr::kPrimitiveTriangles))
        << backend->LastError();
    EXPECT_TRUE(window->PumpMessages());
    // Present returns false in hidden mode, so the frame is read straight from the backend's
    // target.
    EXPECT_FALSE(window->Present(false, 1.0f));
    std::vector<std::uint32_t> frame;
    ASSERT_TRUE(backend->ReadFrame(frame)) << backend->LastError();
    // ReadFrame puts red in the low byte, so the red diffuse 0xFFFF0000 reads back as 0xFF0000FF
    // and the 0xFF204080 clear as 0xFF804020. Pixel (2,2) lies inside the triangle and pixel
    // (60,40) outside it.
    EXPECT_EQ(frame[2 * 64 + 2], 0xFF0000FFu);    // red triangle
    EXPECT_EQ(frame[40 * 64 + 60], 0xFF804020u);  // background

    test::TempDir dir;
    const std::filesystem::path path = dir / "viewer" / "screenshot.png";
    // WritePng makes the missing "viewer" folder, and decoding with WIC must give the 64 x 48 size
    // and the very same pixels.
    WritePng(path, backend->TargetWidth(), backend->TargetHeight(), frame);

    UINT width = 0, height = 0;
    const std::vector<std::uint32_t> decoded = test::DecodeWithWic(path, width, height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(decoded, frame);
}

}  // namespace
}  // namespace quarrix::client
