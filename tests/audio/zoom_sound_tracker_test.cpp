#include "audio/zoom_sound_tracker.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quarrix::client {
namespace {

TEST(ZoomSoundTracker, SoundsMarkStartAndStopOfZoomMotion) {
    struct Case {
        const char* name;
        std::vector<float> zooms;
        std::vector<int> sounds;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"in then out", {0.0f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f}, {-1, 74, -1, 76, 77, 79}},
        // The direction flips without a pause: no sound marks it.
        {"flip without pause", {0.1f, 0.3f, 0.2f, 0.2f}, {74, -1, -1, 79}},
        // NaN differs from every level and is never above one: the zoom moves on,
        // now counted as decreasing, until a level repeats.
        {"not a number", {0.2f, kNaN, kNaN, 0.2f, 0.2f}, {74, -1, -1, -1, 79}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomSoundTracker tracker;
        std::vector<int> sounds;
        for (float zoom : c.zooms) sounds.push_back(tracker.Update(zoom));
        EXPECT_EQ(sounds, c.sounds);
    }
}

}  // namespace
}  // namespace quarrix::client
