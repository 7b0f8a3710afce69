// Replay playback through the session: speed, time steps and the end, seeks
// back over checkpoints, what recorded chat is replayed, and the scrubber.

#include "session/replay_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/game_session.h"
#include "session_harness.h"
#include "support/replay_writer.h"
#include "support/server_message_writer.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::ReplayData;
using test::WriteServerMessage;

// Scroll turns a frame's milliseconds into a seek step. While a key is held, the step is the frame
// time times 1 + 3 × the seconds held, capped at sixteen; forward steps are positive and backward
// steps negative.
TEST(ReplayScrubber, HoldingAKeySeeksFasterUpToSixteenTimes) {
    ReplayScrubber scrubber;
    // With no key held there is nothing to seek, whatever the frame length.
    EXPECT_EQ(scrubber.Scroll(100.0), 0.0);
    scrubber.forward_held = true;
    // After this frame the key has been held 0.1 s, so the step is 100 × 1.3.
    EXPECT_DOUBLE_EQ(scrubber.Scroll(100.0), 130.0);
    EXPECT_DOUBLE_EQ(scrubber.Scroll(100.0), 160.0);
    EXPECT_DOUBLE_EQ(scrubber.Scroll(100.0), 190.0);
    for (int i = 0; i < 60; ++i) scrubber.Scroll(100.0);
    // This is the 64th held frame, at 6.4 s; 1 + 3 × 6.4 would be 20.2, so the cap of sixteen
    // gives 1600.
    EXPECT_DOUBLE_EQ(scrubber.Scroll(100.0), 1600.0);
    // Short frames gather until 100 ms of input.
    ReplayScrubber back;
    back.backward_held = true;
    EXPECT_EQ(back.Scroll(60.0), 0.0);
    // The two 60 ms frames gather to 120 ms, and a held factor above one makes the step more than
    // 120 back.
    EXPECT_LT(back.Scroll(60.0), -120.0);
    back.forward_held = true;
    // With both keys held they cancel out to no step.
    EXPECT_EQ(back.Scroll(100.0), 0.0);
    // A long frame counts as 250 ms: held 0.25 s, 1.75 x 250; then held 0.5 s, 2.5 x 250.
    ReplayScrubber slow;
    slow.forward_held = true;
    EXPECT_DOUBLE_EQ(slow.Scroll(300.0), 437.5);
    // The held time grows by the capped 250 ms, not by the 600 given, so it is 0.5 s here.
    EXPECT_DOUBLE_EQ(slow.Scroll(600.0), 625.0);
}

// Speed is kept between 0.125 and 4. ClampTime adds a step to the current time and keeps the sum
// between zero and the duration.
TEST(ReplayPlayerClock, SpeedAndTimeClamps) {
    ReplayPlayer player;
    struct Case {
        double asked;
        double speed;
    };
    for (const Case c : {Case{8.0, 4.0}, Case{0.1, 0.125}, Case{0.5, 0.5}}) {
        player.SetSpeed(c.asked);
        EXPECT_EQ(player.Speed(), c.speed) << c.asked;
    }
    // 3000 − 5000 would be negative, so the result is zero; 8000 + 5000 passes 9000, so it stops
    // at the end; 3000 + 5000 fits as it is.
    EXPECT_EQ(ReplayPlayer::ClampTime(3000, -5000.0, 9000), 0u);
    EXPECT_EQ(ReplayPlayer::ClampTime(8000, 5000.0, 9000), 9000u);
    EXPECT_EQ(ReplayPlayer::ClampTime(3000, 5000.0, 9000), 8000u);
}

