#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/incoming_streams.h"
#include "net/net_text.h"
#include "net/protocol/codec_error.h"
#include "stream_test_writers.h"

namespace quarrix::client::net {
namespace {

using server::protocol::DecodeError;
using server::protocol::StreamTable;
using test::Record;
using Bytes = std::vector<std::uint8_t>;

// The sequences of the released records, in order.
std::vector<std::uint16_t> Sequences(const ReceiveResult& result) {
    std::vector<std::uint16_t> sequences;
    for (const Bytes& record : result.released)
        sequences.push_back(static_cast<std::uint16_t>(record[1] << 8 | record[2]));
    return sequences;
}

std::string ErrorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DecodeError& error) {
        return error.what();
    }
    return "(no DecodeError)";
}

// Opcode 40 ordered, 41 sequenced, 42 and 43 share one ordered group.
IncomingStreams Configured() {
    StreamTable table;
    table.groups = {{42, 43}};
    table.modes = {{40, 3}, {41, 1}, {42, 3}};
    return IncomingStreams::FromTable(table);
}

struct ClassifyCase {
    std::uint16_t sequence;
    std::uint32_t next;
    std::uint32_t window;
    SequencePlace place;
    std::uint32_t absolute;
};

TEST(ClassifySequence, PlacesWireSequencesAroundTheWindow) {
    const ClassifyCase cases[] = {
        {1, 1, 16, SequencePlace::InWindow, 1},
        {16, 1, 16, SequencePlace::InWindow, 16},
        {17, 1, 16, SequencePlace::Ahead, 0},  // just beyond the window
        {0, 1, 16, SequencePlace::Behind, 0},
        {32774, 1, 16, SequencePlace::Ahead, 0},  // last of the half circle ahead
        {32775, 1, 16, SequencePlace::Behind, 0},
        // The window's middle past 32766: the half circle ahead wraps.
        {39999, 40000, 16, SequencePlace::Behind, 0},
        {7241, 40000, 16, SequencePlace::Ahead, 0},
        {7242, 40000, 16, SequencePlace::Behind, 0},
        {40016, 40000, 16, SequencePlace::Ahead, 0},
        // A window that wraps past 65534: wire 0 follows 65534.
        {65534, 65530, 16, SequencePlace::InWindow, 65534},
        {0, 65530, 16, SequencePlace::InWindow, 65535},
        {10, 65530, 16, SequencePlace::InWindow, 65545},
        {11, 65530, 16, SequencePlace::Ahead, 0},
        {65529, 65530, 16, SequencePlace::Behind, 0},
        // Absolute counts beyond one turn of the wire sequence.
        {5, 65535 + 5, 5, SequencePlace::InWindow, 65540},
    };
    for (const ClassifyCase& c : cases) {
        const SequenceClass got = ClassifySequence(c.sequence, c.next, c.window);
        EXPECT_EQ(got.place, c.place) << c.sequence << " against " << c.next;
        if (c.place == SequencePlace::InWindow) {
            EXPECT_EQ(got.absolute, c.absolute) << c.sequence;
        }
    }
}

TEST(IncomingStreams, OrderedRecordsAreReleasedOnceAndInOrder) {
    IncomingStreams streams = Configured();
    EXPECT_EQ(Sequences(streams.ReceiveReliable(Record(40, 1, {0xAA}))), std::vector<std::uint16_t>{1});

    // 3 and 4 wait for 2.
    for (std::uint16_t early : {3, 4}) {
        const ReceiveResult held = streams.ReceiveReliable(Record(40, early));
        EXPECT_TRUE(held.acknowledge);
        EXPECT_TRUE(held.released.empty());
    }
    const ReceiveResult repeatEarly = streams.ReceiveReliable(Record(40, 3));
    EXPECT_TRUE(repeatEarly.acknowledge);
    EXPECT_TRUE(repeatEarly.released.empty());
    EXPECT_EQ(Sequences(streams.ReceiveReliable(Record(40, 2))), (std::vector<std::uint16_t>{2, 3, 4}));

    // A repeat is acknowledged again but not released twice.
    const ReceiveResult repeat = streams.ReceiveReliable(Record(40, 2));
    EXPECT_TRUE(repeat.acknowledge);
    EXPECT_TRUE(repeat.released.empty());

    // Just beyond the window (next is 5, window 16): dropped unacknowledged,
    // and taken when the server sends it again after the window moved on.
    const ReceiveResult beyond = streams.ReceiveReliable(Record(40, 21));
    EXPECT_FALSE(beyond.acknowledge);
    EXPECT_TRUE(beyond.released.empty());
    for (std::uint16_t s = 5; s <= 20; ++s) streams.ReceiveReliable(Record(40, s));
    EXPECT_EQ(Sequences(streams.ReceiveReliable(Record(40, 21))), std::vector<std::uint16_t>{21});
    EXPECT_EQ(streams.GroupOf(40)->next, 22u);
}

TEST(IncomingStreams, EmptyRecordMarkerFillsTheGapWithoutARelease) {
    IncomingStreams streams = Configured();
    streams.ReceiveReliable(Record(40, 1));
    streams.ReceiveReliable(Record(40, 3));
    streams.ReceiveReliable(Record(40, 4));
    const ReceiveResult filled = streams.ReceiveEmptyRecord(40, 2);
    EXPECT_TRUE(filled.acknowledge);
    EXPECT_EQ(Sequences(filled), (std::vector<std::uint16_t>{3, 4}));

    // A marker ahead of the next record is held; the record that later comes
    // for the same place does not replace it.
    streams.ReceiveEmptyRecord(40, 6);
    streams.ReceiveReliable(Record(40, 6));
    EXPECT_EQ(Sequences(streams.ReceiveReliable(Record(40, 5))), std::vector<std::uint16_t>{5});
    EXPECT_EQ(streams.GroupOf(40)->next, 7u);

    // Markers for other groups or the reserved sequence change nothing but
    // are still acknowledged.
    for (const auto& [opcode, sequence] : {std::pair<std::uint8_t, std::uint16_t>{41, 1}, {40, 65535}, {90, 1}}) {
        EXPECT_TRUE(streams.ReceiveEmptyRecord(opcode, sequence).acknowledge);
    }
    EXPECT_EQ(streams.GroupOf(40)->next, 7u);
    EXPECT_EQ(streams.GroupOf(41)->next, 1u);
}

