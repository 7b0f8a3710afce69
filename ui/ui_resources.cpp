/*
 * Loads the palette and opens the three packs at construction, then decodes pictures and strip
 * maps on first request and serves later requests from name-keyed maps. Font lookups go through
 * the same bitmap cache and add a check of the atlas shape.
 */
#include "ui/ui_resources.h"

#include <stdexcept>

#include "data/asset_file.h"
#include "data/palette.h"

namespace quarrix::client::ui {

namespace {

// Reads and parses "palette0", then derives the shaded palette from it; any read or parse error
// escapes the constructor.
ShadedPalette LoadShadedPalette(const std::filesystem::path& dataFolder) {
    return ShadedPalette::FromPalette(assets::ParsePalette(assets::ReadAssetFile(dataFolder / "palette0")));
}

assets::Palette AsPalette(const ShadedPalette& shaded) {
    assets::Palette palette;
    palette.colors = shaded.colors;
    return palette;
}

}  // namespace

// Members initialise in declaration order, and data_folder_ is declared first, so the later
// initialisers may read it.
UiResources::UiResources(const std::filesystem::path& dataFolder)
    : data_folder_(dataFolder),
      palette_(LoadShadedPalette(data_folder_)),
      base_pack_(data_folder_ / "bitmaps" / "base.zip"),
      hires_pack_(data_folder_ / "bitmaps" / "res_640x480.zip"),
      strip_map_pack_(data_folder_ / "stripmaps2.zip") {}

const assets::Bitmap& UiResources::GetBitmap(std::string_view name) {
    if (auto found = bitmaps_.find(name); found != bitmaps_.end()) return found->second;
    // The high-resolution pack wins when both packs hold the name.
    const assets::ZipArchive& pack = hires_pack_.Contains(name) ? hires_pack_ : base_pack_;
    assets::Bitmap bitmap = assets::ParseBitmap(pack.Read(name), AsPalette(palette_));
    // Map nodes never move, so the returned reference survives later inserts; a parse that throws
    // above leaves no entry behind.
    return bitmaps_.emplace(std::string(name), std::move(bitmap)).first->second;
}

const StripMap& UiResources::GetStripMap(std::string_view name) {
    if (auto found = strip_maps_.find(name); found != strip_maps_.end()) return found->second;
    StripMap map = DecodeStripMap(strip_map_pack_.Read(name));
    return strip_maps_.emplace(std::string(name), std::move(map)).first->second;
}

const assets::Bitmap& UiResources::FontAtlas(UiFont font) {
    const assets::Bitmap& atlas = GetBitmap(UiFontBitmapName(font));
    if (atlas.levels.empty() || atlas.index_levels.empty() || atlas.levels[0].width % 16 != 0 ||
        atlas.levels[0].height % 16 != 0) {
        throw std::runtime_error("Invalid original font atlas");
    }
    return atlas;
}

CellSize UiResources::FontCellSize(UiFont font) {
    const assets::BitmapLevel& level = FontAtlas(font).levels[0];
    // An atlas of 128 x 192 pixels gives cells of 8 x 12.
    return {static_cast<std::int32_t>(level.width / 16), static_cast<std::int32_t>(level.height / 16)};
}

}  // namespace quarrix::client::ui
