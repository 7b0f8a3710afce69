// Canvas operations that draw pictures: bitmaps of the picture packs and strip
// maps.

#include <algorithm>
#include <stdexcept>

#include "data/bitmap.h"
#include "ui/canvas.h"
#include "ui/strip_map.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

namespace {

struct IndexLevel {
    std::uint32_t width;
    std::uint32_t height;
    const std::uint8_t* pixels;
};

// A level whose index bytes do not hold width x height pixels counts as
// missing, so no drawing can read past them.
IndexLevel LevelOrThrow(const assets::Bitmap& bitmap, std::uint32_t mip) {
    if (mip >= bitmap.levels.size() || mip >= bitmap.index_levels.size()) {
        throw std::invalid_argument("UI mip is unavailable");
    }
    const assets::BitmapLevel& level = bitmap.levels[mip];
    const std::vector<std::uint8_t>& indices = bitmap.index_levels[mip];
    if (indices.size() < std::uint64_t{level.width} * level.height)
        throw std::invalid_argument("UI mip is unavailable");
    return {level.width, level.height, indices.data()};
}

}  // namespace

void Canvas::DrawBitmap(const assets::Bitmap& bitmap, std::int32_t x, std::int32_t y, std::uint32_t mip, float shade,
                        BitmapDrawMode mode) {
    const IndexLevel level = LevelOrThrow(bitmap, mip);
    const Rect area = ClipArea(x, y, std::int64_t{x} + level.width - 1, std::int64_t{y} + level.height - 1);
    if (area.Empty()) return;
    const auto row = palette_->ShadeRow(shade);
    const bool keyed = mode != kBitmapOpaque;
    const std::uint8_t key = mode == kBitmapKeyZero ? 0 : level.pixels[0];
    const bool remap = shade != 1.0f;
    const auto count = static_cast<std::size_t>(area.x1 - area.x0 + 1);
    for (std::int32_t cy = area.y0; cy <= area.y1; ++cy) {
        const std::uint8_t* source = level.pixels + static_cast<std::size_t>(std::int64_t{cy} - y) * level.width +
                                     static_cast<std::size_t>(std::int64_t{area.x0} - x);
        const std::size_t to = Offset(area.x0, cy);
        if (!keyed && !remap) {
            CopyRun(to, source, count);
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t value = source[i];
            if (keyed && value == key) continue;
            WritePixel(to + i, remap ? row[value] : value);
        }
    }
}

void Canvas::TileBitmap(const assets::Bitmap& bitmap, const Rect& rect, float shade, Point offset) {
    if (rect.Empty()) return;
    const IndexLevel level = LevelOrThrow(bitmap, 0);
    if (level.width == 0 || level.height == 0) return;
    const ClipScope scope(*this, rect);
    if (clip_.Empty()) return;
    const std::int64_t tileWidth = level.width;
    const std::int64_t tileHeight = level.height;
    // The grid passes through (rect.x0 + offset.x, rect.y0 + offset.y); its
    // first row and column are the last ones at or before the rectangle's
    // edge. Tiles that lie wholly outside the clip would draw nothing, so the
    // walk starts at the first one that reaches into it.
    const auto firstLine = [](std::int64_t edge, std::int64_t offset, std::int64_t step, std::int64_t visible) {
        const std::int64_t remainder = offset % step;
        const std::int64_t first = edge + remainder - (remainder > 0 ? step : 0);
        return first + (visible - first) / step * step;
    };
    const std::int64_t firstY = firstLine(rect.y0, offset.y, tileHeight, clip_.y0);
    const std::int64_t firstX = firstLine(rect.x0, offset.x, tileWidth, clip_.x0);
    for (std::int64_t ty = firstY; ty <= clip_.y1; ty += tileHeight) {
        for (std::int64_t tx = firstX; tx <= clip_.x1; tx += tileWidth) {
            DrawBitmap(bitmap, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty), 0, shade, kBitmapOpaque);
        }
    }
}

void Canvas::DrawImageScaled(const assets::Bitmap& bitmap, const Rect& rect) {
    if (rect.Empty() || bitmap.levels.empty() || bitmap.index_levels.empty()) return;
    const assets::BitmapLevel& level = bitmap.levels[0];
    const std::vector<std::uint8_t>& indices = bitmap.index_levels[0];
    if (level.width == 0 || level.height == 0 || indices.size() < std::uint64_t{level.width} * level.height) return;
    const Rect area = IntersectRects(rect, clip_);
    if (area.Empty()) return;
    // Nearest neighbour, rounding down. 64-bit so that no rectangle size can
    // wrap a source coordinate past the picture.
    const std::int64_t destWidth = std::int64_t{rect.x1} - rect.x0 + 1;
    const std::int64_t destHeight = std::int64_t{rect.y1} - rect.y0 + 1;
    for (std::int32_t cy = area.y0; cy <= area.y1; ++cy) {
        const std::int64_t sy = (std::int64_t{cy} - rect.y0) * level.height / destHeight;
        const std::uint8_t* source = indices.data() + static_cast<std::size_t>(sy) * level.width;
        const std::size_t to = Offset(0, cy);
        for (std::int32_t cx = area.x0; cx <= area.x1; ++cx) {
            const std::int64_t sx = (std::int64_t{cx} - rect.x0) * level.width / destWidth;
            WritePixel(to + static_cast<std::size_t>(cx), source[sx]);
        }
    }
}

void Canvas::DrawStripMap(const StripMap& stripMap, std::int32_t x, std::int32_t y) {
    if (clip_.Empty()) return;
    for (const StripSpan& span : stripMap.spans) {
        const std::int64_t row = std::int64_t{y} + span.y;
        if (row < clip_.y0 || row > clip_.y1 || span.length <= 0) continue;
        const std::int64_t spanStart = std::int64_t{x} + span.x;
        const std::int64_t first = std::max<std::int64_t>(spanStart, clip_.x0);
        const std::int64_t last = std::min<std::int64_t>(spanStart + span.length - 1, clip_.x1);
        if (first > last) continue;
        // A decoded strip map always holds its spans' pixels; a hand-made one
        // that does not is skipped rather than read past its end.
        if (span.offset > stripMap.pixels.size() || stripMap.pixels.size() - span.offset < std::uint64_t(span.length)) {
            continue;
        }
        const auto count = static_cast<std::size_t>(last - first + 1);
        const std::size_t to = Offset(static_cast<std::int32_t>(first), static_cast<std::int32_t>(row));
        const std::uint8_t* from = stripMap.pixels.data() + span.offset + static_cast<std::size_t>(first - spanStart);
        CopyRun(to, from, count);
    }
}

void Canvas::DrawReticle(UiResources& resources, std::int32_t unitKind, std::int32_t viewHeight) {
    const char* name = unitKind == 0 || unitKind == 3 ? "reticle_tank" : unitKind == 1 ? "reticle_scout1" : nullptr;
    if (name == nullptr) return;
    const assets::Bitmap& bitmap = resources.GetBitmap(name);
    if (bitmap.levels.empty()) return;
    const auto w = static_cast<std::int32_t>(bitmap.levels[0].width);
    const auto h = static_cast<std::int32_t>(bitmap.levels[0].height);
    const auto x = static_cast<std::int32_t>(width_ / 2) - (w - 1) / 2;
    DrawBitmap(bitmap, x, viewHeight / 2 - (h - 1) / 2, 0, 1.0f, kBitmapKeyZero);
}

}  // namespace quarrix::client::ui
