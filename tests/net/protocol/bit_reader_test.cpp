/*
 * Checks the bit reader that decodes server packets. Fields are taken most significant bit first.
 * Reads past the input, oversized counts and bad strings throw DecodeError with fixed texts, and
 * only zero padding may follow the last field. Counted builds the 16-bit big-endian length prefix
 * that strings use, and the quantized cases build their input with BitWriter, so reader and writer
 * must agree on one bit layout.
 */
#include "net/protocol/bit_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/quantizer.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::string Text(CodecText text) { return CodecMessage(text); }

// The bytes of a 16-bit count followed by the given bytes.
Bytes Counted(std::uint16_t count, const Bytes& bytes) {
    // The count is passed apart from the bytes, so a test can declare more bytes than it supplies,
    // as Counted(3, {'A', 'B'}) does.
    Bytes out(bytes.size() + 2);
    out[0] = static_cast<std::uint8_t>(count >> 8);
    out[1] = static_cast<std::uint8_t>(count);
    std::copy(bytes.begin(), bytes.end(), out.begin() + 2);
    return out;
}

Bytes CountedText(const std::string& text) {
    return Counted(static_cast<std::uint16_t>(text.size()), Bytes(text.begin(), text.end()));
}

// Trace: 0xB1 is 10110001, so five bits give 10110 and three give 001. The single bit is the top
// of 0xC4, and the 32 bits are its low seven bits, 0xD5, 0xE6, 0xF7 and the top bit of 0x80. That
// uses 41 of 48 bits and leaves 7.
TEST(BitReaderTest, ReadsFieldsMostSignificantBitFirst) {
    const Bytes bytes{0xB1, 0xC4, 0xD5, 0xE6, 0xF7, 0x80};
    BitReader reader(bytes);
    EXPECT_EQ(reader.Read(5), 0b10110u);
    EXPECT_EQ(reader.Read(3), 0b001u);
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_EQ(reader.Read(1), 1u);
    EXPECT_EQ(reader.Read(32), 0x89ABCDEFu);
    EXPECT_EQ(reader.RemainingBits(), 7u);

    const Bytes signedBytes{0xFF, 0xFE, 0x7F, 0xFF};
    BitReader signedReader(signedBytes);
    EXPECT_EQ(signedReader.ReadS16(), -2);
    EXPECT_EQ(signedReader.ReadS16(), 32767);
}

TEST(BitReaderTest, FieldsNeverReachPastTheEnd) {
    const Bytes bytes(5, 0);
    BitReader reader(bytes);
    // A width above 32 is refused even though 40 bits remain. A reader started at byte 4 has only
    // 8 bits, so a 9-bit field throws.
    EXPECT_THAT([&] { reader.Read(33); }, ThrowsMessage<DecodeError>(StrEq(Text(CodecText::FieldPastEnd))));
    BitReader late(bytes, 4);
    EXPECT_THAT([&] { late.Read(9); }, ThrowsMessage<DecodeError>(StrEq("packet ended inside a field")));

    // An offset equal to the size is allowed and leaves nothing to read; one byte beyond it fails
    // in the constructor.
    BitReader empty(bytes, 5);
    EXPECT_EQ(empty.RemainingBits(), 0u);
    EXPECT_THAT([&] { BitReader(bytes, 6); }, ThrowsMessage<DecodeError>(StrEq("reader offset crosses input")));
}

TEST(BitReaderTest, BoundedCounts) {
    const Bytes bytes{0, 0, 0, 87, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 88};
    BitReader reader(bytes);
    // ReadBounded takes a 32-bit signed count and allows the limit itself: 87 passes, while
    // 0xFFFFFFFF, read as -1, and 88 both throw.
    EXPECT_EQ(reader.ReadBounded(87), 87u);
    EXPECT_THAT([&] { reader.ReadBounded(87); },  // -1 as a signed count
                ThrowsMessage<DecodeError>(StrEq(Text(CodecText::BoundedCount))));
    EXPECT_THAT([&] { reader.ReadBounded(87); }, ThrowsMessage<DecodeError>(StrEq(Text(CodecText::BoundedCount))));
}

