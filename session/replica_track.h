#pragma once
// The render clock on the server's time line and the time-stamped samples an
// entity's updates deliver. The entity table feeds both (AddSample,
// InsertSample); consuming the samples and moving the drawn pose belongs to
// the session tick.

#include <array>
#include <cstdint>
#include <deque>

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

class ReplicaTrack {
public:
    // Kept ordered by time: a sample goes after every sample whose time is
    // not greater than its own.
    void InsertSample(const ReplicaSample& sample);

    const std::deque<ReplicaSample>& Samples() const { return samples_; }
    // The track has a drawn pose (its first sample with a position was consumed).
    bool Started() const { return started_; }
    const std::array<float, 3>& Position() const { return position_; }

private:
    std::deque<ReplicaSample> samples_;
    // Last applied time of position, velocity, orientation and spin.
    std::array<double, 4> last_applied_{-1e30, -1e30, -1e30, -1e30};
    std::array<float, 3> position_{};
    bool started_ = false;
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
    // first sample.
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
