// The game run's own commands.

#include "app/game_commands.h"

#include <gtest/gtest.h>

namespace quarrix::client {
namespace {

// Only "/bug" alone counts, in any letter case and with spaces or tabs around it; an inner space,
// trailing words, an extra letter or slash, or non-ASCII bytes do not.
TEST(GameCommands, OnlyTheBugWordAloneIsABugReport) {
    struct Case {
        const char* text;
        bool bug;
    };
    const Case cases[] = {
        {"/bug", true},   {"/BuG\t", true}, {"  /bug  ", true}, {"\t/Bug", true},
        {"", false},      {" \t ", false},  {"/ bug", false},   {"/bug now", false},
        {"/bugs", false}, {"bug", false},   {"//bug", false},   {"/b\xc3\xbcg", false},
    };
    // The quotes around the text on failure keep leading and trailing whitespace visible.
    for (const Case& c : cases) EXPECT_EQ(IsBugReportCommand(c.text), c.bug) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quarrix::client
