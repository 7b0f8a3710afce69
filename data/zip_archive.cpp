/*
 * Reads stored (uncompressed), unencrypted ZIP archives kept whole in memory. Construction locates
 * the end record, checks the central directory against it and maps each entry name to its central
 * record's offset. Read follows that offset to the local header, checks that the local and central
 * headers agree and that the payload lies before the directory, verifies the CRC-32, and returns a
 * copy of the bytes. Malformed input throws through ThrowAssetError or ThrowTruncatedAsset instead
 * of yielding partial data.
 */
#include "data/zip_archive.h"

#include <algorithm>

#include "data/byte_cursor.h"
#include "data/crc32.h"

namespace quarrix::client::assets {

namespace {

// These are the ZIP format's end, central-directory and local-header signatures, followed by the
// fixed sizes of those records before their variable-length fields.
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kCentralRecordSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kMaxCommentLength = 0xFFFF;
constexpr std::uint16_t kEncryptedFlag = 0x0001;

// Finds the end record: the last position whose signature matches and whose
// comment reaches exactly to the end of the file. A signature inside a comment
// that does not end the file that way is passed over.
std::uint64_t FindEndRecord(const Bytes& bytes) {
    // ParseDirectory has already ensured at least 22 bytes. For a 100-byte file, last is 78 and
    // first is 0, so positions 78 down to 0 are tried.
    const std::uint64_t last = bytes.size() - kEndRecordSize;
    const std::uint64_t first = last > kMaxCommentLength ? last - kMaxCommentLength : 0;
    // position-- > first visits last down to first inclusive, without wrapping below 0.
    for (std::uint64_t position = last + 1; position-- > first;) {
        if (ReadU32At(bytes, position) != kEndSignature) continue;
        // The comment length is at offset 20. A record at 78 with no comment in a 100-byte file
        // gives 78 + 22 + 0 = 100, which matches.
        if (position + kEndRecordSize + ReadU16At(bytes, position + 20) == bytes.size()) return position;
    }
    ThrowAssetError("ZIP end record missing");
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& path) : bytes_(ReadAssetFile(path)) {
    ParseDirectory();
}

ZipArchive::ZipArchive(Bytes bytes) : bytes_(std::move(bytes)) {
    ParseDirectory();
}

void ZipArchive::ParseDirectory() {
    if (bytes_.size() < kEndRecordSize) ThrowAssetError("Truncated ZIP");
    const std::uint64_t end = FindEndRecord(bytes_);

    const std::uint16_t disk = ReadU16At(bytes_, end + 4);
    const std::uint16_t directoryDisk = ReadU16At(bytes_, end + 6);
    const std::uint16_t entriesOnDisk = ReadU16At(bytes_, end + 8);
    const std::uint16_t totalEntries = ReadU16At(bytes_, end + 10);
    // Only single-disk archives are accepted, where both disk numbers are 0 and the entry counts
    // agree.
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != totalEntries) {
        ThrowAssetError("Multi-disk ZIP is unsupported");
    }
    const std::uint32_t directorySize = ReadU32At(bytes_, end + 12);
    const std::uint32_t directoryOffset = ReadU32At(bytes_, end + 16);
    entry_count_ = totalEntries;
    // The directory offset is kept so that Read can require every payload to end before the
    // directory.
    directory_offset_ = directoryOffset;
    // The check is written as a subtraction, not offset + size, so that 32-bit values cannot
    // overflow; the directory must end at or before the end record.
    if (directoryOffset > end || directorySize > end - directoryOffset) {
        ThrowAssetError("ZIP directory is out of range");
    }
    const std::uint64_t directoryEnd = std::uint64_t{directoryOffset} + directorySize;

