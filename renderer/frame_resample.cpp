/*
 * Builds logical-size frames from a colour target read back at render scale, using exact integer
 * area filtering so the bytes are reproducible. CentralArea picks a horizontal middle slice of the
 * target in 1/24-pixel units. ResampleArea averages source pixels into each destination pixel,
 * weighting each by its overlap area. LogicalFrameFromTarget either copies the target or resamples
 * that slice to the logical size. LetterboxedFrameFromTarget instead resamples the whole target
 * into a centred band between opaque black bars.
 */
#include "renderer/frame_resample.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "renderer/backend.h"

namespace ge::renderer {
namespace {

// The overlap of [a0, a1) and [b0, b1), 0 when they do not meet.
std::uint64_t Overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
    const std::uint64_t low = std::max(a0, b0);
    const std::uint64_t high = std::min(a1, b1);
    // Disjoint or merely touching intervals give high <= low, so they contribute zero weight
    // rather than wrapping around in unsigned arithmetic.
    return high > low ? high - low : 0;
}

// Central columns of the target in 1/24 pixel: 24 is a multiple of the
// denominators of (1 - k) / 2 and k for k = 1, 3/4 and 5/6.
constexpr std::uint32_t kAspectParts = 24;

// Example: with target width 1280 in the 16:9 mode, width_parts is 18, so x_parts = 1280 x 3 =
// 3840 (160 pixels) and width_parts = 1280 x 18 (960 pixels); this is the middle 960 columns. Any
// other mode keeps the full width, and y_parts stays 0.
SourceArea CentralArea(std::uint32_t target_width, std::uint32_t target_height, std::uint32_t aspect_mode) {
    std::uint64_t width_parts = kAspectParts;  // k in 1/24
    if (aspect_mode == kAspect16x9) width_parts = 18;
    if (aspect_mode == kAspect16x10) width_parts = 20;
    SourceArea area;
    area.denominator = kAspectParts;
    // (24 - 18) / 2 = 3 and (24 - 20) / 2 = 2 divide exactly, so the offset carries no rounding.
    area.x_parts = std::uint64_t{target_width} * ((kAspectParts - width_parts) / 2);
    area.width_parts = std::uint64_t{target_width} * width_parts;
    area.height_parts = std::uint64_t{target_height} * kAspectParts;
    return area;
}

}  // namespace

