/*
 * Draws the heading band at the top of the screen and the zoom readout box. CompassDegrees turns
 * the radian heading into a compass bearing. DrawCompass uses that bearing to place labels every 5
 * degrees on a rounded band.
 */
#include "ui/compass.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/zoom_optics.h"
#include "ui/protected_format.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

constexpr std::uint32_t kZoomReadoutFormat = 321;
constexpr std::int32_t kBandTop = 22;
constexpr std::int32_t kBandRows = 32;
constexpr std::int32_t kBandHalfWidth = 150;
constexpr double kPixelsPerDegree = 7.0;

}  // namespace

double CompassDegrees(float heading) {
    if (!std::isfinite(heading)) return 0.0;
    // The factor converts radians to degrees. Heading 0 gives 90 (E), and pi/2 gives 0 (N).
    double h = std::fmod(90.0 - static_cast<double>(heading) * 57.2957763671875, 360.0);
    if (h < 0.0) h += 360.0;
    return h;
}

void DrawCompass(Canvas& canvas, UiResources& resources, float heading) {
    const auto cx = static_cast<std::int32_t>(canvas.Width() / 2);
    // The band, its corners rounded to a radius of 7.
    for (std::int32_t i = 0; i < kBandRows; ++i) {
        std::int32_t inset = 0;
        // Only the top and bottom seven rows are inset. Row 0 has t = 6.5, so inset = ceil(7 -
        // sqrt(6.75)) = 5. Row 6 has t = 0.5, so inset = 1.
        if (i < 7 || i >= 25) {
            const double t = i < 7 ? 6.5 - i : i - 24.5;
            inset = static_cast<std::int32_t>(std::ceil(7.0 - std::sqrt(49.0 - t * t)));
        }
        const std::int32_t y = kBandTop + i;
        canvas.FillRectWithMask({cx - kBandHalfWidth + inset, y, cx + kBandHalfWidth - inset, y}, 0, 192);
    }

    const double h = CompassDegrees(heading);
    const ClipScope clip(canvas, {cx - 143, 24, cx + 143, 51});
    // Example: for h = 3 the loop runs d from -25 to 25, and d = -25 shows as 335. The clip hides
    // labels further out than 143 pixels.
    for (auto d = static_cast<std::int64_t>(5.0 * std::floor((h - 25.0) / 5.0)); static_cast<double>(d) <= h + 25.0;
         d += 5) {
        const std::int64_t n = (d % 360 + 360) % 360;
        const bool cardinal = n % 90 == 0;
        const UiFont font = cardinal ? kOptionsFont : kSmallFont;
        const std::string label = cardinal ? std::string(1, "NESW"[n / 90]) : std::to_string(n);
        const CellSize cell = resources.FontCellSize(font);
        const double px = (static_cast<double>(d) - h) * kPixelsPerDegree;
        // Full brightness up to 105 pixels from the centre, fading to 0.3 at 150.
        const double brightness = 0.3 + 0.7 * std::clamp((150.0 - std::abs(px)) / 45.0, 0.0, 1.0);
        // Centres the label on its tick.
        const std::int32_t x =
            cx + static_cast<std::int32_t>(std::round(px)) - static_cast<std::int32_t>(label.size()) * cell.width / 2;
        canvas.DrawText(resources, font, x, kBandTop + (kBandRows - cell.height) / 2, label, RampColor(1, brightness));
    }
    // The fixed mark at the centre of the band.
    canvas.FillRect({cx - 1, 24, cx + 1, 26}, RampColor(1, 0.8));
}

void DrawReadoutBox(Canvas& canvas, UiResources& resources, float zoomLevel, std::int32_t bottom) {
    // Zoom level 0 draws no box.
    if (zoomLevel == 0.0f) return;
    const std::string text =
        FormatProtectedText<32>(kZoomReadoutFormat, static_cast<double>(ZoomMagnification(zoomLevel)));
    const CellSize cell = resources.FontCellSize(kSmallFont);
    const auto w = static_cast<std::int32_t>(canvas.Width());
    const std::int32_t textWidth = cell.width * static_cast<std::int32_t>(text.size());
    // The box is right-aligned to the canvas and ends at `bottom`, with 2 pixels around the text
    // inside the frame.
    const Rect box{w - textWidth - 4, bottom - cell.height - 4, w, bottom};
    canvas.FillRectWithMask(box, 0, 166);
    canvas.DrawBevelFrame(box, 1, true);
    canvas.DrawText(resources, kSmallFont, w - textWidth - 2, bottom - cell.height - 2, text, RampColor(6, 1.0));
}

}  // namespace quarrix::client::ui
