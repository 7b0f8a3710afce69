// The lobby menu's replay browser over a folder of files (also under Wine,
// whose file system compares names differently).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/lobby_menu.h"
#include "lobby/lobby_test_support.h"
#include "support/temp_dir.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Key;

std::vector<std::string> Names(const LobbyMenu& menu) {
    std::vector<std::string> names;
    for (const auto& path : menu.replayFiles) names.push_back(path.filename().string());
    return names;
}

TEST(ReplayBrowser, ListsRecordingsAndMovesTheSelection) {
    quarrix::test::TempDir folder;
    for (const char* name : {"b.qxreplay", "A.qxreplay", "c.QXREPLAY", "d.qxreplay.bak"}) {
        quarrix::test::WriteFile(folder / name, "x");
    }
    std::filesystem::create_directory(folder / "e.qxreplay");
    LobbyMenu menu(test::DemoResources(), "host", "Ann", {}, {}, MakeEntryMap());
    menu.replaysFolder = folder.Path();

    // F6 on the server screen opens the browser.
    menu.HandleInput(Key("f6"), 0);
    EXPECT_EQ(menu.screen, LobbyMenu::kReplayBrowser);
    EXPECT_FALSE(menu.prompt.IsOpen());
    EXPECT_EQ(Names(menu), (std::vector<std::string>{"A.qxreplay", "b.qxreplay"}));

    const auto press = [&](const char* key) { return menu.HandleInput(Key(key), 0); };
    press("down");
    EXPECT_EQ(menu.replaySelection, 1u);
    press("down");
    EXPECT_EQ(menu.replaySelection, 0u);  // wraps
    press("up");
    EXPECT_EQ(menu.replaySelection, 1u);
    const LobbyMenu::Command play = press("enter");
    EXPECT_EQ(play.kind, LobbyMenu::Command::kPlayReplay);
    EXPECT_EQ(std::filesystem::path(std::u8string(play.text.Text().begin(), play.text.Text().end())),
              folder / "b.qxreplay");
    EXPECT_EQ(play.sound, LobbyMenu::kNoSound);

    // F5 lists again and selects the first file.
    quarrix::test::WriteFile(folder / "0.qxreplay", "x");
    press("f5");
    EXPECT_EQ(menu.replaySelection, 0u);
    EXPECT_EQ(Names(menu), (std::vector<std::string>{"0.qxreplay", "A.qxreplay", "b.qxreplay"}));
    press("escape");
    EXPECT_EQ(menu.screen, LobbyMenu::kServer);
    EXPECT_TRUE(menu.prompt.IsOpen());

    // A missing folder lists nothing; the keys then do nothing.
    menu.replaysFolder = folder / "none";
    menu.OpenReplayBrowser();
    EXPECT_TRUE(menu.replayFiles.empty());
    EXPECT_EQ(menu.status, "");
    press("down");
    press("up");
    EXPECT_EQ(menu.replaySelection, 0u);
    EXPECT_EQ(press("enter").kind, LobbyMenu::Command::kNone);
}

}  // namespace
}  // namespace quarrix::client::ui
