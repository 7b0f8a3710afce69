#include "ui/image_upscale.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrix::client::ui {
namespace {

using ge::renderer::ImageLevel;

// A doubling samples the source at x / 2 - 1/4, so the cubic is only ever
// evaluated at t = 3/4 (even outputs) and t = 1/4 (odd outputs). Its weights
// of the four samples are then these multiples of 1/128, and the whole filter
// runs exactly in integers: the horizontal pass in 128ths, the vertical one in
// 16384ths. (The same values as evaluating the cubic term by term, whose
// intermediate results are all exact in double precision.)
constexpr std::array<std::array<std::int32_t, 4>, 2> kCatmullRomWeights{{{-3, 29, 111, -9}, {-9, 111, 29, -3}}};
constexpr std::int32_t kPassUnit = 128;

// Where output position X of a doubled axis of n samples reads its source:
// the four taps (clamped indices), the weights' parity, and the two source
// samples around the position.
struct AxisTaps {
    std::array<std::uint32_t, 4> index{};
    const std::array<std::int32_t, 4>* weight = nullptr;
    std::uint32_t nearest0 = 0;
    std::uint32_t nearest1 = 0;
};

std::vector<AxisTaps> DoubledAxis(std::uint32_t n) {
    std::vector<AxisTaps> taps(static_cast<std::size_t>(n) * 2);
    const auto clampIndex = [n](std::int64_t i) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(n) - 1));
    };
    for (std::uint32_t out = 0; out < n * 2; ++out) {
        // floor((out + 0.5) / 2 - 0.5) = floor((out - 1) / 2)
        const std::int64_t first = (static_cast<std::int64_t>(out) - 1) >> 1;
        AxisTaps& tap = taps[out];
        tap.weight = &kCatmullRomWeights[out & 1];
        for (int k = 0; k < 4; ++k) tap.index[static_cast<std::size_t>(k)] = clampIndex(first - 1 + k);
        tap.nearest0 = clampIndex(first);
        tap.nearest1 = clampIndex(first + 1);
    }
    return taps;
}

std::int32_t Channel(std::uint32_t pixel, int c) { return static_cast<std::int32_t>((pixel >> (8 * c)) & 0xFFu); }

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

    // The horizontal pass over every source row first: filtered[y][X][c], in 128ths.
    std::vector<std::int32_t> filtered(static_cast<std::size_t>(h) * outWidth * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* row = &image.pixels[static_cast<std::size_t>(y) * w];
        std::int32_t* dst = &filtered[static_cast<std::size_t>(y) * outWidth * 4];
        for (std::size_t x = 0; x < outWidth; ++x) {
            const AxisTaps& tap = columns[x];
            const std::array<std::int32_t, 4>& weight = *tap.weight;
            for (int c = 0; c < 4; ++c) {
                std::int32_t value = 0;
                for (std::size_t k = 0; k < 4; ++k) value += weight[k] * Channel(row[tap.index[k]], c);
                dst[x * 4 + static_cast<std::size_t>(c)] = value;
            }
        }
    }

    constexpr std::int32_t kUnit = kPassUnit * kPassUnit;
    for (std::uint32_t y = 0; y < h * 2; ++y) {
        const AxisTaps& rowTap = rows[y];
        const std::array<std::int32_t, 4>& weight = *rowTap.weight;
        const std::int32_t* tapRows[4];
        for (std::size_t k = 0; k < 4; ++k) tapRows[k] = &filtered[static_cast<std::size_t>(rowTap.index[k]) * outWidth * 4];
        const std::uint32_t* near0 = &image.pixels[static_cast<std::size_t>(rowTap.nearest0) * w];
        const std::uint32_t* near1 = &image.pixels[static_cast<std::size_t>(rowTap.nearest1) * w];
        std::uint32_t* dst = &out.pixels[static_cast<std::size_t>(y) * outWidth];
        for (std::size_t x = 0; x < outWidth; ++x) {
            const AxisTaps& colTap = columns[x];
            const std::uint32_t corners[4] = {near0[colTap.nearest0], near0[colTap.nearest1], near1[colTap.nearest0],
                                              near1[colTap.nearest1]};
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const std::size_t at = x * 4 + static_cast<std::size_t>(c);
                const std::int32_t value = weight[0] * tapRows[0][at] + weight[1] * tapRows[1][at] +
                                           weight[2] * tapRows[2][at] + weight[3] * tapRows[3][at];
                std::int32_t low = 255, high = 0;
                for (const std::uint32_t corner : corners) {
                    low = std::min(low, Channel(corner, c));
                    high = std::max(high, Channel(corner, c));
                }
                // Clamped to the corners' range, then rounded half up.
                std::int32_t byte;
                if (value <= low * kUnit) {
                    byte = low;
                } else if (value >= high * kUnit) {
                    byte = high;
                } else {
                    byte = (value + kUnit / 2) / kUnit;
                }
                pixel |= static_cast<std::uint32_t>(byte) << (8 * c);
            }
            dst[x] = pixel;
        }
    }
    return out;
}

}  // namespace quarrix::client::ui
