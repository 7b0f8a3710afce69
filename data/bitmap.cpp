/*
 * Parses the palette-index bitmap format laid out in bitmap.h. ParseBitmap decodes the header
 * byte, then reads either one level or a square mip chain. Each level goes through ReadLevel,
 * which converts indices to colours and appends both forms to the bitmap. ParseShapeTexture runs
 * ParseBitmap and then collapses single images to one pixel. MakeSolidBitmap builds a 1 x 1 bitmap
 * without any file.
 */
#include "data/bitmap.h"

#include <algorithm>
#include <string>

#include "data/byte_cursor.h"
#include "data/crc32.h"

namespace quarrix::client::assets {

namespace {

constexpr std::uint8_t kSingleImage = 1;
constexpr std::uint8_t kMipChain = 3;
constexpr std::uint16_t kMaxExponent = 12;

// Dimensions are checked before multiplying, so count is at most 4096 x 4096 = 16,777,216. Require
// throws before any copy if the file is short. bitmap.transparent must already be set, because it
// decides index 0's colour here.
void ReadLevel(ByteCursor& cursor, std::uint32_t width, std::uint32_t height, const Palette& palette, Bitmap& bitmap) {
    if (width < 1 || width > kMaxBitmapSide || height < 1 || height > kMaxBitmapSide) {
        ThrowAssetError("Unsupported bitmap dimensions");
    }
    const std::uint64_t count = std::uint64_t{width} * height;
    cursor.Require(count);
    const auto begin = cursor.Data().begin() + static_cast<std::ptrdiff_t>(cursor.Position());
    std::vector<std::uint8_t> indices(begin, begin + static_cast<std::ptrdiff_t>(count));
    cursor.Skip(count);

    // A transparent bitmap keeps index 0's colour but clears its alpha.
    std::uint32_t zeroColor = palette[0];
    // Clears the top byte, the alpha of an 0xAABBGGRR colour; only pixels whose index is 0 get
    // this colour.
    if (bitmap.transparent) zeroColor &= 0x00FFFFFFu;
    BitmapLevel level{width, height, std::vector<std::uint32_t>(indices.size())};
    std::transform(indices.begin(), indices.end(), level.pixels.begin(),
                   [&](std::uint8_t index) { return index == 0 ? zeroColor : palette[index]; });
    bitmap.levels.push_back(std::move(level));
    bitmap.index_levels.push_back(std::move(indices));
}

}  // namespace

Bitmap ParseBitmap(const Bytes& bytes, const Palette& palette) {
    Bitmap bitmap;
    // The CRC covers the whole input, including any bytes that later fail parsing.
    bitmap.source_crc32 = Crc32(bytes.data(), bytes.size());
    ByteCursor cursor(bytes);
    const std::uint8_t head = cursor.ReadU8();
    // For example, head 0x83 gives transparent with kind 3, a mip chain.
    bitmap.transparent = (head & 0x80) != 0;
    const std::uint8_t kind = head & 0x7F;
    if (kind == kSingleImage) {
        const std::uint16_t width = cursor.ReadU16();
        const std::uint16_t height = cursor.ReadU16();
        bitmap.aux0 = cursor.ReadU16();
        bitmap.aux1 = cursor.ReadU16();
        ReadLevel(cursor, width, height, palette, bitmap);
    } else if (kind == kMipChain) {
        const std::uint16_t exponent = cursor.ReadU16();
        if (exponent > kMaxExponent) ThrowAssetError("Unsupported bitmap exponent");
        // Exponent 2 reads sides 1, 2 and 4, three levels; side is 32-bit, so 1 << 12 = 4096 is
        // reached without overflow.
        for (std::uint32_t side = 1; side <= (1u << exponent); side <<= 1) {
            ReadLevel(cursor, side, side, palette, bitmap);
        }
        // The file stores the smallest level first, but level 0 must be the largest; both vectors
        // are reversed together so that index i of each stays the same level.
        std::reverse(bitmap.levels.begin(), bitmap.levels.end());
        std::reverse(bitmap.index_levels.begin(), bitmap.index_levels.end());
    } else {
        ThrowAssetError("Unsupported bitmap kind: " + std::to_string(kind));
    }
    if (cursor.Position() != bytes.size()) ThrowAssetError("Unparsed trailing asset bytes");
    return bitmap;
}

Bitmap ParseShapeTexture(const Bytes& bytes, const Palette& palette) {
    Bitmap bitmap = ParseBitmap(bytes, palette);
    // bytes[0] exists here because ParseBitmap already read it. Only the top-left pixel and its
    // index are kept; aux0 and aux1 are not carried over.
    if ((bytes[0] & 0x7F) != kSingleImage) return bitmap;
    Bitmap flat;
    flat.transparent = bitmap.transparent;
    flat.source_crc32 = bitmap.source_crc32;
    flat.levels.push_back(BitmapLevel{1, 1, {bitmap.levels[0].pixels[0]}});
    flat.index_levels.push_back({bitmap.index_levels[0][0]});
    return flat;
}

// source_crc32 stays 0 and transparent stays false, as for any bitmap made in memory.
Bitmap MakeSolidBitmap(const Palette& palette) {
    Bitmap bitmap;
    bitmap.levels.push_back(BitmapLevel{1, 1, {palette[kSolidBitmapIndex]}});
    bitmap.index_levels.push_back({kSolidBitmapIndex});
    return bitmap;
}

}  // namespace quarrix::client::assets
