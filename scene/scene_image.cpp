// SceneRenderer::RenderToImage: one terrain-only picture of the scene drawn
// into an off-screen sibling target and read back (the entry screen's map
// image). The renderer's own targets and switches are swapped out for the
// draw and back in afterwards, whether it succeeded or not.
#include <limits>
#include <stdexcept>
#include <utility>

#include "scene/scene_renderer.h"

namespace quarrix::client {
namespace {

// The picture is 640 x 480 at scale 1; the target is that times scale on each side, so scale 2
// gives 1280 x 960.
constexpr std::uint32_t kImageWidth = 640;
constexpr std::uint32_t kImageHeight = 480;
constexpr std::uint32_t kImageClearColor = 0xFF000000u;

}  // namespace

std::vector<std::uint32_t> SceneRenderer::RenderToImage(const assets::WorldAssets& world, const Scene& scene,
                                                        const Camera& camera, std::uint32_t scale,
                                                        std::uint32_t textureFilter) {
    // Zero would make an empty target. The upper bound is the largest scale for which kImageWidth
    // * scale does not wrap in 32 bits, and it also covers the smaller height.
    if (scale == 0 || scale > std::numeric_limits<std::uint32_t>::max() / kImageWidth) {
        throw std::invalid_argument("Map image scale is out of range");
    }
    std::unique_ptr<ge::renderer::Backend> sibling =
        backend_->CreateCompatible(kImageWidth * scale, kImageHeight * scale);
    // From here on the renderer draws into the sibling's targets. The exchange in restore swaps
    // them back, so the two calls must stay paired.
    if (!backend_->ExchangeTargets(*sibling)) ThrowBackendError();

    const std::uint32_t savedFilter = texture_filter;
    // The picture is drawn with no point lights; clearing puts the moved-from vector into a known
    // empty state.
    std::vector<SceneLight> savedLights = std::move(dynamic_lights);
    dynamic_lights.clear();
    const std::uint8_t savedShading = terrain_shading;
    const std::uint8_t savedSwitches[] = {static_lighting, palette_shading, dynamic_lighting};
    const std::int32_t savedAnisotropy = anisotropy;
    // Puts back the filter, lights, switches and lighting flag, marks lighting dirty for the next
    // ordinary frame, and reports whether the targets swapped back.
    const auto restore = [&] {
        texture_filter = savedFilter;
        dynamic_lights = std::move(savedLights);
        SetShadingSwitches(savedSwitches[0] != 0, savedSwitches[1] != 0, savedSwitches[2] != 0, savedAnisotropy);
        SetLightingEnabled(savedShading != 0);
        lighting_dirty = 1;
        return backend_->ExchangeTargets(*sibling);
    };

    std::vector<std::uint32_t> pixels;
    try {
        texture_filter = textureFilter;
        SetLightingEnabled(true);
        SetShadingSwitches(true, true, true, 1);
        lighting_dirty = 1;

        // Focal length and centre are scaled so the larger target shows the same view: at scale 2
        // a centre x of 320 becomes 640.
        Camera scaled = camera;
        scaled.focal *= scale;
        scaled.center_x *= scale;
        scaled.center_y *= scale;
        backend_->Clear(kImageClearColor, 1.0f, true, true);

        SceneDrawOptions options = PictureDrawOptions();
        options.terrain_only = true;
        Draw(world, scene, scaled, false, options);
        if (!backend_->ReadFrame(pixels)) ThrowBackendError();
    } catch (...) {
        restore();
        throw;
    }
    // On success a failed swap back still throws, and the pixels are dropped.
    if (!restore()) ThrowBackendError();
    return pixels;
}

}  // namespace quarrix::client
