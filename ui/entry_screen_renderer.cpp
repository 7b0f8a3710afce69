// EntryScreenRenderer: the map image (the land from above, in palette
// indices, darkened to a mean brightness of at most 0.35, with its smaller
// levels).
#include "ui/entry_screen_renderer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "ui/palette_mip_tables.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// The map image never gets brighter than this mean brightness.
constexpr float kMapBrightnessCap = 0.35f;
// What adding 0.001 to 0.95 fifty times gives in single precision: the
// camera's height is kept exactly as the pictures were always framed.
constexpr float kMapCameraHeightFactor = 0.99999934f;
constexpr std::uint32_t kMapSide = 256;

// The render is 640e x 480e pixels and the map image is 256e on a side; any mode other than sharp
// or classic gives 2.
std::uint32_t RenderScale(TextureFiltering mode) {
    if (mode == kFilteringSharp) return 4;
    if (mode == kFilteringClassic) return 1;
    return 2;
}

// Straight down on the land, which fills about the centre 256 x 256 square
// of a 640 x 480 picture, north up.
Camera MapCamera(float extentX) {
    // The right and up offsets of half the extent put the land's centre on the view axis. At a
    // distance of about extentX with a focal length of 256, the land spans about 256 pixels; an
    // extent of 1000 gives a height of 999.2 and 256.2 pixels.
    Camera camera;
    camera.right = {1.0, 0.0, 0.0, static_cast<double>(-extentX / 2.0f)};
    const float height = (256.0f / (256.0f / extentX) - 0.8f) * kMapCameraHeightFactor;
    camera.forward = {0.0, 0.0, -1.0, static_cast<double>(height)};
    camera.up = {0.0, 1.0, 0.0, static_cast<double>(-extentX / 2.0f)};
    camera.focal = 256.0;
    camera.center_x = 320.0;
    camera.center_y = 240.0;
    camera.near_plane = 0.25f;
    camera.far_plane = 100000.0f;
    return camera;
}

// Palette indices of RGB keys (alpha cleared), each searched once per build:
// a table over every 24-bit colour, filled as colours turn up.
class NearestIndexCache {
public:
    // The index table holds 2^24 bytes and known_ holds one bit for each colour, in 262144 words.
    explicit NearestIndexCache(const assets::Palette& palette)
        : search_(palette.colors),
          indices_(new std::uint8_t[std::size_t{1} << 24]),  // read only where known_ says written
          known_((std::size_t{1} << 24) / 64) {}
    // The upper 18 bits pick the word and the lower 6 bits pick the bit, so 0x000041 is word 1,
    // bit 1. Keys must be below 2^24.
    std::uint8_t Find(std::uint32_t rgb) {
        std::uint64_t& word = known_[rgb >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (rgb & 63u);
        if ((word & bit) == 0) {
            indices_[rgb] = search_.Find(rgb);
            word |= bit;
        }
        return indices_[rgb];
    }

private:
    NearestPaletteSearch search_;
    std::unique_ptr<std::uint8_t[]> indices_;
    std::vector<std::uint64_t> known_;
};

}  // namespace

