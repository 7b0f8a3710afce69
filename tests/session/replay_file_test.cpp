// Replay and match files: the error of every broken field, the run-length
// items and checksum, durations of bare and indexed files, and the events a
// recording yields.

#include "session/replay_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/codec_error.h"
#include "support/device_names.h"
#include "support/replay_writer.h"
#include "support/server_message_writer.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::Block;
using test::RawFrame;
using test::RecordedFrame;
using test::ReplayData;
using test::ReplayStream;
using test::StreamHead;
using test::WriteServerMessage;

// Encodes a NewWorld server message for the given map name, with the other values fixed, so that
// two such packets differ only by name, which the "two maps" and "other map" cases rely on.
ReplayData NewWorldPacket(const std::string& map = "melee") {
    return WriteServerMessage(protocol::NewWorld{map, 6, 6, 1.0f});
}

// Takes the pieces by value so braced lists of temporaries can be passed straight in; the bytes
// are appended in list order with nothing between them.
ReplayData Concat(std::vector<ReplayData> pieces) {
    ReplayData out;
    for (const ReplayData& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Terrain id 7 and a header holding exactly one map are the defaults because the parser needs
// exactly one map in the header ("no map" and "two maps" cases), and the match cases compare
// terrain ids against this 7.
ReplayData Stream(const std::vector<RecordedFrame>& frames,
                  const std::vector<ReplayData>& header = {NewWorldPacket()}) {
    return ReplayStream(7, header, frames);
}

// Wraps test::AppendLittleEndian so a single field can be built as its own piece and spliced into
// hand-made block headers and raw frames with Concat.
ReplayData LittleEndian(std::uint64_t value, int bytes) {
    ReplayData out;
    test::AppendLittleEndian(out, value, bytes);
    return out;
}

// Turns success into the string "loaded" so every case compares one string; only
// std::runtime_error is caught here, so any other exception type escapes and fails the test.
std::string ParseError(const ReplayData& stream) {
    try {
        ParseReplayStream(stream);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "loaded";
}

// An empty span must return the starting hash unchanged, and the one-byte and six-byte inputs
// check the per-byte step against fixed expected values.
TEST(ReplayFile, Fnv1aMatchesPublishedVectors) {
    const std::string foobar = "foobar";
    const std::string a = "a";
    EXPECT_EQ(Fnv1a32({}), 0x811C9DC5u);
    EXPECT_EQ(Fnv1a32({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()}), 0xE40C292Cu);
    EXPECT_EQ(Fnv1a32({reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size()}), 0xBF9CF968u);
}

TEST(ReplayFile, RunAndLiteralItemsRebuildTheFrame) {
    // Time 0 (eight zero bytes), checkpoint 1, no packets (four zero bytes):
    // a run of five zeros, a run of three, one literal, a run of four.
    const ReplayData compressed{0x84, 0x00, 0x82, 0x00, 0x00, 0x01, 0x83, 0x00};
    // 13 bytes is the 8 time bytes, 1 checkpoint byte and 4 count bytes, which matches the runs of
    // 5 and 3, the literal and the run of 4 in the compressed items (5 + 3 + 1 + 4 = 13).
    const ReplayData raw = RawFrame({0, true, {}});
    ASSERT_EQ(raw.size(), 13u);
    // The block carries the hand-written items in place of its own compression, so the frame can
    // only come back if each item kind expands as described above; map name and terrain id come
    // from the head.
    const ReplayPart part = ParseReplayStream(Concat({StreamHead(7, {NewWorldPacket()}), Block(raw, &compressed)}));
    ASSERT_EQ(part.frames.size(), 1u);
    EXPECT_TRUE(part.frames[0].checkpoint);
    EXPECT_EQ(part.map_name, "melee");
    EXPECT_EQ(part.terrain_id, 7u);
}

// Each case breaks one thing in an otherwise valid head and checkpoint frame, so the exact text
// shows which check fired.
TEST(ReplayFile, EveryBrokenStreamGivesItsText) {
    const ReplayData head = StreamHead(7, {NewWorldPacket()});
    const ReplayData good = RawFrame({0, true, {}});
    const auto withBlock = [&](const ReplayData& block) { return Concat({head, block}); };
    const auto withRaw = [&](const ReplayData& raw) { return withBlock(Block(raw)); };
    const auto frameWith = [&](std::vector<ReplayData> packets) {
        return withRaw(RawFrame({0, true, std::move(packets)}));
    };
    // From the hand-built block headers below, a block starts with compressed size, raw size and
    // checksum, four bytes each; byte 8 is the first checksum byte, so one flipped bit must give
    // "Damaged replay frame".
    ReplayData badChecksum = Block(good);
    badChecksum[8] ^= 1;
    // Byte 8 of a stream head follows the eight magic bytes that the "wrong magic" case replaces.
    ReplayData version2 = Stream({{0, true, {}}});
    version2[8] = 2;
    // The two single-item lists are identical; only what follows them decides the text, "Truncated
    // replay run" when another block follows and "Truncated replay" at the end of the data.
    const ReplayData runAtBlockEnd{0x84};  // its byte lies in the next block
    const ReplayData runAtDataEnd{0x84};
    // These item lists are wrong only against the 13-byte frame: one expands past it, one reads
    // past the block, one yields too few bytes.
    const ReplayData overlongRun{0xFF, 0x00};
    const ReplayData longLiteral{0x05, 0x00};
    const ReplayData shortResult{0x81, 0x00};
    ReplayData shortRaw = LittleEndian(0, 8);  // no checkpoint byte
    // The count is rejected before any packet is read, since no packet bytes follow it.
    ReplayData hugeCount = Concat({LittleEndian(0, 8), {1}, LittleEndian(65537, 4)});
    // One packet whose length claims 5 bytes with a single byte behind it.
    ReplayData cutLength = Concat({LittleEndian(0, 8), {1}, LittleEndian(1, 4), LittleEndian(5, 4), {29}});

    struct Case {
        const char* name;
        ReplayData stream;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"shorter than a head", ReplayData(15, 0), "Invalid replay size"},
        {"version 2", version2, "Unsupported replay version"},
        {"wrong magic",
         Concat({{'Q', 'X', 'R', 'E', 'P', 'L', 'A', 'X'}, ReplayData(head.begin() + 8, head.end()), Block(good)}),
         "Unsupported replay version"},
        {"nothing after the header", head, "Replay has no initial snapshot"},
        {"first frame no checkpoint", withRaw(RawFrame({0, false, {}})), "Replay has no initial snapshot"},
        {"11 bytes of block header", Concat({head, ReplayData(11, 0)}), "Truncated replay"},
        {"compressed beyond the data", Concat({head, LittleEndian(100, 4), LittleEndian(13, 4), LittleEndian(0, 4)}),
         "Truncated replay frame"},
        {"raw size above the limit", Concat({head, LittleEndian(0, 4), LittleEndian(0x1000001, 4), LittleEndian(0, 4)}),
         "Truncated replay frame"},
        {"compressed size above the limit",
         Concat({head, LittleEndian(0x1100001, 4), LittleEndian(13, 4), LittleEndian(0, 4)}), "Truncated replay frame"},
        {"run past the raw size", withBlock(Block(good, &overlongRun)), "Invalid replay compression"},
        {"run byte in the next block", Concat({withBlock(Block(good, &runAtBlockEnd)), Block(good)}),
         "Truncated replay run"},
        {"run byte past the data", withBlock(Block(good, &runAtDataEnd)), "Truncated replay"},
        {"literal past the block", withBlock(Block(good, &longLiteral)), "Truncated replay literal"},
        {"result too short", withBlock(Block(good, &shortResult)), "Invalid replay block size"},
        {"checksum", withBlock(badChecksum), "Damaged replay frame"},
        {"raw frame without checkpoint byte", withRaw(shortRaw), "Truncated replay"},
        {"checkpoint byte 2", withRaw(Concat({LittleEndian(0, 8), {2}, LittleEndian(0, 4)})),
         "Invalid replay checkpoint"},
        {"bytes after the packet list", withRaw(Concat({good, {0}})), "Invalid replay timeline"},
        {"time past an hour", withRaw(RawFrame({3600001, true, {}})), "Invalid replay timeline"},
        {"times 0, 100, 100, 50", Stream({{0, true, {}}, {100, false, {}}, {100, false, {}}, {50, false, {}}}),
         "Invalid replay timeline"},
        {"opcode 77", frameWith({{77, 0}}), "Forbidden replay packet"},
        {"gauge id 0", frameWith({test::GaugeRecord(0, 1, 2)}), "Invalid replay gauges"},
        {"gauge id 0x80000000", frameWith({test::GaugeRecord(0x80000000u, 1, 2)}), "Invalid replay gauges"},
        {"gauge of 10 bytes", frameWith({Concat({test::GaugeRecord(5, 1, 2), {0}})}), "Invalid replay gauges"},
        {"empty packet", frameWith({{}}), "Invalid replay packet"},
        {"packet past the block", withRaw(cutLength), "Invalid replay packet"},
        {"65537 packets", withRaw(hugeCount), "Too many replay packets"},
        {"list ends inside a length", withRaw(Concat({LittleEndian(0, 8), {1}, LittleEndian(1, 4), {5, 0}})),
         "Truncated replay"},
        {"two maps", Stream({{0, true, {}}}, {NewWorldPacket(), NewWorldPacket("duel")}),
         "Replay must describe exactly one map"},
        {"no map", Stream({{0, true, {}}}, {test::GaugeRecord(5, 1, 2)}), "Replay must describe exactly one map"},
        {"map inside a frame", frameWith({NewWorldPacket()}), "Unexpected replay map transition"},
    };
    // The case name is streamed into the failure message, because all cases share one loop.
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.stream), c.error) << c.name;
}