void ResampleArea(const std::vector<std::uint32_t>& source, std::uint32_t width, std::uint32_t height,
                  const SourceArea& area, std::uint32_t out_width, std::uint32_t out_height, std::uint32_t* out,
                  std::uint32_t out_stride) {
    // An early return leaves out untouched, so callers pre-fill their buffers.
    if (width == 0 || height == 0 || out_width == 0 || out_height == 0 || area.denominator == 0) return;
    // Work in units of 1 / (denominator x out extent) of a source pixel along
    // each axis: destination pixel d then spans [start + d x extent,
    // start + (d + 1) x extent) and source pixel s spans
    // [s x denominator x out, (s + 1) x denominator x out).
    const std::uint64_t source_x_unit = std::uint64_t{area.denominator} * out_width;
    const std::uint64_t source_y_unit = std::uint64_t{area.denominator} * out_height;
    // Scales the area's start by the output extent so it is measured in the same units as the
    // pixel spans.
    const std::uint64_t start_x = area.x_parts * out_width;
    const std::uint64_t start_y = area.y_parts * out_height;
    for (std::uint32_t oy = 0; oy < out_height; ++oy) {
        const std::uint64_t top = start_y + oy * area.height_parts;
        const std::uint64_t bottom = top + area.height_parts;
        // Integer division finds the row whose span contains top; the rows above it cannot
        // overlap.
        const std::uint64_t first_row = top / source_y_unit;
        for (std::uint32_t ox = 0; ox < out_width; ++ox) {
            // Example: source width 1280, output 640, denominator 24 and width_parts 1280 x 24
            // give source_x_unit 15360; destination d spans [30720d, 30720d + 30720), which covers
            // source columns 2d and 2d + 1 with weight 15360 each.
            const std::uint64_t left = start_x + ox * area.width_parts;
            const std::uint64_t right = left + area.width_parts;
            const std::uint64_t first_column = left / source_x_unit;
            std::array<std::uint64_t, 4> sum{};
            std::uint64_t total = 0;
            // The sy < height test makes any part of the area below the source add nothing; the
            // second test stops at the first row starting at or past bottom.
            for (std::uint64_t sy = first_row; sy < height && sy * source_y_unit < bottom; ++sy) {
                const std::uint64_t cover_y = Overlap(top, bottom, sy * source_y_unit, (sy + 1) * source_y_unit);
                for (std::uint64_t sx = first_column; sx < width && sx * source_x_unit < right; ++sx) {
                    const std::uint64_t weight =
                        cover_y * Overlap(left, right, sx * source_x_unit, (sx + 1) * source_x_unit);
                    // Zero weight arises only when the area has zero width or height; skipping
                    // keeps total at 0, so the pixel becomes 0.
                    if (weight == 0) continue;
                    // Requires source to hold at least width x height pixels.
                    const std::uint32_t pixel = source[static_cast<std::size_t>(sy * width + sx)];
                    for (int channel = 0; channel < 4; ++channel) {
                        sum[channel] += weight * ((pixel >> (8 * channel)) & 0xFFu);
                    }
                    total += weight;
                }
            }
            std::uint32_t result = 0;
            if (total > 0) {
                for (int channel = 0; channel < 4; ++channel) {
                    // Adding total / 2 rounds to nearest with halves going up; e.g. red 10 and 11
                    // at equal weight w give (21w + w) / 2w = 11.
                    result |= static_cast<std::uint32_t>((sum[channel] + total / 2) / total) << (8 * channel);
                }
            }
            // out_stride lets the caller write into rows of a wider buffer, as the letterbox band
            // does.
            out[std::size_t{oy} * out_stride + ox] = result;
        }
    }
}

std::vector<std::uint32_t> LogicalFrameFromTarget(const std::vector<std::uint32_t>& target, std::uint32_t target_width,
                                                  std::uint32_t target_height, std::uint32_t logical_width,
                                                  std::uint32_t logical_height, std::uint32_t aspect_mode) {
    std::vector<std::uint32_t> out(std::size_t{logical_width} * logical_height, 0u);
    // Resampling in this case would give every pixel weight 1 and reproduce the target exactly, so
    // a plain copy yields the same bytes.
    if (target_width == logical_width && target_height == logical_height && aspect_mode == kAspect4x3) {
        out = target;
        return out;
    }
    ResampleArea(target, target_width, target_height, CentralArea(target_width, target_height, aspect_mode),
                 logical_width, logical_height, out.data(), logical_width);
    return out;
}

std::vector<std::uint32_t> LetterboxedFrameFromTarget(const std::vector<std::uint32_t>& target,
                                                      std::uint32_t target_width, std::uint32_t target_height,
                                                      std::uint32_t logical_width, std::uint32_t logical_height,
                                                      std::uint32_t aspect_mode) {
    if (aspect_mode != kAspect16x9 && aspect_mode != kAspect16x10) {
        return LogicalFrameFromTarget(target, target_width, target_height, logical_width, logical_height, aspect_mode);
    }
    // The whole frame starts as opaque black; only the band rows are overwritten, so the remaining
    // rows form the bars.
    std::vector<std::uint32_t> out(std::size_t{logical_width} * logical_height, 0xFF000000u);
    const std::uint32_t band = AspectTargetHeight(logical_height, aspect_mode);
    // Any odd leftover row goes to the bottom bar; e.g. a 480-row frame with a 360-row band starts
    // the band at row 60.
    const std::uint32_t first_row = (logical_height - band) / 2;
    // Denominator 1 with the target's own sizes selects the entire target.
    const SourceArea whole{0, 0, target_width, target_height, 1};
    ResampleArea(target, target_width, target_height, whole, logical_width, band,
                 out.data() + std::size_t{first_row} * logical_width, logical_width);
    return out;
}

}  // namespace ge::renderer
