/*
 * Checks how Decoder turns raw server packets into typed messages and which state it keeps between
 * packets. Each test builds a Decoder, feeds it bytes written by the test support writers, and
 * checks the decoded variant alternative or the DecodeError text. Some packets change what later
 * packets must look like: a NewWorld grid sets the warp cell count, and a whole QuantizerTable
 * changes how entity positions are read. Sample setup packets therefore run first on the same
 * decoder, and a fresh Decoder starts again from the defaults.
 */
#include "net/protocol/decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "support/server_message_samples.h"
#include "support/server_message_writer.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::WriteServerMessage;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A fresh decoder that has taken the sample's setup packets.
Decoder PreparedFor(const test::ServerMessageSample& sample) {
    Decoder decoder;
    // Setup packets are decoded only for their effect on the decoder's state. The sample's own
    // packet is then decoded against that state.
    for (const Bytes& packet : sample.setup) decoder.Decode(packet);
    return decoder;
}

TEST(DecoderTest, DecodesEveryMessageKindIntoItsAlternative) {
    for (const test::ServerMessageSample& sample : test::ServerMessageSamples()) {
        Decoder decoder = PreparedFor(sample);
        const Packet packet = decoder.Decode(sample.packet);
        EXPECT_EQ(packet.opcode, sample.opcode) << sample.name;
        EXPECT_EQ(packet.message.index(), sample.alternative) << sample.name;
        // Equality covers the whole decoded message value, not only the alternative index checked
        // above.
        EXPECT_TRUE(packet.message == sample.message) << sample.name;
    }
}

TEST(DecoderTest, RefusesExtraOrMissingBytes) {
    for (const test::ServerMessageSample& sample : test::ServerMessageSamples()) {
        Decoder decoder = PreparedFor(sample);
        Bytes longer = sample.packet;
        // One zero byte after a complete packet must be reported as a tail, whatever the message
        // kind.
        longer.push_back(0);
        EXPECT_THAT([&] { decoder.Decode(longer); },
                    ThrowsMessage<DecodeError>(StrEq("unexpected packet tail or non-zero padding")))
            << sample.name;
        const Bytes shorter(sample.packet.begin(), sample.packet.end() - 1);
        // Only the exception type is checked for the short packet, not its text.
        EXPECT_THROW(decoder.Decode(shorter), DecodeError) << sample.name;
    }
}

TEST(DecoderTest, MessagesWithoutAReaderComeOutRaw) {
    struct Case {
        Bytes packet;
        Bytes raw;
    };
    // The first byte of each packet is the opcode, and raw holds every byte after it. For example,
    // {1} has an opcode and nothing else, so its raw bytes are empty.
    const Case cases[] = {
        {{0, 1, 2}, {1, 2}}, {{1}, {}}, {{4, 0xFF}, {0xFF}}, {{77}, {}}, {{77, 0, 0, 0}, {0, 0, 0}}, {{255, 9}, {9}},
    };
    for (const Case& c : cases) {
        Decoder decoder;
        const Packet packet = decoder.Decode(c.packet);
        EXPECT_EQ(packet.opcode, c.packet[0]);
        // ASSERT stops this case before std::get could throw bad_variant_access on the wrong
        // alternative.
        ASSERT_EQ(packet.message.index(), 42u);
        EXPECT_EQ(std::get<RawMessage>(packet.message).bytes, c.raw);
    }
    Decoder decoder;
    // An empty packet has no opcode byte at all, so it fails as a field cut short.
    EXPECT_THAT([&] { decoder.Decode(Bytes{}); }, ThrowsMessage<DecodeError>(StrEq("packet ended inside a field")));
}

Bytes WarpPacket(std::uint32_t cellCount) {
    WarpFlags warp{.values = {0, 0, 0}, .cells = std::vector<std::uint32_t>(cellCount, 1)};
    return WriteServerMessage(warp, cellCount, 1);
}

Bytes NewWorldPacket(std::uint8_t width, std::uint8_t height) {
    return WriteServerMessage(NewWorld{.map_name = "m", .grid_width = width, .grid_height = height});
}

TEST(DecoderTest, WorldGridSetsTheWarpCellCount) {
    Decoder decoder;
    // Before any NewWorld arrives, the decoder expects 36 warp cells.
    EXPECT_EQ(std::get<WarpFlags>(decoder.Decode(WarpPacket(36)).message).cells.size(), 36u);

    decoder.Decode(NewWorldPacket(3, 2));
    EXPECT_EQ(decoder.GridWidth(), 3u);
    EXPECT_EQ(decoder.GridHeight(), 2u);
    // A 3 by 2 grid means 6 cells, so a 36-cell warp packet no longer fits.
    EXPECT_THROW(decoder.Decode(WarpPacket(36)), DecodeError);

    // Width and height must each lie in 1..64. Both 0 and 65 are refused in either position.
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{65, 1}, std::pair{64, 0}, std::pair{1, 65}}) {
        EXPECT_THAT([&] { decoder.Decode(NewWorldPacket(width, height)); },
                    ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::GridSize))));
    }
    // A refused NewWorld leaves the previous 3 by 2 grid in place.
    EXPECT_EQ(decoder.GridWidth(), 3u);
    EXPECT_EQ(decoder.GridHeight(), 2u);
    EXPECT_EQ(std::get<WarpFlags>(decoder.Decode(WarpPacket(6)).message).cells.size(), 6u);

    decoder.Decode(NewWorldPacket(64, 64));
    // 64 by 64 is the largest accepted grid: 64 * 64 = 4096 warp cells.
    EXPECT_EQ(std::get<WarpFlags>(decoder.Decode(WarpPacket(4096)).message).cells.size(), 4096u);
}

