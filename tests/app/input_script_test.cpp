/*
 * Tests for ReadInputScript. Each case writes a text into a fresh temporary directory and reads it
 * back. It then compares either the parsed ControlInput rows or the exact runtime_error message.
 * Read turns a throw into a string, so one table can hold texts that must parse (empty error) and
 * texts that must fail.
 */
#include "app/input_script.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using physics::ControlInput;

// The rows of a script text, or the message it fails with.
struct Outcome {
    std::vector<ControlInput> rows;
    // Stays empty on success, so an expected error of "" means the text must parse; rows stays
    // empty when a throw happens.
    std::string error;
};

Outcome Read(const std::string& text) {
    test::TempDir dir;
    test::WriteFile(dir / "script.txt", text);
    Outcome outcome;
    try {
        outcome.rows = ReadInputScript(dir / "script.txt");
    } catch (const std::runtime_error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// Every row has timestamp 5, and equal timestamps pass, so only the row count can make these texts
// fail: 100000 rows pass and 100001 do not.
std::string Rows(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "5 0 0 0 0 0 0 0\n";
    return text;
}

TEST(InputScriptTest, RowsBecomeControlInputsInFileOrder) {
    // Covers a header comment, a blank line, an indented comment, a CRLF ending, tabs, trailing
    // spaces and a last row with no newline; only the three data rows count.
    const Outcome outcome = Read(
        "# time turn move strafe jet tilt roll jump\n"
        "\n"
        "   \t# an indented comment\n"
        "0 -1 1 0.25 0.5 -0.75 0.125 1\r\n"
        "  0\t0 0 0 0 0 0 0   \n"
        "40 0.1 -0 0 1 1 -1 0");
    ASSERT_EQ(outcome.error, "");
    ASSERT_EQ(outcome.rows.size(), 3u);
    // The expected values put a running count 1, 2, 3 first and the row's timestamp third (0, 0,
    // 40), then the seven controls in file order.
    EXPECT_EQ(outcome.rows[0], (ControlInput{1, 0, 0, -1.0f, 1.0f, 0.25f, 0.5f, -0.75f, 0.125f, 1.0f}));
    EXPECT_EQ(outcome.rows[1], (ControlInput{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(outcome.rows[2], (ControlInput{3, 0, 40, 0.1f, -0.0f, 0, 1.0f, 1.0f, -1.0f, 0}));
}

TEST(InputScriptTest, BadRowsFailWithTheirMessage) {
    const std::string timestamps = "Input script timestamps must increase within one hour";
    const std::string controls = "Input script controls must be finite normalized values";
    // Equal timestamps pass and a decrease fails; 3600000 is the largest timestamp accepted.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n5 0 0 0 0 0 0 0\n", ""},
        {"5 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0\n", timestamps},
        {"3600000 0 0 0 0 0 0 0\n", ""},
        {"3600001 0 0 0 0 0 0 0\n", timestamps},
        {"0 0 0 0 0 0 0 0 0\n", timestamps},              // an eighth value
        {"0 0 0 0 0 0 0 0 x\n", timestamps},              // anything after the seventh
        {"0 0 0 0 0 0 0\n", "Invalid input script row"},  // only six controls
        {"x 0 0 0 0 0 0 0\n", "Invalid input script row"},
        {"-1 0 0 0 0 0 0 0\n", "Invalid input script row"},
        {"0 0 zero 0 0 0 0 0\n", "Invalid input script row"},
        {"99999999999999999999 0 0 0 0 0 0 0\n", "Invalid input script row"},
        {"0 1.0 -1.0 0 0 0 0 0\n", ""},
        {"0 1.01 0 0 0 0 0 0\n", controls},
        {"0 0 -1.01 0 0 0 0 0\n", controls},
        {"0 0 0 nan 0 0 0 0\n", controls},
        {"0 0 0 0 0 inf 0 0\n", controls},
        {"0 0 0 0 0 0 0 1e39\n", controls},  // finite as a double, not as a float
        {"0 0 0 0 -0.5 0 0 0\n", "Jet and jump must be nonnegative"},
        {"0 0 0 0 0 0 0 -1\n", "Jet and jump must be nonnegative"},
        {Rows(100000), ""},
        {Rows(100001), "Input script too large"},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters are printed, so a failing 100000-row text does not flood
        // the output.
        EXPECT_EQ(Read(c.text).error, c.error) << c.text.substr(0, 40);
    }
}

TEST(InputScriptTest, EmptyPathGivesNoRowsAndAMissingFileFails) {
    // An empty path yields no rows instead of an error, while a path to a file that does not exist
    // throws.
    EXPECT_TRUE(ReadInputScript({}).empty());
    test::TempDir dir;
    try {
        ReadInputScript(dir / "missing.txt");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot read input script");
    }
}

}  // namespace
}  // namespace quarrix::client
