#pragma once
// Palette-space picture halving: the nearest palette colour of an RGB value,
// and halving a palette-index picture with the embedded palette mip tables,
// which carry the error of each choice along so that the halved picture keeps
// the brightness of the whole.
//
// The tables are the program's data resource "PALETTE_MIP_TABLES" (RCDATA,
// 262,144 bytes; the native build serves the same bytes from the library):
//
//   bytes 0 .. 131,071        table 0: chosen colours err darker (errors 0..108)
//   bytes 131,072 .. 262,143  table 1: chosen colours err brighter (errors -109..0)
//   entry k = a | b << 8 at byte 2k of its table, for the palette pair (a, b):
//     [palette index][signed error]
//   entry (a, b) equals entry (b, a); entry (a, a) is (a, 0).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrix::client::ui {

inline constexpr std::size_t kPaletteMipTablesSize = 262144;
inline constexpr std::size_t kPaletteMipTableSize = kPaletteMipTablesSize / 2;

// The resource's bytes, read-only and valid for the life of the process.
// Throws std::runtime_error "Original palette mip tables are missing" when the
// resource is absent or of another size, "Cannot read original palette mip
// tables" when it cannot be loaded.
const std::uint8_t* LoadPaletteMipTables();

// The palette index whose colour (bytes 0..2) is nearest to colour's bytes
// 0..2 by squared distance; the lowest index among equals.
std::uint8_t NearestPaletteIndex(const std::array<std::uint32_t, 256>& palette, std::uint32_t color);

// NearestPaletteIndex for many colours of one palette: the entries sorted by
// red, searched outwards from the colour's red until no nearer entry can
// follow. Gives exactly NearestPaletteIndex's answers.
class NearestPaletteSearch {
public:
    explicit NearestPaletteSearch(const std::array<std::uint32_t, 256>& palette);
    std::uint8_t Find(std::uint32_t color) const;

private:
    struct Entry {
        std::int32_t red, green, blue;
        std::int32_t index;
    };
    std::array<Entry, 256> by_red_{};
};

// A square picture of side a (even, pixels row by row) halved to side a / 2.
// Row by row, each output pixel combines the top pair and the bottom pair of
// its 2 x 2 block, then the two results, through the tables: while the error
// carried from the left plus the error of the pixel above is below 1 the top
// pair and the combination take table 0 and the bottom pair table 1, else the
// other way round; the three errors' sum is what the pixel carries on.
std::vector<std::uint8_t> HalveIndexedImage(const std::vector<std::uint8_t>& pixels, std::uint32_t side,
                                            const std::uint8_t* tables);

}  // namespace quarrix::client::ui
