/*
 * Runs occasional update checks in the background and holds their result until the interface asks
 * for it. The constructor reads the update settings from the root. Poll, called while the lobby is
 * shown, decides when a check is due and starts RunCheck through the environment's thread starter.
 * RunCheck stores a found version as the message. All of these share one State behind a shared
 * pointer guarded by its mutex, so a check that outlives the monitor still has its state.
 */
#include "app/update_monitor.h"

#include <exception>

#include "app/log.h"
#include "base/detached_task.h"
#include "update/install_state.h"

namespace quarrix::client {

// The program's own version, the update signing key, the WinHttp downloader and a detached-task
// starter.
UpdateMonitor::Environment UpdateMonitor::ProgramEnvironment() {
    return {ProgramVersion(), ge::update::SigningKey(), ge::update::DownloadWithWinHttp,
            [](std::function<void()> body) { StartDetachedTask(std::move(body)); }};
}

UpdateMonitor::UpdateMonitor(const std::filesystem::path& root) : UpdateMonitor(root, ProgramEnvironment()) {}

UpdateMonitor::UpdateMonitor(const std::filesystem::path& root, Environment environment)
    : state_(std::make_shared<State>()) {
    state_->root = root;
    state_->environment = std::move(environment);
    // Without a root, version or signing key the settings are never read.
    if (root.empty() || state_->environment.version.empty() || state_->environment.signingKey.empty()) return;
    try {
        state_->enabled = ge::update::ReadSettings(root, state_->settings);
    } catch (const std::exception& error) {
        // The path checks may fail on a strange root; the run goes on without updates.
        Log::Write(std::string("Update check off: ") + error.what());
    }
}

void UpdateMonitor::Poll(std::uint64_t nowMs, bool lobbyShown) {
    State& state = *state_;
    if (!state.enabled || !lobbyShown) return;
    std::lock_guard lock(state.mutex);
    // A running check or a found version blocks new checks; nothing shown here clears the message.
    if (state.running || !state.message.empty()) return;
    // Zero marks "not yet scheduled": the first lobby poll at 1000 only sets nextCheck to 1000 +
    // kFirstCheckDelayMs.
    if (state.nextCheck == 0) {
        state.nextCheck = nowMs + kFirstCheckDelayMs;
        return;
    }
    // A requested check may start before nextCheck, but no sooner than kEarlyCheckDelayMs after
    // the last start.
    const bool due =
        nowMs >= state.nextCheck || (state.requested && nowMs >= state.lastStart + kEarlyCheckDelayMs);
    if (!due) return;
    // Set under the lock before the thread starts, so a second Poll cannot start another check;
    // RunCheck clears it.
    state.running = true;
    state.requested = false;
    state.lastStart = nowMs;
    state.nextCheck = nowMs + kCheckIntervalMs;
    try {
        state.environment.startThread([shared = state_] { RunCheck(shared); });
    } catch (const std::exception& error) {
        // An optional background check must not end the game: no more checks this run.
        state.enabled = false;
        Log::Write(std::string("Update check off: no thread for it: ") + error.what());
    }
}

void UpdateMonitor::RequestCheck() {
    std::lock_guard lock(state_->mutex);
    state_->requested = true;
}

bool UpdateMonitor::TakeMessage(std::string& text) {
    std::lock_guard lock(state_->mutex);
    // announced hands the text out once, while HasUpdate keeps reporting the update.
    if (state_->message.empty() || state_->announced) return false;
    state_->announced = true;
    text = state_->message;
    return true;
}

bool UpdateMonitor::HasUpdate() const {
    std::lock_guard lock(state_->mutex);
    return !state_->message.empty();
}

bool UpdateMonitor::IsEnabled() const { return state_->enabled; }

void UpdateMonitor::RunCheck(const std::shared_ptr<State>& state) {
    std::string found;
    // Update steps fail with a wide text, a file-system error or any other
    // exception; each ends this check without a result, silently.
    try {
        const Environment& environment = state->environment;
        const ge::update::Feed feed =
            ge::update::FetchFeed(state->root, state->settings, environment.download, environment.signingKey);
        if (ge::update::IsUpdateAvailable(state->root, feed, environment.version)) found = feed.version;
    } catch (...) {
        found.clear();
    }
    // The lock is taken only after the download, so Poll and TakeMessage never wait on the
    // network.
    std::lock_guard lock(state->mutex);
    state->running = false;
    // A failed check or one with no update leaves the message empty, so the next interval checks
    // again.
    if (!found.empty()) state->message = found;
}

}  // namespace quarrix::client
