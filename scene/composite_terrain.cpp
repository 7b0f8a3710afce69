/*
 * Builds one composite terrain bitmap from a recipe. The base layer's bitmap is copied and trimmed
 * to the mip levels all layers share. Each further layer is then merged in level by level through
 * its mask's palette indices, and the RGBA pixels are refreshed from the world palette. Chains are
 * aligned by counting levels back from each chain's end. Any missing bitmap or size mismatch
 * throws, and the caller receives no partly built bitmap.
 */
#include "scene/composite_terrain.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace quarrix::client {
namespace {

// Mask code by stored mask value; 0 and 15 have none.
constexpr std::array<std::string_view, 16> kMaskCodes{"",    "001", "003", "002", "006", "004", "014", "012",
                                                      "008", "013", "005", "011", "007", "010", "009", ""};

const assets::Bitmap& FindBitmap(const assets::WorldAssets& world, const std::string& name) {
    const assets::Bitmap* bitmap = world.bitmaps.Find(name);
    // The message names the missing bitmap.
    if (bitmap == nullptr) throw std::out_of_range("Composite bitmap is missing: " + name);
    return *bitmap;
}

[[noreturn]] void ThrowDimensions() {
    throw std::runtime_error("Composite texture/mask dimensions disagree");
}

// The index level of a bitmap's level, which must be that level's size.
const std::vector<std::uint8_t>& IndexLevel(const assets::Bitmap& bitmap, std::size_t level) {
    // The index level must exist and hold one index per pixel of the colour level of the same
    // number.
    if (level >= bitmap.index_levels.size()) ThrowDimensions();
    const std::vector<std::uint8_t>& indices = bitmap.index_levels[level];
    const assets::BitmapLevel& colours = bitmap.levels[level];
    if (indices.size() != std::size_t{colours.width} * colours.height) ThrowDimensions();
    return indices;
}

}  // namespace

std::string CompositeMaskName(std::uint32_t templateFamily, std::uint32_t mask) {
    // Empty codes mark masks 0 and 15. The bound check rejects 16 and above before indexing.
    if (mask >= kMaskCodes.size() || kMaskCodes[mask].empty()) {
        throw std::runtime_error("Degenerate composite mask is outside the qualified subset");
    }
    return std::to_string(templateFamily) + "template" + std::string(kMaskCodes[mask]);
}

assets::Bitmap BuildCompositeTerrain(const assets::TerrainTag& recipe, const assets::WorldAssets& world) {
    // A single layer skips all mask and level checks. A missing bitmap becomes MakeSolidBitmap of
    // the world palette.
    if (recipe.layers.size() == 1) {
        const assets::Bitmap* bitmap = world.bitmaps.Find(recipe.layers[0].texture);
        return bitmap != nullptr ? *bitmap : assets::MakeSolidBitmap(world.palette);
    }

    std::vector<const assets::Bitmap*> layers;
    // Starts at SIZE_MAX so the first layer sets the shared count.
    std::size_t shared = SIZE_MAX;
    for (const assets::TerrainLayer& layer : recipe.layers) {
        layers.push_back(&FindBitmap(world, layer.texture));
        shared = std::min(shared, layers.back()->levels.size());
    }
    // An empty recipe also lands here. At least four shared levels are required.
    if (layers.empty() || shared < 4) throw std::runtime_error("Composite layer has no original level-3 image");
    if (recipe.base_layer >= layers.size()) throw std::out_of_range("invalid vector subscript");

    assets::Bitmap composite = *layers[recipe.base_layer];
    // Drops the largest levels from the front, so the base chain ends at the same level as the
    // others. Base 6 levels with 4 shared drops 2 and keeps levels 2..5.
    const std::size_t dropped = composite.levels.size() - shared;
    composite.levels.erase(composite.levels.begin(), composite.levels.begin() + static_cast<std::ptrdiff_t>(dropped));
    // The index chain is trimmed alike. If it is shorter than the drop it is cleared, and the
    // merge then throws on the index-level check.
    if (composite.index_levels.size() >= dropped) {
        composite.index_levels.erase(composite.index_levels.begin(),
                                     composite.index_levels.begin() + static_cast<std::ptrdiff_t>(dropped));
    } else {
        composite.index_levels.clear();
    }

    // At each level, layers are applied in recipe order, so a later layer wins where its mask bits
    // are set.
    for (std::size_t level = 0; level < shared; ++level) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (i == recipe.base_layer) continue;
            const assets::TerrainLayer& layer = recipe.layers[i];
            const assets::Bitmap& mask = FindBitmap(world, CompositeMaskName(recipe.template_family, layer.mask));
            const assets::Bitmap& source = *layers[i];
            if (mask.levels.size() < shared) ThrowDimensions();
            // Counts from the chain's end: a source of 5 levels with 4 shared reads level 1 for
            // composite level 0.
            const std::size_t sourceLevel = source.levels.size() - shared + level;
            const std::size_t maskLevel = mask.levels.size() - shared + level;
            assets::BitmapLevel& target = composite.levels[level];
            for (const assets::BitmapLevel* other : {&source.levels[sourceLevel], &mask.levels[maskLevel]}) {
                if (other->width != target.width || other->height != target.height) ThrowDimensions();
            }
            const std::vector<std::uint8_t>& maskIndices = IndexLevel(mask, maskLevel);
            const std::vector<std::uint8_t>& layerIndices = IndexLevel(source, sourceLevel);
            if (level >= composite.index_levels.size()) ThrowDimensions();
            std::vector<std::uint8_t>& indices = composite.index_levels[level];
            // Composite indices, target pixels and mask indices must all match in count.
            // IndexLevel has already matched the layer indices to the source level, whose size
            // equals the target's.
            if (indices.size() != target.pixels.size() || target.pixels.size() != maskIndices.size()) {
                ThrowDimensions();
            }
            for (std::size_t p = 0; p < indices.size(); ++p) {
                const std::uint8_t m = maskIndices[p];
                // A set mask bit takes the layer's bit and a clear one keeps the composite's. A
                // mask of 0xFF takes the layer index whole, and 0 keeps the composite.
                const auto merged = static_cast<std::uint8_t>((m & layerIndices[p]) | (~m & indices[p]));
                indices[p] = merged;
                // Keeps the RGBA pixel in step with the merged index.
                target.pixels[p] = world.palette[merged];
            }
        }
    }
    return composite;
}

}  // namespace quarrix::client
