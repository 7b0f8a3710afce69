// Game packets come from the network or from a recording: decoding any bytes
// must end in a Packet or a DecodeError, never worse, and a failed message
// must not disturb the decoder for the next one.
//
// Input layout:
//   byte 0, bit 0 set: the next 28 × 4 bytes describe a quantiser table that
//                      is sent first as a QuantizerTable message;
//   byte 0, bit 1 set: the next 52 bytes give the weapon slot rows of a
//                      settings record sent next (bit i of byte r is row byte i
//                      of row r; the rest of the record is zero), so that the
//                      weapon data of updates and spawns is reachable;
//   the rest:          a TCP byte stream, each frame one game packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/number_text.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/decoder.h"
#include "net/protocol/framing.h"
#include "net/protocol/quantizer.h"

namespace {

using namespace quarrix::server::protocol;

constexpr std::size_t kTableBytes = kQuantizerCount * 4;

// Mostly valid definitions, so that later packets are read against them; a
// 0xFF first byte gives a refused one.
std::vector<std::uint8_t> QuantizerTableMessage(const std::uint8_t* bytes) {
    BitWriter writer;
    for (std::size_t i = 0; i < kQuantizerCount; ++i) {
        const std::uint8_t* entry = bytes + i * 4;
        const std::uint32_t maxBits = entry[1] % 33;
        std::uint32_t prefixBits = maxBits > 0 ? 1 + entry[0] % 4 : 1 + entry[0] % 32;
        if (entry[0] == 0xFF) prefixBits = 0;
        const double max = static_cast<std::int8_t>(entry[2]) * 64.5;
        const double range = entry[3] * 3.25;
        writer.Write(prefixBits, 32);
        writer.Write(0, 32);
        writer.Write(maxBits, 32);
        writer.WriteString(quarrix::FormatDoubleShortest(max));
        writer.WriteString(quarrix::FormatDoubleShortest(range));
    }
    return MakePacket(50, writer);
}

constexpr std::size_t kWeaponRowCount = 52;

void WriteZeroWords(BitWriter& writer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) writer.Write(0, 32);
}

std::vector<std::uint8_t> SettingsMessage(const std::uint8_t* rows) {
    BitWriter writer;
    writer.Write(0, 8);
    WriteZeroWords(writer, 23);  // reals and integers before the two bytes
    writer.Write(0, 16);
    for (std::size_t row = 0; row < kWeaponRowCount; ++row) {
        for (std::uint32_t byte = 0; byte < 5; ++byte) writer.Write((rows[row] >> byte) & 1u, 8);
        WriteZeroWords(writer, 10);
    }
    WriteZeroWords(writer, 39 * 3 + 2 * 9);  // unit-kind rows, impact-sound rows
    WriteZeroWords(writer, 4 * 2);           // four empty support-jet lists
    WriteZeroWords(writer, 7 + 9 + 11);
    return MakePacket(36, writer);
}

void DecodeOne(Decoder& decoder, const std::vector<std::uint8_t>& packet) {
    try {
        const Packet decoded = decoder.Decode(packet);
        (void)decoded;
    } catch (const DecodeError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Decoder decoder;
    std::size_t offset = 1;
    if ((data[0] & 1) != 0) {
        if (size < 1 + kTableBytes) return 0;
        DecodeOne(decoder, QuantizerTableMessage(data + 1));
        offset += kTableBytes;
    }
    if ((data[0] & 2) != 0) {
        if (size < offset + kWeaponRowCount) return 0;
        DecodeOne(decoder, SettingsMessage(data + offset));
        offset += kWeaponRowCount;
    }
    std::vector<std::uint8_t> stream(data + offset, data + size);
    std::vector<std::uint8_t> payload;
    try {
        while (ExtractTcpFrame(stream, payload)) DecodeOne(decoder, payload);
    } catch (const DecodeError&) {
        // A bad frame length ends the stream, as it fails a live connection.
    }
    return 0;
}
