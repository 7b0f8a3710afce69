/*
 * Tests how UpdateMonitor schedules background update checks. The Harness records thread bodies
 * instead of starting them and routes downloads through a hook that each test swaps. Poll's time
 * in milliseconds drives the schedule: with the flag false nothing happens, the first check comes
 * kFirstCheckDelayMs after the first Poll with the flag true, and later checks come
 * kCheckIntervalMs after the previous start. At most one check runs at a time. RequestCheck brings
 * a check forward, a failed check leaves no result, a found newer version ends further checks, and
 * a thread that cannot be started switches the monitor off.
 */
#include "app/update_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"
#include "update/feed_fixture.h"

namespace quarrix::client {
namespace {

using ge::update::test::Fixture;
using test::TempDir;
using test::WriteFile;

// One minute in Poll's milliseconds: the delay of a requested check after the running check's
// start.
constexpr std::uint64_t kMinute = 60 * 1000;

// Threads are recorded, not started: the test runs each check when it likes.
struct Harness {
    // The constructor writes an update.ini with a feed line into this root; tests remove or
    // rewrite it.
    TempDir root;
    // A recorded body runs on the test's own thread when the test calls it, so each check's result
    // lands between two known Polls.
    std::vector<std::function<void()>> threads;
    // By default a download throws a wide string, one of the failure forms the monitor must
    // absorb.
    std::function<void(const std::filesystem::path&)> download = [](const std::filesystem::path&) {
        throw std::wstring(L"no network");
    };

    Harness() { WriteFile(root / "update.ini", "[update]\nfeed=https://example.net/feed\n"); }

