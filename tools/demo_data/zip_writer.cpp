/*
 * Builds an uncompressed (stored) ZIP archive in memory, beside the little-endian append helpers
 * the other writers use. Add writes an entry's local header and data into local_ and its central
 * directory record into central_ together, recording where the local header starts; Finish
 * concatenates both and appends the end-of-central-directory record. Entries keep their order of
 * addition, and Finish is const, so more entries may follow a call.
 */
#include "tools/demo_data/zip_writer.h"

#include <stdexcept>

#include "data/crc32.h"

namespace quarrix::demo_data {

namespace {

constexpr std::uint16_t kVersion = 20;  // 2.0: stored entries, data descriptors
constexpr std::uint16_t kDescriptorFlag = 0x0008;
constexpr std::uint16_t kDosTime = 0;                         // 00:00:00
constexpr std::uint16_t kDosDate = (20 << 9) | (1 << 5) | 1;  // 2000-01-01

}  // namespace

void AppendU8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

void AppendU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 0x04034B50 is written as 50 4B 03 04.
void AppendU32(Bytes& out, std::uint32_t value) {
    AppendU16(out, static_cast<std::uint16_t>(value));
    AppendU16(out, static_cast<std::uint16_t>(value >> 16));
}

void AppendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void StoredZipWriter::Add(std::string_view name, std::span<const std::uint8_t> data, bool dataDescriptor) {
    // count_ is capped at 65535 because the end record stores the entry count as u16.
    if (name.size() > 0xFFFF || data.size() > 0xFFFFFFFFu || count_ == 0xFFFF) {
        throw std::length_error("entry too large for a ZIP archive");
    }
    const std::uint32_t crc = client::assets::Crc32(data.data(), data.size());
    const auto size = static_cast<std::uint32_t>(data.size());
    // Taken before appending and because local_ comes first in the archive, this is the entry's
    // local header offset.
    const auto offset = static_cast<std::uint32_t>(local_.size());
    const std::uint16_t flags = dataDescriptor ? kDescriptorFlag : 0;

    AppendU32(local_, 0x04034B50);
    AppendU16(local_, kVersion);
    AppendU16(local_, flags);
    AppendU16(local_, 0);  // stored
    AppendU16(local_, kDosTime);
    AppendU16(local_, kDosDate);
    // With a data descriptor the header's CRC and sizes are zero and the real values follow the
    // data; the central record always carries them, and both sizes match because entries are
    // stored.
    AppendU32(local_, dataDescriptor ? 0 : crc);
    AppendU32(local_, dataDescriptor ? 0 : size);
    AppendU32(local_, dataDescriptor ? 0 : size);
    AppendU16(local_, static_cast<std::uint16_t>(name.size()));
    AppendU16(local_, 0);  // extra field
    AppendText(local_, name);
    AppendBytes(local_, data);
    if (dataDescriptor) {
        AppendU32(local_, 0x08074B50);
        AppendU32(local_, crc);
        AppendU32(local_, size);
        AppendU32(local_, size);
    }

    AppendU32(central_, 0x02014B50);
    AppendU16(central_, kVersion);  // made by
    AppendU16(central_, kVersion);  // needed
    AppendU16(central_, flags);
    AppendU16(central_, 0);
    AppendU16(central_, kDosTime);
    AppendU16(central_, kDosDate);
    AppendU32(central_, crc);
    AppendU32(central_, size);
    AppendU32(central_, size);
    AppendU16(central_, static_cast<std::uint16_t>(name.size()));
    AppendU16(central_, 0);  // extra field
    AppendU16(central_, 0);  // comment
    AppendU16(central_, 0);  // disk
    AppendU16(central_, 0);  // internal attributes
    AppendU32(central_, 0);  // external attributes
    AppendU32(central_, offset);
    AppendText(central_, name);
    ++count_;
}

Bytes StoredZipWriter::Finish(std::string_view comment) const {
    if (comment.size() > 0xFFFF) throw std::length_error("ZIP comment too long");
    Bytes out = local_;
    AppendBytes(out, central_);
    AppendU32(out, 0x06054B50);
    AppendU16(out, 0);
    AppendU16(out, 0);
    // Entries on this disk and in total; the two zeros before are disk numbers.
    AppendU16(out, count_);
    AppendU16(out, count_);
    AppendU32(out, static_cast<std::uint32_t>(central_.size()));
    // The central directory starts right after all local entries, so its offset is local_'s size.
    AppendU32(out, static_cast<std::uint32_t>(local_.size()));
    AppendU16(out, static_cast<std::uint16_t>(comment.size()));
    AppendText(out, comment);
    return out;
}

}  // namespace quarrix::demo_data
