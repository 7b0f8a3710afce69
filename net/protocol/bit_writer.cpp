/*
 * Implements the BitWriter. Write feeds bits into a right-aligned partial byte and moves it to the
 * byte vector whenever eight have gathered, so bytes_ holds only completed bytes until Finish pads
 * the last one. WriteFixed and WriteString check their input and then go through Write. MakePacket
 * puts the opcode byte ahead of a finished body.
 */
#include "net/protocol/bit_writer.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

namespace {
constexpr std::size_t kMaxStringBytes = 4095;
}

void BitWriter::Write(std::uint32_t value, std::uint32_t bitCount) {
    if (bitCount > 32) throw std::invalid_argument(CodecMessage(CodecText::BitFieldWidth));
    while (bitCount > 0) {
        const std::uint32_t room = 8 - pendingBits_;
        const std::uint32_t take = bitCount < room ? bitCount : room;
        const std::uint32_t bits = static_cast<std::uint32_t>((std::uint64_t{value} >> (bitCount - take)) &
                                                              ((1u << take) - 1));
        // Example: with 6 bits pending, Write(0b1011, 4) has room 2 and takes the top two bits 10,
        // which completes a byte. The next pass starts a fresh partial with 11.
        partial_ = (partial_ << take) | bits;
        pendingBits_ += take;
        bitCount -= take;
        if (pendingBits_ == 8) {
            bytes_.push_back(static_cast<std::uint8_t>(partial_));
            partial_ = 0;
            pendingBits_ = 0;
        }
    }
}

void BitWriter::WriteFixed(double x) {
    const double rounded = std::nearbyint(x * 65536.0);
    // The range test is negated so that NaN, which fails every comparison, is refused along with
    // values out of range.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw std::overflow_error(CodecMessage(CodecText::FixedRange));
    }
    Write(static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded)), 32);
}

void BitWriter::WriteString(std::string_view text) {
    if (text.size() > kMaxStringBytes) throw std::length_error(CodecMessage(CodecText::StringTooLong));
    // The count includes the zero written at the end, so an empty string goes out as count 1
    // followed by one zero byte.
    Write(static_cast<std::uint32_t>(text.size() + 1), 16);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        Write(byte >= 0x80 ? '?' : byte, 8);
    }
    Write(0, 8);
}

std::vector<std::uint8_t> BitWriter::Finish() {
    if (pendingBits_ > 0) {
        // Left-aligns the pending bits in the last byte, with zeros below them.
        bytes_.push_back(static_cast<std::uint8_t>(partial_ << (8 - pendingBits_)));
        partial_ = 0;
        pendingBits_ = 0;
    }
    // Leaves bytes_ empty, and partial_ and pendingBits_ are zero here, so the writer can be
    // reused.
    return std::exchange(bytes_, {});
}

// Copies the body behind the opcode. The login encoder does not use this and writes its opcode as
// its first field.
std::vector<std::uint8_t> MakePacket(std::uint8_t opcode, BitWriter& writer) {
    std::vector<std::uint8_t> body = writer.Finish();
    std::vector<std::uint8_t> packet;
    packet.reserve(body.size() + 1);
    packet.push_back(opcode);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

}  // namespace quarrix::server::protocol
