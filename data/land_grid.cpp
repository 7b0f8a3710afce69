/*
 * Parses the text land file into a LandGrid and answers height queries on it. ParseLand reads the
 * two header lines, then exactly W x H sample lines, keeping every height but only the first (W-1)
 * x (H-1) tags. HeightAt and HeightBoundOver both go through GridCoordinate and GridCell, which
 * place a world coordinate on the grid and pick its cell. Because they share this mapping, the
 * bound covers the cells HeightAt reads. Vertex turns a sample index back into world units.
 */
#include "data/land_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "data/asset_file.h"
#include "data/text_cursor.h"

namespace quarrix::client::assets {

namespace {

bool IsLandCount(std::int32_t value) {
    return value >= static_cast<std::int32_t>(kMinLandSamples) && value <= static_cast<std::int32_t>(kMaxLandSamples);
}

bool ReadExtent(std::string_view part, float& extent) {
    TextCursor cursor(part);
    // Extents must be finite and positive because GridCoordinate divides by them.
    return cursor.ReadFloat(extent) && std::isfinite(extent) && extent > 0.0f;
}

// Clamps a grid coordinate to [0, limit]; a NaN (from a NaN position) becomes 0.
float ClampGrid(float value, float limit) {
    // The negated test sends negatives, zero and NaN alike to 0.
    if (!(value > 0.0f)) return 0.0f;
    return value < limit ? value : limit;
}

// A world coordinate on a grid axis of `samples` samples over `extent`, and
// the cell (its lower sample) there: both grow with the coordinate.
float GridCoordinate(float value, float extent, std::uint32_t samples) {
    // With extent 4096 and 257 samples, last = 256, so x = 1000 maps to 62.5.
    const float last = static_cast<float>(samples - 1);
    return ClampGrid(value / extent * last, last);
}
std::uint32_t GridCell(float coordinate, std::uint32_t samples) {
    // samples - 2 is the last cell. A coordinate on the far edge therefore falls in that cell with
    // fraction 1 instead of reading past the grid: with 257 samples, 256 gives cell 255.
    return std::min(samples - 2, static_cast<std::uint32_t>(coordinate));
}

}  // namespace

LandGrid ParseLand(std::string_view text) {
    LineReader lines(text);
    std::string_view dimensions;
    std::string_view extents;
    if (!lines.Next(dimensions) || !lines.Next(extents)) ThrowAssetError("Missing land header");

    TextCursor dimensionCursor(dimensions);
    std::int32_t width = 0;
    std::int32_t height = 0;
    char separator = 0;
    if (!dimensionCursor.ReadInt(width) || !dimensionCursor.ReadChar(separator) || separator != 'x' ||
        !dimensionCursor.ReadInt(height) || !IsLandCount(width) || !IsLandCount(height)) {
        ThrowAssetError("Invalid land dimensions");
    }

    LandGrid land;
    const std::size_t split = extents.find('x');
    if (split == std::string_view::npos || !ReadExtent(extents.substr(0, split), land.extent_x) ||
        !ReadExtent(extents.substr(split + 1), land.extent_z)) {
        ThrowAssetError("Invalid land extents");
    }

    // IsLandCount has already limited both values to 2..2048, so these casts keep them unchanged.
    land.width = static_cast<std::uint32_t>(width);
    land.height = static_cast<std::uint32_t>(height);
    // Widened before multiplying. At the 2048 x 2048 maximum this gives about 4.2 million samples
    // and just under that many cells.
    const std::size_t samples = std::size_t{land.width} * land.height;
    const std::size_t cells = std::size_t{land.width - 1} * (land.height - 1);
    land.heights.reserve(samples);
    land.cell_tags.reserve(cells);
    for (std::size_t s = 0; s < samples; ++s) {
        std::string_view line;
        if (!lines.Next(line)) ThrowAssetError("Land file ends before its last sample");
        TextCursor cursor(line);
        std::int32_t tag = 0;
        float sampleHeight = 0;
        if (!cursor.ReadInt(tag) || !cursor.ReadFloat(sampleHeight) || tag < 0) {
            ThrowAssetError("Invalid land sample");
        }
        land.heights.push_back(sampleHeight);
        // The tags of the last W + H - 1 samples only pass the check above; they are not stored.
        if (land.cell_tags.size() < cells) land.cell_tags.push_back(tag);
    }
    return land;
}

float LandGrid::HeightAt(float x, float z) const {
    // Guards GridCell, where samples - 2 would wrap around for a width or height below 2.
    if (width < kMinLandSamples || height < kMinLandSamples) throw std::out_of_range("LandGrid::HeightAt");
    const float gx = GridCoordinate(x, extent_x, width);
    const float gz = GridCoordinate(z, extent_z, height);
    const std::uint32_t i = GridCell(gx, width);
    const std::uint32_t j = GridCell(gz, height);

    // row0 indexes sample (i, j) and row1 indexes (i, j+1). The at() calls still catch a heights
    // vector shorter than width x height.
    const std::size_t row0 = std::size_t{j} * width + i;
    const std::size_t row1 = row0 + width;
    const float h00 = heights.at(row0);
    const float h10 = heights.at(row0 + 1);
    const float h01 = heights.at(row1);
    const float h11 = heights.at(row1 + 1);
    const float fx = gx - static_cast<float>(i);
    const float fz = gz - static_cast<float>(j);

    // Same parity picks the diagonal from (i, j) to (i+1, j+1). The branch with fx >= fz is the
    // triangle h00, h10, h11: at fx = 1, fz = 0 it gives h10, and at fx = fz = 1 it gives h11.
    if ((i & 1u) == (j & 1u)) {
        // Diagonal from (i, j) to (i+1, j+1).
        if (fx >= fz) return (h10 - h00) * fx + h00 + (h11 - h10) * fz;
        // Triangle h00, h01, h11: at fx = 0, fz = 1 it gives h01.
        return (h11 - h01) * fx + h00 + (h01 - h00) * fz;
    }
    // Diagonal from (i+1, j) to (i, j+1).
    if (fx + fz <= 1.0f) return (h10 - h00) * fx + h00 + (h01 - h00) * fz;
    // The triangle h11, h10, h01, measured back from corner (i+1, j+1).
    return (h01 - h11) * (1.0f - fx) + h11 + (h10 - h11) * (1.0f - fz);
}

std::optional<float> LandGrid::HeightBoundOver(float x0, float z0, float x1, float z1) const {
    // Unlike HeightAt, which relies on at(), this checks the heights size up front because the
    // loop below indexes without bounds checks.
    if (width < kMinLandSamples || height < kMinLandSamples || heights.size() < std::size_t{width} * height ||
        !(extent_x > 0.0f) || !(extent_z > 0.0f) || !(x0 <= x1) || !(z0 <= z1) || !std::isfinite(x0) ||
        !std::isfinite(x1) || !std::isfinite(z0) || !std::isfinite(z1)) {
        return std::nullopt;
    }
    const std::uint32_t i0 = GridCell(GridCoordinate(x0, extent_x, width), width);
    const std::uint32_t i1 = GridCell(GridCoordinate(x1, extent_x, width), width);
    const std::uint32_t j0 = GridCell(GridCoordinate(z0, extent_z, height), height);
    const std::uint32_t j1 = GridCell(GridCoordinate(z1, extent_z, height), height);
    float highest = -std::numeric_limits<float>::infinity();
    float largest = 0.0f;  // magnitude
    // Runs to j1 + 1 and i1 + 1 to cover the far corners of the last cells. GridCell caps the
    // cells at samples - 2, which keeps these indices on the grid.
    for (std::uint32_t j = j0; j <= j1 + 1; ++j) {
        for (std::uint32_t i = i0; i <= i1 + 1; ++i) {
            const float h = heights[std::size_t{j} * width + i];
            if (!std::isfinite(h)) return std::nullopt;
            highest = std::max(highest, h);
            largest = std::max(largest, std::fabs(h));
        }
    }
    // Inside a triangle the height is a weighted mean of its corners; the
    // rounding of its few float steps stays far below this margin.
    return highest + 1e-4f * largest + 1e-3f;
}

LandVertex LandGrid::Vertex(std::uint32_t i, std::uint32_t j) const {
    const float h = heights.at(std::size_t{j} * width + i);
    LandVertex vertex;
    // Division before multiplication, and the far edges set outright, so the
    // mesh's last column and row meet the extents without rounding error.
    vertex.x = i == width - 1 ? extent_x : extent_x / static_cast<float>(width - 1) * static_cast<float>(i);
    vertex.z = j == height - 1 ? extent_z : extent_z / static_cast<float>(height - 1) * static_cast<float>(j);
    vertex.height = h;
    return vertex;
}

}  // namespace quarrix::client::assets