// Cuts the centre 256e square out of the 640e x 480e render at (192e, 112e): (640 - 256) / 2 and
// (480 - 256) / 2. It then maps the square to palette indices, darkens them and, for e >= 2, adds
// the smaller levels.
assets::Bitmap MapImageFromRender(const std::vector<std::uint32_t>& render, std::uint32_t e,
                                  const assets::Palette& palette, const ShadedPalette& shades) {
    const std::uint32_t side = kMapSide * e;
    const std::size_t renderWidth = static_cast<std::size_t>(640) * e;
    // A render of any other size throws before any indexing.
    if (render.size() != renderWidth * 480 * e) throw std::runtime_error("Map image render has the wrong size");

    NearestIndexCache nearest(palette);
    assets::Bitmap image;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(side) * side);
    for (std::uint32_t r = 0; r < side; ++r) {
        const std::uint32_t* row = &render[(112 * e + r) * renderWidth + 192 * e];
        for (std::uint32_t q = 0; q < side; ++q) {
            indices[static_cast<std::size_t>(r) * side + q] = nearest.Find(row[q] & 0x00FFFFFFu);
        }
    }

    // The mean colour through the tables; the picture is darkened towards
    // the cap, never brightened.
    const std::uint8_t* tables = LoadPaletteMipTables();
    std::vector<std::uint8_t> mean = indices;
    // The side 256e is a power of two for e = 1, 2 or 4, so the halving ends at one pixel.
    for (std::uint32_t s = side; s > 1; s /= 2) mean = HalveIndexedImage(mean, s, tables);
    const std::uint32_t meanColor = palette[mean.at(0)];
    // The mean of the three channels from 0 to 1: a mean colour of (150, 120, 90) gives 0.47 and a
    // factor of 0.744. A black mean leaves the factor at 1.
    const float t = static_cast<float>((meanColor & 0xFFu) + ((meanColor >> 8) & 0xFFu) + ((meanColor >> 16) & 0xFFu)) /
                    3.0f / 255.0f;
    const float factor = t > 0.0f ? std::min(kMapBrightnessCap / t, 1.0f) : 1.0f;
    // Maps each index to its darkened counterpart; the stored pixels are looked up from the
    // darkened indices.
    const auto shadeRow = shades.ShadeRow(factor);
    assets::BitmapLevel top{side, side, std::vector<std::uint32_t>(indices.size())};
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = shadeRow[indices[i]];
        top.pixels[i] = palette[indices[i]];
    }
    image.levels.push_back(std::move(top));
    image.index_levels.push_back(std::move(indices));

    // Smaller levels average the colours of the level above.
    if (e >= 2) {
        for (std::uint32_t s = side / 2; s >= 1; s /= 2) {
            const assets::BitmapLevel& above = image.levels.back();
            assets::BitmapLevel level{s, s, std::vector<std::uint32_t>(static_cast<std::size_t>(s) * s)};
            std::vector<std::uint8_t> levelIndices(level.pixels.size());
            for (std::uint32_t y = 0; y < s; ++y) {
                for (std::uint32_t x = 0; x < s; ++x) {
                    // The top-left pixel of the 2 x 2 block in the level above, whose width is
                    // twice s.
                    const std::size_t at = static_cast<std::size_t>(2 * y) * above.width + 2 * x;
                    const std::uint32_t block[4] = {above.pixels[at], above.pixels[at + 1],
                                                    above.pixels[at + above.width],
                                                    above.pixels[at + above.width + 1]};
                    std::uint32_t rgb = 0;
                    // Each channel is the truncated mean of four values, so sums of 10, 11, 11 and
                    // 11 give 10; the result stays below 2^24 as Find requires.
                    for (int shift = 0; shift < 24; shift += 8) {
                        std::uint32_t sum = 0;
                        for (const std::uint32_t p : block) sum += (p >> shift) & 0xFFu;
                        rgb |= (sum / 4) << shift;
                    }
                    const std::uint8_t index = nearest.Find(rgb);
                    levelIndices[static_cast<std::size_t>(y) * s + x] = index;
                    level.pixels[static_cast<std::size_t>(y) * s + x] = palette[index];
                }
            }
            image.levels.push_back(std::move(level));
            image.index_levels.push_back(std::move(levelIndices));
            if (s == 1) break;
        }
    }

    return image;
}

EntryScreenRenderer::EntryScreenRenderer(ge::renderer::Backend& backend, UiResources& resources)
    : backend_(&backend), resources_(&resources) {}

EntryScreenRenderer::~EntryScreenRenderer() = default;

// Any type other than elevation or slope gives the map image; an image that is not built gives
// nullptr.
const assets::Bitmap* EntryScreenRenderer::MapImage(std::int32_t type) const {
    const assets::Bitmap& image = type == kMapImageElevation ? elevation_image_
                                  : type == kMapImageSlope   ? slope_image_
                                                             : map_image_;
    return image.levels.empty() ? nullptr : &image;
}

void EntryScreenRenderer::ClearImageCache() {
    map_image_ = {};
    elevation_image_ = {};
    slope_image_ = {};
    // Resetting the token makes the next BuildMapImage render again.
    world_token_.reset();
}

void EntryScreenRenderer::SetSceneSetting(TextureFiltering mode) {
    // The render scale and filtering depend on the mode, so the built images are dropped; the
    // preview renderer takes the new filter in place.
    if (mode != filter_mode_) ClearImageCache();
    filter_mode_ = mode;
    if (preview_renderer_) preview_renderer_->texture_filter = static_cast<std::uint32_t>(mode);
}

void EntryScreenRenderer::BuildMapImage(const assets::WorldAssets& world, const Scene& scene,
                                        SceneRenderer& sceneRenderer) {
    const std::uint64_t identity = world.bitmaps.GenerationId();
    // The same bitmap generation with a map image already built skips the whole build.
    if (world_token_ == identity && !map_image_.levels.empty()) return;
    ClearImageCache();

    const std::uint32_t e = RenderScale(filter_mode_);
    const std::vector<std::uint32_t> render = sceneRenderer.RenderToImage(
        world, scene, MapCamera(world.land.extent_x), e, static_cast<std::uint32_t>(filter_mode_));
    assets::Bitmap image = MapImageFromRender(render, e, world.palette, resources_->Palette());
    // The height images are rebuilt along with the map image.
    BuildHeightImages(world);
    map_image_ = std::move(image);
    // The token is set only after every step has succeeded; a throw leaves the cache empty, so the
    // next call tries again.
    world_token_ = identity;
    backend_->ResetStateCache();
}

}  // namespace quarrix::client::ui
