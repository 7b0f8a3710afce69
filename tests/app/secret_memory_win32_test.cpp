// The fatal-error report under Windows: the message box waits for the player,
// and a crash meanwhile would dump the process. While the box is up, no live
// block may hold the password; then the box is closed as a player would.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "app/launcher.h"
#include "base/windows_win32.h"
#include "tests/app/checking_allocator.h"

namespace quarrix::client {
namespace {

constexpr std::wstring_view kCommandLinePassword = L"PasswordSecretMarkOnTheCommandLine";
constexpr std::string_view kCommandLinePasswordUtf8 = "PasswordSecretMarkOnTheCommandLine";

TEST(SecretMemoryTest, SecretsAreGoneWhileTheFatalErrorBoxWaits) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"QUARRIX_LAUNCHER", L""));
    std::vector<NativeString> arguments = {L"--password", std::wstring(kCommandLinePassword) + L"-and-more",
                                           L"--renderer", L"none"};
    // The password as the client holds it after conversion, and as the caller's argument.
    const std::string_view wide(reinterpret_cast<const char*>(kCommandLinePassword.data()),
                                kCommandLinePassword.size() * 2);
    std::atomic<bool> boxSeen{false};
    std::atomic<std::size_t> liveWhileShown{0};
    int result = -1;
    {
        test::SecretWatch watch({kCommandLinePasswordUtf8, wide});
        std::thread player([&] {
            for (int attempt = 0; attempt < 3000; ++attempt) {
                HWND box = FindWindowW(nullptr, L"Quarrix");
                if (box != nullptr) {
                    liveWhileShown = watch.LiveBlocksWithSecret();
                    boxSeen = true;
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    return;
                }
                Sleep(10);
            }
        });
        result = RunClient(arguments);
        player.join();
    }
    SetEnvironmentVariableW(L"QUARRIX_LAUNCHER", nullptr);
    EXPECT_EQ(result, kExitFailure);
    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(liveWhileShown.load(), 0u);
}

}  // namespace
}  // namespace quarrix::client
