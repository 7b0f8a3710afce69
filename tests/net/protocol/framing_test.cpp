/*
 * Checks the TCP and UDP size rules in the framing helpers. FrameTcpPayload puts a two-byte
 * big-endian length in front of a payload, and that length counts its own two bytes.
 * ExtractTcpFrame takes one whole frame off the front of a receive buffer. It returns false while
 * the frame is incomplete and throws as soon as the header shows a bad length. CheckDatagramSize
 * limits UDP datagrams to 1..3072 bytes.
 */
#include "net/protocol/framing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The thrown texts are matched exactly, so these strings must stay in step with the framing code.
constexpr const char* kPayloadLimit =
    "TCP payload exceeds original client receive limit (10240 bytes) or is empty";
constexpr const char* kDatagramLimit =
    "UDP datagram exceeds original client receive limit (3072 bytes) or is empty";
constexpr const char* kFrameLimit = "TCP frame length is outside the original receive limit";

TEST(FramingTest, FramesPayloadsWithTheirLength) {
    // The length counts the header, so a 1-byte payload gets the length 1 + 2 = 3.
    EXPECT_THAT(FrameTcpPayload(Bytes{0x41}), ElementsAre(0x00, 0x03, 0x41));
    const Bytes largest = FrameTcpPayload(Bytes(10240, 7));
    ASSERT_EQ(largest.size(), 10242u);
    // The largest payload is 10240 bytes, and 10240 + 2 = 10242 = 0x2802.
    EXPECT_EQ(largest[0], 0x28);
    EXPECT_EQ(largest[1], 0x02);
    EXPECT_EQ(largest.back(), 7);

    EXPECT_THAT([] { FrameTcpPayload(Bytes(10241, 7)); }, ThrowsMessage<PacketSizeError>(StrEq(kPayloadLimit)));
    // Empty payloads and payloads one byte over the limit fail with the same message.
    EXPECT_THAT([] { FrameTcpPayload(Bytes{}); }, ThrowsMessage<PacketSizeError>(StrEq(kPayloadLimit)));
}

TEST(FramingTest, RefusesFrameLengthsAsSoonAsTheyArrive) {
    // A length of 2 would frame an empty payload. 0x2803 = 10243 is one past the largest frame,
    // and 0 is shorter than the header. The third buffer shows that the refusal does not wait for
    // payload bytes.
    for (const Bytes& start : {Bytes{0x00, 0x02}, Bytes{0x28, 0x03}, Bytes{0x00, 0x00, 0x41}}) {
        Bytes buffer = start;
        Bytes payload{9};
        EXPECT_THAT([&] { ExtractTcpFrame(buffer, payload); }, ThrowsMessage<DecodeError>(StrEq(kFrameLimit)));
        // A refusal leaves both the buffer and the payload untouched.
        EXPECT_EQ(buffer, start);
        EXPECT_EQ(payload, Bytes{9});
    }
}

TEST(FramingTest, WaitsForWholeFrames) {
    Bytes buffer;
    Bytes payload;
    for (const std::uint8_t byte : {0x00, 0x05, 0x41, 0x42}) {
        buffer.push_back(byte);
        const Bytes before = buffer;
        // The header 0x0005 asks for three payload bytes. Until all of them arrive, nothing is
        // consumed.
        EXPECT_FALSE(ExtractTcpFrame(buffer, payload));
        EXPECT_EQ(buffer, before);
    }
    buffer.push_back(0x43);
    EXPECT_TRUE(ExtractTcpFrame(buffer, payload));
    EXPECT_THAT(payload, ElementsAre(0x41, 0x42, 0x43));
    // The finished frame, header included, is removed from the buffer.
    EXPECT_TRUE(buffer.empty());

    Bytes largest{0x28, 0x02};
    largest.resize(10242, 1);
    EXPECT_TRUE(ExtractTcpFrame(largest, payload));
    EXPECT_EQ(payload.size(), 10240u);
}

TEST(FramingTest, TakesFramesOffTheFrontInOrder) {
    // Two whole frames, of lengths 3 and 4, followed by one byte of a third.
    Bytes buffer{0x00, 0x03, 0x0B, 0x00, 0x04, 0x16, 0x17, 0x00};
    Bytes payload;
    ASSERT_TRUE(ExtractTcpFrame(buffer, payload));
    EXPECT_THAT(payload, ElementsAre(0x0B));
    ASSERT_TRUE(ExtractTcpFrame(buffer, payload));
    EXPECT_THAT(payload, ElementsAre(0x16, 0x17));
    EXPECT_THAT(buffer, ElementsAre(0x00));  // the start of a third frame stays
    EXPECT_FALSE(ExtractTcpFrame(buffer, payload));
}

TEST(FramingTest, DatagramSizes) {
    EXPECT_NO_THROW(CheckDatagramSize(1));
    EXPECT_NO_THROW(CheckDatagramSize(3072));
    // Both ends of the 1..3072 range are checked: zero and 3073 are refused with the same text.
    EXPECT_THAT([] { CheckDatagramSize(0); }, ThrowsMessage<PacketSizeError>(StrEq(kDatagramLimit)));
    EXPECT_THAT([] { CheckDatagramSize(3073); }, ThrowsMessage<PacketSizeError>(StrEq(kDatagramLimit)));
}

}  // namespace
}  // namespace quarrix::server::protocol
