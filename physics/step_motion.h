#pragma once
// One participant of a step's integration pass: a body of the world (or a
// transient body) with its own clock inside the step. The pass moves the
// state it points to; the sweeps read the state at other times through two
// one-entry caches, which a change of the impact generation invalidates.

#include <array>
#include <cstdint>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"
#include "physics/pose_triangles.h"

namespace quarrix::physics {

class SweepMemo;

// A copy of the state integrated over t seconds: position, then rotation.
BodyState AdvanceState(const BodyState& state, double t);

// The acceleration the integrator will apply: zero for a sleeping or
// kinematic state, else the accumulator less velocity·linear drag when
// damping is on.
Vec3 EffectiveAcceleration(const BodyState& state);

// The answers of one record's last overlap tests against others
// (FindPairOverlap), keyed on the exact bits of all the test reads of both
// bodies: position, orientation, unit kind and shape. A sweep meets the same
// pair of poses again when the impact it found started overlapping: the
// impact's push apart tests them first. A non-finite pose is never kept.
struct PairOverlapAnswer {
    bool touches = false;
    ContactPoint contact;  // the single-contact form the test gave, when it touches
};
using PairOverlapMemo = PairAnswers<PairOverlapAnswer>;

struct StepMotion {
    struct StateCache {
        bool valid = false;
        std::uint64_t impact_generation = 0;
        double time = 0.0;
        BodyState state;
    };

    std::uint64_t id = 0;
    BodyState* state = nullptr;  // valid at `time`
    const CollisionShape* shape = nullptr;
    bool moving = false;  // integrated during the step; cleared when a limit stops it
    float radius = 0.0f;  // bounding radius of the shape
    double time = 0.0;    // seconds of the step already simulated for this record
    std::uint64_t impact_generation = 0;
    std::uint64_t schedule_generation = 0;
    int impacts = 0;  // processed this step
    int repeats = 0;  // consecutive impacts that did not advance the time
    bool filter_stopped = false;
    std::int32_t collision_group = -1;
    StateCache start_cache;
    StateCache end_cache;
    SweepMemo* memo = nullptr;         // the body's remembered sweeps, when the world keeps them
    PoseTriangleCache pose_triangles;  // the overlap tests' world triangles of the last poses
    PairOverlapMemo overlaps;          // the answers of its last overlap tests against others
    // A world body's answers against other world bodies, kept from step to
    // step; null for a transient body, whose shape may be another one at the
    // same address in the next step.
    PairOverlapMemo* kept_overlaps = nullptr;

    // The state advanced to t when the record moves, is awake and t is after
    // its time; else a plain copy.
    BodyState Advance(double t) const;
    // The state at t as a sweep's start: the record's own state when it does
    // not move, sleeps or t is not after its time; else cached.
    BodyState StartStateAt(double t);
    // The state at t as a sweep's end, cached.
    BodyState EndStateAt(double t);
};

}  // namespace quarrix::physics
