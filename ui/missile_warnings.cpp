/*
 * Draws arrows at the edge of the view toward living entities whose extraValue is the viewed
 * entity and whose unit kind has an arrow. DrawMissileWarnings filters the entities, finds the
 * arrow and its bitmap, and projects the entity through the camera. DrawArrow then takes the
 * screen direction from camera-space x and up, moves from the view centre along that direction to
 * the border box, and fills a rotated quad there by mapping each screen pixel back into the
 * arrow's region of the bitmap.
 */
#include "ui/missile_warnings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/camera.h"
#include "data/bitmap.h"

namespace quarrix::client::ui {
namespace {

// The arrow of a kind: a g x f region of its picture from (x0, y0), pointing
// along its length toward x0.
struct ArrowRegion {
    std::int32_t kind;
    const char* picture;
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t length;  // g
    std::int32_t width;   // f
};

constexpr std::array<ArrowRegion, 3> kArrows{{
    {8, "incomming_missile", 11, 25, 40, 15},
    {11, "incomming_piercer", 11, 24, 38, 16},
    {12, "incomming_thumper", 13, 24, 35, 16},
}};

constexpr Rect kViewClip{0, 0, 639, 359};
// Stands for "no border on this axis" when the direction has no component along it, so min() picks
// the other axis.
constexpr double kFar = 1e20;

const ArrowRegion* ArrowOf(std::int32_t kind) {
    for (const ArrowRegion& arrow : kArrows) {
        if (arrow.kind == kind) return &arrow;
    }
    return nullptr;
}

void DrawArrow(Canvas& canvas, const assets::Bitmap& picture, const ArrowRegion& arrow, const ProjectedPoint& p) {
    // A missile straight ahead or behind has no screen direction, so no arrow is drawn.
    const double o = std::hypot(static_cast<double>(p.camera_x), static_cast<double>(p.camera_up));
    if (!std::isfinite(o) || o < 0.0001) return;
    const double l = p.camera_x / o;  // the screen direction toward the missile
    const double u = -p.camera_up / o;
    // The distance along the direction to each border: 300 pixels to the sides, 145 down and 160
    // up. Straight right (l = 1, u = 0) gives tx = 300 and ty = kFar, so d = 300 and the corner
    // sits near x 620.
    const double tx = l > 0.0 ? 300.0 / l : l < 0.0 ? -300.0 / l : kFar;
    const double ty = u > 0.0 ? 145.0 / u : u < 0.0 ? -160.0 / u : kFar;
    const double d = std::min(tx, ty);
    // In front of the camera and within 2 pixels of the 640 x 360 view.
    const bool onScreen =
        p.depth > 0.0f && p.screen_x >= -2.0f && p.screen_x <= 642.0f && p.screen_y >= -2.0f && p.screen_y <= 362.0f;

    const double g = arrow.length;
    const double f = arrow.width;
    // The quad: corner A, edge G back along the direction, edge F across it.
    const double ax = 320.0 + d * l + 0.5 * f * u;
    const double ay = 180.0 + d * u - 0.5 * f - 0.5 * f * l;
    const double gx = -g * l;
    const double gy = -g * u;
    // F is G turned a quarter turn and scaled to the arrow's width, so the quad is a g x f
    // rectangle lying along the direction.
    const double fx = -f * u;
    const double fy = f * l;
    const double xs[4] = {ax, ax + gx, ax + fx, ax + gx + fx};
    const double ys[4] = {ay, ay + gy, ay + fy, ay + gy + fy};
    // The quad's bounding box, clipped to the view.
    const auto x0 = static_cast<std::int32_t>(std::max(std::floor(*std::min_element(xs, xs + 4)), 0.0));
    const auto x1 = static_cast<std::int32_t>(std::min(std::ceil(*std::max_element(xs, xs + 4)), 639.0));
    const auto y0 = static_cast<std::int32_t>(std::max(std::floor(*std::min_element(ys, ys + 4)), 0.0));
    const auto y1 = static_cast<std::int32_t>(std::min(std::ceil(*std::max_element(ys, ys + 4)), 359.0));

    const std::uint32_t width = picture.levels[0].width;
    const std::uint32_t height = picture.levels[0].height;
    const std::vector<std::uint8_t>& indices = picture.index_levels[0];
    // k is the determinant of the edges G and F, which equals -f·g because (l, u) has unit length.
    const double k = -f * g;
    for (std::int32_t i = y0; i <= y1; ++i) {
        for (std::int32_t j = x0; j <= x1; ++j) {
            // Solves pixel - A = a·G + b·F, so a runs 0..1 back along the length and b runs 0..1
            // across the width. Pixels outside the quad are skipped.
            const double a = ((j - ax) * f * l + (i - ay) * f * u) / k;
            const double b = (-(i - ay) * g * l + (j - ax) * g * u) / k;
            if (!(a >= 0.0 && a < 1.0 && b >= 0.0 && b < 1.0)) continue;
            // While the missile is on screen, the region is read from the other end along its
            // length, which mirrors the arrow.
            const double s = onScreen ? 1.0 - a : a;
            const std::int32_t column = arrow.x0 + std::clamp(static_cast<std::int32_t>(g * s), 0, arrow.length - 1);
            const std::int32_t row =
                arrow.y0 + std::clamp(static_cast<std::int32_t>((1.0 - b) * f), 0, arrow.width - 1);
            // Skips texels outside the bitmap, and index 0 is left transparent.
            if (static_cast<std::uint32_t>(column) >= width || static_cast<std::uint32_t>(row) >= height) continue;
            const std::uint8_t index =
                indices[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)];
            if (index != 0) canvas.SetPixel({j, i}, index);
        }
    }
}

}  // namespace

void DrawMissileWarnings(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot) {
    if (snapshot.viewedEntity == 0) return;
    const ClipScope clip(canvas, kViewClip);
    for (const HudEntity& entity : snapshot.entities) {
        // Only entities with positive health count; a NaN health fails this test as well.
        if (entity.extraValue != static_cast<std::int32_t>(snapshot.viewedEntity) || !(entity.health > 0.0f)) continue;
        const ArrowRegion* arrow = ArrowOf(entity.unitKind);
        if (arrow == nullptr) continue;
        const assets::Bitmap& picture = resources.GetBitmap(arrow->picture);
        // A picture with no levels has nothing to sample from, so it is skipped.
        if (picture.levels.empty() || picture.index_levels.empty()) continue;
        const ProjectedPoint p =
            Camera::Project({entity.position[0], entity.position[1], entity.position[2]}, snapshot.camera);
        DrawArrow(canvas, picture, *arrow, p);
    }
}

}  // namespace quarrix::client::ui
