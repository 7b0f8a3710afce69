/*
 * Tests the text entry dialog. Open checks the settings and filters and cuts the initial text.
 * HandleInput turns each interface event into a result code and maybe an edit. Close zeroes the
 * text buffer. Draw paints the box, field, text and caret. The draw tests first write a small data
 * folder to a temporary directory and load it as UiResources. Because the dialog is always placed
 * at (10, 20), every expected pixel position can be worked out from the width, height and length
 * given to Settings.
 */
#include "ui/text_entry_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/demo_data/interface_pictures.h"
#include "ui/canvas.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"
#include "ui/widget_colors.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Focus;
using test::Key;
using test::Pointer;
using test::Typed;

// Only the length limit and the box size vary. Position and title stay fixed, so the pixel
// coordinates in the draw tests follow from these arguments alone.
TextEntrySettings Settings(std::uint32_t maxLength, std::int32_t width = 200, std::int32_t height = 40) {
    TextEntrySettings settings;
    settings.title = "Pass";
    settings.x = 10;
    settings.y = 20;
    settings.width = width;
    settings.height = height;
    settings.max_length = maxLength;
    return settings;
}

TEST(TextEntryDialogTest, OpenRefusesBadDimensions) {
    TextEntryDialog prompt;
    // The length must lie in 1..1024, so 0 and 1025 are refused. A zero width, a zero height and a
    // negative width are refused as well.
    for (const TextEntrySettings& bad : {Settings(0), Settings(1025), Settings(8, 0), Settings(8, 10, 0),
                                         Settings(8, -1, 10)}) {
        try {
            prompt.Open(bad, "x");
            // Getting here means Open returned instead of throwing. The message shows which
            // settings got through.
            ADD_FAILURE() << bad.max_length << " " << bad.width << "x" << bad.height;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid text dialog dimensions");
        }
        // A refused Open must not leave the dialog open.
        EXPECT_FALSE(prompt.IsOpen());
    }
    // 1024 is the largest accepted limit. A longer initial text is cut to the limit rather than
    // refused.
    prompt.Open(Settings(1024), std::string(2000, 'q'));
    EXPECT_EQ(prompt.Text(), std::string(1024, 'q'));
    // A limit of 1 with empty text is the smallest valid setup, and Open also gives the dialog
    // focus.
    prompt.Open(Settings(1), "");
    EXPECT_TRUE(prompt.IsOpen());
    EXPECT_TRUE(prompt.IsFocused());
}

TEST(TextEntryDialogTest, InitialTextKeepsOnlyPrintableBytes) {
    TextEntryDialog prompt;
    // The tab, both bytes of the UTF-8 letter and DEL are dropped, leaving "ab~ cdefg", and the
    // limit of 6 cuts that to "ab~ cd". The literal is split so the \x7F escape does not swallow
    // the hex digit 'c'.
    prompt.Open(Settings(6), "a\tb\xC3\xA9~ \x7F" "cdefg");
    EXPECT_EQ(prompt.Text(), "ab~ cd");
}

