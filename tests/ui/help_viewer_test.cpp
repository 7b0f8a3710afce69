// The help viewer: the markup conversion, loading the topics, and the keys,
// tabs and wheel over the demo data's topics.
#include "ui/help_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/protected_text.h"
#include "ui/canvas.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

TEST(HelpMarkupTest, ConvertsTagsLineEndsAndEntities) {
    struct Case {
        const char* markup;
        const char* text;
    };
    const Case cases[] = {
        {"one\r\ntwo<P>three", "one two\n\nthree"},
        {"<P>\nafter", "\n\nafter"},
        {"\r\n\nstart  \nend", "start  end"},
        {"a<br />b<BR>c<bR/>d", "a\nb\nc\nd"},
        {"<b>bold</b> text", "bold text"},
        {"a < b <P> c", "a  c"},
        {"x <P> y < z<BR", "x \n\n y < z<BR"},
        {"end <", "end <"},
        {"&amp;lt; &lt;&gt; x&nbsp;&nbsp;y", "&lt; <> x  y"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertHelpMarkup(c.markup), c.text) << c.markup;
    // Many unclosed tags stay linear and intact.
    const std::string opens(200000, '<');
    EXPECT_EQ(ConvertHelpMarkup(opens), opens);
}

TEST(HelpViewerTest, LoadsTheTopicsOrNamesTheMissingOne) {
    HelpViewer viewer;
    LoadHelpTopics(viewer, test::DemoDataFolder());
    EXPECT_EQ(viewer.topics[0].substr(0, 11), "\n\nDriving\n\n");
    EXPECT_FALSE(viewer.IsOpen());

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarrix_help_viewer_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "help_navigation.txt") << "nav";
    try {
        LoadHelpTopics(viewer, folder);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), ProtectedTextString(484) + "weapons");
    }
    std::filesystem::remove_all(folder);
}

TEST(HelpViewerTest, KeysTabsAndWheel) {
    UiResources resources(test::DemoDataFolder());
    Canvas canvas(resources.Palette(), 640, 480, false);
    HelpViewer viewer;
    LoadHelpTopics(viewer, test::DemoDataFolder());
    EXPECT_FALSE(viewer.HandleInput(test::KeyCode(kUiKeyEscape)));  // closed
    viewer.OpenTopics();
    // The long topic: home then end shows the last page; page down stops there.
    viewer.HandleInput(test::KeyCode(kUiKeyLeft));
    ASSERT_EQ(viewer.CurrentTopic(), 3);
    viewer.Draw(canvas, resources, 0, false);
    const ScrollBar& bar = viewer.Scroll();
    ASSERT_GT(bar.total, bar.visible);
    viewer.HandleInput(test::KeyCode(kUiKeyHome));
    viewer.HandleInput(test::KeyCode(kUiKeyEnd));
    EXPECT_EQ(bar.FirstVisible(), bar.total - bar.visible);
    viewer.HandleInput(test::KeyCode(kUiKeyPageUp));
    viewer.HandleInput(test::KeyCode(kUiKeyPageDown));
    EXPECT_EQ(bar.FirstVisible(), bar.total - bar.visible);
    viewer.HandleInput(test::KeyCode(kUiKeyHome));
    viewer.HandleInput(test::KeyCode(kUiKeyDown));
    EXPECT_EQ(bar.FirstVisible(), 1u);
    // A wheel step over the scrollbar scrolls three lines, once.
    UiInput wheel;
    wheel.kind = kUiWheel;
    wheel.wheel_steps = -2;
    wheel.x = 590;
    wheel.y = 100;
    UiInput hover = wheel;
    hover.kind = kUiPointer;
    viewer.HandleInput(hover);
    viewer.HandleInput(wheel);
    EXPECT_EQ(bar.FirstVisible(), 7u);
    // Tab on the last topic wraps to the first and scrolls to the top.
    viewer.HandleInput(test::KeyCode(kUiKeyTab));
    EXPECT_EQ(viewer.CurrentTopic(), 0);
    EXPECT_EQ(viewer.Scroll().FirstVisible(), 0u);
    // A click on the third tab (drawn by the last draw).
    viewer.Draw(canvas, resources, 0, false);
    const Rect tab = viewer.TabRects()[2];
    UiInput move;
    move.kind = kUiPointer;
    move.x = tab.x0 + 2;
    move.y = tab.y0 + 2;
    viewer.HandleInput(move);
    viewer.HandleInput(test::KeyCode(kUiKeyMouse1));
    EXPECT_EQ(viewer.CurrentTopic(), 2);
    // Repeats do nothing; Enter closes.
    UiInput repeat = test::KeyCode(kUiKeyEnter);
    repeat.repeat = true;
    EXPECT_FALSE(viewer.HandleInput(repeat));
    EXPECT_TRUE(viewer.HandleInput(test::KeyCode(kUiKeyEnter)));
    EXPECT_FALSE(viewer.IsOpen());

    // The single text: converted, no tabs, at the top.
    viewer.OpenText("Welcome<P>to the server");
    EXPECT_FALSE(viewer.Tabbed());
    EXPECT_EQ(viewer.SingleText(), "Welcome\n\nto the server");
    EXPECT_EQ(viewer.Scroll().rect, (Rect{612, 83, 619, 471}));
    viewer.HandleInput(test::KeyCode(kUiKeyTab));
    EXPECT_EQ(viewer.CurrentTopic(), 2);  // no tabs to change
}

}  // namespace
}  // namespace quarrix::client::ui
