/*
 * Implements ByteCursor's checked reads. Each read either finds enough bytes from the position or
 * throws the truncation error through ThrowTruncatedAsset. ReadU16At and ReadU32At read once at an
 * offset through a temporary cursor.
 */
#include "data/byte_cursor.h"

#include <algorithm>

namespace quarrix::client::assets {

void ThrowTruncatedAsset(std::uint64_t position) {
    ThrowAssetError("Truncated binary asset at byte " + std::to_string(position));
}

std::uint8_t ByteCursor::ReadU8() {
    // The constructor accepts any position, so >= also catches a position already past the end.
    if (position_ >= bytes_.size()) ThrowTruncatedAsset(position_);
    return bytes_[static_cast<std::size_t>(position_++)];
}

std::uint16_t ByteCursor::ReadU16() {
    const std::uint16_t low = ReadU8();
    const std::uint16_t high = ReadU8();
    // For example, bytes 0x34 then 0x12 give 0x1234.
    return static_cast<std::uint16_t>(low | high << 8);
}

std::uint32_t ByteCursor::ReadU32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(ReadU8()) << shift;
    return value;
}

void ByteCursor::Require(std::uint64_t count) const {
    // The first test keeps the subtraction from underflowing. Comparing count with the bytes
    // remaining, rather than adding it to the position, cannot overflow even for a huge count.
    if (position_ > bytes_.size() || count > bytes_.size() - position_) ThrowTruncatedAsset(position_);
}

void ByteCursor::Skip(std::uint64_t count) {
    Require(count);
    position_ += count;
}

std::string ByteCursor::ReadString(std::uint64_t count) {
    Require(count);
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(position_);
    // The position moves only after Require has passed, so a failed read leaves it unchanged.
    position_ += count;
    return std::string(begin, begin + static_cast<std::ptrdiff_t>(count));
}

std::string ByteCursor::ReadCString() {
    // A position equal to the size passes this test; find then returns the end, and the size is
    // reported as missing.
    if (position_ > bytes_.size()) ThrowTruncatedAsset(bytes_.size());
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(position_);
    const auto end = std::find(begin, bytes_.end(), std::uint8_t{0});
    if (end == bytes_.end()) ThrowTruncatedAsset(bytes_.size());
    // The + 1 steps past the terminator: "ab\0" read from 0 returns "ab" and leaves the position
    // at 3.
    position_ += static_cast<std::uint64_t>(end - begin) + 1;
    return std::string(begin, end);
}

std::uint16_t ReadU16At(const Bytes& bytes, std::uint64_t offset) {
    return ByteCursor(bytes, offset).ReadU16();
}

std::uint32_t ReadU32At(const Bytes& bytes, std::uint64_t offset) {
    return ByteCursor(bytes, offset).ReadU32();
}

}  // namespace quarrix::client::assets
