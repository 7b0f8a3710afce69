// The native twin of the game window: only the hidden window exists here, so
// that portable callers (the game run, the offline viewer) work off-screen on
// Linux.
#include <stdexcept>
#include <utility>

#include "display/game_window.h"

namespace quarrix::client {

struct GameWindow::Impl {
    std::vector<PlatformInput> events;
    DisplaySetting setting;
    std::unique_ptr<JoystickPoller> joystick;  // only a handed-in driver's
};

GameWindow::GameWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<GameWindow> GameWindow::Create(ge::renderer::Backend&, const std::wstring&, bool hidden, bool, bool) {
    if (!hidden) throw std::runtime_error("Window creation failed");
    return std::unique_ptr<GameWindow>(new GameWindow(std::make_unique<Impl>()));
}

GameWindow::~GameWindow() = default;

bool GameWindow::PumpMessages() {
    return true;
}
std::vector<PlatformInput> GameWindow::TakeEvents() {
    return std::exchange(impl_->events, {});
}
void GameWindow::ConfineCursor(bool) {}
void GameWindow::SetCursorHidden(bool) {}
bool GameWindow::IsForeground() const {
    return false;
}
void GameWindow::SetTitle(const std::wstring&) {}
void GameWindow::SetTaskbarProperties(const std::wstring&, const std::wstring&, const std::wstring&) {}
bool GameWindow::Present(bool, float) {
    return false;
}
std::string GameWindow::PresentationModeName() const {
    return "none";
}
void GameWindow::ResizeDisplayBuffers(bool) {}
void GameWindow::WrapBackBuffers() {}
void GameWindow::WaitForResizeFence() {}
void GameWindow::SaveWindowedPlacement() {}
const DisplaySetting& GameWindow::CurrentDisplaySetting() const {
    return impl_->setting;
}
// Only the hidden window exists here: it accepts windowed only, has no
// displays and no joystick of its own.
bool GameWindow::ApplyDisplaySetting(DisplaySetting setting) {
    return SwitchDisplayMode(setting, false);
}
bool GameWindow::SwitchDisplayMode(const DisplaySetting& setting, bool force) {
    return PlanDisplaySwitch(setting, impl_->setting, {}, PresentationKind::kHidden, force, false).result;
}
const std::vector<DisplayInfo>& GameWindow::Displays() const {
    static const std::vector<DisplayInfo> kNone;
    return kNone;
}
std::string GameWindow::TakeDisplayError() {
    return {};
}
void GameWindow::RestoreWindowed() {
    impl_->setting.mode = kDisplayWindowed;
}
void GameWindow::EnumerateDisplays() {}
JoystickState GameWindow::PollJoystick(bool enabled) {
    return impl_->joystick ? impl_->joystick->Poll(enabled, true, true) : JoystickState{};
}
void GameWindow::UseJoystickDriver(std::unique_ptr<JoystickDriver> driver) {
    impl_->joystick = std::make_unique<JoystickPoller>(std::move(driver));
}
void* GameWindow::NativeHandle() const {
    return nullptr;
}

}  // namespace quarrix::client
