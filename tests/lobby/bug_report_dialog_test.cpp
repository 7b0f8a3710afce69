/*
 * Drives BugReportDialog through HandleInput with synthetic key, text, pointer, button and focus
 * events. After each event it checks the returned code and the public fields the dialog updates:
 * description, message, category, the list's highlighted row and fold state, open and focused.
 * Steps inside a test share one dialog, so each expectation depends on the rows before it. The
 * last test covers BreakTextLines, which wraps text into fixed-width rows.
 */
#include "lobby/bug_report_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Button;
using test::Focus;
using test::Key;
using test::Pointer;
using test::Typed;

TEST(BugReportDialog, TypingDeletingAndSending) {
    BugReportDialog dialog;
    // Before Open, any input answers kBugReportClosed; Open then resets category to 0 but leaves
    // server as it was.
    EXPECT_EQ(dialog.HandleInput(Typed("x")), kBugReportClosed);
    dialog.category = 3;
    dialog.server = "game.example:2627";
    dialog.Open();
    EXPECT_EQ(dialog.category, 0);
    EXPECT_EQ(dialog.server, "game.example:2627");  // the context stays for the game loop to fill

    struct Step {
        UiInput event;
        std::int32_t result;
        std::string description;
        std::string message;
    };
    const std::string screenshot_needed = "Could not capture screen. Trying again...";
    // Each row holds the event, the expected code, and the description and message afterwards.
    // Enter on an empty description only shows a prompt. Typed control, non-ASCII and tab bytes
    // are all dropped, but clearing the message still counts as a change. Enter, or a click at
    // (337, 376), with no screenshotPath sets the retry message; the repeated Enter, F1 and a
    // click on empty space change nothing.
    const Step steps[] = {
        {Key("enter"), kBugReportHandled, "", "Describe the problem before sending."},
        {Key("backspace"), kBugReportHandled, "", "Describe the problem before sending."},  // nothing to delete
        {Typed("\x01\xE9\t"), kBugReportChanged, "", ""},  // all dropped, the message still cleared
        {Typed("It \"crashed\" \\ at 5"), kBugReportChanged, "It \"crashed\" \\ at 5", ""},
        {Key("delete"), kBugReportChanged, "It \"crashed\" \\ at ", ""},
        {Key("enter"), kBugReportChanged, "It \"crashed\" \\ at ", screenshot_needed},              // no capture yet
        {Key("enter", true, true), kBugReportHandled, "It \"crashed\" \\ at ", screenshot_needed},  // held: no send
        {Key("f1"), kBugReportHandled, "It \"crashed\" \\ at ", screenshot_needed},
        {Button(true, 300, 300), kBugReportHandled, "It \"crashed\" \\ at ", screenshot_needed},  // nowhere
        {Button(true, 337, 376), kBugReportChanged, "It \"crashed\" \\ at ", screenshot_needed},  // Send, no capture
    };
    for (const Step& step : steps) {
        EXPECT_EQ(dialog.HandleInput(step.event), step.result) << step.event.key_name << step.event.text;
        EXPECT_EQ(dialog.description, step.description);
        EXPECT_EQ(dialog.message, step.message);
    }
    dialog.screenshotPath = "BugReports/bug-1.png";
    // With a screenshot path set, Enter sends and clears the message; a click at (439, 406) sends
    // as well.
    EXPECT_EQ(dialog.HandleInput(Key("enter")), kBugReportSend);
    EXPECT_EQ(dialog.message, "");
    EXPECT_EQ(dialog.HandleInput(Button(true, 439, 406)), kBugReportSend);

    // While sending only focus changes count.
    dialog.sending = true;
    for (const UiInput& event : {Typed("abc"), Key("escape"), Button(true, 500, 390), Key("tab")}) {
        EXPECT_EQ(dialog.HandleInput(event), kBugReportHandled);
    }
    // The busy dialog left the text, the open state and the folded list untouched.
    EXPECT_EQ(dialog.description, "It \"crashed\" \\ at ");
    EXPECT_TRUE(dialog.open);
    EXPECT_FALSE(dialog.listOpen);
    EXPECT_EQ(dialog.HandleInput(Focus(false)), kBugReportHandled);
    EXPECT_FALSE(dialog.focused);
    dialog.sending = false;
    EXPECT_EQ(dialog.HandleInput(Typed("x")), kBugReportHandled);  // no focus: swallowed
    dialog.HandleInput(Focus(true));

    // The description stops at 1200 bytes and still answers 2.
    dialog.description = std::string(1195, 'a');
    // Of the 10 typed bytes only 5 fit after 1195, giving 1200; typing "z" at the cap still
    // answers Changed.
    EXPECT_EQ(dialog.HandleInput(Typed("0123456789")), kBugReportChanged);
    EXPECT_EQ(dialog.description, std::string(1195, 'a') + "01234");
    EXPECT_EQ(dialog.HandleInput(Typed("z")), kBugReportChanged);
    EXPECT_EQ(dialog.description.size(), kMaxBugDescription);

    // Cancel closes and empties; the category survives.
    dialog.category = 4;
    // The click at (542, 406) cancels, clearing the description and screenshot path, while
    // category 4 keeps its name.
    EXPECT_EQ(dialog.HandleInput(Button(true, 542, 406)), kBugReportCancelled);
    EXPECT_FALSE(dialog.open);
    EXPECT_EQ(dialog.description, "");
    EXPECT_TRUE(dialog.screenshotPath.empty());
    EXPECT_EQ(dialog.CategoryName(), "interface");
    dialog.Open();
    // Escape with the list folded cancels the whole dialog.
    EXPECT_EQ(dialog.HandleInput(Key("escape")), kBugReportCancelled);
}

