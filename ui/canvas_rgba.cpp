// Conversion of a canvas into RGBA pixels for upload.

#include <algorithm>
#include <cmath>

#include "renderer/records.h"
#include "ui/canvas.h"

namespace quarrix::client::ui {

namespace {

// (own - second) x factor + second per colour byte, in single precision,
// rounded half away from zero; alpha stays the own colour's.
std::uint32_t MixColors(std::uint32_t own, std::uint32_t second, float factor) {
    std::uint32_t mixed = own & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto a = static_cast<float>((own >> shift) & 0xFFu);
        const auto b = static_cast<float>((second >> shift) & 0xFFu);
        mixed |= static_cast<std::uint32_t>(std::round((a - b) * factor + b)) << shift;
    }
    return mixed;
}

enum class AlphaRule {
    kOpaque,          // the mask is ignored
    kFromMask,        // mask byte as alpha; mask 0 gives an all-zero pixel
    kZeroIndexClear,  // no mask: index 0 gives an all-zero pixel
};

// One loop per combination, so nothing is decided per pixel but the blend of
// that pixel. With a previous picture the loop compares instead of writing
// while the pixels agree with it, and returns whether any differed; the output
// is then complete (the agreeing start copied from the previous picture), and
// left as it was when nothing differed.
template <AlphaRule kRule, bool kBlend>
bool Convert(const std::uint8_t* pixels, const std::uint8_t* mask, const BlendEntry* blend,
             const std::array<std::uint32_t, 256>& colors, std::uint32_t* out, std::size_t count,
             const std::uint32_t* previous) {
    bool differs = previous == nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t color = colors[pixels[i]];
        if constexpr (kBlend) {
            if (blend[i].Blended()) color = MixColors(color, colors[blend[i].second], blend[i].factor);
        }
        if constexpr (kRule == AlphaRule::kFromMask) {
            color = mask[i] == 0 ? 0u : (color & 0x00FFFFFFu) | std::uint32_t{mask[i]} << 24;
        } else if constexpr (kRule == AlphaRule::kZeroIndexClear) {
            if (pixels[i] == 0) color = 0;
        }
        if (!differs) {
            if (previous[i] == color) continue;
            differs = true;
            std::copy(previous, previous + i, out);
        }
        out[i] = color;
    }
    return differs;
}

template <AlphaRule kRule>
bool ConvertWithRule(bool blendActive, const std::uint8_t* pixels, const std::uint8_t* mask, const BlendEntry* blend,
                     const std::array<std::uint32_t, 256>& colors, std::uint32_t* out, std::size_t count,
                     const std::uint32_t* previous) {
    if (blendActive) return Convert<kRule, true>(pixels, mask, blend, colors, out, count, previous);
    return Convert<kRule, false>(pixels, mask, blend, colors, out, count, previous);
}

}  // namespace

bool Canvas::ConvertToRgba(ge::renderer::ImageLevel& out, bool transparent,
                           const std::vector<std::uint32_t>* previous) const {
    out.width = width_;
    out.height = height_;
    out.pixels.resize(pixels_.size());
    const std::uint32_t* before = previous != nullptr && previous->size() == pixels_.size() ? previous->data() : nullptr;
    const auto run = [&](auto convert) {
        return convert(blend_active_, pixels_.data(), mask_.data(), blend_.data(), palette_->colors, out.pixels.data(),
                       pixels_.size(), before);
    };
    if (!transparent) return run(ConvertWithRule<AlphaRule::kOpaque>);
    if (!mask_.empty()) return run(ConvertWithRule<AlphaRule::kFromMask>);
    return run(ConvertWithRule<AlphaRule::kZeroIndexClear>);
}

void Canvas::ToRgba(ge::renderer::ImageLevel& out, bool transparent) const { ConvertToRgba(out, transparent, nullptr); }

bool Canvas::ToRgbaIfChanged(ge::renderer::ImageLevel& out, bool transparent,
                             const std::vector<std::uint32_t>& previous) const {
    return ConvertToRgba(out, transparent, &previous);
}

}  // namespace quarrix::client::ui
