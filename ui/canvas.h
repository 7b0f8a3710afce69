#pragma once
// The 8-bit interface canvas: palette indices, with an optional coverage
// (mask) plane and a lazily allocated blend plane that lets a pixel show a mix
// of two palette colours.
//
// Every operation that writes a pixel stores its index, stores 255 in the mask
// (when there is one; FillRectWithMask, CutEllipse and LayerCopy store their
// own value) and, while the blend is active, resets the pixel's blend entry.
// ShadeRect and ShadeBlend are the exceptions: they change blend entries as
// they describe and leave the mask alone. Nothing is written outside the clip
// rectangle. Game thread only.
//
// Section index: the primitives live in canvas.cpp, pictures (bitmaps and
// strip maps) in canvas_pictures.cpp, text in canvas_text.cpp and the RGBA
// conversion in canvas_rgba.cpp.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/rect.h"
#include "ui/shaded_palette.h"
#include "ui/ui_font.h"

namespace ge::renderer {
struct ImageLevel;
}

namespace quarrix::client::assets {
struct Bitmap;
}

namespace quarrix::client::ui {

class UiResources;
struct StripMap;

inline constexpr std::uint32_t kMaxCanvasSide = 4096;

struct BlendEntry {
    float factor = -1.0f;     // below 0: not blended; 0..1: own colour weight against `second`
    std::uint8_t second = 0;  // palette index mixed in

    bool Blended() const { return factor >= 0.0f; }
    friend bool operator==(const BlendEntry&, const BlendEntry&) = default;
};

// How DrawBitmap treats the picture's pixels: 0 draws every pixel, 2 skips
// index 0, and 1 (as any other value) skips pixels equal to the level's first
// pixel.
using BitmapDrawMode = std::int32_t;
inline constexpr BitmapDrawMode kBitmapOpaque = 0;
inline constexpr BitmapDrawMode kBitmapKeyFirstPixel = 1;
inline constexpr BitmapDrawMode kBitmapKeyZero = 2;

// What a converted picture was made from: the canvas's indices and mask and
// the colours and mode of the conversion. ToRgbaIfChanged keeps it beside
// the previous picture, so that a canvas redrawn every frame of which only
// parts change has only those parts worked out again.
struct CanvasPictureSource {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> mask;
    std::array<std::uint32_t, 256> colors{};
    bool transparent = false;
    bool valid = false;  // false: unknown, every pixel is worked out
};

class Canvas {
public:
    // Throws std::invalid_argument "Invalid UI surface dimensions" unless both
    // sides are 1..4096; every pixel (and mask byte) starts at 0.
    Canvas(const ShadedPalette& palette, std::uint32_t width, std::uint32_t height, bool withMask);

