#pragma once
// The terrain texture families and the set of their variants present in the
// bitmap packs.
//
// A family's variants are the bitmaps named base name + a three-digit number
// counting from 001 without gaps ("1silt001", "1silt002", ...). The template
// family names the set of blend masks used when a composite terrain tag's base
// layer belongs to the family; a fixed family always uses its first variant
// instead of a random one.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/bitmap_packs.h"

namespace quarrix::client::assets {

struct TerrainTextureFamily {
    std::string_view base_name;
    std::uint8_t template_family;  // 1 to 4
    bool fixed;
};

inline constexpr std::size_t kTerrainTextureFamilyCount = 108;
extern const std::array<TerrainTextureFamily, kTerrainTextureFamilyCount> kTerrainTextureFamilies;

inline constexpr int kMaxTerrainVariants = 999;

// base + n with three digits and leading zeros: ("1silt", 2) -> "1silt002".
std::string TerrainVariantName(std::string_view baseName, int number);

struct TerrainTextureEntry {
    std::vector<std::string> variants;
    std::uint32_t template_family = 1;
    bool fixed = false;
};

struct TerrainTextureSet {
    // One per family with at least one variant in the packs, in table order.
    std::vector<TerrainTextureEntry> entries;
    // Variant name -> index into entries; a name two families would produce
    // belongs to the first.
    std::map<std::string, std::size_t, std::less<>> entry_of_variant;
};

TerrainTextureSet BuildTerrainTextureSet(const BitmapPacks& packs);

}  // namespace quarrix::client::assets
