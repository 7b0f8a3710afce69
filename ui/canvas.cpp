/*
 * Canvas holds an 8-bit indexed picture of width x height pixels. Beside it are an optional
 * coverage mask plane and a blend plane made on first use, and all three are indexed by the same
 * Offset. Every drawing call keeps to a clip rectangle. Plain fills and copies write the colour,
 * set the mask to a coverage value and reset blend entries. ShadeBlend instead records a second
 * colour and a factor for each pixel and marks the touched range, which Clear later resets.
 * LayerCopy and LayerStretchColumn compose one canvas onto another, carrying mask and blend
 * entries across. ClipScope narrows the clip for one scope and restores it when the scope ends.
 */
#include "ui/canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quarrix::client::ui {

namespace {

// A blip's 6 x 6 cell: the ring's sinc falloff at each pixel, row by row.
constexpr std::int32_t kBlipSide = 6;
using BlipCell = std::array<double, kBlipSide * kBlipSide>;

// For each pixel of the 6 x 6 cell whose top left is at (ix - 3, iy - 3), takes the distance to
// the point, subtracts the ring radius 1.5, divides by 3 and applies sin(pi r) / (pi r). A pixel
// at distance 1.5 gets 1.0. The centre pixel of a whole point is at distance 0, so r is 0.5 and it
// gets about 0.64. At distance 4.5, r is 1 and the value falls to about 0.
BlipCell BlipFalloffs(float x, float y) {
    constexpr double kPi = 3.141592654;
    const auto ix = static_cast<std::int32_t>(x);
    const auto iy = static_cast<std::int32_t>(y);
    BlipCell cell{};
    for (std::int32_t j = 0; j < kBlipSide; ++j) {
        for (std::int32_t i = 0; i < kBlipSide; ++i) {
            const double dx = (ix - 3 + i) - static_cast<double>(x);
            const double dy = (iy - 3 + j) - static_cast<double>(y);
            const double r = std::abs(std::sqrt(dx * dx + dy * dy) - 1.5) / 3.0;
            cell[static_cast<std::size_t>(j * kBlipSide + i)] = r == 0.0 ? 1.0 : std::sin(kPi * r) / (kPi * r);
        }
    }
    return cell;
}

// Throws for a side of 0 or above kMaxCanvasSide, so the constructor fails before allocating. The
// product is taken in size_t.
std::size_t PlaneSize(std::uint32_t width, std::uint32_t height) {
    if (width < 1 || width > kMaxCanvasSide || height < 1 || height > kMaxCanvasSide) {
        throw std::invalid_argument("Invalid UI surface dimensions");
    }
    return static_cast<std::size_t>(width) * height;
}

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The clip starts as the whole canvas. The mask plane stays empty unless withMask is set, and the
// blend plane stays empty until a blend first needs it.
Canvas::Canvas(const ShadedPalette& palette, std::uint32_t width, std::uint32_t height, bool withMask)
    : palette_(&palette),
      width_(width),
      height_(height),
      clip_{0, 0, static_cast<std::int32_t>(width) - 1, static_cast<std::int32_t>(height) - 1},
      pixels_(PlaneSize(width, height), 0),
      mask_(withMask ? pixels_.size() : 0, 0) {}

Rect Canvas::ClipArea(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const {
    // The clip lies on the canvas, so clamping to it first keeps the result in
    // 32-bit range without changing the intersection.
    return IntersectRects({ClampToInt32(x0), ClampToInt32(y0), ClampToInt32(x1), ClampToInt32(y1)}, clip_);
}

// Blend entries are reset only while the plane is active. An inactive plane holds only reset
// entries.
void Canvas::FillRun(std::size_t offset, std::size_t count, std::uint8_t color, std::uint8_t maskValue) {
    std::memset(pixels_.data() + offset, color, count);
    if (!mask_.empty()) std::memset(mask_.data() + offset, maskValue, count);
    if (blend_active_) std::fill_n(blend_.begin() + static_cast<std::ptrdiff_t>(offset), count, BlendEntry{});
}

// Copied pixels count as fully covered, so their mask is set to 255.
void Canvas::CopyRun(std::size_t offset, const std::uint8_t* source, std::size_t count) {
    std::memcpy(pixels_.data() + offset, source, count);
    if (!mask_.empty()) std::memset(mask_.data() + offset, 255, count);
    if (blend_active_) std::fill_n(blend_.begin() + static_cast<std::ptrdiff_t>(offset), count, BlendEntry{});
}

void Canvas::FillClipped(const Rect& rect, std::uint8_t color, std::uint8_t maskValue) {
    const Rect area = IntersectRects(rect, clip_);
    if (area.Empty()) return;
    // Corners are inclusive, so each row holds x1 - x0 + 1 pixels.
    const auto count = static_cast<std::size_t>(area.x1 - area.x0 + 1);
    for (std::int32_t y = area.y0; y <= area.y1; ++y) FillRun(Offset(area.x0, y), count, color, maskValue);
}

// Once made, the plane keeps its size for the canvas's life. Clear only resets entries and never
// frees it.
void Canvas::AllocateBlend() {
    if (blend_.empty()) blend_.assign(pixels_.size(), BlendEntry{});
}

// Pixels get the colour, but the mask goes to 0, meaning uncovered. Only the marked blended range
// is reset, because entries outside it are already reset.
void Canvas::Clear(std::uint8_t color) {
    std::fill(pixels_.begin(), pixels_.end(), color);
    std::fill(mask_.begin(), mask_.end(), std::uint8_t{0});
    if (blend_active_ && blended_begin_ < blended_end_) {
        std::fill(blend_.begin() + static_cast<std::ptrdiff_t>(blended_begin_),
                  blend_.begin() + static_cast<std::ptrdiff_t>(blended_end_), BlendEntry{});
    }
    blend_active_ = false;
    blended_begin_ = blended_end_ = 0;
}

void Canvas::SetClip(const Rect& rect) {
    // The clip is clamped to the canvas, so it always lies on it. ClipArea and DrawClippedLine
    // rely on this.
    clip_ = {std::max(0, rect.x0), std::max(0, rect.y0), std::min(static_cast<std::int32_t>(width_) - 1, rect.x1),
             std::min(static_cast<std::int32_t>(height_) - 1, rect.y1)};
}

void Canvas::SetPixel(Point point, std::uint8_t color) {
    if (point.x < clip_.x0 || point.x > clip_.x1 || point.y < clip_.y0 || point.y > clip_.y1) return;
    WritePixel(Offset(point.x, point.y), color);
}

void Canvas::DrawRow(Point start, std::span<const std::uint8_t> colors) {
    if (colors.empty()) return;
    const Rect area = ClipArea(
        start.x, start.y, static_cast<std::int64_t>(start.x) + static_cast<std::int64_t>(colors.size()) - 1, start.y);
    if (area.Empty()) return;
    // The number of leading colours that fall left of the clip. For a start x of -3 and a clip
    // starting at 0, the row's copy starts at colour 3.
    const auto skip = static_cast<std::size_t>(static_cast<std::int64_t>(area.x0) - start.x);
    CopyRun(Offset(area.x0, area.y0), colors.data() + skip, static_cast<std::size_t>(area.x1 - area.x0 + 1));
}

void Canvas::DrawClippedLine(Point from, Point to, std::uint8_t color) {
    if (clip_.Empty()) return;
    // Liang-Barsky: the part of from + t (to - from), t in 0..1, inside the clip.
    const double dx = static_cast<double>(to.x) - from.x;
    const double dy = static_cast<double>(to.y) - from.y;
    // For each edge, t = q / p is where the line crosses it. A negative p means the line enters
    // across that edge and a positive p means it leaves. The visible part is the range from the
    // latest entry to the earliest exit.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(from.x) - clip_.x0, static_cast<double>(clip_.x1) - from.x,
                         static_cast<double>(from.y) - clip_.y0, static_cast<double>(clip_.y1) - from.y};
    double enter = 0.0;
    double leave = 1.0;
    for (int edge = 0; edge < 4; ++edge) {
        if (p[edge] == 0.0) {
            if (q[edge] < 0.0) return;  // parallel to this edge and outside it
            continue;
        }
        const double t = q[edge] / p[edge];
        if (p[edge] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
        if (enter > leave) return;
    }
    // The cut ends lie within the clip, which lies on the canvas.
    const auto x = static_cast<std::int64_t>(from.x + enter * dx);
    const auto y = static_cast<std::int64_t>(from.y + enter * dy);
    const auto xEnd = static_cast<std::int64_t>(from.x + leave * dx);
    const auto yEnd = static_cast<std::int64_t>(from.y + leave * dy);
    WalkLine(x, y, xEnd, yEnd, color);
}

void Canvas::DrawLine(Point from, Point to, std::uint8_t color) {
    // No cut to the clip first: every pixel from start to end is visited, and SetPixel drops the
    // ones outside the clip.
    WalkLine(from.x, from.y, to.x, to.y, color);
}

// Integer line walk for every direction. spanY is kept negative and error starts at spanX + spanY,
// and each step moves in x, in y or in both. From (0,0) to (3,1) it sets (0,0), (1,0), (2,1) and
// (3,1), and it stops exactly on the end point.
void Canvas::WalkLine(std::int64_t x, std::int64_t y, std::int64_t xEnd, std::int64_t yEnd, std::uint8_t color) {
    const std::int64_t stepX = x < xEnd ? 1 : -1;
    const std::int64_t stepY = y < yEnd ? 1 : -1;
    const std::int64_t spanX = xEnd > x ? xEnd - x : x - xEnd;
    const std::int64_t spanY = -(yEnd > y ? yEnd - y : y - yEnd);
    std::int64_t error = spanX + spanY;
    for (;;) {
        SetPixel({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, color);
        if (x == xEnd && y == yEnd) break;
        const std::int64_t twice = 2 * error;
        if (twice >= spanY) {
            error += spanY;
            x += stepX;
        }
        if (twice <= spanX) {
            error += spanX;
            y += stepY;
        }
    }
}

void Canvas::DrawBlip(float x, float y, int ramp, std::int16_t overrideColor, float brightness) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // Points far off the canvas stay far off it, but within integer reach.
    constexpr float kReach = 16777216.0f;
    x = std::clamp(x, -kReach, kReach);
    y = std::clamp(y, -kReach, kReach);
    const auto ix = static_cast<std::int32_t>(x);
    const auto iy = static_cast<std::int32_t>(y);
    // The cell covers ix - 3 to ix + 2 and iy - 3 to iy + 2. When none of it meets the clip,
    // nothing is done.
    if (ix + 2 < clip_.x0 || ix - 3 > clip_.x1 || iy + 2 < clip_.y0 || iy - 3 > clip_.y1) return;  // all off the clip
    // A point on a whole pixel (the radar's) sees its cell at the same whole
    // offsets as every other such point: their falloffs are worked out once,
    // by the same sums, on the first such blip.
    const bool whole = x == std::trunc(x) && y == std::trunc(y);
    const BlipCell* cell = nullptr;
    if (whole) {
        // Computed once, from the first whole point drawn. With whole coordinates the fractional
        // offsets are zero, so this table fits every later whole point.
        static const BlipCell wholeCell = BlipFalloffs(x, y);
        cell = &wholeCell;
        static_assert(std::tuple_size_v<decltype(BlipColors::colors)> == std::tuple_size_v<BlipCell>);
        if (overrideColor < 0) {
            // Their colours too depend only on the ramp and the brightness.
            const auto bits = std::bit_cast<std::uint32_t>(brightness);
            auto known = std::find_if(blip_colors_.begin(), blip_colors_.end(), [&](const BlipColors& entry) {
                return entry.valid && entry.ramp == ramp && entry.brightness == bits;
            });
            if (known == blip_colors_.end()) {
                // On a miss, the slots are overwritten in turn, round robin, whether or not they
                // were valid.
                known = blip_colors_.begin() + static_cast<std::ptrdiff_t>(next_blip_colors_);
                known->valid = false;
                for (std::size_t k = 0; k < cell->size(); ++k) {
                    const double t = (*cell)[k];
                    // Pixels whose falloff is below 0.1 get -1 and are left untouched when the
                    // blip is drawn.
                    known->colors[k] = t < 0.1
                                           ? std::int16_t{-1}
                                           : static_cast<std::int16_t>(RampColor(ramp, (0.6 * t + 0.2) * brightness));
                }
                *known = {true, ramp, bits, known->colors};
                next_blip_colors_ = (next_blip_colors_ + 1) % blip_colors_.size();
            }
            for (std::int32_t j = 0; j < kBlipSide; ++j) {
                for (std::int32_t i = 0; i < kBlipSide; ++i) {
                    const std::int16_t color = known->colors[static_cast<std::size_t>(j * kBlipSide + i)];
                    if (color >= 0) SetPixel({ix - 3 + i, iy - 3 + j}, static_cast<std::uint8_t>(color));
                }
            }
            return;
        }
    }
    // The own cell is computed only for points off whole pixels. A whole point with an override
    // colour uses the shared cell.
    const BlipCell own = whole ? BlipCell{} : BlipFalloffs(x, y);
    if (!whole) cell = &own;
    for (std::int32_t j = 0; j < kBlipSide; ++j) {
        for (std::int32_t i = 0; i < kBlipSide; ++i) {
            const double t = (*cell)[static_cast<std::size_t>(j * kBlipSide + i)];
            if (t < 0.1) continue;
            // An override paints every pixel above the 0.1 falloff in that one colour.
            const std::uint8_t color = overrideColor >= 0 ? static_cast<std::uint8_t>(overrideColor)
                                                          : RampColor(ramp, (0.6 * t + 0.2) * brightness);
            SetPixel({ix - 3 + i, iy - 3 + j}, color);
        }
    }
}

void Canvas::FillRect(const Rect& rect, std::uint8_t color) {
    FillClipped(rect, color, 255);
}

void Canvas::FillRectWithMask(const Rect& rect, std::uint8_t color, std::uint8_t maskValue) {
    FillClipped(rect, color, maskValue);
}

// When raised, the top and left edges are light and the bottom and right edges are colour 0; when
// sunken, the two are swapped. The bottom-left and top-right corners, where light and dark meet,
// get the middle shade.
void Canvas::DrawBevelFrame(const Rect& rect, int ramp, bool sunken) {
    if (rect.Empty()) return;
    const std::uint8_t light = RampColor(ramp, 0.7);
    const std::uint8_t middle = RampColor(ramp, 0.3);
    const std::uint8_t topLeft = sunken ? 0 : light;
    const std::uint8_t bottomRight = sunken ? light : 0;
    FillRect({rect.x0, rect.y0, rect.x1, rect.y0}, topLeft);
    FillRect({rect.x0, rect.y0, rect.x0, rect.y1}, topLeft);
    FillRect({rect.x0, rect.y1, rect.x1, rect.y1}, bottomRight);
    FillRect({rect.x1, rect.y0, rect.x1, rect.y1}, bottomRight);
    FillRect({rect.x0, rect.y1, rect.x0, rect.y1}, middle);
    FillRect({rect.x1, rect.y0, rect.x1, rect.y0}, middle);
}

void Canvas::ShadeRect(const Rect& rect, float shade) {
    const Rect area = IntersectRects(rect, clip_);
    if (area.Empty()) return;
    // The shade row is a table from colour index to shaded index, looked up once for the whole
    // rectangle.
    const auto row = palette_->ShadeRow(shade);
    for (std::int32_t y = area.y0; y <= area.y1; ++y) {
        const std::size_t begin = Offset(area.x0, y);
        const std::size_t end = Offset(area.x1, y) + 1;
        for (std::size_t i = begin; i < end; ++i) pixels_[i] = row[pixels_[i]];
        if (blend_active_) {
            for (std::size_t i = begin; i < end; ++i) {
                // The second colour of a blended pixel is shaded the same way, so both colours
                // keep the same shade.
                if (blend_[i].Blended()) blend_[i].second = row[blend_[i].second];
            }
        }
    }
}

void Canvas::ShadeBlend(const Rect& rect, float shadeA, float shadeB, float factor) {
    const Rect area = IntersectRects(rect, clip_);
    if (area.Empty()) return;
    // Checked only after the clip test, so a call that touches nothing returns quietly even with a
    // non-finite factor.
    if (!std::isfinite(factor)) throw std::invalid_argument("Invalid shade blend");
    const auto rowA = palette_->ShadeRow(shadeA);
    const auto rowB = palette_->ShadeRow(shadeB);
    AllocateBlend();
    blend_active_ = true;
    // Marks everything from the first pixel to the last, including the unchanged parts of the rows
    // in between.
    MarkBlended(Offset(area.x0, area.y0), Offset(area.x1, area.y1) + 1);
    const float clamped = std::clamp(factor, 0.0f, 1.0f);
    for (std::int32_t y = area.y0; y <= area.y1; ++y) {
        const std::size_t begin = Offset(area.x0, y);
        const std::size_t end = Offset(area.x1, y) + 1;
        for (std::size_t i = begin; i < end; ++i) {
            BlendEntry& entry = blend_[i];
            // The earlier second colour of an already blended pixel is shaded again. Otherwise the
            // current pixel is the base. This is read before the pixel is overwritten below.
            const std::uint8_t base = entry.Blended() ? entry.second : pixels_[i];
            entry.second = rowA[base];
            entry.factor = clamped;
            pixels_[i] = rowB[pixels_[i]];
        }
    }
}

void Canvas::CutEllipse(const Rect& rect) {
    const Rect area = IntersectRects(rect, clip_);
    if (area.Empty()) return;
    // The centre and radii come from the whole rectangle, not the clipped area, so a clipped call
    // cuts the same shape. For 440..540 x 230..300 the centre is (490, 265) and the radii are 50.5
    // and 35.5.
    const double cx = (static_cast<double>(rect.x0) + rect.x1) / 2.0;
    const double cy = (static_cast<double>(rect.y0) + rect.y1) / 2.0;
    const double rx = (static_cast<double>(rect.x1) - rect.x0 + 1.0) / 2.0;
    const double ry = (static_cast<double>(rect.y1) - rect.y0 + 1.0) / 2.0;
    for (std::int32_t y = area.y0; y <= area.y1; ++y) {
        const double dy = (y - cy) / ry;
        for (std::int32_t x = area.x0; x <= area.x1; ++x) {
            const double dx = (x - cx) / rx;
            if (dy * dy + dx * dx <= 1.0) continue;
            const std::size_t i = Offset(x, y);
            // Pixels outside the ellipse become colour 0, uncovered and unblended.
            pixels_[i] = 0;
            if (!mask_.empty()) mask_[i] = 0;
            if (blend_active_) blend_[i] = BlendEntry{};
        }
    }
}

void Canvas::LayerCopy(const Canvas& source, const Rect& sourceRect, Point destination) {
    if (&source == this) throw std::invalid_argument("UI layer copy requires distinct canvases");
    if (sourceRect.Empty() || clip_.Empty()) return;
    // Offsets (j, n) run over the source rectangle; keep those whose source
    // pixel lies on the source canvas and whose destination lies in the clip.
    const std::int64_t sx0 = sourceRect.x0;
    const std::int64_t sy0 = sourceRect.y0;
    const std::int64_t dx = destination.x;
    const std::int64_t dy = destination.y;
    // j and n are offsets into the source rectangle. For example, a source x0 of -4 with the clip
    // and destination at 0 gives jBegin = 4, the first column that lies on the source canvas.
    const std::int64_t jBegin = std::max({std::int64_t{0}, -sx0, clip_.x0 - dx});
    const std::int64_t jEnd =
        std::min({std::int64_t{sourceRect.x1} - sx0, std::int64_t{source.width_} - 1 - sx0, clip_.x1 - dx});
    const std::int64_t nBegin = std::max({std::int64_t{0}, -sy0, clip_.y0 - dy});
    const std::int64_t nEnd =
        std::min({std::int64_t{sourceRect.y1} - sy0, std::int64_t{source.height_} - 1 - sy0, clip_.y1 - dy});
    if (jBegin > jEnd || nBegin > nEnd) return;
    const std::uint8_t* sourceMask = source.mask_.empty() ? nullptr : source.mask_.data();
    const auto span = static_cast<std::size_t>(jEnd - jBegin + 1);
    for (std::int64_t n = nBegin; n <= nEnd; ++n) {
        const std::size_t fromRow =
            source.Offset(static_cast<std::int32_t>(sx0 + jBegin), static_cast<std::int32_t>(sy0 + n));
        const std::size_t toRow = Offset(static_cast<std::int32_t>(dx + jBegin), static_cast<std::int32_t>(dy + n));
        // A row without coverage is passed over whole (a vectorised compare).
        static const std::array<std::uint8_t, kMaxCanvasSide> kUncovered{};
        if (sourceMask != nullptr && std::memcmp(sourceMask + fromRow, kUncovered.data(), span) == 0) continue;
        std::size_t k = 0;
        while (k < span) {
            // A run of covered source pixels from k to end (exclusive).
            if (sourceMask != nullptr) {
                // Overlay canvases are mostly uncovered: skip eight such pixels at a time.
                while (k + 8 <= span) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, sourceMask + fromRow + k, sizeof eight);
                    if (eight != 0) break;
                    k += 8;
                }
                while (k < span && sourceMask[fromRow + k] == 0) ++k;
            }
            std::size_t end = k;
            while (end < span && (sourceMask == nullptr || sourceMask[fromRow + end] != 0)) ++end;
            // end equals k only when k has reached span, so the row is finished.
            if (end == k) break;
            CopyLayerRun(source, fromRow + k, toRow + k, end - k);
            k = end;
        }
    }
}

