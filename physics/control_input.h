#pragma once
// Time-stamped control inputs of a vehicle body, their reduction to the
// controls of one step, and the splitting of wall-clock time into steps.

#include <cstdint>
#include <vector>

namespace quarrix::physics {

// The seven control values of a vehicle, in this order.
struct ControlValues {
    float turn = 0.0f;
    float move = 0.0f;
    float strafe = 0.0f;
    float jet = 0.0f;
    float tilt = 0.0f;
    float roll = 0.0f;
    float jump = 0.0f;

    friend bool operator==(const ControlValues&, const ControlValues&) = default;
};

// One queued input (56 bytes). The input mapper records its samples in this
// form with tick 0.
struct ControlInput {
    std::uint64_t sequence = 0;  // strictly increasing per body
    std::uint64_t tick = 0;      // the first step tick that may consume it
    std::uint64_t time = 0;      // milliseconds on the world's simulated clock
    float turn = 0.0f;
    float move = 0.0f;
    float strafe = 0.0f;
    float jet = 0.0f;
    float tilt = 0.0f;
    float roll = 0.0f;
    float jump = 0.0f;

    friend bool operator==(const ControlInput&, const ControlInput&) = default;
};
static_assert(sizeof(ControlInput) == 56);

// The controls that drive a body during one step.
struct ControlSample {
    float turn = 0.0f;                // time-weighted mean over the step, in [-1, 1]
    float move = 0.0f;                // likewise
    float strafe = 0.0f;              // likewise
    float jet = 0.0f;                 // last value, not clamped
    float tilt = 0.0f;                // last value, in [-1, 1]
    float roll = 0.0f;                // last value, in [-1, 1]
    float jump = 0.0f;                // last value, 0 or 1
    bool jump_pressed = false;        // a consumed input turned jump from 0 to 1
    std::uint64_t jump_sequence = 0;  // the first such input's sequence

    friend bool operator==(const ControlSample&, const ControlSample&) = default;
};

// Consumes the inputs of `queue` that fall due in the step of `tick` running
// from step_start_ms for duration_ms, in (time, sequence) order, updating
// the body's current controls and last applied sequence.
ControlSample SampleControlInputs(std::vector<ControlInput>& queue, ControlValues& controls,
                                  std::uint64_t& last_applied_sequence, std::uint64_t tick, std::uint64_t step_start_ms,
                                  std::uint32_t duration_ms);

// Splits the wall-clock time between two frames into one to five physics
// steps (the offline viewer runs its physics this way).
class StepSplitter {
public:
    explicit StepSplitter(std::uint32_t start_ms) : last_time_(start_ms) {}

    // Step lengths in milliseconds adding up to the elapsed time capped at
    // 550 ms (40 ms on the first call); a clock that went back counts as a
    // huge elapsed time.
    std::vector<std::uint32_t> Split(std::uint32_t now_ms);

private:
    std::uint32_t last_time_;
    bool first_call_ = true;
};

}  // namespace quarrix::physics