    // The download wrapper captures this and calls the download member on each use, so a test can
    // replace harness.download after the environment is built; the Harness must therefore outlive
    // the monitor's environment.
    UpdateMonitor::Environment Environment(std::string version = "1.0.235") {
        return {version, Fixture("key.txt"),
                [this](const std::wstring&, const std::filesystem::path& target, std::uint64_t,
                       const ge::update::ProgressFunction&) { download(target); },
                [this](std::function<void()> body) { threads.push_back(std::move(body)); }};
    }
};

TEST(UpdateMonitorTest, DisabledWithoutFeedVersionOrKey) {
    // Each case except "usable" breaks one requirement: a root, an update.ini, a feed line, a
    // version or a signing key.
    const struct {
        const char* name;
        const char* ini;  // nullptr: no update.ini
        std::string version;
        bool emptyKey;
        bool emptyRoot;
    } cases[] = {
        {"usable", "[update]\nfeed=https://example.net/feed\n", "1.0.235", false, false},
        {"no root", "[update]\nfeed=https://example.net/feed\n", "1.0.235", false, true},
        {"no update.ini", nullptr, "1.0.235", false, false},
        {"no feed", "[update]\ncheck_on_start=1\n", "1.0.235", false, false},
        {"no version", "[update]\nfeed=https://example.net/feed\n", "", false, false},
        {"no key", "[update]\nfeed=https://example.net/feed\n", "1.0.235", true, false},
    };
    for (const auto& c : cases) {
        Harness harness;
        if (c.ini == nullptr) std::filesystem::remove(harness.root / "update.ini");
        else WriteFile(harness.root / "update.ini", c.ini);
        UpdateMonitor::Environment environment = harness.Environment(c.version);
        if (c.emptyKey) environment.signingKey.clear();
        UpdateMonitor monitor(c.emptyRoot ? std::filesystem::path() : harness.root.Path(), environment);
        const bool usable = std::string(c.name) == "usable";
        EXPECT_EQ(monitor.IsEnabled(), usable) << c.name;
        monitor.Poll(1, true);
        // Just past the first-check delay measured from the Poll at 1; only a usable monitor
        // records a thread.
        monitor.Poll(UpdateMonitor::kFirstCheckDelayMs + 1, true);
        EXPECT_EQ(harness.threads.size(), usable ? 1u : 0u) << c.name;
    }
}

TEST(UpdateMonitorTest, Schedule) {
    Harness harness;
    UpdateMonitor monitor(harness.root.Path(), harness.Environment());
    // Polls with the flag false do not start the clock: the first check becomes due at 5000 plus
    // the delay, counted from the first Poll with the flag true.
    monitor.Poll(1000, false);  // in the game world: nothing, not even scheduling
    monitor.Poll(10 * UpdateMonitor::kCheckIntervalMs, false);
    EXPECT_TRUE(harness.threads.empty());

    const std::uint64_t first = 5000 + UpdateMonitor::kFirstCheckDelayMs;
    monitor.Poll(5000, true);
    monitor.Poll(first - 1, true);
    EXPECT_TRUE(harness.threads.empty());
    monitor.Poll(first, true);
    ASSERT_EQ(harness.threads.size(), 1u);
    // The recorded check has not run yet, so the monitor still counts it as running and starts
    // nothing more.
    monitor.Poll(first + UpdateMonitor::kCheckIntervalMs, true);  // still running: no second thread
    EXPECT_EQ(harness.threads.size(), 1u);
    harness.threads[0]();  // no network: nothing found
    EXPECT_FALSE(monitor.HasUpdate());

    // The next check is due kCheckIntervalMs after the previous one started, not after it
    // finished, so one millisecond early starts nothing.
    monitor.Poll(first + UpdateMonitor::kCheckIntervalMs - 1, true);
    EXPECT_EQ(harness.threads.size(), 1u);
    monitor.Poll(first + UpdateMonitor::kCheckIntervalMs, true);
    ASSERT_EQ(harness.threads.size(), 2u);
    const std::uint64_t second = first + UpdateMonitor::kCheckIntervalMs;

    // An early check asked for while the second one runs: due a minute after its start.
    monitor.RequestCheck();
    // The second check fails with a filesystem_error; because of RequestCheck the third is due at
    // second + kMinute instead of a full interval later.
    harness.download = [](const std::filesystem::path&) { throw std::filesystem::filesystem_error("x", std::error_code()); };
    harness.threads[1]();
    monitor.Poll(second + kMinute - 1, true);
    EXPECT_EQ(harness.threads.size(), 2u);
    monitor.Poll(second + kMinute, true);
    ASSERT_EQ(harness.threads.size(), 3u);

    // The feed offers 1.0.236: found, announced once, no more checks.
    harness.download = [](const std::filesystem::path& target) { WriteFile(target, Fixture("good.feed")); };
    harness.threads[2]();
    EXPECT_TRUE(monitor.HasUpdate());
    std::string text;
    // TakeMessage gives the offered version once. The second call returns false and leaves text
    // unchanged, but HasUpdate stays true, and neither RequestCheck nor a late Poll starts another
    // check.
    EXPECT_TRUE(monitor.TakeMessage(text));
    EXPECT_EQ(text, "1.0.236");
    text.clear();
    EXPECT_FALSE(monitor.TakeMessage(text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(monitor.HasUpdate());
    monitor.RequestCheck();
    monitor.Poll(second + 10 * UpdateMonitor::kCheckIntervalMs, true);
    EXPECT_EQ(harness.threads.size(), 3u);
}

TEST(UpdateMonitorTest, FailedChecksLeaveNoResult) {
    // Failures of every kind thrown by the hook, a wide string, a filesystem_error, a
    // runtime_error and a plain int, plus a feed written from the tampered fixture, must each
    // leave HasUpdate false.
    const std::vector<std::function<void(const std::filesystem::path&)>> failures = {
        [](const std::filesystem::path&) { throw std::wstring(L"Could not reach example.net"); },
        [](const std::filesystem::path&) {
            throw std::filesystem::filesystem_error("status", std::make_error_code(std::errc::permission_denied));
        },
        [](const std::filesystem::path&) { throw std::runtime_error("odd"); },
        [](const std::filesystem::path&) { throw 7; },
        [](const std::filesystem::path& target) { WriteFile(target, Fixture("tampered.feed")); },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        Harness harness;
        harness.download = failures[i];
        UpdateMonitor monitor(harness.root.Path(), harness.Environment());
        monitor.Poll(0, true);
        monitor.Poll(UpdateMonitor::kFirstCheckDelayMs, true);
        ASSERT_EQ(harness.threads.size(), 1u);
        harness.threads[0]();
        EXPECT_FALSE(monitor.HasUpdate()) << i;
        // running was cleared: the next check starts on time.
        monitor.Poll(UpdateMonitor::kFirstCheckDelayMs + UpdateMonitor::kCheckIntervalMs, true);
        EXPECT_EQ(harness.threads.size(), 2u) << i;
    }

    // The running version is the offered one: nothing to announce.
    Harness same;
    same.download = [](const std::filesystem::path& target) { WriteFile(target, Fixture("good.feed")); };
    // The running version equals the one good.feed offers, so the check ends with nothing to
    // announce.
    UpdateMonitor monitor(same.root.Path(), same.Environment("1.0.236"));
    monitor.Poll(0, true);
    monitor.Poll(UpdateMonitor::kFirstCheckDelayMs, true);
    ASSERT_EQ(same.threads.size(), 1u);
    same.threads[0]();
    EXPECT_FALSE(monitor.HasUpdate());
}

TEST(UpdateMonitorTest, NoThreadSwitchesTheMonitorOff) {
    Harness harness;
    UpdateMonitor::Environment environment = harness.Environment();
    int attempts = 0;
    // A thread starter that throws std::system_error, as std::thread does when no thread can be
    // made.
    environment.startThread = [&attempts](std::function<void()>) {
        ++attempts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    UpdateMonitor monitor(harness.root.Path(), environment);
    monitor.Poll(0, true);
    // Poll swallows the failure and disables the monitor; one attempt only, and later RequestCheck
    // and Polls do not try again.
    EXPECT_NO_THROW(monitor.Poll(UpdateMonitor::kFirstCheckDelayMs, true));
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(monitor.IsEnabled());
    monitor.RequestCheck();
    monitor.Poll(UpdateMonitor::kFirstCheckDelayMs + UpdateMonitor::kCheckIntervalMs, true);
    EXPECT_EQ(attempts, 1);
}

TEST(UpdateMonitorTest, RealThread) {
    // The program's own thread starter; the state outlives the monitor.
    Harness harness;
    UpdateMonitor::Environment environment = harness.Environment();
    environment.startThread = UpdateMonitor::ProgramEnvironment().startThread;
    // The promise is held by a shared_ptr captured in the download, so it stays alive as long as
    // the thread's copy of the environment, even after the monitor is gone.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> started = done->get_future();
    environment.download = [done](const std::wstring&, const std::filesystem::path&, std::uint64_t,
                                  const ge::update::ProgressFunction&) {
        done->set_value();
        throw std::wstring(L"no network");
    };
    {
        // The monitor is destroyed right after Poll starts the real thread; the download still
        // runs, which shows the check does not depend on the monitor object.
        UpdateMonitor monitor(harness.root.Path(), environment);
        monitor.Poll(0, true);
        monitor.Poll(UpdateMonitor::kFirstCheckDelayMs, true);
    }
    // A bound on the wait, so a thread that never runs fails the test instead of hanging it.
    EXPECT_EQ(started.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace quarrix::client
