/*
 * Finds when a moving body first touches another body, the terrain, or another step record. It
 * tests poses along the motion, then bisects between the last free pose and the first touching one
 * until the gap falls to kResolution. When the two shapes do not both have BSP nodes, the motion
 * is first sampled in sub-steps no longer than 0.4 of the smaller shape extent. A far move
 * switches a pose test to a swept box and segment test. PairOverlapOfRecords memoizes the pair
 * overlap test, and PairMayMeet and PairMayMeetBounds give coarse reach tests.
 */
#include "physics/sweeps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/fast_move_contacts.h"
#include "physics/overlap.h"
#include "physics/pair_contacts.h"
#include "physics/terrain_contacts.h"

namespace quarrix::physics {
namespace {

constexpr double kResolution = 0.0025;   // half steps of the bisection stop here (s)
constexpr double kNoFreeSample = 0.005;  // time reported when every sample touched (s)
constexpr std::int64_t kMaxSubSteps = 4096;

bool HasBsp(const CollisionShape& shape) {
    return !shape.bsp_nodes.empty();
}

float SmallestExtent(const CollisionShape& shape) {
    const Vec3 extent = shape.max - shape.min;
    return std::min({extent.x, extent.y, extent.z});
}

// e = max(0.05, the smallest bound extent of both shapes).
double SubStepExtent(const CollisionShape& a, const CollisionShape& b) {
    // For example, extents (2, 1, 3) and (0.5, 4, 4) give 0.5; the 0.05 floor keeps flat shapes
    // from demanding huge sample counts.
    return std::max(0.05f, std::min(SmallestExtent(a), SmallestExtent(b)));
}

std::int64_t SubStepCount(double travel, double extent) {
    // Each sample then moves at most 0.4 extent: a travel of 3 with an extent of 0.5 gives ceil(3
    // / 0.2) = 15 samples.
    const double n = std::ceil(travel / (0.4 * extent));
    // Zero, negative or NaN travel yields one sample; the negated comparison is what catches NaN.
    if (!(n >= 1.0)) return 1;
    return n > static_cast<double>(kMaxSubSteps) ? kMaxSubSteps : static_cast<std::int64_t>(n);
}

// The contact of a swept-mesh result, with the moving body as first object.
ContactPoint FromSweptMoving(const SweptContact& r) {
    ContactPoint c;
    c.point = r.point;
    c.normal = Negate(r.second);
    c.normal_alt = r.first;
    c.normal_first = r.second;
    return c;
}

// The same with the moving body as second object.
ContactPoint FromSweptResting(const SweptContact& r) {
    ContactPoint c;
    c.point = r.point;
    c.normal = r.second;
    c.normal_alt = Negate(r.first);
    c.normal_first = r.first;
    return c;
}

// The first record of a first-only pair query.
bool FirstPairContact(const BodyState& a, const CollisionShape& shape_a, const BodyState& b,
                      const CollisionShape& shape_b, ContactPoint& contact) {
    std::vector<ContactPoint> list;
    // Passing true asks for the first contact only, and front() relies on a true result leaving at
    // least one record in the list.
    if (!CollectPairContacts(a, shape_a, b, shape_b, true, list)) return false;
    contact = list.front();
    return true;
}

// Whether the sweep starts touching and moving into the obstacle.
bool MovingInto(const BodyState& state, const ContactPoint& c, bool test_alternate) {
    // A sweep stops at once only when the point's velocity runs against the normal. A body that is
    // touching but moving away is swept normally, so it can leave the contact.
    const Vec3 w = VelocityAtPoint(state, c.point);
    return Dot(w, c.normal) < 0.0f || (test_alternate && Dot(w, c.normal_alt) < 0.0f);
}

struct Bisection {
    BodyState free;
    BodyState hit;
    ContactPoint contact;
    double time = 0.0;  // of the free state
};

// Bisects between the free start (time 0) and the touching end state over
// the interval T. `touches`(trial, free, contact) is the sweep's sample test.
template <typename Touches>
Bisection Bisect(const BodyState& start, const BodyState& end, const ContactPoint& end_contact, double interval,
                 Touches&& touches) {
    // free starts as the start state and hit as the end state; time accumulates the offsets of
    // accepted free trials.
    Bisection b{start, end, end_contact, 0.0};
    double offset = interval;
    double half = 0.5 * interval;
    bool found_free = false;
    bool back = true;
    // For example, with an interval of 0.02, half = 0.01 tests at 0.01; if that trial is free,
    // half = 0.005 tests at 0.015 from the start. half then reaches 0.0025, and the loop ends
    // after two trials.
    while (half > kResolution) {
        // Each trial is advanced from the latest free state, so offset is measured from it. A
        // touching trial makes the next one step back by half; a free trial becomes the new base,
        // offset resets to zero, and the next trial steps forward.
        offset = back ? offset - half : offset + half;
        const BodyState trial = AdvanceState(b.free, offset);
        ContactPoint contact;
        if (touches(trial, b.free, contact)) {
            b.hit = trial;
            b.contact = contact;
            back = true;
        } else {
            b.free = trial;
            b.time += offset;
            offset = 0.0;
            found_free = true;
            back = false;
        }
        half *= 0.5;
    }
    // When every trial touched, free stays the start state, but the reported time is
    // min(kNoFreeSample, interval).
    if (!found_free) b.time = std::min(kNoFreeSample, interval);
    return b;
}

void Finish(const Bisection& b, double& toi, BodyState& free_state, ContactPoint& contact, BodyState* hit_state) {
    toi = b.time;
    free_state = b.free;
    contact = b.contact;
    if (hit_state != nullptr) *hit_state = b.hit;
}

void Immediate(const BodyState& a, const ContactPoint& c, double& toi, BodyState& free_state, ContactPoint& contact,
               BodyState* hit_state) {
    // Touching and approaching at the start gives zero time, with the start state as both the free
    // and the hit pose.
    toi = 0.0;
    free_state = a;
    contact = c;
    if (hit_state != nullptr) *hit_state = a;
}

}  // namespace

bool SweepAgainstBody(const BodyState& state_a, const CollisionShape& shape_a, const TransientBody& body_b, double dt,
                      double& toi, BodyState& free_state, ContactPoint& contact, BodyState* hit_state, bool* moved_far,
                      const BodyState* end_state) {
    if (moved_far != nullptr) *moved_far = false;
    // A transient body without a shape is never hit, and the other outputs are left untouched.
    if (body_b.shape == nullptr) return false;
    const CollisionShape& shape_b = *body_b.shape;
    const BodyState& b = body_b.state;
    ContactPoint initial;
    // The alternate normal is tested too, so approaching along either normal counts.
    if (FindPairContact(state_a, shape_a, b, shape_b, initial) && MovingInto(state_a, initial, true)) {
        Immediate(state_a, initial, toi, free_state, contact, hit_state);
        return true;
    }
    // Far mode applies only when both shapes have BSP nodes. It enables the swept test and skips
    // the sub-stepping below.
    const bool far_mode = HasBsp(shape_a) && HasBsp(shape_b);
    const float threshold = MotionThreshold(shape_a);
    const float radius_a = shape_a.BoundingRadius();
    const float radius_b = shape_b.BoundingRadius();
    // The contact at a pose reached from `from`: the box and segment test of
    // a far move, else the pair query at the pose (the first-contact form for
    // the end test, the first record for a sample).
    auto touches = [&](const BodyState& pose, const BodyState& from, ContactPoint& c, bool end_test) {
        // threshold is compared with a squared distance, so it is in squared length units.
        if (far_mode && threshold <= LengthSquared(pose.position - from.position)) {
            SweptContact swept;
            if (!SweptMeshContact(b, shape_b, radius_b, pose, shape_a, radius_a, from.position, swept)) return false;
            c = FromSweptMoving(swept);
            return true;
        }
        return end_test ? FindPairContact(pose, shape_a, b, shape_b, c)
                        : FirstPairContact(pose, shape_a, b, shape_b, c);
    };

    // A given end state is used as is, which lets the caller supply the bits that its own
    // end-state cache formed.
    BodyState end = end_state != nullptr ? *end_state : AdvanceState(state_a, dt);
    double interval = dt;
    if (!far_mode) {
        const double extent = SubStepExtent(shape_a, shape_b);
        const float speed = Length(state_a.velocity);
        // Estimates how far the body's surface can travel in dt: the drag and acceleration terms
        // times dt², plus the linear speed and the spin times the bounding radius, times dt.
        const double travel = (speed * state_a.mass_properties.linear_drag + Length(state_a.acceleration)) * dt * dt +
                              (Length(state_a.spin) * radius_a + speed) * dt;
        // Only travel beyond 0.8 extent is sampled; a shorter move goes straight to the end test.
        if (travel > 0.8 * extent) {
            const std::int64_t n = SubStepCount(travel, extent);
            bool touched = false;
            for (std::int64_t k = 1; k <= n && !touched; ++k) {
                // Samples are evenly spaced in time; the first one that touches becomes the new
                // end, and its time becomes the bisection interval.
                const double t = static_cast<double>(k) * dt / static_cast<double>(n);
                const BodyState sample = AdvanceState(state_a, t);
                ContactPoint c;
                if (FirstPairContact(sample, shape_a, b, shape_b, c)) {
                    end = sample;
                    interval = t;
                    touched = true;
                }
            }
            // No sample touched, including the one at k = n, so the sweep reports no hit without
            // running the end test.
            if (!touched) return false;
        }
    }
    ContactPoint end_contact;
    // Only the end pose decides whether there is an impact; a contact passed through between start
    // and end is caught only by the sub-steps above.
    if (!touches(end, state_a, end_contact, true)) return false;
    const Bisection result = Bisect(
        state_a, end, end_contact, interval,
        [&](const BodyState& trial, const BodyState& free, ContactPoint& c) { return touches(trial, free, c, false); });
    Finish(result, toi, free_state, contact, hit_state);
    // moved_far tells whether the free pose lies beyond the threshold from the start, and it is
    // set only in far mode.
    if (far_mode && moved_far != nullptr) {
        *moved_far = threshold <= LengthSquared(result.free.position - state_a.position);
    }
    return true;
}

bool SweepAgainstTerrain(const BodyState& state_a, const CollisionShape& shape_a, const Terrain& terrain, double dt,
                         double& toi, BodyState& free_state, ContactPoint& contact, BodyState* hit_state,
                         bool* moved_far, bool starts_clear, const BodyState* end_state) {
    if (moved_far != nullptr) *moved_far = false;
    ContactPoint initial;
    // starts_clear skips the start test when the caller already found the state clear of the
    // ground.
    if (!starts_clear && FindTerrainContact(state_a, shape_a, terrain, initial) &&
        MovingInto(state_a, initial, false)) {
        Immediate(state_a, initial, toi, free_state, contact, hit_state);
        return true;
    }
    const float threshold = MotionThreshold(shape_a);
    // The ground contact of a pose reached from `from`: the box and segment
    // test of a far move, else the pose's own ground test.
    auto touches = [&](const BodyState& pose, const BodyState& from, ContactPoint& c) {
        // Terrain has no BSP condition, so any move beyond the threshold uses the swept ground
        // test.
        if (threshold <= LengthSquared(pose.position - from.position)) {
            return SweptTerrainContact(pose, from.position, shape_a, terrain, c);
        }
        return FindTerrainContact(pose, shape_a, terrain, c);
    };
    const BodyState end = end_state != nullptr ? *end_state : AdvanceState(state_a, dt);
    ContactPoint end_contact;
    if (!touches(end, state_a, end_contact)) return false;
    // There is no sub-stepping here; the end pose and the bisection trials alone find the ground.
    const Bisection result = Bisect(state_a, end, end_contact, dt, touches);
    Finish(result, toi, free_state, contact, hit_state);
    if (moved_far != nullptr) *moved_far = threshold <= LengthSquared(result.free.position - state_a.position);
    return true;
}

namespace {

// The contact test of a pair sample: the box and segment tests when one of
// the records moved far, else the overlap test at the two poses.
class PairTest {
public:
    // Far mode and both thresholds depend only on the shapes, so they are worked out once for the
    // test's life.
    PairTest(StepMotion& a, StepMotion& b)
        : a_(a),
          b_(b),
          far_mode_(HasBsp(*a.shape) && HasBsp(*b.shape)),
          threshold_a_(MotionThreshold(*a.shape)),
          threshold_b_(MotionThreshold(*b.shape)) {}

