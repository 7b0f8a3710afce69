/*
 * Drives InputMapper with timestamped key, pointer and joystick events and checks the named axes,
 * queued commands, control state slots and recorded samples that result. The fixture writes its
 * lines into the general keymap with empty vehicle files and loads them for the tank kind, so each
 * test starts from its own bindings plus the rules applied on loading. Event times must never
 * decrease across calls, so tests that reuse one mapper continue from LastTime(). Relative
 * bindings integrate their rate over the time between events, and absolute bindings follow the
 * latest input.
 */
#include "input/input_mapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "input/keymap_fixture.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using test::AxisLine;
using test::BindLine;
using test::KeymapLine;
using test::TouchLine;
using test::WeaponLine;

// A game mapper loaded from a keymap folder holding the lines (tank kind).
class Mapper : public testing::Test {
protected:
    // Only the general "keymap" file gets the lines, and the tank and scout files are written
    // empty; loading for the tank kind still applies the vehicle rules, such as adding the
    // ctrl-end binding.
    void Load(const std::vector<KeymapLine>& lines) {
        test::WriteKeymapFolder(folder.Path(), lines, {}, {});
        mapper.LoadKeymaps(folder.Path(), kVehicleTank);
    }
    // Press and Release pass the down flag and time to HandleKey; a time earlier than the previous
    // event makes HandleKey throw.
    void Press(const char* key, std::uint64_t time) { mapper.HandleKey(key, true, time); }
    void Release(const char* key, std::uint64_t time) { mapper.HandleKey(key, false, time); }
    // The match is on the full binding key, such as "ctrl-end" and not its base "end", and the
    // first such binding decides; an unbound key reads as not pressed.
    bool Pressed(std::string_view key) const {
        for (const InputBinding& binding : mapper.Bindings()) {
            if (binding.key == key) return binding.pressed;
        }
        return false;
    }

    test::TempDir folder;
    InputMapper mapper;
};

