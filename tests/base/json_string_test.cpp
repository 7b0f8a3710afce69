#include "base/json_string.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrix::client {
namespace {

TEST(JsonStringTest, EscapesControlCharactersQuotesAndBackslashesOnly) {
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\"\t", R"("say \"hi\"\u0009")"},
        {"C:\\maps\\", R"("C:\\maps\\")"},
        {std::string("\0\x01\n\r\x1f", 5), R"("\u0000\u0001\u000a\u000d\u001f")"},
        // Not escaped: the slash, byte 127 and the bytes of multi-byte UTF-8
        // (and any other byte of 128 and above).
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\""},
        {"\x80\xff", "\"\x80\xff\""},
        {" ~", R"(" ~")"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.literal) << c.literal;
}

}  // namespace
}  // namespace quarrix::client