TEST(TextEntryDialogTest, EventSequence) {
    TextEntryDialog prompt;
    EXPECT_EQ(prompt.HandleInput(Typed("a")), kTextEntryIgnored);  // closed
    prompt.Open(Settings(6), "ab");
    // Each step gives an event, the result it must return and the text afterwards. Control and DEL
    // bytes are dropped from typed text, so typing only DEL is Consumed. Delete removes the last
    // character here, even held. Held or released Enter and Escape, the pointer and unknown keys
    // are Consumed without change. Without focus, text and keys are Ignored. Typing past the limit
    // keeps what fits. Escape still answers Cancelled right after a submit.
    const struct {
        UiInput event;
        TextEntryResult result;
        std::string text;
    } steps[] = {
        {Typed("c\x01" "d"), kTextEntryChanged, "abcd"},
        {Typed("\x7F"), kTextEntryConsumed, "abcd"},
        {Key("backspace"), kTextEntryChanged, "abc"},
        {Key("delete", true, true), kTextEntryChanged, "ab"},  // held delete keeps deleting
        {Key("enter", true, true), kTextEntryConsumed, "ab"},  // held enter does not submit
        {Key("escape", true, true), kTextEntryConsumed, "ab"},
        {Key("enter", false), kTextEntryConsumed, "ab"},
        {Pointer(5, 5), kTextEntryConsumed, "ab"},
        {Key("f9"), kTextEntryConsumed, "ab"},
        {Focus(false), kTextEntryConsumed, "ab"},
        {Typed("z"), kTextEntryIgnored, "ab"},
        {Key("enter"), kTextEntryIgnored, "ab"},
        {Focus(true), kTextEntryConsumed, "ab"},
        {Typed("zzzzzz"), kTextEntryChanged, "abzzzz"},
        {Typed("z"), kTextEntryConsumed, "abzzzz"},
        {Key("enter"), kTextEntrySubmitted, "abzzzz"},
        {Key("escape"), kTextEntryCancelled, "abzzzz"},
    };
    int index = 0;
    for (const auto& step : steps) {
        // The step index tells which row of the table failed.
        EXPECT_EQ(prompt.HandleInput(step.event), step.result) << "step " << index;
        EXPECT_EQ(prompt.Text(), step.text) << "step " << index;
        ++index;
    }
    prompt.Open(Settings(6), "");
    // Backspace on empty text has nothing to remove, so it is Consumed, not Changed.
    EXPECT_EQ(prompt.HandleInput(Key("backspace")), kTextEntryConsumed);
}

TEST(TextEntryDialogTest, ClosingWipesTheEnteredText) {
    TextEntryDialog prompt;
    TextEntrySettings settings = Settings(64);
    settings.password = true;
    prompt.Open(settings, "");
    // The address is taken before any typing so later checks can tell whether the text storage was
    // reallocated.
    const char* buffer = prompt.Text().data();
    // 28 single-byte events, well under the limit of 64.
    for (const char byte : std::string("correct horse battery staple")) prompt.HandleInput(Typed(std::string(1, byte)));
    EXPECT_EQ(prompt.Text().data(), buffer);  // typing never moved the text
    const std::size_t capacity = prompt.Text().capacity();
    // This is an assertion because the loop below reads this many bytes through the saved pointer.
    ASSERT_GE(capacity, 64u);
    prompt.Close();
    EXPECT_FALSE(prompt.IsOpen());
    EXPECT_TRUE(prompt.Text().empty());
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], 0) << i;

    prompt.Open(settings, "hunter2");
    prompt.Open(settings, "");
    // A second Open must zero the bytes that the 7-byte initial text of the first Open left
    // behind.
    for (std::size_t i = 0; i < 7; ++i) ASSERT_EQ(prompt.Text().data()[i], 0) << i;
}

// Font 1 of the demo glyphs in index 1, solid tiles 30 (box) and 31 (field).
class TextEntryDrawTest : public ::testing::Test {
protected:
    // The base pack gets solid "box" (30) and "field" (31) tiles, and the high-resolution pack
    // gets the font atlas.
    void SetUp() override {
        test::WriteUiDataFolder(
            folder_.Path(), {{"box", test::SingleImage(8, 8, 30)}, {"field", test::SingleImage(8, 8, 31)}},
            {{"font_small_hires",
              demo_data::EncodeSingleImage(demo_data::BuildFontAtlas(
                  demo_data::kSmallGlyphs, std::string(static_cast<std::size_t>(demo_data::kSmallGlyphs.height), 1)))}},
            {});
        // The resources sit in an optional so they can be built only after the folder has been
        // written.
        resources_.emplace(folder_.Path());
        prompt_.box_tile = "box";
        prompt_.field_tile = "field";
        prompt_.text_color = 1;
        prompt_.title_color = 1;
    }

    // True where the '*' glyph of the demo font sets pixel (x, y) of its 6 x 10 cell.
    static bool StarPixel(int x, int y) { return demo_data::kSmallGlyphs.Set('*', x, y); }

