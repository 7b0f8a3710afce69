/*
 * Checks KeyName against a table of virtual-key codes: letters, digits, keypad digits, F1 to F12
 * and the listed keys map to lower-case names or the symbol they type, while every unlisted code
 * maps to an empty string.
 */
#include "display/key_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quarrix::client {
namespace {

// Each range is paired with the codes just outside it, e.g. 0x41 to 0x5A give "a" to "z" while
// 0x40 and 0x5B give nothing, so a range that stops one code early or late fails.
TEST(KeyNames, NamedKeysAndGaps) {
    struct Case {
        std::uint32_t virtual_key;
        const char* name;
    };
    const Case cases[] = {
        {0x41, "a"},
        {0x5A, "z"},
        {0x30, "0"},
        {0x39, "9"},
        {0x60, "num_0"},
        {0x69, "num_9"},
        {0x70, "f1"},
        {0x7B, "f12"},
        {8, "backspace"},
        {9, "tab"},
        {13, "enter"},
        {16, "shift"},
        {17, "ctrl"},
        {18, "alt"},
        {19, "pause"},
        {27, "escape"},
        {32, " "},
        {33, "page_up"},
        {34, "page_down"},
        {35, "end"},
        {36, "home"},
        {37, "left"},
        {38, "up"},
        {39, "right"},
        {40, "down"},
        {45, "insert"},
        {46, "delete"},
        {107, "num_plus"},
        {109, "num_minus"},
        {187, "="},
        {188, ","},
        {189, "-"},
        {190, "."},
        {192, "`"},
        {219, "["},
        {221, "]"},
        // Unlisted keys have no name: pad multiply and divide, the Windows
        // key, F13, the left/right variants, the neighbours of each range.
        {106, ""},
        {111, ""},
        {0x5B, ""},
        {0x7C, ""},
        {0xA0, ""},
        {0xA2, ""},
        {0x40, ""},
        {0x2F, ""},
        {0x3A, ""},
        {0x6A, ""},
        {0, ""},
        {220, ""},
        {191, ""},
        {1000, ""},
    };
    // The code goes into the failure message so that the wrong row can be found among the many
    // cases.
    for (const Case& c : cases) EXPECT_EQ(KeyName(c.virtual_key), c.name) << c.virtual_key;
}

}  // namespace
}  // namespace quarrix::client
