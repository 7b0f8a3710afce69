#pragma once
// Strip maps: run-length sprites kept in their own pack ("stripmaps2.zip"),
// also found in downloaded content, so the decoder trusts nothing.
//
// File layout (little-endian, no gaps):
//
//   +0   u32 span count S
//   +4   u16 width W        (1..4096)
//   +6   u16 height H       (1..4096)
//   +8   u32 pixel count P
//   +12  P bytes            palette indices of all spans, in span order
//   +12+P  S x { u16 x, u16 y, u16 length }
//
// The file is exactly 12 + P + 6 S bytes. Spans run by row, then by column,
// never overlap, and their lengths add up to P. Pixels outside every span are
// transparent.

#include <cstdint>
#include <span>
#include <vector>

namespace quarrix::client::ui {

struct StripSpan {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t length = 0;
    std::uint64_t offset = 0;  // index of the span's first pixel: the sum of the lengths before it
};

struct StripMap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // in span order
    std::vector<StripSpan> spans;      // in file order
};

inline constexpr std::size_t kStripMapHeaderBytes = 12;
inline constexpr std::uint32_t kMaxStripMapSide = 4096;

// Throws std::runtime_error "Truncated strip map", "Invalid strip-map
// dimensions/count", "Trailing strip-map data", "Invalid strip-map span" or
// "Strip-map pixel count mismatch", checked in that order.
StripMap DecodeStripMap(std::span<const std::uint8_t> bytes);

}  // namespace quarrix::client::ui
