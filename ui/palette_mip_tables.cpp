/*
 * Implements the palette-space tools. NearestPaletteIndex is an exhaustive nearest-colour search,
 * and NearestPaletteSearch is a red-sorted search that must give the same answers.
 * HalveIndexedImage halves an indexed picture through the two tables from LoadPaletteMipTables. It
 * reads each entry through TableEntry as an index byte and a signed error byte, and carries the
 * summed errors rightwards along a row and downwards through each column.
 */
#include "ui/palette_mip_tables.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quarrix::client::ui {
namespace {

// One table entry: the chosen palette index and its error, widened from a signed byte.
struct MipEntry {
    std::uint8_t index;
    std::int32_t error;
};

MipEntry TableEntry(const std::uint8_t* table, std::uint32_t key) {
    // Entry k occupies bytes 2k and 2k + 1; the second byte is read as signed, so 0xFF becomes −1.
    return {table[2 * key], static_cast<std::int8_t>(table[2 * key + 1])};
}

}  // namespace

std::uint8_t NearestPaletteIndex(const std::array<std::uint32_t, 256>& palette, std::uint32_t color) {
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    std::uint8_t bestIndex = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::int32_t distance = 0;
        // Only bytes 0..2 are compared; the top byte of each colour is ignored.
        for (int shift = 0; shift < 24; shift += 8) {
            const std::int32_t d = static_cast<std::int32_t>((palette[i] >> shift) & 0xFFu) -
                                   static_cast<std::int32_t>((color >> shift) & 0xFFu);
            distance += d * d;
        }
        // The strict comparison keeps the lowest index among equal distances.
        if (distance < best) {
            best = distance;
            bestIndex = static_cast<std::uint8_t>(i);
        }
    }
    return bestIndex;
}

NearestPaletteSearch::NearestPaletteSearch(const std::array<std::uint32_t, 256>& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Each entry stores its palette index because the sort moves the entries.
        by_red_[i] = {static_cast<std::int32_t>(palette[i] & 0xFFu), static_cast<std::int32_t>((palette[i] >> 8) & 0xFFu),
                      static_cast<std::int32_t>((palette[i] >> 16) & 0xFFu), static_cast<std::int32_t>(i)};
    }
    // The stable sort keeps entries with equal red in index order.
    std::stable_sort(by_red_.begin(), by_red_.end(), [](const Entry& a, const Entry& b) { return a.red < b.red; });
}

std::uint8_t NearestPaletteSearch::Find(std::uint32_t color) const {
    const auto red = static_cast<std::int32_t>(color & 0xFFu);
    const auto green = static_cast<std::int32_t>((color >> 8) & 0xFFu);
    const auto blue = static_cast<std::int32_t>((color >> 16) & 0xFFu);
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    std::int32_t bestIndex = 0;
    const auto consider = [&](const Entry& e) {
        const std::int32_t dr = e.red - red, dg = e.green - green, db = e.blue - blue;
        const std::int32_t distance = dr * dr + dg * dg + db * db;
        // Equal distances go to the lower index, which matches NearestPaletteIndex's first-wins
        // rule even though entries are visited out of index order.
        if (distance < best || (distance == best && e.index < bestIndex)) {
            best = distance;
            bestIndex = e.index;
        }
    };
    // Entries whose red alone is farther than the best distance cannot win;
    // at an equal distance a lower index still can, so the walk goes on.
    const auto start = std::lower_bound(by_red_.begin(), by_red_.end(), red,
                                        [](const Entry& e, std::int32_t r) { return e.red < r; });
    auto up = start;
    auto down = start;
    bool upOpen = up != by_red_.end();
    bool downOpen = down != by_red_.begin();
    while (upOpen || downOpen) {
        if (upOpen) {
            const std::int32_t dr = up->red - red;
            // The walk stops once the red gap alone exceeds the best distance; an equal gap still
            // continues, because a lower index could tie.
            if (dr * dr > best) {
                upOpen = false;
            } else {
                consider(*up);
                upOpen = ++up != by_red_.end();
            }
        }
        if (downOpen) {
            // down points one past the next lower entry, so the code reads down − 1 and only then
            // steps down.
            const std::int32_t dr = red - (down - 1)->red;
            if (dr * dr > best) {
                downOpen = false;
            } else {
                consider(*--down);
                downOpen = down != by_red_.begin();
            }
        }
    }
    return static_cast<std::uint8_t>(bestIndex);
}

std::vector<std::uint8_t> HalveIndexedImage(const std::vector<std::uint8_t>& pixels, std::uint32_t side,
                                            const std::uint8_t* tables) {
    // The product is taken in size_t so that a large side cannot overflow 32 bits.
    if (static_cast<std::size_t>(side) * side != pixels.size()) {
        throw std::invalid_argument("Indexed image size does not match its side");
    }
    // An odd side drops the last row and the last column.
    const std::uint32_t half = side / 2;
    const std::uint8_t* table0 = tables;
    const std::uint8_t* table1 = tables + kPaletteMipTableSize;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(half) * half);
    // columnError[j] holds what the output pixel above carried, with one slot per output column.
    std::vector<std::int32_t> columnError(half, 0);
    for (std::uint32_t i = 0; i < half; ++i) {
        const std::uint8_t* top = &pixels[static_cast<std::size_t>(2 * i) * side];
        const std::uint8_t* bottom = top + side;
        // The error carried from the left restarts at 0 on every row.
        std::int32_t carried = 0;
        for (std::uint32_t j = 0; j < half; ++j) {
            // For example, a carried −3 plus a column error of 3 gives 0 < 1, so the top pair and
            // the combination use table 0.
            const bool low = carried + columnError[j] < 1;
            const std::uint8_t* topTable = low ? table0 : table1;
            const std::uint8_t* bottomTable = low ? table1 : table0;
            // Each key puts the left pixel in the low byte and the right pixel in the high byte.
            const MipEntry t = TableEntry(topTable, top[2 * j] | static_cast<std::uint32_t>(top[2 * j + 1]) << 8);
            const MipEntry b =
                TableEntry(bottomTable, bottom[2 * j] | static_cast<std::uint32_t>(bottom[2 * j + 1]) << 8);
            // The combination key puts the bottom result low and the top result high, and is
            // looked up in the top pair's table.
            const MipEntry c = TableEntry(topTable, b.index | static_cast<std::uint32_t>(t.index) << 8);
            out[static_cast<std::size_t>(i) * half + j] = c.index;
            // Errors of 5, −2 and 3 carry 6, so both the next pixel and the one below take the
            // opposite table order.
            carried = c.error + b.error + t.error;
            columnError[j] = carried;
        }
    }
    return out;
}

}  // namespace quarrix::client::ui
