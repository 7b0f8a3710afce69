#pragma once
// A PNG file's pixels as the client's pictures are checked: read with
// stb_image, a reader independent of the client's writers.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quarrix::test {

// Rows top first, each word red in its low byte, then green, blue and alpha;
// empty when the file is no PNG.
std::vector<std::uint32_t> DecodePng(const std::filesystem::path& path, int& width, int& height);

}  // namespace quarrix::test
