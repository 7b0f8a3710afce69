#include "ui/image_upscale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrix::client::ui {
namespace {

using ge::renderer::ImageLevel;

// The Catmull-Rom cubic through p0..p3 at t, written as weights of the four
// samples. With t = 1/4 or 3/4 (the only positions a doubling samples at) and
// byte samples every product and sum is exact in double precision, so this
// gives the same values as evaluating the cubic term by term.
std::array<double, 4> CatmullRomWeights(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    return {0.5 * (-t + 2.0 * t2 - t3), 0.5 * (2.0 - 5.0 * t2 + 3.0 * t3), 0.5 * (t + 4.0 * t2 - 3.0 * t3),
            0.5 * (-t2 + t3)};
}

// Where output position X of a doubled axis of n samples reads its source:
// the first of the four taps (clamped indices) and their weights.
struct AxisTaps {
    std::array<std::uint32_t, 4> index{};
    std::array<double, 4> weight{};
    std::uint32_t nearest0 = 0;  // the two source samples around the position
    std::uint32_t nearest1 = 0;
};

std::vector<AxisTaps> DoubledAxis(std::uint32_t n) {
    std::vector<AxisTaps> taps(static_cast<std::size_t>(n) * 2);
    const auto clampIndex = [n](std::int64_t i) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(n) - 1));
    };
    for (std::uint32_t out = 0; out < n * 2; ++out) {
        const double s = (out + 0.5) * 0.5 - 0.5;
        const double base = std::floor(s);
        const auto first = static_cast<std::int64_t>(base);
        AxisTaps& tap = taps[out];
        tap.weight = CatmullRomWeights(s - base);
        for (int k = 0; k < 4; ++k) tap.index[static_cast<std::size_t>(k)] = clampIndex(first - 1 + k);
        tap.nearest0 = clampIndex(first);
        tap.nearest1 = clampIndex(first + 1);
    }
    return taps;
}

std::uint32_t Channel(std::uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xFFu; }

}  // namespace

ImageLevel Scale2x(const ImageLevel& image) {
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    ImageLevel out{w * 2, h * 2, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h * 4)};
    const std::size_t outWidth = static_cast<std::size_t>(w) * 2;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* row = &image.pixels[static_cast<std::size_t>(y) * w];
        const std::uint32_t* above = y > 0 ? row - w : row;
        const std::uint32_t* below = y + 1 < h ? row + w : row;
        std::uint32_t* top = &out.pixels[static_cast<std::size_t>(y) * 2 * outWidth];
        std::uint32_t* bottom = top + outWidth;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t e = row[x];
            const std::uint32_t b = above[x];
            const std::uint32_t hh = below[x];
            const std::uint32_t d = row[x > 0 ? x - 1 : x];
            const std::uint32_t f = row[x + 1 < w ? x + 1 : x];
            std::uint32_t e0 = e, e1 = e, e2 = e, e3 = e;
            if (b != hh && d != f) {
                e0 = d == b ? d : e;
                e1 = b == f ? f : e;
                e2 = d == hh ? d : e;
                e3 = hh == f ? f : e;
            }
            top[2 * x] = e0;
            top[2 * x + 1] = e1;
            bottom[2 * x] = e2;
            bottom[2 * x + 1] = e3;
        }
    }
    return out;
}

ImageLevel UpscaleCatmullRom2x(const ImageLevel& image) {
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    ImageLevel out{w * 2, h * 2, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h * 4)};
    if (w == 0 || h == 0) return out;
    const std::vector<AxisTaps> columns = DoubledAxis(w);
    const std::vector<AxisTaps> rows = DoubledAxis(h);
    const std::size_t outWidth = static_cast<std::size_t>(w) * 2;

    // The horizontal pass over every source row first: filtered[y][X][c].
    std::vector<double> filtered(static_cast<std::size_t>(h) * outWidth * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* row = &image.pixels[static_cast<std::size_t>(y) * w];
        double* dst = &filtered[static_cast<std::size_t>(y) * outWidth * 4];
        for (std::size_t x = 0; x < outWidth; ++x) {
            const AxisTaps& tap = columns[x];
            for (int c = 0; c < 4; ++c) {
                double value = 0.0;
                for (std::size_t k = 0; k < 4; ++k) value += tap.weight[k] * Channel(row[tap.index[k]], c);
                dst[x * 4 + static_cast<std::size_t>(c)] = value;
            }
        }
    }

    for (std::uint32_t y = 0; y < h * 2; ++y) {
        const AxisTaps& rowTap = rows[y];
        const std::uint32_t* near0 = &image.pixels[static_cast<std::size_t>(rowTap.nearest0) * w];
        const std::uint32_t* near1 = &image.pixels[static_cast<std::size_t>(rowTap.nearest1) * w];
        std::uint32_t* dst = &out.pixels[static_cast<std::size_t>(y) * outWidth];
        for (std::size_t x = 0; x < outWidth; ++x) {
            const AxisTaps& colTap = columns[x];
            const std::uint32_t corners[4] = {near0[colTap.nearest0], near0[colTap.nearest1], near1[colTap.nearest0],
                                              near1[colTap.nearest1]};
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                double value = 0.0;
                for (std::size_t k = 0; k < 4; ++k) {
                    value += rowTap.weight[k] *
                             filtered[(static_cast<std::size_t>(rowTap.index[k]) * outWidth + x) * 4 +
                                      static_cast<std::size_t>(c)];
                }
                std::uint32_t low = 255, high = 0;
                for (const std::uint32_t corner : corners) {
                    low = std::min(low, Channel(corner, c));
                    high = std::max(high, Channel(corner, c));
                }
                const double clamped = std::clamp(value, static_cast<double>(low), static_cast<double>(high));
                pixel |= static_cast<std::uint32_t>(clamped + 0.5) << (8 * c);
            }
            dst[x] = pixel;
        }
    }
    return out;
}

}  // namespace quarrix::client::ui
