/*
 * Checks image uploads before a backend uses them; each Failure function returns null or a fixed
 * refusal text. Counts are checked first, then the first level's size, then every level's size and
 * pixel count against a halving rule. RGBA chains halve through Half; indexed and skybox chains
 * use a shift with a floor of 1.
 */
#include "renderer/image_checks.h"

#include <algorithm>
#include <cstddef>

#include "renderer/backend.h"

namespace ge::renderer {
namespace {

// For sides of at least 1 this equals max(1, side / 2); e.g. 5 gives 2, and 3 gives 1.
std::uint32_t Half(std::uint32_t side) { return side > 3 ? side / 2 : 1; }

}  // namespace

// Counts halvings down to 1; e.g. 640 x 480 halves 640 nine times (320 ... 2, 1), giving 10
// levels. Sides of 0 or 1 give 1.
std::uint32_t FullMipChainLength(std::uint32_t width, std::uint32_t height) {
    std::uint32_t side = std::max(width, height);
    std::uint32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

const char* RgbaMipChainFailure(const std::vector<ImageLevel>& levels) {
    if (levels.empty() || levels.size() > kMaxRgbaMipLevels) return "mip count";
    const ImageLevel& first = levels.front();
    if (first.width == 0 || first.height == 0 || first.width > kMaxImageSide || first.height > kMaxImageSide) {
        return "texture dimensions";
    }
    // Runs after the size test, so the first level's sides are already 1..4096 here.
    if (levels.size() > FullMipChainLength(first.width, first.height)) return "excess mip levels";
    std::uint32_t width = first.width;
    std::uint32_t height = first.height;
    // Level 0 also passes through the loop, which checks its own pixel count.
    for (const ImageLevel& level : levels) {
        if (level.width != width || level.height != height ||
            level.pixels.size() != std::size_t{level.width} * level.height) {
            return "mip dimensions / data";
        }
        width = Half(width);
        height = Half(height);
    }
    return nullptr;
}

const char* IndexedMipChainFailure(const std::vector<IndexedImageLevel>& levels) {
    if (levels.empty() || levels.size() > kMaxIndexedMipLevels || levels.front().width == 0 ||
        levels.front().height == 0) {
        return "indexed mip dimensions";
    }
    // No side limit or full-chain test applies here; e.g. 8 x 2 expects 8 x 2, 4 x 1, 2 x 1, 1 x
    // 1.
    const std::uint32_t width = levels.front().width;
    const std::uint32_t height = levels.front().height;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::uint32_t expected_width = std::max(1u, width >> i);
        const std::uint32_t expected_height = std::max(1u, height >> i);
        const IndexedImageLevel& level = levels[i];
        if (level.width != expected_width || level.height != expected_height ||
            level.indices.size() != std::size_t{expected_width} * expected_height) {
            return "indexed mip chain";
        }
    }
    return nullptr;
}

bool MutableImageValid(const ImageLevel& image) {
    return image.width >= 1 && image.width <= kMaxImageSide && image.height >= 1 && image.height <= kMaxImageSide &&
           image.pixels.size() == std::size_t{image.width} * image.height;
}

const char* SkyboxFacesFailure(const SkyboxFaces& faces) {
    const std::vector<ImageLevel>& first = faces[0];
    // An empty face 0 yields side 0, which fails the next test before any level is read; only the
    // width is taken here, and the height is checked in the loop.
    const std::uint32_t side = first.empty() ? 0 : first[0].width;
    const std::size_t count = first.size();
    if (side < 1 || side > kMaxImageSide || count > kMaxRgbaMipLevels) return "skybox dimensions";
    // All counts are compared before any sizes, so the loop below can index face[i] for every i <
    // count.
    for (const std::vector<ImageLevel>& face : faces) {
        if (face.size() != count) return "skybox mip chains";
    }
    for (const std::vector<ImageLevel>& face : faces) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t expected = std::max(1u, side >> i);
            const ImageLevel& level = face[i];
            if (level.width != expected || level.height != expected ||
                level.pixels.size() != std::size_t{expected} * expected) {
                return "skybox mip dimensions";
            }
        }
    }
    return nullptr;
}

}  // namespace ge::renderer