    std::uint64_t position = directoryOffset;
    for (std::uint32_t entry = 0; entry < totalEntries; ++entry) {
        // The 46 fixed bytes must be present before any field of the record is read.
        if (position > bytes_.size() || bytes_.size() - position < kCentralRecordSize) {
            ThrowTruncatedAsset(position);
        }
        if (ReadU32At(bytes_, position) != kCentralSignature) ThrowAssetError("Invalid ZIP directory record");
        const std::uint16_t flags = ReadU16At(bytes_, position + 8);
        const std::uint16_t method = ReadU16At(bytes_, position + 10);
        // Method 0 means stored, and flag bit 0 marks encryption.
        if (method != 0 || (flags & kEncryptedFlag) != 0) {
            ThrowAssetError("Only unencrypted stored ZIP entries are supported");
        }
        const std::uint64_t nameLength = ReadU16At(bytes_, position + 28);
        const std::uint64_t extraLength = ReadU16At(bytes_, position + 30);
        const std::uint64_t commentLength = ReadU16At(bytes_, position + 32);
        const std::uint64_t recordSize = kCentralRecordSize + nameLength + extraLength + commentLength;
        // The whole record, including its name, extra field and comment, must lie inside the
        // directory.
        if (position > directoryEnd || recordSize > directoryEnd - position) {
            ThrowAssetError("ZIP entry exceeds central directory");
        }
        if (recordSize > bytes_.size() - position) ThrowTruncatedAsset(position);
        const auto nameBegin = bytes_.begin() + static_cast<std::ptrdiff_t>(position + kCentralRecordSize);
        // With insert_or_assign, a duplicate name ends up pointing at the later record.
        directory_.insert_or_assign(std::string(nameBegin, nameBegin + static_cast<std::ptrdiff_t>(nameLength)),
                                    position);
        position += recordSize;
    }
    // The records must fill the stated directory size exactly, with no bytes left over.
    if (directoryEnd != position) ThrowAssetError("ZIP directory length mismatch");
}

bool ZipArchive::Contains(std::string_view name) const {
    return directory_.find(name) != directory_.end();
}

std::vector<std::string> ZipArchive::EntryNames() const {
    std::vector<std::string> names;
    names.reserve(directory_.size());
    for (const auto& [name, offset] : directory_) names.push_back(name);
    return names;
}

Bytes ZipArchive::Read(std::string_view name) const {
    const auto found = directory_.find(name);
    if (found == directory_.end()) ThrowAssetError("Archive entry missing: " + std::string(name));
    const std::uint64_t central = found->second;
    // Offset 42 holds the local header offset; the central record was bounds-checked in
    // ParseDirectory.
    const std::uint64_t local = ReadU32At(bytes_, central + 42);

    if (local > bytes_.size() || bytes_.size() - local < kLocalHeaderSize) ThrowTruncatedAsset(local);
    // Offset 8 of the local header is its method, which must again be 0 (stored).
    if (ReadU32At(bytes_, local) != kLocalSignature || ReadU16At(bytes_, local + 8) != 0) {
        ThrowAssetError("Invalid stored ZIP local header");
    }
    const std::uint32_t compressedSize = ReadU32At(bytes_, central + 20);
    const std::uint32_t size = ReadU32At(bytes_, central + 24);
    if (compressedSize != size) ThrowAssetError("Stored ZIP size mismatch");

    const std::uint64_t localNameLength = ReadU16At(bytes_, local + 26);
    const std::uint64_t localExtraLength = ReadU16At(bytes_, local + 28);
    // This is computed in 64 bits, so a 32-bit offset plus up to 30 + 2 × 65535 bytes cannot wrap.
    const std::uint64_t data = local + kLocalHeaderSize + localNameLength + localExtraLength;
    if (data > bytes_.size()) ThrowTruncatedAsset(local);

    const auto localName = bytes_.begin() + static_cast<std::ptrdiff_t>(local + kLocalHeaderSize);
    // The local name is compared byte for byte as unsigned values, so it must equal the looked-up
    // name exactly.
    const bool sameName = localNameLength == name.size() &&
                          std::equal(name.begin(), name.end(), localName,
                                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    // The flags at local offset 6 must equal the central record's flags at offset 8.
    if (!sameName || ReadU16At(bytes_, local + 6) != ReadU16At(bytes_, central + 8)) {
        ThrowAssetError("ZIP local/central header disagreement");
    }
    // For example, data at 100 with size 50 and the directory at 140 throws, because 50 > 40.
    if (data > directory_offset_ || size > directory_offset_ - data) ThrowAssetError("ZIP payload exceeds data area");

    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(data);
    Bytes content(begin, begin + static_cast<std::ptrdiff_t>(size));
    // The CRC is computed over the copied bytes and compared with the central record's value at
    // offset 16.
    if (Crc32(content.data(), content.size()) != ReadU32At(bytes_, central + 16)) {
        ThrowAssetError("ZIP CRC mismatch: " + std::string(name));
    }
    return content;
}

}  // namespace quarrix::client::assets
