/*
 * Checks the server-message reader by decoding packets built either bit by bit with BuildPacket
 * and a BitWriter lambda, or from a message struct with WriteServerMessage. Every packet goes
 * through DecodeFresh, so no settings or earlier packets affect a result. The cases cover the
 * per-kind sizes of stream-control records, trailing fields that may be absent, the largest
 * accepted and first refused value of each counted field, stream-table bounds, an entity-list kind
 * that reads a position even when its flag is clear, and bits the reader drops. Where a refusal is
 * expected, the exact DecodeError text is compared, so a changed message fails the test.
 */
#include "net/protocol/server_message_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/decoder.h"
#include "support/server_message_writer.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BuildPacket;
using test::WriteServerMessage;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A new Decoder per call keeps each case independent of session state that an earlier packet could
// have set.
Packet DecodeFresh(const Bytes& packet) {
    Decoder decoder;
    return decoder.Decode(packet);
}

TEST(ServerMessageReaderTest, StreamControlKindsHaveTheirOwnSizes) {
    struct Case {
        Bytes packet;
        StreamControl expected;
    };
    // Byte 0 is opcode 2 and byte 1 the kind. Kind 0 carries a 4-byte big-endian value, kind 1 an
    // opcode byte and a 2-byte sequence, and kind 2 all three: 0,0,0,9 then 51 then 0x00,0x07 give
    // value 9, opcode 51, sequence 7.
    const Case cases[] = {
        {{2, 0, 0x01, 0x02, 0x03, 0x04}, {.kind = 0, .value = 0x01020304}},
        {{2, 1, 31, 0x12, 0x34}, {.kind = 1, .opcode = 31, .sequence = 0x1234}},
        {{2, 2, 0, 0, 0, 9, 51, 0x00, 0x07}, {.kind = 2, .value = 9, .opcode = 51, .sequence = 7}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(std::get<StreamControl>(DecodeFresh(c.packet).message) == c.expected);
        // The writer must produce exactly these bytes back, so reader and writer are held to one
        // layout for every kind.
        EXPECT_EQ(WriteServerMessage(c.expected), c.packet);
    }
    // Kind 3 is outside the known kinds and is refused before any further byte is needed.
    EXPECT_THAT([] { DecodeFresh(Bytes{2, 3}); },
                ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::StreamControlKind))));
}

TEST(ServerMessageReaderTest, OptionalTrailingFields) {
    // Opcode 11 carries only the first 32-bit field, so the second reads as 0.
    EXPECT_TRUE(std::get<PingMessage>(DecodeFresh(Bytes{11, 0, 0, 0, 5}).message) == (PingMessage{5, 0}));
    // Opcode 12 carries the second field too: bytes 0,0,1,0 give 256.
    EXPECT_TRUE(std::get<PingMessage>(DecodeFresh(Bytes{12, 0, 0, 0, 5, 0, 0, 1, 0}).message) ==
                (PingMessage{5, 256}));

    // With nothing after the first byte the string is absent and reads as empty.
    EXPECT_TRUE(std::get<EntryReply>(DecodeFresh(Bytes{37, 4}).message) == (EntryReply{4, ""}));
    // Two zero bytes are a 16-bit length of 0, which gives the same empty string.
    EXPECT_TRUE(std::get<EntryReply>(DecodeFresh(Bytes{37, 4, 0, 0}).message) == (EntryReply{4, ""}));
    // From 16 bits on a string must follow: one byte more is a bad tail.
    EXPECT_THAT([] { DecodeFresh(Bytes{37, 4, 0}); },
                ThrowsMessage<DecodeError>(StrEq("unexpected packet tail or non-zero padding")));
    // A length of 5 with no characters behind it fails on the string length, not on the tail
    // check.
    EXPECT_THAT([] { DecodeFresh(Bytes{37, 4, 0, 5}); },
                ThrowsMessage<DecodeError>(StrEq("invalid protocol string length")));
}

