/*
 * Checks the encoders that build client-to-server packets. Fixed messages are compared byte for
 * byte, and bad arguments must throw invalid_argument with the CodecMessage text for their
 * CodecText key. Id-batch, control and stream-setup packets are read back with BitReader or
 * Decoder, so both sides of the codec must agree. Control packets come in a full form, opcode 9,
 * carrying every field, and a changed-field form, opcode 10, carrying only listed fields. The full
 * form must match what QuantizeControls predicts for the same table.
 */
#include "net/protocol/client_encoders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/bit_reader.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/decoder.h"
#include "support/float_values.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using test::kInfinity;
using test::kNaN;

MarkerRecord SampleMarker() {
    // Tests copy this record and change one field. Its coordinates are exact in 16.16, so the
    // expected bytes are fixed.
    return MarkerRecord{.kind = 1,
                        .marker_id = 9,
                        .third_value = 3,
                        .fourth_value = 4,
                        .fifth_value = 5,
                        .team = 2,
                        .position = {1.5f, -2.25f, 0.0f},
                        .title = "A",
                        .comment = "",
                        .author = "someone"};
}

TEST(ClientEncodersTest, MessageBytes) {
    struct Case {
        const char* name;
        Bytes packet;
        Bytes expected;
    };
    // Target 0 and negative targets both go as 0xFFFFFFFF, and the cargo command keeps only its
    // low byte, so 0x100 sends 0. -9999 goes as the 32-bit 0xFFFFD8F1. Login mode 1 sends an empty
    // second string: count 1 and a zero. Chat carries 5 and 300 as two 16-bit values. A marker
    // place sends 0,0,0,1, then the coordinates (1.5 is 0x00018000, -2.25 is 0xFFFDC000), then
    // title and comment, with neither id nor author. An update puts the id first; a delete has 0
    // where a change has 1, followed by zero coordinates and two empty strings.
    const Case cases[] = {
        {"entry request", EncodeEntryRequest(1, 0x01020304), {37, 0, 0, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"team request", EncodeTeamRequest(2), {37, 1, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"no target", EncodeTargetSelect(0), {38, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"negative target", EncodeTargetSelect(-7), {38, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"target 5", EncodeTargetSelect(5), {38, 0, 0, 0, 0, 5}},
        {"deploy cargo", EncodeCargoCommand(kCargoDeploy), {43, 0, 0, 0, 1}},
        {"cargo low byte", EncodeCargoCommand(0x100), {43, 0, 0, 0, 0}},
        {"load-out", EncodeLoadoutAdjust(12, -9999), {46, 0, 0, 0, 0, 12, 0xFF, 0xFF, 0xD8, 0xF1}},
        {"client option", EncodeClientOption(4), {78, 0, 0, 0, 4}},
        {"login", EncodeLoginRequest(2, "ab", "pw"), {33, 2, 0, 3, 'a', 'b', 0, 0, 3, 'p', 'w', 0}},
        {"login mode 1", EncodeLoginRequest(1, "ab", "pw"), {33, 1, 0, 3, 'a', 'b', 0, 0, 1, 0}},
        {"chat", EncodeChat("hi", 5, 300), {32, 0, 5, 1, 0x2C, 0, 3, 'h', 'i', 0}},
        {"marker place", EncodeMarkerPlace(SampleMarker()), {58, 0, 0, 0, 1, 0, 1, 0x80, 0, 0xFF, 0xFD, 0xC0,
                                                             0,  0, 0, 0, 0, 0, 2, 'A',  0, 0,    1,    0}},
        {"marker change",
         EncodeMarkerUpdate(SampleMarker(), false),
         {59, 0, 0, 0, 9, 1, 0, 1, 0x80, 0, 0xFF, 0xFD, 0xC0, 0, 0, 0, 0, 0, 0, 2, 'A', 0, 0, 1, 0}},
        {"marker delete", EncodeMarkerUpdate(SampleMarker(), true), {59, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,
                                                                     0,  0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_THAT(c.packet, ElementsAreArray(c.expected)) << c.name;
}

TEST(ClientEncodersTest, ArgumentChecks) {
    MarkerRecord longTitle = SampleMarker();
    longTitle.title.assign(129, 't');
    MarkerRecord longComment = SampleMarker();
    longComment.comment.assign(513, 'c');
    auto at = [](std::size_t axis, float value) {
        MarkerRecord marker = SampleMarker();
        marker.position[axis] = value;
        return marker;
    };
    const std::vector<std::uint32_t> noIds;
    const std::vector<std::uint32_t> tooManyIds(256, 1);
    const std::vector<std::uint32_t> tooManyFields(22, 1);
    struct Case {
        const char* name;
        std::function<void()> encode;
        CodecText error;
    };
    // Each case lies just outside what the later checks accept: chat text of 240 bytes, channel 6,
    // recipient 65535, a 128-byte title, a 512-byte comment and coordinate -32767. Tab, DEL and
    // bytes from 0x80 are refused in chat, as are 32767.5, NaN and infinity as coordinates, zero
    // or 256 ids, and changed-field index 0 or 22.
    const Case cases[] = {
        {"chat 241 bytes", [] { EncodeChat(std::string(241, 'a'), 0, 0); }, CodecText::ChatArguments},
        {"chat empty", [] { EncodeChat("", 0, 0); }, CodecText::ChatArguments},
        {"chat channel 7", [] { EncodeChat("a", 7, 0); }, CodecText::ChatArguments},
        {"chat channel -1", [] { EncodeChat("a", -1, 0); }, CodecText::ChatArguments},
        {"chat recipient 65536", [] { EncodeChat("a", 0, 65536); }, CodecText::ChatArguments},
        {"chat tab", [] { EncodeChat("a\tb", 0, 0); }, CodecText::ChatCharacter},
        {"chat byte 0x80", [] { EncodeChat("a\x80", 0, 0); }, CodecText::ChatCharacter},
        {"chat delete", [] { EncodeChat("\x7F", 0, 0); }, CodecText::ChatCharacter},
        {"login mode 0", [] { EncodeLoginRequest(0, "a", "b"); }, CodecText::LoginMode},
        {"login mode 4", [] { EncodeLoginRequest(4, "a", "b"); }, CodecText::LoginMode},
        {"team 3", [] { EncodeTeamRequest(3); }, CodecText::TeamRange},
        {"team -1", [] { EncodeTeamRequest(-1); }, CodecText::TeamRange},
        {"load-out step 2", [] { EncodeLoadoutAdjust(0, 2); }, CodecText::LoadoutArguments},
        {"load-out slot 13", [] { EncodeLoadoutAdjust(13, 1); }, CodecText::LoadoutArguments},
        {"load-out slot -1", [] { EncodeLoadoutAdjust(-1, -1); }, CodecText::LoadoutArguments},
        {"option 5", [] { EncodeClientOption(5); }, CodecText::ClientOptionValue},
        {"option -1", [] { EncodeClientOption(-1); }, CodecText::ClientOptionValue},
        {"marker kind 2", [] { EncodeMarkerPlace(MarkerRecord{.kind = 2}); }, CodecText::MarkerKind},
        {"marker title", [&] { EncodeMarkerPlace(longTitle); }, CodecText::MarkerTextLength},
        {"marker comment", [&] { EncodeMarkerUpdate(longComment, false); }, CodecText::MarkerTextLength},
        {"marker NaN", [&] { EncodeMarkerPlace(at(0, kNaN)); }, CodecText::MarkerPosition},
        {"marker infinity", [&] { EncodeMarkerPlace(at(1, -kInfinity)); }, CodecText::MarkerPosition},
        {"marker 32767.5", [&] { EncodeMarkerUpdate(at(2, 32767.5f), false); }, CodecText::MarkerPosition},
        {"no ids", [&] { EncodeIdBatches(1, noIds); }, CodecText::IdBatchCount},
        {"256 ids", [&] { EncodeIdBatches(1, tooManyIds); }, CodecText::IdBatchCount},
        {"22 fields", [&] { EncodeControls(DefaultQuantizerTable(), {}, 1, false, tooManyFields); },
         CodecText::ChangedFieldCount},
        {"field 0",
         [] {
             EncodeControls(DefaultQuantizerTable(), {}, 1, false, std::vector<std::uint32_t>{3, 0});
         },
         CodecText::ChangedFieldIndex},
        {"field 22", [] { EncodeControls(DefaultQuantizerTable(), {}, 1, false, std::vector<std::uint32_t>{22}); },
         CodecText::ChangedFieldIndex},
        {"NaN axis",
         [] {
             EncodeControls(DefaultQuantizerTable(), {0.0f, kNaN}, 1, true, {});
         },
         CodecText::NonFiniteQuantized},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(c.encode, ThrowsMessage<std::invalid_argument>(StrEq(CodecMessage(c.error)))) << c.name;
    }

    // The largest accepted values.
    EXPECT_EQ(EncodeChat(std::string(240, '~'), 6, 65535).size(), 1 + 4 + 2 + 241u);
    MarkerRecord largest = at(0, -32767.0f);
    largest.title.assign(128, 't');
    largest.comment.assign(512, 'c');
    EXPECT_NO_THROW(EncodeMarkerPlace(largest));
    // A delete sends an empty body whatever the record holds.
    EXPECT_NO_THROW(EncodeMarkerUpdate(at(0, kNaN), true));
}

// The batches of an id-batch message: tag and ids of each.
std::vector<std::vector<std::uint32_t>> ReadBatches(const Bytes& packet, std::uint32_t tag) {
    // Layout read back: opcode 16, one byte with the batch count, then for each batch the 32-bit
    // tag, a 3-bit id count and the 32-bit ids. ExpectEnd then allows only zero padding.
    EXPECT_EQ(packet.at(0), 16);
    BitReader reader(packet, 1);
    std::vector<std::vector<std::uint32_t>> batches(reader.ReadU8());
    for (auto& batch : batches) {
        EXPECT_EQ(reader.Read(32), tag);
        batch.resize(reader.Read(3));
        for (std::uint32_t& id : batch) id = reader.Read(32);
    }
    reader.ExpectEnd();
    return batches;
}

TEST(ClientEncodersTest, IdBatchesOfSeven) {
    std::vector<std::uint32_t> ids(255);
    std::iota(ids.begin(), ids.end(), 1000);
    const std::span<const std::uint32_t> all(ids);

    EXPECT_THAT(ReadBatches(EncodeIdBatches(7, all.first(1)), 7), ElementsAre(ElementsAre(1000)));
    const auto seven = ReadBatches(EncodeIdBatches(7, all.first(7)), 7);
    ASSERT_EQ(seven.size(), 1u);
    EXPECT_EQ(seven[0].size(), 7u);
    // Eight ids split into seven and one, and the all-ones tag passes through whole.
    const auto eight = ReadBatches(EncodeIdBatches(0xFFFFFFFF, all.first(8)), 0xFFFFFFFF);
    ASSERT_EQ(eight.size(), 2u);
    EXPECT_THAT(eight[1], ElementsAre(1007));

    // With a 3-bit count a batch holds at most seven ids, so 255 ids need 37 batches. The last
    // holds 255 - 36 × 7 = 3 ids, and joining all batches must give back every id in order.
    const auto most = ReadBatches(EncodeIdBatches(3, all), 3);
    ASSERT_EQ(most.size(), 37u);
    EXPECT_THAT(most.back(), ElementsAre(1252, 1253, 1254));
    std::vector<std::uint32_t> joined;
    for (const auto& batch : most) joined.insert(joined.end(), batch.begin(), batch.end());
    EXPECT_EQ(joined, ids);
}

TEST(ClientEncodersTest, ControlBytes) {
    client::ControlState controls{};
    controls[4] = 1.0f;
    controls[21] = kNaN;  // a switch: anything but 0 is on

    // Full form: fields 1, 2, 3 (16 zero bits each), field 4 (bit 48), field 5
    // and fields 6, 7 (16 zero bits each), switches 8..21 (field 21 is bit 110).
    Bytes full = {9, 1, 2, 3, 4, 0, 0, 0, 0};
    full.resize(9 + 14);
    full[9 + 6] = 0x80;
    full[9 + 13] = 0x02;
    EXPECT_EQ(EncodeControls(DefaultQuantizerTable(), controls, 0x01020304, true, {}), full);

    // The changed form lists each field as its index followed by its value, in the given order.
    // Here that is index 5 with a 16-bit zero, index 4 with one set bit, and index 21 with one set
    // bit; each index is 16 bits wide with the default table.
    const std::vector<std::uint32_t> listed = {5, 4, 21};
    EXPECT_THAT(EncodeControls(DefaultQuantizerTable(), controls, 0x01020304, false, listed),
                ElementsAre(10, 3, 1, 2, 3, 4, 0, 0, 0, 0, 0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x80, 0x0A, 0xC0));
    // Indices are as wide as the prefix_bits of quantiser 15.
    QuantizerTable narrow = DefaultQuantizerTable();
    narrow.entries[15].prefix_bits = 5;
    // With 5-bit indices the same list packs into 0x28 00 01 35 80: 00101, sixteen zeros, 00100,
    // 1, 10101, 1, then padding.
    EXPECT_THAT(EncodeControls(narrow, controls, 0x01020304, false, listed),
                ElementsAre(10, 3, 1, 2, 3, 4, 0, 0, 0, 0, 0x28, 0x00, 0x01, 0x35, 0x80));
    // An empty list sends only the header, with a count byte of 0.
    EXPECT_THAT(EncodeControls(DefaultQuantizerTable(), controls, 0x01020304, false, {}),
                ElementsAre(10, 0, 1, 2, 3, 4, 0, 0, 0, 0));
}

TEST(ClientEncodersTest, FullControlsCarryWhatQuantizeControlsPredicts) {
    QuantizerTable table = DefaultQuantizerTable();
    table.entries[11] = Quantizer{2, 12, 9, 1.0, 2.0};  // a prefixed axis quantiser from a server
    client::ControlState controls{};
    controls[0] = 1.0f;  // never sent
    controls[1] = 1.0f;
    controls[2] = -0.3f;
    controls[3] = 5000.0f;
    controls[5] = 0.75f;
    controls[6] = -1.0f;
    controls[7] = 0.001f;
    controls[9] = -1.0f;
    controls[14] = kNaN;
    controls[20] = 0.5f;
    // For the default table and for one with a prefixed axis quantiser, each field is read back
    // the way a receiver would. An axis goes through ReadQuantized, clamped to 0..1 for field 5
    // and -1..1 otherwise, and a switch is one bit. Each result must equal what QuantizeControls
    // predicts. Field 0 is not in the packet, so reading starts at field 1.
    for (const QuantizerTable& t : {DefaultQuantizerTable(), table}) {
        const client::ControlState expected = QuantizeControls(t, controls);
        const Bytes packet = EncodeControls(t, controls, 77, true, {});
        ASSERT_EQ(packet.at(0), 9);
        BitReader reader(packet, 1);
        EXPECT_EQ(reader.Read(32), 77u);
        EXPECT_EQ(reader.Read(32), 0u);
        for (std::size_t field = 1; field < client::kControlValueCount; ++field) {
            const std::optional<std::size_t> axis = ControlAxisQuantizer(field);
            const float sent = axis ? std::clamp(reader.ReadQuantized(t[*axis]), field == 5 ? 0.0f : -1.0f, 1.0f)
                                    : static_cast<float>(reader.Read(1));
            EXPECT_EQ(sent, expected[field]) << field;
        }
        reader.ExpectEnd();
    }
}

TEST(ClientEncodersTest, StreamSetupAnnouncesTheOrderedOpcodes) {
    const Bytes packet = EncodeStreamSetup(123456);
    // The server's stream table has the same layout, so the decoder reads it back.
    Decoder decoder;
    // The setup reuses the server's stream-table layout, so decoding must give 123456, a zero
    // second value, one group of the ten ordered opcodes, and mode 3 for each.
    const StreamTable table = std::get<StreamTable>(decoder.Decode(packet).message);
    EXPECT_EQ(table.first_value, 123456u);
    EXPECT_EQ(table.second_value, 0u);
    ASSERT_EQ(table.groups.size(), 1u);
    EXPECT_THAT(table.groups[0], ElementsAre(32, 37, 38, 43, 46, 51, 59, 66, 71, 73));
    ASSERT_EQ(table.modes.size(), 10u);
    for (std::size_t i = 0; i < table.modes.size(); ++i) {
        EXPECT_EQ(table.modes[i].opcode, OrderedClientOpcodes()[i]);
        EXPECT_EQ(table.modes[i].mode, 3);
    }
    // Starting at byte 13 skips the table fields and reads the counted string that follows them.
    BitReader reader(packet, 13);
    EXPECT_EQ(reader.ReadString(), client::ProtectedTextString(474));
}

}  // namespace
}  // namespace quarrix::server::protocol