TEST(BugReportDialog, CategoryList) {
    BugReportDialog dialog;
    dialog.Open();
    // Clicking the closed box unfolds the list with the chosen category highlighted.
    EXPECT_EQ(dialog.HandleInput(Button(true, 107, 117)), kBugReportHandled);  // the box's corner
    EXPECT_TRUE(dialog.listOpen);
    struct Step {
        UiInput event;
        std::int32_t highlighted;
        std::int32_t category;
        bool listOpen;
    };
    // The list has six rows, 0 to 5, and the highlight wraps at both ends. Pointer moves set the
    // highlight from y alone: 146 is row 0, 194 row 2, 290 row 5, and 300 lies outside. Enter or a
    // click on a row chooses it and folds the list. Down or Tab on the folded box unfolds at the
    // chosen category, discarding the old highlight, and a click outside or Escape only folds.
    const Step steps[] = {
        {Key("up"), 5, 0, true},          // wraps from the first row
        {Key("down"), 0, 0, true},        // and back
        {Pointer(200, 290), 5, 0, true},  // the list's last pixel row is row 5
        {Pointer(200, 146), 0, 0, true},  // its first is row 0
        {Pointer(200, 300), 0, 0, true},  // outside: nothing
        {Pointer(200, 146 + 24 * 2), 2, 0, true},
        {Key("enter"), 2, 2, false},
        {Key("down"), 2, 2, true},              // unfolds at the chosen category
        {Key("down", true, true), 3, 2, true},  // repeats count in the list
        {Button(true, 600, 200), 3, 2, false},  // a click outside folds without choosing
        {Key("tab"), 2, 2, true},
        {Button(true, 300, 146 + 24 * 5 + 1), 2, 5, false},
        {Key("tab"), 5, 5, true},
        {Key("escape"), 5, 5, false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(dialog.HandleInput(step.event), kBugReportHandled);
        EXPECT_EQ(dialog.highlighted, step.highlighted) << step.event.key_name << step.event.y;
        EXPECT_EQ(dialog.category, step.category) << step.event.key_name << step.event.y;
        EXPECT_EQ(dialog.listOpen, step.listOpen) << step.event.key_name << step.event.y;
    }
    // Category 5 is named "other".
    EXPECT_EQ(dialog.CategoryName(), "other");
    EXPECT_TRUE(dialog.open);  // the escape only folded the list
}

TEST(BugReportDialog, BreakTextLines) {
    struct Case {
        std::string text;
        std::size_t width;
        std::vector<std::string> lines;
    };
    // A newline ends a row and a trailing one yields an empty last row, so empty text still gives
    // one row; longer runs are cut hard at the width.
    const Case cases[] = {
        {"", 65, {""}},
        {"abc", 2, {"ab", "c"}},
        {"abcd", 2, {"ab", "cd"}},
        {"ab\ncd", 65, {"ab", "cd"}},
        {"ab\n", 65, {"ab", ""}},
        {"ab\n", 2, {"ab", ""}},
        {"\n\n", 65, {"", "", ""}},
        {std::string(800, 'x'), 65, std::vector<std::string>(12, std::string(65, 'x'))},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.lines;
        // 800 bytes at width 65 give 12 full rows (780 bytes) plus one row of 20, which is added
        // here.
        if (c.text.size() == 800) expected.push_back(std::string(20, 'x'));  // 13 lines
        EXPECT_EQ(BreakTextLines(c.text, c.width), expected) << c.text.size();
    }
}

}  // namespace
}  // namespace quarrix::client::ui
