// WritePng on both builds (WIC on Windows, zlib natively), read back with
// stb_image, a PNG reader independent of both writers.
#include "display/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

namespace fs = std::filesystem;

// Red, green, blue, alpha per pixel as bytes in memory (red in the low byte).
std::vector<std::uint32_t> Pattern(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t r = (x * 40) % 256, g = (y * 60) % 256, b = ((x + y) * 20) % 256, a = 255 - x * 10;
            pixels.push_back(r | (g << 8) | (b << 16) | (a << 24));
        }
    }
    return pixels;
}

std::vector<std::uint32_t> Decode(const fs::path& path, int& width, int& height) {
    const std::string bytes = test::ReadFile(path);
    int channels = 0;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (data == nullptr) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = data[4 * i] | (data[4 * i + 1] << 8) | (data[4 * i + 2] << 16) |
                    (static_cast<std::uint32_t>(data[4 * i + 3]) << 24);
    }
    stbi_image_free(data);
    return pixels;
}

TEST(WritePng, WritesThePixelsIntoNewFolders) {
    test::TempDir dir;
    const fs::path path = dir.Path() / "shots" / "today" / "frame.png";
    const std::vector<std::uint32_t> pixels = Pattern(7, 5);
    WritePng(path, 7, 5, pixels);
    int width = 0, height = 0;
    EXPECT_EQ(Decode(path, width, height), pixels);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));

    // Red stays red: the red/blue exchange of the encoder matches the input.
    WritePng(path, 1, 1, {0xFF0000FFu});
    EXPECT_EQ(Decode(path, width, height), std::vector<std::uint32_t>{0xFF0000FFu});
}

TEST(WritePng, ShortPixelsAreRefusedBeforeAnyFileIsTouched) {
    test::TempDir dir;
    const fs::path path = dir.Path() / "new" / "frame.png";
    try {
        WritePng(path, 4, 4, std::vector<std::uint32_t>(15));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PNG dimensions do not match pixels");
    }
    EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST(WritePng, AFailedWriteLeavesTheEarlierFileIntact) {
    test::TempDir dir;
    const fs::path path = dir.Path() / "frame.png";
    WritePng(path, 3, 2, Pattern(3, 2));
    const std::string before = test::ReadFile(path);
    // The temporary file cannot be made where a folder stands in its way.
    fs::create_directories(path.string() + ".partial" + "/blocker");
    EXPECT_THROW(WritePng(path, 6, 6, Pattern(6, 6)), std::exception);
    EXPECT_EQ(test::ReadFile(path), before);
}

}  // namespace
}  // namespace quarrix::client
