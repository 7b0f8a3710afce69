// Display modes and the joystick of a real window under a display (Xvfb under
// Wine): the display list, borderless and exclusive fullscreen, the
// downgrades by backend kind, and DirectInput without a joystick.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/windows_win32.h"
#include "display/game_window.h"
#include "display/joystick_driver_win32.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// Both backends are registered before CreateBackend looks one up by name.
std::unique_ptr<gr::Backend> Start(const char* renderer) {
    gr::RegisterD3d9Backend();
    gr::RegisterD3d11Backend();
    return gr::CreateBackend(renderer, 320, 240, false);
}

// A window of that renderer; destroying it posts a quit message, which the
// fixture takes off the queue again.
class DisplayModeTest : public testing::Test {
protected:
    // The window is built on *backend_, and its first pump must succeed before a test uses it.
    void Open(const char* renderer) {
        backend_ = Start(renderer);
        window_ = GameWindow::Create(*backend_, L"Quarrix display test", false, false, false);
        handle_ = static_cast<HWND>(window_->NativeHandle());
        ASSERT_TRUE(window_->PumpMessages());
    }
    void TearDown() override {
        // The window goes first because it was created against the backend. Destroying it posts
        // the quit message the loop removes, so that message cannot reach a later test's queue.
        window_.reset();
        backend_.reset();
        MSG message{};
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    RECT WindowRect() const {
        RECT rect{};
        GetWindowRect(handle_, &rect);
        return rect;
    }
    RECT MonitorRect() const {
        MONITORINFO info{};
        // cbSize must be set before GetMonitorInfoW fills the structure; rcMonitor is the whole
        // monitor rather than its work area.
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &info);
        return info.rcMonitor;
    }

    std::unique_ptr<gr::Backend> backend_;
    std::unique_ptr<GameWindow> window_;
    HWND handle_ = nullptr;
};

