/*
 * Drives adaptive camouflage once per update. UpdateAdaptiveCamouflage raises the level while the
 * vehicle is active over the map and lowers it otherwise, easing the stored colour toward
 * SampleTerrainColor's result. IsVehicleLanded compares the model's lowest placed point with
 * LandGrid heights, using the land's height bound to skip points that cannot be lowest.
 * SampleTerrainColor averages a weighted 5 x 5 grid of bilinear samples of the cells' composite
 * textures, optionally lit through a shade table and the first lighting grid. CamouflageState,
 * kept by the caller, is the only state carried between calls.
 */
#include "scene/camouflage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "renderer/math3d.h"
#include "scene/scene_clip.h"

namespace quarrix::client {
namespace {

// Two samples each way guarantee a cell with a right and a lower neighbour, which the width - 2
// and height - 2 caps below rely on.
bool UsableLand(const assets::LandGrid& land) {
    return land.width >= 2 && land.height >= 2;
}

// The brightness row 0..127 of one lighting grid texel with the lights.
double TexelBrightness(const TerrainLightingGrid& grid, std::uint32_t column, std::uint32_t row,
                       const std::vector<SceneLight>& lights, bool staticLighting) {
    // Static lighting starts from the grid's stored brightness divided by 65536, and other
    // lighting from 32.5. Each light adds its BrightnessAt on the same scale, and the clamp keeps
    // the result a valid shade-table row.
    const std::size_t index = std::size_t{row} * grid.width + column;
    double value = staticLighting ? grid.brightness.at(index) / 65536.0 : 32.5;
    // The texel's world position comes from the grid's cell size and origin. Its height is read at
    // the same index.
    const double x = static_cast<double>(column) * grid.cell_x + grid.origin_x;
    const double y = static_cast<double>(row) * grid.cell_y + grid.origin_y;
    for (const SceneLight& light : lights) value += BrightnessAt(light, x, y, grid.heights.at(index)) / 65536.0;
    return std::clamp(value, 0.0, 127.0);
}

}  // namespace

void UpdateAdaptiveCamouflage(CamouflageState& state, ModelInstance& instance, const assets::WorldAssets& world,
                              const Scene& scene, float elapsedSeconds, bool active) {
    const assets::LandGrid& land = world.land;
    // Requires the active flag and a position inside 0..extent_x in x and 0..extent_z in y, the
    // same extents SampleTerrainColor maps with.
    const bool overMap = active && land.width > 1 && land.height > 1 && instance.position.x >= 0.0f &&
                         instance.position.x <= land.extent_x && instance.position.y >= 0.0f &&
                         instance.position.y <= land.extent_z;
    // NaN counts as no time, and negative time as zero. The cap at 0.25 s keeps a long pause from
    // jumping the state.
    const float t = std::isnan(elapsedSeconds) ? 0.0f : std::clamp(elapsedSeconds, 0.0f, 0.25f);
    // Rising at 0.4 per second takes 2.5 s from 0 to 1, and falling at 1 per second takes 1 s.
    state.level = std::clamp(state.level + (overMap ? 0.4f * t : -1.0f * t), 0.0f, 1.0f);
    if (overMap) {
        // Passes an empty shade table and no lights, so the sample is the unlit texture colour.
        const std::array<float, 3> c = SampleTerrainColor(instance, world, scene, {}, {}, true);
        // After the first update from level 0, the level equals 0.4 t = t / 2.5, so the colour
        // jumps to the sample instead of easing from the stale one. Otherwise it eases at rate 3
        // per second; t = 0.1 gives k ≈ 0.26.
        const float k = t / 2.5f >= state.level ? 1.0f : 1.0f - static_cast<float>(std::exp(-3.0 * t));
        state.red += (c[0] - state.red) * k;
        state.green += (c[1] - state.green) * k;
        state.blue += (c[2] - state.blue) * k;
    }
    // Written on every call, even off the map, so the draw sees the falling level with the last
    // colour.
    instance.camouflage = {state.red, state.green, state.blue, state.level};
}

bool IsVehicleLanded(const ModelInstance& instance, const assets::LandGrid& land) {
    // Landing needs a usable land grid and at least one model point.
    if (!UsableLand(land) || !instance.geometry || instance.geometry->positions.empty()) return false;
    const InstancePlacement& placement = PlacementOf(instance);
    const ge::renderer::Matrix3& rotation = placement.rotation;
    // Rotates a model-space point by the placement rotation, then moves it to the instance
    // position.
    const auto placed = [&](const Vec3f& v) {
        const ge::renderer::environment::Vector r = ge::renderer::Rotate(rotation, {v.x, v.y, v.z});
        return Vec3f{r.x + instance.position.x, r.y + instance.position.y, r.z + instance.position.z};
    };
    // Height of a placed point above the ground under it, negative below.
    const auto clearance = [&](const Vec3f& p) { return p.z - land.HeightAt(p.x, p.y); };
    const std::vector<Vec3f>& positions = instance.geometry->positions;

    // The plain rule is whether the lowest clearance of all points lies
    // between 2 below and 1 above the ground. Every placed point lies in the
    // placed box of the model's corners widened by far more than the rounding
    // of the points and the corners, and no ground under it is above the
    // land's bound there. Float subtraction rounds monotonically, so no
    // point's clearance is below its height less that bound: a point whose
    // height (worked out here from the rotation's last row) is more than 1
    // above the bound cannot be the lowest within 1, and only the others are
    // placed and looked up.
    const Bounds3& box = placement.box;
    // The margin grows with the box's largest coordinate: a box reaching 10000 gives 0.05 + 0.1 =
    // 0.15.
    float largest = 0.0f;
    for (float v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}) {
        largest = std::max(largest, std::fabs(v));
    }
    const float margin = 0.05f + 1e-5f * largest;
    // The widened footprint covers every placed point. Without a bound, every point is placed and
    // looked up.
    const std::optional<float> ground =
        land.HeightBoundOver(box.min.x - margin, box.min.y - margin, box.max.x + margin, box.max.y + margin);
    float lowest = std::numeric_limits<float>::infinity();
    if (!ground) {
        for (const Vec3f& v : positions) lowest = std::min(lowest, clearance(placed(v)));
        return lowest >= -2.0f && lowest <= 1.0f;
    }
    // A lower bound on every point's clearance. Above 1, no point can be within 1 of the ground.
    const float floorClearance = (box.min.z - margin) - *ground;
    if (floorClearance > 1.0f) return false;  // in the air, as a hovering vehicle
    // With no point more than 2 below the ground, the first point at most 1
    // above it decides.
    const bool noneBelow = floorClearance >= -2.0f;
    // Elements 6, 7 and 8 form the rotation's last row. Its dot product with a model point gives
    // that point's placed height above the instance position, without a full rotation or a ground
    // lookup.
    const float* const up = &rotation.m[6];
    for (const Vec3f& v : positions) {
        const float height = up[0] * v.x + up[1] * v.y + up[2] * v.z + instance.position.z;
        // This point's clearance surely exceeds 1, so it can neither be the lowest within range
        // nor fall below -2.
        if ((height - margin) - *ground > 1.0f) continue;
        const float c = clearance(placed(v));
        // noneBelow already bounds every clearance at -2 or more, so any point at most 1 above
        // settles the answer.
        if (noneBelow && c <= 1.0f) return true;
        lowest = std::min(lowest, c);
    }
    // When every point was skipped, lowest stays infinite and the vehicle counts as not landed.
    return lowest >= -2.0f && lowest <= 1.0f;
}

