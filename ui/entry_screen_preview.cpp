// EntryScreenRenderer: the turning model previews of the lobby pages.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "ui/entry_screen_renderer.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

namespace gr = ge::renderer;

// One full turn of the model takes 4.5 s, and the camera moves in and out once every 9 s.
constexpr float kTwoPi = 6.2831853f;
constexpr std::uint64_t kTurnPeriodMs = 4500;
constexpr std::uint64_t kDollyPeriodMs = 9000;
// Half the horizontal field of view (36 degrees) and the view's elevation
// (22.5 degrees), as single-precision radians.
constexpr float kHalfFieldOfView = 0.6283185482f;
constexpr float kElevation = 0.3926990926f;
// The grid picture repeats over the whole view for this name only.
constexpr std::string_view kEntryGrid = "entry_grid";

// A vertex already in screen space, with rhw 1 and an opaque white diffuse colour, so the texture
// is drawn unchanged.
gr::Vertex ScreenVertex(float x, float y, float u, float v) {
    gr::Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = 0.0f;
    vertex.rhw = 1.0f;
    vertex.diffuse = 0xFFFFFFFFu;
    vertex.specular = 0;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

}  // namespace

// The radius is the distance of the farthest vertex from the model's origin. s makes the diameter
// 1.2 widths, and the distance of 1.75 times s x focal puts it at about 0.69 of the width. For a
// width of 200 and a radius of 10: s is 0.083, focal is 137.6, the distance is 20.1 and the eye is
// 8.3 up. The dolly swings plus or minus 6.25 around that distance, and a negative dolly puts the
// eye at -2.
PreviewCamera FitPreviewCamera(const assets::Shape& model, std::uint64_t timeMs, std::uint32_t width,
                               std::uint32_t height) {
    float radiusSquared = 0.0f;
    for (const Vec3f& p : model.primary_mesh.vertices) {
        radiusSquared = std::max(radiusSquared, p.x * p.x + p.y * p.y + p.z * p.z);
    }
    PreviewCamera preview;
    preview.radius = std::sqrt(radiusSquared);
    const auto w = static_cast<float>(width);
    const float s = 2.0f * preview.radius / (1.2f * w);
    const float focal = (1.0f / std::tan(kHalfFieldOfView)) * w / 2.0f;
    const float distance = s * focal * 1.75f;
    const float eyeHeight = std::tan(kElevation) * distance;
    const float phase = kTwoPi * static_cast<float>(timeMs % kDollyPeriodMs) / static_cast<float>(kDollyPeriodMs);
    const float dolly = std::cos(phase) * s * 75.0f + distance;
    const Vec3f eye{dolly < 0.0f ? -2.0f : -dolly, 0.0f, eyeHeight};

    preview.camera = Camera::LookAt(eye, Vec3f{0.0f, 0.0f, 0.0f}, width, height);
    preview.camera.near_plane = 0.01f;
    preview.camera.far_plane = 14000.0f;
    preview.camera.focal = focal;
    // The integer halving keeps the centre on a whole pixel, and the vertical centre sits 10
    // pixels above the middle.
    preview.camera.center_x = static_cast<double>(width / 2);
    preview.camera.center_y = static_cast<double>(height / 2) - 10.0;
    preview.placement.yaw = kTwoPi * static_cast<float>(timeMs % kTurnPeriodMs) / static_cast<float>(kTurnPeriodMs);
    return preview;
}

// Draws the grid background and then the turning model into the preview backend, and returns that
// backend. While preview_ready_ stays set, later calls reuse the backend and grid texture made
// here, whatever width, height or grid they pass.
gr::Backend& EntryScreenRenderer::RenderPreview(const assets::WorldAssets& world, assets::Shape& model,
                                                std::int32_t team, std::uint64_t timeMs, std::uint32_t width,
                                                std::uint32_t height, std::string_view gridBitmap,
                                                std::int32_t offsetX, std::int32_t offsetY) {
    const assets::Bitmap& grid = resources_->GetBitmap(gridBitmap);
    if (!preview_ready_) {
        // The old renderer goes before the backend it draws through.
        preview_renderer_.reset();
        preview_backend_.reset();
        preview_backend_ = backend_->CreateCompatible(width, height);
        preview_renderer_ = std::make_unique<SceneRenderer>(preview_backend_.get());
        preview_renderer_->texture_filter = static_cast<std::uint32_t>(filter_mode_);
        if (!preview_backend_->CreateTexture(kPreviewGridKey, ImageLevels(grid))) {
            // preview_ready_ is still false here, so the next call builds everything again.
            throw std::runtime_error(preview_backend_->LastError());
        }
        preview_ready_ = true;
    }
    gr::Backend& preview = *preview_backend_;
    backend_->ResetStateCache();
    preview.ResetStateCache();
    preview.Clear(0xFF000000u, 1.0f, true, true);

    // The grid at its own pixel size.
    const auto bw = static_cast<float>(grid.levels.at(0).width);
    const auto bh = static_cast<float>(grid.levels.at(0).height);
    // For the entry grid the quad covers the whole view and the texture coordinates exceed 1, so a
    // 64-pixel grid in a 256-pixel view repeats four times; any other grid is drawn once at its
    // own size, with u1 and v1 equal to 1.
    const bool wholeView = gridBitmap == kEntryGrid;
    const float quadWidth = wholeView ? static_cast<float>(width) : bw;
    const float quadHeight = wholeView ? static_cast<float>(height) : bh;
    // The half-pixel offset lines texels up with pixel centres.
    const float x0 = static_cast<float>(offsetX) - 0.5f;
    const float y0 = static_cast<float>(offsetY) - 0.5f;
    const float x1 = x0 + quadWidth;
    const float y1 = y0 + quadHeight;
    const float u1 = quadWidth / bw;
    const float v1 = quadHeight / bh;
    const std::array<gr::Vertex, 6> vertices{ScreenVertex(x0, y0, 0.0f, 0.0f), ScreenVertex(x1, y0, u1, 0.0f),
                                             ScreenVertex(x1, y1, u1, v1),     ScreenVertex(x0, y0, 0.0f, 0.0f),
                                             ScreenVertex(x1, y1, u1, v1),     ScreenVertex(x0, y1, 0.0f, v1)};
    // A flat background: no depth test or write, no blending, and nearest sampling without mips.
    gr::DrawState state;
    state.depth_enable = 0;
    state.depth_write = 0;
    state.blend_enable = 0;
    state.alpha_test = 0;
    state.perspective = 0;
    state.min_linear = 0;
    state.mag_linear = 0;
    state.mip_enabled = 0;
    if (!preview.DrawPrimitives(vertices.data(), 6, kPreviewGridKey, state, gr::kPrimitiveTriangles)) {
        throw std::runtime_error(preview.LastError());
    }

    // The model is drawn after the background, so it lies on top of it.
    const PreviewCamera fitted = FitPreviewCamera(model, timeMs, width, height);
    Scene scene;
    scene.AddModelInstance(model, fitted.placement, team, false, true);
    preview_renderer_->Upload(world, scene, false, true);
    preview_renderer_->Draw(world, scene, fitted.camera, true, PictureDrawOptions());
    backend_->ResetStateCache();
    return preview;
}

}  // namespace quarrix::client::ui
