/*
 * Answers terrain contacts, terrain sweeps and pair sweeps from a per-body memo when every input
 * matches bit for bit; otherwise it computes the answer and keeps it. Each kind holds two
 * generations of entries: BeginStep rotates the current step's entries into the last step's, and a
 * lookup that hits a last-step entry copies it forward so it survives another step. The Remembered
 * functions fall back to the plain call when a record has no memo, and they copy every output out
 * of the stored entry.
 */
#include "physics/sweep_memo.h"

#include <bit>
#include <utility>

#include "physics/terrain_contacts.h"

namespace quarrix::physics {
namespace {

// Comparing bit patterns rather than using == makes 0.0 and -0.0 differ.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool SameBits(const Vec3& a, const Vec3& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
bool SameBits(const Mat3& a, const Mat3& b) {
    return SameBits(a.m00, b.m00) && SameBits(a.m01, b.m01) && SameBits(a.m02, b.m02) && SameBits(a.m10, b.m10) &&
           SameBits(a.m11, b.m11) && SameBits(a.m12, b.m12) && SameBits(a.m20, b.m20) && SameBits(a.m21, b.m21) &&
           SameBits(a.m22, b.m22);
}
bool SameBits(const MassProperties& a, const MassProperties& b) {
    return SameBits(a.mass, b.mass) && SameBits(a.inertia_x, b.inertia_x) && SameBits(a.inertia_y, b.inertia_y) &&
           SameBits(a.inertia_z, b.inertia_z) && SameBits(a.friction, b.friction) &&
           SameBits(a.linear_drag, b.linear_drag) && SameBits(a.angular_drag, b.angular_drag);
}

// A field added to BodyState must be compared below as well.
static_assert(sizeof(BodyState) == 272 && sizeof(MassProperties) == 28);

}  // namespace

// Compares every field one by one; a field left out here would let two different states share an
// answer.
bool SameBits(const BodyState& a, const BodyState& b) {
    return SameBits(a.position, b.position) && SameBits(a.velocity, b.velocity) &&
           SameBits(a.acceleration, b.acceleration) && SameBits(a.euler, b.euler) && SameBits(a.spin, b.spin) &&
           SameBits(a.angular_acceleration, b.angular_acceleration) && SameBits(a.orientation, b.orientation) &&
           SameBits(a.mass_properties, b.mass_properties) && a.unit_kind == b.unit_kind && a.moving == b.moving &&
           a.damping == b.damping && a.kinematic == b.kinematic && a.frozen == b.frozen &&
           SameBits(a.sleep_tolerance, b.sleep_tolerance) && a.asleep == b.asleep &&
           SameBits(a.rest_time, b.rest_time) && SameBits(a.saved_position, b.saved_position) &&
           SameBits(a.saved_euler, b.saved_euler) && a.supported == b.supported && a.support_body == b.support_body &&
           SameBits(a.support_position, b.support_position) && SameBits(a.support_euler, b.support_euler);
}

void SweepMemo::BeginStep(std::uint64_t epoch) {
    auto turn = [this, epoch](auto& g) {
        // A new epoch means the shapes or terrain changed, so no old answer holds. Otherwise the
        // swap turns this step's entries into the last step's, and the older ones, now in current,
        // are cleared. For example, entries A in step 1 and B in step 2 leave last = B and drop A
        // at the start of step 3.
        if (epoch != epoch_) {
            g.last.clear();
        } else {
            std::swap(g.last, g.current);
        }
        g.current.clear();
    };
    turn(terrain_contacts_);
    turn(terrain_sweeps_);
    turn(pair_sweeps_);
    epoch_ = epoch;
}

template <class Entry, class Matches>
const Entry* SweepMemo::Lookup(Generations<Entry>& g, Matches matches) {
    // The current step is searched first, so an entry already promoted from last is found there
    // without making a second copy.
    for (const Entry& e : g.current) {
        if (matches(e)) return &e;
    }
    for (const Entry& e : g.last) {
        if (!matches(e)) continue;
        // When current is full, the hit is served straight from last and not carried forward, so
        // it is dropped at the next BeginStep.
        if (g.current.size() >= kMaxEntriesPerStep) return &e;
        g.current.push_back(e);
        // The caller reads this pointer before any further Find or Keep, because a later push_back
        // may move the vector's entries.
        return &g.current.back();
    }
    return nullptr;
}

const SweepMemo::TerrainContact* SweepMemo::Find(const BodyState& state) {
    return Lookup(terrain_contacts_, [&](const TerrainContact& e) { return SameBits(e.state, state); });
}

const SweepMemo::TerrainSweep* SweepMemo::Find(const BodyState& state, double interval) {
    return Lookup(terrain_sweeps_,
                  [&](const TerrainSweep& e) { return SameBits(e.interval, interval) && SameBits(e.state, state); });
}

const SweepMemo::PairSweep* SweepMemo::Find(const StepMotion& a, const StepMotion& b, double t_end) {
    return Lookup(pair_sweeps_, [&](const PairSweep& e) {
        // Shapes are not part of the key; the memo's epoch stands for them. The other body is
        // identified only by its id, alongside its state, clock, radius and moving flag.
        return e.other == b.id && e.a_moving == a.moving && e.b_moving == b.moving && SameBits(e.a_time, a.time) &&
               SameBits(e.b_time, b.time) && SameBits(e.t_end, t_end) && SameBits(e.a_radius, a.radius) &&
               SameBits(e.b_radius, b.radius) && SameBits(e.a, *a.state) && SameBits(e.b, *b.state);
    });
}

bool RememberedTerrainContact(StepMotion& m, const Terrain& terrain, ContactPoint& contact) {
    if (m.memo == nullptr) return FindTerrainContact(*m.state, *m.shape, terrain, contact);
    const SweepMemo::TerrainContact* known = m.memo->Find(*m.state);
    if (known == nullptr) {
        SweepMemo::TerrainContact e;
        e.state = *m.state;
        e.found = FindTerrainContact(e.state, *m.shape, terrain, e.contact);
        // Keep returns the stored entry, which is the overflow slot when current is already full.
        known = &m.memo->Keep(std::move(e));
    }
    contact = known->contact;
    return known->found;
}

namespace {

// The record's state at the end of `interval`, through its end-state cache,
// which the pair sweeps of the record ask for too: when the record moves, is
// awake and the interval comes back exactly from the end time, Advance forms
// AdvanceState(state, interval) itself. Null otherwise.
const BodyState* RecordEndState(StepMotion& m, double interval, BodyState& end) {
    const double t_end = m.time + interval;
    // EndStateAt(t_end) advances by t_end - m.time, which equals interval only when that
    // subtraction gives it back exactly, so the shortcut is taken only then. The negated test also
    // turns away a NaN interval.
    if (!m.moving || m.state->asleep || !(interval > 0.0) || t_end - m.time != interval) return nullptr;
    end = m.EndStateAt(t_end);
    return &end;
}

}  // namespace

bool RememberedTerrainSweep(StepMotion& m, const Terrain& terrain, double interval, double& toi, BodyState& free_state,
                            ContactPoint& contact, BodyState& hit_state, bool& moved_far, bool starts_clear) {
    BodyState end;
    if (m.memo == nullptr) {
        return SweepAgainstTerrain(*m.state, *m.shape, terrain, interval, toi, free_state, contact, &hit_state,
                                   &moved_far, starts_clear, RecordEndState(m, interval, end));
    }
    const SweepMemo::TerrainSweep* known = m.memo->Find(*m.state, interval);
    if (known == nullptr) {
        SweepMemo::TerrainSweep e;
        e.state = *m.state;
        e.interval = interval;
        e.found = SweepAgainstTerrain(e.state, *m.shape, terrain, interval, e.toi, e.free_state, e.contact,
                                      &e.hit_state, &e.moved_far, starts_clear, RecordEndState(m, interval, end));
        known = &m.memo->Keep(std::move(e));
    }
    toi = known->toi;
    free_state = known->free_state;
    contact = known->contact;
    hit_state = known->hit_state;
    moved_far = known->moved_far;
    return known->found;
}

bool RememberedPairSweep(StepMotion& a, StepMotion& b, double t_end, PairSweepResult& result) {
    // Both records need a memo. The answer is kept only in the first record's memo, so (a, b) and
    // (b, a) are separate entries.
    if (a.memo == nullptr || b.memo == nullptr) return SweepPair(a, b, t_end, result);
    const SweepMemo::PairSweep* known = a.memo->Find(a, b, t_end);
    if (known == nullptr) {
        SweepMemo::PairSweep e;
        e.other = b.id;
        e.a = *a.state;
        e.b = *b.state;
        e.a_time = a.time;
        e.b_time = b.time;
        e.t_end = t_end;
        e.a_radius = a.radius;
        e.b_radius = b.radius;
        e.a_moving = a.moving;
        e.b_moving = b.moving;
        e.found = SweepPair(a, b, t_end, e.result);
        known = &a.memo->Keep(std::move(e));
    }
    result = known->result;
    return known->found;
}

}  // namespace quarrix::physics
