#pragma once
// A land of the largest grid the land format allows, 2048 x 2048 samples, in
// the text the map editor writes (a tag, then the height with 9 significant
// digits), for the readers' size limits.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrix::client::assets::test {

// Heights from -1000 to about 5249 in steps of 1/16, most of them with four or
// more decimals ("-387.5625"), every cell's tag 1: about 52 MB.
inline std::string LargestLandText() {
    constexpr std::size_t kSide = 2048;
    std::string text = "2048x2048\n32768x32768\n";
    text.reserve(kSide * kSide * 13);
    char number[32];
    for (std::size_t i = 0; i < kSide * kSide; ++i) {
        const float height = static_cast<float>((i * 2654435761u) % 99991u) * 0.0625f - 1000.0f;
        const std::to_chars_result end =
            std::to_chars(number, number + sizeof number, static_cast<double>(height), std::chars_format::general, 9);
        text += "1 ";
        text.append(number, end.ptr);
        text += '\n';
    }
    return text;
}

}  // namespace quarrix::client::assets::test
