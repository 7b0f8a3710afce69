/*
 * Start-script sky names and client parameters are read from the lines ReadSignificantLines keeps.
 * ReadStartScriptSkyNames collects lower-cased names from sky_names lines. ApplyClientParams
 * writes known keys into a WorldAssets and throws a message for each kind of bad value.
 */
#include "data/map_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "data/terrain_tag.h"
#include "data/world_assets.h"

namespace quarrix::client::assets {
namespace {

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Only the exact lower-case key "sky_names" counts. Tokens split on commas and blanks, quoted ones
// keep inner spaces, and an escaped quote stays in the name. An unterminated quote drops that
// token but keeps the ones before it.
TEST(StartScriptTest, CollectsSkyNamesInLowerCase) {
    const std::vector<std::string> lines = ReadSignificantLines(
        "# start script\n"
        "spawn_point 1 2 3\n"
        "sky_names \"BlueSky, SunSet\" bare,Word \"with \\\"quote\\\"\"\n"
        "Sky_Names ignored\n"
        "sky_names   StormSky  \"unterminated\n");
    EXPECT_THAT(ReadStartScriptSkyNames(lines),
                ElementsAre("bluesky", "sunset", "bare", "word", "with", "\"quote\"", "stormsky"));
}

// Keys are matched case-sensitively, and unknown keys are ignored whatever their value. Volumes
// must lie in 0 to 1, with nan refused. Fade times must be whole non-negative numbers. Fade colors
// and bias parts lie in 0 to 16, so 16.5 and -1 fail, and a key without a value fails too.
TEST(ClientParamsTest, AppliesKnownKeysAndRefusesBadValues) {
    WorldAssets world;
    ApplyClientParams(ReadSignificantLines("sky_name \"two words\"\n"
                                           "zoom_gear_volume 1\n"
                                           "zoom_ambient_volume 0\n"
                                           "hitfade_time 0\n"
                                           "deadfade_time 1200\n"
                                           "hitfade_b 3\n"
                                           "deadfade_something_g 16\n"
                                           "bias_g 16\n"
                                           "unknown_key -5\n"
                                           "HITFADE_R 9\n"
                                           "hitfade_x 9\n"),
                      world);
    EXPECT_EQ(world.sky_name, "two words");
    EXPECT_EQ(world.zoom_gear_volume, 1.0f);
    EXPECT_EQ(world.zoom_ambient_volume, 0.0f);
    EXPECT_EQ(world.hit_fade_time_ms, 0);
    EXPECT_EQ(world.dead_fade_time_ms, 1200);
    EXPECT_EQ(world.hit_fade_color, (std::array<float, 3>{2.5f, 1.5f, 3.0f}));
    EXPECT_EQ(world.dead_fade_color, (std::array<float, 3>{5.0f, 16.0f, 1.0f}));
    EXPECT_EQ(world.color_bias, (std::array<float, 3>{1.0f, 16.0f, 1.0f}));

    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"zoom_gear_volume 1.01", "Invalid client zoom volume"},
        {"zoom_gear_volume loud", "Invalid client zoom volume"},
        {"zoom_gear_volume", "Invalid client zoom volume"},
        {"zoom_ambient_volume -0.5", "Invalid client zoom volume"},
        {"zoom_ambient_volume nan", "Invalid client zoom volume"},
        {"hitfade_time -1", "Invalid client fade duration"},
        {"deadfade_time 3000000000", "Invalid client fade duration"},
        {"hitfade_r 16.5", "Invalid client fade color"},
        {"deadfade_b -1", "Invalid client fade color"},
        {"bias_g 16.5", "Invalid client color bias"},
        {"bias_r", "Invalid client color bias"},
    };
    for (const Case& c : cases) {
        // A fresh WorldAssets for each case keeps one failure from leaving values that the next
        // case would see.
        WorldAssets target;
        EXPECT_THAT([&] { ApplyClientParams({c.line}, target); }, ThrowsMessage<std::runtime_error>(c.message))
            << c.line;
    }
}

}  // namespace
}  // namespace quarrix::client::assets
