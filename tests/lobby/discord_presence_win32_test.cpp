// Rich presence on Windows: the SDK's library is loaded from the program's
// own folder only (a stub of it is built beside this test), its join callback
// becomes a join request, and join links go to the clipboard and the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/windows_win32.h"
#include "lobby/discord_presence.h"
#include "lobby/presence_sdk.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

std::filesystem::path StubLibrary() {
    return quarrix::test::HelperProgram(".").parent_path() / "discord_partner_sdk.dll";
}

template <typename Function>
Function StubExport(const char* name) {
    HMODULE module = GetModuleHandleW(L"discord_partner_sdk.dll");
    return module == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(DiscordPresenceWin32, LoadsTheLibraryOnlyFromTheProgramsFolder) {
    ASSERT_TRUE(std::filesystem::exists(StubLibrary()));
    // A copy under another name in the current folder: loadable from there by
    // the plain search, never by the client's loader.
    quarrix::test::TempDir folder;
    std::filesystem::copy_file(StubLibrary(), folder / "presence_elsewhere.dll");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    HMODULE plain = LoadLibraryW(L"presence_elsewhere.dll");
    EXPECT_NE(plain, nullptr);
    if (plain != nullptr) FreeLibrary(plain);
    EXPECT_EQ(presence::SystemLibrary(L"presence_elsewhere.dll")->Load(), nullptr);
    std::filesystem::current_path(previous);

    const auto library = presence::SystemLibrary();
    EXPECT_NE(library->Load(), nullptr);
}

TEST(DiscordPresenceWin32, PublishesAndTurnsTheJoinCallbackIntoARequest) {
    // Held here too, so that the stub's state can be read after the presence let it go.
    HMODULE pin = LoadLibraryExW(L"discord_partner_sdk.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    ASSERT_NE(pin, nullptr);
    std::uint64_t now = 1000;
    {
        DiscordPresence presence(presence::SystemLibrary(), [&] { return now; });
        presence.Tick(true, kGameHostName, 2629, "melee", 6);
        ASSERT_TRUE(presence.HasClient());
        const auto state = StubExport<const char* (*)()>("StubPresence_State");
        const auto queueJoin = StubExport<void (*)(const char*)>("StubPresence_QueueJoin");
        ASSERT_NE(state, nullptr);
        ASSERT_NE(queueJoin, nullptr);
        EXPECT_STREQ(state(), "duel");
        EXPECT_TRUE(presence.Published());
        queueJoin("development");
        presence.Tick(true, kGameHostName, 2629, "melee", 6);
        EXPECT_EQ(presence.TakeJoinRequest(), "development");
        queueJoin("Ranked");  // not an environment: ignored
        presence.Tick(true, kGameHostName, 2629, "melee", 6);
        EXPECT_EQ(presence.TakeJoinRequest(), "");
    }
    const auto clients = StubExport<int (*)()>("StubPresence_Clients");
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients(), 0);  // dropped with the presence
    FreeLibrary(pin);
}

TEST(DiscordPresenceWin32, JoinLinks) {
    EXPECT_FALSE(OpenJoinLink("Ranked"));
    ASSERT_TRUE(CopyJoinLink("duel"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    ASSERT_NE(text, nullptr);
    const std::wstring link(text);
    GlobalUnlock(data);
    CloseClipboard();
    const std::string expected = WebJoinLink("duel");
    EXPECT_EQ(link, std::wstring(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace quarrix::client
