/*
 * Checks the chat panel. HandleInput opens, edits, sends and cancels an input line and moves the
 * log's scrollbar, while Draw lays out wrapped, per-character coloured message lines, the input
 * line with its prompt and blinking caret, and optional side bars on a canvas. Input and drawing
 * share one state: a wheel or scrollbar action stops the panel following the newest line, and a
 * new or changed newest line at the next Draw, like Reset, brings following back. The drawing
 * tests load a data folder holding one font and compare pixels against the demo glyphs, each cell
 * 6 wide and 10 high.
 */
#include "ui/message_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/demo_data/interface_pictures.h"
#include "ui/canvas.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Button;
using test::Focus;
using test::Key;
using test::Pointer;
using test::Typed;
using test::Wheel;

// The panel {20, 10, 219, 109} with its scrollbar {205, 13, 214, 100}: 30 log
// columns, 9 rows while the input line is closed.
MessagePanel MakePanel() {
    // Text rows start at y 13; 30 six-pixel columns from x 23 end at 203, just before the
    // scrollbar at 205.
    MessagePanel panel;
    panel.rect = {20, 10, 219, 109};
    panel.scrollbar.rect = {205, 13, 214, 100};
    return panel;
}

std::vector<MessageLine> NumberedLines(int count) {
    std::vector<MessageLine> lines;
    for (int i = 0; i < count; ++i) lines.push_back({static_cast<std::uint64_t>(i + 1), "line " + std::to_string(i), 5, {}});
    return lines;
}

TEST(MessagePanelTest, InputEventSequences) {
    // After each event the panel must return this result and show this typing state and this
    // input.
    struct Step {
        UiInput event;
        MessagePanelResult result;
        bool typing;
        std::string input;
    };
    // The input keeps at most 220 bytes, so this is what 230 typed bytes leave.
    const std::string full(220, 'a');
    // While closed, typing is ignored; enter opens the line, and "he\tl\xC3\xA9lo" becomes "hello"
    // with the tab and the two non-ASCII bytes dropped. Enter sends and closes but leaves the sent
    // text in Input until the next enter opens an empty line; escape clears it. A 'b' past the
    // limit still reports a change, though the text stays the same.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"typing, editing, sending and cancelling",
         {{Typed("x"), kMessagePanelIgnored, false, ""},
          {Key("a"), kMessagePanelIgnored, false, ""},
          {Key("enter"), kMessagePanelConsumed, true, ""},
          {Typed("he\tl\xC3\xA9lo"), kMessagePanelInputChanged, true, "hello"},
          {Key("backspace"), kMessagePanelConsumed, true, "hell"},
          {Key("delete", true, true), kMessagePanelConsumed, true, "hel"},
          {Key("enter", true, true), kMessagePanelConsumed, true, "hel"},
          {Key("enter", false), kMessagePanelIgnored, true, "hel"},
          {Pointer(50, 50), kMessagePanelIgnored, true, "hel"},
          {Key("f1"), kMessagePanelConsumed, true, "hel"},
          {Key("enter"), kMessagePanelSend, false, "hel"},
          {Key("enter"), kMessagePanelConsumed, true, ""},
          {Typed("bye"), kMessagePanelInputChanged, true, "bye"},
          {Key("escape"), kMessagePanelCancelled, false, ""},
          {Key("escape"), kMessagePanelIgnored, false, ""}}},
        {"the input stops at 220 bytes; an empty line is still sent",
         {{Key("enter"), kMessagePanelConsumed, true, ""},
          {Typed(std::string(230, 'a')), kMessagePanelInputChanged, true, full},
          {Typed("b"), kMessagePanelInputChanged, true, full},
          {Key("backspace"), kMessagePanelConsumed, true, full.substr(1)},
          {Key("enter"), kMessagePanelSend, false, full.substr(1)},
          {Key("enter"), kMessagePanelConsumed, true, ""},
          {Key("enter"), kMessagePanelSend, false, ""}}},
    };
    // A fresh panel for each case, with every event at time 1000.
    for (const auto& row : cases) {
        MessagePanel panel = MakePanel();
        int index = 0;
        for (const Step& step : row.steps) {
            EXPECT_EQ(panel.HandleInput(step.event, 1000), step.result) << row.name << " step " << index;
            EXPECT_EQ(panel.Typing(), step.typing) << row.name << " step " << index;
            EXPECT_EQ(panel.Input(), step.input) << row.name << " step " << index;
            ++index;
        }
    }
}

// Font 1 of the demo glyphs in index 1 over an empty picture set.
class MessagePanelDrawTest : public ::testing::Test {
protected:
    // The data folder holds one image, the small font built from the demo glyphs; the 240 x 130
    // canvas leaves room around the panel for the side bars.
    void SetUp() override {
        test::WriteUiDataFolder(
            folder_.Path(), {},
            {{"font_small_hires",
              demo_data::EncodeSingleImage(demo_data::BuildFontAtlas(
                  demo_data::kSmallGlyphs, std::string(static_cast<std::size_t>(demo_data::kSmallGlyphs.height), 1)))}},
            {});
        resources_.emplace(folder_.Path());
        canvas_.emplace(resources_->Palette(), 240, 130, false);
    }

