/*
 * Checks the lower-case hex writers: each byte becomes two digits, high nibble first, empty input
 * gives an empty string, AppendHexByte appends to existing text, and HexLower32 always writes
 * eight digits.
 */
#include "base/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quarrix {
namespace {

TEST(HexTextTest, TwoLowerCaseDigitsPerByteHighNibbleFirst) {
    EXPECT_EQ(HexLower(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(HexLower(std::vector<std::uint8_t>{0x00, 0x09, 0x0A, 0xF0, 0xFF, 0x7A}), "00090af0ff7a");
    std::string text = "\\u00";
    AppendHexByte(text, 0x1F);
    EXPECT_EQ(text, "\\u001f");
    EXPECT_EQ(HexLower32(0), "00000000");
    EXPECT_EQ(HexLower32(0x80070057u), "80070057");
    EXPECT_EQ(HexLower32(0xDEADBEEFu), "deadbeef");
}

}  // namespace
}  // namespace quarrix
