// The fatal-error report, natively: the report's line on the error stream is
// written just before the message box would show, so the secrets are looked
// for in live memory at that moment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "app/launcher.h"
#include "tests/app/checking_allocator.h"

namespace quarrix::client {
namespace {

constexpr std::string_view kCommandLinePassword = "PasswordSecretMarkOnTheCommandLine";

struct ReportProbe {
    const test::SecretWatch* watch = nullptr;
    std::size_t liveAtReport = 0;
    bool reported = false;
    std::string text;
};

ssize_t ProbeWrite(void* cookie, const char* data, std::size_t size) {
    auto* probe = static_cast<ReportProbe*>(cookie);
    if (!probe->reported) probe->liveAtReport = probe->watch->LiveBlocksWithSecret();
    probe->reported = true;
    probe->text.append(data, size);
    return static_cast<ssize_t>(size);
}

TEST(SecretMemoryTest, SecretsAreGoneBeforeTheFatalErrorIsReported) {
    ::setenv(kLauncherVariable, "", 1);  // started by the launcher: the box would show
    std::vector<NativeString> arguments = {"--password", std::string(kCommandLinePassword) + "-and-more", "--renderer",
                                           "none"};
    ReportProbe probe;
    {
        test::SecretWatch watch({kCommandLinePassword});
        probe.watch = &watch;
        FILE* capture = ::fopencookie(&probe, "w", cookie_io_functions_t{nullptr, ProbeWrite, nullptr, nullptr});
        ASSERT_NE(capture, nullptr);
        std::setvbuf(capture, nullptr, _IONBF, 0);
        FILE* const original = stderr;
        stderr = capture;
        const int result = RunClient(arguments);
        stderr = original;
        std::fclose(capture);
        EXPECT_EQ(result, kExitFailure);
    }
    ::unsetenv(kLauncherVariable);
    EXPECT_TRUE(probe.reported);
    EXPECT_EQ(probe.text, "QuarrixClient: Renderer must be d3d9, d3d11, d3d12 or d3d12-native (experimental)\n");
    EXPECT_EQ(probe.liveAtReport, 0u);
}

}  // namespace
}  // namespace quarrix::client
