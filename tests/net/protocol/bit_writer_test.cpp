/*
 * Checks the bit writer that builds client packets. Fields are packed most significant bit first,
 * and the last byte is filled with zeros. 16.16 fixed point is rounded half to even and range
 * checked, strings are counted and NUL-terminated, and MakePacket puts an opcode byte ahead of the
 * body. Refusals throw standard exceptions with fixed texts.
 */
#include "net/protocol/bit_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

struct Field {
    std::uint32_t value;
    std::uint32_t bits;
};

TEST(BitWriterTest, PacksFieldsMostSignificantBitFirst) {
    struct Case {
        std::vector<Field> fields;
        Bytes expected;
    };
    // Only the low bits of a value are kept: 0xFFFFFFF5 in four bits is 0101, giving 0x50, and -2
    // in four bits is 1110. In the last case 101 followed by 11111 fills 0xBF.
    const Case cases[] = {
        {{{0b10110, 5}, {0b001, 3}}, {0xB1}},
        {{{0b101, 3}}, {0xA0}},  // the partial byte is zero-filled
        {{{0, 0}}, {}},
        {{{0xFFFFFFF5, 4}}, {0x50}},  // only the low bits count
        {{{static_cast<std::uint32_t>(-2), 4}, {0, 4}}, {0xE0}},
        {{{1, 1}, {0x89ABCDEF, 32}}, {0xC4, 0xD5, 0xE6, 0xF7, 0x80}},
        {{{0x1234, 16}, {0x5, 3}, {0x1F, 5}}, {0x12, 0x34, 0xBF}},
    };
    for (const Case& c : cases) {
        BitWriter writer;
        for (const Field& field : c.fields) writer.Write(field.value, field.bits);
        EXPECT_EQ(writer.Finish(), c.expected);
    }
}

TEST(BitWriterTest, RefusesFieldsWiderThan32Bits) {
    BitWriter writer;
    EXPECT_THAT([&] { writer.Write(0, 33); },
                ThrowsMessage<std::invalid_argument>(StrEq("bit field exceeds 32 bits")));
}

TEST(BitWriterTest, WritesFixedPointRoundedToNearestEven) {
    struct Case {
        double value;
        std::uint32_t expected;
    };
    // The value is scaled by 65536 and rounded half to even: 0.5/65536 becomes 0, 1.5/65536
    // becomes 2, and 32767.99999 rounds down to 0x7FFFFFFF.
    const Case cases[] = {
        {1.5, 0x00018000},
        {-1.0, 0xFFFF0000},
        {32767.99999, 0x7FFFFFFF},
        {-32768.0, 0x80000000},
        {0.5 / 65536.0, 0},  // ties go to even
        {1.5 / 65536.0, 2},
        {-0.5 / 65536.0, 0},
    };
    for (const Case& c : cases) {
        BitWriter writer;
        writer.WriteFixed(c.value);
        const Bytes bytes = writer.Finish();
        ASSERT_EQ(bytes.size(), 4u);
        const std::uint32_t written = std::uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        EXPECT_EQ(written, c.expected) << c.value;
    }
}

TEST(BitWriterTest, RefusesFixedPointOutsideTheRange) {
    // 32768.0 would need 0x80000000, which already means -32768, so it is out of range, as are
    // values below -32768, infinity and NaN.
    for (const double value : {32768.0, -32768.00001, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        BitWriter writer;
        EXPECT_THAT([&] { writer.WriteFixed(value); },
                    ThrowsMessage<std::overflow_error>(StrEq("16.16 value is out of range")))
            << value;
    }
}

TEST(BitWriterTest, WritesCountedTerminatedAsciiStrings) {
    BitWriter writer;
    writer.Write(1, 1);  // strings are not byte-aligned either
    writer.WriteString("AB");
    writer.WriteString("\xC3\xA9");  // "é" in UTF-8
    writer.WriteString("");
    // The leading bit shifts every later byte by one bit. Each string is a 16-bit count that
    // includes the terminator, then its bytes, then a zero byte. Each non-ASCII byte becomes '?',
    // so the two-byte é gives count 3 and the empty string gives count 1.
    EXPECT_THAT(writer.Finish(), ElementsAre(0x80, 0x01, 0xA0, 0xA1, 0x00,  // 1, 0003, 'A', 'B', 0
                                             0x00, 0x01, 0x9F, 0x9F, 0x80,  // 0003, '?', '?', 0
                                             0x00, 0x00, 0x80, 0x00));      // 0001, 0
}

TEST(BitWriterTest, StringLengthLimit) {
    BitWriter writer;
    writer.WriteString(std::string(4095, 'x'));
    const Bytes bytes = writer.Finish();
    ASSERT_EQ(bytes.size(), 2u + 4095u + 1u);
    // 4095 characters plus the terminator give a count of 4096, the largest written; 4096
    // characters would need 4097.
    EXPECT_EQ(bytes[0], 0x10);  // count 4096
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes.back(), 0x00);

    EXPECT_THAT([&] { writer.WriteString(std::string(4096, 'x')); },
                ThrowsMessage<std::length_error>(StrEq("protocol string is too long")));
}

TEST(BitWriterTest, MakePacketPutsTheOpcodeFirst) {
    BitWriter writer;
    writer.Write(0b101, 3);
    // The body bytes follow the opcode unchanged, and an empty writer gives the opcode alone.
    EXPECT_THAT(MakePacket(9, writer), ElementsAre(9, 0xA0));
    BitWriter empty;
    EXPECT_THAT(MakePacket(51, empty), ElementsAre(51));
}

}  // namespace
}  // namespace quarrix::server::protocol
