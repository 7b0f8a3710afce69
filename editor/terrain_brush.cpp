/*
 * Changes a land grid in place for one brush step. BrushDistance turns a point into a distance
 * normalised to the brush radius, BrushWeight turns that into a falloff weight, and
 * ApplyTerrainBrush combines them: the paint tool stamps the texture index onto cells near the
 * brush, while height tools move each sample by its weight and clamp the result.
 */
#include "editor/terrain_brush.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarrix::client {
namespace {

// Scales the blend of Flatten, Smooth and Height: strength 20, dt 0.1 s and weight 1 give k = 0.2,
// a fifth of the way to the target.
constexpr float kSmoothRate = 0.1f;  // of the strength, per second

bool CentreOnMap(const assets::LandGrid& land, float x, float y) {
    return x >= 0.0f && x <= land.extent_x && y >= 0.0f && y <= land.extent_z;
}

void PaintCells(assets::LandGrid& land, float x, float y, const TerrainBrush& brush) {
    if (brush.texture >= land.terrain_tags.size()) return;
    // Cells are one fewer than samples each way; cx and cy are cell sides.
    const std::uint32_t columns = land.width - 1;
    const std::uint32_t rows = land.height - 1;
    const float cx = land.extent_x / static_cast<float>(columns);
    const float cy = land.extent_z / static_cast<float>(rows);
    const float r = brush.radius;
    const auto first = [](float v) { return static_cast<std::uint32_t>(std::max(0.0f, std::floor(v))); };
    const auto last = [](float v, std::uint32_t limit) {
        return static_cast<std::int64_t>(std::min(std::ceil(v), static_cast<float>(limit)));
    };
    // Only cells in the brush's bounding box are tested, clamped to the grid: x 100, r 70, cx 32
    // gives i from 0 (floor of 0.94) to 6 (ceil of 5.31).
    const std::uint32_t i0 = first((x - r) / cx);
    const std::int64_t i1 = last((x + r) / cx, columns - 1);
    const std::uint32_t j0 = first((y - r) / cy);
    const std::int64_t j1 = last((y + r) / cy, rows - 1);
    for (std::int64_t j = j0; j <= j1; ++j) {
        for (std::int64_t i = i0; i <= i1; ++i) {
            // Each cell is tested at its centre, half a cell in from its corner sample.
            const float px = (static_cast<float>(i) + 0.5f) * cx;
            const float py = (static_cast<float>(j) + 0.5f) * cy;
            if (BrushDistance(brush.shape, px, py, x, y, r) <= 1.0f) {
                land.cell_tags[static_cast<std::size_t>(j) * columns + static_cast<std::size_t>(i)] =
                    static_cast<std::int32_t>(brush.texture);
            }
        }
    }
}

}  // namespace

float BrushDistance(std::int32_t shape, float px, float py, float x, float y, float radius) {
    const float a = (px - x) / radius;
    const float b = (py - y) / radius;
    switch (shape) {
        case kBrushSquare:
            return std::max(std::abs(a), std::abs(b));
        case kBrushDiamond:
            return std::abs(a) + std::abs(b);
        // Any other shape value acts as a circle.
        default:
            return std::hypot(a, b);
    }
}

float BrushWeight(std::int32_t falloff, float d) {
    // The negated test also returns 0 for a NaN distance.
    if (!(d <= 1.0f)) return 0.0f;
    switch (falloff) {
        case kFalloffHard:
            return 1.0f;
        case kFalloffLinear:
            return 1.0f - d;
        default:
            // Soft: 1 with zero slope at the centre, 0 at the rim; d = 0.5 gives 0.25 times 2 =
            // 0.5.
            return (1.0f - d) * (1.0f - d) * (2.0f * d + 1.0f);
    }
}

void ApplyTerrainBrush(assets::LandGrid& land, float x, float y, const TerrainBrush& brush, float dt) {
    if (!IsTerrainTool(brush.tool) || land.width < 2 || land.height < 2 || !CentreOnMap(land, x, y) ||
        !(brush.radius > 0.0f)) {
        return;
    }
    if (brush.tool == kToolPaint) {
        PaintCells(land, x, y, brush);
        return;
    }
    const std::uint32_t nx = land.width;
    const std::uint32_t ny = land.height;
    // Smooth reads neighbours from this copy, so samples already written this step do not feed
    // later averages.
    const std::vector<float> before = land.heights;
    const float stepX = land.extent_x / static_cast<float>(nx - 1);
    const float stepY = land.extent_z / static_cast<float>(ny - 1);
    const float s = brush.strength;
    for (std::uint32_t j = 0; j < ny; ++j) {
        const float py = static_cast<float>(j) * stepY;
        for (std::uint32_t i = 0; i < nx; ++i) {
            const float px = static_cast<float>(i) * stepX;
            const float w = BrushWeight(brush.falloff, BrushDistance(brush.shape, px, py, x, y, brush.radius));
            if (!(w > 0.0f)) continue;
            const std::size_t at = std::size_t{j} * nx + i;
            const float h0 = before[at];
            float h = h0;
            if (brush.tool == kToolRaise) {
                h = h0 + s * dt * w;
            } else if (brush.tool == kToolLower) {
                h = h0 - s * dt * w;
            } else {
                // Flatten and Height both blend towards target_height; only Smooth replaces it.
                float target = brush.target_height;
                if (brush.tool == kToolSmooth) {
                    float sum = 0.0f;
                    int count = 0;
                    for (int dj = -1; dj <= 1; ++dj) {
                        for (int di = -1; di <= 1; ++di) {
                            const std::int64_t ii = std::int64_t{i} + di;
                            const std::int64_t jj = std::int64_t{j} + dj;
                            // At edges fewer neighbours count; the sample itself always counts, so
                            // count is at least 1.
                            if (ii < 0 || jj < 0 || ii >= nx || jj >= ny) continue;
                            sum += before[static_cast<std::size_t>(jj) * nx + static_cast<std::size_t>(ii)];
                            ++count;
                        }
                    }
                    target = sum / static_cast<float>(count);
                }
                // Capped at 1 so a long dt lands on the target instead of overshooting it.
                const float k = std::min(s * kSmoothRate * dt * w, 1.0f);
                h = h0 + k * (target - h0);
            }
            land.heights[at] = std::clamp(h, kMinTerrainHeight, kMaxTerrainHeight);
        }
    }
}

}  // namespace quarrix::client