TEST(BitReaderTest, FixedPoint) {
    const Bytes bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00,
                      0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    BitReader reader(bytes);
    // 16.16 values are signed 32-bit integers divided by 65536. 0x7FFFFFFF is the largest and
    // 0x80000000 is -32768. The vector then gives 1.5, -1 and 1/65536.
    EXPECT_THAT(reader.ReadFixed(), FloatEq(static_cast<float>(2147483647.0 / 65536.0)));
    EXPECT_THAT(reader.ReadFixed(), FloatEq(-32768.0f));
    EXPECT_THAT(reader.ReadFixedVector(), ElementsAre(1.5f, -1.0f, static_cast<float>(1.0 / 65536.0)));
}

TEST(BitReaderTest, Strings) {
    struct Case {
        Bytes bytes;
        std::string expected;
    };
    // Only a final zero byte is dropped, so {'A', 0, 0} keeps one NUL, while inner zeros and high
    // bytes stay. Each case must use up its whole input, and 4096 is the largest count accepted.
    const Case cases[] = {
        {Counted(0, {}), ""},
        {Counted(1, {0}), ""},
        {Counted(2, {'A', 'B'}), "AB"},  // no terminator needed
        {Counted(3, {'A', 0, 0}), std::string("A\0", 2)},
        {Counted(4, {0x80, 0, 0xFF, 0}), std::string("\x80\0\xFF", 3)},
        {Counted(4096, Bytes(4096, 'z')), std::string(4096, 'z')},
    };
    for (const Case& c : cases) {
        BitReader reader(c.bytes);
        EXPECT_EQ(reader.ReadString(), c.expected);
        EXPECT_EQ(reader.RemainingBits(), 0u);
    }
    // 4097 is over the limit, and a count of 3 over two bytes overruns the input; both are
    // reported as a bad length. A single byte cannot even hold the count, so that read fails with
    // the field text.
    for (const Bytes& bytes : {Counted(4097, Bytes(4097, 'z')), Counted(3, {'A', 'B'}), Bytes{0}}) {
        BitReader reader(bytes);
        const char* expected = bytes.size() == 1 ? "packet ended inside a field" : "invalid protocol string length";
        EXPECT_THAT([&] { reader.ReadString(); }, ThrowsMessage<DecodeError>(StrEq(expected)));
    }
}

TEST(BitReaderTest, DecimalStrings) {
    const std::pair<std::string, double> valid[] = {
        {"12.5", 12.5}, {" \t7", 7.0}, {"-1e3", -1000.0}, {"0x10", 16.0}, {std::string("6.3\0", 4), 6.3},
    };
    // EXPECT_EQ compares exactly, so each parse must land on the same double as the literal,
    // including hexadecimal and text with a final NUL.
    for (const auto& [text, value] : valid) {
        const Bytes bytes = CountedText(text);
        BitReader reader(bytes);
        EXPECT_EQ(reader.ReadDecimal(), value) << text;
    }
    for (const std::string text :
         {"", "abc", "1.5x", "7 ", "inf", "nan", "1e999", "-1e400", "--5", "+-5", "0x-1p3"}) {
        const Bytes bytes = CountedText(text);
        BitReader reader(bytes);
        EXPECT_THAT([&] { reader.ReadDecimal(); }, ThrowsMessage<DecodeError>(StrEq(Text(CodecText::DecimalValue))))
            << text;
    }
}

TEST(BitReaderTest, TailMayHoldOnlyZeroPadding) {
    struct Case {
        Bytes bytes;
        std::uint32_t consumedBits;
        bool valid;
    };
    // After the consumed bits, only zero bits inside the current byte may remain. 0x80 after one
    // bit leaves seven zeros and passes. A whole extra zero byte counts as a tail, and any set bit
    // left in 0xA1 or 0xFF is refused.
    const Case cases[] = {
        {{0x80}, 1, true},           // 7 zero bits
        {{0xA0}, 8, true},           // nothing left
        {{0xA0, 0x00}, 8, false},    // 8 zero bits
        {{0xA1}, 1, false},          // a set bit in the padding
        {{0xFF, 0x00}, 1, false},
    };
    for (const Case& c : cases) {
        BitReader reader(c.bytes);
        reader.Read(c.consumedBits);
        if (c.valid) {
            EXPECT_NO_THROW(reader.ExpectEnd());
        } else {
            EXPECT_THAT([&] { reader.ExpectEnd(); },
                        ThrowsMessage<DecodeError>(StrEq("unexpected packet tail or non-zero padding")));
        }
    }
}

