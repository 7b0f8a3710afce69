/*
 * Checks CommandDialogue, which registers commands with argument bounds, a usage text and a
 * handler, splits each line into arguments and answers with a reply string. Built-in hello, debug
 * and help sit beside the commands the tests add. Lines come either straight through Execute or
 * from a text-entry prompt that OpenPrompt shows and HandleInput feeds; a submitted line's answer
 * is kept in Reply. Key bindings loaded per vehicle kind decide which keys can open the prompt.
 */
#include "ui/command_dialogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "input/keymap_fixture.h"
#include "support/temp_dir.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Key;
using test::Typed;

// Looks up the dialogue's stored messages by id, so the expected replies match whatever text those
// ids hold.
std::string Text(std::uint32_t id) { return ProtectedTextString(id); }

// The dialogue with "echo" (0..3 arguments), which answers the argument count
// and the arguments joined by '|'.
class CommandDialogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Accepts 0 to 3 arguments. For example, "echo a  b\tc" splits on runs of spaces and tabs
        // and answers "3:a|b|c".
        dialogue_.AddCommand("echo", 0, 3, "echo [words]", [](const CommandDialogue::Arguments& arguments) {
            std::string reply = std::to_string(arguments.size()) + ":";
            for (std::size_t i = 0; i < arguments.size(); ++i) reply += (i == 0 ? "" : "|") + arguments[i];
            return reply;
        });
    }

    CommandDialogue dialogue_;
};

TEST_F(CommandDialogueTest, LinesAndTheirReplies) {
    const struct {
        std::string line;
        std::string reply;
    } cases[] = {
        {"hello", "Hello."},
        {"  hello  ", "Hello."},
        {"\t\vhello\r\n", "Hello."},
        {"hello x", Text(225) + "hello"},
        {"debug", Text(224) + Text(215)},
        {"debug a b", Text(225) + Text(215)},
        {"debug HITBOX", Text(217)},
        {"help", "Commands: debug hello help echo"},
        {"help help", "Usage: " + Text(219)},
        {"help echo", "Usage: echo [words]"},
        {"help nosuch", Text(220) + "nosuch\""},
        {"Hello", Text(220) + "Hello\""},
        {"", Text(220) + "\""},
        {" \t ", Text(220) + "\""},
        {"echo", "0:"},
        {"echo a  b\tc", "3:a|b|c"},
        {"echo \"two words\" c", "2:two words|c"},
        {"echo \"say \\\"hi\\\"\"", "1:say \"hi\""},
        {"echo \"a\\\\b\" \"\\x\"", "2:a\\b|x"},
        {"echo \"\"", "1:"},
        {"echo \"a\"b", "2:a|b"},
        {"echo \"a\"\"b\"", "2:a|b"},
        {"echo a\"b", "1:a\"b"},
        {"echo a b c d", Text(225) + "echo [words]"},
        {"echo \"open", Text(223) + "1."},
        {"echo a \"open", Text(223) + "2."},
        {"echo a \"ends in \\", Text(223) + "2."},
        {"debug \"hitbox", Text(223) + "1."},
        {"echo " + std::string(506, 'x'), "1:" + std::string(506, 'x')},  // 511 bytes
        {"echo " + std::string(507, 'x'), Text(222)},                      // 512 bytes
    };
    for (const auto& row : cases) EXPECT_EQ(dialogue_.Execute(row.line), row.reply) << row.line;
    // No line above turned hitboxes on; "debug HITBOX" does not match the lower-case name.
    EXPECT_FALSE(dialogue_.ShowHitboxes());
}

TEST_F(CommandDialogueTest, DebugTogglesItsViews) {
    // Each debug call flips its view and reports the new state, and a quoted view name works the
    // same.
    EXPECT_EQ(dialogue_.Execute("debug hitbox"), Text(216) + "ON");
    EXPECT_TRUE(dialogue_.ShowHitboxes());
    EXPECT_EQ(dialogue_.Execute("debug physics"), Text(218) + "ON");
    EXPECT_EQ(dialogue_.Execute("debug hitbox"), Text(216) + "OFF");
    EXPECT_FALSE(dialogue_.ShowHitboxes());
    EXPECT_TRUE(dialogue_.ShowPhysics());
    EXPECT_EQ(dialogue_.Execute("debug \"physics\""), Text(218) + "OFF");
    EXPECT_FALSE(dialogue_.ShowPhysics());
}

TEST_F(CommandDialogueTest, RefusedRegistrations) {
    const auto ok = [](const CommandDialogue::Arguments&) { return std::string(); };
    const struct {
        std::string name;
        std::uint32_t min;
        std::uint32_t max;
        CommandDialogue::Handler handler;
    } cases[] = {
        {"", 0, 0, ok},          {"two words", 0, 0, ok}, {"tab\there", 0, 0, ok}, {"cr\r", 0, 0, ok},
        {"lf\n", 0, 0, ok},      {"quo\"te", 0, 0, ok},   {"help", 0, 0, ok},      {"echo", 0, 0, ok},
        {"backwards", 2, 1, ok}, {"nohandler", 0, 1, {}},
    };
    for (const auto& row : cases) {
        try {
            dialogue_.AddCommand(row.name, row.min, row.max, "usage", row.handler);
            ADD_FAILURE() << row.name;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), Text(221) + row.name);
        }
    }
    // The refusals added nothing: only debug, hello, help and echo remain.
    EXPECT_EQ(dialogue_.Commands().size(), 4u);
    dialogue_.AddCommand("Help", 1, 1, "Help x", ok);  // names are case-sensitive
    EXPECT_TRUE(dialogue_.HasCommand("Help"));
    EXPECT_FALSE(dialogue_.HasCommand("hel"));
}

