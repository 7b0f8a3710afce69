#pragma once
// The shape library hands out shapes by name for the whole client. A shape is
// parsed from "shapes.zip" on first request (or built in) and kept for the
// library's life. Each time a shape is handed out with a bitmap library it has
// not yet served (told apart by generation id), every texture the shape can
// need is registered there: its own textures and their red, blue and neutral
// variants, the recoloured bomber textures and the built-in shield textures.
//
// Game thread only; nothing is locked.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/bitmap_library.h"
#include "data/bitmap_packs.h"
#include "data/exhaust_emitters.h"
#include "data/palette.h"
#include "data/shape.h"
#include "data/world_assets.h"
#include "data/zip_archive.h"

namespace quarrix::client::assets {

class ShapeLibrary {
public:
    // Opens the data folder's "shapes.zip" and bitmap packs; failures of either
    // propagate.
    explicit ShapeLibrary(const std::filesystem::path& dataFolder);
    ShapeLibrary(const ShapeLibrary&) = delete;
    ShapeLibrary& operator=(const ShapeLibrary&) = delete;

    // The shape of that name, valid for the library's life. palette and bitmaps
    // are the world's: missing textures are made with the palette and
    // registered in the bitmaps. Throws "Expected a single asset name: " for a
    // name that is not one asset, the shape file's messages for a damaged
    // entry (nothing is cached, so the next call tries again), and the bitmap
    // messages for a damaged texture (the textures registered so far stay, and
    // the next call resumes with those still missing).
    Shape& Get(std::string_view name, const Palette& palette, BitmapLibrary& bitmaps);
    Shape& Find(std::string_view name, const Palette& palette, BitmapLibrary& bitmaps) {
        return Get(name, palette, bitmaps);
    }
    // The same with the palette and bitmap library of a loaded world.
    Shape& Get(std::string_view name, WorldAssets& world) { return Get(name, world.palette, world.bitmaps); }
    Shape& Find(std::string_view name, WorldAssets& world) { return Get(name, world); }

    EmitterCache& Emitters() { return emitters_; }
    const BitmapPacks& Packs() const { return packs_; }

private:
    struct CachedShape {
        Shape shape;
        // Every name the shape's textures map to for the three teams, sorted,
        // without duplicates.
        std::vector<std::string> textures;
        // The bitmap library the textures were last registered in; 0 none.
        std::uint64_t registered_generation = 0;
    };

    void RegisterTextures(CachedShape& entry, const Palette& palette, BitmapLibrary& bitmaps) const;

    EmitterCache emitters_{*this};
    ZipArchive shapes_;
    BitmapPacks packs_;
    std::map<std::string, CachedShape, std::less<>> cache_;
};

}  // namespace quarrix::client::assets
