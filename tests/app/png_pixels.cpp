/*
 * Decodes a PNG by reading the whole file into memory and passing the bytes to stb_image, which is
 * compiled here with only its PNG decoder.
 */
#include "png_pixels.h"

#include <cstring>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "support/temp_dir.h"

namespace quarrix::test {

std::vector<std::uint32_t> DecodePng(const std::filesystem::path& path, int& width, int& height) {
    const std::string bytes = ReadFile(path);
    int channels = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (data == nullptr) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Four channels were requested, so the buffer holds width × height × 4 bytes; a 3 × 2 image
    // copies 24 bytes into six words.
    std::memcpy(pixels.data(), data, pixels.size() * 4);
    stbi_image_free(data);
    return pixels;
}

}  // namespace quarrix::test
