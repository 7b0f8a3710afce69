/*
 * Builds the built-in quantiser table and turns values into codes and back. Encode always writes
 * the widest code, and Decode maps a code read with a given prefix to a float.
 * ReadQuantizerDefinition derives code_bits from a server definition so that its widest code has
 * max_bits bits. QuantizeControls joins the two halves: it runs each control axis through Encode
 * and a BitReader, so the client holds what the server will decode.
 */
#include "net/protocol/quantizer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "net/protocol/bit_reader.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

namespace {

// 2^bits - 2, the number of steps between code 1 and the largest code.
double CodeSteps(std::uint64_t bits) { return std::ldexp(1.0, static_cast<int>(bits)) - 2.0; }

// Entries 16 to 27 are three groups of four, each built from the same position, velocity, angles
// and spin quantisers. The scalar entries before them have no length prefix, and their prefix_bits
// equals code_bits.
QuantizerTable MakeDefaultTable() {
    const Quantizer wide16{16, 0, 16, 1000.0, 2000.0};
    // Encode sends prefix 3 and a 3 + 13 = 16-bit code, so 8192 becomes code 1 and -8192 becomes
    // 65535.
    const Quantizer position{2, 16, 13, 8192.0, 16384.0};
    const Quantizer velocity{2, 16, 13, 1000.0, 2000.0};
    const Quantizer angles{2, 16, 13, 6.3, 12.6};
    const Quantizer spin{2, 16, 13, 200.0, 400.0};

    QuantizerTable table;
    for (const std::size_t i : {0, 6, 7, 9, 10, 11, 12, 15}) table.entries[i] = wide16;
    // With range 0, any non-zero value encodes as code 1 and decodes to max, here 0.0.
    table.entries[1] = Quantizer{5, 0, 5, 0.0, 0.0};
    for (const std::size_t i : {2, 3, 4}) table.entries[i] = Quantizer{8, 0, 8, 0.0, 0.0};
    for (const std::size_t i : {5, 8}) table.entries[i] = Quantizer{10, 0, 10, 1.0, 1.0};
    for (const std::size_t i : {13, 14}) table.entries[i] = Quantizer{8, 0, 8, 1.0, 1.0};
    for (const std::size_t group : {16, 20, 24}) {
        table.entries[group] = position;
        table.entries[group + 1] = velocity;
        table.entries[group + 2] = angles;
        table.entries[group + 3] = spin;
    }
    return table;
}

}  // namespace

float Quantizer::Decode(const Quantizer& q, std::uint64_t prefix, std::uint32_t code) {
    if (code == 0) return 0.0f;
    // With a length prefix the width grows by the prefix value. For the default position entry,
    // prefix 3 gives 13 + 3 = 16 bits, and code 65535 decodes to 8192 - 65534 * 16384 / 65534 =
    // -8192.
    const std::uint64_t bits = q.max_bits > 0 ? prefix + q.code_bits : q.code_bits;
    if (bits < 1 || bits > 32) ThrowDecodeError(CodecText::CodeWidth);
    // A one-bit code has no steps (CodeSteps would be 0), so, like a zero range, it can only mean
    // max.
    if (bits == 1 || q.range == 0.0) return static_cast<float>(q.max);
    return static_cast<float>(q.max - (static_cast<double>(code) - 1.0) * q.range / CodeSteps(bits));
}