// Copies one source column, spreading each source pixel across width destination pixels of its
// row. Rows that are uncovered in the source mask leave the destination unchanged.
void Canvas::LayerStretchColumn(const Canvas& source, std::int32_t sourceX, std::int32_t sourceY0,
                                std::int32_t sourceY1, Point destination, std::int32_t width) {
    if (&source == this) throw std::invalid_argument("UI layer copy requires distinct canvases");
    if (width <= 0 || sourceY1 < sourceY0 || clip_.Empty()) return;
    if (sourceX < 0 || sourceX >= static_cast<std::int32_t>(source.width_)) return;
    // The horizontal run is cut to the clip. The rows are cut both to the clip and to the source
    // canvas, the same way as in LayerCopy.
    const std::int64_t x0 = std::max<std::int64_t>(destination.x, clip_.x0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{destination.x} + width - 1, clip_.x1);
    if (x0 > x1) return;
    const std::int64_t sy0 = sourceY0;
    const std::int64_t dy = destination.y;
    const std::int64_t nBegin = std::max({std::int64_t{0}, -sy0, clip_.y0 - dy});
    const std::int64_t nEnd =
        std::min({std::int64_t{sourceY1} - sy0, std::int64_t{source.height_} - 1 - sy0, clip_.y1 - dy});
    const auto count = static_cast<std::size_t>(x1 - x0 + 1);
    for (std::int64_t n = nBegin; n <= nEnd; ++n) {
        const std::size_t from = source.Offset(sourceX, static_cast<std::int32_t>(sy0 + n));
        if (!source.mask_.empty() && source.mask_[from] == 0) continue;
        FillLayerRun(source, from, Offset(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(dy + n)), count);
    }
}

