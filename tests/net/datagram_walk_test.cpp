/*
 * Checks how WalkDatagram splits one datagram into its parts and reports them to a
 * DatagramWalkHandler as acknowledgements to send, messages to handle and stream markers. Each
 * test joins parts built by the test writers, walks them through the fixture's IncomingStreams and
 * compares the Trace that results. A DecodeError's text becomes the walk's result, so a malformed
 * part can be checked together with the events recorded before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/datagram_walk.h"
#include "net/net_text.h"
#include "net/protocol/codec_error.h"
#include "stream_test_writers.h"

namespace quarrix::client::net {
namespace {

using server::protocol::DecodeError;
using test::Joined;
using test::Marker;
using test::Record;
using Bytes = std::vector<std::uint8_t>;

// Everything the walk handed over, as one trace of events.
struct Trace final : DatagramWalkHandler {
    // Acknowledgements are moved in and kept in the order the walk sends them.
    void SendAcknowledgement(Bytes acknowledgement) override { acknowledgements.push_back(std::move(acknowledgement)); }
    void HandleMessage(std::span<const std::uint8_t> message) override {
        // The span only views memory the walk owns, so the bytes are copied to outlive the call.
        messages.emplace_back(message.begin(), message.end());
    }
    // Only the marker's opcode byte is kept, such as 4 for a sequenced position or 1 for an empty
    // record.
    void StreamMarker(std::uint8_t opcode) override { markers.push_back(opcode); }

    std::vector<Bytes> acknowledgements;
    std::vector<Bytes> messages;
    std::vector<std::uint8_t> markers;
};

class DatagramWalkTest : public ::testing::Test {
protected:
    // Opcode 40 ordered, 41 sequenced.
    IncomingStreams streams = IncomingStreams::FromTable(server::protocol::StreamTable{0, 0, {}, {{40, 3}, {41, 1}}});
    Trace trace;

    // An empty string means the walk finished; anything already handed to the trace before a throw
    // stays there.
    std::string Walk(const Bytes& datagram) {
        try {
            WalkDatagram(streams, datagram, trace);
        } catch (const DecodeError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(DatagramWalkTest, RecordPositionAndMessageInOneDatagram) {
    // The record's opcode leads its message and its sequence bytes are dropped, so Record(40, 1,
    // {A1, A2}) arrives as {40, A1, A2]; the marker moves group 41 and yields no message.
    const Bytes datagram = Joined({Record(40, 1, {0xA1, 0xA2}), Marker(4, 41, 300), Bytes{60, 1, 2, 3}});
    EXPECT_EQ(Walk(datagram), "");
    // Only the reliable record is acknowledged; the position marker gets none.
    EXPECT_EQ(trace.acknowledgements, std::vector<Bytes>{MakeAcknowledgement(40, 1)});
    EXPECT_EQ(trace.messages, (std::vector<Bytes>{{40, 0xA1, 0xA2}, {60, 1, 2, 3}}));
    EXPECT_EQ(trace.markers, std::vector<std::uint8_t>{4});
    EXPECT_EQ(streams.GroupOf(41)->next, 300u);
}

TEST_F(DatagramWalkTest, MessagesOfKnownLengthLetTheWalkGoOn) {
    const Bytes datagram = Joined({
        Bytes{2, 1, 40, 0, 9},                    // stream control kind 1: 5 bytes
        Bytes{2, 0, 0, 0, 0, 1},                  // kind 0: 6 bytes
        Bytes{2, 2, 0, 0, 0, 1, 40, 0, 3},        // kind 2: 9 bytes
        Bytes{77},                                // one byte
        Marker(1, 40, 1),                         // empty record: acknowledged, releases nothing
        Record(40, 2, {5}), Bytes{99, 4, 1, 77},  // anything else runs to the end
    });
    EXPECT_EQ(Walk(datagram), "");
    EXPECT_EQ(trace.messages,
              (std::vector<Bytes>{
                  {2, 1, 40, 0, 9}, {2, 0, 0, 0, 0, 1}, {2, 2, 0, 0, 0, 1, 40, 0, 3}, {77}, {40, 5}, {99, 4, 1, 77}}));
    // The empty record fills sequence 1, so record 2 is released at once as {40, 5} and both are
    // acknowledged.
    EXPECT_EQ(trace.acknowledgements, (std::vector<Bytes>{MakeAcknowledgement(40, 1), MakeAcknowledgement(40, 2)}));
    EXPECT_EQ(trace.markers, std::vector<std::uint8_t>{1});
}

TEST_F(DatagramWalkTest, MalformedPartsStopTheWalkAndKeepWhatCameBefore) {
    const Bytes good = Record(40, 1, {7});
    const std::pair<Bytes, NetText> cases[] = {
        {Bytes{40, 0, 2, 0}, NetText::ReliableHeaderTruncated},
        {Bytes{40, 0, 2, 0, 4}, NetText::ReliableLengthInvalid},
        {Bytes{40, 0, 2, 0, 9, 1}, NetText::ReliableLengthInvalid},
        {Bytes{1, 40, 0}, NetText::EmptyRecordTruncated},
        {Bytes{4, 41, 0}, NetText::SequencedPositionTruncated},
        {Bytes{2}, NetText::StreamControlTruncated},
        {Bytes{2, 3, 0, 0, 0, 0}, NetText::UnreliableLengthInvalid},
        {Bytes{2, 2, 0, 0}, NetText::UnreliableLengthInvalid},
    };
    for (const auto& [bad, text] : cases) {
        // Streams and trace start over for each case, because a second walk of record 40/1 would
        // be a repeat and release nothing.
        streams = IncomingStreams::FromTable(server::protocol::StreamTable{0, 0, {}, {{40, 3}, {41, 1}}});
        trace = Trace{};
        // The good record is walked before the bad part, so its message and acknowledgement must
        // survive the error.
        EXPECT_EQ(Walk(Joined({good, bad})), NetMessage(text));
        EXPECT_EQ(trace.messages, std::vector<Bytes>{Bytes({40, 7})});
        EXPECT_EQ(trace.acknowledgements.size(), 1u);
    }
    // A record the stream layer refuses ends the walk the same way.
    EXPECT_EQ(Walk(Record(40, 65535)), "reserved reliable sequence");
}

}  // namespace
}  // namespace quarrix::client::net
