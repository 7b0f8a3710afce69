// The fatal-error report under Windows: the message box waits for the player,
// and a crash meanwhile would dump the process. While the box is up, no live
// block may hold the password; then the box is closed as a player would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/crash.h"
#include "app/entry.h"
#include "app/launcher.h"
#include "base/windows_win32.h"
#include "support/temp_dir.h"
#include "tests/app/checking_allocator.h"
#include "tests/app/password_copies.h"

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


// --- The client's own dump, written while the box is up.
//
// A short text in a standard string lives inside the string object, on the
// stack of whoever holds it, and a dump keeps every thread's stack: frames
// that have ended keep their bytes until a later call overwrites them.

struct DumpRange {
    std::uint64_t address;
    std::uint64_t offset;
    std::uint64_t size;
};

template <typename T>
T ReadAt(const std::string& dump, std::uint64_t offset) {
    T value{};
    if (offset + sizeof value <= dump.size()) std::memcpy(&value, dump.data() + offset, sizeof value);
    return value;
}

// The memory ranges of a minidump: the threads' stacks and the memory lists.
std::vector<DumpRange> MemoryRanges(const std::string& dump) {
    std::vector<DumpRange> ranges;
    if (ReadAt<std::uint32_t>(dump, 0) != 0x504D444Du) return ranges;  // "MDMP"
    const auto streams = ReadAt<std::uint32_t>(dump, 8);
    const auto directory = ReadAt<std::uint32_t>(dump, 12);
    for (std::uint32_t i = 0; i < streams; ++i) {
        const std::uint64_t entry = directory + 12ull * i;
        const auto type = ReadAt<std::uint32_t>(dump, entry);
        const auto rva = ReadAt<std::uint32_t>(dump, entry + 8);
        if (type == 3) {  // the thread list: each thread's stack
            const auto count = ReadAt<std::uint32_t>(dump, rva);
            for (std::uint32_t t = 0; t < count; ++t) {
                const std::uint64_t thread = rva + 4 + 48ull * t;
                ranges.push_back({ReadAt<std::uint64_t>(dump, thread + 24), ReadAt<std::uint32_t>(dump, thread + 36),
                                  ReadAt<std::uint32_t>(dump, thread + 32)});
            }
        } else if (type == 5) {  // the memory list
            const auto count = ReadAt<std::uint32_t>(dump, rva);
            for (std::uint32_t m = 0; m < count; ++m) {
                const std::uint64_t descriptor = rva + 4 + 16ull * m;
                ranges.push_back({ReadAt<std::uint64_t>(dump, descriptor), ReadAt<std::uint32_t>(dump, descriptor + 12),
                                  ReadAt<std::uint32_t>(dump, descriptor + 8)});
            }
        } else if (type == 9) {  // the 64-bit memory list, its ranges back to back
            const auto count = ReadAt<std::uint64_t>(dump, rva);
            std::uint64_t offset = ReadAt<std::uint64_t>(dump, rva + 8);
            for (std::uint64_t m = 0; m < count; ++m) {
                const std::uint64_t descriptor = rva + 16 + 16 * m;
                const auto size = ReadAt<std::uint64_t>(dump, descriptor + 8);
                ranges.push_back({ReadAt<std::uint64_t>(dump, descriptor), offset, size});
                offset += size;
            }
        }
    }
    return ranges;
}

using test::g_password;
using test::PasswordCase;

// Straight to the file: a stream's buffer would be one more copy on the heap.
void WriteFileUnbuffered(const std::filesystem::path& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

class DumpCopyTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(DumpCopyTest, TheDumpWrittenWhileTheBoxWaitsHoldsNoCopyOfThePassword) {
    const PasswordCase c = GetParam();
    test::MakePassword(c.length);
    test::TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    // The test makes no copy of its own on a stack: every text holding the
    // password is built in place on the heap, and the client's run gets a
    // thread of its own.
    std::vector<NativeString> arguments;
    arguments.reserve(8);
    if (c.inConfigFile) {
        std::string config;
        config.reserve(4096);
        config.append("password ").append(g_password, c.length).append("\n");
        config.append(c.failsInTheGameRun ? "data " + (dir / "empty").string() + "\n" : "renderer none\n");
        WriteFileUnbuffered(dir / "client.cfg", config);
        std::fill(config.begin(), config.end(), '\0');
        arguments.emplace_back(L"--config");
        arguments.emplace_back((dir / "client.cfg").wstring());
    } else {
        arguments.emplace_back(L"--password");
        arguments.emplace_back(g_password, g_password + c.length);
        if (!c.failsInTheGameRun) {
            arguments.emplace_back(L"--renderer");
            arguments.emplace_back(L"none");
        }
    }
    if (c.failsInTheGameRun) {
        if (!c.inConfigFile) {
            arguments.emplace_back(L"--data");
            arguments.emplace_back((dir / "empty").wstring());
        }
        arguments.emplace_back(L"--multiplayer");
        arguments.emplace_back(L"--hidden");
    }

    ASSERT_TRUE(SetEnvironmentVariableW(L"QUARRIX_LAUNCHER", L""));
    const std::filesystem::path dumpPath = dir / "box.dmp";
    std::atomic<bool> boxSeen{false};
    std::atomic<bool> dumped{false};
    std::thread player([&] {
        for (int attempt = 0; attempt < 3000; ++attempt) {
            HWND box = FindWindowW(nullptr, L"Quarrix");
            if (box != nullptr) {
                boxSeen = true;
                dumped = WriteProcessDump(dumpPath, nullptr);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    });
    int result = -1;
    std::thread client([&] { result = RunClient(arguments); });
    client.join();
    player.join();
    SetEnvironmentVariableW(L"QUARRIX_LAUNCHER", nullptr);
    EXPECT_EQ(result, kExitFailure);
    ASSERT_TRUE(boxSeen);
    ASSERT_TRUE(dumped);

    std::ifstream file(dumpPath, std::ios::binary);
    const std::string dump((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<DumpRange> ranges = MemoryRanges(dump);
    ASSERT_FALSE(ranges.empty());
    std::uint64_t stackBytes = 0;
    for (const DumpRange& range : ranges) {
        ASSERT_LE(range.offset + range.size, dump.size());
        stackBytes += range.size;
        EXPECT_FALSE(test::RangeHoldsPassword(reinterpret_cast<const unsigned char*>(dump.data() + range.offset),
                                              range.size, range.address))
            << c.length << " characters, in the range at 0x" << std::hex << range.address;
    }
    EXPECT_GT(stackBytes, 0u);
    // The whole file too: the threads' register contexts are in it.
    EXPECT_FALSE(test::RangeHoldsPassword(reinterpret_cast<const unsigned char*>(dump.data()), dump.size(), 0))
        << c.length << " characters, in the dump's records";
}

INSTANTIATE_TEST_SUITE_P(Passwords, DumpCopyTest, ::testing::ValuesIn(test::AlternatePasswordCases()),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                             return test::PasswordCaseName(info.param);
                         });

}  // namespace
}  // namespace quarrix::client