TEST(ReplayFile, APacketThatDoesNotDecodeGivesTheCodecsError) {
    // A player description cut after its opcode.
    const ReplayData stream = Stream({{0, true, {{26}}}});
    // A packet the codec cannot decode is not rewrapped into replay text; the codec's own
    // exception type reaches the caller.
    EXPECT_THROW(ParseReplayStream(stream), protocol::DecodeError);
}

TEST(ReplayFile, EventsFollowKillsDestructionsRemovalsAndTexts) {
    // Builds a full player description carrying a name, which is how a later event can say "Ann"
    // in place of an id.
    const auto info = [](std::uint32_t id, const std::string& name, std::uint32_t kills) {
        protocol::PlayerInfo record;
        record.player_id = id;
        record.name = name;
        record.kills = kills;
        return WriteServerMessage(record);
    };
    // A bare kill-count update for an id, with no name.
    const auto update = [](std::uint32_t id, std::uint32_t kills) {
        protocol::PlayerUpdate record;
        record.player_id = id;
        record.kills = kills;
        return WriteServerMessage(record);
    };
    // Only two of these three removal entries appear as events in the expected list.
    const ReplayData removal = WriteServerMessage(protocol::EntitiesRemoved{3, {{10, 1}, {11, 0}, {12, 3}}});
    const ReplayData text = WriteServerMessage(protocol::ObjectText{4, 0, "gate open"});
    // Trace: at 100, Ann's count goes 0 to 1 and then 1 to 2, one event each, and the repeated
    // update at 2 gives none. At 200, id 7 was never named, so the fallback text is used. At 300,
    // the gauge gives nothing.
    const ReplayData stream = Stream(
        {
            {0, true, {info(1, "Ann", 0), text, update(9, 4)}},  // a checkpoint's text is the state, not news
            {100, false, {info(1, "Ann", 1), update(1, 2), update(1, 2)}},
            {200,
             false,
             {WriteServerMessage(protocol::PlayerDestroyed{1}), WriteServerMessage(protocol::PlayerDestroyed{7})}},
            {300, false, {removal, test::GaugeRecord(5, 1, 2), text}},
        },
        {NewWorldPacket(), info(2, "Bo", 0)});
    const std::vector<ReplayEvent> expected = {
        {100, "Ann scored a kill"},
        {100, "Ann scored a kill"},
        {200, "Ann destroyed"},
        {200, "Player 7 destroyed"},
        {300, "Unit removed"},
        {300, "Unit removed"},
        {300, ProtectedTextString(509) + "gate open"},
    };
    // Events compare by time and text together, in the order the frames and packets gave them.
    EXPECT_EQ(ParseReplayStream(stream).events, expected);
}

