/*
 * Caches parsed shapes by name and registers their textures in a bitmap library once per library
 * generation. On first request, Get parses the shape or builds it, applies the bomber textures and
 * expands each texture into its per-team names. On every request, RegisterTextures inserts the
 * names that the current bitmap library still lacks.
 */
#include "data/shape_library.h"

#include <algorithm>

#include "data/builtin_shapes.h"
#include "data/team_textures.h"

namespace quarrix::client::assets {

ShapeLibrary::ShapeLibrary(const std::filesystem::path& dataFolder)
    : shapes_(dataFolder / "shapes.zip"), packs_(LoadBitmapPacks(dataFolder)) {}

Shape& ShapeLibrary::Get(std::string_view name, const Palette& palette, BitmapLibrary& bitmaps) {
    auto found = cache_.find(name);
    if (found == cache_.end()) {
        ValidateAssetName(name);
        CachedShape entry;
        // An entry in the zip is used before a built-in shape. A throw here or below leaves cache_
        // unchanged.
        entry.shape = shapes_.Contains(name) ? ParseShapeHierarchy(shapes_.Read(name)) : BuildBuiltinShape(name);
        ApplyBomberTextures(entry.shape);
        for (const std::string& texture : entry.shape.texture_names) {
            // Teams 0 to 2 each give a name; when variants coincide, the sort and unique below
            // leave one copy.
            for (int team = 0; team <= 2; ++team) entry.textures.push_back(TeamVariantName(texture, team));
        }
        std::sort(entry.textures.begin(), entry.textures.end());
        entry.textures.erase(std::unique(entry.textures.begin(), entry.textures.end()), entry.textures.end());
        // The shape is cached only after every step above has succeeded.
        found = cache_.emplace(std::string(name), std::move(entry)).first;
    }
    CachedShape& entry = found->second;
    // A bitmap library with a different generation id triggers registration again, even for a
    // shape already cached.
    if (entry.registered_generation != bitmaps.GenerationId()) RegisterTextures(entry, palette, bitmaps);
    return entry.shape;
}

void ShapeLibrary::RegisterTextures(CachedShape& entry, const Palette& palette, BitmapLibrary& bitmaps) const {
    for (const std::string& texture : entry.textures) {
        if (bitmaps.Contains(texture)) continue;
        bitmaps.Insert(texture, LoadShapeTexture(texture, packs_, palette));
    }
    // Only once every texture is in: a failure above leaves the old generation,
    // so the next request resumes with the names still missing.
    entry.registered_generation = bitmaps.GenerationId();
}

}  // namespace quarrix::client::assets
