/*
 * Turns an indexed image and a same-sized coverage mask into a strip map, or writes given spans
 * and pixels verbatim. EncodeStripMapFromImage scans rows top to bottom, appends the pixels of
 * every covered run to one shared list and records a span per run, then passes both to
 * EncodeStripMap.
 */
#include "tools/demo_data/strip_map_writer.h"

#include <stdexcept>
#include <vector>

namespace quarrix::demo_data {

Bytes EncodeStripMap(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> pixels,
                     std::span<const StripSpanRecord> spans) {
    Bytes out;
    AppendU32(out, static_cast<std::uint32_t>(spans.size()));
    AppendU16(out, width);
    AppendU16(out, height);
    AppendU32(out, static_cast<std::uint32_t>(pixels.size()));
    AppendBytes(out, pixels);
    for (const StripSpanRecord& span : spans) {
        AppendU16(out, span.x);
        AppendU16(out, span.y);
        AppendU16(out, span.length);
    }
    return out;
}

Bytes EncodeStripMapFromImage(const IndexImage& image, const IndexImage& coverage) {
    // Sizes above 65535 are rejected as well, since width and height are written as u16.
    if (image.width != coverage.width || image.height != coverage.height || image.width > 0xFFFF ||
        image.height > 0xFFFF) {
        throw std::invalid_argument("strip map image and coverage differ in size");
    }
    std::vector<std::uint8_t> pixels;
    std::vector<StripSpanRecord> spans;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint32_t x = 0;
        while (x < image.width) {
            if (coverage.At(x, y) == 0) {
                ++x;
                continue;
            }
            const std::uint32_t start = x;
            while (x < image.width && coverage.At(x, y) != 0 && x - start < 0xFFFF) pixels.push_back(image.At(x++, y));
            spans.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(y),
                             static_cast<std::uint16_t>(x - start)});
        }
    }
    return EncodeStripMap(static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height), pixels,
                          spans);
}

}  // namespace quarrix::demo_data
