/*
 * Tests the logger: escaping of control bytes, UTC timestamp formatting, and that nothing happens
 * before a log is started. Through the app_probe helper, run as a child process, it also tests
 * keeping the previous log, redirecting stdout and stderr into the log, and keeping lines from two
 * threads whole. Because the helper is a child process, the log's process-wide state and stream
 * redirection affect only that child, not the test runner.
 */
#include "app/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/process.h"
#include "support/temp_dir.h"
#include "test_lines.h"

namespace quarrix::client {
namespace {

// Matches the 20-character UTC stamp that begins every logged line.
const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");

TEST(LogTest, ControlCharactersCannotSplitOrForgeLines) {
    EXPECT_EQ(EscapeLogText("plain text é"), "plain text é");
    EXPECT_EQ(EscapeLogText("a\nb\rc\td"), "a\\nb\\rc\\td");
    // Other control bytes (NUL, ESC and DEL here) become \xNN with upper-case hex digits, while
    // the UTF-8 bytes of é above pass through unchanged. The explicit length of 8 keeps the
    // embedded NUL in the string.
    EXPECT_EQ(EscapeLogText(std::string("x\0y\x1b[2J\x7f", 8)), "x\\x00y\\x1B[2J\\x7F");
}

TEST(LogTest, TimestampsAreUtc) {
    const std::string stamp = UtcTimestamp("%Y-%m-%dT%H:%M:%SZ");
    EXPECT_TRUE(std::regex_match(stamp, kStamp)) << stamp;
    EXPECT_EQ(UtcTimestamp("%Y%m%d-%H%M%S").size(), 15u);
}

TEST(LogTest, WriteWithoutAStartedLogDoesNothing) {
    Log::Write("nowhere");
    EXPECT_FALSE(Log::Enabled());
    EXPECT_TRUE(Log::Path().empty());
}

TEST(LogTest, EachRunKeepsThePreviousLogAndRedirectsTheStandardStreams) {
    test::TempDir dir;
    const std::filesystem::path player = dir / "player" / "nested";  // made by the log
    ASSERT_EQ(test::RunProgram(test::HelperProgram("app_probe"), {"log", player.string(), "first run"}).exit_code, 0);
    // The first run has no earlier log, so no previous file is created.
    EXPECT_FALSE(std::filesystem::exists(player / "client.previous.log"));
    ASSERT_EQ(test::RunProgram(test::HelperProgram("app_probe"),
                               {"log", player.string(), "second run", "two\nlines"}).exit_code, 0);

    // After the second run, the first run's client.log has been kept as client.previous.log.
    const std::vector<std::string> previous = test::Lines(test::ReadFile(player / "client.previous.log"));
    const std::vector<std::string> current = test::Lines(test::ReadFile(player / "client.log"));
    // The previous log has four lines: the start line, "first run", and the stdout and stderr
    // lines.
    ASSERT_EQ(previous.size(), 4u);
    // Each logged line is a 20-character stamp, a space, then the text, so the text starts at
    // offset 21.
    EXPECT_EQ(previous[1].substr(21), "first run");
    ASSERT_EQ(current.size(), 5u);
    const std::string expectedStart = std::string("Quarrix ") + (*ProgramVersion() ? ProgramVersion() : "development build") +
                                      " started. Installation: . Player folder: ";
    EXPECT_EQ(current[0].substr(21, expectedStart.size()), expectedStart);
    EXPECT_TRUE(std::regex_match(current[0].substr(0, 20), kStamp));
    EXPECT_EQ(current[0][20], ' ');
    EXPECT_EQ(current[1].substr(21), "second run");
    // The embedded line feed is escaped, so the two-line message stays a single log line.
    EXPECT_EQ(current[2].substr(21), "two\\nlines");
    // Text printed to the standard streams lands in the file as it is, without a stamp.
    EXPECT_EQ(current[3], "stdout line");
    EXPECT_EQ(current[4], "stderr line");
}

TEST(LogTest, LinesFromTwoThreadsNeverInterleave) {
    test::TempDir dir;
    ASSERT_EQ(test::RunProgram(test::HelperProgram("app_probe"), {"threads", dir.Path().string()}).exit_code, 0);
    const std::vector<std::string> lines = test::Lines(test::ReadFile(dir / "client.log"));
    // The start line plus 1000 thread lines. Each thread line must hold one thread's whole
    // 40-letter run and its number, so no write was split by the other thread.
    ASSERT_EQ(lines.size(), 1001u);
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (a{40}|b{40}) \d+)");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
    }
}

}  // namespace
}  // namespace quarrix::client
