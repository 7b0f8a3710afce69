#include "renderer/last_error.h"

#include <gtest/gtest.h>

#include <string>

namespace ge::renderer {
namespace {

TEST(FormatFailure, NamesTheStepAndTheCodeInEightHexDigits) {
    EXPECT_EQ(FormatFailure("create device", kResultInvalidArgument), "create device (0x80070057)");
    EXPECT_EQ(FormatFailure("readback allocation", kResultOutOfMemory), "readback allocation (0x8007000e)");
    EXPECT_EQ(FormatFailure("map readback", 0x1Au), "map readback (0x0000001a)");
}

TEST(LastErrorText, KeepsTheLastTextAndCutsLongOnesWithoutSplittingCharacters) {
    LastErrorText<16> error;
    EXPECT_STREQ(error.Text(), "");
    error.SetFailure("step", 0x80004005u);
    EXPECT_STREQ(error.Text(), "step (0x8000400");  // 15 of the 17 bytes fit
    error.Set("short");
    EXPECT_STREQ(error.Text(), "short");
    // "é" is two bytes; a cut after 15 bytes would split the one at 14..15.
    error.Set("abcdefghijklmn\xC3\xA9xyz");
    EXPECT_STREQ(error.Text(), "abcdefghijklmn");
    error.Set("abcdefghijklm\xC3\xA9xyz");
    EXPECT_STREQ(error.Text(), "abcdefghijklm\xC3\xA9");
}

}  // namespace
}  // namespace ge::renderer
