/*
 * Builds, from a fixed table of terrain texture families, the set of variant bitmaps that the
 * loaded packs actually hold. BuildTerrainTextureSet makes the candidate names with
 * TerrainVariantName and probes them in table order. It keeps only the families that have at least
 * one variant, and maps every variant name back to its entry's index. The table's order therefore
 * sets both the order of the entries and which family owns a name that two families would produce.
 */
#include "data/terrain_texture_set.h"

#include <cstdio>

namespace quarrix::client::assets {

// "4rough." does end with a full stop.
const std::array<TerrainTextureFamily, kTerrainTextureFamilyCount> kTerrainTextureFamilies{{
    {"Gdt", 1, false},           {"1silt", 1, false},         {"1snow", 1, false},
    {"2snow", 1, false},         {"2grandcan", 1, false},     {"bluegranite", 1, false},
    {"redgranite", 1, false},    {"1granite", 1, false},      {"2rough", 1, false},
    {"4rough.", 1, false},       {"3grass", 1, false},        {"3litegrass", 1, false},
    {"Grs", 1, false},           {"Bdt", 1, false},           {"bdtdark", 1, false},
    {"gbdirt", 1, false},        {"gbdirt_grassy", 1, false}, {"gbdirt_rocky", 1, false},
    {"2gbdirt", 1, false},       {"8ice", 1, false},          {"1ice", 1, false},
    {"11ice", 1, false},         {"1bush", 1, false},         {"4sand", 1, false},
    {"grandcan", 1, false},      {"roman", 1, false},         {"5granite", 1, false},
    {"5graniteBrown", 1, false}, {"groundmetal", 1, false},   {"groundrunway", 1, false},
    {"groundstruct", 1, false},  {"20bush_4sand", 1, false},  {"9bush_1silt", 1, false},
    {"1martian", 1, false},      {"2martian", 1, false},      {"3martian", 1, false},
    {"4martian", 1, false},      {"6martian", 1, false},      {"7martian", 1, false},
    {"8martian", 1, false},      {"9martian", 1, false},      {"10martian", 1, false},
    {"11martian", 1, false},     {"12martian", 1, false},     {"13martian", 1, false},
    {"14martian", 1, false},     {"greenmartian", 1, false},  {"yellowmartian", 1, false},
    {"marsbark", 1, false},      {"marsdino", 1, false},      {"marsdirt", 1, false},
    {"marsfunk", 1, false},      {"marsland", 1, false},      {"marslava", 1, false},
    {"marsold", 1, false},       {"marsrock", 1, false},      {"marsrough", 1, false},
    {"marssoil", 1, false},      {"marsstucco", 1, false},    {"marsvolc", 1, false},
    {"marswirl", 1, false},      {"2marsbark", 1, false},     {"2marsdino", 1, false},
    {"2marsdirt", 1, false},     {"2marsfunk", 1, false},     {"2marsland", 1, false},
    {"2marslava", 1, false},     {"2marsold", 1, false},      {"2marsrock", 1, false},
    {"2marsrough", 1, false},    {"2marssoil", 1, false},     {"2marsstucco", 1, false},
    {"2marsvolc", 1, false},     {"2marswirl", 1, false},     {"marscanyon", 1, false},
    {"2marscanyon", 1, false},   {"marsand", 1, false},       {"2marsand", 1, false},
    {"darkrock", 3, false},      {"canyon", 3, false},        {"junglecanyon", 3, false},
    {"JJcanyon", 3, false},      {"rockwall", 1, false},      {"greenrock", 1, false},
    {"6redrockwall", 1, false},  {"sandrock", 1, false},      {"4granite", 2, false},
    {"wheat", 1, false},         {"9bush", 1, false},         {"20bush", 3, false},
    {"3bush", 1, false},         {"olivesage", 1, false},     {"6redcanyon", 3, false},
    {"5ice", 4, false},          {"19bush", 1, false},        {"megadirt", 1, false},
    {"reddirt", 1, false},       {"UDgreekwall", 2, false},   {"ULgreekwall", 2, false},
    {"romanfloor", 2, false},    {"machuwall_B", 2, false},   {"machuwall_F", 2, false},
    {"machuwall_L", 2, false},   {"machuwall_R", 2, false},   {"Gmd", 1, true},
    {"brownmud", 1, true},       {"4snow", 1, true},          {"stonepath", 3, false},
}};

std::string TerrainVariantName(std::string_view baseName, int number) {
    char digits[8];
    // "%03d" pads with zeros to at least three digits, so 7 gives "007" and 42 gives "042". Every
    // number the build loop passes (1 to kMaxTerrainVariants, 999) fits in the three digits plus
    // the terminator.
    std::snprintf(digits, sizeof digits, "%03d", number);
    return std::string(baseName) + digits;
}

TerrainTextureSet BuildTerrainTextureSet(const BitmapPacks& packs) {
    TerrainTextureSet set;
    for (const TerrainTextureFamily& family : kTerrainTextureFamilies) {
        // The entry starts with no variants and copies the family's template family (widened from
        // 8 to 32 bits) and its fixed flag.
        TerrainTextureEntry entry{{}, family.template_family, family.fixed};
        // Numbering is gapless: the first missing number ends the family.
        for (int number = 1; number <= kMaxTerrainVariants; ++number) {
            std::string name = TerrainVariantName(family.base_name, number);
            // For example, with 1silt001 and 1silt002 in the packs and 1silt003 absent, the loop
            // stops at 3 and ignores any 1silt004.
            if (FindPack(packs, name) == nullptr) break;
            entry.variants.push_back(std::move(name));
        }
        // A family with no variants leaves no entry, so an index into entries can differ from the
        // same family's index in kTerrainTextureFamilies.
        if (entry.variants.empty()) continue;
        // This is taken before the push_back below, so it equals the position the entry is about
        // to take.
        const std::size_t index = set.entries.size();
        // try_emplace leaves an existing key untouched, which is how a name already claimed by an
        // earlier family keeps that family's index.
        for (const std::string& name : entry.variants) set.entry_of_variant.try_emplace(name, index);
        // The variants are moved only after the loop above has finished reading them.
        set.entries.push_back(std::move(entry));
    }
    return set;
}

}  // namespace quarrix::client::assets
