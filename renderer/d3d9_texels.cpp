#include "renderer/d3d9_texels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "renderer/backend.h"
#include "renderer/records.h"

namespace ge::renderer {

void CopySwappingRedBlue(const std::uint32_t* from, std::uint32_t* to, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) to[i] = SwapRedBlue(from[i]);
}

float LightmapTexelD3D9(std::int32_t value) {
    return static_cast<float>(value) * (1.0f / 65536.0f);
}

void ResampleArea(const std::vector<std::uint32_t>& source, std::uint32_t width, std::uint32_t height,
                  const SourceArea& area, std::uint32_t out_width, std::uint32_t out_height, std::uint32_t* out,
                  std::uint32_t out_stride) {
    if (width == 0 || height == 0 || out_width == 0 || out_height == 0) return;
    const double step_x = area.width / out_width;
    const double step_y = area.height / out_height;
    for (std::uint32_t oy = 0; oy < out_height; ++oy) {
        const double top = std::max(area.y + step_y * oy, 0.0);
        const double bottom = std::min(area.y + step_y * (oy + 1), static_cast<double>(height));
        for (std::uint32_t ox = 0; ox < out_width; ++ox) {
            const double left = std::max(area.x + step_x * ox, 0.0);
            const double right = std::min(area.x + step_x * (ox + 1), static_cast<double>(width));
            std::array<double, 4> sum{};
            double total = 0.0;
            const auto first_row = static_cast<std::uint32_t>(std::floor(top));
            const auto first_column = static_cast<std::uint32_t>(std::floor(left));
            for (std::uint32_t sy = first_row; sy < height && sy < bottom; ++sy) {
                const double cover_y = std::min<double>(sy + 1, bottom) - std::max<double>(sy, top);
                if (cover_y <= 0.0) continue;
                for (std::uint32_t sx = first_column; sx < width && sx < right; ++sx) {
                    const double cover_x = std::min<double>(sx + 1, right) - std::max<double>(sx, left);
                    if (cover_x <= 0.0) continue;
                    const double weight = cover_x * cover_y;
                    const std::uint32_t pixel = source[std::size_t{sy} * width + sx];
                    for (int channel = 0; channel < 4; ++channel) {
                        sum[channel] += weight * ((pixel >> (8 * channel)) & 0xFFu);
                    }
                    total += weight;
                }
            }
            std::uint32_t result = 0;
            if (total > 0.0) {
                for (int channel = 0; channel < 4; ++channel) {
                    const double mean = std::clamp(std::floor(sum[channel] / total + 0.5), 0.0, 255.0);
                    result |= static_cast<std::uint32_t>(mean) << (8 * channel);
                }
            }
            out[std::size_t{oy} * out_stride + ox] = result;
        }
    }
}

std::vector<std::uint32_t> LogicalFrameFromTarget(const std::vector<std::uint32_t>& target, std::uint32_t target_width,
                                                  std::uint32_t target_height, std::uint32_t logical_width,
                                                  std::uint32_t logical_height, std::uint32_t aspect_mode) {
    std::vector<std::uint32_t> out(std::size_t{logical_width} * logical_height, 0u);
    const double k = aspect_mode == kAspect16x9 ? 3.0 / 4.0 : aspect_mode == kAspect16x10 ? 5.0 / 6.0 : 1.0;
    const SourceArea area{target_width * (1.0 - k) / 2.0, 0.0, target_width * k, static_cast<double>(target_height)};
    ResampleArea(target, target_width, target_height, area, logical_width, logical_height, out.data(), logical_width);
    return out;
}

std::vector<std::uint32_t> LetterboxedFrameFromTarget(const std::vector<std::uint32_t>& target,
                                                      std::uint32_t target_width, std::uint32_t target_height,
                                                      std::uint32_t logical_width, std::uint32_t logical_height) {
    std::vector<std::uint32_t> out(std::size_t{logical_width} * logical_height, 0xFF000000u);
    const std::uint32_t rows = std::min(target_height, logical_height);
    const std::uint32_t first_row = (logical_height - rows) / 2;
    const SourceArea area{0.0, 0.0, static_cast<double>(target_width), static_cast<double>(rows)};
    ResampleArea(target, target_width, target_height, area, logical_width, rows,
                 out.data() + std::size_t{first_row} * logical_width, logical_width);
    return out;
}

}  // namespace ge::renderer