TEST_F(Mapper, AxesStartAtTheirDefaultsAndClampToTheirRanges) {
    const std::pair<const char*, float> initial[] = {
        {"moving_forward", 0.0f}, {"moving_sideways", 0.0f}, {"turning", 0.0f},         {"tilting", 0.0f},
        {"forward_thrust", 0.5f}, {"upward_thrust", 0.3f},   {"camera_distance", 0.5f}, {"zoom_level", 0.0f}};
    for (const auto& [axis, value] : initial) EXPECT_EQ(mapper.Axis(axis), value) << axis;

    struct Case {
        const char* axis;
        float value;
        float stored;
    };
    // Each case is {axis, value set, value read back}: tilting is held to -1..1, zoom_level and
    // camera_distance to 0..1, and turning keeps -0.5.
    const Case cases[] = {{"tilting", -3.0f, -1.0f},    {"tilting", 2.0f, 1.0f},         {"zoom_level", -0.5f, 0.0f},
                          {"zoom_level", 0.25f, 0.25f}, {"camera_distance", 7.0f, 1.0f}, {"turning", -0.5f, -0.5f}};
    for (const Case& c : cases) {
        mapper.SetAxis(c.axis, c.value);
        EXPECT_EQ(mapper.Axis(c.axis), c.stored) << c.axis << " " << c.value;
    }
    // SetAxis ignores an unknown axis name without throwing, but Axis throws out_of_range for it
    // with the message below.
    mapper.SetAxis("flying", 1.0f);  // ignored
    try {
        mapper.Axis("flying");
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
}

// Holding w drives moving_forward to 1, and the move control is that times a factor chosen by
// modifiers: plain uses forward_thrust (0.5 by default), shift gives 1.0 and ctrl gives 0.1.
TEST_F(Mapper, ModifiersChooseTheRateFactor) {
    Load({AxisLine("w", "moving_forward", "absolute", 1.0f)});
    Press("W", 10);                                  // upper case arrives as the same key
    EXPECT_EQ(mapper.CurrentControls().move, 0.5f);  // forward_thrust
    Press("shift", 20);
    EXPECT_EQ(mapper.CurrentControls().move, 1.0f);
    Release("shift", 30);
    Press("ctrl", 40);
    EXPECT_EQ(mapper.CurrentControls().move, 0.1f);
    // Releasing w zeroes both the control and the axis even though ctrl is still held.
    Release("w", 50);
    EXPECT_EQ(mapper.CurrentControls().move, 0.0f);
    EXPECT_EQ(mapper.Axis("moving_forward"), 0.0f);
}

TEST_F(Mapper, BindingWithMostHeldModifiersWins) {
    Load({BindLine("end", "plain_end"), BindLine("ctrl-end", "prompt"), BindLine("shift-k", "shift_k"),
          BindLine("ctrl-k", "ctrl_k"), BindLine("k", "plain_k"), BindLine("ctrl-j", "only_ctrl_j")});
    // With ctrl held, "end" picks ctrl-end (one modifier) over plain end (none), and its command
    // fires on the press.
    Press("ctrl", 1);
    Press("end", 2);
    EXPECT_TRUE(Pressed("ctrl-end"));
    EXPECT_FALSE(Pressed("end"));
    Release("ctrl", 3);
    // The chosen binding stays pressed after its modifier goes up, so the release of end is what
    // ends it.
    EXPECT_TRUE(Pressed("ctrl-end"));  // until end itself is released
    Release("end", 4);
    EXPECT_FALSE(Pressed("ctrl-end"));
    EXPECT_THAT(mapper.TakeCommands(), testing::ElementsAre("prompt"));

    // Equal modifier counts: both pressed, fired in binding order.
    Press("shift", 5);
    // shift-k and ctrl-k each need one held modifier, a tie, so both fire in binding order and
    // plain k is passed over.
    Press("ctrl", 6);
    Press("k", 7);
    EXPECT_THAT(mapper.TakeCommands(), testing::ElementsAre("shift_k", "ctrl_k"));
    EXPECT_FALSE(Pressed("k"));
    // Clears every held key before the next scenario so no modifier carries over.
    mapper.ReleaseAllKeys(8);

    // Without a ctrl binding the plain one acts while ctrl is held; a binding
    // whose modifiers are not all held never does.
    Press("ctrl", 9);
    Press("end", 10);
    Release("ctrl", 11);
    // j has only a ctrl-j binding and ctrl is already up, so nothing fires; the only command is
    // the prompt from ctrl-end at time 10.
    Press("j", 12);
    EXPECT_THAT(mapper.TakeCommands(), testing::ElementsAre("prompt"));
    EXPECT_FALSE(Pressed("ctrl-j"));
}

TEST_F(Mapper, PressesFireOnceAndActOnTheirTargets) {
    Load({BindLine("f", "fire_flare"), BindLine("c", "cycle_camera_type"), BindLine("m", "mouse_control"),
          BindLine(" ", "jumpjet"), TouchLine("tab", "looking_at_player_list"), WeaponLine("mouse1", "piercer")});
    // The second press of f without a release is auto-repeat and fires nothing; after the release
    // at 3 the press at 4 fires again, giving two fire_flare commands.
    Press("f", 1);
    Press("f", 2);  // auto-repeat
    Release("f", 3);
    Press("f", 4);
    // cycle_camera_type is counted through TakeCameraCycles rather than queued as a command, and
    // the repeated press at 6 adds nothing, so one cycle is counted.
    Press("c", 5);
    Press("c", 6);
    // Pressing the mouse_control key once leaves mouseControl false, as checked below.
    Press("m", 7);
    Press(" ", 8);
    // A touchkey binding marks its target held; IsPressed matches the whole target name, so the
    // prefix "looking_at" reads false.
    Press("tab", 9);
    Press("mouse1", 10);
    EXPECT_THAT(mapper.TakeCommands(), testing::ElementsAre("fire_flare", "fire_flare"));
    // TakeCommands and TakeCameraCycles hand over what is queued and reset it, so a second call
    // returns nothing.
    EXPECT_TRUE(mapper.TakeCommands().empty());
    EXPECT_EQ(mapper.TakeCameraCycles(), 1);
    EXPECT_EQ(mapper.TakeCameraCycles(), 0);
    EXPECT_FALSE(mapper.mouseControl);
    EXPECT_TRUE(mapper.IsPressed("looking_at_player_list"));
    EXPECT_FALSE(mapper.IsPressed("looking_at"));

    // Slot 4 is set by the jumpjet press on the space key, slot 13 by the piercer weapon on
    // mouse1, and slot 5 carries upward_thrust at its default 0.3.
    const ControlState state = mapper.BuildControlState();
    EXPECT_EQ(state[0], 0.0f);
    EXPECT_EQ(state[4], 1.0f);   // jump
    EXPECT_EQ(state[13], 1.0f);  // piercer
    EXPECT_EQ(state[5], 0.3f);   // upward thrust
    for (std::size_t slot : {8u, 9u, 10u, 11u, 12u, 14u, 20u, 21u}) EXPECT_EQ(state[slot], 0.0f) << slot;
}

// A target of the form "set_axis <axis> <value>" sets the axis on press instead of queueing. An
// unknown axis does nothing, and a quoted axis name is accepted. A value that is not a number,
// nan, or a missing field makes the whole target text queue as an ordinary command.
TEST_F(Mapper, SetAxisCommands) {
    struct Case {
        const char* target;
        float zoom;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"set_axis zoom_level 0", 0.0f, {}},
        {"set_axis \"zoom_level\" 0.25", 0.25f, {}},
        {"set_axis flying 0", 0.5f, {}},  // no such axis: nothing
        {"set_axis zoom_level x", 0.5f, {"set_axis zoom_level x"}},
        {"set_axis zoom_level nan", 0.5f, {"set_axis zoom_level nan"}},
        {"set_axis zoom_level", 0.5f, {"set_axis zoom_level"}},
        {"set_axis", 0.5f, {"set_axis"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Each case reloads, releases z at the latest time, resets zoom to 0.5 and presses one
        // millisecond later, so times stay monotonic across cases.
        Load({BindLine("z", c.target)});
        mapper.ReleaseAllKeys(mapper.LastTime());
        mapper.SetAxis("zoom_level", 0.5f);
        Press("z", mapper.LastTime() + 1);
        EXPECT_EQ(mapper.Axis("zoom_level"), c.zoom);
        EXPECT_EQ(mapper.TakeCommands(), c.commands);
    }
}

// Relative keys change an axis at value per second while held: a at 1.0 for 250 ms adds 0.25.
// Shift triples the rate, so 0.5 s becomes 1.5, capped at 1. Ctrl divides by three, giving 0.5/3.
// Opposite signs cancel, and with the same sign the larger magnitude is used, so a plus c over 250
// ms gives 0.25, not 0.375.
TEST_F(Mapper, RelativeKeysChangeLeversAtTheirRate) {
    Load({AxisLine("a", "zoom_level", "relative", 1.0f), AxisLine("b", "zoom_level", "relative", -1.0f),
          AxisLine("c", "zoom_level", "relative", 0.5f), AxisLine("t", "forward_thrust", "relative", 0.4f)});
    struct Case {
        const char* name;
        std::vector<const char*> keys;
        std::uint64_t heldMs;
        float zoom;
    };
    const Case cases[] = {
        {"plain", {"a"}, 250, 0.25f},
        {"shift triples, capped", {"shift", "a"}, 500, 1.0f},
        {"ctrl divides by three", {"ctrl", "a"}, 500, 0.5f / 3.0f},
        {"opposite keys cancel", {"a", "b"}, 500, 0.0f},
        {"same sign: the larger", {"a", "c"}, 250, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the keys and zoom at the latest time so each case starts from rest at a new start
        // time.
        mapper.ReleaseAllKeys(mapper.LastTime());
        mapper.SetAxis("zoom_level", 0.0f);
        const std::uint64_t start = mapper.LastTime();
        for (const char* key : c.keys) Press(key, start);
        // Several events while held: the rate integrates over each step.
        mapper.HandleMouseMotion(0, 0, 0, start + c.heldMs / 2);
        mapper.HandleMouseMotion(0, 0, 0, start + c.heldMs);
        EXPECT_NEAR(mapper.Axis("zoom_level"), c.zoom, 1e-6f);
    }
}

TEST_F(Mapper, DecreasingTimeThrowsAndChangesNothing) {
    Load({AxisLine("a", "zoom_level", "relative", 1.0f), AxisLine("w", "moving_forward", "absolute", 1.0f)});
    Press("a", 100);
    Press("w", 100);
    const std::uint64_t sequence = mapper.SampleSequence();
    // A key at 99, a motion at 50 and a joystick update at 0 each come before the last event time
    // of 100, and each must throw the same runtime_error.
    for (int kind = 0; kind < 3; ++kind) {
        try {
            if (kind == 0) mapper.HandleKey("w", false, 99);
            if (kind == 1) mapper.HandleMouseMotion(1, 1, 1, 50);
            if (kind == 2) mapper.SetJoystick(1, 1, 0);
            FAIL() << kind;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Input timestamps must be monotonic");
        }
    }
    // Nothing is applied from the rejected events: zoom is still 0 because no time passed after a
    // was pressed at 100, w still holds forward at 1, and the time and sample sequence are
    // unchanged.
    EXPECT_EQ(mapper.Axis("zoom_level"), 0.0f);
    EXPECT_EQ(mapper.Axis("moving_forward"), 1.0f);
    EXPECT_EQ(mapper.LastTime(), 100u);
    EXPECT_EQ(mapper.SampleSequence(), sequence);

    // Releasing everything at an earlier time counts as the latest time.
    mapper.ReleaseAllKeys(40);
    EXPECT_EQ(mapper.LastTime(), 100u);
    EXPECT_EQ(mapper.Axis("moving_forward"), 0.0f);
    EXPECT_EQ(mapper.Axis("zoom_level"), 0.0f);
}

// A press that changes state records two samples, one before and one after it applies, while an
// auto-repeat records only one: 2 + 1 + 2 = 5 samples, numbered 1 to 5, with tick 0.
TEST_F(Mapper, EveryEventRecordsTwoSamples) {
    Load({AxisLine("a", "turning", "absolute", 1.0f), AxisLine("d", "moving_sideways", "absolute", 1.0f)});
    // Drains any samples recorded before the first press, so sequence numbering below starts at 1.
    mapper.TakeSamples();
    Press("a", 10);
    Press("a", 15);  // auto-repeat: only the advance
    Press("d", 20);
    const std::vector<ControlInput> samples = mapper.TakeSamples();
    ASSERT_EQ(samples.size(), 5u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].sequence, i + 1);
        EXPECT_EQ(samples[i].tick, 0u);
    }
    EXPECT_EQ(samples[1].time, 10u);
    EXPECT_EQ(samples[0].turn, 0.0f);
    EXPECT_EQ(samples[1].turn, -1.0f);  // opposite sign of the control state's turn
    // With moving_sideways at 1, the sample's strafe is -0.5 while control state slot 3 is 0.5;
    // jet carries the default upward thrust of 0.3.
    EXPECT_EQ(samples[4].strafe, -0.5f);
    EXPECT_EQ(samples[4].jet, 0.3f);
    const ControlState state = mapper.BuildControlState();
    EXPECT_EQ(state[1], 1.0f);
    EXPECT_EQ(state[3], 0.5f);
    // TakeSamples empties the buffer, so a second call returns nothing.
    EXPECT_TRUE(mapper.TakeSamples().empty());
}

TEST_F(Mapper, AutoLevel) {
    Load({AxisLine("w", "moving_forward", "absolute", 1.0f), AxisLine("q", "tilting", "relative", 1.0f)});
    mapper.autoLevel = true;
    mapper.SetAxis("tilting", 0.5f);
    mapper.SetAxis("upward_thrust", 0.0f);
    // With autoLevel on and upward_thrust at 0, each sample levels tilting to 0, even from a press
    // of an unbound key.
    Press("x", 1);  // jets cut: level at every sample
    EXPECT_EQ(mapper.Axis("tilting"), 0.0f);

    mapper.SetAxis("upward_thrust", 0.3f);
    mapper.SetAxis("tilting", 0.5f);
    Press("y", 2);
    EXPECT_EQ(mapper.Axis("tilting"), 0.5f);
    // With the jets on, tilt is kept except when the move control rises from rest (0 to 0.5),
    // which levels once; the next sample at 4 keeps the new 0.5 tilt.
    Press("w", 3);  // takes off from rest (move 0 -> 0.5): levels once
    EXPECT_EQ(mapper.Axis("tilting"), 0.0f);
    mapper.SetAxis("tilting", 0.5f);
    Press("z", 4);
    EXPECT_EQ(mapper.Axis("tilting"), 0.5f);
}

TEST_F(Mapper, HoverThrust) {
    Load({AxisLine("w", "moving_forward", "absolute", 1.0f)});
    mapper.SetAxis("upward_thrust", 0.05f);
    // The first call, before w is held, leaves upward_thrust at 0.05.
    mapper.EnsureHoverThrust(true);  // standing still
    EXPECT_EQ(mapper.Axis("upward_thrust"), 0.05f);
    Press("w", 1);
    // Drains the press samples so the size check below counts only what EnsureHoverThrust records.
    mapper.TakeSamples();
    mapper.EnsureHoverThrust(false);
    EXPECT_EQ(mapper.Axis("upward_thrust"), 0.05f);
    // With w held and the flag true, upward_thrust is raised to 0.1 and one sample is recorded.
    // With the flag false nothing changes, and a repeat call at 0.1 records nothing.
    mapper.EnsureHoverThrust(true);
    EXPECT_EQ(mapper.Axis("upward_thrust"), 0.1f);
    ASSERT_EQ(mapper.TakeSamples().size(), 1u);
    mapper.EnsureHoverThrust(true);  // already enough
    EXPECT_TRUE(mapper.TakeSamples().empty());
}

TEST_F(Mapper, TurnSmoothing) {
    Load({AxisLine("a", "turning", "absolute", 1.0f)});
    // The fourth argument is the turn smoothing percentage; 50 keeps half the remaining gap at
    // each 60 Hz update.
    mapper.SetServerInputTuning(1.0f, 1.0f, 0.0f, 50.0f);
    Press("a", 1000);
    EXPECT_EQ(mapper.BuildControlState()[1], 0.0f);
    // 50 ms at 60 Hz is 3 updates, so the turn reaches 1 - 0.5^3 = 0.875 of the target 1.
    mapper.HandleMouseMotion(0, 0, 0, 1050);  // 3 updates at 60 Hz: 1 - 0.5^3
    EXPECT_FLOAT_EQ(mapper.BuildControlState()[1], 0.875f);
    Release("a", 1060);  // a released turn does not glide
    EXPECT_EQ(mapper.BuildControlState()[1], 0.0f);
}

TEST_F(Mapper, ServerInputTuning) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row has one value the tuning rejects: out of range, NaN or infinite. Every row must
    // throw invalid_argument and leave the defaults, a tilt rate scale of 1 and turn smoothing of
    // 0.
    const float bad[][4] = {{0.05f, 1, 0, 0}, {1, 5.5f, 0, 0}, {1, 1, -1, 0},
                            {1, 1, 0, 96},    {nan, 1, 0, 0},  {1, 1, 0, std::numeric_limits<float>::infinity()}};
    for (const auto& values : bad) {
        try {
            mapper.SetServerInputTuning(values[0], values[1], values[2], values[3]);
            FAIL();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid server input tuning");
        }
    }
    EXPECT_EQ(mapper.TiltRateScale(), 1.0f);
    EXPECT_EQ(mapper.TurnSmoothing(), 0.0f);

    // Tilt rate and zoomed scale act on tilting input.
    Load({AxisLine("mousey", "tilting", "relative", 0.01f)});
    mapper.SetServerInputTuning(2.0f, 0.5f, 0.0f, 0.0f);
    // Pointer y is inverted for tilt: -10 × 0.01 gives 0.1, and the tilt rate of 2 makes it 0.2.
    mapper.HandleMouseMotion(0, -10, 0, 1);
    EXPECT_FLOAT_EQ(mapper.Axis("tilting"), 0.2f);
    mapper.SetAxis("zoom_level", 0.5f);
    mapper.SetAxis("tilting", 0.0f);
    // At zoom 0.5 the same motion moves tilt less, by the factor the PointerMotion test also
    // expects at that zoom.
    mapper.HandleMouseMotion(0, -10, 0, 2);
    EXPECT_NEAR(mapper.Axis("tilting"), 0.1f * 0.406216f, 1e-6f);

    // Unchanged values every frame leave the smoothing state alone.
    mapper.SetServerInputTuning(2.0f, 0.5f, 90.0f, 0.0f);
    mapper.SetAxis("tilting", 1.0f);
    // The event at 19 after 2 is one 60 Hz update; with tilt smoothing 90 the smoothed tilt keeps
    // 90 % of its old value, and control state slot 6 reports exactly that.
    mapper.HandleMouseMotion(0, 0, 0, 19);  // one update at 60 Hz keeps 90 %
    const float smoothed = mapper.SmoothedTilt();
    EXPECT_NEAR(smoothed, mapper.BuildControlState()[6], 0.0f);
    // Passing identical values again must not reset smoothing, but changing the tilt smoothing to
    // 80 resets the smoothed tilt to the current tilting value of 1.
    mapper.SetServerInputTuning(2.0f, 0.5f, 90.0f, 0.0f);
    EXPECT_EQ(mapper.SmoothedTilt(), smoothed);
    mapper.SetServerInputTuning(2.0f, 0.5f, 80.0f, 0.0f);
    EXPECT_EQ(mapper.SmoothedTilt(), 1.0f);
}

