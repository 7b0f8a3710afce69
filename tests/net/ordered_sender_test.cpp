#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/incoming_streams.h"
#include "net/ordered_sender.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/server_messages.h"

namespace quarrix::client::net {
namespace {

using server::protocol::DecodeError;
using Bytes = std::vector<std::uint8_t>;

std::uint16_t SequenceOf(const Bytes& record) {
    return static_cast<std::uint16_t>(record[1] << 8 | record[2]);
}

std::string ErrorOf(OrderedSender& sender, const Bytes& message) {
    try {
        sender.Enqueue(message);
    } catch (const DecodeError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(OrderedSender, SendsRecordsWithinTheWindowAndMovesOnWithAcknowledgements) {
    OrderedSender sender;
    for (std::uint8_t i = 0; i < 20; ++i) sender.Enqueue(Bytes{51, i, 0xEE});
    const std::vector<Bytes> first = sender.Tick(0);
    // Fifteen records before the first acknowledgement, starting at sequence 1.
    ASSERT_EQ(first.size(), 15u);
    EXPECT_EQ(first[0], (Bytes{51, 0, 1, 0, 7, 0, 0xEE}));
    EXPECT_EQ(SequenceOf(first[14]), 15);
    EXPECT_TRUE(sender.Tick(10).empty());
    EXPECT_EQ(sender.BacklogSize(), 5u);
    EXPECT_EQ(sender.InFlightCount(), 15u);

    // Acknowledgements must match opcode and sequence of a record in flight.
    EXPECT_FALSE(sender.Acknowledge(52, 1, 20));
    EXPECT_FALSE(sender.Acknowledge(51, 16, 20));
    EXPECT_FALSE(sender.Acknowledge(51, 65535, 20));
    EXPECT_TRUE(sender.Acknowledge(51, 1, 20));
    EXPECT_FALSE(sender.Acknowledge(51, 1, 20));

    // The oldest unacknowledged record is now 2: sequences up to 17 may go.
    const std::vector<Bytes> more = sender.Tick(30);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(SequenceOf(more[1]), 17);
}

// Acknowledgements may come in any order. When the last one to come back is
// an old record, the window must still open again.
TEST(OrderedSender, OldestRecordAcknowledgedLastDoesNotStallTheWindow) {
    OrderedSender sender;
    for (std::uint8_t i = 0; i < 40; ++i) sender.Enqueue(Bytes{51, i});
    ASSERT_EQ(sender.Tick(0).size(), 15u);  // 1..15
    for (std::uint16_t s = 2; s <= 15; ++s) ASSERT_TRUE(sender.Acknowledge(51, s, 5));
    ASSERT_EQ(sender.Tick(10).size(), 1u);  // 16: the window still counts from 1
    ASSERT_TRUE(sender.Acknowledge(51, 16, 15));
    ASSERT_TRUE(sender.Acknowledge(51, 1, 15));
    EXPECT_EQ(sender.InFlightCount(), 0u);
    const std::vector<Bytes> next = sender.Tick(20);
    ASSERT_EQ(next.size(), 15u);
    EXPECT_EQ(SequenceOf(next.front()), 17);
}

TEST(OrderedSender, RetransmitsOnTheDeadlineAndAdaptsTheTimeout) {
    OrderedSender sender;
    sender.Enqueue(Bytes{37, 1});
    const std::vector<Bytes> sent = sender.Tick(1000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sender.Tick(1499).empty());
    // At the deadline the record goes again, and the timeout grows:
    // (9 × 500 + 500 × 2.25) / 10 = 562.5.
    EXPECT_EQ(sender.Tick(1500), sent);
    EXPECT_EQ(sender.RetransmitTimeoutMs(), 562u);

    // A run of losses drives the timeout to 1000 and no further.
    std::uint64_t now = 1500;
    for (int i = 0; i < 20; ++i) {
        now += sender.RetransmitTimeoutMs();
        ASSERT_EQ(sender.Tick(now).size(), 1u);
        EXPECT_LE(sender.RetransmitTimeoutMs(), 1000u);
    }
    EXPECT_EQ(sender.RetransmitTimeoutMs(), 1000u);

    // Ten quick round trips of 100 ms: 150 each, raised to the 200 floor.
    EXPECT_TRUE(sender.Acknowledge(37, SequenceOf(sent[0]), now));
    for (int i = 0; i < 10; ++i) {
        sender.Enqueue(Bytes{37, 2});
        const std::vector<Bytes> records = sender.Tick(now);
        ASSERT_EQ(records.size(), 1u);
        now += 100;
        EXPECT_TRUE(sender.Acknowledge(37, SequenceOf(records[0]), now));
    }
    EXPECT_EQ(sender.RetransmitTimeoutMs(), 200u);
}

TEST(OrderedSender, RefusesOversizedMessagesAndAFullBacklog) {
    OrderedSender sender;
    EXPECT_EQ(ErrorOf(sender, Bytes(3069, 32)),
              "ordered UDP payload exceeds original client receive limit including framing");
    EXPECT_EQ(ErrorOf(sender, Bytes{}), "ordered UDP payload exceeds original client receive limit including framing");
    // The largest message fills a whole datagram.
    sender.Enqueue(Bytes(3068, 32));
    EXPECT_EQ(sender.Tick(0).front().size(), 3072u);
    for (int i = 1; i < 255; ++i) sender.Enqueue(Bytes{32});
    EXPECT_EQ(sender.BacklogSize() + sender.InFlightCount(), 255u);
    // At most 256 wait together: with 255 one more is taken, with 256 none.
    sender.Enqueue(Bytes{32});
    EXPECT_EQ(ErrorOf(sender, Bytes{32}), "ordered send backlog exceeded");
}

// The sender's records fed to a receiver across the whole sequence circle:
// after 65534 the wire sequence is 0, and 65535 is never used.
TEST(OrderedSender, SequenceWrapsPastTheReservedValue) {
    OrderedSender sender;
    IncomingStreams receiver = IncomingStreams::FromTable(server::protocol::StreamTable{0, 0, {}, {{71, 3}}});
    std::uint32_t delivered = 0;
    std::uint64_t now = 0;
    std::vector<std::uint16_t> around;
    for (std::uint32_t i = 0; i < 65540; ++i) {
        sender.Enqueue(Bytes{71, static_cast<std::uint8_t>(i)});
        for (const Bytes& record : sender.Tick(++now)) {
            const std::uint16_t sequence = SequenceOf(record);
            ASSERT_NE(sequence, 65535);
            if (i >= 65532) around.push_back(sequence);
            const ReceiveResult result = receiver.ReceiveReliable(record);
            for (const Bytes& released : result.released) {
                ASSERT_EQ(released[5], static_cast<std::uint8_t>(delivered));
                ++delivered;
            }
            ASSERT_TRUE(result.acknowledge);
            ASSERT_TRUE(sender.Acknowledge(71, sequence, now));
        }
    }
    EXPECT_EQ(delivered, 65540u);
    EXPECT_EQ(around, (std::vector<std::uint16_t>{65533, 65534, 0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace quarrix::client::net
