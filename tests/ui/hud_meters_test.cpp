// The Hud's state over frames: the debug key with the chat line open or
// closed, the meters over a scripted clock, the notice ticker's hold times,
// its box and its bound, and the protected texts used as formats.

#include "ui/hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protected_text.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

UiInput Key(UiKey key, std::string name, bool down, bool repeat = false) {
    UiInput event;
    event.kind = kUiKey;
    event.key = key;
    event.key_name = std::move(name);
    event.down = down;
    event.repeat = repeat;
    return event;
}

TEST(HudInput, TheDebugKeyTogglesOnItsPressWhileTheChatLineIsClosed) {
    Hud hud;
    struct Step {
        UiInput event;
        std::int32_t result;
        bool debug;
    };
    const std::vector<Step> steps = {
        {Key(kUiKeyEquals, "=", true), 1, true},
        {Key(kUiKeyEquals, "=", true, true), 1, true},  // a repeat is swallowed
        {Key(kUiKeyEquals, "=", false), 1, true},       // so is the release
        {Key(kUiKeyNone, "x", true), 0, true},
        {Key(kUiKeyEquals, "=", true), 1, false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(hud.HandleInput(step.event, 100), step.result) << step.event.key_name;
        EXPECT_EQ(hud.DebugText(), step.debug) << step.event.key_name;
    }
    // With the chat line open the key goes to the message panel.
    EXPECT_NE(hud.HandleInput(Key(kUiKeyEnter, "enter", true), 200), 0);
    ASSERT_TRUE(hud.Panel().Typing());
    UiInput typed;
    typed.kind = kUiText;
    typed.text = "=";
    hud.HandleInput(Key(kUiKeyEquals, "=", true), 300);
    hud.HandleInput(typed, 300);
    EXPECT_FALSE(hud.DebugText());
    EXPECT_EQ(hud.Panel().Input(), "=");
}

TEST(HudMeters, TrafficOverItsFiveSecondWindow) {
    Hud hud;
    struct Step {
        std::uint64_t time;
        std::uint64_t bytes;
        double kbits;
    };
    // kbit/s = bytes x 8000 / (ms x 1024) since the oldest sample kept.
    const std::vector<Step> steps = {
        {1000, 0, 0.0},       {2000, 1024, 8.0},
        {7000, 6144, 8.0},                        // the first sample stays while the second is under 5 s old
        {13000, 18432, 16.0},                     // samples 6 s apart: the last gap only
        {13000, 21504, 20.0},                     // the same time: the newest sample takes the count
        {14000, 512, 0.0},                        // a falling counter: a new connection starts the window
        {15000, 1536, 8.0},   {9000, 2560, 0.0},  // the clock went back: everything afresh
        {10000, 3584, 8.0},
    };
    for (const Step& step : steps) {
        hud.UpdateStats(step.time, step.bytes);
        EXPECT_DOUBLE_EQ(hud.KilobitsPerSecond(), step.kbits) << step.time;
    }
}

TEST(HudMeters, FrameRateAndJitterOnlyWhileTheDebugTextIsOn) {
    Hud hud;
    hud.UpdateStats(1000, 0);
    hud.UpdateStats(1020, 0);
    EXPECT_EQ(hud.FrameRate(), 0.0);  // debug text off
    hud.HandleInput(Key(kUiKeyEquals, "=", true), 1020);
    hud.UpdateStats(1040, 0);  // 20 ms: 50 per second
    EXPECT_DOUBLE_EQ(hud.FrameRate(), 50.0);
    EXPECT_DOUBLE_EQ(hud.Jitter(), 0.0);
    hud.UpdateStats(1080, 0);  // 40 ms: 25; average (25 + 50) / 2, jitter samples 0 and 12.5
    EXPECT_DOUBLE_EQ(hud.FrameRate(), 37.5);
    EXPECT_DOUBLE_EQ(hud.Jitter(), 6.25);
    hud.UpdateStats(2100, 0);  // older samples than a second drop out: 1000 / 1020 alone
    EXPECT_DOUBLE_EQ(hud.FrameRate(), 1000.0 / 1020.0);
    EXPECT_DOUBLE_EQ(hud.Jitter(), 0.0);
    hud.UpdateStats(500, 0);  // back in time
    EXPECT_EQ(hud.FrameRate(), 0.0);
    EXPECT_EQ(hud.Jitter(), 0.0);
}

class Ticker : public ::testing::Test {
protected:
    UiResources resources{test::DemoDataFolder()};
    Hud hud;
    HudSnapshot snapshot;

    // Draws the ticker at the time; true when its box shows at row y.
    bool BoxAt(std::uint64_t time, std::int32_t y = 40) {
        Canvas canvas(resources.Palette(), 640, 480, true);
        hud.DrawNoticeTicker(canvas, resources, snapshot, time);
        return canvas.Mask()[static_cast<std::size_t>(y) * 640 + 100] == 128;
    }
    std::string Front() const { return hud.TickerQueue().empty() ? "" : hud.TickerQueue().front(); }
};

TEST_F(Ticker, EachNoticeHoldsForItsLength) {
    const std::string ten(10, 'a');    // 3000 ms (the least)
    const std::string forty(40, 'b');  // 175 ms per character: 7000 ms
    snapshot.notices = {{1, ten}, {2, ""}, {3, forty}};
    struct Step {
        std::uint64_t time;
        std::string shown;
    };
    const std::vector<Step> steps = {{1000, ten}, {3999, ten}, {4000, forty}, {10999, forty}, {11000, ""}, {20000, ""}};
    for (const Step& step : steps) {
        EXPECT_EQ(BoxAt(step.time), !step.shown.empty()) << step.time;
        EXPECT_EQ(Front(), step.shown) << step.time;
    }
    // Each notice is taken once, the empty one never.
    EXPECT_TRUE(hud.TickerQueue().empty());
    snapshot.notices.push_back({4, "new"});
    EXPECT_TRUE(BoxAt(21000));
    EXPECT_EQ(hud.TickerQueue().size(), 1u);
}

TEST_F(Ticker, CarriedCargoMovesTheBoxDownAndADisabledTickerWaits) {
    snapshot.notices = {{1, "hello"}};
    snapshot.tickerEnabled = false;
    EXPECT_FALSE(BoxAt(1000));
    EXPECT_FALSE(BoxAt(9000));  // no time counts while it waits
    snapshot.tickerEnabled = true;
    snapshot.cargoKind = 28;
    EXPECT_FALSE(BoxAt(9500, 40));
    EXPECT_TRUE(BoxAt(9600, 82));  // from y 80 instead of 35
    EXPECT_EQ(Front(), "hello");
    snapshot.cargoKind = -1;
    EXPECT_TRUE(BoxAt(9700, 40));
    // Its 3000 ms count from the last draw while it waited, at 9000.
    EXPECT_TRUE(BoxAt(11999, 40));
    EXPECT_FALSE(BoxAt(12000, 40));
}

TEST_F(Ticker, AFloodKeepsTheOneOnShowAndTheNewest) {
    for (std::uint64_t n = 1; n <= 100; ++n) snapshot.notices.push_back({n, "notice " + std::to_string(n)});
    EXPECT_TRUE(BoxAt(1000));
    ASSERT_EQ(hud.TickerQueue().size(), Hud::kMaxTickerNotices);
    EXPECT_EQ(hud.TickerQueue().front(), "notice 1");
    EXPECT_EQ(hud.TickerQueue()[1], "notice 70");
    EXPECT_EQ(hud.TickerQueue().back(), "notice 100");
}

// The protected texts the debug text and the zoom readout use as printf
// formats, with the conversions their callers pass.
TEST(HudFormats, ProtectedFormatsTakeTheArgumentsTheirCallersPass) {
    const auto conversions = [](const std::string& text) {
        std::string letters;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') continue;
            if (text[i + 1] == '%') {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < text.size() && std::string("-+ #0123456789.").find(text[j]) != std::string::npos) ++j;
            while (j < text.size() && std::string("hlLqjzt").find(text[j]) != std::string::npos) letters += text[j++];
            letters += text[j];
            letters += ',';
            i = j;
        }
        if (!letters.empty()) letters.pop_back();
        return letters;
    };
    struct Case {
        std::uint32_t id;
        const char* passed;
    };
    // clock wave; frame rate and jitter; kbit/s; speed; triangles and 0; magnification.
    for (const Case c :
         {Case{315, "f"}, Case{316, "f,f"}, Case{317, "f"}, Case{318, "f"}, Case{319, "u,d"}, Case{321, "f"}}) {
        EXPECT_EQ(conversions(ProtectedTextString(c.id)), c.passed) << c.id;
    }
}

}  // namespace
}  // namespace quarrix::client::ui