TEST(IncomingStreams, SequencedKeepsOnlyNewerRecords) {
    IncomingStreams streams = Configured();
    EXPECT_EQ(Sequences(streams.ReceiveReliable(Record(41, 3))), std::vector<std::uint16_t>{3});
    for (std::uint16_t stale : {3, 2}) {
        const ReceiveResult result = streams.ReceiveReliable(Record(41, stale));
        EXPECT_FALSE(result.acknowledge) << stale;
        EXPECT_TRUE(result.released.empty()) << stale;
    }
    // Too far ahead (window 5) is not taken either.
    EXPECT_FALSE(streams.ReceiveReliable(Record(41, 9)).acknowledge);

    // A position message moves the group on; ordered groups ignore it.
    streams.SetSequencedPosition(41, 100);
    EXPECT_EQ(Sequences(streams.ReceiveReliable(Record(41, 102))), std::vector<std::uint16_t>{102});
    streams.SetSequencedPosition(41, 65535);
    streams.SetSequencedPosition(40, 100);
    EXPECT_EQ(streams.GroupOf(41)->next, 103u);
    EXPECT_EQ(streams.GroupOf(40)->next, 1u);
}

TEST(IncomingStreams, GroupedOpcodesShareOneSequence) {
    IncomingStreams streams = Configured();
    EXPECT_EQ(streams.ModeOf(43), StreamMode::Ordered);
    streams.ReceiveReliable(Record(43, 2, {7}));
    const ReceiveResult result = streams.ReceiveReliable(Record(42, 1, {6}));
    ASSERT_EQ(result.released.size(), 2u);
    EXPECT_EQ(RecordMessage(result.released[0]), (Bytes{42, 6}));
    EXPECT_EQ(RecordMessage(result.released[1]), (Bytes{43, 7}));
}

TEST(IncomingStreams, RefusesMalformedRecords) {
    IncomingStreams streams = Configured();
    Bytes wrongLength = Record(40, 1, {1, 2});
    wrongLength[4] = 8;
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes{40, 0, 1, 0}, "invalid incoming reliable record"}, {Record(87, 1), "invalid incoming reliable record"},
        {Record(40, 65535), "reserved reliable sequence"},        {wrongLength, "invalid incoming reliable length"},
        {Record(50, 1), "unsupported incoming reliable mode"},
    };
    for (const auto& [record, message] : cases) {
        EXPECT_EQ(ErrorOf([&] { streams.ReceiveReliable(record); }), message);
    }
    EXPECT_EQ(streams.GroupOf(40)->next, 1u);
}

TEST(IncomingStreams, TableIsCheckedWholeBeforeUse) {
    const std::string twice = NetMessage(NetText::StreamGroupTwice);
    const std::string refused = NetMessage(NetText::StreamModeRefused);
    const std::pair<StreamTable, std::string> cases[] = {
        {StreamTable{0, 0, {}, {{3, 1}}}, refused},            // stream control opcode made reliable
        {StreamTable{0, 0, {}, {{40, 2}}}, refused},           // mode 2
        {StreamTable{0, 0, {}, {{40, 3}, {40, 1}}}, refused},  // one opcode, two modes
        {StreamTable{0, 0, {{40, 41}, {42, 41}}, {}}, twice},  // one opcode, two groups
        {StreamTable{0, 0, {{40, 87}}, {}}, "invalid stream group opcode"},
        {StreamTable{0, 0, {}, {{87, 3}}}, "invalid incoming stream configuration"},
    };
    for (const auto& [table, message] : cases) {
        EXPECT_EQ(ErrorOf([&] { IncomingStreams::FromTable(table); }), message);
    }
    // What is allowed: mode 0 on a control opcode, an opcode repeated in its own group.
    const IncomingStreams streams = IncomingStreams::FromTable(StreamTable{0, 0, {{40, 40, 44}}, {{3, 0}, {44, 3}}});
    EXPECT_EQ(streams.ModeOf(40), StreamMode::Ordered);
    EXPECT_EQ(streams.GroupOf(40)->window, 16u);
    EXPECT_EQ(streams.ModeOf(3), StreamMode::Unreliable);
    EXPECT_EQ(streams.ModeOf(200), StreamMode::Unreliable);

    // Before any table nothing is reliable.
    IncomingStreams fresh;
    EXPECT_EQ(ErrorOf([&] { fresh.ReceiveReliable(Record(40, 1)); }), "unsupported incoming reliable mode");
    EXPECT_EQ(ErrorOf([&] { fresh.SetMode(40, 3, 17); }), "invalid incoming stream configuration");
    EXPECT_EQ(ErrorOf([&] { fresh.SetMode(40, 4, 16); }), "invalid incoming stream configuration");
}

TEST(IncomingStreams, AcknowledgementIsAFiveByteStreamControl) {
    EXPECT_EQ(MakeAcknowledgement(40, 0x1234), (Bytes{2, 1, 40, 0x12, 0x34}));
}

}  // namespace
}  // namespace quarrix::client::net
