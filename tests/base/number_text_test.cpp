// The locale-free number reader against the C library's string-to-double
// conversion: one sign at most, and whatever follows a second sign is no number.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "base/number_text.h"

namespace quarrix {
namespace {

struct ParseCase {
    const char* text;
    DoubleParse::Status status;
    double value;
    std::size_t consumed;
};

constexpr auto kOk = DoubleParse::Status::Ok;
constexpr auto kNone = DoubleParse::Status::NoConversion;

// Worked out from the C conversion's grammar: white space, one optional sign,
// then a decimal or "0x" hexadecimal form; nothing read gives no conversion.
constexpr ParseCase kCases[] = {
    {"5", kOk, 5.0, 1},
    {"-5", kOk, -5.0, 2},
    {"+5", kOk, 5.0, 2},
    {"  -2.5e1x", kOk, -25.0, 8},
    {"0x1p3", kOk, 8.0, 5},
    {"-0x1p3", kOk, -8.0, 6},
    {"--5", kNone, 0.0, 0},
    {"+-5", kNone, 0.0, 0},
    {"-+5", kNone, 0.0, 0},
    {"++5", kNone, 0.0, 0},
    {"--inf", kNone, 0.0, 0},
    {" - 5", kNone, 0.0, 0},
    // "0x" without a digit after it is the number 0 followed by "x...".
    {"0x-1p3", kOk, 0.0, 1},
    {"-0x+1", kOk, -0.0, 2},
    {"0x", kOk, 0.0, 1},
};

TEST(NumberText, ParseDoubleCTakesOneSignAtMost) {
    for (const ParseCase& c : kCases) {
        const DoubleParse parsed = ParseDoubleC(c.text);
        EXPECT_EQ(parsed.status, c.status) << c.text;
        EXPECT_EQ(parsed.consumed, c.consumed) << c.text;
        if (c.status == kOk) {
            EXPECT_EQ(parsed.value, c.value) << c.text;
            EXPECT_EQ(std::signbit(parsed.value), std::signbit(c.value)) << c.text;
        }
#ifndef _WIN32
        // glibc's strtod in the "C" locale agrees on every row.
        char* end = nullptr;
        const double peer = std::strtod(c.text, &end);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed) << c.text;
        EXPECT_EQ(peer, c.value) << c.text;
#endif
    }
}

}  // namespace
}  // namespace quarrix
