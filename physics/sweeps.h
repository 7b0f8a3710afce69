#pragma once
// Time-of-impact sweeps: the first sampled moment within an interval at which
// a moving body would touch an obstacle, so that the step can move it only
// up to that moment and resolve the impact there. A sweep never moves the
// caller's body: it returns the state just before the impact (free state),
// the state at the first sampled moment of contact (hit state), the time of
// the free state and the contact found at the hit state.
//
// The interval is bisected down to half steps of 2.5 ms. When even the first
// sample touches, the time reported is min(0.005, interval), so a step still
// advances by at most 5 ms. Bodies whose shapes both carry a BSP tree and
// that moved far (MotionThreshold) are tested with the box and segment tests
// of fast moves instead of at their poses alone.

#include "physics/narrow_phase.h"
#include "physics/step_motion.h"
#include "physics/terrain.h"
#include "physics/world.h"

namespace quarrix::physics {

// A moving body A against body B held still at its pose. end_state, when
// given, is A's state at dt (already integrated by the caller). False when B
// has no shape or nothing is touched within dt.
bool SweepAgainstBody(const BodyState& state_a, const CollisionShape& shape_a, const TransientBody& body_b, double dt,
                      double& toi, BodyState& free_state, ContactPoint& contact, BodyState* hit_state = nullptr,
                      bool* moved_far = nullptr, const BodyState* end_state = nullptr);

// A moving body against the terrain and its border tiles. A caller that has
// just found the start state clear of the ground (FindTerrainContact false)
// passes starts_clear, and the sweep does not test it again; end_state, when
// given, is AdvanceState(state_a, dt), formed already by the caller.
bool SweepAgainstTerrain(const BodyState& state_a, const CollisionShape& shape_a, const Terrain& terrain, double dt,
                         double& toi, BodyState& free_state, ContactPoint& contact, BodyState* hit_state = nullptr,
                         bool* moved_far = nullptr, bool starts_clear = false, const BodyState* end_state = nullptr);

struct PairSweepResult {
    double impact_time = 0.0;     // seconds from the step start
    double last_free_time = 0.0;  // the time of the free states
    bool started_overlapping = false;
    bool moved_far = false;
    BodyState a_free;
    BodyState b_free;
    BodyState a_hit;
    BodyState b_hit;
    ContactPoint contact;  // A first, `normal` from B toward A
};

// Two records that both move, each from its own clock, up to t_end: from the
// later of the two times, in sub-steps, then bisected.
bool SweepPair(StepMotion& motion_a, StepMotion& motion_b, double t_end, PairSweepResult& result);

// FindPairOverlap of the two records at the poses pa and pb (A first), with
// their pose caches, answered from A's memo when it met these poses before.
bool PairOverlapOfRecords(StepMotion& motion_a, const BodyState& pa, StepMotion& motion_b, const BodyState& pb,
                          ContactPoint& contact);

// The cheap screen before SweepPair: whether the closest approach of the two
// positions over [later time, t_end] comes within the sum of the bounding
// radii plus a slack for the difference of their accelerations.
bool PairMayMeet(StepMotion& motion_a, StepMotion& motion_b, double t_end);

// A box around everything PairMayMeet compares for one record: its path from
// its own time to t_end, widened by its bounding radius, its share of the
// acceleration slack and a margin for rounding. PairMayMeet is false for two
// records whose boxes do not meet, so a broad phase can pass over them.
Bounds PairMayMeetBounds(const StepMotion& motion, double t_end);

}  // namespace quarrix::physics