    quarrix::test::TempDir folder_;
    std::optional<UiResources> resources_;
    TextEntryDialog prompt_;
};

TEST_F(TextEntryDrawTest, PasswordShowsStarsAndCaretAfterThem) {
    TextEntrySettings settings = Settings(8);
    settings.password = true;
    prompt_.Open(settings, "abc");
    // Clearing to 99 makes any pixel the dialog did not touch easy to recognise.
    Canvas canvas(resources_->Palette(), 260, 80, false);
    canvas.Clear(99);
    prompt_.Draw(canvas, *resources_, 400);

    // Box 200 wide at (10, 20), 40 high: text at x 84 - 4, y 34 + 9.
    for (int star = 0; star < 3; ++star) {
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 6; ++x) {
                // Each star cell shows glyph pixels in colour 1, and the field tile (31) shows
                // through everywhere else.
                ASSERT_EQ(canvas.PixelAt(80 + 6 * star + x, 43 + y), StarPixel(x, y) ? 1 : 31)
                    << star << ": " << x << "," << y;
            }
        }
    }
    // The caret covers {98, 43, 104, 52} in ramp 1 at the pulse of 400 ms.
    const std::uint8_t caret = RampColor(1, PulseBrightness(400));
    EXPECT_EQ(canvas.PixelAt(98, 43), caret);
    EXPECT_EQ(canvas.PixelAt(104, 52), caret);
    // One pixel right of the caret and one below it must already be field colour.
    EXPECT_EQ(canvas.PixelAt(105, 47), 31);
    EXPECT_EQ(canvas.PixelAt(101, 53), 31);

    const std::uint8_t light = RampColor(1, 0.7);
    EXPECT_EQ(canvas.PixelAt(100, 20), 0);      // outer frame, sunken: dark top
    EXPECT_EQ(canvas.PixelAt(100, 60), light);  // and light bottom
    EXPECT_EQ(canvas.PixelAt(100, 36), light);  // field frame {13, 36, 207, 57}, raised
    EXPECT_EQ(canvas.PixelAt(207, 45), 0);
    EXPECT_EQ(canvas.PixelAt(150, 30), 30);  // title strip
    EXPECT_EQ(canvas.PixelAt(150, 45), 31);  // field
    EXPECT_EQ(canvas.PixelAt(211, 45), 99);  // right of the box

    // After focus is lost, the caret's former pixel shows plain field.
    prompt_.HandleInput(Focus(false));  // no caret without focus
    canvas.Clear(99);
    prompt_.Draw(canvas, *resources_, 400);
    EXPECT_EQ(canvas.PixelAt(98, 43), 31);
}

TEST_F(TextEntryDrawTest, NarrowBoxWidensToHoldTheLongestText) {
    // Limit 30 in a box of 50 x 30 with empty text, so only the widening rule sets the width.
    prompt_.Open(Settings(30, 50, 30), "");
    Canvas canvas(resources_->Palette(), 260, 80, false);
    canvas.Clear(99);
    prompt_.Draw(canvas, *resources_, 0);
    // 50 < 30 x 6 + 4, so the box is 6 x 33 + 4 = 202 wide: right edge at 212.
    EXPECT_EQ(canvas.PixelAt(212, 30), RampColor(1, 0.7));
    // One pixel past the widened right edge is untouched background.
    EXPECT_EQ(canvas.PixelAt(213, 30), 99);
    // Text at 10 + (202 - 180 - 4) / 2 = 19 and 20 + (30 - 10 - 2) / 2 = 29:
    // the caret of the empty text covers {15, 38, 21, 47}.
    EXPECT_EQ(canvas.PixelAt(15, 38), RampColor(1, PulseBrightness(0)));
    EXPECT_EQ(canvas.PixelAt(21, 47), RampColor(1, PulseBrightness(0)));
    // The columns just outside the caret are field colour, which bounds the caret's width.
    EXPECT_EQ(canvas.PixelAt(14, 38), 31);
    EXPECT_EQ(canvas.PixelAt(22, 38), 31);
}

}  // namespace
}  // namespace quarrix::client::ui
