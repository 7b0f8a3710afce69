/*
 * Works out, per draw, the interface rectangle a 3-D widescreen draw must leave alone and the
 * mapping from logical to target positions. Both come from the factor k of AspectHeightFactor.
 * Outside kAspect16x9 and kAspect16x10 both give their defaults.
 */
#include "renderer/widescreen.h"

#include "renderer/backend.h"

namespace ge::renderer {
namespace {

bool IsWidescreen(std::uint32_t aspect_mode) { return aspect_mode == kAspect16x9 || aspect_mode == kAspect16x10; }

}  // namespace

ProtectedRect ProtectedRectForDraw(const DrawState& state, std::uint32_t aspect_mode, std::uint32_t target_width,
                                   std::uint32_t target_height) {
    if (state.widescreen_world == 0 || !IsWidescreen(aspect_mode)) return {};
    const float k = AspectHeightFactor(aspect_mode);
    const float width = static_cast<float>(target_width);
    const float height = static_cast<float>(target_height);
    // With k = 3/4 and width 1280, the columns run from 160 to 1120. The top is protected_top of
    // the height, and the bottom is the full height.
    return {width * (1.0f - k) / 2.0f, height * state.protected_top, width * (1.0f + k) / 2.0f, height};
}

WidescreenCoordinates WidescreenCoordinatesForDraw(const DrawState& state, std::uint32_t aspect_mode,
                                                   std::uint32_t logical_width, std::uint32_t logical_height) {
    if (!IsWidescreen(aspect_mode)) return {};
    const float k = AspectHeightFactor(aspect_mode);
    if (state.widescreen_world == 0) {
        return {k, 1.0f, (1.0f - k) * static_cast<float>(logical_width) / 2.0f, 0.0f};
    }
    const float stretch = 1.0f / k;
    // Stretches y by 1/k about the anchor row. With k = 3/4, height 480 and anchor 0.5, the offset
    // is -480 x 0.5 x 1/3 = -80, so row 240 maps to 240 x 4/3 - 80 = 240.
    return {1.0f, stretch, 0.0f, -static_cast<float>(logical_height) * state.widescreen_anchor * (stretch - 1.0f)};
}

}  // namespace ge::renderer
