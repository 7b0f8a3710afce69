// The replay viewer's controls: the buttons' click zones are the drawn
// buttons, the playback time text, the speed cycle and the timeline's snap.

#include "app/replay_controls.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrix::client {
namespace {

TEST(ReplayControls, ClicksLandOnTheDrawnButtons) {
    struct Case {
        std::int32_t x, y;
        ReplayButton button;
    };
    const Case cases[] = {
        {10, 340, ReplayButton::kSeekBack},     {64, 360, ReplayButton::kSeekBack}, {65, 350, ReplayButton::kNone},
        {67, 350, ReplayButton::kNone},  // between the drawn buttons
        {68, 350, ReplayButton::kPause},        {122, 350, ReplayButton::kPause},   {123, 350, ReplayButton::kNone},
        {126, 350, ReplayButton::kSeekForward}, {181, 350, ReplayButton::kNone},    {350, 350, ReplayButton::kSpeed},
        {438, 350, ReplayButton::kSpeed},       {552, 350, ReplayButton::kCamera},  {556, 350, ReplayButton::kFly},
        {630, 350, ReplayButton::kFly},         {100, 339, ReplayButton::kNone},    {100, 361, ReplayButton::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplayButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
    }
    EXPECT_TRUE(OnTimelineStrip(10, 366));
    EXPECT_TRUE(OnTimelineStrip(630, 386));
    EXPECT_FALSE(OnTimelineStrip(631, 370));
    EXPECT_FALSE(OnTimelineStrip(300, 365));
}

TEST(ReplayControls, FormatsThePlaybackTime) {
    EXPECT_EQ(FormatPlaybackTime(0), "0:00");
    EXPECT_EQ(FormatPlaybackTime(9999), "0:09");
    EXPECT_EQ(FormatPlaybackTime(65000), "1:05");
    EXPECT_EQ(FormatPlaybackTime(600000), "10:00");
    EXPECT_EQ(FormatPlaybackTime(7259999), "120:59");
}

TEST(ReplayControls, TheSpeedButtonCycles) {
    const std::vector<double> cycle{1.0, 0.5, 0.25, 0.125, 2.0, 4.0, 1.0};
    for (std::size_t i = 0; i + 1 < cycle.size(); ++i) EXPECT_EQ(NextPlaybackSpeed(cycle[i]), cycle[i + 1]);
    EXPECT_EQ(NextPlaybackSpeed(3.0), 1.0);
    EXPECT_EQ(NextPlaybackSpeed(0.3), 1.0);
}

TEST(ReplayControls, TheTimelineSeeksAndSnapsToMarks) {
    // 608 pixels for 60800 ms: 100 ms per pixel; marks at pixels 100 and 200.
    const std::vector<ReplayEvent> marks{{10000, "a"}, {20000, "b"}};
    EXPECT_EQ(TimelineTime(16 + 50, false, 60800, marks), 5000u);
    EXPECT_EQ(TimelineTime(0, false, 60800, marks), 0u);            // clamped to the start
    EXPECT_EQ(TimelineTime(700, false, 60800, marks), 60800u);      // and to the end
    EXPECT_EQ(TimelineTime(16 + 104, true, 60800, marks), 10000u);  // 4 pixels from a mark
    EXPECT_EQ(TimelineTime(16 + 106, true, 60800, marks), 10600u);  // 6 pixels: no snap
    EXPECT_EQ(TimelineTime(16 + 104, false, 60800, marks), 10400u);
    // Equally near marks: the first wins.
    const std::vector<ReplayEvent> pair{{10000, "a"}, {10400, "b"}};
    EXPECT_EQ(TimelineTime(16 + 102, true, 60800, pair), 10000u);
    EXPECT_EQ(TimelineX(30400.0, 60800), 16 + 304);
    EXPECT_EQ(TimelineX(0.0, 0), 16);
}

}  // namespace
}  // namespace quarrix::client
