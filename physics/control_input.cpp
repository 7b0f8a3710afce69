/*
 * Reduces a body's queued, time-stamped inputs to the controls of one physics step, and splits
 * frame time into step lengths. SampleControlInputs removes the inputs it consumes and carries the
 * body's controls across calls, so each step starts from the values the last one left.
 * StepSplitter keeps the previous clock reading between calls.
 */
#include "physics/control_input.h"

#include <algorithm>

#include "physics/scalar_math.h"

namespace quarrix::physics {

ControlSample SampleControlInputs(std::vector<ControlInput>& queue, ControlValues& controls,
                                  std::uint64_t& last_applied_sequence, std::uint64_t tick, std::uint64_t step_start_ms,
                                  std::uint32_t duration_ms) {
    const std::uint64_t step_end = step_start_ms + duration_ms;
    std::vector<ControlInput> due;
    std::vector<ControlInput> later;
    // An input is due only when both its tick and its time allow it; the rest stay queued in their
    // order.
    for (const ControlInput& input : queue) {
        (input.tick <= tick && input.time <= step_end ? due : later).push_back(input);
    }
    // Ties on time go by sequence, so of several inputs in one millisecond the highest sequence is
    // the one that holds.
    std::stable_sort(due.begin(), due.end(), [](const ControlInput& a, const ControlInput& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.sequence < b.sequence;
    });

    ControlSample sample;
    std::uint64_t cursor = step_start_ms;
    float turn_sum = 0.0f, move_sum = 0.0f, strafe_sum = 0.0f;
    for (const ControlInput& input : due) {
        // An input stamped before the cursor takes effect at once.
        const std::uint64_t effective = std::clamp(input.time, cursor, step_end);
        // Each value held from the cursor up to this input is weighted by that span. Example: a
        // 100 ms step from 1000 with turn 0 and an input at 1040 setting turn 1 adds 40 × 0 here
        // and 60 × 1 below, so turn is 0.6.
        const auto weight = static_cast<float>(effective - cursor);
        turn_sum += weight * controls.turn;
        move_sum += weight * controls.move;
        strafe_sum += weight * controls.strafe;
        const bool jump_was_released = controls.jump == 0.0f;
        controls = {ClampToUnit(input.turn), ClampToUnit(input.move), ClampToUnit(input.strafe),       input.jet,
                    ClampToUnit(input.tilt), ClampToUnit(input.roll), input.jump != 0.0f ? 1.0f : 0.0f};
        // Only a change from 0 to 1 counts as a press, and only the first in the step is recorded.
        if (jump_was_released && controls.jump == 1.0f && !sample.jump_pressed) {
            sample.jump_pressed = true;
            sample.jump_sequence = input.sequence;
        }
        last_applied_sequence = std::max(last_applied_sequence, input.sequence);
        cursor = effective;
    }
    queue = std::move(later);

    // A zero-length step has no span to average over, so it takes the last values as they stand.
    if (duration_ms != 0) {
        // The last value holds for the rest of the step.
        const auto rest = static_cast<float>(step_end - cursor);
        const auto duration = static_cast<float>(duration_ms);
        sample.turn = ClampToUnit((controls.turn * rest + turn_sum) / duration);
        sample.move = ClampToUnit((controls.move * rest + move_sum) / duration);
        sample.strafe = ClampToUnit((controls.strafe * rest + strafe_sum) / duration);
    } else {
        sample.turn = controls.turn;
        sample.move = controls.move;
        sample.strafe = controls.strafe;
    }
    sample.jet = controls.jet;
    sample.tilt = controls.tilt;
    sample.roll = controls.roll;
    sample.jump = controls.jump;
    return sample;
}

std::vector<std::uint32_t> StepSplitter::Split(std::uint32_t now_ms) {
    constexpr std::uint32_t kFirstStep = 40;
    constexpr std::uint32_t kLongest = 550;
    constexpr std::uint32_t kPiece = 110;
    constexpr std::uint32_t kMostSteps = 5;
    const std::uint32_t elapsed = first_call_ ? kFirstStep : now_ms - last_time_;  // wraps when the clock went back
    first_call_ = false;
    last_time_ = now_ms;
    const std::uint32_t capped = std::min(elapsed, kLongest);
    // There is one step per full 110 ms plus one, at most five, and the last step takes the
    // remainder. Example: 250 ms gives 83, 83 and 84, and 0 ms gives a single step of 0.
    const std::uint32_t count = std::min(capped / kPiece + 1, kMostSteps);
    const std::uint32_t part = capped / count;
    std::vector<std::uint32_t> steps(count, part);
    steps.back() = capped - (count - 1) * part;
    return steps;
}

}  // namespace quarrix::physics
