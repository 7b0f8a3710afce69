/*
 * Checks the image validation functions on RGBA and indexed mip chains, on single mutable images
 * and on sets of skybox faces. Two helpers build zero-filled levels whose pixel count matches
 * their size, and chains that halve each side. Each case hands levels to a check and compares the
 * failure text it returns. A passing set returns null, and the table cases read that as "accepted"
 * through FailureText. A case usually breaks one rule at a time: level count, side limits,
 * halving, or pixel count.
 */
#include "renderer/image_checks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/renderer/backend_test_support.h"

namespace ge::renderer {
namespace {

// Builds a level whose pixel vector holds exactly width times height zeros, so only its size is
// under test. The product is taken in size_t.
ImageLevel Level(std::uint32_t width, std::uint32_t height) {
    return {width, height, std::vector<std::uint32_t>(std::size_t{width} * height)};
}

// Halves each side with floor division and holds it at 1, so 5 x 3 gives 5 x 3, 2 x 1, 1 x 1. The
// count is not capped: Chain(1, 1, 14) gives fourteen 1 x 1 levels.
std::vector<ImageLevel> Chain(std::uint32_t width, std::uint32_t height, std::size_t count) {
    std::vector<ImageLevel> levels;
    for (std::size_t i = 0; i < count; ++i) {
        levels.push_back(Level(width, height));
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return levels;
}

using test::FailureText;

TEST(ImageChecks, RgbaChains) {
    struct Case {
        const char* name;
        std::vector<ImageLevel> levels;
        const char* text;
    };
    // Floor halving takes 5 x 5 to 2 x 2, so the 3 x 3 second level is refused.
    std::vector<ImageLevel> five_by_five = {Level(5, 5), Level(2, 2)};
    std::vector<ImageLevel> five_wrong = {Level(5, 5), Level(3, 3)};
    std::vector<ImageLevel> short_pixels = {Level(4, 4)};
    // Leaves 15 pixels for a 4 x 4 level.
    short_pixels[0].pixels.pop_back();
    // A 4096 x 1 chain reaches 1 x 1 after 12 halvings, so 13 levels is its full length. A 64
    // square needs only 7 levels (64 down to 1), so 8 is excess.
    const Case cases[] = {
        {"4096 x 1, 13 levels", Chain(4096, 1, 13), "accepted"},
        {"64 square, 8 levels", Chain(64, 64, 8), "excess mip levels"},
        {"no level", {}, "mip count"},
        {"zero side", {Level(0, 4)}, "texture dimensions"},
        {"4097 wide", {Level(4097, 1)}, "texture dimensions"},
        {"5 x 5 then 2 x 2", five_by_five, "accepted"},
        {"5 x 5 then 3 x 3", five_wrong, "mip dimensions / data"},
        {"a pixel short", short_pixels, "mip dimensions / data"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FailureText(RgbaMipChainFailure(c.levels)), c.text) << c.name;

    // The largest texture: 4096 square with all 13 levels; a 14th is refused.
    std::vector<ImageLevel> largest = Chain(4096, 4096, 13);
    EXPECT_EQ(RgbaMipChainFailure(largest), nullptr);
    largest.push_back(Level(1, 1));
    EXPECT_STREQ(RgbaMipChainFailure(largest), "mip count");
    // Counts levels until both sides reach 1: 5 x 3, 2 x 1, 1 x 1 is 3.
    EXPECT_EQ(FullMipChainLength(4096, 1), 13u);
    EXPECT_EQ(FullMipChainLength(5, 3), 3u);
    EXPECT_EQ(FullMipChainLength(1, 1), 1u);
}

TEST(ImageChecks, IndexedChainsMutableImagesAndSkyboxes) {
    const auto indexed = [](std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes) {
        std::vector<IndexedImageLevel> levels;
        for (auto [w, h] : sizes) levels.push_back({w, h, std::vector<std::uint8_t>(std::size_t{w} * h)});
        return levels;
    };
    EXPECT_EQ(IndexedMipChainFailure(indexed({{64, 64}, {32, 32}, {16, 16}})), nullptr);
    // Longer than the full chain of its first level passes: the device refuses it.
    EXPECT_EQ(IndexedMipChainFailure(indexed({{2, 1}, {1, 1}, {1, 1}})), nullptr);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sixteen(16, {1, 1});
    // A 32768-wide first level is past the 4096 side limit, so the dimension check fails before
    // chain length matters.
    sixteen[0] = {1u << 15, 1};
    EXPECT_STREQ(IndexedMipChainFailure(indexed(sixteen)), "indexed mip dimensions");
    EXPECT_STREQ(IndexedMipChainFailure({}), "indexed mip dimensions");
    EXPECT_STREQ(IndexedMipChainFailure(indexed({{0, 4}})), "indexed mip dimensions");
    // 8 x 8 must halve to 4 x 4; 4 x 2 fails the chain rule rather than the dimension rule.
    EXPECT_STREQ(IndexedMipChainFailure(indexed({{8, 8}, {4, 2}})), "indexed mip chain");

    // The same 4096 side limit and exact pixel count hold for a mutable image.
    EXPECT_TRUE(MutableImageValid(Level(4096, 1)));
    EXPECT_FALSE(MutableImageValid(Level(4097, 1)));
    ImageLevel short_image = Level(2, 2);
    short_image.pixels.pop_back();
    EXPECT_FALSE(MutableImageValid(short_image));

    SkyboxFaces faces;
    for (auto& face : faces) face = Chain(1, 1, 1);
    EXPECT_EQ(SkyboxFacesFailure(faces), nullptr);
    for (auto& face : faces) face = Chain(8, 8, 4);
    EXPECT_EQ(SkyboxFacesFailure(faces), nullptr);
    // Level 2 of an 8 x 8 chain must be 2 x 2.
    faces[3][2] = Level(2, 1);
    EXPECT_STREQ(SkyboxFacesFailure(faces), "skybox mip dimensions");
    // The faces now differ in chain length.
    faces[5].pop_back();
    EXPECT_STREQ(SkyboxFacesFailure(faces), "skybox mip chains");
    // A 1 x 1 face has a full chain of one level, so fourteen levels is reported as a dimension
    // failure.
    for (auto& face : faces) face = Chain(1, 1, 14);
    EXPECT_STREQ(SkyboxFacesFailure(faces), "skybox dimensions");
    faces[0] = {Level(4097, 4097)};
    EXPECT_STREQ(SkyboxFacesFailure(faces), "skybox dimensions");
}

}  // namespace
}  // namespace ge::renderer
