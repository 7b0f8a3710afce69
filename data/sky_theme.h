#pragma once
// The older game's sky themes: 32 sky bitmaps named after the theme ("aurora001"
// to "aurora032") and a fog colour.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/bitmap_packs.h"

namespace quarrix::client::assets {

struct WorldAssets;

struct SkyTheme {
    std::string_view name;
    std::uint32_t fog_color;  // 0xAARRGGBB: blue in the low byte
};

inline constexpr std::array<SkyTheme, 12> kSkyThemes{{
    {"default_fog_theme", 0xFFFFFFFF},
    {"rainsky", 0xFF8F8F8F},
    {"stormsky", 0xFFA0A0A0},
    {"2starset", 0xFFE66E16},
    {"aurora", 0xFF0016F4},
    {"bluesky", 0xFF0075A1},
    {"bluestar", 0xFF5C031B},
    {"2litesky", 0xFF64ABAB},
    {"2weird", 0xFF6E6F1B},
    {"yellowsky", 0xFF5B5E00},
    {"sunset", 0xFF812A09},
    {"2starysky", 0xFF500706},
}};

inline constexpr int kSkyBitmapCount = 32;
// The fog colour of a theme not in the table.
inline constexpr std::uint32_t kUnknownSkyFogColor = 0xFFFFFFFF;

// The theme's fog colour (exact name match), else white.
std::uint32_t SkyFogColor(std::string_view theme);

// theme + number with three digits: ("aurora", 5) -> "aurora005".
std::string SkyBitmapName(std::string_view theme, int number);

// Sets the world's sky name and fog colour and adds the theme's 32 bitmaps to
// its library: each from the packs when present (parsed whole, mip chains and
// single images alike), else the solid stand-in. Names already in the library
// are kept, so earlier themes' bitmaps stay and applying a theme twice adds
// nothing. A damaged sky bitmap throws the bitmap reader's message; what was
// set and added before it stays.
void ApplySkyTheme(WorldAssets& world, const BitmapPacks& packs, std::string_view theme);

}  // namespace quarrix::client::assets