// Each builder writes a count field of some width followed by that many items. Every case pairs
// the largest count the reader accepts with one more, so both sides of each limit are pinned.
TEST(ServerMessageReaderTest, CountLimits) {
    auto hello = [](std::uint32_t count) {
        return BuildPacket(19, [&](BitWriter& w) {
            w.Write(1, 8);
            // The id-group builder below writes its count in 8 bits, so 128 still fits the field;
            // the limit is therefore checked by the reader, not by the width.
            w.Write(2628, 16);
            w.Write(count, 16);
            for (std::uint32_t i = 0; i < count; ++i) w.WriteString("s");
        });
    };
    auto idGroup = [](std::uint32_t count) {
        return BuildPacket(20, [&](BitWriter& w) {
            w.Write(1, 32);
            w.Write(count, 8);
            for (std::uint32_t i = 0; i < count; ++i) w.Write(i, 32);
        });
    };
    auto namedValues = [](std::uint32_t count) {
        return BuildPacket(80, [&](BitWriter& w) {
            w.Write(count, 32);
            for (std::uint32_t i = 0; i < count; ++i) {
                w.Write(i, 32);
                w.WriteFixed(1.0);
                w.WriteString("");
                w.WriteString("");
            }
        });
    };
    auto document = [](std::uint32_t count) {
        return BuildPacket(54, [&](BitWriter& w) {
            w.Write(1, 32);
            w.Write(count, 32);
            for (std::uint32_t i = 0; i < count; ++i) w.Write(i, 8);
        });
    };
    auto bytePairs = [](std::uint32_t count) {
        return BuildPacket(44, [&](BitWriter& w) {
            w.Write(count, 32);
            // 0x80FF is written as bytes 0x80 and 0xFF, which the final check reads back as the
            // signed pair -128 and -1.
            for (std::uint32_t i = 0; i < count; ++i) w.Write(0x80FF, 16);
        });
    };
    struct Case {
        const char* name;
        Bytes largest;
        Bytes tooMany;
        CodecText error;
    };
    // Three cases share the BoundedCount message, so the case name is streamed with each
    // expectation to tell their failures apart.
    const Case cases[] = {
        {"hello strings", hello(64), hello(65), CodecText::HelloStringCount},
        {"id group", idGroup(127), idGroup(128), CodecText::IdGroupCount},
        {"named values", namedValues(1999), namedValues(2000), CodecText::BoundedCount},
        {"document bytes", document(10240), document(10241), CodecText::BoundedCount},
        {"byte pairs", bytePairs(4096), bytePairs(4097), CodecText::BoundedCount},
    };
    for (const Case& c : cases) {
        // The largest count must decode without error; the next one up must fail with that case's
        // message.
        EXPECT_NO_THROW(DecodeFresh(c.largest)) << c.name;
        EXPECT_THAT([&] { DecodeFresh(c.tooMany); }, ThrowsMessage<DecodeError>(StrEq(CodecMessage(c.error))))
            << c.name;
    }
    const auto pairs = std::get<BytePairList>(DecodeFresh(bytePairs(1)).message).pairs;
    EXPECT_TRUE(pairs.at(0) == (BytePair{-128, -1}));
}

TEST(ServerMessageReaderTest, StreamTableBounds) {
    // Builds one group with the given opcode and one mode entry. Opcode 86 with mode 3 is the
    // largest accepted pair; raising either by one is refused.
    auto table = [](std::uint32_t opcode, std::uint32_t mode) {
        return WriteServerMessage(
            StreamTable{.groups = {{opcode}}, .modes = {{static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(mode)}}});
    };
    EXPECT_NO_THROW(DecodeFresh(table(86, 3)));
    for (const Bytes& packet : {table(87, 3), table(86, 4)}) {
        EXPECT_THAT([&] { DecodeFresh(packet); },
                    ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::BoundedCount))));
    }
    StreamTable tooManyGroups;
    // 88 empty groups are refused; only the error type is checked here.
    tooManyGroups.groups.resize(88);
    EXPECT_THROW(DecodeFresh(WriteServerMessage(tooManyGroups)), DecodeError);
}

TEST(ServerMessageReaderTest, PinnedEntityListKindAlwaysCarriesAPosition) {
    // Opcode 13 with one entry of kind 39. Its position flag is clear, yet the reader still takes
    // a 32-bit value and three 14-bit coordinates, because this kind always has a position.
    const Bytes packet = BuildPacket(13, [](BitWriter& w) {
        w.Write(1, 8);
        w.Write(39, 16);
        w.Write(0, 1);  // position flag clear
        w.Write(0x01020304, 32);
        w.Write(1, 14);
        w.Write(0, 14);
        w.Write(16383, 14);
        w.Write(0, 1);
    });
    const Packet decoded = DecodeFresh(packet);
    const EntityListEntry& entry = std::get<EntityList>(decoded.message).entries.at(0);
    EXPECT_EQ(entry.kind, 39u);
    EXPECT_EQ(entry.extra_value, 0x01020304u);
    // The 14-bit codes 1, 0 and 16383 come back as 8192, 0 and -8192.
    EXPECT_EQ(entry.position, (std::array<float, 3>{8192.0f, 0.0f, -8192.0f}));
    EXPECT_FALSE(entry.attached_id.has_value());
    EXPECT_FALSE(entry.value.has_value());
}

TEST(ServerMessageReaderTest, IgnoredFieldsMayHoldAnything) {
    // Two packets that differ only in the fields the client drops.
    PlayerInfo info{.player_id = 1, .team = 2, .name = "n", .kills = 3, .group_id = 4};
    Bytes packet = WriteServerMessage(info);
    Bytes zeroed = packet;
    // Bytes 11 and 12 hold the bits after team, which the reader drops, so zeroing them must not
    // change the decoded result.
    zeroed[11] = zeroed[12] = 0;  // the 16 bits after team
    // Comparing whole Packet values shows that the dropped bits leave no trace anywhere in the
    // result.
    EXPECT_TRUE(DecodeFresh(packet) == DecodeFresh(zeroed));
    EXPECT_TRUE(std::get<PlayerInfo>(DecodeFresh(packet).message) == info);
}

}  // namespace
}  // namespace quarrix::server::protocol
