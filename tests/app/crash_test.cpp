/*
 * Tests crash reporting through CrashDumpFileName and PruneCrashDumps directly, and through the
 * app_probe child process, which starts the log in a temporary player folder and then faults,
 * throws or aborts. After each crash, the folder's crashes subfolder must hold one non-empty dump
 * whose name starts like CrashDumpFileName's. client.log must hold one "Crashed: " line that names
 * that dump. Names and CrashLines read these results back.
 */
#include "app/crash.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/log.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "test_lines.h"

namespace quarrix::client {
namespace {

// A missing folder gives an empty list, because the error_code form of directory_iterator reports
// the error instead of throwing.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CrashLines(const std::filesystem::path& log) {
    std::vector<std::string> crashed;
    for (const std::string& line : test::Lines(test::ReadFile(log))) {
        if (line.find("Crashed: ") != std::string::npos) crashed.push_back(line);
    }
    return crashed;
}

TEST(CrashTest, DumpNamesCarryTheVersion) {
    EXPECT_EQ(CrashDumpFileName("1.0.235", "20260131-180405"), "QuarrixClient-1.0.235-20260131-180405.dmp");
    // An empty version becomes "dev" in the name.
    EXPECT_EQ(CrashDumpFileName("", "20260131-180405"), "QuarrixClient-dev-20260131-180405.dmp");
}

TEST(CrashTest, PruningKeepsTheNewestDumpsAndOtherFiles) {
    test::TempDir dir;
    // Six dumps with stamps ending 180400 to 180405; pruning to 4 keeps 180402 to 180405.
    for (int second = 0; second < 6; ++second) {
        test::WriteFile(dir / CrashDumpFileName("1.0.235", "20260131-18040" + std::to_string(second)), "d");
    }
    test::WriteFile(dir / "notes.txt", "keep");
    // Files pruning must leave alone: an upper-case .DMP name, a file named only .dmp, and an
    // unrelated text file.
    test::WriteFile(dir / "QuarrixClient-1.0.235-20200101-000000.DMP", "keep");
    test::WriteFile(dir / ".dmp", "no extension");
    PruneCrashDumps(dir.Path(), 4);
    const std::vector<std::string> expected = {
        ".dmp",
        "QuarrixClient-1.0.235-20200101-000000.DMP",
        "QuarrixClient-1.0.235-20260131-180402.dmp",
        "QuarrixClient-1.0.235-20260131-180403.dmp",
        "QuarrixClient-1.0.235-20260131-180404.dmp",
        "QuarrixClient-1.0.235-20260131-180405.dmp",
        "notes.txt",
    };
    EXPECT_EQ(Names(dir.Path()), expected);
    PruneCrashDumps(dir / "missing", 4);  // no folder: nothing to do, no error
}

TEST(CrashTest, EachCrashRouteLeavesOneDumpAndOneLine) {
    struct Case {
        const char* command;
        std::string reason;  // start of the crash text
    };
#if defined(_WIN32)
    // On Windows a fault names the exception code and the module offset; elsewhere it is reported
    // as "crash".
    const Case cases[] = {{"fault", "exception 0xC0000005 at app_probe.exe+0x"},
                          {"throw", "unhandled C++ exception. Crash dump: "},
                          {"abort", "abort. Crash dump: "}};
#else
    const Case cases[] = {{"fault", "crash. Crash dump: "},
                          {"throw", "unhandled C++ exception. Crash dump: "},
                          {"abort", "abort. Crash dump: "}};
#endif
    for (const Case& c : cases) {
        test::TempDir dir;
        const test::ProcessResult result = test::RunProgram(test::HelperProgram("app_probe"), {c.command, dir.Path().string()});
        EXPECT_NE(result.exit_code, 0) << c.command;
        const std::vector<std::string> dumps = Names(dir / "crashes");
        ASSERT_EQ(dumps.size(), 1u) << c.command;
        // Only the first 14 characters are compared, "QuarrixClient-", the fixed start of the name
        // before the version and time stamp.
        EXPECT_EQ(dumps[0].rfind(CrashDumpFileName(ProgramVersion(), "").substr(0, 14), 0), 0u);
        EXPECT_GT(std::filesystem::file_size(dir / "crashes" / dumps[0]), 0u);
        const std::vector<std::string> lines = CrashLines(dir / "client.log");
        ASSERT_EQ(lines.size(), 1u) << c.command;
        // The line's text starts at offset 21, which is the log prefix plus its following space.
        EXPECT_EQ(lines[0].substr(21, 9 + c.reason.size()), "Crashed: " + c.reason) << lines[0];
        EXPECT_NE(lines[0].find(dumps[0]), std::string::npos) << lines[0];
    }
}

TEST(CrashTest, MissingCrashFolderIsReportedInTheLine) {
    test::TempDir dir;
    test::WriteFile(dir / "crashes", "a file where the folder would go");
    EXPECT_NE(test::RunProgram(test::HelperProgram("app_probe"), {"abort", dir.Path().string()}).exit_code, 0);
    const std::vector<std::string> lines = CrashLines(dir / "client.log");
    ASSERT_EQ(lines.size(), 1u);
    // A file in place of the crashes folder makes the dump fail; the line is still written, ending
    // with this text instead of a dump name.
    EXPECT_EQ(lines[0].substr(21), "Crashed: abort. The crash dump could not be written.");
}

TEST(CrashTest, CrashWhileTheLogLockIsHeldStillDumpsAndEnds) {
    test::TempDir dir;
    // The probe faults inside Log::Write with the log lock held; the process must still end with a
    // nonzero code rather than hang.
    EXPECT_NE(test::RunProgram(test::HelperProgram("app_probe"), {"fault-in-log", dir.Path().string()}).exit_code, 0);
    // One dump is still written.
    EXPECT_EQ(Names(dir / "crashes").size(), 1u);
    EXPECT_TRUE(CrashLines(dir / "client.log").empty());  // the line is dropped, not waited for
}

}  // namespace
}  // namespace quarrix::client
