#pragma once
// Writes bitmaps in the older game's format (kind 1 single images and kind 3
// square mip chains) from palette-index images.

#include <cstdint>
#include <span>
#include <vector>

#include "data/palette.h"
#include "tools/demo_data/zip_writer.h"

namespace quarrix::demo_data {

struct IndexImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;  // row by row from the top

    IndexImage() = default;
    IndexImage(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 0) : width(w), height(h), indices(w * h, fill) {}
    std::uint8_t& At(std::uint32_t x, std::uint32_t y) { return indices[y * width + x]; }
    std::uint8_t At(std::uint32_t x, std::uint32_t y) const { return indices[y * width + x]; }
};

Bytes EncodeSingleImage(const IndexImage& image, bool transparent = false, std::uint16_t aux0 = 0,
                        std::uint16_t aux1 = 0);

// levels: largest first, square, each halving the side down to 1 x 1.
Bytes EncodeMipChain(std::span<const IndexImage> levels, bool transparent = false);

// The nearest palette colour to an RGB value among indices 1..255 (index 0 is
// kept for transparency); ties go to the lower index.
class NearestColor {
public:
    explicit NearestColor(const client::assets::Palette& palette) : palette_(palette) {}
    std::uint8_t Find(int red, int green, int blue) const;

private:
    const client::assets::Palette& palette_;
};

// Halves an image repeatedly by averaging the colours of each 2 x 2 block and
// taking the nearest palette colour, down to 1 x 1; returns the whole chain,
// the given image first. A block that is entirely index 0 stays 0.
std::vector<IndexImage> BuildMipChain(IndexImage top, const client::assets::Palette& palette);

}  // namespace quarrix::demo_data
