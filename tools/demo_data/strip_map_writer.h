#pragma once
// Writes strip maps, the run-length sprites of "stripmaps2.zip":
// u32 span count, u16 width, u16 height, u32 pixel count, the pixels of all
// spans, then per span u16 x, u16 y, u16 length (little-endian).

#include <cstdint>
#include <span>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/zip_writer.h"

namespace quarrix::demo_data {

struct StripSpanRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t length = 0;
};

// The file exactly as given, unchecked (so tests can write damaged ones).
Bytes EncodeStripMap(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> pixels,
                     std::span<const StripSpanRecord> spans);

// One span per horizontal run of pixels whose coverage is not 0, rows top
// first; the spans carry the image's indices. Image and coverage have the
// same size.
Bytes EncodeStripMapFromImage(const IndexImage& image, const IndexImage& coverage);

}  // namespace quarrix::demo_data