TEST_F(Mapper, ReleaseAllKeys) {
    Load({AxisLine("w", "moving_forward", "absolute", 1.0f), AxisLine("d", "moving_sideways", "absolute", -1.0f),
          AxisLine("a", "turning", "absolute", 1.0f), AxisLine("q", "tilting", "relative", 1.0f)});
    // All four keys go down at 0 and time advances to 500, so q has added 0.5 to tilting by then.
    for (const char* key : {"w", "d", "a", "q"}) Press(key, 0);
    mapper.HandleMouseMotion(0, 0, 0, 500);
    // Absolute axes return to 0, while relative tilting integrates up to the release time and
    // keeps 0.5 + 0.1 = 0.6.
    mapper.ReleaseAllKeys(600);
    EXPECT_EQ(mapper.Axis("moving_forward"), 0.0f);
    EXPECT_EQ(mapper.Axis("moving_sideways"), 0.0f);
    EXPECT_EQ(mapper.Axis("turning"), 0.0f);
    EXPECT_FLOAT_EQ(mapper.Axis("tilting"), 0.6f);  // holds its value
    EXPECT_TRUE(mapper.HeldKeys().empty());

    Load({AxisLine("joyy", "tilting", "absolute", 1.0f)});
    // A joystick on an absolute binding is also cleared by ReleaseAllKeys, so tilting falls from
    // 0.5 to 0.
    mapper.SetJoystick(0.0f, 0.5f, 700);
    EXPECT_EQ(mapper.Axis("tilting"), 0.5f);
    mapper.ReleaseAllKeys(800);
    EXPECT_EQ(mapper.Axis("tilting"), 0.0f);
}

