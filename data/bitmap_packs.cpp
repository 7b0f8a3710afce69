/*
 * Opens the bitmap packs in the order of kBitmapPackNames and resolves a bitmap name to the last
 * pack whose directory lists it, so later packs override earlier ones.
 */
#include "data/bitmap_packs.h"

#include <string>

namespace quarrix::client::assets {

BitmapPacks LoadBitmapPacks(const std::filesystem::path& dataFolder) {
    BitmapPacks packs;
    packs.reserve(kBitmapPackNames.size());
    for (std::string_view pack : kBitmapPackNames) {
        // For example, pack "skies" opens dataFolder/bitmaps/skies.zip.
        packs.emplace_back(dataFolder / "bitmaps" / PathFromUtf8(std::string(pack) + ".zip"));
    }
    return packs;
}

const ZipArchive* FindPack(const BitmapPacks& packs, std::string_view name) {
    // Searching from the back gives later packs precedence: a name present in both "base" and
    // "skies" is read from "skies".
    for (auto pack = packs.rbegin(); pack != packs.rend(); ++pack) {
        if (pack->Contains(name)) return &*pack;
    }
    return nullptr;
}

Bytes ReadBitmapFile(const BitmapPacks& packs, std::string_view name) {
    const ZipArchive* pack = FindPack(packs, name);
    if (pack == nullptr) ThrowAssetError("Bitmap missing: " + std::string(name));
    return pack->Read(name);
}

}  // namespace quarrix::client::assets
