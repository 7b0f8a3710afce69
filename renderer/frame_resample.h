#pragma once
// Read-back resampling shared by the backends: the frame at logical size from
// a colour target that is the logical size times a render scale, cut to 3/4 or
// 5/6 of its height in the widescreen aspect modes.
//
// Pixels are RGBA words (red in the low byte), rows top first. Every result is
// exact integer arithmetic, so that two backends give the same bytes.

#include <cstdint>
#include <vector>

namespace ge::renderer {

// A rectangle of source pixels whose edges lie on multiples of 1 / denominator
// of a pixel: x = x_parts / denominator, and so on.
struct SourceArea {
    std::uint64_t x_parts = 0;
    std::uint64_t y_parts = 0;
    std::uint64_t width_parts = 0;
    std::uint64_t height_parts = 0;
    std::uint32_t denominator = 1;
};

// Area filter: each of the out_width x out_height destination pixels covers an
// exact rectangle of the area; every source pixel contributes with the area of
// its overlap, each byte separately, and a channel is
// (weighted sum + total weight / 2) / total weight, rounding down. Output row r
// is written at out + r * out_stride. Parts of the area outside the source add
// nothing; a destination pixel that covers no source pixel becomes 0.
void ResampleArea(const std::vector<std::uint32_t>& source, std::uint32_t width, std::uint32_t height,
                  const SourceArea& area, std::uint32_t out_width, std::uint32_t out_height, std::uint32_t* out,
                  std::uint32_t out_stride);

// The frame at logical size: in aspect mode 0 the whole target averaged down
// (each logical pixel the rounded mean of its scale x scale block); in modes 1
// and 2 the central part of the target, as wide as the height factor times the
// target width, resampled to logical width x logical height.
std::vector<std::uint32_t> LogicalFrameFromTarget(const std::vector<std::uint32_t>& target, std::uint32_t target_width,
                                                  std::uint32_t target_height, std::uint32_t logical_width,
                                                  std::uint32_t logical_height, std::uint32_t aspect_mode);

// The frame at logical size with the whole widescreen target resampled into a
// band of logical width x AspectTargetHeight(logical height), centred between
// opaque black bars (0xFF000000); in mode 0 the same as LogicalFrameFromTarget.
std::vector<std::uint32_t> LetterboxedFrameFromTarget(const std::vector<std::uint32_t>& target,
                                                      std::uint32_t target_width, std::uint32_t target_height,
                                                      std::uint32_t logical_width, std::uint32_t logical_height,
                                                      std::uint32_t aspect_mode);

}  // namespace ge::renderer
