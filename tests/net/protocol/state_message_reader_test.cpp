/*
 * Tests the state-message reader through a fixture whose Decoder has first decoded the sample
 * session settings, because weapon data is refused until settings are known. Helpers build
 * opcode-14 updates bit by bit: a 32-bit sequence, an own-vehicle flag with an optional block, an
 * 8-bit record count, and optionally one record with id 42, a 10-bit mask and a 16-bit selector.
 * The tests cover the optional long form after the header, weapon-set checks, set rows without
 * counted slots, how the group selector picks quantizer entries, settings that are adopted only
 * when they decode in full, the support-jet list bound, and how mask bits map to counted slots.
 */
#include "net/protocol/state_message_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/decoder.h"
#include "support/server_message_samples.h"
#include "support/server_message_writer.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BuildPacket;
using test::WriteServerMessage;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Decodes with the sample settings in force.
class StateMessageTest : public ::testing::Test {
protected:
    // The constructor body runs after both members exist, so decoder_ already holds the sample
    // settings when each test starts.
    StateMessageTest() : settings_(test::SampleSessionSettings()) { decoder_.Decode(WriteServerMessage(settings_)); }

    Packet Decode(const Bytes& packet) { return decoder_.Decode(packet); }

    // The default table; tests that need other quantizers decode a table packet into decoder_.
    const QuantizerTable& Table() const { return DefaultQuantizerTable(); }

    Decoder decoder_;
    const SessionSettings settings_;
};

// Opcode 14: sequence, no own-vehicle block, no sub-records, then `fill`.
Bytes UpdateThen(const std::function<void(BitWriter&)>& fill) {
    // 32 + 1 + 8 = 41 header bits: sequence 1, own-vehicle flag clear, zero records.
    return BuildPacket(14, [&](BitWriter& w) {
        w.Write(1, 32);
        w.Write(0, 1);
        w.Write(0, 8);
        fill(w);
    });
}

// Opcode 14 without an own-vehicle block and with one sub-record: id 42, the
// mask and group selector, then `fields`.
Bytes OneRecordUpdate(std::uint32_t mask, std::uint32_t selector, const std::function<void(BitWriter&)>& fields) {
    // Id 42 in 32 bits and a clear 1-bit flag, then the 10-bit mask and the 16-bit selector.
    return BuildPacket(14, [&](BitWriter& w) {
        w.Write(1, 32);
        w.Write(0, 1);
        w.Write(1, 8);
        w.Write(42, 32);
        w.Write(0, 1);
        w.Write(mask, 10);
        w.Write(selector, 16);
        fields(w);
    });
}

// A sub-record holding only a weapon block that names the set.
Bytes WeaponUpdate(std::uint32_t weaponSet) {
    // The set is written in 5 bits, so values up to 31 can be sent.
    return OneRecordUpdate(kEntityWeapons, 0, [&](BitWriter& w) { w.Write(weaponSet, 5); });
}

// Opcode 14 whose own-vehicle block names the weapon set (health and energy 0).
Bytes OwnBlockUpdate(std::uint32_t weaponSet) {
    // Own-vehicle flag set, the 5-bit set, two 10-bit zeros, then a record count of 0.
    return BuildPacket(14, [&](BitWriter& w) {
        w.Write(1, 32);
        w.Write(1, 1);
        w.Write(weaponSet, 5);
        w.Write(0, 10);
        w.Write(0, 10);
        w.Write(0, 8);
    });
}

TEST_F(StateMessageTest, LongFormFollowsOnlyWhenAWholeOneFits) {
    // 41 bits of header: 127 more bits cannot hold a long form and are a bad tail.
    const Bytes short127 = UpdateThen([](BitWriter& w) {
        // 31 + 3 * 32 = 127 bits, one short of the four 32-bit words a long form needs.
        w.Write(0, 31);
        for (int i = 0; i < 3; ++i) w.Write(0, 32);
    });
    EXPECT_THAT([&] { Decode(short127); }, ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::PacketTail))));
    const auto longForm = [](std::uint32_t magic) {
        return UpdateThen([=](BitWriter& w) {
            w.Write(magic, 32);
            w.Write(1000, 32);
            w.Write(0xFFFFFFFE, 32);
            w.Write(990, 32);
        });
    };
    const Update update = std::get<Update>(Decode(longForm(0x51505231)).message);
    EXPECT_EQ(update.server_tick, 1000u);
    // 0xFFFFFFFE read as a signed value gives -2.
    EXPECT_EQ(update.acknowledged_control_sequence, -2);
    EXPECT_EQ(update.acknowledged_control_tick, 990u);
    EXPECT_FALSE(update.leading_value.has_value());
    // A first word one off from the accepted value is refused, not treated as something else.
    EXPECT_THAT([&] { Decode(longForm(0x51505232)); },
                ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::UpdateMagic))));
}