    const ShadedPalette& Palette() const { return *palette_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    const Rect& Clip() const { return clip_; }
    bool HasMask() const { return !mask_.empty(); }
    bool BlendActive() const { return blend_active_; }

    // Row-major planes, stride = width. Mask and blend are empty when absent.
    std::span<const std::uint8_t> Pixels() const { return pixels_; }
    std::span<const std::uint8_t> Mask() const { return mask_; }
    std::span<const BlendEntry> Blend() const { return blend_; }
    // The pixel at (x, y), which must lie on the canvas.
    std::uint8_t PixelAt(std::int32_t x, std::int32_t y) const { return pixels_[Offset(x, y)]; }

    // --- primitives ---

    // Every pixel becomes colour and every mask byte 0; an active blend is
    // reset and deactivated (the plane stays allocated).
    void Clear(std::uint8_t color);
    // Stores rect clamped to the canvas; an empty result is kept and makes
    // every drawing operation draw nothing.
    void SetClip(const Rect& rect);
    void SetPixel(Point point, std::uint8_t color);
    // colors[k] at (start.x + k, start.y) for every k, as SetPixel of each
    // would put them: one run cut to the clip.
    void DrawRow(Point start, std::span<const std::uint8_t> colors);
    // A one-pixel line from `from` to `to`, both ends included: the segment is
    // cut to the clip rectangle first (nothing when it misses), its cut ends
    // truncated to pixels and joined by Bresenham's line.
    void DrawClippedLine(Point from, Point to, std::uint8_t color);
    // Bresenham's line from `from` to `to`, both ends included, every pixel
    // through SetPixel (so pixels off the clip are skipped one by one); a
    // line of one point is one pixel.
    void DrawLine(Point from, Point to, std::uint8_t color);
    // The soft round blip of a vehicle: a ring of radius 1.5 pixels around the
    // sub-pixel point (x, y), drawn into the 6 x 6 cell from (trunc(x) - 3,
    // trunc(y) - 3), each pixel in the ramp at (0.6 t + 0.2) x brightness
    // (t the ring's sinc falloff, pixels below 0.1 left alone) or in the
    // override colour when it is 0 or more. A point that is not finite draws
    // nothing.
    void DrawBlip(float x, float y, int ramp, std::int16_t overrideColor, float brightness);
    void FillRect(const Rect& rect, std::uint8_t color);
    // FillRect storing maskValue in the mask instead of 255 (translucent dark
    // panels on overlay canvases).
    void FillRectWithMask(const Rect& rect, std::uint8_t color, std::uint8_t maskValue);
    // A one-pixel outline: top and left light (ramp at 0.7) and bottom and
    // right index 0, swapped when sunken; the bottom-left and top-right corner
    // pixels in the ramp's middle colour (0.3).
    void DrawBevelFrame(const Rect& rect, int ramp, bool sunken);
    // Remaps the pixels (and the second colours of blended pixels) through the
    // shade row of shade.
    void ShadeRect(const Rect& rect, float shade);
    // Each pixel then shows palette[rowA[base]] mixed with palette[rowB[index]]
    // by factor (clamped to 0..1; 0 shows the first), where base is the
    // pixel's earlier second colour when it was blended, else its index.
    // Throws "Invalid shade blend" for a non-finite factor, unless the
    // rectangle is fully clipped.
    void ShadeBlend(const Rect& rect, float shadeA, float shadeB, float factor);
    // Pixels outside the ellipse inscribed in rect become index 0, mask 0.
    void CutEllipse(const Rect& rect);
    // Copies sourceRect of another canvas (ignoring its clip, skipping pixels
    // off it or of zero coverage) to destination, with coverage and blend
    // entries. Throws "UI layer copy requires distinct canvases" for itself.
    void LayerCopy(const Canvas& source, const Rect& sourceRect, Point destination);
    // The same as LayerCopy of the column (sourceX, sourceY0)-(sourceX,
    // sourceY1) to every x from destination.x to destination.x + width - 1,
    // one pass over the column instead of one per copy.
    void LayerStretchColumn(const Canvas& source, std::int32_t sourceX, std::int32_t sourceY0, std::int32_t sourceY1,
                            Point destination, std::int32_t width);

    // --- pictures ---

    // Throws "UI mip is unavailable" for a level the bitmap does not have (even
    // when the picture would be fully clipped). A shade of exactly 1.0 stores
    // the picture's own indices.
    void DrawBitmap(const assets::Bitmap& bitmap, std::int32_t x, std::int32_t y, std::uint32_t mip, float shade,
                    BitmapDrawMode mode);
    // Repeats mip 0 (opaque) over rect on a grid through (rect.x0 + offset.x,
    // rect.y0 + offset.y), clipped to rect.
    void TileBitmap(const assets::Bitmap& bitmap, const Rect& rect, float shade, Point offset);
    // Nearest-neighbour scaling of mip 0 into rect; no key, no shade.
    void DrawImageScaled(const assets::Bitmap& bitmap, const Rect& rect);
    // Copies every span pixel (index 0 included) with the strip map's top-left
    // at (x, y); pixels between spans are left alone.
    void DrawStripMap(const StripMap& stripMap, std::int32_t x, std::int32_t y);
    // The aiming reticle of a unit kind ("reticle_tank" for kinds 0 and 3,
    // "reticle_scout1" for kind 1, nothing for other kinds), index 0
    // transparent, centred on (width / 2, viewHeight / 2).
    void DrawReticle(UiResources& resources, std::int32_t unitKind, std::int32_t viewHeight);

    // --- text ---

    // One glyph per byte with a fixed advance; byte 10 starts a new line at x.
    // Every glyph pixel becomes color.
    void DrawText(UiResources& resources, UiFont font, std::int32_t x, std::int32_t y, std::string_view text,
                  std::uint8_t color);
    // As DrawText, but glyph pixels keep the atlas's own indices remapped
    // through the shade row of shade (multicoloured text pictures).
    void DrawTextShaded(UiResources& resources, UiFont font, std::int32_t x, std::int32_t y, std::string_view text,
                        float shade);
    // Font 1 in palette index 0 at (x + 1, y + 1), then in the colour at (x, y).
    void DrawTextWithShadow(UiResources& resources, std::int32_t x, std::int32_t y, std::string_view text,
                            std::uint8_t color);

    // --- conversion ---

    // An RGBA image of the canvas's size. Opaque mode ignores the mask; in
    // transparent mode the mask byte becomes alpha (0 gives an all-zero
    // pixel), and without a mask index 0 gives an all-zero pixel.
    void ToRgba(ge::renderer::ImageLevel& out, bool transparent) const;
    // ToRgba for pictures that mostly stay the same: true when the picture
    // differs from previous, which then holds all of it; false when it equals
    // previous pixel for pixel, and out's pixels are not the picture (only
    // sized for it). Reads previous instead of writing out while they agree.
    bool ToRgbaIfChanged(ge::renderer::ImageLevel& out, bool transparent,
                         const std::vector<std::uint32_t>& previous) const;
    // The same, where source tells what previous was made from: blocks of
    // pixels whose indices and mask are those of source take previous's
    // colours as they are. Source then tells what the picture (previous when
    // unchanged, out otherwise) was made from, so a caller keeps out as its
    // previous picture whenever this returns true.
    bool ToRgbaIfChanged(ge::renderer::ImageLevel& out, bool transparent, const std::vector<std::uint32_t>& previous,
                         CanvasPictureSource& source) const;

private:
    std::size_t Offset(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x);
    }
    // The area x0..x1 × y0..y1 (wide integers, so callers need not worry about
    // overflow) intersected with the clip; may be empty.
    Rect ClipArea(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const;
    // Writes one run of a row by the pixel write rule with the given mask
    // value; the run must lie on the canvas.
    void FillRun(std::size_t offset, std::size_t count, std::uint8_t color, std::uint8_t maskValue);
    // Copies `count` covered pixels of another canvas (indices, coverage and
    // blend entries) from source offset `from` to offset `to`.
    void CopyLayerRun(const Canvas& source, std::size_t from, std::size_t to, std::size_t count);
    // Copies one covered pixel of another canvas (index, coverage and blend
    // entry) from source offset `from` to the `count` offsets from `to`.
    void FillLayerRun(const Canvas& source, std::size_t from, std::size_t to, std::size_t count);
    // Copies one run of source indices into a row by the pixel write rule.
    void CopyRun(std::size_t offset, const std::uint8_t* source, std::size_t count);
    void FillClipped(const Rect& rect, std::uint8_t color, std::uint8_t maskValue);
    // Bresenham from (x, y) to (xEnd, yEnd), both included, through SetPixel.
    void WalkLine(std::int64_t x, std::int64_t y, std::int64_t xEnd, std::int64_t yEnd, std::uint8_t color);
    // The pixel write rule for one pixel (mask 255).
    void WritePixel(std::size_t offset, std::uint8_t color) {
        pixels_[offset] = color;
        if (!mask_.empty()) mask_[offset] = 255;
        if (blend_active_) blend_[offset] = BlendEntry{};
    }
    void AllocateBlend();
    // Widens the span of blend entries that may be blended to take [begin, end).
    void MarkBlended(std::size_t begin, std::size_t end) {
        blended_begin_ = blended_begin_ < blended_end_ ? std::min(blended_begin_, begin) : begin;
        blended_end_ = std::max(blended_end_, end);
    }
    bool ConvertToRgba(ge::renderer::ImageLevel& out, bool transparent, const std::vector<std::uint32_t>* previous,
                       CanvasPictureSource* source) const;
    void DrawGlyphs(UiResources& resources, UiFont font, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint8_t color, bool atlasColors, float shade);

    const ShadedPalette* palette_;
    std::uint32_t width_;
    std::uint32_t height_;
    Rect clip_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> mask_;
    std::vector<BlendEntry> blend_;
    bool blend_active_ = false;
    // The pixels of whole-pixel blips in ramp colours, by ramp and brightness
    // bits: the colour of each pixel of the 6 x 6 cell, -1 where it is left
    // alone. A few entries, taken in turn, hold the teams' ramps of a radar.
    struct BlipColors {
        bool valid = false;
        int ramp = 0;
        std::uint32_t brightness = 0;
        std::array<std::int16_t, 36> colors{};
    };
    std::array<BlipColors, 4> blip_colors_{};
    std::size_t next_blip_colors_ = 0;
    // Every blend entry outside [blended_begin_, blended_end_) is reset, so
    // that Clear resets only that span.
    std::size_t blended_begin_ = 0;
    std::size_t blended_end_ = 0;
};

// Narrows the canvas's clip to its intersection with rect for the scope and
// restores the earlier clip on leaving, also when an exception passes.
class ClipScope {
public:
    ClipScope(Canvas& canvas, const Rect& rect);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    Canvas& canvas_;
    Rect saved_;
};

}  // namespace quarrix::client::ui