class ReplayPlayback : public ::testing::Test {
protected:
    // Each helper encodes one server message as the bytes a recorded frame holds. This one is a
    // full player record, used in the checkpoint frames so that a seek from them knows the player.
    static ReplayData Info(std::uint32_t id, const std::string& name, std::uint32_t kills) {
        protocol::PlayerInfo info = test::Player(id, name, 1);
        info.kills = kills;
        return WriteServerMessage(info);
    }
    // This update carries only the kill count, for a player the session must already know.
    static ReplayData Kills(std::uint32_t id, std::uint32_t kills) {
        protocol::PlayerUpdate update;
        update.player_id = id;
        update.team = 1;
        update.kills = kills;
        return WriteServerMessage(update);
    }
    static ReplayData Chat(std::int16_t channel, std::uint32_t sender, const std::string& text) {
        protocol::ChatMessage chat;
        chat.channel = channel;
        chat.sender = sender;
        chat.text = text;
        return WriteServerMessage(chat);
    }
    // The true flag marks the checkpoints at 0 and 2000, and the empty frame at 5000 sets the
    // duration. The file is then loaded and the session rewound to the start.
    void Load() {
        const ReplayData stream = test::ReplayStream(
            0, {WriteServerMessage(protocol::NewWorld{"melee", 6, 6, 1.0f})},
            {
                {0, true, {Info(1, "Ann", 0)}},
                {1000, false, {Kills(1, 1), Chat(3, 1, "hello"), Chat(3, 0, "server line")}},
                {2000, true, {Info(1, "Ann", 1), Info(2, "Bo", 0)}},
                {3000, false, {Kills(1, 2), Kills(2, 5)}},
                {5000, false, {}},
            });
        const auto path = dir / "match.qxreplay";
        test::WriteFile(path, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
        player.LoadMatch(path);
        player.CheckMapAndRewind(session);
    }
    std::uint32_t KillsOf(std::uint32_t id) const {
        const auto found = session.Players().find(id);
        // 999 stands for a player the session does not know, and lies apart from any real count in
        // these tests.
        return found == session.Players().end() ? 999 : found->second.kills;
    }

    test::TempDir dir;
    test::SessionHarness harness;
    GameSession& session = harness.session;
    ReplayPlayer player;
};

TEST_F(ReplayPlayback, AdvanceSeekAndTheEnd) {
    Load();
    ASSERT_EQ(player.Duration(), 5000u);
    EXPECT_EQ(KillsOf(1), 0u);
    player.SetSpeed(4.0);
    player.Advance(session, 1000);  // capped at 250 ms, times 4
    // 250 ms times speed 4 reaches the frame at 1000, whose update gives Ann her first kill.
    EXPECT_EQ(player.Time(), 1000.0);
    EXPECT_EQ(KillsOf(1), 1u);
    // Only the server's line of channel 3 is replayed.
    std::vector<std::string> texts;
    for (const auto& entry : session.MessageLog()) texts.push_back(entry.text);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "hello"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "server line"), 1);

    // This seek goes forward over the checkpoint at 2000 and the frame at 3000.
    player.Seek(session, 3500);
    EXPECT_EQ(KillsOf(1), 2u);
    EXPECT_EQ(KillsOf(2), 5u);
    // Back to before the second checkpoint: replayed from frame 0, Bo unknown.
    player.Seek(session, 1500);
    EXPECT_EQ(KillsOf(1), 1u);
    EXPECT_EQ(KillsOf(2), 999u);
    // Back to the same state as the first time forward.
    player.Seek(session, 3500);
    EXPECT_EQ(KillsOf(1), 2u);
    EXPECT_EQ(KillsOf(2), 5u);

    player.SetSpeed(4.0);
    // Ten frames of 250 × 4 ask for 10 s from 3500; time stops at the 5000 end and playback pauses
    // there.
    for (int i = 0; i < 10; ++i) player.Advance(session, 250);
    EXPECT_EQ(player.Time(), 5000.0);
    EXPECT_TRUE(player.Paused());
}

// Recorded packets are refused until BeginReplayPlayback. A new world's map name is refused when
// it is empty, 81 characters long, or holds a backslash, a parent step or a colon.
TEST_F(ReplayPlayback, RecordedPacketsNeedPlaybackAndASafeMapName) {
    EXPECT_THROW(session.ApplyReplayPacket({31, protocol::ChatMessage{}}, 0, true), std::runtime_error);
    session.BeginReplayPlayback();
    for (const std::string& name : {std::string(), std::string(81, 'a'), std::string("..\\maps"), std::string("a:b")}) {
        EXPECT_THROW(session.ApplyReplayPacket({22, protocol::NewWorld{name, 6, 6, 1.0f}}, 0, false), std::runtime_error)
            << name;
    }
}

}  // namespace
}  // namespace quarrix::client
