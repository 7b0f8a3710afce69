/*
 * Keeps the render clock and each replicated entity's drawn motion. InterpolationClock unwraps
 * 32-bit sequences around the newest, stores each one's offset from local time, and advances at
 * the local rate, slewed towards the largest offset of the last 10 s. ReplicaTrack holds samples
 * sorted by time. Its Advance consumes the due samples, drops components no newer than those
 * already applied, and turns the rest into extrapolated targets. The first position snaps; later
 * differences become a position error and a pending orientation that are blended in over frames,
 * and velocity and spin are then integrated in sub-steps. Reset samples snap the pose and hold it.
 */
#include "session/replica_track.h"

#include <algorithm>
#include <cmath>

#include "physics/vector_math.h"
#include "session/quaternion.h"

namespace quarrix::client {
namespace {

using physics::ToVec3;

constexpr std::uint64_t kClockWindowMs = 10000;
constexpr double kClockSlew = 0.05;  // of the elapsed time
constexpr double kMaxExtrapolationMs = 250.0;
constexpr double kMaxFrameMs = 550.0;  // integrated per frame at most
constexpr double kMaxStepMs = 500.0;   // blended per frame at most
constexpr double kErrorBlendPerMs = 0.0025;
constexpr float kErrorEpsilon = 0.00001f;
constexpr double kSubStepMs = 110.0;
constexpr long kMaxSubSteps = 5;
constexpr float kOrientationSnap = 0.005f;
constexpr float kOrientationBlend = 0.2f;

enum Component : std::size_t { kPosition, kVelocity, kOrientation, kSpin };

double SignedDifference(std::uint32_t sequence, double newest) {
    // The difference is taken in 32-bit modular arithmetic and read as signed, so a sequence just
    // past the wrap counts as ahead: newest 4294967290 and sequence 5 give +11.
    const auto base = static_cast<std::uint32_t>(static_cast<std::int64_t>(newest));
    return static_cast<double>(static_cast<std::int32_t>(sequence - base));
}

std::array<float, 3> ToArray(const physics::Vec3& v) {
    return {v.x, v.y, v.z};
}

// p + v·(x·0.001), each component formed in double and rounded once.
physics::Vec3 Extrapolate(const physics::Vec3& p, const physics::Vec3& v, double x) {
    const double t = x * 0.001;
    return {static_cast<float>(p.x + v.x * t), static_cast<float>(p.y + v.y * t), static_cast<float>(p.z + v.z * t)};
}

float SquaredLength(const Quaternion& q) {
    return q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
}

}  // namespace

physics::Vec3 AdvanceOrientation(const physics::Vec3& euler, const physics::Vec3& spin, double x) {
    physics::BodyState state;
    state.kinematic = true;
    state.euler = euler;
    state.orientation = physics::EulerToMatrix(euler);
    // Turning backwards integrates the negated spin over |x|; x of 0 gives zero spin and leaves
    // the angles as they are.
    const float sign = x > 0.0 ? 1.0f : (x < 0.0 ? -1.0f : 0.0f);
    state.spin = spin * sign;
    state.IntegrateRotation(std::abs(x) * 0.001);
    return state.euler;
}

std::vector<double> ReplicaSubSteps(double frameMs) {
    const double m = std::clamp(frameMs, 0.0, kMaxFrameMs);
    std::vector<double> steps;
    // The negated test also returns no steps for NaN, which passes through std::clamp unchanged.
    if (!(m > 0.0)) return steps;
    const auto whole = static_cast<long>(std::floor(m));
    // Integer division sets the count and the even step: 230 gives n = 3 and step 76, and the last
    // step takes 230 - 152 = 78. A fractional part only lands in the last step, so 100.5 gives a
    // single step of 100.5.
    const long n = std::min(kMaxSubSteps, whole / static_cast<long>(kSubStepMs) + 1);
    const auto step = static_cast<double>(whole / n);
    steps.assign(static_cast<std::size_t>(n - 1), step);
    steps.push_back(m - static_cast<double>(n - 1) * step);
    return steps;
}

void ReplicaTrack::InsertSample(const ReplicaSample& sample) {
    // Updates mostly come in order: a sample not older than the last one goes
    // at the end without a search through the queue.
    if (samples_.empty() || !(sample.time < samples_.back().time)) {
        samples_.push_back(sample);
        return;
    }
    // upper_bound places a sample after all equal times, so samples with the same time keep their
    // arrival order.
    const auto at = std::upper_bound(samples_.begin(), samples_.end(), sample.time,
                                     [](double time, const ReplicaSample& s) { return time < s.time; });
    samples_.insert(at, sample);
}

ReplicaPose ReplicaTrack::Pose() const {
    return {Position(), ToArray(state_.euler)};
}

void ReplicaTrack::SetEuler(const physics::Vec3& euler) {
    state_.euler = euler;
    state_.orientation = physics::EulerToMatrix(euler);
}

void ReplicaTrack::Advance(double b, double c, double d, double e) {
    const double g = d < 0.0 ? c : d;
    const double h = e < 0.0 ? std::min(c, kMaxStepMs) : e;
    const double m = std::clamp(c, 0.0, kMaxFrameMs);

    Targets targets;
    bool startedNow = false;
    // Samples are due up to half a frame past render time.
    while (!samples_.empty() && samples_.front().time <= b + g / 2.0) {
        ReplicaSample sample = samples_.front();
        samples_.pop_front();
        const double newest = *std::max_element(last_applied_.begin(), last_applied_.end());
        // A reset sample older than the newest applied component of any kind is dropped whole.
        if (sample.reset && sample.time < newest) continue;

        // A component older than the one already applied is dropped; an
        // equally old one too, unless a reset sample brings it.
        bool* present[4] = {&sample.has_position, &sample.has_velocity, &sample.has_orientation, &sample.has_spin};
        for (std::size_t i = 0; i < 4; ++i) {
            if (!*present[i]) continue;
            const double last = last_applied_[i];
            // With position last applied at 100, a non-reset sample at 100 loses its position but
            // keeps its other newer components.
            if (sample.time < last || (sample.time == last && !sample.reset)) {
                *present[i] = false;
            } else {
                last_applied_[i] = sample.time;
            }
        }
        if (!sample.HasComponent() && !sample.reset) continue;

        // Until a position arrives, samples only seed velocity, spin and orientation, or reset.
        // The first position switches the body to kinematic, undamped motion and starts the track.
        if (!started_) {
            if (!sample.has_position) {
                if (sample.reset) {
                    ResetToSample(sample);
                } else {
                    if (sample.has_velocity) state_.velocity = ToVec3(sample.velocity);
                    if (sample.has_spin) state_.spin = ToVec3(sample.spin);
                    if (sample.has_orientation) SetEuler(ToVec3(sample.orientation));
                }
                continue;
            }
            state_.damping = false;
            state_.kinematic = true;
            state_.position = ToVec3(sample.position);
            if (sample.has_orientation) SetEuler(ToVec3(sample.orientation));
            started_ = true;
            startedNow = true;
        }
        ApplySample(sample, std::clamp(b - sample.time, -kMaxExtrapolationMs, kMaxExtrapolationMs), targets);
    }
    if (!started_) return;

    // On the frame the track starts, the targets are placed directly, with no blending or
    // integration.
    if (startedNow) {
        if (targets.position) state_.position = *targets.position;
        if (targets.orientation) SetEuler(*targets.orientation);
        return;
    }
    if (targets.position) {
        // The new error replaces any earlier one; it is not added to it.
        const physics::Vec3 error = *targets.position - state_.position;
        position_error_ = ToArray(error);
    }
    if (targets.orientation) {
        pending_orientation_ = *targets.orientation;
        pending_set_ = true;
    }
    // A held track or a zero-length frame keeps its pose, though the error and pending orientation
    // are kept for later frames.
    if (held_ || m == 0.0) return;

    physics::Vec3 error = ToVec3(position_error_);
    if (physics::Length(error) > kErrorEpsilon) {
        // The blend moves h × 0.0025 of the error, capped at all of it: 100 ms moves 25 %. An
        // error below the epsilon is cleared outright.
        const auto k = static_cast<float>(std::min(1.0, h * kErrorBlendPerMs));
        const physics::Vec3 move = error * k;
        state_.position += move;
        error -= move;
    } else {
        error = {};
    }
    position_error_ = ToArray(error);
    SmoothOrientation(h);
    for (const double step : ReplicaSubSteps(m)) {
        state_.IntegrateRotation(step * 0.001);
        state_.IntegratePosition(step * 0.001);
    }
}

void ReplicaTrack::ApplySample(const ReplicaSample& sample, double x, Targets& targets) {
    if (sample.reset) {
        ResetToSample(sample);
        targets = {};
        return;
    }
    held_ = false;
    const physics::Vec3 oldVelocity = state_.velocity;
    const physics::Vec3 oldSpin = state_.spin;
    if (sample.has_velocity) state_.velocity = ToVec3(sample.velocity);
    if (sample.has_spin) state_.spin = ToVec3(sample.spin);

    if (sample.has_position) {
        targets.position = Extrapolate(ToVec3(sample.position), state_.velocity, x);
    } else if (sample.has_velocity && targets.position) {
        targets.position = Extrapolate(state_.position, state_.velocity - oldVelocity, x);
    }
    if (sample.has_orientation) {
        targets.orientation = AdvanceOrientation(ToVec3(sample.orientation), state_.spin, x);
    } else if (sample.has_spin && targets.orientation) {
        targets.orientation = AdvanceOrientation(state_.euler, state_.spin - oldSpin, x);
    }
}

void ReplicaTrack::ResetToSample(const ReplicaSample& sample) {
    if (sample.has_position) state_.position = ToVec3(sample.position);
    if (sample.has_orientation) SetEuler(ToVec3(sample.orientation));
    state_.velocity = {};
    state_.acceleration = {};
    state_.spin = {};
    state_.angular_acceleration = {};
    state_.moving = false;
    position_error_ = {};
    pending_set_ = false;
    held_ = true;
    // Every component's last applied time rises to the reset's time, so later samples at or before
    // it are dropped.
    for (double& last : last_applied_) last = std::max(last, sample.time);
}

void ReplicaTrack::SmoothOrientation(double h) {
    if (!pending_set_) return;
    // The pending angles are advanced by the spin over h, so the target keeps turning while the
    // drawn angles chase it. Within a quaternion distance of 0.005 they snap; otherwise each call
    // slerps 20 % of the way.
    pending_orientation_ = AdvanceOrientation(pending_orientation_, state_.spin, h);
    const Quaternion qc = QuaternionFromEuler(state_.euler);
    const Quaternion qp = QuaternionFromEuler(pending_orientation_);
    // q and -q are the same rotation: the nearer of the two counts.
    const float sum = SquaredLength({qp.w + qc.w, qp.x + qc.x, qp.y + qc.y, qp.z + qc.z});
    const float difference = SquaredLength({qc.w - qp.w, qc.x - qp.x, qc.y - qp.y, qc.z - qp.z});
    if (std::sqrt(std::min(sum, difference)) < kOrientationSnap) {
        SetEuler(pending_orientation_);
        pending_set_ = false;
        return;
    }
    const Quaternion q = SlerpQuaternion(qc, qp, kOrientationBlend);
    SetEuler(physics::MatrixToEuler(MatrixFromQuaternion(q)));
}

void InterpolationClock::AddSample(std::uint32_t sequence, std::uint64_t localMs) {
    double unwrapped = sequence;
    // The first sample sets the clock's value to the sequence itself. Later ones are unwrapped
    // around the newest, and any not strictly newer is ignored.
    if (started_) {
        unwrapped = newest_ + SignedDifference(sequence, newest_);
        if (unwrapped <= newest_) return;
    } else {
        started_ = true;
        last_local_ms_ = localMs;
        value_ = sequence;
    }
    newest_ = unwrapped;
    samples_.push_back({localMs, unwrapped - static_cast<double>(localMs)});
}

double InterpolationClock::ServerTime(std::uint32_t sequence) const {
    if (!started_) return sequence;
    return newest_ + SignedDifference(sequence, newest_);
}

double InterpolationClock::Advance(std::uint64_t localMs) {
    if (!started_) return 0.0;
    // A local time earlier than the last one gives zero elapsed, and last_local_ms_ never
    // decreases.
    const double elapsed = localMs > last_local_ms_ ? static_cast<double>(localMs - last_local_ms_) : 0.0;
    last_local_ms_ = std::max(last_local_ms_, localMs);
    // The window always keeps at least one sample; the first comparison avoids unsigned underflow
    // when a sample's local time is ahead of localMs.
    while (samples_.size() > 1 && localMs >= samples_.front().local_ms &&
           localMs - samples_.front().local_ms > kClockWindowMs) {
        samples_.pop_front();
    }
    double largest = -1e30;
    for (const Sample& sample : samples_) largest = std::max(largest, sample.offset);
    const double target = static_cast<double>(last_local_ms_) + largest;
    const double running = value_ + elapsed;
    // The clock always gains the elapsed time and is corrected by at most 5 % of it. With 20 ms
    // elapsed it moves between 19 and 21 ms, so it never runs backwards.
    value_ = running + std::clamp(target - running, -kClockSlew * elapsed, kClockSlew * elapsed);
    return value_;
}

}  // namespace quarrix::client
