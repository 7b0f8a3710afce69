// Scale2x and the Catmull-Rom doubling, against pictures worked out by hand
// and a term-by-term evaluation of the cubic.
#include "ui/image_upscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quarrix::client::ui {
namespace {

using ge::renderer::ImageLevel;

TEST(Scale2xTest, DoublesPixelsAndRoundsDiagonalSteps) {
    struct Case {
        ImageLevel in;
        std::vector<std::uint32_t> out;
    };
    constexpr std::uint32_t A = 0xFF0000FFu, B = 0xFF00FF00u;
    const Case cases[] = {
        {{1, 1, {A}}, {A, A, A, A}},
        {{2, 1, {A, A}}, std::vector<std::uint32_t>(8, A)},
        // A step: only A's quarter between its two B neighbours turns B.
        //   A B        A A B B
        //   B B   ->   A B B B
        //              B B B B
        //              B B B B
        {{2, 2, {A, B, B, B}}, {A, A, B, B, A, B, B, B, B, B, B, B, B, B, B, B}},
    };
    for (const Case& c : cases) {
        const ImageLevel out = Scale2x(c.in);
        EXPECT_EQ(out.width, c.in.width * 2);
        EXPECT_EQ(out.height, c.in.height * 2);
        EXPECT_EQ(out.pixels, c.out);
    }
}

// The cubic as the formula states it, one output pixel and channel at a time.
double Cubic(double p0, double p1, double p2, double p3, double t) {
    return p1 + 0.5 * t * ((p2 - p0) + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t);
}

ImageLevel ReferenceCatmullRom(const ImageLevel& in) {
    const auto w = static_cast<std::int64_t>(in.width), h = static_cast<std::int64_t>(in.height);
    const auto at = [&](std::int64_t x, std::int64_t y, int c) {
        x = std::clamp<std::int64_t>(x, 0, w - 1);
        y = std::clamp<std::int64_t>(y, 0, h - 1);
        return static_cast<double>((in.pixels[static_cast<std::size_t>(y * w + x)] >> (8 * c)) & 0xFFu);
    };
    ImageLevel out{in.width * 2, in.height * 2, {}};
    for (std::int64_t Y = 0; Y < 2 * h; ++Y) {
        for (std::int64_t X = 0; X < 2 * w; ++X) {
            const double sx = (X + 0.5) * 0.5 - 0.5, sy = (Y + 0.5) * 0.5 - 0.5;
            const auto x0 = static_cast<std::int64_t>(std::floor(sx)), y0 = static_cast<std::int64_t>(std::floor(sy));
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                double rows[4];
                for (int j = 0; j < 4; ++j) {
                    const std::int64_t y = y0 - 1 + j;
                    rows[j] = Cubic(at(x0 - 1, y, c), at(x0, y, c), at(x0 + 1, y, c), at(x0 + 2, y, c), sx - x0);
                }
                double v = Cubic(rows[0], rows[1], rows[2], rows[3], sy - y0);
                const double corners[] = {at(x0, y0, c), at(x0 + 1, y0, c), at(x0, y0 + 1, c), at(x0 + 1, y0 + 1, c)};
                v = std::clamp(v, *std::min_element(corners, corners + 4), *std::max_element(corners, corners + 4));
                pixel |= static_cast<std::uint32_t>(v + 0.5) << (8 * c);
            }
            out.pixels.push_back(pixel);
        }
    }
    return out;
}

TEST(UpscaleCatmullRom2xTest, MatchesTheCubicAndNeverOvershoots) {
    // A hard edge, a uniform picture and a noisy one with every channel busy.
    ImageLevel edge{4, 1, {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    ImageLevel uniform{3, 2, std::vector<std::uint32_t>(6, 0x80402010u)};
    ImageLevel noise{7, 5, {}};
    std::uint32_t state = 12345;
    for (int i = 0; i < 35; ++i) {
        state = state * 1103515245u + 12345u;
        noise.pixels.push_back(state);
    }
    for (const ImageLevel* in : {&edge, &uniform, &noise}) {
        const ImageLevel out = UpscaleCatmullRom2x(*in);
        EXPECT_EQ(out, ReferenceCatmullRom(*in));
    }
    // The edge stays within black and white: no ringing.
    EXPECT_EQ(UpscaleCatmullRom2x(edge).pixels[0], 0xFF000000u);
    EXPECT_EQ(UpscaleCatmullRom2x(uniform).pixels, std::vector<std::uint32_t>(24, 0x80402010u));
}

}  // namespace
}  // namespace quarrix::client::ui