TEST_F(Mapper, PointerMotion) {
    Load({AxisLine("mousex", "turning", "absolute", 0.1f), AxisLine("mousey", "tilting", "relative", 0.01f),
          AxisLine("mousez", "camera_distance", "relative", -0.1f)});
    // x 5 × 0.1 sets turning to 0.5, y 10 × 0.01 inverted gives -0.1 tilt, and the wheel 2 × -0.1
    // moves camera_distance from 0.5 to 0.3.
    mapper.HandleMouseMotion(5, 10, 2, 1);
    EXPECT_FLOAT_EQ(mapper.Axis("turning"), 0.5f);
    EXPECT_FLOAT_EQ(mapper.Axis("tilting"), -0.1f);
    EXPECT_FLOAT_EQ(mapper.Axis("camera_distance"), 0.3f);
    // Absolute turning follows only the latest batch, so zero motion returns it to 0, while
    // relative tilting keeps its value.
    mapper.HandleMouseMotion(0, 0, 0, 2);
    EXPECT_EQ(mapper.Axis("turning"), 0.0f);  // follows the latest batch
    EXPECT_FLOAT_EQ(mapper.Axis("tilting"), -0.1f);

    mapper.SetAxis("zoom_level", 0.5f);
    // At zoom 0.5 the same 10 units add only 0.0406216 to tilt rather than 0.1.
    mapper.HandleMouseMotion(0, 10, 0, 3);
    EXPECT_NEAR(mapper.Axis("tilting"), -0.1f - 0.0406216f, 1e-6f);

    // With pointer control off nothing moves, but time and samples go on.
    mapper.mouseControl = false;
    mapper.TakeSamples();
    mapper.HandleMouseMotion(50, 50, 5, 4);
    EXPECT_EQ(mapper.Axis("turning"), 0.0f);
    EXPECT_NEAR(mapper.Axis("tilting"), -0.1f - 0.0406216f, 1e-6f);
    EXPECT_EQ(mapper.LastTime(), 4u);
    EXPECT_EQ(mapper.TakeSamples().size(), 2u);
}

