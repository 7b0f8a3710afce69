#include "session/replica_track.h"

#include <algorithm>

namespace quarrix::client {
namespace {

constexpr std::uint64_t kClockWindowMs = 10000;
constexpr double kClockSlew = 0.05;  // of the elapsed time

double SignedDifference(std::uint32_t sequence, double newest) {
    const auto base = static_cast<std::uint32_t>(static_cast<std::int64_t>(newest));
    return static_cast<double>(static_cast<std::int32_t>(sequence - base));
}

}  // namespace

void ReplicaTrack::InsertSample(const ReplicaSample& sample) {
    const auto at = std::upper_bound(samples_.begin(), samples_.end(), sample.time,
                                     [](double time, const ReplicaSample& s) { return time < s.time; });
    samples_.insert(at, sample);
}

void InterpolationClock::AddSample(std::uint32_t sequence, std::uint64_t localMs) {
    double unwrapped = sequence;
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
    const double elapsed = localMs > last_local_ms_ ? static_cast<double>(localMs - last_local_ms_) : 0.0;
    last_local_ms_ = std::max(last_local_ms_, localMs);
    while (samples_.size() > 1 && localMs >= samples_.front().local_ms &&
           localMs - samples_.front().local_ms > kClockWindowMs) {
        samples_.pop_front();
    }
    double largest = -1e30;
    for (const Sample& sample : samples_) largest = std::max(largest, sample.offset);
    const double target = static_cast<double>(last_local_ms_) + largest;
    const double running = value_ + elapsed;
    value_ = running + std::clamp(target - running, -kClockSlew * elapsed, kClockSlew * elapsed);
    return value_;
}

}  // namespace quarrix::client
