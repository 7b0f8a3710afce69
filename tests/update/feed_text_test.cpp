/*
 * Tests the text helpers that the feed and state readers rely on: name and path rules, hex and
 * decimal parsing, plain-text and case helpers, and splitting into lines and fields. Each test
 * runs a table or list of inputs against the expected verdict and prints the input on failure.
 */
#include "update/feed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge::update {
namespace {

// A segment is 1 to 128 ASCII characters drawn from letters, digits, space, '-', '_' and '.', and
// it must start and end with a letter or digit. Reserved device names are refused in any case when
// they form the part before the first dot. "com10" and a bare "lpt" are not reserved.
TEST(FeedTextTest, SegmentRule) {
    const struct {
        std::string segment;
        bool safe;
    } cases[] = {
        {"QuarrixClient.exe", true},
        {"release notes.txt", true},  // an inner space
        {"a-b_c.d", true},
        {"9", true},
        {"com10", true},
        {"lpt", true},
        {"console.txt", true},  // only the part before the first dot counts
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {"..", false},
        {".hidden", false},
        {"name.", false},
        {"name ", false},
        {"_name", false},
        {" name", false},
        {"con", false},
        {"CON.txt", false},
        {"Nul.tar.gz", false},
        {"com1", false},
        {"LPT9.log", false},
        {"a\\b", false},
        {"c:", false},
        {"a+b", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeNameSegment(c.segment), c.safe) << '"' << c.segment << '"';
}

// A path is 1 to 400 characters of segments joined by single slashes, and every segment must pass
// the segment rule; a device name anywhere, as in maps/aux/x, refuses the whole path.
TEST(FeedTextTest, PathRule) {
    const std::string segment100(100, 'a');
    // Three 100-character segments, three slashes and 97 more characters make exactly 400, the
    // largest accepted length.
    const std::string path400 = segment100 + "/" + segment100 + "/" + segment100 + "/" + std::string(97, 'a');
    ASSERT_EQ(path400.size(), 400u);
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"Maps/Desert/land.bin", true},
        {"a", true},
        {path400, true},
        {path400 + "a", false},
        {"", false},
        {"/a", false},
        {"a/", false},
        {"a//b", false},
        {"a/../b", false},
        {"a/./b", false},
        {"a\\b", false},
        {"C:/a", false},
        {"maps/aux/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
}

// DecodeHex(text, n) accepts exactly 2n lowercase hex digits with no prefix or spaces, and the
// output vector is optional. HexLower writes the bytes back in the same lowercase form.
TEST(FeedTextTest, HexAndDecimal) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(DecodeHex("00ff7a", 3, &bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x7A}));
    EXPECT_EQ(HexLower(bytes), "00ff7a");
    EXPECT_TRUE(DecodeHex("", 0));
    for (const char* text : {"00FF7A", "00ff7", "00ff7a0", "0xff7a", "00ff7g", " 0ff7a"}) {
        EXPECT_FALSE(DecodeHex(text, 3)) << text;
    }

    // ParseDecimal accepts plain digits only, at most 19 of them, leading zeros included.
    // 10000000000000000000 has 20 digits and is refused even though it fits in 64 bits.
    std::uint64_t value = 7;
    EXPECT_TRUE(ParseDecimal("9999999999999999999", value));
    EXPECT_EQ(value, 9999999999999999999u);
    EXPECT_TRUE(ParseDecimal("0000000000000000000", value));
    EXPECT_EQ(value, 0u);
    value = 7;
    for (const char* text : {"", "10000000000000000000", "+1", "-1", " 1", "1 ", "1a", "0x1"}) {
        EXPECT_FALSE(ParseDecimal(text, value)) << text;
    }
    // A failed parse leaves the output untouched, so the 7 set before the loop survives every
    // rejected text.
    EXPECT_EQ(value, 7u);
}

// IsSimpleName allows 1 to 64 lowercase letters, digits, '-', '_' and '.'. IsPlainText caps the
// length in bytes and refuses tab and DEL but passes UTF-8 bytes. LowerAscii changes only ASCII
// letters. WidenAscii maps each byte to the wide character of the same value, so 0xE9 becomes
// U+00E9.
TEST(FeedTextTest, NamesAndPlainText) {
    EXPECT_TRUE(IsSimpleName("quarrix-client_2.x"));
    EXPECT_TRUE(IsSimpleName(std::string(64, 'a')));
    for (const std::string& text : {std::string(), std::string(65, 'a'), std::string("Stable"), std::string("a b"),
                                   std::string("a/b")}) {
        EXPECT_FALSE(IsSimpleName(text)) << text;
    }
    EXPECT_TRUE(IsPlainText("", 0));
    EXPECT_TRUE(IsPlainText("caf\xC3\xA9 ~", 64));
    EXPECT_FALSE(IsPlainText("abc", 2));
    EXPECT_FALSE(IsPlainText("a\tb", 64));
    EXPECT_FALSE(IsPlainText("a\x7F", 64));
    EXPECT_EQ(LowerAscii("ReadMe.TXT \xC3\x89"), "readme.txt \xC3\x89");
    EXPECT_EQ(WidenAscii("a\xE9"), std::wstring(L"a\u00E9"));
}

// SplitLines strips one CR before each LF, gives no empty line after a final newline, and returns
// nothing for empty input. SplitFields takes n fields, each ended by a single space, and leaves
// the rest of the line, possibly empty, in rest. A missing separator, a leading space or a doubled
// space fails.
TEST(FeedTextTest, LinesAndFields) {
    EXPECT_EQ(SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitLines("a\r\r\n"), (std::vector<std::string>{"a\r"}));
    EXPECT_EQ(SplitLines("\n"), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitLines("").empty());

    std::vector<std::string> fields;
    std::string rest;
    ASSERT_TRUE(SplitFields("replace abc 12 My Docs/a b.txt", 3, fields, rest));
    EXPECT_EQ(fields, (std::vector<std::string>{"replace", "abc", "12"}));
    EXPECT_EQ(rest, "My Docs/a b.txt");
    ASSERT_TRUE(SplitFields("notes ", 1, fields, rest));
    EXPECT_EQ(rest, "");
    for (const char* line : {"notes", " notes x", "a  b", "a b"}) {
        EXPECT_FALSE(SplitFields(line, 2, fields, rest)) << line;
    }
}

}  // namespace
}  // namespace ge::update
