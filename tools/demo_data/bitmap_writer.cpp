/*
 * Builds and serializes palette-indexed images for demo data: single-image records, mip chains of
 * square power-of-two levels, and a chain builder that halves an image until it is 1 by 1. Index 0
 * is treated as transparent in the builder. NearestColor never returns it, and averaging skips it.
 */
#include "tools/demo_data/bitmap_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quarrix::demo_data {

// Header: one type byte (1, with 0x80 added when transparent), then width, height, aux0 and aux1
// as 16-bit values, followed by one index byte per pixel. That header is nine bytes, hence the
// reserve; width and height are truncated to 16 bits.
Bytes EncodeSingleImage(const IndexImage& image, bool transparent, std::uint16_t aux0, std::uint16_t aux1) {
    Bytes out;
    out.reserve(9 + image.indices.size());
    AppendU8(out, static_cast<std::uint8_t>(1 | (transparent ? 0x80 : 0)));
    AppendU16(out, static_cast<std::uint16_t>(image.width));
    AppendU16(out, static_cast<std::uint16_t>(image.height));
    AppendU16(out, aux0);
    AppendU16(out, aux1);
    AppendBytes(out, image.indices);
    return out;
}

// Type byte 3, then the number of levels minus one, then levels from smallest to largest. Levels
// arrive largest first, so for three levels they must be 4, 2 and 1 pixels square; anything else
// throws.
Bytes EncodeMipChain(std::span<const IndexImage> levels, bool transparent) {
    if (levels.empty()) throw std::invalid_argument("a mip chain needs a level");
    Bytes out;
    AppendU8(out, static_cast<std::uint8_t>(3 | (transparent ? 0x80 : 0)));
    AppendU16(out, static_cast<std::uint16_t>(levels.size() - 1));
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        // Counting from the smallest level, position i must have side 2 to the power i.
        const std::uint32_t side = 1u << (level - levels.rbegin());
        if (level->width != side || level->height != side) throw std::invalid_argument("mip level has the wrong side");
        AppendBytes(out, level->indices);
    }
    return out;
}

// Squared RGB distance over indices 1 to 255, reading red from the low byte, green from the next
// and blue from the third. Ties keep the lower index.
std::uint8_t NearestColor::Find(int red, int green, int blue) const {
    int best = 1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int index = 1; index < 256; ++index) {
        const std::uint32_t color = palette_[static_cast<std::size_t>(index)];
        const int dr = static_cast<int>(color & 0xFF) - red;
        const int dg = static_cast<int>((color >> 8) & 0xFF) - green;
        const int db = static_cast<int>((color >> 16) & 0xFF) - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Each level halves both sides, stopping at 1. Each output pixel averages up to four
// non-transparent source pixels and maps the result back to the nearest palette color. Non-square
// or non-power-of-two tops produce chains that EncodeMipChain rejects.
std::vector<IndexImage> BuildMipChain(IndexImage top, const client::assets::Palette& palette) {
    const NearestColor nearest(palette);
    std::vector<IndexImage> chain;
    chain.push_back(std::move(top));
    while (chain.back().width > 1 || chain.back().height > 1) {
        // This reference is into chain, so it stays valid only until the push_back below, which
        // comes after its last use.
        const IndexImage& above = chain.back();
        IndexImage level(std::max(1u, above.width / 2), std::max(1u, above.height / 2));
        for (std::uint32_t y = 0; y < level.height; ++y) {
            for (std::uint32_t x = 0; x < level.width; ++x) {
                int sum[3] = {0, 0, 0};
                int count = 0;
                for (std::uint32_t dy = 0; dy < 2; ++dy) {
                    for (std::uint32_t dx = 0; dx < 2; ++dx) {
                        const std::uint8_t index =
                            above.At(std::min(above.width - 1, 2 * x + dx), std::min(above.height - 1, 2 * y + dy));
                        if (index == 0) continue;
                        const std::uint32_t color = palette[index];
                        sum[0] += color & 0xFF;
                        sum[1] += (color >> 8) & 0xFF;
                        sum[2] += (color >> 16) & 0xFF;
                        ++count;
                    }
                }
                // The averages truncate through integer division, and a block that is entirely
                // transparent stays 0.
                level.At(x, y) = count == 0 ? 0 : nearest.Find(sum[0] / count, sum[1] / count, sum[2] / count);
            }
        }
        chain.push_back(std::move(level));
    }
    return chain;
}

}  // namespace quarrix::demo_data