// Each write gets a fresh numbered name in the temporary directory, so several files in one test
// never overwrite one another.
class ReplayMatchFile : public ::testing::Test {
protected:
    std::filesystem::path Write(const ReplayData& bytes) {
        const auto path = dir_ / ("file" + std::to_string(count_++) + ".qxreplay");
        test::WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return path;
    }
    std::string MatchError(const ReplayData& bytes) { return MatchErrorAt(Write(bytes)); }
    // Static and path-based so that paths never written by this fixture, such as device names, go
    // through the same catch.
    static std::string MatchErrorAt(const std::filesystem::path& path) {
        try {
            ReadReplayMatch(path);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "loaded";
    }

    test::TempDir dir_;
    int count_ = 0;
};

TEST_F(ReplayMatchFile, DurationsOfBareAndIndexedFiles) {
    const ReplayData at5000 = Stream({{0, true, {}}, {5000, false, {}}});
    const ReplayMatch bare = ReadReplayMatch(Write(at5000));
    ASSERT_EQ(bare.parts.size(), 1u);
    // A bare stream's duration is the time of its last frame, 5000 here, and the match has one
    // part that carries the same value.
    EXPECT_EQ(bare.duration, 5000u);
    EXPECT_EQ(bare.parts[0].duration, 5000u);
    EXPECT_EQ(bare.first_part.frames.size(), 2u);
    // A lone checkpoint at time 0 gives a bare file a duration of 0, unlike the indexed case
    // below.
    EXPECT_EQ(ReadReplayMatch(Write(Stream({{0, true, {}}}))).duration, 0u);

    // Frames all at 0 in a part indexed as 1 ms long: the last time counts as 1.
    const ReplayMatch one = ReadReplayMatch(Write(test::MatchFile({{1, Stream({{0, true, {}}, {0, false, {}}})}})));
    EXPECT_EQ(one.duration, 1u);
}

TEST_F(ReplayMatchFile, PartsFollowOneAnotherOnTheTimeLine) {
    const ReplayData destroyed = WriteServerMessage(protocol::PlayerDestroyed{3});
    const ReplayData first = Stream({{0, true, {}}, {400, false, {destroyed}}});
    const ReplayData second = Stream({{0, true, {}}, {250, false, {destroyed}}, {900, false, {}}});
    // The index lists durations of 400 and 900, which equal each part's last frame time; the
    // "indexed duration differs" case shows a mismatch is refused.
    const ReplayMatch match = ReadReplayMatch(Write(test::MatchFile({{400, first}, {900, second}})));
    ASSERT_EQ(match.parts.size(), 2u);
    EXPECT_EQ(match.parts[0].offset, 48u);
    // Offsets are file positions, and the second part begins right after the first part's bytes.
    EXPECT_EQ(match.parts[1].offset, 48u + first.size());
    EXPECT_EQ(match.parts[1].start, 400u);
    // Parts are laid end to end, so 400 + 900 = 1300.
    EXPECT_EQ(match.duration, 1300u);
    // The second part's event at 250 is shifted by its start of 400 to 650.
    const std::vector<ReplayEvent> timeline = {{400, "Player 3 destroyed"}, {650, "Player 3 destroyed"}};
    EXPECT_EQ(match.timeline, timeline);
    // Playback starts with part 0.
    EXPECT_EQ(match.first_part.frames.size(), 2u);
    // Reading from the second part's offset yields its three frames, while first_part above holds
    // only part 0's two.
    EXPECT_EQ(ReadReplayPart(Write(test::MatchFile({{400, first}, {900, second}})), 48 + first.size(), 0).frames.size(),
              3u);
}

TEST_F(ReplayMatchFile, EveryBrokenMatchGivesItsText) {
    const ReplayData part = Stream({{0, true, {}}, {400, false, {}}});
    ReplayData version2 = test::MatchFile({{400, part}});
    version2[8] = 2;
    ReplayData noParts = test::MatchFile({{400, part}});
    // The part count starts at byte 12; zeroing its low byte in a one-part file leaves a count of
    // 0.
    noParts[12] = 0;
    ReplayData tooMany = test::MatchFile({{400, part}});
    // Bytes 0x01, 0x10 read low byte first give 0x10 × 256 + 1 = 4097.
    tooMany[12] = 0x01;
    tooMany[13] = 0x10;  // 4097
    const ReplayData twoParts = test::MatchFile({{400, part}, {400, part}});
    // Forty bytes of a two-part file end inside the index, before any part data.
    const ReplayData cutIndex(twoParts.begin(), twoParts.begin() + 40);
    ReplayData smallPart = test::MatchFile({{400, part}});
    // The eight bytes from 24 hold a part's length; setting them to 19 makes it shorter than a
    // 20-byte stream.
    smallPart[24] = 19;
    for (int i = 25; i < 32; ++i) smallPart[i] = 0;
    ReplayData trailing = test::MatchFile({{400, part}});
    trailing.push_back(0);
    const ReplayData onePart = test::MatchFile({{400, part}});
    // Cutting the last byte leaves the indexed part running past the file end, which the index
    // check catches before the part is parsed.
    const ReplayData truncated(onePart.begin(), onePart.end() - 1);

    struct Case {
        const char* name;
        ReplayData bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"15 bytes", ReplayData(15, 'Q'), "Invalid match size"},
        {"other magic", ReplayData(32, 'Q'), "Unsupported replay format"},
        {"version 2", version2, "Unsupported match version"},
        {"no parts", noParts, "Invalid match part count"},
        {"4097 parts", tooMany, "Invalid match part count"},
        {"index cut short", cutIndex, "Truncated match index"},
        {"duration 0", test::MatchFile({{0, part}}), "Invalid match part"},
        {"duration past an hour", test::MatchFile({{3600001, part}}), "Invalid match part"},
        {"part of 19 bytes", smallPart, "Invalid match part"},
        {"part past the end", truncated, "Invalid match part"},
        {"one trailing byte", trailing, "Invalid match length"},
        {"other map", test::MatchFile({{400, part}, {1, Stream({{0, true, {}}}, {NewWorldPacket("duel")})}}),
         "Match parts use different maps"},
        {"other terrain", test::MatchFile({{400, part}, {1, ReplayStream(8, {NewWorldPacket()}, {{0, true, {}}})}}),
         "Match parts use different maps"},
        {"indexed duration differs", test::MatchFile({{401, part}}), "Match index duration mismatch"},
        {"a part's own error", test::MatchFile({{400, ReplayData(part.begin(), part.end() - 1)}}),
         "Truncated replay frame"},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchError(c.bytes), c.error) << c.name;

    // An empty file fails the size check like the 15-byte case.
    EXPECT_EQ(MatchError({}), "Invalid match size");
    try {
        // A file that does not exist gives the open error, not a size error.
        ReadReplayMatch(dir_ / "missing.qxreplay");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot open replay");
    }
    // Every device name must fail at open, never as a size or format error, even with a file of
    // that name present in the directory.
    test::PlantDeviceNamedFiles(dir_.Path());
    for (const std::string_view name : test::kDeviceNames) {
        const std::filesystem::path device = dir_.Path() / std::filesystem::path(name);
        EXPECT_EQ(MatchErrorAt(device), "Cannot open replay") << name;
    }
    const auto path = Write(part);
    EXPECT_THROW(
        {
            try {
                // An offset one past the file end is refused before anything is parsed, and the
                // rethrow lets EXPECT_THROW confirm the type.
                ReadReplayPart(path, part.size() + 1, 0);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Invalid replay offset");
                throw;
            }
        },
        std::runtime_error);
    try {
        // This offset leaves 15 bytes, the same short length as "shorter than a head", so the part
        // reader passes on the stream parser's own size error.
        ReadReplayPart(path, part.size() - 15, 0);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid replay size");
    }
}

}  // namespace
}  // namespace quarrix::client