TEST_F(Mapper, LargestAbsoluteInputWins) {
    Load({AxisLine("mousex", "turning", "absolute", 0.3f), AxisLine("mousey", "turning", "absolute", 0.5f),
          AxisLine("joyy", "moving_forward", "absolute", -1.0f),
          AxisLine("mousey", "moving_forward", "absolute", 1.0f)});
    // x gives 1 × 0.3 = 0.3 and inverted y gives -0.5 on turning; the larger magnitude, -0.5, is
    // used rather than a sum.
    mapper.HandleMouseMotion(1, 1, 0, 1);  // f = 0.3 and -0.5
    EXPECT_FLOAT_EQ(mapper.Axis("turning"), -0.5f);

    mapper.HandleMouseMotion(0, 0, 0, 2);
    // The joystick y of -0.8 on a value of -1 gives 0.8 with no inversion, while pointer y is
    // inverted, so -0.9 × 1 gives 0.9 and wins until the pointer returns to 0.
    mapper.SetJoystick(0.0f, -0.8f, 3);
    EXPECT_FLOAT_EQ(mapper.Axis("moving_forward"), 0.8f);
    mapper.HandleMouseMotion(0, -0.9f, 0, 4);  // pointer 0.9 beats the joystick
    EXPECT_FLOAT_EQ(mapper.Axis("moving_forward"), 0.9f);
    mapper.HandleMouseMotion(0, 0, 0, 5);
    EXPECT_FLOAT_EQ(mapper.Axis("moving_forward"), 0.8f);
}

