#pragma once
// The frame profiler's CPU zones as the layers below the game loop see them:
// the game run hands its profiler to the objects that time zones of their own
// (the interface's canvas conversions and uploads, the HUD snapshot), which
// cannot reach the profiler in the application layer.

#include <cstdint>

namespace quarrix::client {

class CpuZoneTimer {
public:
    virtual ~CpuZoneTimer() = default;
    // The zone's start; 0 (and nothing counted) while profiling is off.
    virtual std::uint64_t BeginCpuZone(std::int32_t zone) = 0;
    virtual void EndCpuZone(std::int32_t zone, std::uint64_t start) = 0;
};

// Times one zone for its scope; does nothing without a timer.
class CpuZoneScope {
public:
    CpuZoneScope(CpuZoneTimer* timer, std::int32_t zone)
        : timer_(timer), zone_(zone), start_(timer != nullptr ? timer->BeginCpuZone(zone) : 0) {}
    ~CpuZoneScope() {
        if (timer_ != nullptr) timer_->EndCpuZone(zone_, start_);
    }
    CpuZoneScope(const CpuZoneScope&) = delete;
    CpuZoneScope& operator=(const CpuZoneScope&) = delete;

private:
    CpuZoneTimer* timer_;
    std::int32_t zone_;
    std::uint64_t start_;
};

}  // namespace quarrix::client
