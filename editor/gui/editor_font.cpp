/*
 * Builds the editor font at run time from a table of stroke designs. Each design string is parsed
 * into polylines, and the bounding box of its points becomes the glyph's box. Every box pixel is
 * then rasterised by 4 x 4 supersampling against one-pixel-wide strokes into the glyph's cell of
 * the coverage atlas. BuildEditorFont walks the table in order, so table index i fixes both the
 * glyph slot and its atlas cell; it also fills each glyph's texture coordinates and advance. The
 * result depends only on the table and the constants, so repeated builds give identical atlases.
 */
#include "editor/gui/editor_font.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace quarrix::client {
namespace {

// Glyph i goes to cell column i % 16 and cell row i / 16; with 16-pixel cells, 16 columns fill the
// 256-pixel atlas width exactly.
constexpr std::uint32_t kCellWidth = 16;
constexpr std::uint32_t kCellHeight = 20;
constexpr std::uint32_t kCellsPerRow = 16;
// The 4 x 4 = 16 samples per pixel set the coverage resolution: each pixel's byte is one of 17
// rounded levels from 0 to 255.
constexpr int kSamples = 4;          // per pixel and axis
// Half of the one-pixel stroke width; Covers applies it both across the segment and beyond each
// end, which gives strokes square ends.
constexpr double kHalfStroke = 0.5;  // pixels

// One glyph: its advance and its strokes. Strokes are separated by ';', each
// a polyline of points "x,y" separated by blanks; a point is a pixel (column
// from the pen, row from the line's top) and a stroke of one point a dot.
struct GlyphDesign {
    char byte;
    // Pen movement after the glyph, in pixels; it is copied unchanged into the font and does not
    // depend on the stroke box.
    float advance;
    std::string_view strokes;
};

// Printable ASCII in order, then DEL as a box.
constexpr GlyphDesign kDesigns[kGuiGlyphCount] = {
    {' ', 3.192f, ""},
    {'!', 3.2f, "1,3 1,9; 1,12"},
    {'"', 5.0f, "0,2 0,4; 3,2 3,4"},
    {'#', 9.0f, "2,3 1,12; 6,3 5,12; 0,6 7,6; 0,9 7,9"},
    {'$', 8.0f, "6,4 5,3 1,3 0,4 0,6 1,7 5,8 6,9 6,11 5,12 1,12 0,11; 3,1 3,14"},
    {'%', 9.0f, "0,12 7,3; 0,3 2,3 2,5 0,5 0,3; 5,10 7,10 7,12 5,12 5,10"},
    {'&', 8.0f, "6,12 1,6 1,4 2,3 4,3 5,4 5,5 1,8 0,9 0,11 1,12 3,12 6,9"},
    {'\'', 2.6f, "1,2 1,4"},
    {'(', 4.6f, "3,2 1,4 1,13 3,15"},
    {')', 4.6f, "0,2 2,4 2,13 0,15"},
    {'*', 7.0f, "3,3 3,8; 1,4 5,7; 5,4 1,7"},
    {'+', 8.0f, "3,6 3,12; 0,9 6,9"},
    {',', 3.0f, "1,11 1,13 0,14"},
    {'-', 6.0f, "0,9 4,9"},
    {'.', 3.0f, "1,12"},
    {'/', 6.0f, "5,2 0,14"},
    {'0', 8.0f, "2,3 4,3 6,5 6,10 4,12 2,12 0,10 0,5 2,3"},
    {'1', 8.0f, "1,5 3,3 3,12; 1,12 5,12"},
    {'2', 8.0f, "0,5 0,4 1,3 5,3 6,4 6,6 0,12 6,12"},
    {'3', 8.0f, "0,3 6,3 3,7 5,7 6,8 6,11 5,12 1,12 0,11"},
    {'4', 8.0f, "5,12 5,3 0,9 6,9"},
    {'5', 8.0f, "6,3 0,3 0,7 5,7 6,8 6,11 5,12 0,12"},
    {'6', 8.0f, "5,3 2,3 0,5 0,11 1,12 5,12 6,11 6,8 5,7 0,7"},
    {'7', 8.0f, "0,3 6,3 2,12"},
    {'8', 8.0f, "1,3 5,3 6,4 6,6 5,7 1,7 0,6 0,4 1,3; 1,7 0,8 0,11 1,12 5,12 6,11 6,8 5,7"},
    {'9', 8.0f, "6,7 1,7 0,6 0,4 1,3 5,3 6,4 6,10 4,12 1,12"},
    {':', 3.0f, "1,7; 1,12"},
    {';', 3.0f, "1,7; 1,11 1,13 0,14"},
    {'<', 8.0f, "6,6 0,9 6,12"},
    {'=', 8.0f, "0,7 6,7; 0,10 6,10"},
    {'>', 8.0f, "0,6 6,9 0,12"},
    {'?', 8.0f, "0,4 1,3 5,3 6,4 6,6 3,8 3,9; 3,12"},
    {'@', 12.0f, "9,12 2,12 0,10 0,5 2,3 8,3 10,5 10,10 9,11 8,10 8,6; 8,7 6,6 5,6 4,7 4,9 5,10 7,10 8,9"},
    {'A', 8.974f, "0,12 4,3 8,12; 2,9 6,9"},
    {'B', 9.2f, "0,12 0,3 5,3 6,4 6,6 5,7 0,7; 5,7 7,9 7,11 6,12 0,12"},
    {'C', 9.2f, "7,4 6,3 2,3 0,5 0,10 2,12 6,12 7,11"},
    {'D', 9.2f, "0,3 0,12 4,12 7,9 7,6 4,3 0,3"},
    {'E', 8.2f, "6,3 0,3 0,12 6,12; 0,7 5,7"},
    {'F', 8.0f, "6,3 0,3 0,12; 0,7 5,7"},
    {'G', 9.3f, "7,4 6,3 2,3 0,5 0,10 2,12 6,12 7,11 7,8 4,8"},
    {'H', 9.4f, "0,3 0,12; 7,3 7,12; 0,7 7,7"},
    {'I', 6.2f, "0,3 4,3; 2,3 2,12; 0,12 4,12"},
    {'J', 8.1f, "6,3 6,10 4,12 2,12 0,10"},
    {'K', 9.0f, "0,3 0,12; 7,3 1,8; 3,7 7,12"},
    {'L', 7.8f, "0,3 0,12 6,12"},
    {'M', 12.2f, "0,12 0,3 5,9 10,3 10,12"},
    {'N', 9.4f, "0,12 0,3 7,12 7,3"},
    {'O', 10.2f, "2,3 6,3 8,5 8,10 6,12 2,12 0,10 0,5 2,3"},
    {'P', 9.0f, "0,12 0,3 5,3 7,5 7,6 5,8 0,8"},
    {'Q', 10.2f, "2,3 6,3 8,5 8,10 6,12 2,12 0,10 0,5 2,3; 5,10 8,13"},
    {'R', 9.2f, "0,12 0,3 5,3 7,5 7,6 5,8 0,8; 4,8 7,12"},
    {'S', 9.1f, "7,4 6,3 1,3 0,4 0,6 1,7 6,8 7,9 7,11 6,12 1,12 0,11"},
    {'T', 9.6f, "0,3 8,3; 4,3 4,12"},
    {'U', 9.4f, "0,3 0,10 2,12 5,12 7,10 7,3"},
    {'V', 9.6f, "0,3 4,12 8,3"},
    {'W', 12.894f, "0,3 3,12 6,5 9,12 12,3"},
    {'X', 9.0f, "0,3 7,12; 7,3 0,12"},
    {'Y', 9.4f, "0,3 4,8 8,3; 4,8 4,12"},
    {'Z', 9.0f, "0,3 7,3 0,12 7,12"},
    {'[', 4.6f, "3,2 1,2 1,15 3,15"},
    {'\\', 6.0f, "0,2 5,14"},
    {']', 4.6f, "0,2 2,2 2,15 0,15"},
    {'^', 8.0f, "0,6 3,3 6,6"},
    {'_', 6.6f, "-1,15 6,15"},
    {'`', 4.0f, "0,2 2,4"},
    {'a', 7.126f, "1,6 4,6 5,7 5,12; 5,9 1,9 0,10 0,11 1,12 4,12 5,11"},
    {'b', 8.0f, "0,2 0,12; 0,8 2,6 4,6 6,8 6,10 4,12 2,12 0,10"},
    {'c', 7.0f, "5,7 4,6 2,6 0,8 0,10 2,12 4,12 5,11"},
    {'d', 8.0f, "6,2 6,12; 6,8 4,6 2,6 0,8 0,10 2,12 4,12 6,10"},
    {'e', 8.0f, "0,9 6,9 6,8 4,6 2,6 0,8 0,10 2,12 5,12 6,11"},
    {'f', 5.2f, "4,2 3,2 2,3 2,12; 0,6 4,6"},
    {'g', 8.0f, "6,6 6,13 4,15 1,15 0,14; 6,8 4,6 2,6 0,8 0,10 2,12 4,12 6,10"},
    {'h', 8.0f, "0,2 0,12; 0,8 2,6 4,6 6,8 6,12"},
    {'i', 2.6f, "0,3; 0,6 0,12"},
    {'j', 4.4f, "3,3; 3,6 3,14 2,15 0,15"},
    {'k', 7.2f, "0,2 0,12; 5,6 0,10; 2,9 5,12"},
    {'l', 2.6f, "0,2 0,12"},
    {'m', 10.2f, "0,6 0,12; 0,7 1,6 3,6 4,7 4,12; 4,7 5,6 7,6 8,7 8,12"},
    {'n', 8.0f, "0,6 0,12; 0,8 2,6 4,6 6,8 6,12"},
    {'o', 8.0f, "2,6 4,6 6,8 6,10 4,12 2,12 0,10 0,8 2,6"},
    {'p', 8.0f, "0,6 0,15; 0,8 2,6 4,6 6,8 6,10 4,12 2,12 0,10"},
    {'q', 8.0f, "6,6 6,15; 6,8 4,6 2,6 0,8 0,10 2,12 4,12 6,10"},
    {'r', 6.0f, "0,6 0,12; 0,9 3,6 5,6"},
    {'s', 7.0f, "5,6 1,6 0,7 0,8 1,9 4,9 5,10 5,11 4,12 0,12"},
    {'t', 5.6f, "2,3 2,11 3,12 4,12; 0,6 4,6"},
    {'u', 8.0f, "0,6 0,10 2,12 4,12 6,10; 6,6 6,12"},
    {'v', 7.6f, "0,6 3,12 6,6"},
    {'w', 9.8f, "0,6 2,12 4,7 6,12 8,6"},
    {'x', 7.6f, "0,6 6,12; 6,6 0,12"},
    {'y', 7.6f, "0,6 3,12; 6,6 3,13 2,15 0,15"},
    {'z', 7.6f, "0,6 6,6 0,12 6,12"},
    {'{', 5.5f, "4,2 3,2 2,3 2,7 1,8 2,9 2,14 3,15 4,15"},
    {'|', 3.5f, "1,2 1,15"},
    {'}', 5.5f, "0,2 1,2 2,3 2,7 3,8 2,9 2,14 1,15 0,15"},
    {'~', 8.0f, "0,9 1,8 2,8 4,10 5,10 6,9"},
    {'\x7F', 8.0f, "0,3 6,3 6,12 0,12 0,3"},
};

struct Point {
    int x = 0;
    int y = 0;
};
using Stroke = std::vector<Point>;

// Splits a design into strokes. Blanks are skipped, ';' starts a new stroke, and anything else is
// read as one "x,y" point with std::from_chars, which accepts a leading minus, so points may sit
// left of or above the pen. The list starts with one stroke so that points before the first ';'
// have somewhere to go. Empty strokes, from "" or a stray ';', are erased at the end, so an empty
// design yields no strokes.
std::vector<Stroke> ParseStrokes(std::string_view text) {
    std::vector<Stroke> strokes(1);
    std::size_t i = 0;
    const auto number = [&]() {
        int value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
        // The cursor resumes where from_chars stopped reading digits.
        i = static_cast<std::size_t>(end - text.data());
        return value;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == ';') {
            strokes.emplace_back();
            ++i;
        } else {
            Point p;
            p.x = number();
            ++i;  // ','
            p.y = number();
            strokes.back().push_back(p);
        }
    }
    std::erase_if(strokes, [](const Stroke& s) { return s.empty(); });
    return strokes;
}

