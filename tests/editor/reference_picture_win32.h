#pragma once
// Reference pictures of the editor's Direct3D 9Ex tests. A picture read back
// from the backend is written beside the test program as <name>.png (to look
// at) and compared with tests/editor/reference/<name>.png within a small
// tolerance: each channel may differ by a few steps (the rasteriser's
// rounding of blends and filtering) and a handful of pixels by more (edge
// coverage). A missing reference, or QX_UPDATE_EDITOR_REFERENCES=1, writes
// the picture as the new reference and fails, so that someone looks at it
// before it is committed.
//
// The including test target defines QUARRIX_EDITOR_REFERENCE_RELATIVE: the
// reference folder relative to the test program's folder (Wine sees the
// source tree at its Linux path, but absolute Linux paths mean nothing to
// the Windows program).

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // a copy per test source that includes this header
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/png_writer.h"
#include "support/process.h"

namespace quarrix::test {

struct ReferenceTolerance {
    int channel = 4;               // steps per channel that always pass
    double outlier_share = 0.002;  // share of pixels allowed beyond that
};

inline std::vector<std::uint32_t> ReadPngPixels(const std::filesystem::path& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                             static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (decoded == nullptr) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = std::uint32_t{decoded[4 * i]} | (std::uint32_t{decoded[4 * i + 1]} << 8) |
                    (std::uint32_t{decoded[4 * i + 2]} << 16) | (std::uint32_t{decoded[4 * i + 3]} << 24);
    }
    stbi_image_free(decoded);
    return pixels;
}

// The pixels are RGBA words as Backend::ReadFrame gives them.
inline void ExpectMatchesReference(const std::string& name, std::uint32_t width, std::uint32_t height,
                                   const std::vector<std::uint32_t>& pixels, ReferenceTolerance tolerance = {}) {
    const std::filesystem::path programFolder = HelperProgram("editor_probe").parent_path();
    client::WritePng(programFolder / (name + ".png"), width, height, pixels);
    const std::filesystem::path reference =
        (programFolder / QUARRIX_EDITOR_REFERENCE_RELATIVE / (name + ".png")).lexically_normal();
    const char* update = std::getenv("QX_UPDATE_EDITOR_REFERENCES");
    if (!std::filesystem::exists(reference) || (update != nullptr && std::string(update) == "1")) {
        client::WritePng(reference, width, height, pixels);
        FAIL() << "wrote the reference picture " << reference.string() << ": look at it, then commit it";
    }
    int w = 0;
    int h = 0;
    const std::vector<std::uint32_t> expected = ReadPngPixels(reference, w, h);
    ASSERT_EQ(static_cast<std::uint32_t>(w), width) << reference.string();
    ASSERT_EQ(static_cast<std::uint32_t>(h), height) << reference.string();
    std::size_t outliers = 0;
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        int largest = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((pixels[i] >> shift) & 0xFFu);
            const int b = static_cast<int>((expected[i] >> shift) & 0xFFu);
            largest = std::max(largest, std::abs(a - b));
        }
        worst = std::max(worst, largest);
        if (largest > tolerance.channel) ++outliers;
    }
    EXPECT_LE(static_cast<double>(outliers), tolerance.outlier_share * static_cast<double>(pixels.size()))
        << name << ": " << outliers << " pixels differ by more than " << tolerance.channel << " (worst " << worst
        << ")";
}

}  // namespace quarrix::test
