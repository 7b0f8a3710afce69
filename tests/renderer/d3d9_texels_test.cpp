/*
 * Checks the Direct3D 9 texel conversions: pixels copied with red and blue swapped into ARGB, an
 * index byte widened to opaque grey, and lightmap values read as signed 16.16 fixed point.
 */
#include "renderer/d3d9_texels.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ge::renderer {
namespace {

TEST(TexelsD3D9, ConversionsOfPixelsIndicesAndLightmapValues) {
    const std::uint32_t pixels[] = {0x80332211u, 0xFF0000FFu};  // bytes R G B A in memory
    std::uint32_t texels[2] = {};
    CopySwappingRedBlue(pixels, texels, 2);
    EXPECT_EQ(texels[0], 0x80112233u);  // ARGB
    EXPECT_EQ(texels[1], 0xFFFF0000u);  // red

    EXPECT_EQ(IndexTexelD3D9(0), 0xFF000000u);
    EXPECT_EQ(IndexTexelD3D9(0x12), 0xFF121212u);
    EXPECT_EQ(IndexTexelD3D9(255), 0xFFFFFFFFu);

    // In 16.16, 0x8000 is one half and -65536 is -1.
    EXPECT_EQ(LightmapTexelD3D9(32 << 16), 32.0f);
    EXPECT_EQ(LightmapTexelD3D9(0x8000), 0.5f);
    EXPECT_EQ(LightmapTexelD3D9(1), 1.0f / 65536.0f);
    EXPECT_EQ(LightmapTexelD3D9(-65536), -1.0f);
    EXPECT_EQ(LightmapTexelD3D9((127 << 16) + 0xC000), 127.75f);
}

}  // namespace
}  // namespace ge::renderer
