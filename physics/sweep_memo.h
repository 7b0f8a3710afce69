#pragma once
// What a body's impact sweeps found in the current and the last step, by
// their exact inputs. A sweep is a pure function of the two states, clocks
// and shapes (and the terrain), so a query whose every input bit matches a
// remembered one has the remembered answer. Bodies that are put back to the
// same state every step meet the same queries again: the prediction re-poses
// each remote body from the entity table before every step, and replays
// steps after an owner update with the table unchanged.
//
// A world keeps the memos only when asked (World::SetSweepMemo). States are
// compared bit for bit (0.0 and -0.0 differ, a NaN never matches); the
// shapes and the terrain are those of the memo's epoch, which every change
// of the world's bodies or terrain ends.

#include <cstdint>
#include <map>
#include <vector>

#include "physics/body_state.h"
#include "physics/narrow_phase.h"
#include "physics/step_motion.h"
#include "physics/sweeps.h"
#include "physics/terrain.h"

namespace quarrix::physics {

// Every field of the two states has the same bits.
bool SameBits(const BodyState& a, const BodyState& b);

class SweepMemo {
public:
    // At the start of each step: the entries of the step before become the
    // last step's, older ones go; all of them go when the epoch changed.
    void BeginStep(std::uint64_t epoch);

    struct TerrainContact {
        BodyState state;
        bool found = false;
        ContactPoint contact;
    };
    struct TerrainSweep {
        BodyState state;
        double interval = 0.0;
        bool found = false;
        double toi = 0.0;
        BodyState free_state;
        BodyState hit_state;
        ContactPoint contact;
        bool moved_far = false;
    };
    struct PairSweep {
        std::uint64_t other = 0;
        BodyState a;
        BodyState b;
        double a_time = 0.0;
        double b_time = 0.0;
        double t_end = 0.0;
        float a_radius = 0.0f;
        float b_radius = 0.0f;
        bool a_moving = false;
        bool b_moving = false;
        bool found = false;
        PairSweepResult result;
    };

    // The remembered entry with these inputs, carried into the current step;
    // null when there is none.
    const TerrainContact* Find(const BodyState& state);
    const TerrainSweep* Find(const BodyState& state, double interval);
    const PairSweep* Find(const StepMotion& a, const StepMotion& b, double t_end);
    // The entry as kept: in the current step's entries while they have room,
    // else in the overflow slot that the next Keep of its kind overwrites.
    const TerrainContact& Keep(TerrainContact entry) { return Store(terrain_contacts_, std::move(entry)); }
    const TerrainSweep& Keep(TerrainSweep entry) { return Store(terrain_sweeps_, std::move(entry)); }
    const PairSweep& Keep(PairSweep entry) { return Store(pair_sweeps_, std::move(entry)); }

private:
    // A body whose clock restarts many times in one step keeps the first
    // entries only.
    static constexpr std::size_t kMaxEntriesPerStep = 32;

    template <class Entry>
    struct Generations {
        std::vector<Entry> current;
        std::vector<Entry> last;
        Entry overflow;
    };
    template <class Entry>
    static const Entry& Store(Generations<Entry>& g, Entry entry) {
        if (g.current.size() >= kMaxEntriesPerStep) return g.overflow = std::move(entry);
        return g.current.emplace_back(std::move(entry));
    }
    template <class Entry, class Matches>
    static const Entry* Lookup(Generations<Entry>& g, Matches matches);

    std::uint64_t epoch_ = 0;
    Generations<TerrainContact> terrain_contacts_;
    Generations<TerrainSweep> terrain_sweeps_;
    Generations<PairSweep> pair_sweeps_;
};

// The memos of a world's bodies, by body id, and the epoch of its bodies and
// terrain.
struct SweepMemos {
    std::map<std::uint64_t, SweepMemo> bodies;
    std::uint64_t epoch = 0;
};

// FindTerrainContact, SweepAgainstTerrain over `interval` and SweepPair of
// the records, answered from the first record's memo when it has one and the
// inputs match, else computed (and kept). Every output is written, found or
// not, as the plain call writes it into freshly made values.
bool RememberedTerrainContact(StepMotion& m, const Terrain& terrain, ContactPoint& contact);
// starts_clear as SweepAgainstTerrain takes it: the record's state was just
// found clear of the ground.
bool RememberedTerrainSweep(StepMotion& m, const Terrain& terrain, double interval, double& toi, BodyState& free_state,
                            ContactPoint& contact, BodyState& hit_state, bool& moved_far, bool starts_clear = false);
bool RememberedPairSweep(StepMotion& a, StepMotion& b, double t_end, PairSweepResult& result);

}  // namespace quarrix::physics
