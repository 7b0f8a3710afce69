// The client program itself, started as a player or the launcher would.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/options.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "test_lines.h"

namespace quarrix::client {
namespace {

// The client sits in the same folder as the helper program, under the name in
// QUARRIX_CLIENT_PROGRAM; lexically_normal folds any ".." the joined path contains.
std::filesystem::path ClientProgram() {
    return (test::HelperProgram("app_probe").parent_path() / QUARRIX_CLIENT_PROGRAM).lexically_normal();
}

// Started directly, as a player would: no launcher variables.
test::ProcessOptions Direct() {
    test::ProcessOptions options;
    // Removing both variables keeps the test runner's own environment from marking the run as
    // launched.
    options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
    return options;
}

test::ProcessResult RunClient(const std::vector<std::string>& arguments,
                              const test::ProcessOptions& options = Direct()) {
    return test::RunProgram(ClientProgram(), arguments, options);
}

TEST(ClientProgramTest, HelpIsPrintedAndExitsZero) {
    const test::ProcessResult result = RunClient({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    // Compared line by line, so the printed help and HelpText must agree exactly.
    EXPECT_EQ(test::Lines(result.out), test::Lines(HelpText()));
}

TEST(ClientProgramTest, FatalErrorsGoToTheErrorStreamWithExitCodeOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case must end with exit code 1 and exactly one error line, prefixed "QuarrixClient: ".
    const Case cases[] = {
        {{"--width", "800x"}, "Invalid number for --width"},
        {{"--width", "abc"}, "invalid stod argument"},
        {{"--local", "--profile", "p.jsonl"}, "--profile requires the multiplayer frame loop"},
        {{"--multiplayer", "--step-ms", "5"},
         "Multiplayer uses real-time session scripts; local scene/time options do not apply"},
        {{"--launcher-ticket-pipe", "0123ABCD-4567-89EF-0123-456789ABCDEF"}, "Invalid launcher handoff name"},
    };
    for (const Case& c : cases) {
        const test::ProcessResult result = RunClient(c.arguments);
        // The message is streamed only to label a failing case.
        EXPECT_EQ(result.exit_code, 1) << c.message;
        EXPECT_EQ(test::Lines(result.err), std::vector<std::string>{"QuarrixClient: " + c.message});
    }
}

TEST(ClientProgramTest, TwoRunsWithAPlayerFolderLeaveBothLogs) {
    test::TempDir dir;
    // The first run writes client.log; the second start moves it to client.previous.log and begins
    // a new client.log.
    ASSERT_EQ(RunClient({"--user-dir", dir.Path().string(), "--help"}).exit_code, 0);
    ASSERT_EQ(RunClient({"--user-dir", dir.Path().string(), "--local", "--profile", "p.jsonl"}).exit_code, 1);
    const std::vector<std::string> previous = test::Lines(test::ReadFile(dir / "client.previous.log"));
    const std::vector<std::string> current = test::Lines(test::ReadFile(dir / "client.log"));
    ASSERT_EQ(previous.size(), 31u);
    // The help run's log holds a start line and then the help text.
    EXPECT_NE(previous[0].find(" started. Installation: "), std::string::npos);
    EXPECT_EQ(previous[1], "Quarrix");  // the help text lands in the log
    ASSERT_EQ(current.size(), 3u);
    EXPECT_NE(current[0].find(" started. Installation: "), std::string::npos);
    // Each log line has a 20-character prefix before its text; substr(20) skips it, leaving the
    // space that follows.
    EXPECT_EQ(current[1].substr(20), " Fatal error: --profile requires the multiplayer frame loop");
    // Standard error shares the log file.
    EXPECT_EQ(current[2], "QuarrixClient: --profile requires the multiplayer frame loop");
}

TEST(ClientProgramTest, TicketFromStandardInputNeverReachesTheLog) {
    test::TempDir dir;
    test::ProcessOptions options = Direct();
    // The ticket ends with a bare newline; the second run below sends CRLF and must be refused.
    options.standard_input = "QXabcdefghijklmnopqrstu_\n";
    EXPECT_EQ(RunClient({"--user-dir", dir.Path().string(), "--launcher-ticket-stdin", "--help"}, options).exit_code, 0);
    // Only a prefix of the ticket is searched for, so a partly written ticket would also be
    // caught.
    EXPECT_EQ(test::ReadFile(dir / "client.log").find("QXabcdefghij"), std::string::npos);

    options.standard_input = "QXabcdefghijklmnopqrstu_\r\n";
    // No --user-dir here: the refusal is checked on standard error only.
    const test::ProcessResult refused = RunClient({"--launcher-ticket-stdin", "--help"}, options);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(test::Lines(refused.err),
              std::vector<std::string>{"QuarrixClient: Invalid launcher ticket handoff; relaunch from Quarrix3"});
}

// A copy of the client installed in a launcher's layout.
struct LauncherLayout {
    test::TempDir root;
    std::filesystem::path client;

    LauncherLayout() {
        // A fake launcher named Quarrix.exe at the root, with the client copied into
        // versions/1.0.235; in the tests below this layout makes a direct start hand over to the
        // launcher.
        std::filesystem::copy_file(test::HelperProgram("fake_launcher"), root / "Quarrix.exe");
        const std::filesystem::path versions = root / "versions" / "1.0.235";
        std::filesystem::create_directories(versions);
        client = versions / ClientProgram().filename();
        std::filesystem::copy_file(ClientProgram(), client);
    }

    // The arguments the fake launcher recorded, once it has run (it writes
    // the record whole; a busy machine may take long to start it).
    std::optional<std::vector<std::string>> LauncherArguments() const {
        const std::filesystem::path record = root / "launcher-args.txt";
        // Polls every 50 ms for up to 120 s and gives nullopt if the record never appears.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!std::filesystem::exists(record)) return std::nullopt;
        std::vector<std::string> arguments;
        for (const std::string& hex : test::Lines(test::ReadFile(record))) {
            std::string bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            arguments.push_back(bytes);
        }
        return arguments;
    }
};

TEST(ClientProgramTest, DirectStartIsHandedToTheLauncherWithItsArgumentsIntact) {
    LauncherLayout layout;
    test::TempDir player;
    // Chosen to test quoting: spaces, an empty string, embedded quotes, a trailing backslash and a
    // non-ASCII letter.
    const std::vector<std::string> arguments = {"--user-dir", player.Path().string(), "--name", "two words",
                                                "", "say \"hi\"", "C:\\My Games\\", "é"};
    const test::ProcessResult result = test::RunProgram(layout.client, arguments, Direct());
    // The direct start ends with exit code 0 once it has handed over.
    EXPECT_EQ(result.exit_code, 0);
    const auto received = layout.LauncherArguments();
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, arguments);
    // Nothing else was initialised: no log in the player folder.
    EXPECT_FALSE(std::filesystem::exists(player / "client.log"));
}

TEST(ClientProgramTest, StartedByTheLauncherTheClientRunsItself) {
    LauncherLayout layout;
    test::ProcessOptions options = Direct();
    // An empty value still marks the start as launched, so the client runs itself and never starts
    // the fake launcher.
    options.set_env["QUARRIX_LAUNCHER"] = "";  // existence counts, not the value
    const test::ProcessResult result = test::RunProgram(layout.client, {"--help"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(test::Lines(result.out).front(), "Quarrix");
    // No record file means the fake launcher never ran.
    EXPECT_FALSE(std::filesystem::exists(layout.root / "launcher-args.txt"));
}

}  // namespace
}  // namespace quarrix::client
