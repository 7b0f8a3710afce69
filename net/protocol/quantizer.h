#pragma once
// Quantised floats: the server sends most continuous values as codes whose
// width and scale come from a table of 28 definitions that it may replace.
//
// Without a length prefix (max_bits = 0) a value is a code of code_bits bits.
// With one, it is a prefix of prefix_bits bits holding p, then a code of
// code_bits + p bits:
//
//   | p (prefix_bits) | code (code_bits + p) |
//
// Code 0 is exactly 0.0, code 1 is max, the largest code is max - range, and
// the codes between step evenly downwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/control_state.h"

namespace quarrix::server::protocol {

class BitReader;
class BitWriter;

struct Quantizer {
    std::uint32_t prefix_bits = 0;
    std::uint32_t max_bits = 0;  // 0: no length prefix
    std::uint32_t code_bits = 0;
    double max = 0.0;
    double range = 0.0;

    bool operator==(const Quantizer&) const = default;

    // The value of a code read with prefix p. A code width outside 1..32 bits
    // throws DecodeError.
    static float Decode(const Quantizer& q, std::uint64_t prefix, std::uint32_t code);

    // Writes x with the widest code (largest prefix), clamped into
    // [max - range, max]. A value that is not finite throws
    // std::invalid_argument; a code wider than 32 bits throws as the writer does.
    static void Encode(const Quantizer& q, BitWriter& writer, double x);
};

inline constexpr std::size_t kQuantizerCount = 28;

// Roles of the entries the codec itself reads; the others are named where
// their fields are read.
enum QuantizerEntry : std::size_t {
    kQuantizerEntityListValue = 6,  // prefix_bits: width of an entity-list value
    kQuantizerControlThrust = 10,   // control field 5
    kQuantizerControlAxis = 11,     // control fields 1, 2, 3, 6, 7
    kQuantizerEntityListKind = 12,  // prefix_bits: width of an entity-list kind
    kQuantizerPosition = 16,        // first vector group; also entity-list positions
};

// The whole table; the QuantizerTable message (opcode 50) replaces it at once.
struct QuantizerTable {
    std::array<Quantizer, kQuantizerCount> entries{};

    bool operator==(const QuantizerTable&) const = default;
    const Quantizer& operator[](std::size_t index) const { return entries[index]; }
};

// The table in force until the server sends its own.
const QuantizerTable& DefaultQuantizerTable();

// One definition as the server sends it: prefix_bits (bounded 32), an ignored
// 32-bit field, max_bits (bounded 32), max and range as decimal strings.
Quantizer ReadQuantizerDefinition(BitReader& reader);

// The quantiser entry of control field 1..21 when it is an axis (10 for
// field 5, 11 for fields 1, 2, 3, 6 and 7); none for a one-bit switch.
std::optional<std::size_t> ControlAxisQuantizer(std::size_t field);

// What the server will decode from the control fields 1..21 encoded with this
// table: switches become 0 or 1, axes go through their quantiser and back and
// are clamped to -1..1 (field 5: 0..1). Field 0 is copied unchanged.
client::ControlState QuantizeControls(const QuantizerTable& table, const client::ControlState& controls);

}  // namespace quarrix::server::protocol
