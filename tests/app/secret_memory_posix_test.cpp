// The fatal-error report, natively: the report's line on the error stream is
// written just before the message box would show, so the secrets are looked
// for in live memory at that moment.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "app/launcher.h"
#include "support/temp_dir.h"
#include "tests/app/checking_allocator.h"
#include "tests/app/password_copies.h"


namespace quarrix::client {
namespace {

constexpr std::string_view kCommandLinePassword = "PasswordSecretMarkOnTheCommandLine";
constexpr std::string_view kRendererRefused =
    "QuarrixClient: Renderer must be d3d9, d3d11, d3d12 or d3d12-native (experimental)\n";

struct ReportProbe {
    const test::SecretWatch* watch = nullptr;
    std::function<void()> atReport;
    std::size_t liveAtReport = 0;
    bool reported = false;
    std::string text;
};

// The report is the line that names the program; the run may log other lines
// to the error stream before it (the mods do).
constexpr std::string_view kReportStart = "QuarrixClient: ";

ssize_t ProbeWrite(void* cookie, const char* data, std::size_t size) {
    auto* probe = static_cast<ReportProbe*>(cookie);
    if (!probe->reported && std::string_view(data, size).substr(0, kReportStart.size()) == kReportStart) {
        if (probe->watch != nullptr) probe->liveAtReport = probe->watch->LiveBlocksWithSecret();
        if (probe->atReport) probe->atReport();
        probe->reported = true;
    }
    probe->text.append(data, size);
    return static_cast<ssize_t>(size);
}

// Runs the client with the error stream captured, as the launcher would start
// it (so the box would show); the probe looks at memory as the report begins.
int RunClientProbed(std::vector<NativeString>& arguments, ReportProbe& probe) {
    ::setenv(kLauncherVariable, "", 1);
    FILE* capture = ::fopencookie(&probe, "w", cookie_io_functions_t{nullptr, ProbeWrite, nullptr, nullptr});
    if (capture == nullptr) return -1;
    std::setvbuf(capture, nullptr, _IONBF, 0);
    FILE* const original = stderr;
    stderr = capture;
    const int result = RunClient(arguments);
    stderr = original;
    std::fclose(capture);
    ::unsetenv(kLauncherVariable);
    return result;
}

TEST(SecretMemoryTest, SecretsAreGoneBeforeTheFatalErrorIsReported) {
    std::vector<NativeString> arguments = {"--password", std::string(kCommandLinePassword) + "-and-more", "--renderer",
                                           "none"};
    ReportProbe probe;
    {
        test::SecretWatch watch({kCommandLinePassword});
        probe.watch = &watch;
        EXPECT_EQ(RunClientProbed(arguments, probe), kExitFailure);
    }
    EXPECT_TRUE(probe.reported);
    EXPECT_EQ(probe.text, kRendererRefused);
    EXPECT_EQ(probe.liveAtReport, 0u);
}

// --- The whole stack of the run, as a core taken while the box is up shows it.
//
// The run gets a thread whose stack is a mapping of the test's own, so that the
// stack can be read whole when the report begins: the frames still running and
// those that have ended (their bytes stay until a later call overwrites them)
// alike. A short text in a standard string lives inside the string object, on
// the stack of whoever holds it; the passwords cover that size and longer ones.

constexpr std::size_t kStackSize = 8u << 20;

struct StackRun {
    unsigned char* stack = nullptr;
    std::vector<NativeString>* arguments = nullptr;
    ReportProbe* probe = nullptr;
    int result = -1;
};

void* RunOnOwnStack(void* context) {
    auto* run = static_cast<StackRun*>(context);
    run->result = RunClientProbed(*run->arguments, *run->probe);
    return nullptr;
}

using test::g_password;
using test::PasswordCase;

class StackCopyTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(StackCopyTest, NoCopyOfThePasswordIsLeftWhenTheBoxWouldShow) {
    const PasswordCase c = GetParam();
    test::MakePassword(c.length);
    test::TempDir dir;
    std::vector<NativeString> arguments;
    // Either the options are refused after the password was read, or the game
    // run fails at start: its data folder is empty.
    const std::string failure = c.failsInTheGameRun ? "data " + (dir / "empty").string() : "renderer none";
    std::filesystem::create_directory(dir / "empty");
    if (c.inConfigFile) {
        test::WriteFile(dir / "client.cfg", "password " + std::string(g_password, c.length) + "\n" + failure + "\n");
        arguments = {"--config", (dir / "client.cfg").string()};
    } else {
        arguments = {"--password", std::string(g_password, c.length), "--" + failure.substr(0, failure.find(' ')),
                     failure.substr(failure.find(' ') + 1)};
    }
    if (c.failsInTheGameRun) arguments.insert(arguments.end(), {"--multiplayer", "--hidden"});

    StackRun run;
    run.arguments = &arguments;
    run.stack = static_cast<unsigned char*>(
        ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0));
    ASSERT_NE(run.stack, MAP_FAILED);
    bool stackHeldIt = true;
    ReportProbe probe;
    probe.atReport = [&] {
        stackHeldIt =
            test::RangeHoldsPassword(run.stack, kStackSize, reinterpret_cast<std::uintptr_t>(run.stack));
    };
    run.probe = &probe;
    std::size_t liveBlocks = 0;
    {
        // The heap watch needs eight bytes to tell a copy from chance.
        std::vector<std::string_view> watched;
        if (c.length >= 8) watched.emplace_back(g_password, c.length);
        test::SecretWatch watch(watched);
        probe.watch = &watch;
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_attr_init(&attributes), 0);
        ASSERT_EQ(pthread_attr_setstack(&attributes, run.stack, kStackSize), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, RunOnOwnStack, &run), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        liveBlocks = probe.liveAtReport;
    }
    ::munmap(run.stack, kStackSize);
    EXPECT_EQ(run.result, kExitFailure);
    if (!c.failsInTheGameRun) {
        EXPECT_EQ(probe.text, kRendererRefused);
    }
    EXPECT_TRUE(probe.reported);
    EXPECT_FALSE(stackHeldIt) << c.length << " characters";
    EXPECT_EQ(liveBlocks, 0u) << c.length << " characters";
}

INSTANTIATE_TEST_SUITE_P(Passwords, StackCopyTest, ::testing::ValuesIn(test::AllPasswordCases()),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                             return test::PasswordCaseName(info.param);
                         });

}  // namespace
}  // namespace quarrix::client
