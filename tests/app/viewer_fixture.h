#pragma once
// Helpers of the offline viewer tests: the demo data, screenshots read back
// (png_pixels.h) and values picked out of a report.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "png_pixels.h"

namespace quarrix::test {

std::filesystem::path ViewerDemoData();

// CRC-32 of the pixels' bytes, worked out here with a table of its own.
std::uint32_t PixelsCrc32(const std::vector<std::uint32_t>& pixels);

// The share (0..1) of the pixels in columns x0..x1-1 and rows y0..y1-1 for
// which test(red, green, blue) holds.
template <typename Test>
double PixelShare(const std::vector<std::uint32_t>& pixels, int width, int x0, int y0, int x1, int y1, Test test) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = pixels.at(static_cast<std::size_t>(y) * width + x);
            count +=
                test(static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF))
                    ? 1
                    : 0;
        }
    }
    return static_cast<double>(count) / ((x1 - x0) * (y1 - y0));
}

// Colour classes of the demo map's pictures: the light blue sky, the ground
// (greens, browns and pale stones: blue is never the strongest channel) and
// the tank's blue-grey hull.
inline bool IsSkyColour(int r, int g, int b) {
    return b > r + 30 && b >= 150;
}
inline bool IsGroundColour(int r, int g, int b) {
    return b < r || b < g;
}
inline bool IsHullColour(int r, int g, int b) {
    return b >= r && b >= g && b >= 80;
}

// The text after "key": up to the next comma, bracket or line end.
std::string ReportValue(const std::string& report, const std::string& key);

}  // namespace quarrix::test