// Whether the sample lies on the segment's one-pixel band (square ends), or
// on the one-pixel square of a dot.
bool Covers(double px, double py, double ax, double ay, double bx, double by) {
    // along is the sample's distance from a, measured along a→b, and across is its perpendicular
    // distance. For segment (0,0)–(4,0), sample (4.4, 0.3) gives along 4.4 ≤ 4.5 and across 0.3 ≤
    // 0.5, so it is covered, while (4.6, 0) lies past the square end.
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length = std::hypot(dx, dy);
    // A zero-length segment cannot be normalised, so it is tested against the dot's one-pixel
    // square instead.
    if (length == 0.0) return std::abs(px - ax) <= kHalfStroke && std::abs(py - ay) <= kHalfStroke;
    const double along = ((px - ax) * dx + (py - ay) * dy) / length;
    const double across = ((px - ax) * -dy + (py - ay) * dx) / length;
    return along >= -kHalfStroke && along <= length + kHalfStroke && std::abs(across) <= kHalfStroke;
}

// True when any stroke covers the sample; it stops at the first hit, because coverage is counted
// per sample, not summed over overlapping strokes.
bool AnyStrokeCovers(const std::vector<Stroke>& strokes, double px, double py) {
    for (const Stroke& stroke : strokes) {
        // A one-point stroke gives the loop below no segment, so it is tested as a zero-length
        // segment, that is, a dot.
        if (stroke.size() == 1 && Covers(px, py, stroke[0].x, stroke[0].y, stroke[0].x, stroke[0].y)) return true;
        for (std::size_t k = 0; k + 1 < stroke.size(); ++k) {
            if (Covers(px, py, stroke[k].x, stroke[k].y, stroke[k + 1].x, stroke[k + 1].y)) return true;
        }
    }
    return false;
}

}  // namespace

