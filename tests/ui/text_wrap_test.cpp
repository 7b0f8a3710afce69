#include "ui/text_wrap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quarrix::client::ui {
namespace {

using Lines = std::vector<std::string>;

TEST(WrapTextTest, BreaksAfterLastFittingSpaceAndKeepsIt) {
    struct Case {
        std::string text;
        int columns;
        int maxLines;
        Lines lines;
    };
    const std::vector<Case> cases{
        {"hello world", 5, 0, {"hello", " ", "world"}},
        {"ab cd ef", 5, 1, {"ab "}},
        {"abcdefgh", 3, 0, {"abc", "def", "gh"}},
        {"ab\ncd", 5, 0, {"ab", "cd"}},
        {"abc\n", 3, 0, {"abc"}},  // line feed right after a full line
        {"a\n\nb", 5, 0, {"a", "", "b"}},
        {" abcdef", 3, 0, {" ", "abc", "def"}},  // a space at index 0 is a line of its own
        {"one two three", 8, 2, {"one two ", "three"}},
        {"", 4, 0, {}},
        {"ab cd", 5, -1, {}},  // only 0 means no limit
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.columns, c.maxLines), c.lines) << c.text;
    EXPECT_THROW(
        {
            try {
                WrapText("x", 0, 0);
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "Text column count must be positive");
                throw;
            }
        },
        std::invalid_argument);
}

TEST(WrapDocumentTextTest, ConsumesOneSpacePerBreak) {
    struct Case {
        std::string text;
        int columns;
        Lines lines;
    };
    const std::vector<Case> cases{
        {"hello world", 5, {"hello", "world"}},
        {"a\n\nb", 10, {"a", "", "b"}},
        {"abc\n", 10, {"abc"}},
        {"", 10, {}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"abc  de", 3, {"abc", " de"}},  // further spaces start the next line
        {"abc def", 3, {"abc", "def"}},  // a space right after a full line breaks
        {"one two three", 7, {"one two", "three"}},
        {" abcdef", 3, {" ab", "cde", "f"}},  // a space at index 0 is no break
    };
    for (const Case& c : cases) EXPECT_EQ(WrapDocumentText(c.text, c.columns), c.lines) << c.text;
    EXPECT_THROW(
        {
            try {
                WrapDocumentText("x", -1);
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "Document column count must be positive");
                throw;
            }
        },
        std::invalid_argument);
}

}  // namespace
}  // namespace quarrix::client::ui