TEST(BitReaderTest, QuantizedValueWithAndWithoutPrefix) {
    // The prefixed quantiser first reads a 2-bit prefix that widens its code: prefix 3 gives a
    // 16-bit code and prefix 0 a 13-bit one. The plain quantiser reads a single 16-bit code. In
    // the expected values, code 1 gives the positive end and an all-ones code the negative end.
    const Quantizer plain{16, 0, 16, 1000.0, 2000.0};
    const Quantizer prefixed{2, 16, 13, 8192.0, 16384.0};
    BitWriter writer;
    writer.Write(65535, 16);
    writer.Write(3, 2);  // prefix 3: a 16-bit code
    writer.Write(1, 16);
    writer.Write(0, 2);  // prefix 0: a 13-bit code
    writer.Write(8191, 13);
    const Bytes bytes = writer.Finish();
    BitReader reader(bytes);
    EXPECT_THAT(reader.ReadQuantized(plain), FloatEq(-1000.0f));
    EXPECT_THAT(reader.ReadQuantized(prefixed), FloatEq(8192.0f));
    EXPECT_THAT(reader.ReadQuantized(prefixed), FloatEq(-8192.0f));
}

// One 2-bit prefix, here 1, sets a 14-bit width for all three codes. The step output is range over
// 16382 for the axes with non-zero codes and 0 for the axis whose code is 0.
TEST(BitReaderTest, QuantizedVectorSharesOnePrefixAndReportsSteps) {
    const Quantizer velocity{2, 16, 13, 1000.0, 2000.0};
    BitWriter writer;
    writer.Write(1, 2);  // 14-bit codes
    writer.Write(1, 14);
    writer.Write(0, 14);
    writer.Write(16383, 14);
    const Bytes bytes = writer.Finish();
    BitReader reader(bytes);
    std::array<float, 3> step{};
    EXPECT_THAT(reader.ReadQuantizedVector(velocity, &step), ElementsAre(1000.0f, 0.0f, -1000.0f));
    const float expectedStep = static_cast<float>(2000.0 / 16382.0);
    EXPECT_THAT(step, ElementsAre(expectedStep, 0.0f, expectedStep));

    // A one-bit code has no steps: its resolution is 0, not range / 0.
    const Quantizer oneBit{1, 0, 1, 5.0, 10.0};
    const Bytes oneBitBytes{0b01110000};  // prefix 0, codes 1, 1, 1
    BitReader oneBitReader(oneBitBytes);
    EXPECT_THAT(oneBitReader.ReadQuantizedVector(oneBit, &step), ElementsAre(5.0f, 5.0f, 5.0f));
    EXPECT_THAT(step, ElementsAre(0.0f, 0.0f, 0.0f));
}

// In 32-bit arithmetic 0xFFFFFFE1 plus 32 is 0x100000001, which would wrap to 1. The reader keeps
// the full width, so the field overruns the remaining 96 bits and throws.
TEST(BitReaderTest, QuantizedWidthIsSummedWithoutWrapping) {
    // A server table may give a vector entry a 32-bit prefix and no max_bits:
    // prefix 0xFFFFFFE1 plus code_bits 32 must not wrap round to a 1-bit code.
    const Quantizer wide{32, 0, 32, 1.0, 2.0};
    BitWriter writer;
    writer.Write(0xFFFFFFE1, 32);
    for (int i = 0; i < 3; ++i) writer.Write(0xFFFFFFFF, 32);
    const Bytes bytes = writer.Finish();
    BitReader reader(bytes);
    EXPECT_THAT([&] { reader.ReadQuantizedVector(wide); },
                ThrowsMessage<DecodeError>(StrEq("packet ended inside a field")));
}

}  // namespace
}  // namespace quarrix::server::protocol