TEST_F(CommandDialogueTest, HandlerExceptionsReachTheCaller) {
    dialogue_.AddCommand("boom", 0, 0, "boom", [](const CommandDialogue::Arguments&) -> std::string {
        throw std::runtime_error("handler failed");
    });
    EXPECT_THROW(dialogue_.Execute("boom"), std::runtime_error);
}

TEST_F(CommandDialogueTest, PromptRunsSubmittedLinesAndCancels) {
    // With the prompt closed, typed input is ignored.
    EXPECT_EQ(dialogue_.HandleInput(Typed("x")), kTextEntryIgnored);
    dialogue_.OpenPrompt();
    const TextEntryDialog& prompt = dialogue_.Prompt();
    ASSERT_TRUE(prompt.IsOpen());
    EXPECT_EQ(prompt.Title(), Text(226));
    EXPECT_EQ((std::vector<std::int32_t>{prompt.X(), prompt.Y(), prompt.Width(), prompt.Height()}),
              (std::vector<std::int32_t>{100, 100, 140, 100}));
    EXPECT_EQ(prompt.MaxLength(), 80u);
    EXPECT_FALSE(prompt.Password());

    EXPECT_EQ(dialogue_.HandleInput(Typed("echo \"a b\"")), kTextEntryChanged);
    // Enter runs the typed line, closes the prompt, clears its text and keeps the answer in Reply.
    EXPECT_EQ(dialogue_.HandleInput(Key("enter")), kTextEntrySubmitted);
    EXPECT_FALSE(prompt.IsOpen());
    EXPECT_TRUE(prompt.Text().empty());
    EXPECT_EQ(dialogue_.Reply(), "1:a b");

    dialogue_.OpenPrompt();
    // Opening the prompt clears the previous reply.
    EXPECT_EQ(dialogue_.Reply(), "");
    dialogue_.HandleInput(Typed("hello"));
    dialogue_.OpenPrompt();  // already open: nothing changes
    EXPECT_EQ(prompt.Text(), "hello");
    // Escape closes the prompt without running the line, so Reply stays empty.
    EXPECT_EQ(dialogue_.HandleInput(Key("escape")), kTextEntryCancelled);
    EXPECT_FALSE(prompt.IsOpen());
    EXPECT_EQ(dialogue_.Reply(), "");

    dialogue_.OpenPrompt();
    EXPECT_EQ(dialogue_.HandleInput(Key("enter")), kTextEntrySubmitted);  // an empty line runs too
    EXPECT_EQ(dialogue_.Reply(), Text(220) + "\"");
}

TEST(CommandDialogueKeysTest, OnlyThePromptKeyOpensThePrompt) {
    quarrix::test::TempDir folder;
    quarrix::test::WriteKeymapFolder(folder.Path(),
                                     {quarrix::test::BindLine("q", "quit"), quarrix::test::BindLine("f2", "command_dialogue"),
                                      quarrix::test::AxisLine("w", "moving_forward", "absolute", 1.0f)},
                                     {quarrix::test::BindLine("x", "tank_only")}, {});
    CommandDialogue dialogue;
    ReloadKeyBindings(dialogue, folder.Path(), kVehicleTank);
    std::vector<std::string> targets;
    for (const InputBinding& binding : dialogue.Bindings().Bindings()) targets.push_back(binding.target);
    // Only bindings that target the command dialogue keep their target; the fifth entry is the
    // added ctrl-end binding.
    EXPECT_THAT(targets, testing::ElementsAre("", "command_dialogue", "", "", "command_dialogue"));  // + ctrl-end

    EXPECT_FALSE(dialogue.HandleKey("q", true, false, 10, true));
    EXPECT_FALSE(dialogue.HandleKey("q", false, false, 11, true));
    EXPECT_FALSE(dialogue.HandleKey("f2", true, false, 12, false));  // may not open
    EXPECT_FALSE(dialogue.Prompt().IsOpen());
    EXPECT_FALSE(dialogue.HandleKey("f2", true, true, 13, true));  // auto-repeat
    dialogue.HandleKey("f2", false, false, 14, true);

    dialogue.OpenPrompt();
    dialogue.HandleInput(Typed("hello"));
    dialogue.HandleInput(Key("enter"));
    EXPECT_EQ(dialogue.Reply(), "Hello.");
    EXPECT_FALSE(dialogue.HandleKey("ctrl", true, false, 20, true));
    // Ctrl held, then end pressed, opens the prompt and clears the last reply.
    EXPECT_TRUE(dialogue.HandleKey("end", true, false, 21, true));
    EXPECT_TRUE(dialogue.Prompt().IsOpen());
    EXPECT_EQ(dialogue.Reply(), "");
    EXPECT_FALSE(dialogue.HandleKey("f2", true, false, 22, true));  // the prompt is already open

    // Releasing at time 23 drops all held keys and queued commands, and a later key at time 5
    // throws because time may not go back.
    dialogue.ReleaseKeys(23);
    EXPECT_TRUE(dialogue.Bindings().HeldKeys().empty());
    EXPECT_TRUE(dialogue.Bindings().TakeCommands().empty());
    EXPECT_THROW(dialogue.HandleKey("f3", true, false, 5, true), std::runtime_error);  // time went back

    // Another vehicle kind reads its own file; a missing folder fails as the
    // mapper's loading does.
    ReloadKeyBindings(dialogue, folder.Path(), kVehicleScout);
    // The three lines of the shared file plus the ctrl-end binding; the tank-only line is not read
    // for a scout.
    EXPECT_EQ(dialogue.Bindings().Bindings().size(), 4u);
    EXPECT_THROW(ReloadKeyBindings(dialogue, folder.Path() / "missing", kVehicleTank), std::runtime_error);
}

}  // namespace
}  // namespace quarrix::client::ui