void Quantizer::Encode(const Quantizer& q, BitWriter& writer, double x) {
    if (!std::isfinite(x)) throw std::invalid_argument(CodecMessage(CodecText::NonFiniteQuantized));
    // Checked before the shift below, because shifting a 64-bit one by 64 or more is undefined. A
    // prefix_bits of 6 or more fails the width check anyway.
    if (q.max_bits > 0 && q.prefix_bits > 32) throw std::invalid_argument(CodecMessage(CodecText::BitFieldWidth));
    // The encoder always sends the widest code.
    const std::uint64_t prefix = q.max_bits > 0 ? (std::uint64_t{1} << q.prefix_bits) - 1 : 0;
    const std::uint64_t bits = prefix + q.code_bits;
    if (bits > 32) throw std::invalid_argument(CodecMessage(CodecText::BitFieldWidth));

    std::uint32_t code = 0;
    if (x != 0.0) {
        if (q.range == 0.0) {
            code = 1;
        } else {
            // For entry 11 (max 1000, range 2000, 16 bits), 0.5 gives floor(999.5 * 65534 / 2000)
            // = 32750, so the code is 32751.
            const double clamped = std::min(std::max(x, q.max - q.range), q.max);
            // Truncation of a non-negative double; kept within the code's width
            // for tables that no server sends (negative or tiny ranges).
            double scaled = std::floor((q.max - clamped) * CodeSteps(bits) / q.range);
            if (!(scaled >= 0.0)) scaled = 0.0;
            scaled = std::min(scaled, 4294967294.0);
            code = static_cast<std::uint32_t>(scaled) + 1;
        }
    }
    if (q.max_bits > 0) writer.Write(static_cast<std::uint32_t>(prefix), q.prefix_bits);
    writer.Write(code, static_cast<std::uint32_t>(bits));
}

const QuantizerTable& DefaultQuantizerTable() {
    static const QuantizerTable table = MakeDefaultTable();
    return table;
}

Quantizer ReadQuantizerDefinition(BitReader& reader) {
    Quantizer q;
    q.prefix_bits = reader.ReadBounded(32);
    reader.Read(32);  // ignored by the client
    q.max_bits = reader.ReadBounded(32);
    q.max = reader.ReadDecimal();
    q.range = reader.ReadDecimal();
    // Both forms refuse a zero prefix_bits and a negative range. A zero range is accepted and
    // makes every non-zero code decode to max.
    if (q.range < 0.0 || q.prefix_bits == 0) ThrowDecodeError(CodecText::QuantizerDefinition);
    if (q.max_bits == 0) {
        q.code_bits = q.prefix_bits;
    } else {
        // Keeping the prefix at 4 bits or fewer holds the largest prefix value at 15. With
        // prefix_bits 2 and max_bits 16 the derived code_bits is 16 - 4 + 1 = 13, and the widest
        // code is 3 + 13 = 16 bits.
        if (q.prefix_bits > 4) ThrowDecodeError(CodecText::QuantizerDefinition);
        // Signed: a short max_bits with a wide prefix would wrap in unsigned
        // arithmetic. The widest code (largest prefix) then has max_bits bits.
        const std::int64_t derived = std::int64_t{q.max_bits} - (std::int64_t{1} << q.prefix_bits) + 1;
        q.code_bits = static_cast<std::uint32_t>(std::max<std::int64_t>(derived, 1));
    }
    return q;
}

std::optional<std::size_t> ControlAxisQuantizer(std::size_t field) {
    if (field == 5) return kQuantizerControlThrust;
    if ((field >= 1 && field <= 3) || field == 6 || field == 7) return kQuantizerControlAxis;
    return std::nullopt;
}

client::ControlState QuantizeControls(const QuantizerTable& table, const client::ControlState& controls) {
    client::ControlState result = controls;
    // Starting at 1 leaves field 0 with the value copied into result.
    for (std::size_t i = 1; i < client::kControlValueCount; ++i) {
        const float value = controls[i];
        const std::optional<std::size_t> axis = ControlAxisQuantizer(i);
        if (!axis) {
            result[i] = value != 0.0f ? 1.0f : 0.0f;  // NaN counts as pressed
            continue;
        }
        const Quantizer& q = table[*axis];
        BitWriter scratch;
        // Encoding into a scratch writer and reading back with ReadQuantized repeats the decoding
        // path, floor rounding included. With entry 11, 0.5 comes back as 1000 - 32750 * 2000 /
        // 65534, about 0.519.
        Quantizer::Encode(q, scratch, value);
        const std::vector<std::uint8_t> bytes = scratch.Finish();
        BitReader reader(bytes);
        const float decoded = reader.ReadQuantized(q);
        // In the default table entries 10 and 11 span -1000..1000, so the clamp keeps the result
        // inside the control range.
        result[i] = std::clamp(decoded, i == 5 ? 0.0f : -1.0f, 1.0f);
    }
    return result;
}

}  // namespace quarrix::server::protocol
