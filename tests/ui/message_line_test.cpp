/*
 * Checks how a log message becomes one display line. MakeMessageLine turns a LogMessage, the
 * viewer's player and the viewer's team into text, a default colour and one colour byte per
 * character. BuildMessageLines does the same for a list or for a session's log, oldest first.
 * MessageLineCache must return, call after call, exactly the lines a fresh build gives. Entries
 * reach the session's log through handled player info and chat messages and through AddNotice and
 * AddLocalNotice, and leave it when the log is trimmed or cleared for a replay seek.
 */
#include "ui/message_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/packet.h"
#include "session/game_session.h"
#include "support/scripted_transport.h"

namespace quarrix::client::ui {
namespace {

// Builds a chat entry of kind 5 with stamp 11 and recipient 0; the brace order is stamp, kind,
// channel, recipient, body, sender name, second name, sender team, as the other brace-built
// entries in this file use it.
LogMessage Chat(std::int32_t channel, std::string sender, std::string second, std::int32_t team, std::string body) {
    return {11, 5, channel, 0, std::move(body), std::move(sender), std::move(second), team};
}

// A non-chat entry with stamp 12 from "Someone" of team 1; the cases below expect its text to be
// the body alone, without the sender's name.
LogMessage Plain(std::int32_t kind, std::int32_t channel, std::string body, std::int32_t recipient = 0) {
    return {12, kind, channel, recipient, std::move(body), "Someone", "", 1};
}

// Runs of (count, colour) that must cover the text exactly.
std::vector<std::uint8_t> Runs(std::initializer_list<std::pair<int, std::uint8_t>> runs) {
    // Expands the runs in order, so {{3, 139}, {4, 75}} gives three 139s, then four 75s.
    std::vector<std::uint8_t> colors;
    for (const auto& [count, color] : runs) colors.insert(colors.end(), static_cast<std::size_t>(count), color);
    return colors;
}

// Player 4, "Bo" of team 2, made known to the session.
void AddBo(GameSession& session, std::string secondText) {
    // Handled as message type 26 so that chat from sender 4 gets the name "Bo", the team 2 and
    // this second text in its line.
    server::protocol::PlayerInfo player;
    player.player_id = 4;
    player.team = 2;
    player.name = "Bo";
    player.second_text = std::move(secondText);
    session.HandleMessage({26, player}, 10);
}

TEST(MessageLineTest, TextAndColoursPerCharacter) {
    // The notice words come from protected texts, and the expected runs are sized from them, so
    // the expectations hold whatever their length.
    const std::string destroyed = ProtectedTextString(306);
    const std::string joined = ProtectedTextString(307);
    const std::string captured = ProtectedTextString(308);
    const std::string warning = ProtectedTextString(309);
    const auto size = [](const std::string& text) { return static_cast<int>(text.size()); };

    // In "Bo [QX]: " the runs are 3 of 139 for "Bo ", 4 of 75 for "[QX]" and 2 of 139 for ": ":
    // the second name takes its own colour between the parts in the sender's team colour.
    const struct {
        const char* name;
        LogMessage message;
        std::int32_t viewerPlayer;
        std::int32_t viewerTeam;
        std::string text;
        std::uint8_t defaultColor;
        std::vector<std::uint8_t> colors;
    } cases[] = {
        {"chat: name in the sender's team colour, body neutral", Chat(0, "Ann", "", 1, "hi"), 3, 2, "Ann: hi", 5,
         Runs({{5, 192}, {2, 5}})},
        {"chat with a second name and an empty body", Chat(0, "Bo", "[QX]", 2, ""), 3, 1, "Bo [QX]: ", 5,
         Runs({{3, 139}, {4, 75}, {2, 139}})},
        {"team chat: body in the viewer's team colour", Chat(4, "Cy", "", 2, "go"), 3, 1, "Cy: go", 192,
         Runs({{4, 139}, {2, 192}})},
        {"team chat seen without a team", Chat(4, "Cy", "", 2, "go"), 3, 0, "Cy: go", 5, Runs({{4, 139}, {2, 5}})},
        {"sender without a team", Chat(0, "Dee", "", 0, "x"), 3, 1, "Dee: x", 5, Runs({{6, 5}})},
        {"private chat seen by its recipient", {13, 5, 5, 7, "psst", "Eve", "", 1}, 7, 1, "Eve: psst", 246,
         Runs({{5, 192}, {4, 246}})},
        {"private chat seen by its sender", {13, 5, 5, 7, "psst", "Eve", "", 1}, 8, 1, "Eve: psst", 250,
         Runs({{5, 192}, {4, 250}})},
        {"private notice to the viewer", Plain(0, 5, "note", 4), 4, 1, "note", 246, Runs({{4, 246}})},
        {"notice with two search words: the earlier in search order wins", Plain(1, 0, captured + " " + destroyed), 1,
         1, captured + " " + destroyed, 218, Runs({{size(captured) + 1 + size(destroyed), 218}})},
        {"notice: joined", Plain(1, 0, "x " + joined), 1, 1, "x " + joined, 192, Runs({{size(joined) + 2, 192}})},
        {"notice: captured", Plain(1, 0, captured), 1, 1, captured, 243, Runs({{size(captured), 243}})},
        {"notice: warning", Plain(1, 4, warning + "!"), 1, 1, warning + "!", 1, Runs({{size(warning) + 1, 1}})},
        {"notice without a search word", Plain(1, 0, "quiet"), 1, 1, "quiet", 7, Runs({{5, 7}})},
        {"kind 9 whatever the channel", Plain(9, 4, "hl"), 1, 1, "hl", 75, Runs({{2, 75}})},
        {"other kinds on other channels", Plain(3, 2, "plain"), 1, 2, "plain", 5, Runs({{5, 5}})},
        {"empty body", Plain(0, 0, ""), 1, 1, "", 5, {}},
    };
    // In every case the colour vector has one entry per byte of the text, and it is empty for an
    // empty body.
    for (const auto& row : cases) {
        const MessageLine line = MakeMessageLine(row.message, row.viewerPlayer, row.viewerTeam);
        EXPECT_EQ(line.stamp, row.message.stamp) << row.name;
        EXPECT_EQ(line.text, row.text) << row.name;
        EXPECT_EQ(line.default_color, row.defaultColor) << row.name;
        EXPECT_EQ(line.colors, row.colors) << row.name;
    }
}

TEST(MessageLineTest, LogBecomesOneLinePerMessageOldestFirst) {
    // The first entry is private chat to player 9 and the second a kind 0 entry on channel 5 to
    // player 9, so viewer 9 of team 2 is the recipient of both.
    const std::vector<LogMessage> log{{1, 5, 5, 9, "to nine", "Al", "", 2}, {2, 0, 5, 9, "also", "", "", 0}};
    const std::vector<MessageLine> lines = BuildMessageLines(log, 9, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], MakeMessageLine(log[0], 9, 2));
    EXPECT_EQ(lines[0].text, "Al: to nine");
    EXPECT_EQ(lines[1].stamp, 2u);
    // 246 is the default that the table above gives a private line seen by its recipient.
    EXPECT_EQ(lines[1].default_color, 246);
    EXPECT_TRUE(BuildMessageLines({}, 1, 1).empty());
}

TEST(MessageLineTest, SessionLogIsSeenByItsOwnPlayer) {
    // The transport runs an empty script; the session gets its log only through HandleMessage and
    // the notice calls below.
    GameSession session({}, quarrix::test::MakeScriptedTransportFactory(std::make_shared<quarrix::test::TransportScript>()));
    AddBo(session, "[QX]");
    server::protocol::ChatMessage chat;
    chat.channel = 5;
    chat.sender = 4;
    chat.recipient_kind = 4;  // the team
    chat.text = "go";
    // The entry for this chat takes Bo's name, second text and team 2 from the player info handled
    // above.
    session.HandleMessage({31, chat}, 11);
    session.AddNotice("Tank " + ProtectedTextString(306));
    session.AddLocalNotice("local");

    const std::vector<MessageLine> lines = BuildMessageLines(session);
    // One line per log entry: BuildMessageLines(session) leaves none of the three out.
    ASSERT_EQ(lines.size(), session.MessageLog().size());
    ASSERT_EQ(lines.size(), 3u);
    // Player chat to the team, seen by a viewer without a team yet.
    EXPECT_EQ(lines[0].text, "Bo [QX]: go");
    EXPECT_EQ(lines[0].default_color, 5);
    EXPECT_EQ(lines[0].colors, Runs({{3, 139}, {4, 75}, {2, 139}, {2, 5}}));
    // Line stamps come from each log entry's number.
    EXPECT_EQ(lines[0].stamp, session.MessageLog()[0].number);
    // A server notice is coloured by its wording; a local one is plain.
    EXPECT_EQ(lines[1].default_color, 218);
    EXPECT_EQ(lines[2].text, "local");
    EXPECT_EQ(lines[2].default_color, 5);
}

// The lines kept between frames are the lines made afresh, whatever was
// added, dropped or changed of the viewer since the last frame.
TEST(MessageLineTest, KeptLinesMatchFreshOnesAsTheLogAndTheViewerChange) {
    GameSession session(
        {}, quarrix::test::MakeScriptedTransportFactory(std::make_shared<quarrix::test::TransportScript>()));
    AddBo(session, "");
    // Each chat gets the next time, starting after the player info handled at 10.
    std::uint64_t time = 11;
    const auto teamChat = [&](std::string text) {
        server::protocol::ChatMessage chat;
        chat.channel = 5;
        chat.sender = 4;
        chat.recipient_kind = 4;
        chat.text = std::move(text);
        session.HandleMessage({31, chat}, time++);
    };
    // The reference the cache is held to: a fresh line for every log entry, except that, with
    // hiding on, a team chat (kind 5 on channel 4) from a team other than the viewer's is left
    // out.
    const auto fresh = [&](std::int32_t viewerPlayer, std::int32_t viewerTeam, bool hideOtherTeamsChat) {
        std::vector<MessageLine> lines;
        for (const MessageLogEntry& entry : session.MessageLog()) {
            const LogMessage message = ToLogMessage(entry);
            if (hideOtherTeamsChat && message.kind == 5 && message.channel == 4 && message.sender_team != viewerTeam) {
                continue;
            }
            lines.push_back(MakeMessageLine(message, viewerPlayer, viewerTeam));
        }
        return lines;
    };

    // One cache lives through every step below, so each Update must bring what it kept from the
    // earlier call in line with the log as it is now.
    MessageLineCache cache;
    teamChat("go");
    session.AddNotice("Tank " + ProtectedTextString(307));
    EXPECT_EQ(cache.Update(session, 4, 2, false), fresh(4, 2, false));
    // A second Update with nothing new must still match.
    EXPECT_EQ(cache.Update(session, 4, 2, false), fresh(4, 2, false));
    // New messages after the kept ones; then so many that the first drop out.
    session.AddNotice("Base " + ProtectedTextString(306));
    teamChat("hold");
    EXPECT_EQ(cache.Update(session, 4, 2, false), fresh(4, 2, false));
    // After these, the lines kept by earlier calls no longer begin at the log's first entry.
    for (int i = 0; i < 120; ++i) session.AddLocalNotice("line " + std::to_string(i));
    teamChat("last");
    EXPECT_EQ(cache.Update(session, 4, 2, false), fresh(4, 2, false));
    // Another viewer sees the team chat in his own team's colour; a replay
    // of team 1 leaves team 2's chat out.
    struct Viewer {
        std::int32_t player;
        std::int32_t team;
        bool hide;
    };
    // Each viewer comes with one more chat, so a change of player, team or hiding arrives together
    // with a grown log; viewer 7 of team 1 with hiding drops every chat from Bo's team 2.
    for (const Viewer viewer : {Viewer{7, 1, false}, Viewer{7, 1, true}, Viewer{4, 2, true}, Viewer{4, 2, false}}) {
        teamChat("again");
        EXPECT_EQ(cache.Update(session, viewer.player, viewer.team, viewer.hide),
                  fresh(viewer.player, viewer.team, viewer.hide))
            << viewer.player << " " << viewer.team << " " << viewer.hide;
    }
    // A log cleared for a replay seek starts again.
    session.ClearForReplaySeek();
    teamChat("after");
    // After the clear, lines still held from before the seek would no longer match the fresh
    // build.
    EXPECT_EQ(cache.Update(session, 4, 2, false), fresh(4, 2, false));
}

}  // namespace
}  // namespace quarrix::client::ui
