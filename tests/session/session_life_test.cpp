// Outgoing messages and the connection's life: chat commands and player
// matching, spawn requests, the sky theme; the automatic reconnect with its
// attempt times and window, and the team-join wait.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/bit_reader.h"
#include "session_harness.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::Bytes;
using test::SessionHarness;
using test::WriteServerMessage;

std::string TextString(std::uint32_t id) {
    return ProtectedTextString(id);
}

// The chat lines the server received: channel, recipient, text.
struct SentChat {
    std::int32_t channel;
    std::int32_t recipient;
    std::string text;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of chats in one check.
    bool operator==(const SentChat&) const = default;
};

// Decodes every type-32 message the server received, in arrival order. The 16-bit channel is cast
// through int16_t, so 0xFFFF reads as -1, while the recipient stays unsigned.
std::vector<SentChat> ChatsSent(const test::TestGameServer& server) {
    std::vector<SentChat> chats;
    for (const test::ClientMessage& message : server.ReceivedWith(32)) {
        protocol::BitReader reader(message.bytes, 1);
        SentChat chat;
        chat.channel = static_cast<std::int16_t>(reader.Read(16));
        chat.recipient = static_cast<std::int32_t>(reader.Read(16));
        chat.text = reader.ReadString();
        chats.push_back(chat);
    }
    return chats;
}

