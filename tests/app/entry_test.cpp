/*
 * Tests that single-player viewer options and multiplayer game-run options refuse each other. It
 * also covers how viewer fields are copied into the game options, and which arguments a relaunch
 * keeps. PrepareFailure and ViewerFailure turn a thrown runtime_error into its message and return
 * an empty string when nothing is thrown, so each case compares one string.
 */
#include "app/entry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarrix::client {
namespace {

// Takes the options by value because PrepareGameRun edits its argument, which the third test
// relies on by inspecting the same object after the call.
std::string PrepareFailure(CommandLineOptions options) {
    try {
        PrepareGameRun(options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

std::string ViewerFailure(const CommandLineOptions& options) {
    try {
        CheckViewerOptions(options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Each of step_ms, input_script_path and static_scene on its own is enough to raise the same
// message.
TEST(EntryTest, GameRunRefusesViewerOptions) {
    const std::string message = "Multiplayer uses real-time session scripts; local scene/time options do not apply";
    CommandLineOptions step;
    step.step_ms = 5;
    EXPECT_EQ(PrepareFailure(step), message);
    CommandLineOptions script;
    script.input_script_path = "rows.txt";
    EXPECT_EQ(PrepareFailure(script), message);
    CommandLineOptions scene;
    scene.static_scene = 1;
    EXPECT_EQ(PrepareFailure(scene), message);
}

TEST(EntryTest, ViewerRefusesGameRunOptions) {
    CommandLineOptions profile;
    profile.game.profile_path = "profile.jsonl";
    EXPECT_EQ(ViewerFailure(profile), "--profile requires the multiplayer frame loop");
    CommandLineOptions mods;
    mods.game.session_mod = "relay";
    EXPECT_EQ(ViewerFailure(mods), "Extension options require multiplayer mode");
    CommandLineOptions plain;
    // Default options raise nothing, which shows here as the empty string.
    EXPECT_EQ(ViewerFailure(plain), "");
}

// A hidden run with neither a frame count nor a duration is cut to one frame, while a 2000 ms
// duration leaves frames at 0. A data_dir from the command line is copied as given; without one, a
// folder named data is filled in.
TEST(EntryTest, GameRunCopiesViewerFieldsAndLimitsHiddenRuns) {
    CommandLineOptions options;
    options.game.auto_connect = 1;  // the server file is not consulted
    options.hidden = 1;
    options.width = 640;
    options.screenshot_path = "shot.png";
    PrepareGameRun(options);
    EXPECT_EQ(options.game.frames, 1);
    EXPECT_EQ(options.game.width, 640);
    EXPECT_EQ(options.game.hidden, 1);
    EXPECT_EQ(options.game.screenshot_path, std::filesystem::path("shot.png"));
    EXPECT_FALSE(options.game.data_dir.empty());
    EXPECT_EQ(options.game.data_dir.filename(), "data");
    EXPECT_EQ(options.game.server_from_connect_ini, 0);

    CommandLineOptions timed;
    timed.hidden = 1;
    timed.game.auto_connect = 1;
    timed.game.duration_ms = 2000;
    timed.data_dir = "mydata";
    PrepareGameRun(timed);
    EXPECT_EQ(timed.game.frames, 0);
    EXPECT_EQ(timed.game.data_dir, std::filesystem::path("mydata"));
}

TEST(EntryTest, RelaunchDropsALeadingUserDirOnly) {
    // Goes through std::filesystem::path so that expected values have the same native string type
    // that RelaunchArguments works on.
    auto native = [](std::vector<std::string> texts) {
        std::vector<NativeString> out;
        for (const std::string& text : texts) out.push_back(std::filesystem::path(text).native());
        return out;
    };
    // Only a --user-dir pair at the very start is dropped; one later in the list stays, and a lone
    // --user-dir with no value is kept.
    EXPECT_EQ(RelaunchArguments(native({"--user-dir", "C:\\u", "--connect", "h"})), native({"--connect", "h"}));
    EXPECT_EQ(RelaunchArguments(native({"--connect", "h", "--user-dir", "C:\\u"})),
              native({"--connect", "h", "--user-dir", "C:\\u"}));
    EXPECT_EQ(RelaunchArguments(native({"--user-dir"})), native({"--user-dir"}));
}

}  // namespace
}  // namespace quarrix::client
