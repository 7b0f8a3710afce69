// The session script: loading its rows, each command's effect and failure,
// the rows' schedule on the frame clock and their trace lines.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/session_script.h"
#include "app/session_script_commands.h"
#include "base/json_string.h"
#include "base/protected_text.h"
#include "game_run_rig.h"
#include "support/temp_dir.h"
#include "test_lines.h"

namespace quarrix::test {
namespace {

using client::ProtectedTextString;

enum class Failure { Runtime, InvalidArgument, OutOfRange };

struct FailedRow {
    Failure kind;
    std::string text;
};

// The failure a call throws, by kind and text.
template <typename Call>
std::optional<FailedRow> FailureOf(Call&& call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return FailedRow{Failure::InvalidArgument, error.what()};
    } catch (const std::out_of_range& error) {
        return FailedRow{Failure::OutOfRange, error.what()};
    } catch (const std::runtime_error& error) {
        return FailedRow{Failure::Runtime, error.what()};
    }
    return std::nullopt;
}

std::filesystem::path WriteScript(const TempDir& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Loading takes every line as a row unless it is blank or starts with "#", and returns the rows in
// file order; the first bad row stops the load with a std::runtime_error.
TEST(SessionScriptTest, LoadingKeepsRowsInOrderAndFailsWithTheTextAndLineOfTheFirstBadRow) {
    TempDir folder;
    // An empty path gives an empty script rather than a failure, so a run without a script needs
    // no special case.
    EXPECT_TRUE(client::LoadSessionScript({}).empty());
    // Blank lines and "#" lines make no rows, so a file holding only comments loads as an empty
    // script.
    EXPECT_TRUE(client::LoadSessionScript(WriteScript(folder, "c.txt", "# only\n\n#comments\n")).empty());

    // Carriage returns, leading spaces or tabs before the time, and a tab between time and command
    // are all accepted; the blank and comment lines are skipped and do not shift later rows.
    const std::vector<client::SessionScriptEntry> rows = client::LoadSessionScript(
        WriteScript(folder, "ok.txt",
                    "# a match\r\n0 team 1\r\n  0\tspawn auto 0\r\n\r\n1500 controls 0 1 0 0 0 0 0\n\t+2000 quit\n"));
    // Six lines of text give four rows: the comment line and the empty CRLF line are dropped.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].time, 0u);
    EXPECT_EQ(rows[0].command, "team 1");
    EXPECT_EQ(rows[1].command, "spawn auto 0");
    EXPECT_EQ(rows[2].time, 1500u);
    EXPECT_EQ(rows[2].command, "controls 0 1 0 0 0 0 0");
    EXPECT_EQ(rows[3].time, 2000u);  // a "+" as the stream reads numbers
    EXPECT_EQ(rows[3].command, "quit");

    // Rows the loader rejects, with the message each must carry; some messages end in the number
    // of the bad line, counted from one over every line of the file, blank and comment lines
    // included.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"0 team 1\n# fine\n  # not a comment\n", ProtectedTextString(228) + "3"},
        {"\n\nsoon team 1\n", ProtectedTextString(228) + "3"},
        {"-5 team 1\n", ProtectedTextString(228) + "1"},
        {"+ 5 team 1\n", ProtectedTextString(228) + "1"},
        {"+-5 team 1\n", ProtectedTextString(228) + "1"},
        {"99999999999999999999999 quit\n", ProtectedTextString(228) + "1"},
        {"0 team 1\n100   \n", ProtectedTextString(229)},
        {"200 team 1\n100 quit\n", ProtectedTextString(229)},
    };
    // Every case rewrites the same bad.txt, so each load sees only its own text.
    for (const auto& c : cases) {
        const std::filesystem::path path = WriteScript(folder, "bad.txt", c.text);
        const auto failure = FailureOf([&] { client::LoadSessionScript(path); });
        ASSERT_TRUE(failure.has_value()) << c.text;
        // Every load failure, whatever its cause, is a std::runtime_error.
        EXPECT_EQ(failure->kind, Failure::Runtime) << c.text;
        EXPECT_EQ(failure->text, c.message) << c.text;
    }
    // A missing file fails with a message of its own, not the bad-row one.
    const auto missing = FailureOf([&] { client::LoadSessionScript(folder / "missing.txt"); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->text, ProtectedTextString(227));
}

// Each bad row must throw before it changes the trace; rows whose numbers are read with std::stoi
// or std::stof pass the standard library's exception up unchanged, so its kind and text are what
// the test sees.
TEST(SessionScriptTest, MalformedRowsFailWithTheirCommandsTextsAndLeaveNoTraceLine) {
    GameRunRig rig;
    rig.options.trace_path = rig.folder / "trace.jsonl";
    rig.Start();
    client::GameScreen& screen = rig.Screen();

    const struct {
        const char* row;
        Failure kind;
        std::string text;
    } cases[] = {
        {"team", Failure::Runtime, ProtectedTextString(245)},
        {"team 3", Failure::Runtime, ProtectedTextString(245)},
        {"spawn auto 2", Failure::Runtime, ProtectedTextString(246)},
        {"spawn auto", Failure::Runtime, ProtectedTextString(246)},
        {"spawn pad 0", Failure::InvalidArgument, "invalid stoi argument"},
        {"spawn 99999999999 0", Failure::OutOfRange, "stoi argument out of range"},
        {"controls 1 0 0 0 0 0", Failure::Runtime, ProtectedTextString(247)},
        {"fire 7 1", Failure::Runtime, ProtectedTextString(248)},
        {"fire 22 1", Failure::Runtime, ProtectedTextString(248)},
        {"fire 8", Failure::Runtime, ProtectedTextString(248)},
        {"target player Nobody", Failure::Runtime, ProtectedTextString(249) + "Nobody"},
        {"target someone", Failure::InvalidArgument, "invalid stoi argument"},
        {"target -99999999999", Failure::OutOfRange, "stoi argument out of range"},
        {"pointer 10", Failure::Runtime, ProtectedTextString(250)},
        {"mouse 1 2", Failure::Runtime, ProtectedTextString(251)},
        {"key a", Failure::Runtime, ProtectedTextString(253)},
        {"key", Failure::Runtime, ProtectedTextString(253)},
        {"shadows 4", Failure::Runtime, ProtectedTextString(254)},
        {"skybox On", Failure::Runtime, ProtectedTextString(255)},
        {"view north 0 0 0 0 0", Failure::InvalidArgument, "invalid stof argument"},
        {"view 1e99 0 0 0 0 0", Failure::OutOfRange, "stof argument out of range"},
        {"view 1 2 3 4 5", Failure::Runtime, ProtectedTextString(257)},
        {"jump 1", Failure::Runtime, ProtectedTextString(258) + "jump"},
        {"", Failure::Runtime, ProtectedTextString(258)},
    };
    for (const auto& c : cases) {
        // All rows are run at script time 5; the time only appears in trace lines, which none of
        // these rows may write.
        const auto failure = FailureOf([&] { client::ExecuteScriptCommand(screen, c.row, 5); });
        ASSERT_TRUE(failure.has_value()) << c.row;
        EXPECT_EQ(failure->kind, c.kind) << c.row;
        EXPECT_EQ(failure->text, c.text) << c.row;
    }
    // In the game view typed text needs an open text field.
    screen.lobby_mode = 0;
    const auto typed = FailureOf([&] { client::ExecuteScriptCommand(screen, "text hello", 5); });
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->text, ProtectedTextString(252));
    // Flushed first, so that any line the failing rows had buffered would be in the file when it
    // is read.
    screen.trace->flush();
    // No line carries a "command" member, so not one of the failed rows was traced.
    EXPECT_EQ(ReadFile(rig.folder / "trace.jsonl").find("\"command\""), std::string::npos);
}

TEST(SessionScriptTest, RowsSetTheGameScreenAndEachLeavesOneTraceLineWithoutTypedText) {
    GameRunRig rig;
    rig.options.trace_path = rig.folder / "trace.jsonl";
    rig.Start();
    client::GameScreen& screen = rig.Screen();
    // The slot is preset so that its value after the rows shows that neither the controls row nor
    // the fire row writes it.
    screen.scripted_values[9] = 0.25f;

    const std::vector<std::string> rows = {"team 2",
                                           "spawn auto 1",
                                           "controls 1 0.5 -0.5 0.75 0.1 0.2 1",
                                           "fire 8 1",
                                           "shadows 3",
                                           "skybox off",
                                           "view 100 200 300 110 210 290",
                                           "target 0",
                                           "map",
                                           "map",
                                           "chat hello team",
                                           "quit"};
    // Every row runs at time 40, so each trace line from this loop carries "time":40.
    for (const std::string& row : rows) client::ExecuteScriptCommand(screen, row, 40);

    EXPECT_EQ(screen.requested_team, 2);
    // The team row only records the request; sending it is left to a later frame.
    EXPECT_FALSE(screen.team_request_sent);
    EXPECT_EQ(screen.spawn_unit, 1);
    EXPECT_TRUE(screen.spawn_pending);
    EXPECT_TRUE(screen.scripted_controls);
    const client::ControlState expected = {0.0f, -1.0f, 0.5f, 0.5f, 1.0f, 0.75f, 0.1f, 0.2f, 1.0f, 0.25f};
    EXPECT_EQ(screen.scripted_values, expected);
    EXPECT_EQ(screen.preferences->settings.shadows, 3);
    EXPECT_EQ(screen.menu_settings.shadows, 3);
    EXPECT_FALSE(screen.preferences->settings.skybox);
    ASSERT_TRUE(screen.script_view.has_value());
    // The two "map" rows leave the map not shown, and both still count as rows in the trace.
    EXPECT_FALSE(screen.tactical_map_shown);
    EXPECT_TRUE(screen.quit);
    client::ExecuteScriptCommand(screen, "view follow", 41);
    EXPECT_FALSE(screen.script_view.has_value());

    // Typed text goes to the open command prompt, never into the trace.
    screen.command_dialogue->OpenPrompt();
    client::ExecuteScriptCommand(screen, "text secret words", 42);
    screen.trace->flush();
    const std::vector<std::string> lines = Lines(ReadFile(rig.folder / "trace.jsonl"));
    std::vector<std::string> logged;
    for (const std::string& line : lines) {
        if (line.find("\"command\"") != std::string::npos) logged.push_back(line);
    }
    // Twelve rows from the loop, plus "view follow" and "text", make fourteen traced lines; the
    // duplicate "map" rows each keep their own line.
    ASSERT_EQ(logged.size(), rows.size() + 2);
    EXPECT_EQ(logged[0], "{\"time\":40,\"command\":\"team 2\"}");
    // The text row's line holds a fixed message in place of the typed words.
    EXPECT_EQ(logged.back(), "{\"time\":42,\"command\":" + client::JsonString(ProtectedTextString(259)) + "}");
    // The typed words appear nowhere in the file, not only not in the command lines.
    EXPECT_EQ(ReadFile(rig.folder / "trace.jsonl").find("secret"), std::string::npos);
}

// All rows up to and including a snapshot row run in one frame; rows after it wait until the
// snapshot file has been written.
TEST(SessionScriptTest, RowsDueTogetherRunInOrderAndASnapshotHoldsTheRestUntilItIsWritten) {
    GameRunRig rig;
    const std::filesystem::path shot = rig.folder / "shots" / "shot.png";
    rig.options.session_script_path =
        WriteScript(rig.folder, "script.txt", "0 team 1\n0 snapshot " + shot.string() + "\n0 quit\n60000 team 2\n");
    rig.Start();
    ASSERT_TRUE(rig.Step());
    client::GameScreen& screen = rig.Screen();
    EXPECT_EQ(screen.requested_team, 1);
    // Index 2 is the quit row, held back by the pending snapshot though its time of 0 has already
    // come.
    EXPECT_EQ(screen.script->next, 2u);
    EXPECT_FALSE(screen.quit);
    // The snapshot of the first frame is written; the quit row runs in the
    // next frame, which is completed and ends the run.
    EXPECT_FALSE(screen.snapshot.has_value());
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_FALSE(rig.Step());
    // The quit row ran, and the row at 60000 never did, since the run ended first.
    EXPECT_EQ(screen.script->next, 3u);
    EXPECT_EQ(screen.frame_counter, 2u);
}

}  // namespace
}  // namespace quarrix::test
