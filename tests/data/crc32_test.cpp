#include "data/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quarrix::client::assets {
namespace {

TEST(Crc32Test, MatchesTheZipCheckValues) {
    const auto crc = [](std::string_view text) {
        return Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(crc(""), 0u);
    EXPECT_EQ(crc("a"), 0xE8B7BE43u);
    EXPECT_EQ(crc("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    const std::uint8_t highBytes[] = {0xFF, 0x80, 0x00, 0x7F};
    EXPECT_EQ(Crc32(highBytes), 0xDECEAEC0u);
}

}  // namespace
}  // namespace quarrix::client::assets