    bool FarMode() const { return far_mode_; }

    // Whether a record moved far from `reference` to `pose`.
    bool Far(const StepMotion& m, float threshold, const BodyState& pose, const Vec3& reference) const {
        // Only a moving, awake record can move far; a resting record is always tested at its pose.
        return far_mode_ && m.moving && !m.state->asleep && threshold <= LengthSquared(pose.position - reference);
    }
    bool FarA(const BodyState& pose, const Vec3& reference) const { return Far(a_, threshold_a_, pose, reference); }
    bool FarB(const BodyState& pose, const Vec3& reference) const { return Far(b_, threshold_b_, pose, reference); }

    bool Touches(const BodyState& pa, const BodyState& pb, bool a_far, bool b_far, ContactPoint& c) const {
        // When neither record moved far, the memoized overlap test runs at the two poses.
        if (!a_far && !b_far) return PairOverlapOfRecords(a_, pa, b_, pb, c);
        ContactPoint found;
        if (a_far && b_far) {
            // When both moved far, their bounding spheres are swept from the records' state
            // positions to the poses. The contact then uses the negated sphere normal as both its
            // main and alternate normal.
            const auto s = MovingSphereContact(a_.state->position, pa.position, a_.radius, b_.state->position,
                                               pb.position, b_.radius);
            if (!s) return false;
            found.point = s->point;
            found.normal = Negate(s->normal);
            found.normal_alt = Negate(s->normal);
            found.normal_first = s->normal;
        } else {
            SweptContact swept;
            // When one moved far, that record's mesh is swept from its state position to its pose
            // against the other record at its pose. FromSweptResting is used when b moved, so a
            // stays the first object.
            if (a_far) {
                if (!SweptMeshContact(pb, *b_.shape, b_.radius, pa, *a_.shape, a_.radius, a_.state->position, swept)) {
                    return false;
                }
                found = FromSweptMoving(swept);
            } else {
                if (!SweptMeshContact(pa, *a_.shape, a_.radius, pb, *b_.shape, b_.radius, b_.state->position, swept)) {
                    return false;
                }
                found = FromSweptResting(swept);
            }
        }
        c = found;
        return true;
    }

private:
    StepMotion& a_;
    StepMotion& b_;
    bool far_mode_;
    float threshold_a_;
    float threshold_b_;
};

}  // namespace

bool SweepPair(StepMotion& motion_a, StepMotion& motion_b, double t_end, PairSweepResult& result) {
    // Both records are brought to the later of their clocks, so the sweep covers only time that
    // both have reached.
    const double t0 = std::max(motion_a.time, motion_b.time);
    const BodyState a0 = motion_a.StartStateAt(t0);
    const BodyState b0 = motion_b.StartStateAt(t0);
    ContactPoint overlap;
    // If they already overlap at t0, the impact is at t0 with no bisection, and both the free and
    // hit poses are the start poses.
    if (PairOverlapOfRecords(motion_a, a0, motion_b, b0, overlap)) {
        result.impact_time = result.last_free_time = t0;
        result.a_free = result.a_hit = a0;
        result.b_free = result.b_hit = b0;
        result.started_overlapping = true;
        result.moved_far = false;
        result.contact = overlap;
        return true;
    }
    const PairTest test(motion_a, motion_b);
    const double span = t_end - t0;
    std::int64_t n = 1;
    // Far mode keeps n = 1, testing only the end of the span before bisecting.
    if (!test.FarMode()) {
        const double extent = SubStepExtent(*motion_a.shape, *motion_b.shape);
        const float relative_acceleration = Length(EffectiveAcceleration(a0) - EffectiveAcceleration(b0));
        const float relative_speed = Length(a0.velocity - b0.velocity);
        const float turning = Length(b0.spin) * motion_b.radius + Length(a0.spin) * motion_a.radius;
        // The relative travel is half the relative acceleration times span², plus the relative
        // speed and both spins times their radii, times span.
        n = SubStepCount(relative_acceleration * span * span / 2.0 + relative_speed * span + turning * span, extent);
    }

    BodyState a_free = a0, b_free = b0, a_hit, b_hit;
    double free_time = t0, hit_time = t0;
    ContactPoint contact;
    bool touched = false;
    for (std::int64_t k = 1; k <= n && !touched; ++k) {
        const double t = t0 + static_cast<double>(k) * span / static_cast<double>(n);
        // At the end of the span each record's sample is its end state, which
        // the reach test before the sweep formed: EndStateAt gives Advance's
        // bits, from its cache or formed afresh.
        const bool at_end = t == t_end;
        const BodyState ak = at_end ? motion_a.EndStateAt(t) : motion_a.Advance(t);
        const BodyState bk = at_end ? motion_b.EndStateAt(t) : motion_b.Advance(t);
        ContactPoint c;
        // Far moves are measured from each record's state position, which is its pose at its own
        // clock.
        if (test.Touches(ak, bk, test.FarA(ak, motion_a.state->position), test.FarB(bk, motion_b.state->position), c)) {
            a_hit = ak, b_hit = bk, hit_time = t, contact = c;
            touched = true;
        } else {
            a_free = ak, b_free = bk, free_time = t;
        }
    }
    if (!touched) return false;
    // Bisects the time between the last free sample and the first touching one, measuring far
    // moves from the last free poses. For example, a touch found at t0 + 0.05 with n = 1 takes
    // four midpoints, until the gap is 0.003125.
    while ((hit_time - free_time) * 0.5 > kResolution) {
        const double m = (hit_time + free_time) * 0.5;
        const BodyState am = motion_a.Advance(m);
        const BodyState bm = motion_b.Advance(m);
        ContactPoint c;
        if (test.Touches(am, bm, test.FarA(am, a_free.position), test.FarB(bm, b_free.position), c)) {
            a_hit = am, b_hit = bm, hit_time = m, contact = c;
        } else {
            a_free = am, b_free = bm, free_time = m;
        }
    }
    // If no sample after t0 was free, the impact time is t0 + kNoFreeSample clipped to t_end,
    // while last_free_time stays t0.
    result.impact_time = free_time > t0 ? free_time : std::min(t0 + kNoFreeSample, t_end);
    result.last_free_time = free_time;
    result.a_free = a_free;
    result.b_free = b_free;
    result.a_hit = a_hit;
    result.b_hit = b_hit;
    result.contact = contact;
    result.started_overlapping = false;
    result.moved_far = test.FarA(a_free, motion_a.state->position) || test.FarB(b_free, motion_b.state->position);
    return true;
}

bool PairOverlapOfRecords(StepMotion& motion_a, const BodyState& pa, StepMotion& motion_b, const BodyState& pb,
                          ContactPoint& contact) {
    const CollisionShape& shape_a = *motion_a.shape;
    const CollisionShape& shape_b = *motion_b.shape;
    // Two world bodies' answers hold from step to step.
    const bool kept = motion_a.kept_overlaps != nullptr && motion_b.kept_overlaps != nullptr;
    // Only a's memo is used, so the same pair asked in the other order has its own entries.
    PairOverlapMemo& memo = kept ? *motion_a.kept_overlaps : motion_a.overlaps;
    const PairOverlapMemo::Answer* known = memo.Recall(pa, shape_a, pb, shape_b);
    PairOverlapMemo::Answer found;
    if (known == nullptr) {
        // A miss runs the test with both records' pose triangle caches and stores the answer,
        // whether it touches or not.
        found.touches = FindPairOverlap(pa, shape_a, pb, shape_b, found.contact, &motion_a.pose_triangles,
                                        &motion_b.pose_triangles);
        memo.Remember(pa, shape_a, pb, shape_b, found);
        known = &found;
    }
    // FindPairOverlap writes only the single-contact form, and only when it
    // finds one.
    if (known->touches) SetSingleContact(contact, known->contact);
    return known->touches;
}

bool PairMayMeet(StepMotion& motion_a, StepMotion& motion_b, double t_end) {
    // Either shape lacking triangles rules the pair out.
    if (motion_a.shape->triangles.empty() || motion_b.shape->triangles.empty()) return false;
    const double t0 = std::max(motion_a.time, motion_b.time);
    // An empty or reversed span leaves nothing to sweep.
    if (t_end <= t0) return false;
    const BodyState a0 = motion_a.StartStateAt(t0);
    const BodyState b0 = motion_b.StartStateAt(t0);
    const Vec3 p0 = a0.position - b0.position;
    // The end positions come through EndStateAt, so a later sweep to t_end reads the same cached
    // end bits.
    const Vec3 p1 = motion_a.EndStateAt(t_end).position - motion_b.EndStateAt(t_end).position;
    const Vec3 d = p1 - p0;
    const float d_squared = LengthSquared(d);
    float s = 0.0f;
    // s picks the point on the chord from p0 to p1 nearest the origin: p0 = (-3, 1, 0) and p1 =
    // (3, 1, 0) give s = 0.5 and a distance of 1. A zero chord keeps s = 0, which tests p0.
    if (d_squared > 0.0f) s = std::clamp(-Dot(p0, d) / d_squared, 0.0f, 1.0f);
    const double span = t_end - t0;
    // A path with constant relative acceleration bends from its chord by at most |a|·span²/8,
    // which is added to the radii.
    const double slack = Length(EffectiveAcceleration(a0) - EffectiveAcceleration(b0)) * span * span * 0.125;
    return Length(p0 + d * s) <= motion_a.radius + motion_b.radius + slack;
}

// Returns a box around the record's positions from its clock to t_end, grown on each side by its
// radius, its share of PairMayMeet's slack, the path's bend and a rounding margin.
Bounds PairMayMeetBounds(const StepMotion& motion, double t_end) {
    const BodyState& s = *motion.state;
    const double span = std::max(0.0, t_end - motion.time);
    const bool moves = motion.moving && !s.asleep && t_end > motion.time;
    // AdvanceState's position: the rotation it integrates next leaves the
    // position alone.
    Vec3 end = s.position;
    if (moves) {
        BodyState advanced = s;
        advanced.IntegratePosition(span);
        end = advanced.position;
    }
    // The integrator's path bends away from its chord by at most |a|·span²/8
    // on each axis.
    const Vec3 a = s.damping ? s.acceleration - s.velocity * s.mass_properties.linear_drag : s.acceleration;
    const bool bends = moves && !s.kinematic;
    const double quarter_span_squared = span * span * 0.125;
    // The slack's share: |EffectiveAcceleration| at any start time of the
    // pair, whose velocity is at most |v| + |a|·span away from zero.
    auto sum = [](const Vec3& v) { return double{std::fabs(v.x)} + std::fabs(v.y) + std::fabs(v.z); };
    double share = 0.0;
    if (!s.asleep && !s.kinematic) {
        // Bounds the speed at any later start: the current speed plus what the acceleration can
        // add over the span.
        const double speed = sum(s.velocity) + (moves ? sum(a) * span : 0.0);
        share = (sum(s.acceleration) + (s.damping ? std::fabs(s.mass_properties.linear_drag) * speed : 0.0)) *
                quarter_span_squared;
    }
    // The factor 1.001 and the margin below leave room for float rounding in the tests this box
    // bounds.
    const double reach = std::max(0.0f, motion.radius) + share * 1.001;
    double largest = std::max(1.0, reach);
    for (const Vec3& p : {s.position, end}) {
        largest = std::max({largest, double{std::fabs(p.x)}, double{std::fabs(p.y)}, double{std::fabs(p.z)}});
    }
    // The margin grows with the largest coordinate, at 2^-16 of it plus 0.001, so rounding far
    // from the origin stays covered. For example, a coordinate of 65536 gives a margin of 1.001.
    const double margin = largest * 0x1p-16 + 0.001;
    auto widen = [&](float bend) {
        return static_cast<float>(reach + margin + (bends ? std::fabs(bend) : 0.0f) * quarter_span_squared * 1.001);
    };
    const Vec3 r{widen(a.x), widen(a.y), widen(a.z)};
    // The box spans the start and end positions on each axis, expanded by r.
    return {ComponentMin(s.position, end) - r, ComponentMax(s.position, end) + r};
}

}  // namespace quarrix::physics
