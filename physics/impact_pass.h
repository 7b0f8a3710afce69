#pragma once
// Moving the bodies through a step without letting them pass through the
// terrain or each other, once the force pass has set their accelerations.
//
// RunImpactPass is the general case: every participant has its own clock
// inside the step; impacts are found by sweeps, queued in 30 time buckets
// (first in, first out within a bucket) and processed in bucket order, each
// advancing the clocks of the records involved. Generation stamps mark the
// queued candidates that an impact made stale. Unresolvable motion is
// bounded: a record is stopped after 5 impacts in a row that did not advance
// its time and after 64 impacts in one step (event 12).
//
// IntegrateWithCollisions is the cheap path for a step in which one body
// moves alone against the terrain and the static obstacles.

#include <cstdint>
#include <vector>

#include "physics/step_motion.h"
#include "physics/terrain.h"
#include "physics/world.h"

namespace quarrix::physics {

// One solid static body as the step saw it.
struct ObstacleSnapshot {
    std::uint64_t id = 0;
    BodyState state;
    const CollisionShape* shape = nullptr;
    float friction = 0.0f;
    std::int32_t collision_group = -1;
};

inline constexpr int kImpactBuckets = 30;
inline constexpr int kMaxImpactsPerStep = 64;
inline constexpr int kMaxRepeats = 5;

// Changes the states of the records in place and appends events 4, 8, 11,
// 12 and 13 to `events` (8 only with the detailed trace).
void RunImpactPass(std::vector<StepMotion>& motions, const Terrain& terrain, double dt, std::uint64_t tick,
                   std::uint32_t duration_ms, std::vector<Event>& events, bool detailed_trace,
                   std::uint64_t& rotation_counter, const PairFilter& pair_filter);

// One body against the terrain and the obstacles over dt, in at most 64
// impacts; appends events 4, and 8 and 14 with the detailed trace.
void IntegrateWithCollisions(BodyState& state, const CollisionShape& shape, const Terrain& terrain,
                             const std::vector<ObstacleSnapshot>& obstacles, double dt, std::uint64_t body_id,
                             std::uint64_t tick, std::uint32_t duration_ms, std::vector<Event>& events,
                             bool detailed_trace, std::uint64_t& rotation_counter);

}  // namespace quarrix::physics