TEST_F(StateMessageTest, WeaponDataNeedsAValidSetAndSettings) {
    const std::string range = CodecMessage(CodecText::WeaponSlotRange);
    const std::string noSettings = CodecMessage(CodecText::WeaponDataBeforeSettings);
    // Set 4 is refused in a record, set 31 in the own-vehicle block, and set 4 in an own spawn
    // written with the sample table and settings.
    EXPECT_THAT([&] { Decode(WeaponUpdate(4)); }, ThrowsMessage<DecodeError>(StrEq(range)));
    EXPECT_THAT([&] { Decode(OwnBlockUpdate(31)); }, ThrowsMessage<DecodeError>(StrEq(range)));
    const OwnSpawn spawn{.own_vehicle = {.present = true, .weapon_set = 4}};
    EXPECT_THAT([&] { Decode(WriteServerMessage(spawn, Table(), &settings_)); },
                ThrowsMessage<DecodeError>(StrEq(range)));

    // A decoder that has never seen settings refuses even set 0, with its own message.
    Decoder fresh;
    EXPECT_THAT([&] { fresh.Decode(WeaponUpdate(0)); }, ThrowsMessage<DecodeError>(StrEq(noSettings)));
    EXPECT_THAT([&] { fresh.Decode(OwnBlockUpdate(0)); }, ThrowsMessage<DecodeError>(StrEq(noSettings)));
}

TEST_F(StateMessageTest, SetWithoutCountedSlotsReadsEmptyMasks) {
    // Set 3 has one available slot without any of row bytes 1..4: after the set
    // nothing more is read.
    const Update update = std::get<Update>(Decode(WeaponUpdate(3)).message);
    const EntityRecord& record = update.entities.at(0);
    EXPECT_EQ(record.weapon_set, 3);
    EXPECT_EQ(record.slot_set, 0u);
    EXPECT_EQ(record.slot_mask, 0u);
    EXPECT_FALSE(record.wide_value.has_value());
    for (const auto& value : record.slot_values) EXPECT_FALSE(value.has_value());
    // Fields that were never read keep -1.
    EXPECT_EQ(record.unit_kind, -1);
    EXPECT_EQ(record.cargo_value, -1);

    // Set 2 has its row bytes set but no available slot.
    EXPECT_EQ(std::get<Update>(Decode(WeaponUpdate(2)).message).entities.at(0).weapon_set, 2);
}

TEST_F(StateMessageTest, GroupSelectorPicksTheVectorQuantizers) {
    // Give each group a different position scale; selectors above 2 fall back
    // to group 0.
    QuantizerTable table = DefaultQuantizerTable();
    // Entries 16, 20 and 24 serve selectors 0, 1 and 2: selector 1 with code 1 reads x = 200.
    table.entries[16].max = 100.0;
    table.entries[20].max = 200.0;
    table.entries[24].max = 300.0;
    // Decoding the table packet replaces decoder_'s quantizers for every packet that follows.
    decoder_.Decode(WriteServerMessage(table));
    struct Case {
        std::uint32_t selector;
        float x;
    };
    for (const Case& c : {Case{0, 100.0f}, Case{1, 200.0f}, Case{2, 300.0f}, Case{3, 100.0f}, Case{7, 100.0f}}) {
        const Bytes packet = OneRecordUpdate(kEntityPosition, c.selector, [](BitWriter& w) {
            w.Write(3, 2);   // widest prefix
            w.Write(1, 16);  // code 1: the entry's max
            w.Write(0, 16);
            w.Write(0, 16);
        });
        const EntityRecord record = std::get<Update>(Decode(packet).message).entities.at(0);
        EXPECT_EQ(record.group_selector, c.selector);
        EXPECT_EQ(record.position->value[0], c.x) << c.selector;
        EXPECT_EQ(record.position->step[1], 0.0f);
    }
}

