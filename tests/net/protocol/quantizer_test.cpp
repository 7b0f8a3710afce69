/*
 * Checks the value quantizers: the default table, the code each value becomes, decoding codes back
 * to values, reading quantizer definitions off the wire, and QuantizeControls. A Quantizer holds
 * prefix bits, max bits, code bits, a max and a range. The encoder writes a prefix (only when
 * max_bits is above zero) and then a code of prefix + code_bits bits. Code 0 means zero, code 1
 * means max, and the largest code means max minus range. Codes in between are spread evenly over
 * the range.
 */
#include "net/protocol/quantizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/protocol/bit_reader.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "support/float_values.h"
#include "support/server_message_writer.h"

namespace quarrix::server::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::FloatEq;
using ::testing::FloatNear;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using test::kNaN;

// Encodes x with q and returns the prefix (if any) and the code as read back.
std::pair<std::uint32_t, std::uint32_t> EncodeFields(const Quantizer& q, double x) {
    BitWriter writer;
    Quantizer::Encode(q, writer, x);
    const Bytes bytes = writer.Finish();
    BitReader reader(bytes);
    // The prefix is only present when max_bits is above zero. Its value adds to code_bits to give
    // the width of the code that follows.
    const std::uint32_t prefix = q.max_bits > 0 ? reader.Read(q.prefix_bits) : 0;
    const std::uint32_t code = reader.Read(prefix + q.code_bits);
    // Fewer than 8 bits left means only byte padding follows, so nothing extra was written.
    EXPECT_LT(reader.RemainingBits(), 8u);
    return {prefix, code};
}

TEST(QuantizerTest, DefaultTable) {
    struct Row {
        std::vector<std::size_t> entries;
        Quantizer definition;
    };
    // The fields are in the order: prefix bits, max bits, code bits, max, range.
    const Row rows[] = {
        {{0, 6, 7, 9, 10, 11, 12, 15}, {16, 0, 16, 1000, 2000}},
        {{1}, {5, 0, 5, 0, 0}},
        {{2, 3, 4}, {8, 0, 8, 0, 0}},
        {{5, 8}, {10, 0, 10, 1.0, 1.0}},
        {{13, 14}, {8, 0, 8, 1.0, 1.0}},
        {{16, 20, 24}, {2, 16, 13, 8192, 16384}},
        {{17, 21, 25}, {2, 16, 13, 1000, 2000}},
        {{18, 22, 26}, {2, 16, 13, 6.3, 12.6}},
        {{19, 23, 27}, {2, 16, 13, 200, 400}},
    };
    std::size_t covered = 0;
    for (const Row& row : rows) {
        for (const std::size_t entry : row.entries) {
            EXPECT_EQ(DefaultQuantizerTable()[entry], row.definition) << "entry " << entry;
            ++covered;
        }
    }
    // The row lists name each of the 28 entries once, so this count shows that the whole table is
    // checked.
    EXPECT_EQ(covered, kQuantizerCount);
}

TEST(QuantizerTest, EncodesTheControlAxisQuantizer) {
    const Quantizer& axis = DefaultQuantizerTable()[kQuantizerControlAxis];
    struct Case {
        double value;
        std::uint32_t code;
    };
    const Case cases[] = {
        {0.0, 0},         // 16 zero bits
        {-0.0, 0},
        {5000.0, 1},      // clamped to max
        {1000.0, 1},
        {-5000.0, 65535}, // clamped to max - range
        {1.0, 32735},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeFields(axis, c.value), std::make_pair(0u, c.code)) << c.value;

    EXPECT_THAT(Quantizer::Decode(axis, 0, 65535), FloatEq(-1000.0f));
    // Decoding reverses the formula: 1000 - 32734 * 2000 / 65534 is about 1.0071, not exactly 1.0.
    EXPECT_THAT(Quantizer::Decode(axis, 0, 32735), FloatNear(1.0071f, 1e-4f));
    EXPECT_EQ(Quantizer::Decode(axis, 0, 0), 0.0f);
}

TEST(QuantizerTest, EncoderAlwaysUsesTheWidestCode) {
    const Quantizer& position = DefaultQuantizerTable()[kQuantizerPosition];
    // With 2 prefix bits and 13 code bits, the widest code uses prefix 3, giving 3 + 13 = 16 bits.
    EXPECT_EQ(EncodeFields(position, 8192.0), std::make_pair(3u, 1u));
    EXPECT_EQ(EncodeFields(position, -8192.0), std::make_pair(3u, 65535u));
    EXPECT_EQ(EncodeFields(position, 0.0), std::make_pair(3u, 0u));
    // Without a range every non-zero value is max.
    EXPECT_EQ(EncodeFields(Quantizer{5, 0, 5, 0, 0}, 3.0), std::make_pair(0u, 1u));
}

