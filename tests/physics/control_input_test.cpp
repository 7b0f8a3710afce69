/*
 * Tests how SampleControlInputs consumes timestamped inputs for one step and how StepSplitter cuts
 * elapsed clock time into steps. Inputs due by the step's tick and stamped before the step's end
 * are applied in time order, with ties going by sequence. Turn, move and strafe are averaged over
 * the time each value is in force. Values are clamped, and a jump press is reported once. The
 * queue, the current controls and the last applied sequence persist between calls, so each Step
 * sees what the earlier ones left.
 */
#include "physics/control_input.h"

#include <gtest/gtest.h>

namespace quarrix::physics {
namespace {

// Tick defaults to 0, which a step at tick 1 consumes.
ControlInput Input(std::uint64_t sequence, std::uint64_t time, float turn, float jump = 0.0f, std::uint64_t tick = 0) {
    ControlInput input;
    input.sequence = sequence;
    input.tick = tick;
    input.time = time;
    input.turn = turn;
    input.jump = jump;
    return input;
}

// Holds the three values SampleControlInputs reads and rewrites, so state carries from one Step to
// the next.
struct InputQueue {
    std::vector<ControlInput> queue;
    ControlValues controls;
    std::uint64_t last = 0;

    ControlSample Step(std::uint64_t tick, std::uint64_t start, std::uint32_t duration) {
        return SampleControlInputs(queue, controls, last, tick, start, duration);
    }
};

TEST(SampleControlInputs, EmptyQueueKeepsTheCurrentControls) {
    InputQueue body;
    body.controls = {0.5f, -0.25f, 0.0f, 3.0f, 0.5f, -1.0f, 1.0f};
    body.last = 9;
    const ControlSample s = body.Step(1, 1000, 40);
    EXPECT_EQ(s.turn, 0.5f);
    EXPECT_EQ(s.move, -0.25f);
    EXPECT_EQ(s.jet, 3.0f);
    EXPECT_EQ(s.roll, -1.0f);
    EXPECT_EQ(s.jump, 1.0f);
    EXPECT_FALSE(s.jump_pressed);
    EXPECT_EQ(body.last, 9u);
}

TEST(SampleControlInputs, WeightsTurnMoveAndStrafeByTimeInForce) {
    InputQueue body;
    body.queue = {Input(1, 1025, 1.0f)};
    // Turn was 0 for the first 25 ms and 1 for the remaining 75 of 100, giving 0.75.
    EXPECT_EQ(body.Step(1, 1000, 100).turn, 0.75f);
    EXPECT_EQ(body.last, 1u);
    EXPECT_TRUE(body.queue.empty());
    // Stamped before the step start: in force for the whole step.
    body.queue = {Input(2, 900, -1.0f)};
    EXPECT_EQ(body.Step(2, 1100, 100).turn, -1.0f);
    // Two changes: -1 for 20 ms, 0.5 for 40 ms, 0 for 40 ms.
    body.queue = {Input(4, 1260, 0.0f), Input(3, 1220, 0.5f)};
    // The weighted sum is -0.2 + 0.2 + 0 = 0; the inputs are queued out of time order but applied
    // by time.
    EXPECT_EQ(body.Step(3, 1200, 100).turn, 0.0f);
}

TEST(SampleControlInputs, LeavesLaterInputsQueuedInOrder) {
    InputQueue body;
    // Sequences 1 and 4 are stamped after the step's end (1040), and 3 is for tick 5, so only 2 is
    // consumed.
    body.queue = {Input(1, 2000, 1.0f), Input(2, 1010, 0.5f), Input(3, 1020, 0.2f, 0.0f, 5), Input(4, 3000, 0.1f)};
    const ControlSample s = body.Step(1, 1000, 40);
    EXPECT_EQ(body.controls.turn, 0.5f);
    ASSERT_EQ(body.queue.size(), 3u);
    EXPECT_EQ(body.queue[0].sequence, 1u);
    EXPECT_EQ(body.queue[1].sequence, 3u);  // a later tick
    EXPECT_EQ(body.queue[2].sequence, 4u);
    EXPECT_EQ(s.turn, 0.375f);  // 0 for 10 ms, then 0.5 for 30 ms of 40
}

TEST(SampleControlInputs, EqualTimesGoBySequence) {
    InputQueue body;
    // Both inputs share one time; sequence 6 is applied after 5, so its turn remains and becomes
    // the last sequence.
    body.queue = {Input(6, 1010, 0.9f), Input(5, 1010, 0.1f)};
    body.Step(1, 1000, 40);
    EXPECT_EQ(body.controls.turn, 0.9f);
    EXPECT_EQ(body.last, 6u);
}

TEST(SampleControlInputs, ClampsAndNormalisesValues) {
    InputQueue body;
    ControlInput input = Input(1, 1000, 5.0f, 0.2f);
    input.move = -3.0f;
    input.strafe = 1.5f;
    input.jet = 3.0f;
    input.tilt = 2.0f;
    input.roll = -7.0f;
    body.queue = {input};
    const ControlSample s = body.Step(1, 1000, 40);
    EXPECT_EQ(s.turn, 1.0f);
    EXPECT_EQ(s.move, -1.0f);
    EXPECT_EQ(s.strafe, 1.0f);
    // Jet is not clamped to ±1 like the others.
    EXPECT_EQ(s.jet, 3.0f);
    EXPECT_EQ(s.tilt, 1.0f);
    EXPECT_EQ(s.roll, -1.0f);
    // A jump of 0.2 reads as a full 1.
    EXPECT_EQ(s.jump, 1.0f);
    EXPECT_EQ(body.controls, (ControlValues{1.0f, -1.0f, 1.0f, 3.0f, 1.0f, -1.0f, 1.0f}));
}

TEST(SampleControlInputs, ReportsOnePressPerStep) {
    InputQueue body;
    // Press, release, press within one step: only the first press is reported.
    body.queue = {Input(1, 1005, 0.0f, 1.0f), Input(2, 1010, 0.0f, 0.0f), Input(3, 1015, 0.0f, 1.0f)};
    ControlSample s = body.Step(1, 1000, 40);
    EXPECT_TRUE(s.jump_pressed);
    EXPECT_EQ(s.jump_sequence, 1u);
    // Held from the earlier step: no new press.
    body.queue = {Input(4, 1045, 0.0f, 1.0f)};
    s = body.Step(2, 1040, 40);
    EXPECT_FALSE(s.jump_pressed);
    EXPECT_EQ(s.jump_sequence, 0u);
}

TEST(SampleControlInputs, ZeroDurationConsumesWithoutAveraging) {
    InputQueue body;
    body.queue = {Input(1, 1000, 0.25f), Input(2, 1001, 1.0f)};
    // With no duration, only inputs at or before the start are consumed, and the value in force is
    // returned unaveraged.
    const ControlSample s = body.Step(1, 1000, 0);
    EXPECT_EQ(s.turn, 0.25f);
    EXPECT_EQ(body.queue.size(), 1u);
}

TEST(StepSplitter, SplitsElapsedTime) {
    struct Case {
        std::uint32_t elapsed;
        std::vector<std::uint32_t> steps;
    };
    // Under 110 ms is one step; from 110 on the time is split into equal steps with the remainder
    // in the last (250 → 83, 83, 84), and never more than five steps of 110.
    const Case cases[] = {{0, {0}},
                          {16, {16}},
                          {109, {109}},
                          {110, {55, 55}},
                          {250, {83, 83, 84}},
                          {300, {100, 100, 100}},
                          {550, {110, 110, 110, 110, 110}},
                          {660, {110, 110, 110, 110, 110}},
                          {0xFFFFFFF0u, {110, 110, 110, 110, 110}}};  // the clock went back by 16
    for (const Case& c : cases) {
        StepSplitter splitter(5000);
        // With no earlier time, the first call gives one step of 40.
        EXPECT_EQ(splitter.Split(123456), (std::vector<std::uint32_t>{40})) << "first call";
        EXPECT_EQ(splitter.Split(123456 + c.elapsed), c.steps) << c.elapsed;
    }
    StepSplitter same(0);
    same.Split(7);
    EXPECT_EQ(same.Split(7), (std::vector<std::uint32_t>{0}));
}

}  // namespace
}  // namespace quarrix::physics