// RECT has no equality operator, so the four edges are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DisplayModeTest, TheDisplaysEnumerateWithTheirDesktopAndModes) {
    Open("d3d9");
    const std::vector<DisplayInfo>& displays = window_->Displays();
    ASSERT_FALSE(displays.empty());
    // An empty name resolves to the primary, whose size must match the primary-screen metrics. Its
    // modes must all pass the 640x480 floor of the mode filter.
    const DisplayInfo& primary = displays[FindDisplay(displays, "")];
    EXPECT_TRUE(primary.primary);
    EXPECT_EQ(primary.label, DisplayLabel(primary.device_name, true));
    EXPECT_EQ(primary.desktop_width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(primary.desktop_height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_FALSE(primary.modes.empty());
    for (const DisplayModeSize& mode : primary.modes) {
        EXPECT_GE(mode.width, 640);
        EXPECT_GE(mode.height, 480);
    }
    // The window starts windowed on the primary display.
    EXPECT_EQ(window_->CurrentDisplaySetting(), (DisplaySetting{0, primary.device_name, 0, 0}));
}

TEST_F(DisplayModeTest, BorderlessCoversTheMonitorAndIsNotRedoneWhenUnchanged) {
    Open("d3d11");
    ASSERT_TRUE(window_->ApplyDisplaySetting({1, "", 0, 0})) << window_->TakeDisplayError();
    ASSERT_TRUE(window_->PumpMessages());
    EXPECT_EQ(window_->CurrentDisplaySetting().mode, 1);
    // Borderless means a popup window sized exactly to the monitor rectangle.
    EXPECT_TRUE(SameRect(WindowRect(), MonitorRect()));
    EXPECT_EQ(GetWindowLongPtrW(handle_, GWL_STYLE) & WS_POPUP, WS_POPUP);

    // The same setting again does nothing: a window moved meanwhile stays put.
    SetWindowPos(handle_, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT moved = WindowRect();
    // Had the unchanged setting been reapplied, the window would have snapped back over the
    // monitor and failed the next check.
    EXPECT_TRUE(window_->ApplyDisplaySetting({1, "", 0, 0}));
    EXPECT_TRUE(SameRect(WindowRect(), moved));

    ASSERT_TRUE(window_->ApplyDisplaySetting({0, "", 0, 0}));
    EXPECT_EQ(window_->CurrentDisplaySetting().mode, 0);
    EXPECT_EQ(GetWindowLongPtrW(handle_, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // Returning to windowed restores the overlapped style and leaves no error pending.
    EXPECT_TRUE(window_->TakeDisplayError().empty());
}

TEST_F(DisplayModeTest, ExclusiveFullscreenHoldsOrEndsWindowedWithItsReason) {
    Open("d3d11");
    // Exclusive mode may or may not be granted in this environment, so both outcomes are accepted
    // and the one seen is recorded as a test property.
    const bool held = window_->ApplyDisplaySetting({2, "", 0, 0});
    ASSERT_TRUE(window_->PumpMessages());
    const std::string error = window_->TakeDisplayError();
    RecordProperty("outcome", held ? std::string("held") : error);
    if (held) {
        EXPECT_EQ(window_->CurrentDisplaySetting().mode, 2);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_TRUE(window_->ApplyDisplaySetting({0, "", 0, 0}));
    } else {
        // A failed exclusive switch falls back to windowed and says so at the end of its error
        // text.
        const std::string suffix = "; restored Windowed mode";
        ASSERT_GT(error.size(), suffix.size());
        EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix);
        EXPECT_EQ(window_->CurrentDisplaySetting().mode, 0);
    }
    // Either way the window ends up with the windowed style.
    EXPECT_EQ(GetWindowLongPtrW(handle_, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
}

TEST_F(DisplayModeTest, Direct3D9TakesExclusiveFullscreenAsBorderless) {
    Open("d3d9");
    // Direct3D 9 reports success but lands in borderless (mode 1), as PlanDisplaySwitch plans for
    // it.
    EXPECT_TRUE(window_->ApplyDisplaySetting({2, "", 0, 0}));
    EXPECT_EQ(window_->CurrentDisplaySetting().mode, 1);
    EXPECT_TRUE(SameRect(WindowRect(), MonitorRect()));
    EXPECT_TRUE(window_->ApplyDisplaySetting({0, "", 0, 0}));
}

TEST(DisplayModeHiddenTest, AHiddenWindowAcceptsOnlyWindowed) {
    auto backend = Start("d3d9");
    // A hidden window refuses borderless and exclusive, lists no displays, and reports no
    // joystick, connected or named.
    auto window = GameWindow::Create(*backend, L"hidden", true, false, false);
    EXPECT_TRUE(window->ApplyDisplaySetting({0, "", 0, 0}));
    EXPECT_FALSE(window->ApplyDisplaySetting({1, "", 0, 0}));
    EXPECT_FALSE(window->ApplyDisplaySetting({2, "", 0, 0}));
    EXPECT_TRUE(window->Displays().empty());
    EXPECT_EQ(window->CurrentDisplaySetting().mode, 0);
    const JoystickState state = window->PollJoystick(true);
    EXPECT_FALSE(state.connected);
    EXPECT_TRUE(state.name.empty());
}

// The real DirectInput driver, counting its searches.
class CountingDriver final : public JoystickDriver {
public:
    CountingDriver(std::unique_ptr<JoystickDriver> inner, int& searches)
        : inner_(std::move(inner)), searches_(searches) {}
    std::uint64_t TickCount() override { return inner_->TickCount(); }
    JoystickResult CreateInterface() override { return inner_->CreateInterface(); }
    bool HasInterface() const override { return inner_->HasInterface(); }
    JoystickResult EnumerateDevices(const std::function<bool(const JoystickInstance&)>& found) override {
        ++searches_;
        return inner_->EnumerateDevices(found);
    }
    JoystickResult CreateDevice(const JoystickInstance& i, JoystickHandle& d) override { return inner_->CreateDevice(i, d); }
    JoystickResult SetJoystickFormat(JoystickHandle d) override { return inner_->SetJoystickFormat(d); }
    JoystickResult SetCooperation(JoystickHandle d) override { return inner_->SetCooperation(d); }
    JoystickResult SetAxisRange(JoystickHandle d, std::int32_t l, std::int32_t h) override {
        return inner_->SetAxisRange(d, l, h);
    }
    JoystickResult SetDeadZone(JoystickHandle d, std::uint32_t z) override { return inner_->SetDeadZone(d, z); }
    JoystickResult SetSaturation(JoystickHandle d, std::uint32_t s) override { return inner_->SetSaturation(d, s); }
    JoystickResult AxisCount(JoystickHandle d, std::uint32_t& a) override { return inner_->AxisCount(d, a); }
    JoystickResult Poll(JoystickHandle d) override { return inner_->Poll(d); }
    JoystickResult Acquire(JoystickHandle d) override { return inner_->Acquire(d); }
    void Unacquire(JoystickHandle d) override { inner_->Unacquire(d); }
    JoystickResult ReadState(JoystickHandle d, JoystickRawState& s) override { return inner_->ReadState(d, s); }
    void Release(JoystickHandle d) override { inner_->Release(d); }

private:
    std::unique_ptr<JoystickDriver> inner_;
    // Refers to the test's counter, which must outlive the driver.
    int& searches_;
};

TEST_F(DisplayModeTest, DirectInputWithoutAJoystickSearchesAtMostOnceASecond) {
    Open("d3d9");
    // This poll goes through the window; the counted driver below is a separate instance, so its
    // searches start at zero.
    EXPECT_FALSE(window_->PollJoystick(true).connected);
    int searches = 0;
    JoystickPoller poller(std::make_unique<CountingDriver>(CreateDirectInputJoystickDriver(handle_), searches));
    const ULONGLONG start = GetTickCount64();
    int polls = 0;
    // About 500 ms of polls every 5 ms, and the test expects exactly one search in all that time.
    while (GetTickCount64() - start < 500) {
        const JoystickState state = poller.Poll(true, true, true);
        EXPECT_FALSE(state.connected);
        EXPECT_TRUE(state.name.empty());
        ++polls;
        Sleep(5);
    }
    // More than 10 polls shows the loop ran often enough for a repeated search to have shown up.
    EXPECT_GT(polls, 10);
    EXPECT_EQ(searches, 1);
}

}  // namespace
}  // namespace quarrix::client
