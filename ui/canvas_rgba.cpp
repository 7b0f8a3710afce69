// Conversion of a canvas into RGBA pixels for upload.

#include <algorithm>
#include <cmath>
#include <cstring>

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

struct ConvertPlanes {
    const std::uint8_t* pixels;
    const std::uint8_t* mask;
    const BlendEntry* blend;
    const std::array<std::uint32_t, 256>& colors;
    std::uint32_t* out;
    const std::uint32_t* previous;  // null: none
};

// One loop per combination, so nothing is decided per pixel but the blend of
// that pixel. With a previous picture the loop compares instead of writing
// while the pixels agree with it (differs stays false); at the first pixel
// that differs it copies the agreeing start from the previous picture and
// writes from then on.
template <AlphaRule kRule, bool kBlend>
void ConvertRange(const ConvertPlanes& in, std::size_t begin, std::size_t end, bool& differs) {
    for (std::size_t i = begin; i < end; ++i) {
        std::uint32_t color = in.colors[in.pixels[i]];
        if constexpr (kBlend) {
            if (in.blend[i].Blended()) color = MixColors(color, in.colors[in.blend[i].second], in.blend[i].factor);
        }
        if constexpr (kRule == AlphaRule::kFromMask) {
            color = in.mask[i] == 0 ? 0u : (color & 0x00FFFFFFu) | std::uint32_t{in.mask[i]} << 24;
        } else if constexpr (kRule == AlphaRule::kZeroIndexClear) {
            if (in.pixels[i] == 0) color = 0;
        }
        if (!differs) {
            if (in.previous[i] == color) continue;
            differs = true;
            std::copy(in.previous, in.previous + i, in.out);
        }
        in.out[i] = color;
    }
}

// The whole picture; true when it differs from the previous one (always
// without one), and out is then complete, else left as it was. With a known
// source of the previous picture (no blend), blocks whose indices (and mask,
// where it gives alpha) equal the source's have the previous colours; the
// other blocks are worked out and their indices and mask go into the source.
template <AlphaRule kRule, bool kBlend>
bool Convert(const ConvertPlanes& in, std::size_t count, CanvasPictureSource* known) {
    bool differs = in.previous == nullptr;
    if (known == nullptr) {
        ConvertRange<kRule, kBlend>(in, 0, count, differs);
        return differs;
    }
    constexpr std::size_t kBlock = 64;
    constexpr bool kMaskMatters = kRule == AlphaRule::kFromMask;
    for (std::size_t begin = 0; begin < count; begin += kBlock) {
        const std::size_t end = std::min(count, begin + kBlock);
        const std::size_t n = end - begin;
        std::uint8_t* const knownPixels = known->pixels.data() + begin;
        bool same = std::memcmp(in.pixels + begin, knownPixels, n) == 0;
        if constexpr (kMaskMatters) same = same && std::memcmp(in.mask + begin, known->mask.data() + begin, n) == 0;
        if (same) {
            if (differs) std::copy(in.previous + begin, in.previous + end, in.out + begin);
            continue;
        }
        ConvertRange<kRule, kBlend>(in, begin, end, differs);
        std::copy(in.pixels + begin, in.pixels + end, knownPixels);
        if constexpr (kMaskMatters) std::copy(in.mask + begin, in.mask + end, known->mask.data() + begin);
    }
    return differs;
}

template <AlphaRule kRule>
bool ConvertWithRule(bool blendActive, const ConvertPlanes& in, std::size_t count, CanvasPictureSource* known) {
    if (blendActive) return Convert<kRule, true>(in, count, known);
    return Convert<kRule, false>(in, count, known);
}

}  // namespace

bool Canvas::ConvertToRgba(ge::renderer::ImageLevel& out, bool transparent, const std::vector<std::uint32_t>* previous,
                           CanvasPictureSource* source) const {
    out.width = width_;
    out.height = height_;
    out.pixels.resize(pixels_.size());
    const std::uint32_t* before =
        previous != nullptr && previous->size() == pixels_.size() ? previous->data() : nullptr;
    const std::array<std::uint32_t, 256>& colors = palette_->colors;
    const bool known = source != nullptr && source->valid && before != nullptr && !blend_active_ &&
                       source->transparent == transparent && source->colors == colors &&
                       source->pixels.size() == pixels_.size() && source->mask.size() == mask_.size();
    CanvasPictureSource* const knownSource = known ? source : nullptr;
    const ConvertPlanes in{pixels_.data(), mask_.data(), blend_.data(), colors, out.pixels.data(), before};
    bool differs = false;
    if (!transparent) {
        differs = ConvertWithRule<AlphaRule::kOpaque>(blend_active_, in, pixels_.size(), knownSource);
    } else if (!mask_.empty()) {
        differs = ConvertWithRule<AlphaRule::kFromMask>(blend_active_, in, pixels_.size(), knownSource);
    } else {
        differs = ConvertWithRule<AlphaRule::kZeroIndexClear>(blend_active_, in, pixels_.size(), knownSource);
    }
    if (source != nullptr && !known) {
        // The picture (out, or previous where they agree) is this canvas's.
        source->pixels = pixels_;
        source->mask = mask_;
        source->colors = colors;
        source->transparent = transparent;
        source->valid = !blend_active_;
    }
    return differs;
}

void Canvas::ToRgba(ge::renderer::ImageLevel& out, bool transparent) const {
    ConvertToRgba(out, transparent, nullptr, nullptr);
}

bool Canvas::ToRgbaIfChanged(ge::renderer::ImageLevel& out, bool transparent,
                             const std::vector<std::uint32_t>& previous) const {
    return ConvertToRgba(out, transparent, &previous, nullptr);
}

bool Canvas::ToRgbaIfChanged(ge::renderer::ImageLevel& out, bool transparent,
                             const std::vector<std::uint32_t>& previous, CanvasPictureSource& source) const {
    return ConvertToRgba(out, transparent, &previous, &source);
}

}  // namespace quarrix::client::ui
