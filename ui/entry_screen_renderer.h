#pragma once
// EntryScreenRenderer: the pictures of the current map that the lobby's entry
// page, the units briefing page, the radar and the tactical map show, and the
// turning 3-D model previews of those pages.
//
// Map images, selected by MapImage(type):
//   0  the land seen from straight above through the scene renderer, turned
//      back into palette indices and darkened to a mean brightness of at most
//      0.35: 256 x 256 (Classic), or 512 (Smooth) or 1024 (Sharp) with every
//      smaller level down to 1 x 1;
//   1  elevation: 256 x 256, a colour list from low to high ground;
//   2  slope: 256 x 256, a colour list from flat to steep (0.65 and above).
// North is up: rows run against the land's y. The images are built once per
// loaded world and filter mode.
//
// Previews draw into an off-screen sibling backend of the window's, which the
// caller then shows with Presenter::CompositeShared. Game thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/camera.h"
#include "data/bitmap.h"
#include "data/land_grid.h"
#include "data/shape.h"
#include "data/world_assets.h"
#include "renderer/backend.h"
#include "scene/model_geometry.h"
#include "ui/presenter.h"
#include "ui/shaded_palette.h"

namespace quarrix::client {
class Scene;
class SceneRenderer;
}  // namespace quarrix::client

namespace quarrix::client::ui {

class UiResources;

inline constexpr std::int32_t kMapImageTerrain = 0;
inline constexpr std::int32_t kMapImageElevation = 1;
inline constexpr std::int32_t kMapImageSlope = 2;

// "ENTRYGRI": the preview backend's grid texture.
inline constexpr std::uint64_t kPreviewGridKey = 0x454E545259475249ull;

// The camera and model placement of one preview frame.
struct PreviewCamera {
    Camera camera;
    ScenePose placement;
    float radius = 0.0f;  // the model's, from its origin
};

// The preview of a model for a view of width x height at time t (ms): the
// model turns once every 4.5 s about its origin, the camera looks at it from
// 22.5 degrees above with a 72-degree horizontal field of view, fitted to the
// model's radius, and moves towards and away from it once every 9 s. Throws
// "Degenerate camera direction" for a model without vertices.
PreviewCamera FitPreviewCamera(const assets::Shape& model, std::uint64_t timeMs, std::uint32_t width,
                               std::uint32_t height);

// The steepness of the land in the square [x - h, x + h] x [y - h, y + h]:
// the area-weighted normal of the land's triangles clipped to the square
// (cells beyond the grid wrap around), 0 flat .. 1 vertical. A grid of fewer
// than two columns or rows, or of no extent, counts as flat.
float TerrainSlopeAt(const assets::LandGrid& land, float x, float y, float h);

// The map image of a top-down render of 640 scale x 480 scale pixels: its
// centre square of 256 scale from (192 scale, 112 scale) in the nearest
// palette colours, darkened through the shade table so that its mean colour
// (halved through the palette mip tables) has a brightness of at most 0.35,
// then, at scale 2 and above, every smaller level down to 1 x 1 from the
// averaged colours of the level above. Throws std::runtime_error for a render
// of another size and the errors of LoadPaletteMipTables.
assets::Bitmap MapImageFromRender(const std::vector<std::uint32_t>& render, std::uint32_t scale,
                                  const assets::Palette& palette, const ShadedPalette& shades);

class EntryScreenRenderer {
public:
    // Both must outlive the renderer.
    EntryScreenRenderer(ge::renderer::Backend& backend, UiResources& resources);
    ~EntryScreenRenderer();
    EntryScreenRenderer(const EntryScreenRenderer&) = delete;
    EntryScreenRenderer& operator=(const EntryScreenRenderer&) = delete;

    // Builds the three map images for the loaded world, unless they exist for
    // it already. The world is told apart by its bitmap library's generation
    // id, which no later world reuses. Throws the scene renderer's errors and
    // those of the palette mip tables; the images then stay empty.
    void BuildMapImage(const assets::WorldAssets& world, const Scene& scene, SceneRenderer& sceneRenderer);
    // The image of that type (1 elevation, 2 slope, anything else the map
    // image), or none while it is empty.
    const assets::Bitmap* MapImage(std::int32_t type) const;
    void ClearImageCache();
    // A changed mode drops the images; the preview's scene renderer takes it.
    void SetSceneSetting(TextureFiltering mode);
    TextureFiltering SceneSetting() const { return filter_mode_; }
    // Fills the elevation and slope images from the world's land.
    void BuildHeightImages(const assets::WorldAssets& world);

    // Draws one preview frame: the grid picture (repeated over the whole view
    // for "entry_grid", else once at its own size at the offset), then the
    // model, into the preview backend made on the first call at that call's
    // size. Returns the preview backend, whose current frame is the picture.
    // Throws std::runtime_error with the preview backend's last error when
    // the grid texture or its draw fails; the errors of the backend, the
    // camera and the scene renderer pass through.
    ge::renderer::Backend& RenderPreview(const assets::WorldAssets& world, assets::Shape& model, std::int32_t team,
                                         std::uint64_t timeMs, std::uint32_t width, std::uint32_t height,
                                         std::string_view gridBitmap, std::int32_t offsetX, std::int32_t offsetY);
    bool PreviewReady() const { return preview_ready_; }

private:
    ge::renderer::Backend* backend_;
    UiResources* resources_;
    assets::Bitmap map_image_;
    assets::Bitmap elevation_image_;
    assets::Bitmap slope_image_;
    std::optional<std::uint64_t> world_token_;
    std::unique_ptr<ge::renderer::Backend> preview_backend_;
    std::unique_ptr<SceneRenderer> preview_renderer_;
    TextureFiltering filter_mode_ = kFilteringClassic;
    bool preview_ready_ = false;
};

}  // namespace quarrix::client::ui
