/*
 * Defines the Backend destructor, a default profiler hook that returns null, and the aspect-mode
 * helpers that turn a mode into a target height or factor.
 */
#include "renderer/backend.h"

#include "base/frame_profiler.h"

namespace ge::renderer {

Backend::~Backend() = default;

std::unique_ptr<quarrix::client::ProfileGpu> Backend::CreateProfileGpu() {
    return nullptr;
}

std::uint32_t AspectTargetHeight(std::uint32_t height, std::uint32_t aspect_mode) {
    switch (aspect_mode) {
        case kAspect16x9:
            // Widening to 64 bits keeps height * 3 from overflowing; for example, 1080 becomes
            // 810.
            return static_cast<std::uint32_t>(std::uint64_t{height} * 3 / 4);
        case kAspect16x10:
            return static_cast<std::uint32_t>(std::uint64_t{height} * 5 / 6);
        default:
            return height;
    }
}

float AspectHeightFactor(std::uint32_t aspect_mode) {
    switch (aspect_mode) {
        case kAspect16x9:
            return 0.75f;
        case kAspect16x10:
            return 5.0f / 6.0f;
        default:
            return 1.0f;
    }
}

bool IsWidescreenCapableSurface(std::uint32_t logical_width, std::uint32_t logical_height) {
    // The products are compared in 64 bits, so 1024x768 passes: 1024*3 == 768*4 == 3072.
    return logical_width % 8 == 0 && logical_height % 4 == 0 &&
           std::uint64_t{logical_width} * 3 == std::uint64_t{logical_height} * 4;
}

}  // namespace ge::renderer