// Brings the session to Ready, then announces Alice (11), Alicia (12) and Bob (13) on team 1. One
// more step lets the session take them in. The shared prefix "ali" is what the "/ali hi" case
// relies on.
class InGame : public ::testing::Test {
protected:
    void SetUp() override {
        h_.Connect();
        ASSERT_TRUE(h_.RunToReady()) << h_.session.ConnectionOf().LastError();
        for (const auto& [id, name] : {std::pair{11u, "Alice"}, {12u, "Alicia"}, {13u, "Bob"}}) {
            h_.SendTcp(WriteServerMessage(test::Player(id, name, 1)));
        }
        h_.Step();
    }
    // Sends the line and lets the server take it.
    std::vector<SentChat> Chat(const std::string& line) {
        // Chats are counted before the line is sent and only the newer ones are returned, so each
        // case sees just what its own line produced.
        const std::size_t before = ChatsSent(h_.server).size();
        h_.session.SendChat(line);
        h_.Step();
        h_.Step();
        std::vector<SentChat> all = ChatsSent(h_.server);
        return std::vector<SentChat>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    SessionHarness h_;
};

TEST_F(InGame, ChatCommandsPickTheChannelOrThePlayer) {
    struct Case {
        const char* line;
        std::vector<SentChat> sent;
        std::int32_t channel_after;
        std::string notice;  // posted instead of sending
    };
    // The channel persists only through "//": "/t go left" goes out on 4 while the channel stays
    // 3. "//team" sends nothing but switches to 4, so the next plain line goes on 4, and "//a"
    // switches back to 3. "/bob psst" matches Bob regardless of case and goes to recipient 13 on
    // channel 5.
    const Case cases[] = {
        {"hello", {{3, 0, "hello"}}, 3, ""},
        {"/t go left", {{4, 0, "go left"}}, 3, ""},
        {"/TEAM caps", {{4, 0, "caps"}}, 3, ""},
        {"//team", {}, 4, ""},
        {"now to the team", {{4, 0, "now to the team"}}, 4, ""},
        {"//a", {}, 3, ""},
        {"/bob psst", {{5, 13, "psst"}}, 3, ""},
        {"/ali hi", {}, 3, TextString(453)},
        {"/zed hi", {}, 3, TextString(454)},
        {"/", {}, 3, TextString(453)},
        {"/server", {}, 3, ""},
    };
    for (const Case& c : cases) {
        // The notice count is taken first, so a case with an empty notice checks that nothing new
        // was posted rather than reading an old notice.
        const std::size_t notices = h_.session.Notices().size();
        EXPECT_EQ(Chat(c.line), c.sent) << c.line;
        EXPECT_EQ(h_.session.ChatChannel(), c.channel_after) << c.line;
        if (!c.notice.empty()) {
            EXPECT_EQ(h_.session.Notices().back(), c.notice) << c.line;
        } else {
            EXPECT_EQ(h_.session.Notices().size(), notices) << c.line;
        }
    }
    // By the end of the table the channel is back at 3, labelled "ALL". "//bob" makes a player the
    // channel, and the label takes that player's name.
    EXPECT_EQ(h_.session.ChatChannelLabel(), "ALL");
    Chat("//bob");
    EXPECT_EQ(h_.session.ChatChannelLabel(), "Bob");
}

TEST_F(InGame, ASpawnIsRequestedOncePerLife) {
    // Two requests before any step still put just one type-37 message on the wire. Reply 11 leaves
    // the request standing, reply 2 clears it, and only then does a new request send a second
    // message.
    h_.session.RequestSpawn(0, 1);
    h_.session.RequestSpawn(0, 1);
    h_.Step();
    h_.Step();
    EXPECT_EQ(h_.server.ReceivedWith(37).size(), 1u);
    EXPECT_TRUE(h_.session.SpawnRequested());
    h_.SendTcp(WriteServerMessage(protocol::EntryReply{11, ""}));
    h_.Step();
    EXPECT_TRUE(h_.session.SpawnRequested()) << "reply 11 keeps the request";
    h_.SendTcp(WriteServerMessage(protocol::EntryReply{2, ""}));
    h_.Step();
    EXPECT_FALSE(h_.session.SpawnRequested());
    h_.session.RequestSpawn(0, 1);
    h_.Step();
    h_.Step();
    EXPECT_EQ(h_.server.ReceivedWith(37).size(), 2u);
}

TEST(SessionOutgoing, OutsideTheGameNothingIsSent) {
    // Never connected: chat posts notice 456 and the bandwidth tier throws. After replay playback
    // starts, chat posts 455 instead. The sky theme starts as "aurora" and can be changed with no
    // connection.
    SessionHarness h;
    EXPECT_EQ(h.session.SkyTheme(), "aurora");
    h.session.SendChat("/t hi");
    EXPECT_EQ(h.session.Notices().back(), TextString(456));
    EXPECT_THROW(h.session.RequestBandwidthTier(2), std::runtime_error);
    h.session.BeginReplayPlayback();
    h.session.SendChat("hi");
    EXPECT_EQ(h.session.Notices().back(), TextString(455));
    h.session.SetSkyTheme("sunset");
    EXPECT_EQ(h.session.SkyTheme(), "sunset");
}

TEST(SessionLife, ADroppedLinkReconnectsAtTheAttemptTimesWithinTheTicketWindow) {
    SessionHarness h;
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    h.server.SendReconnectTicket(h.server.Script().reconnect_ticket);
    h.Step();
    ASSERT_FALSE(h.session.ConnectionOf().ReconnectTicket().empty());

    // The server goes away; every attempt is refused at once.
    h.server.DropClient();
    h.transport->failures[test::TransportCall::Open] = "refused";
    ASSERT_TRUE(h.RunUntil([&] { return h.session.Reconnect().has_value(); }));
    h.transport->close_after_incoming = false;  // the old stream's end was seen
    // The pump that produced the reconnect ran at the last step's time, and Step then added 10, so
    // the loss is dated 10 ms back.
    const std::uint64_t loss = h.now - 10;
    std::vector<std::uint64_t> attempts;
    std::uint32_t opens = h.transport->open_count;
    // Only the session is pumped here, every 10 ms for 20 s, and each new open is recorded as its
    // offset from the loss. The refusal is set again before every pump so that each attempt in the
    // loop fails.
    for (std::uint64_t t = loss; t <= loss + 20000; t += 10) {
        h.transport->failures[test::TransportCall::Open] = "refused";
        h.session.Pump(t);
        if (h.transport->open_count != opens) {
            opens = h.transport->open_count;
            attempts.push_back(t - loss);
        }
    }
    // The gaps between attempts are 1, 2, 4, 5 and 5 seconds.
    EXPECT_EQ(attempts, (std::vector<std::uint64_t>{1000, 3000, 7000, 12000, 17000}));
    ASSERT_TRUE(h.session.Reconnect().has_value());
    EXPECT_EQ(h.session.Reconnect()->settings.password, "") << "the ticket travels apart";

    // Now the server takes the next attempt: back in game, told once.
    h.transport->failures.clear();
    h.now = loss + 22000;
    ASSERT_TRUE(h.RunUntil([&] { return h.session.ConnectionOf().GetState() == net::ConnectionState::Ready; }))
        << h.session.ConnectionOf().LastError();
    // The second client is the reconnect, and its login carries the ticket as the password rather
    // than the settings' password.
    EXPECT_EQ(h.server.ClientCount(), 2u);
    EXPECT_EQ(h.server.LoginRequests().at(0).password, h.server.Script().reconnect_ticket);
    EXPECT_EQ(h.session.Notices().back(), "Reconnected to server.");
    EXPECT_FALSE(h.session.Reconnect().has_value());
    // The reconnect event is handed out once; a second take finds nothing.
    EXPECT_TRUE(h.session.TakeReconnectEvent().has_value());
    EXPECT_FALSE(h.session.TakeReconnectEvent().has_value());
}

TEST(SessionLife, TheWindowEndsAtTheTicketsExpiry) {
    SessionHarness h;
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    h.server.SendReconnectTicket(h.server.Script().reconnect_ticket);
    h.Step();
    const std::uint64_t expiry = h.session.ConnectionOf().ReconnectTicketExpiry();
    // Lose the link 70 s later: 30 s of the ticket are left.
    h.now = expiry - 30000;
    h.server.DropClient();
    h.transport->failures[test::TransportCall::Open] = "refused";
    ASSERT_TRUE(h.RunUntil([&] { return h.session.Reconnect().has_value(); }, 5));
    // With the link lost 30 s before expiry, the window ends at the ticket's expiry itself.
    EXPECT_EQ(h.session.Reconnect()->window_end_ms, expiry);
    // Every attempt is refused until 100 ms past expiry. By then the reconnect is given up and the
    // connection holds the rejoin message.
    while (h.now < expiry + 100) {
        h.transport->failures[test::TransportCall::Open] = "refused";
        h.Step();
    }
    EXPECT_FALSE(h.session.Reconnect().has_value());
    EXPECT_EQ(h.session.ConnectionOf().LastError(),
              "Could not reconnect to the server. Please join again from the launcher.");
}

TEST(SessionLife, ALossBeforeTheGameStartsNoReconnect) {
    SessionHarness h;
    h.Connect();
    // Only one step is taken, so the receive failure hits before Ready, and losing the link then
    // yields no reconnect.
    h.Step();
    h.transport->failures[test::TransportCall::ReceiveTcp] = "lost";
    h.RunUntil([&] { return !h.session.Connected(); }, 50);
    EXPECT_FALSE(h.session.Connected());
    EXPECT_FALSE(h.session.Reconnect().has_value());
}

TEST(SessionLife, TheTeamJoinGivesUpAfterThirtySeconds) {
    test::GameServerScript script;
    script.own_player = {7, false};
    SessionHarness h(script);
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    // Team 1 has more players than team 2: no repeat while that holds.
    h.SendTcp(WriteServerMessage(test::Player(7, "Me", 0)));
    h.SendTcp(WriteServerMessage(test::Player(8, "A", 1)));
    h.Step();
    const std::uint64_t asked = h.session.SessionTime();
    h.session.RequestTeam(1);
    ASSERT_TRUE(h.session.TeamJoin().active);
    // Up to 4000 steps of 10 ms give 40 s, enough for the 30 s wait to run out. A single type-37
    // message shows the join request was sent once and never repeated.
    h.RunUntil([&] { return !h.session.TeamJoin().active; }, 4000);
    EXPECT_GE(h.session.SessionTime(), asked + 30000);
    EXPECT_EQ(h.server.ReceivedWith(37).size(), 1u) << "the request itself, never repeated";
    EXPECT_EQ(h.session.Notices().back(), "Could not join the selected team yet. Try again or choose the other team.");
}

}  // namespace
}  // namespace quarrix::client