TEST_F(StateMessageTest, SettingsAreAdoptedOnlyWhenWhole) {
    SessionSettings other = settings_;
    other.weapon_slots[4].bytes[kSlotAvailable] = 0;
    // The one trailing zero byte makes the otherwise valid record fail after it has been parsed;
    // the earlier settings and slot states must stay in force.
    Bytes broken = WriteServerMessage(other);
    broken.push_back(0);
    EXPECT_THROW(Decode(broken), DecodeError);
    EXPECT_EQ(decoder_.Settings(), settings_);
    EXPECT_TRUE(decoder_.IsWeaponSlotEnabled(0, 4));

    // The same record without the extra byte is adopted, so slot 4 of set 0 now reads as disabled.
    Decode(WriteServerMessage(other));
    EXPECT_FALSE(decoder_.IsWeaponSlotEnabled(0, 4));
    EXPECT_TRUE(decoder_.IsWeaponSlotEnabled(0, 5));
    EXPECT_FALSE(decoder_.IsWeaponSlotEnabled(2, 0));
}

TEST_F(StateMessageTest, SupportJetListsHoldAtMost128Jets) {
    for (const int count : {128, 129, -1}) {
        SessionSettings s = settings_;
        // 128 builds a full list; 129 and -1 start from a one-jet list whose count is patched
        // below.
        s.support_jet_lists[2].jets.assign(count == 128 ? 128 : 1, SupportJetEntry{.flag = 1});
        Bytes packet = WriteServerMessage(s);
        if (count != 128) {
            // Patch the third list's count, counted from the end: its one jet
            // and trailing value, the empty fourth list, the 27 closing reals.
            const std::size_t listStart = packet.size() - (4 + 28 + 4) - (4 + 4) - 27 * 4;
            const auto raw = static_cast<std::uint32_t>(count);
            // Writes the count big-endian: -1 becomes FF FF FF FF, which must be refused rather
            // than wrap.
            for (int i = 0; i < 4; ++i) packet[listStart + i] = static_cast<std::uint8_t>(raw >> (24 - 8 * i));
            EXPECT_THAT([&] { Decode(packet); },
                        ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::BoundedCount))));
        } else {
            EXPECT_EQ(Decode(packet).Get<SessionSettings>().support_jet_lists[2].jets.size(), 128u);
        }
    }
}

// A mask bit belongs to the n-th counted slot of the set, not to the slot number. In set 0, slots
// 0..5 use bits 0..5, slot 6 is skipped, and slots 7..12 use bits 6..11, so slot 12 is 0x800.
// Uncounted slots, sets 2..4, slot 13 and absent settings all give false.
TEST(WeaponSlotSelectionTest, RawMaskBitsFollowTheCountedSlots) {
    const std::optional<SessionSettings> settings = test::SampleSessionSettings();
    struct Case {
        std::uint32_t set;
        std::uint32_t slot;
        std::uint32_t mask;
        bool selected;
    };
    // Set 0 counts every slot but 6, so slot 7 owns bit 6; set 1 counts 0..4.
    const Case cases[] = {
        {0, 0, 0b1, true},         {0, 5, 0b100000, true}, {0, 6, 0x1FFF, false}, {0, 7, 0b1000000, true},
        {0, 7, 0b10000000, false}, {0, 12, 0x800, true},   {1, 4, 0b10000, true}, {1, 5, 0x1FFF, false},
        {2, 0, 0x1FFF, false},     {3, 4, 0x1FFF, false},  {4, 0, 0x1FFF, false}, {0, 13, 0x1FFF, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWeaponSlotSelected(settings, c.set, c.slot, c.mask), c.selected)
            << "set " << c.set << " slot " << c.slot << " mask " << c.mask;
    }
    EXPECT_FALSE(IsWeaponSlotSelected(std::nullopt, 0, 0, 0x1FFF));
}

}  // namespace
}  // namespace quarrix::server::protocol