TEST(QuantizerTest, EncoderRefusesValuesThatAreNotFinite) {
    const Quantizer& axis = DefaultQuantizerTable()[kQuantizerControlAxis];
    for (const double value : {static_cast<double>(kNaN), std::numeric_limits<double>::infinity()}) {
        // Neither NaN nor infinity gets a code.
        BitWriter writer;
        EXPECT_THAT([&] { Quantizer::Encode(axis, writer, value); },
                    ThrowsMessage<std::invalid_argument>(StrEq(CodecMessage(CodecText::NonFiniteQuantized))));
        // The encoder throws before writing any bits.
        EXPECT_TRUE(writer.Finish().empty());
    }
}

TEST(QuantizerTest, DecodeChecksTheCodeWidth) {
    const Quantizer prefixed{3, 32, 25, 10.0, 20.0};
    // Prefix 7 plus 25 code bits makes a 32-bit code, the widest accepted.
    EXPECT_THAT(Quantizer::Decode(prefixed, 7, 1), FloatEq(10.0f));  // 32 bits
    EXPECT_THAT(
        [&] {
            // A code width of 0 bits is refused as well.
            Quantizer::Decode(Quantizer{0, 0, 0, 1.0, 1.0}, 0, 1);
        },
        ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::CodeWidth))));
    EXPECT_THAT([&] { Quantizer::Decode(prefixed, 8, 1); },          // 33 bits
                ThrowsMessage<DecodeError>(StrEq(CodecMessage(CodecText::CodeWidth))));
    // A one-bit code, or a zero range, is max.
    EXPECT_THAT(Quantizer::Decode(Quantizer{1, 0, 1, 4.0, 8.0}, 0, 1), FloatEq(4.0f));
    // A zero range leaves no span to place the code in, so even code 200 decodes to max.
    EXPECT_THAT(Quantizer::Decode(Quantizer{8, 0, 8, 4.0, 0.0}, 0, 200), FloatEq(4.0f));
}

TEST(QuantizerTest, ReadsDefinitionsFromTheWire) {
    struct Case {
        std::uint32_t prefixBits;
        std::uint32_t maxBits;
        double range;
        std::uint32_t codeBits;  // 0: refused
        CodecText error;
    };
    // Code bits are worked out from prefix and max bits. 2/16 gives 13, so codes are 13..16 bits
    // wide. 4/32 gives 17, so codes are 17..32 bits. With max bits 0, code bits equal the prefix
    // bits.
    const Case cases[] = {
        {2, 16, 10.0, 13, {}},
        {4, 8, 10.0, 1, {}},  // codes of 1..16 bits
        {1, 32, 10.0, 31, {}},
        {4, 32, 10.0, 17, {}},
        {12, 0, 10.0, 12, {}},
        {32, 0, 0.0, 32, {}},
        {5, 16, 10.0, 0, CodecText::QuantizerDefinition},
        {0, 0, 10.0, 0, CodecText::QuantizerDefinition},
        {2, 16, -1.0, 0, CodecText::QuantizerDefinition},
        {2, 33, 10.0, 0, CodecText::BoundedCount},
        {33, 0, 10.0, 0, CodecText::BoundedCount},
    };
    for (const Case& c : cases) {
        BitWriter writer;
        // Code bits are written as 0 because the reader works them out itself.
        test::WriteQuantizerDefinition(writer, Quantizer{c.prefixBits, c.maxBits, 0, 7.5, c.range});
        const Bytes bytes = writer.Finish();
        BitReader reader(bytes);
        if (c.codeBits == 0) {
            EXPECT_THAT([&] { ReadQuantizerDefinition(reader); },
                        ThrowsMessage<DecodeError>(StrEq(CodecMessage(c.error))))
                << c.prefixBits << "/" << c.maxBits;
            continue;
        }
        EXPECT_EQ(ReadQuantizerDefinition(reader), (Quantizer{c.prefixBits, c.maxBits, c.codeBits, 7.5, c.range}));
    }
}

TEST(QuantizerTest, QuantizeControlsGivesWhatTheServerDecodes) {
    client::ControlState controls{};
    controls[0] = 7.0f;   // never sent, kept
    controls[1] = 1.0f;   // decodes to 1.0071, clamped
    controls[2] = 0.5f;
    controls[3] = -5.0f;
    controls[4] = 0.3f;   // switches
    controls[5] = -0.5f;  // thrust is clamped to 0..1
    controls[6] = 0.0f;
    controls[8] = kNaN;
    controls[9] = 0.0f;
    controls[21] = -2.0f;
    const client::ControlState quantized = QuantizeControls(DefaultQuantizerTable(), controls);

    // 0.5 goes out as code floor(999.5 * 65534 / 2000) + 1 = 32751.
    const float half = static_cast<float>(1000.0 - 32750.0 * 2000.0 / 65534.0);
    const client::ControlState expected{7.0f, 1.0f, half, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(quantized, expected);

    controls[6] = kNaN;
    // The same NaN at index 6 instead makes the whole call throw.
    EXPECT_THROW(QuantizeControls(DefaultQuantizerTable(), controls), std::invalid_argument);
}

}  // namespace
}  // namespace quarrix::server::protocol
