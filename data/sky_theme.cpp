/*
 * Looks up a theme's fog colour in kSkyThemes and fills a world's bitmap library with the theme's
 * numbered sky bitmaps. Each bitmap is read from the pack FindPack returns, or is made as a solid
 * bitmap from the world's palette when no pack holds it.
 */
#include "data/sky_theme.h"

#include "data/bitmap.h"
#include "data/terrain_texture_set.h"
#include "data/world_assets.h"

namespace quarrix::client::assets {

std::uint32_t SkyFogColor(std::string_view theme) {
    for (const SkyTheme& row : kSkyThemes) {
        // A linear, case-sensitive scan; the first matching row wins.
        if (row.name == theme) return row.fog_color;
    }
    return kUnknownSkyFogColor;
}

std::string SkyBitmapName(std::string_view theme, int number) {
    // Sky bitmaps are numbered like terrain variants.
    return TerrainVariantName(theme, number);
}

void ApplySkyTheme(WorldAssets& world, const BitmapPacks& packs, std::string_view theme) {
    // Name and fog colour are set before any bitmap is read, so they stay set if a bitmap throws.
    world.sky_name = std::string(theme);
    world.fog_color = SkyFogColor(theme);
    for (int number = 1; number <= kSkyBitmapCount; ++number) {
        std::string name = SkyBitmapName(theme, number);
        if (world.bitmaps.Contains(name)) continue;
        const ZipArchive* pack = FindPack(packs, name);
        Bitmap bitmap = pack != nullptr ? ParseBitmap(pack->Read(name), world.palette) : MakeSolidBitmap(world.palette);
        world.bitmaps.Insert(std::move(name), std::move(bitmap));
    }
}

}  // namespace quarrix::client::assets