TEST(DecoderTest, WarpCellsAreStoredColumnMajor) {
    Decoder decoder;
    decoder.Decode(NewWorldPacket(3, 2));
    // Wire order is row by row: (0,0) (1,0) (2,0) (0,1) (1,1) (2,1).
    BitWriter writer;
    // Three 32-bit values come before the cells, and each cell is written as 8 bits.
    for (int i = 0; i < 3; ++i) writer.Write(0, 32);
    for (const std::uint32_t cell : {10, 11, 12, 13, 14, 15}) writer.Write(cell, 8);
    const Packet packet = decoder.Decode(MakePacket(48, writer));
    // The cells are stored at x * height + y. With height 2, cell (1,0) = 11 lands at index 2 and
    // cell (0,1) = 13 at index 1.
    EXPECT_THAT(std::get<WarpFlags>(packet.message).cells, ElementsAre(10, 13, 11, 14, 12, 15));
}

TEST(DecoderTest, QuantizerTableIsAdoptedOnlyWhenWhole) {
    Decoder decoder;
    const QuantizerTable table = test::SampleQuantizerTable();
    Bytes broken = WriteServerMessage(table);
    broken.push_back(0);
    EXPECT_THROW(decoder.Decode(broken), DecodeError);
    // The failed decode must not leave a partly read table behind, so the defaults stay.
    EXPECT_EQ(decoder.Quantizers(), DefaultQuantizerTable());

    decoder.Decode(WriteServerMessage(table));
    EXPECT_EQ(decoder.Quantizers(), table);

    // Entity lists are now read with 8-bit kinds and 16-bit position codes
    // (13 + (20 - 13) / 2 bits, coded with prefix 3).
    BitWriter writer;
    writer.Write(1, 8);
    writer.Write(200, 8);
    writer.Write(1, 1);
    writer.Write(1, 16);
    writer.Write(65535, 16);
    writer.Write(0, 16);
    writer.Write(0, 1);
    const Packet packet = decoder.Decode(MakePacket(13, writer));
    const EntityListEntry& entry = std::get<EntityList>(packet.message).entries.at(0);
    EXPECT_EQ(entry.kind, 200u);
    // Code 1 gives +100 and code 65535 gives -100. These are the quantizer's max and max minus
    // range, the same rule the control-axis quantizer test traces.
    EXPECT_EQ(entry.position, (std::array<float, 3>{100.0f, -100.0f, 0.0f}));

    // Assigning a fresh Decoder drops the adopted table.
    decoder = Decoder();
    EXPECT_EQ(decoder.Quantizers(), DefaultQuantizerTable());
}

TEST(DecoderTest, WeaponSlotQueriesNeedSettingsAndValidSlots) {
    const Decoder decoder;
    EXPECT_FALSE(decoder.HasSettings());
    const std::string range = CodecMessage(CodecText::WeaponSlotRange);
    // The range check runs before the settings check. A first argument of 4 or a second of 13 is
    // out of range, while (3, 12) passes and fails only because no settings have arrived.
    EXPECT_THAT([&] { decoder.IsWeaponSlotEnabled(4, 0); }, ThrowsMessage<DecodeError>(StrEq(range)));
    EXPECT_THAT([&] { decoder.IsWeaponSlotEnabled(0, 13); }, ThrowsMessage<DecodeError>(StrEq(range)));
    EXPECT_THAT([&] { decoder.IsWeaponSlotEnabled(3, 12); },
                ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::WeaponDataBeforeSettings))));
}

}  // namespace
}  // namespace quarrix::server::protocol

namespace quarrix::server::protocol {
namespace {

TEST(DecoderTest, ARejectionCarriesTheTextIdentifierAndReadsTheTextOnlyWhenAsked) {
    struct Case {
        const char* name;
        Bytes packet;
        std::uint32_t protectedId;
    };
    // Each packet is refused with an error that carries a numeric protected-text identifier rather
    // than plain text.
    const Case cases[] = {
        {"grid size 0", WriteServerMessage(NewWorld{"melee", 0, 5, 1.0f}), 470},
        {"unknown stream-control kind", Bytes{2, 7, 0, 0, 0, 0}, 466},
        {"id count of 128", Bytes{20, 0, 0, 0, 0, 128}, 469},
    };
    for (const Case& c : cases) {
        Decoder decoder;
        try {
            decoder.Decode(c.packet);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.ProtectedId(), c.protectedId) << c.name;
            // what() gives the text looked up by that identifier.
            EXPECT_EQ(std::string(error.what()), client::ProtectedTextString(c.protectedId)) << c.name;
            const DecodeError copy = error;  // a copy reads the same text
            EXPECT_STREQ(copy.what(), error.what()) << c.name;
        }
    }
    // Plain texts carry no identifier.
    try {
        // An empty packet fails with plain text, so no identifier is set.
        Decoder().Decode(Bytes{});
        ADD_FAILURE() << "an empty packet decoded";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.ProtectedId(), std::nullopt);
        EXPECT_STREQ(error.what(), "packet ended inside a field");
    }
}

}  // namespace
}  // namespace quarrix::server::protocol