    void Draw(MessagePanel& panel, const std::vector<MessageLine>& lines, std::int32_t kind = 0,
              std::uint64_t now = 0) {
        // Clearing to 99 marks every pixel the panel leaves untouched, which the side-bar checks
        // rely on.
        canvas_->Clear(99);
        // "Bob" is the addressee name that the input prompt shows as "Message (to Bob):".
        panel.Draw(*canvas_, *resources_, lines, kind, now, "Bob");
    }

    // The glyph of `character` with its cell's top-left at (left, top): glyph
    // pixels in `color`, the others in `background`.
    ::testing::AssertionResult GlyphAt(char character, int left, int top, int color, int background) const {
        // Compares the whole 6 by 10 cell and reports the first pixel that differs.
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 6; ++x) {
                const int expected = demo_data::kSmallGlyphs.Set(static_cast<unsigned char>(character), x, y)
                                         ? color
                                         : background;
                const int actual = canvas_->PixelAt(left + x, top + y);
                if (actual != expected) {
                    return ::testing::AssertionFailure() << "'" << character << "' at " << left << "," << top
                                                         << ": pixel " << x << "," << y << " is " << actual;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    quarrix::test::TempDir folder_;
    std::optional<UiResources> resources_;
    std::optional<Canvas> canvas_;
};

TEST_F(MessagePanelDrawTest, FollowsTheNewestLineUntilThePlayerScrollsAway) {
    MessagePanel panel = MakePanel();
    std::vector<MessageLine> lines = NumberedLines(12);
    Draw(panel, lines);
    // 12 lines, 9 rows: lines 3..11 at y 13, 23, ...; digits at column 5.
    EXPECT_EQ(panel.scrollbar.FirstVisible(), 3u);
    // x 53 is the panel's left 20, the 3-pixel inset and 5 columns of 6.
    EXPECT_TRUE(GlyphAt('3', 20 + 3 + 30, 13, 5, 14));
    EXPECT_TRUE(GlyphAt('1', 20 + 3 + 30, 93, 5, 14));

    // The wheel up over the log stops following; drawing again stays put.
    EXPECT_EQ(panel.HandleInput(Wheel(1, 100, 50), 0), kMessagePanelConsumed);
    EXPECT_FALSE(panel.Following());
    Draw(panel, lines);
    EXPECT_EQ(panel.scrollbar.FirstVisible(), 0u);
    EXPECT_TRUE(GlyphAt('0', 53, 13, 5, 14));

    // A new message brings the log to its end.
    lines.push_back({13, "line X", 5, {}});
    Draw(panel, lines);
    // 13 lines in 9 rows: the last 9 begin at index 4.
    EXPECT_EQ(panel.scrollbar.FirstVisible(), 4u);
    EXPECT_TRUE(panel.Following());

    // The player scrolls up again; the newest line changes its text under the
    // same stamp and count: followed again.
    panel.HandleInput(Wheel(2, 100, 50), 0);
    Draw(panel, lines);
    EXPECT_EQ(panel.scrollbar.FirstVisible(), 0u);
    lines.back().text = "line Y";
    // Stamp 13 and the count are unchanged, yet the changed text alone makes the panel follow
    // again.
    Draw(panel, lines);
    EXPECT_EQ(panel.scrollbar.FirstVisible(), 4u);

    // The wheel down over the log follows again, up stops it; the scrollbar's
    // own wheel and drag stop it too.
    panel.HandleInput(Wheel(1, 100, 50), 0);
    EXPECT_FALSE(panel.Following());
    EXPECT_EQ(panel.HandleInput(Wheel(-1, 100, 50), 0), kMessagePanelConsumed);
    EXPECT_TRUE(panel.Following());
    // x 210 lies within the scrollbar's 205 to 214: the pointer there is ignored, while the wheel
    // there is taken by the scrollbar and stops following.
    EXPECT_EQ(panel.HandleInput(Pointer(210, 50), 0), kMessagePanelIgnored);
    EXPECT_EQ(panel.HandleInput(Wheel(-1, 210, 50), 0), kMessagePanelConsumed);
    EXPECT_FALSE(panel.Following());
    panel.HandleInput(Pointer(100, 50), 0);
    panel.HandleInput(Wheel(-1, 100, 50), 0);
    EXPECT_TRUE(panel.Following());
    // Pressing at the scrollbar's top y 13 starts a drag, whose move and release are consumed;
    // with no drag left, a second release is ignored.
    EXPECT_EQ(panel.HandleInput(Button(true, 210, 13), 0), kMessagePanelConsumed);
    EXPECT_FALSE(panel.Following());
    EXPECT_EQ(panel.HandleInput(Pointer(210, 60), 0), kMessagePanelConsumed);
    EXPECT_EQ(panel.HandleInput(Button(false, 210, 60), 0), kMessagePanelConsumed);
    EXPECT_EQ(panel.HandleInput(Button(false, 210, 60), 0), kMessagePanelIgnored);
    // x 300 is past the panel's right edge 219, so the wheel there is ignored, as is a focus loss.
    panel.HandleInput(Pointer(300, 50), 0);
    EXPECT_EQ(panel.HandleInput(Wheel(1, 300, 50), 0), kMessagePanelIgnored);
    EXPECT_EQ(panel.HandleInput(Focus(false), 0), kMessagePanelIgnored);

    panel.Reset();
    EXPECT_TRUE(panel.Following());
    Draw(panel, lines);
    EXPECT_EQ(panel.scrollbar.FirstVisible(), 4u);
}

TEST_F(MessagePanelDrawTest, WrappedPiecesKeepTheirCharacterColours) {
    MessagePanel panel = MakePanel();
    // Five 192s for "Ann: ", then 77 for each b, so each colour must follow its character into
    // whichever wrapped piece it lands in.
    MessageLine line{7, "Ann: " + std::string(40, 'b'), 5, {}};
    line.colors.assign(5, 192);
    line.colors.resize(line.text.size(), 77);
    Draw(panel, {line}, 1);
    // Pieces "Ann:", 30 b's and 10 b's on rows 0..2; the accent of addressee
    // kind 1 is 228.
    EXPECT_TRUE(GlyphAt('A', 23, 13, 192, 228));
    // ':' is the fourth character, 3 columns right of x 23.
    EXPECT_TRUE(GlyphAt(':', 23 + 18, 13, 192, 228));
    // Row 1 begins with the first b; column 29 holds the thirtieth b, the last that fits.
    EXPECT_TRUE(GlyphAt('b', 23, 23, 77, 228));
    EXPECT_TRUE(GlyphAt('b', 23 + 29 * 6, 23, 77, 228));
    // Row 2 ends with the tenth b at column 9; column 10 stays background 228.
    EXPECT_TRUE(GlyphAt('b', 23 + 9 * 6, 33, 77, 228));
    EXPECT_EQ(canvas_->PixelAt(23 + 10 * 6, 35), 228);
    // The accent fills the panel from its top-left corner, not only the text cells.
    EXPECT_EQ(canvas_->PixelAt(20, 10), 228);
    EXPECT_EQ(canvas_->PixelAt(10, 50), 99);  // no side bars

    panel.side_bars = true;
    Draw(panel, {line}, 2);
    // With side bars, colour 151 reaches x 8 (12 left of the panel) and y 110 (one below its
    // bottom 109), and on the right x 232 (13 past the edge 219) but not 233.
    EXPECT_EQ(canvas_->PixelAt(8, 10), 151);
    EXPECT_EQ(canvas_->PixelAt(19, 110), 151);
    EXPECT_EQ(canvas_->PixelAt(232, 50), 151);
    EXPECT_EQ(canvas_->PixelAt(233, 50), 99);
}

TEST_F(MessagePanelDrawTest, InputLineGrowsWithTheTextAndBlinksItsCaret) {
    MessagePanel panel = MakePanel();
    panel.HandleInput(Key("enter"), 1000);
    panel.HandleInput(Typed("abcdefghijklmno"), 1000);  // 15 bytes in 13 columns: two rows
    // Opening at 1000 starts the caret's blink: (1400 - 1000) / 500 = 0 is even, so this draw
    // shows the caret.
    Draw(panel, NumberedLines(3), 0, 1400);
    // "Message (to Bob):" is 17 columns: the input starts at 20 + 102 + 14.
    // The input line is 27 high: its top at 82; the caret after 'o' at row 1,
    // column 2, covers {148, 95, 153, 103}.
    EXPECT_TRUE(GlyphAt('a', 136, 85, 139, 10));
    EXPECT_TRUE(GlyphAt('n', 136, 95, 139, 10));
    // The caret's corners are 139 and the pixels right of it and below it are 10, so it is exactly
    // 6 wide and 9 high.
    EXPECT_EQ(canvas_->PixelAt(148, 95), 139);
    EXPECT_EQ(canvas_->PixelAt(153, 103), 139);
    EXPECT_EQ(canvas_->PixelAt(154, 95), 10);
    EXPECT_EQ(canvas_->PixelAt(150, 104), 10);
    // The prompt starts at x 28, 8 right of the panel's edge, in colour 194.
    EXPECT_TRUE(GlyphAt('M', 28, 85, 194, 10));
    // Only 6 log rows remain: (99 - 27 - 5) / 10.
    EXPECT_EQ(panel.scrollbar.visible, 6u);

    Draw(panel, NumberedLines(3), 0, 1500);  // (1500 - 1000) / 500 is odd: no caret
    EXPECT_EQ(canvas_->PixelAt(148, 95), 10);
}

}  // namespace
}  // namespace quarrix::client::ui
