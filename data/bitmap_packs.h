#pragma once
// The five bitmap packs of the data folder's "bitmaps" folder. Entry names are
// bitmap names without extension; a later pack overrides an earlier one.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "data/zip_archive.h"

namespace quarrix::client::assets {

// In lookup order: a name in a later pack wins.
inline constexpr std::array<std::string_view, 5> kBitmapPackNames{"load_screen", "base", "landscape", "skies",
                                                                  "res_640x480"};

using BitmapPacks = std::vector<ZipArchive>;

// Opens dataFolder/bitmaps/<pack>.zip for each pack; a missing or damaged pack
// fails the whole load with the archive's message.
BitmapPacks LoadBitmapPacks(const std::filesystem::path& dataFolder);

// The last pack whose directory has the name, or null.
const ZipArchive* FindPack(const BitmapPacks& packs, std::string_view name);

// The entry's bytes from the pack FindPack chose; "Bitmap missing: " + name
// when no pack has it.
Bytes ReadBitmapFile(const BitmapPacks& packs, std::string_view name);

}  // namespace quarrix::client::assets
