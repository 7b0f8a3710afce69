#pragma once
// Writes ZIP archives the way the older game's packs are made: every entry
// stored without compression, a fixed time stamp, no extra fields, so the same
// entries always give the same bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::demo_data {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text, as a file holds it.
inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

class StoredZipWriter {
public:
    // With dataDescriptor the entry is written as a streaming writer does: flag
    // bit 3 set, CRC and sizes zero in the local header, and a signed data
    // descriptor after the data; the central record carries the real values.
    void Add(std::string_view name, std::span<const std::uint8_t> data, bool dataDescriptor = false);
    // The archive: the entries in the order added, their central directory and
    // the end record with the comment (at most 65,535 bytes).
    Bytes Finish(std::string_view comment = {}) const;

private:
    Bytes local_;
    Bytes central_;
    std::uint16_t count_ = 0;
};

// Little-endian appenders shared by the writers of the older formats.
void AppendU8(Bytes& out, std::uint8_t value);
void AppendU16(Bytes& out, std::uint16_t value);
void AppendU32(Bytes& out, std::uint32_t value);
void AppendBytes(Bytes& out, std::span<const std::uint8_t> bytes);
void AppendText(Bytes& out, std::string_view text);

}  // namespace quarrix::demo_data
