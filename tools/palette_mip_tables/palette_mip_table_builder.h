#pragma once
// Builds the palette mip tables that the client embeds as its data resource
// "PALETTE_MIP_TABLES": for every pair of palette indices (a, b) the index
// that stands for the mixture of colours a and b, with the signed error of
// that choice. Table 0 picks the nearest colour (squared distance over the
// three channels, ties to the lower index) that is not brighter than the
// mixture, table 1 the nearest that is not darker, so their errors (the
// mixture's mean brightness minus the chosen colour's, 0..255 scale, rounded
// and clamped) lie in 0..108 and -109..0. Entry (a, a) is (a, 0) and entry
// (a, b) equals entry (b, a).
//
// Layout: table 0 then table 1, each 65,536 entries of two bytes (index,
// error as a signed byte), entry k = a | b << 8 at byte 2k of its table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/palette.h"

namespace quarrix::tools {

inline constexpr std::size_t kPaletteMipTableBytes = 131072;

std::vector<std::uint8_t> BuildPaletteMipTables(const client::assets::Palette& palette);

}  // namespace quarrix::tools
