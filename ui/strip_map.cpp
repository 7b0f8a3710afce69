/*
 * Checks a strip-map file in stages: header length, then dimensions and counts, then the exact
 * byte size, then each span in file order. The size check comes before any span is read, so every
 * read stays inside the buffer. Each span's offset is the running sum of the lengths before it.
 */
#include "ui/strip_map.h"

#include <stdexcept>

namespace quarrix::client::ui {

namespace {

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Little-endian. Both bytes are promoted to int before the shift, so the high byte is kept.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

[[noreturn]] void Fail(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

StripMap DecodeStripMap(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kStripMapHeaderBytes) Fail("Truncated strip map");
    const std::uint32_t spanCount = ReadU32(bytes, 0);
    const std::uint32_t width = ReadU16(bytes, 4);
    const std::uint32_t height = ReadU16(bytes, 6);
    const std::uint32_t pixelCount = ReadU32(bytes, 8);
    // Each side is at most 4096, so the area is at most 2^24.
    const std::uint64_t area = std::uint64_t{width} * height;
    if (width == 0 || height == 0 || width > kMaxStripMapSide || height > kMaxStripMapSide || area < spanCount ||
        area < pixelCount) {
        Fail("Invalid strip-map dimensions/count");
    }
    // At most 12 + 2^24 + 6 x 2^24: no overflow in 64 bits.
    const std::uint64_t expected = kStripMapHeaderBytes + std::uint64_t{pixelCount} + 6 * std::uint64_t{spanCount};
    if (bytes.size() < expected) Fail("Truncated strip map");
    if (bytes.size() != expected) Fail("Trailing strip-map data");

    StripMap map;
    map.width = static_cast<std::int32_t>(width);
    map.height = static_cast<std::int32_t>(height);
    const auto pixels = bytes.subspan(kStripMapHeaderBytes, pixelCount);
    map.pixels.assign(pixels.begin(), pixels.end());
    map.spans.reserve(spanCount);

    // Starting at row -1 lets the first span sit on row 0.
    std::int64_t previousRow = -1;
    std::int64_t previousEnd = 0;
    std::uint64_t running = 0;
    std::size_t at = kStripMapHeaderBytes + pixelCount;
    for (std::uint32_t i = 0; i < spanCount; ++i, at += 6) {
        const std::int32_t x = ReadU16(bytes, at);
        const std::int32_t y = ReadU16(bytes, at + 2);
        const std::int32_t length = ReadU16(bytes, at + 4);
        // x and length are each at most 65535, so x + length fits in int32. A span may start where
        // the previous one on its row ended: after (2, 0, 3), which ends at 5, the next row-0 span
        // may start at 5 but not at 4.
        const bool valid = length != 0 && std::uint32_t(x + length) <= width && std::uint32_t(y) < height &&
                           y >= previousRow && !(y == previousRow && x < previousEnd) &&
                           running + static_cast<std::uint64_t>(length) <= pixelCount;
        if (!valid) Fail("Invalid strip-map span");
        map.spans.push_back({x, y, length, running});
        running += static_cast<std::uint64_t>(length);
        previousRow = y;
        previousEnd = x + length;
    }
    // The lengths must use up all P pixels, not merely fit within them.
    if (running != pixelCount) Fail("Strip-map pixel count mismatch");
    return map;
}

}  // namespace quarrix::client::ui
