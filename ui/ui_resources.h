#pragma once
// The interface's asset set for one game run: the shaded palette every canvas
// draws against, the picture packs of the data folder, and caches that decode
// each picture at most once.
//
// Cached entries are never removed or replaced, so a returned reference stays
// valid for the life of the UiResources. A failed lookup caches nothing, so
// the next one tries again. Game thread only.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "data/bitmap.h"
#include "data/zip_archive.h"
#include "ui/shaded_palette.h"
#include "ui/strip_map.h"
#include "ui/ui_font.h"

namespace quarrix::client::ui {

class UiResources {
public:
    // Reads "palette0", builds the shaded palette, then opens
    // "bitmaps/base.zip", "bitmaps/res_640x480.zip" and "stripmaps2.zip" under
    // the data folder, in that order; their errors pass through unchanged.
    explicit UiResources(const std::filesystem::path& dataFolder);

    UiResources(const UiResources&) = delete;
    UiResources& operator=(const UiResources&) = delete;

    const std::filesystem::path& DataFolder() const { return data_folder_; }
    const ShadedPalette& Palette() const { return palette_; }

    // The picture of that entry name: from "bitmaps/res_640x480.zip" when it
    // holds the name, else from "bitmaps/base.zip" ("Archive entry missing: "
    // + name when neither does).
    const assets::Bitmap& GetBitmap(std::string_view name);
    // The strip map of that entry name in "stripmaps2.zip".
    const StripMap& GetStripMap(std::string_view name);

    // The glyph cell of a font's atlas. Throws "Unknown UI font", the lookup's
    // errors, or std::runtime_error "Invalid original font atlas" when a side
    // of the atlas is not a multiple of 16.
    CellSize FontCellSize(UiFont font);
    // The atlas of a font after the same checks as FontCellSize.
    const assets::Bitmap& FontAtlas(UiFont font);

private:
    std::filesystem::path data_folder_;
    ShadedPalette palette_;
    assets::ZipArchive base_pack_;
    assets::ZipArchive hires_pack_;
    assets::ZipArchive strip_map_pack_;
    std::map<std::string, assets::Bitmap, std::less<>> bitmaps_;
    std::map<std::string, StripMap, std::less<>> strip_maps_;
};

}  // namespace quarrix::client::ui
