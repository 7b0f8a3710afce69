#pragma once
// Replica interpolation: the render clock on the server's time line and, per
// entity, the track that draws it from the time-stamped samples its updates
// deliver. The entity table feeds both (AddSample, InsertSample); the session
// tick advances them once per frame (WorldState::AdvanceReplicas). Times are
// milliseconds on the clock's time line unless a name says local.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "physics/body_state.h"

namespace quarrix::client {

// One time-stamped piece of an entity's motion; each component may be absent.
// A reset sample (hard sync) snaps the drawn pose to it.
struct ReplicaSample {
    double time = 0.0;  // on the clock's time line (ms)
    std::array<float, 3> position{};
    bool has_position = false;
    std::array<float, 3> velocity{};
    bool has_velocity = false;
    std::array<float, 3> orientation{};  // Euler angles
    bool has_orientation = false;
    std::array<float, 3> spin{};
    bool has_spin = false;
    bool reset = false;

    bool HasComponent() const { return has_position || has_velocity || has_orientation || has_spin; }
};

// Where a track draws its entity: world position and Euler angles.
struct ReplicaPose {
    std::array<float, 3> position{};
    std::array<float, 3> orientation{};
};

// The Euler angles reached by turning at `spin` (body frame, rad/s) for x ms;
// a negative x turns backwards by |x|.
physics::Vec3 AdvanceOrientation(const physics::Vec3& euler, const physics::Vec3& spin, double x);

// The sub-steps (ms) in which a track integrates a frame of frameMs: the
// frame clamped to [0, 550], whole 110 ms pieces or fewer, at most 5; the
// last one takes the remainder (230 -> 76, 76, 78).
std::vector<double> ReplicaSubSteps(double frameMs);

class ReplicaTrack {
public:
    // Kept ordered by time: a sample goes after every sample whose time is
    // not greater than its own.
    void InsertSample(const ReplicaSample& sample);

    // One frame at render time b: consumes the samples due by b plus half a
    // frame, blends the drawn pose towards their extrapolated targets and
    // integrates the motion over the frame. frameMs is the clock's advance
    // since the last frame; a negative smoothedMs stands for frameMs, a
    // negative stepMs for frameMs capped at 500.
    void Advance(double renderTime, double frameMs, double smoothedMs, double stepMs);

    const std::deque<ReplicaSample>& Samples() const { return samples_; }
    // The track has a drawn pose (its first sample with a position was consumed).
    bool Started() const { return started_; }
    // Held still by a reset sample until the next ordinary sample.
    bool Held() const { return held_; }
    ReplicaPose Pose() const;
    std::array<float, 3> Position() const { return {state_.position.x, state_.position.y, state_.position.z}; }
    std::array<float, 3> Velocity() const { return {state_.velocity.x, state_.velocity.y, state_.velocity.z}; }
    std::array<float, 3> Spin() const { return {state_.spin.x, state_.spin.y, state_.spin.z}; }
    const physics::BodyState& State() const { return state_; }
    const std::array<float, 3>& PositionError() const { return position_error_; }

private:
    struct Targets {
        std::optional<physics::Vec3> position;
        std::optional<physics::Vec3> orientation;
    };
    // x: render time minus the sample's time, already limited to ±250 ms.
    void ApplySample(const ReplicaSample& sample, double x, Targets& targets);
    void ResetToSample(const ReplicaSample& sample);
    // Turns the drawn angles towards the pending ones over h ms.
    void SmoothOrientation(double h);
    void SetEuler(const physics::Vec3& euler);

    physics::BodyState state_;
    std::deque<ReplicaSample> samples_;
    // Last applied time of position, velocity, orientation and spin.
    std::array<double, 4> last_applied_{-1e30, -1e30, -1e30, -1e30};
    std::array<float, 3> position_error_{};
    physics::Vec3 pending_orientation_;
    bool started_ = false;
    bool pending_set_ = false;
    bool held_ = false;
};

// The render clock: the server's time line as updates reveal it, run at the
// local rate and slewed towards the least-delayed update of the last 10 s.
class InterpolationClock {
public:
    // Ignores a sequence not newer (after unwrapping) than the newest one.
    void AddSample(std::uint32_t sequence, std::uint64_t localMs);
    // The sequence unwrapped around the newest one; the sequence itself
    // before the first sample.
    double ServerTime(std::uint32_t sequence) const;
    // Moves the clock to the local time and returns its value; 0 before the
    // first sample. It never runs backwards and slews by at most 5 % of the
    // elapsed local time.
    double Advance(std::uint64_t localMs);
    double Value() const { return value_; }
    bool Started() const { return started_; }

private:
    struct Sample {
        std::uint64_t local_ms;
        double offset;  // unwrapped sequence - local time
    };
    std::deque<Sample> samples_;
    std::uint64_t last_local_ms_ = 0;
    double value_ = 0.0;
    double newest_ = 0.0;
    bool started_ = false;
};

}  // namespace quarrix::client