std::array<float, 3> SampleTerrainColor(const ModelInstance& instance, const assets::WorldAssets& world,
                                        const Scene& scene, const std::vector<std::uint32_t>& shadeTable,
                                        const std::vector<SceneLight>& lights, bool staticLighting) {
    std::array<float, 3> result{};
    const assets::LandGrid& land = world.land;
    // The extents divide below, so they must be positive; NaN fails this test too.
    if (!UsableLand(land) || !(land.extent_x > 0.0f) || !(land.extent_z > 0.0f)) return result;

    float step = 4.0f;
    if (instance.geometry) {
        const Bounds3& box = instance.geometry->bounds;
        // Spacing is 60 % of the wider horizontal side of the bounds, held to 2..12; a box 10 wide
        // gives 6. Without geometry it is 4.
        step = std::clamp(0.6f * std::max(box.max.x - box.min.x, box.max.y - box.min.y), 2.0f, 12.0f);
    }
    // shaded needs exactly 128 brightness rows of 256 palette indices.
    const bool lit = !shadeTable.empty() && !scene.lighting_grids.empty();
    const bool shaded = shadeTable.size() == 32768;
    double total = 0.0;
    double sums[3] = {0.0, 0.0, 0.0};
    std::optional<std::int32_t> cachedTag;
    const assets::Bitmap* cachedBitmap = nullptr;
    // Offsets of -2..2 half steps around the position. The weight 1/(i² + j² + 1) gives 1 at the
    // centre and 1/9 at a corner.
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            const float x = instance.position.x + static_cast<float>(j) * step * 0.5f;
            const float y = instance.position.y + static_cast<float>(i) * step * 0.5f;
            const double w = 1.0 / (i * i + j * j + 1);
            // World position to grid coordinates in 0..width - 1; samples off the map take the
            // edge.
            const double gx = std::clamp(static_cast<double>(x) / land.extent_x * (land.width - 1), 0.0,
                                         static_cast<double>(land.width - 1));
            const double gy = std::clamp(static_cast<double>(y) / land.extent_z * (land.height - 1), 0.0,
                                         static_cast<double>(land.height - 1));
            // Capping at width - 2 keeps cx + 1 inside the grid. At the far edge, gx = width - 1
            // gives cx = width - 2 and fx = 1.
            const std::uint32_t cx = std::min(land.width - 2, static_cast<std::uint32_t>(gx));
            const std::uint32_t cy = std::min(land.height - 2, static_cast<std::uint32_t>(gy));
            const double fx = gx - cx;
            const double fy = gy - cy;
            // Tags are stored one per cell, width - 1 to a row.
            const std::int32_t tag = land.cell_tags.at(std::size_t{cx} + std::size_t{land.width - 1} * cy);
            // Neighbouring samples mostly fall on cells of one tag.
            if (tag != cachedTag) {
                cachedTag = tag;
                // A negative tag has no texture. The first sample always looks up, since an empty
                // optional equals no tag.
                cachedBitmap = tag < 0
                                   ? nullptr
                                   : scene.composite_textures.Find(TerrainTextureName(static_cast<std::uint32_t>(tag)));
            }
            const assets::Bitmap* bitmap = cachedBitmap;
            // A sample without a texture is skipped and adds nothing to total.
            if (bitmap == nullptr || bitmap->levels.empty()) continue;
            // Uses the first level no wider than 32 pixels, or the last level when none is.
            std::size_t levelIndex = bitmap->levels.size() - 1;
            for (std::size_t l = 0; l < bitmap->levels.size(); ++l) {
                if (bitmap->levels[l].width <= 32) {
                    levelIndex = l;
                    break;
                }
            }
            const assets::BitmapLevel& level = bitmap->levels[levelIndex];
            if (level.width == 0 || level.height == 0 || level.pixels.empty()) continue;

            double brightness = 32.0;
            if (lit) {
                const TerrainLightingGrid& grid = scene.lighting_grids.front();
                const auto texel = [&](std::uint32_t c, std::uint32_t r) {
                    return TexelBrightness(grid, std::min(c, grid.width - 1), std::min(r, grid.height - 1), lights,
                                           staticLighting);
                };
                // Bilinear blend of the four grid texels around the cell. The texel lambda caps
                // indices so a smaller grid repeats its edge.
                brightness = texel(cx, cy) * (1 - fx) * (1 - fy) + texel(cx + 1, cy) * fx * (1 - fy) +
                             texel(cx, cy + 1) * (1 - fx) * fy + texel(cx + 1, cy + 1) * fx * fy;
                brightness = std::clamp(brightness, 0.0, 127.0);
            }
            // Palette indices of the chosen level, used only with a full shade table.
            const std::vector<std::uint8_t>* indices =
                shaded && levelIndex < bitmap->index_levels.size() ? &bitmap->index_levels[levelIndex] : nullptr;
            // Shade-table row: brightness truncated to 0..127.
            const std::uint32_t row = std::min<std::uint32_t>(static_cast<std::uint32_t>(brightness), 127);

            // Texel coordinates with v flipped and a half-texel shift to texel centres. Width 32
            // and fx = 0.5 give tx = 15.5, so columns 15 and 16 each weigh 0.5.
            const double tx = level.width * fx - 0.5;
            const double ty = level.height * (1.0 - fy) - 0.5;
            const double tx0 = std::floor(tx);
            const double ty0 = std::floor(ty);
            const double ax = tx - tx0;
            const double ay = ty - ty0;
            // Corners outside the level repeat its edge texels.
            const auto clampTo = [](double v, std::uint32_t size) {
                return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
            };
            const std::pair<double, double> corners[4] = {
                {tx0, ty0}, {tx0 + 1, ty0}, {tx0, ty0 + 1}, {tx0 + 1, ty0 + 1}};
            const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
            for (int k = 0; k < 4; ++k) {
                const std::size_t index = std::size_t{clampTo(corners[k].second, level.height)} * level.width +
                                          clampTo(corners[k].first, level.width);
                std::uint32_t colour = level.pixels.at(index);
                // The lit colour is the shade-table entry at row x 256 + palette index.
                if (indices != nullptr) colour = shadeTable[std::size_t{row} * 256 + indices->at(index)];
                for (int c = 0; c < 3; ++c) {
                    // Bytes 0, 1 and 2 become red, green and blue in 0..1. The four bilinear
                    // weights sum to 1, so each sample adds its colour times w.
                    sums[c] += ((colour >> (8 * c)) & 0xFFu) / 255.0 * w * weights[k];
                }
            }
            // Only samples that produced a colour count, so the result averages those alone.
            total += w;
        }
    }
    // With no usable sample, the result stays black.
    if (total != 0.0) {
        for (int c = 0; c < 3; ++c) result[static_cast<std::size_t>(c)] = static_cast<float>(sums[c] / total);
    }
    return result;
}

}  // namespace quarrix::client