// Fills out.font and out.atlas glyph by glyph. Glyph i's cell origin is (16·(i mod 16), 20·(i div
// 16)); for example, i = 33 sits at pixel (16, 40), so u = 16/256 = 0.0625 and v = 40/128 =
// 0.3125.
EditorFont BuildEditorFont() {
    EditorFont out;
    out.font.texture = kEditorFontTexture;
    out.font.line_height = kEditorFontLineHeight;
    for (std::uint32_t i = 0; i < kGuiGlyphCount; ++i) {
        const GlyphDesign& design = kDesigns[i];
        GuiGlyph& glyph = out.font.glyphs[i];
        const std::uint32_t cellX = kCellWidth * (i % kCellsPerRow);
        const std::uint32_t cellY = kCellHeight * (i / kCellsPerRow);
        glyph.u = static_cast<float>(cellX) / static_cast<float>(kEditorFontAtlasWidth);
        glyph.v = static_cast<float>(cellY) / static_cast<float>(kEditorFontAtlasHeight);
        glyph.advance = design.advance;
        const std::vector<Stroke> strokes = ParseStrokes(design.strokes);
        // A glyph without strokes, such as the blank, keeps its advance and cell position but gets
        // no box, and its cell stays all zero.
        if (strokes.empty()) continue;

        // Sentinels lie far outside any design coordinate, so the first point replaces them.
        int minX = 1 << 20, minY = 1 << 20, maxX = -(1 << 20), maxY = -(1 << 20);
        for (const Stroke& stroke : strokes) {
            for (const Point& p : stroke) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        }
        // The box spans pixel centres inclusively, so points with x from 0 to 6 give a width of 7.
        // minX and minY become the offsets from the pen, so a design reaching x = -1 draws one
        // pixel left of the pen.
        const int width = maxX - minX + 1;
        const int height = maxY - minY + 1;
        glyph.width = static_cast<float>(width);
        glyph.height = static_cast<float>(height);
        glyph.x_offset = static_cast<float>(minX);
        glyph.y_offset = static_cast<float>(minY);
        // du and dv give the box size in texture units, so the drawn rectangle samples only the
        // box pixels copied to the cell's top left.
        glyph.du = glyph.width / static_cast<float>(kEditorFontAtlasWidth);
        glyph.dv = glyph.height / static_cast<float>(kEditorFontAtlasHeight);

        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                int covered = 0;
                // On each axis the samples sit at offsets -0.375, -0.125, 0.125 and 0.375 from the
                // pixel centre, spread evenly over the pixel.
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        // Box pixel (column, row) is design pixel (minX + column, minY + row);
                        // design points name pixel centres.
                        const double px = minX + column - 0.5 + (sx + 0.5) / kSamples;
                        const double py = minY + row - 0.5 + (sy + 0.5) / kSamples;
                        covered += AnyStrokeCovers(strokes, px, py) ? 1 : 0;
                    }
                }
                // Coverage is rounded to a byte: 8 of 16 samples give (2040 + 8) / 16 = 128, all
                // 16 give 4088 / 16 = 255, and none give 0.
                const int value = (covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples);
                // The box is written from the cell's top left, row by row, into the row-major
                // atlas.
                out.atlas[(cellY + static_cast<std::uint32_t>(row)) * kEditorFontAtlasWidth + cellX +
                          static_cast<std::uint32_t>(column)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return out;
}

}  // namespace quarrix::client