TEST_F(Mapper, JoystickRates) {
    Load({AxisLine("joyx", "turning", "relative", 1.0f), AxisLine("joyx", "zoom_level", "relative", 1.0f)});
    // A stick held at 0.5 from 0 to 1000 ms adds 0.5 to relative zoom, while the relative turning
    // binding leaves no lasting value.
    mapper.SetJoystick(0.5f, 0.0f, 0);
    mapper.SetJoystick(0.5f, 0.0f, 1000);
    EXPECT_FLOAT_EQ(mapper.Axis("zoom_level"), 0.5f);
    EXPECT_EQ(mapper.Axis("turning"), 0.0f);  // self-centring: no lasting effect

    mapper.SetAxis("zoom_level", 0.0f);
    Press("shift", 1000);
    // The rate uses the stick position held since the last update (0.5 for 1000 ms) and not the
    // new 0.1; shift triples 0.5 to 1.5, capped at 1.
    mapper.SetJoystick(0.1f, 0.0f, 2000);
    EXPECT_FLOAT_EQ(mapper.Axis("zoom_level"), 1.0f);  // 0.5 x 3, capped
    EXPECT_FLOAT_EQ(mapper.JoystickX(), 0.1f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Non-finite axes throw invalid_argument and leave the stored stick position and the last
    // event time unchanged.
    for (auto [x, y] : {std::pair{nan, 0.0f}, std::pair{0.0f, std::numeric_limits<float>::infinity()}}) {
        try {
            mapper.SetJoystick(x, y, 3000);
            FAIL();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Joystick axes must be finite");
        }
    }
    EXPECT_FLOAT_EQ(mapper.JoystickX(), 0.1f);
    EXPECT_EQ(mapper.LastTime(), 2000u);
}

}  // namespace
}  // namespace quarrix::client