void Canvas::FillLayerRun(const Canvas& source, std::size_t from, std::size_t to, std::size_t count) {
    std::memset(&pixels_[to], source.pixels_[from], count);
    if (!mask_.empty()) std::memset(&mask_[to], source.mask_.empty() ? 255 : source.mask_[from], count);
    // A source with a blend plane gives the destination one too, so blended entries can be carried
    // across.
    if (!source.blend_.empty()) AllocateBlend();
    if (blend_.empty()) return;
    if (source.blend_active_) {
        const BlendEntry entry = source.blend_[from];
        std::fill_n(&blend_[to], count, entry);
        if (entry.Blended()) {
            blend_active_ = true;
            // The destination plane becomes active only when the copied entry is blended.
            MarkBlended(to, to + count);
        }
    } else if (blend_active_) {
        std::fill_n(&blend_[to], count, BlendEntry{});
    }
}

void Canvas::CopyLayerRun(const Canvas& source, std::size_t from, std::size_t to, std::size_t count) {
    std::memcpy(&pixels_[to], &source.pixels_[from], count);
    if (!mask_.empty()) {
        if (source.mask_.empty()) {
            std::memset(&mask_[to], 255, count);
        } else {
            std::memcpy(&mask_[to], &source.mask_[from], count);
        }
    }
    if (!source.blend_.empty()) AllocateBlend();
    if (blend_.empty()) return;
    if (source.blend_active_) {
        std::copy_n(&source.blend_[from], count, &blend_[to]);
        // The whole run is marked, so Clear resets it later even when none of the entries is
        // blended.
        MarkBlended(to, to + count);
        if (!blend_active_) {
            blend_active_ =
                std::any_of(&blend_[to], &blend_[to] + count, [](const BlendEntry& e) { return e.Blended(); });
        }
    } else if (blend_active_) {
        // An inactive plane holds reset entries only, so there is nothing to reset then.
        std::fill_n(&blend_[to], count, BlendEntry{});
    }
}

// The new clip is the old one intersected with rect, so nested scopes can only narrow it.
ClipScope::ClipScope(Canvas& canvas, const Rect& rect) : canvas_(canvas), saved_(canvas.Clip()) {
    canvas_.SetClip(IntersectRects(saved_, rect));
}

// Restores the exact clip that was in force when the scope began.
ClipScope::~ClipScope() {
    canvas_.SetClip(saved_);
}

}  // namespace quarrix::client::ui
