#pragma once
// What the weapons and the HUD aim at. Key-bound commands pick a target by a
// query of words ("target_cycle hostile nearest frontward"), store it into one
// of 16 slots and bring it back, or clear it; every change is told to the
// server unless the session only watches. The game loop owns one Targeting per
// game run, offers it every key command, revalidates it every frame and plays
// the sound cue a store or retrieve leaves.
//
// A query is a list of words separated by white space (ASCII letters are
// lower-cased): relation words ("friendly", "non-hostile", ...; the last
// wins), kind words that add wanted unit kinds (none: every kind), and order
// words that score the candidates in their order. Game thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/entity.h"

namespace quarrix::client {

class GameSession;
class WorldState;

struct TargetSlot {
    std::int32_t id = 0;
    std::string name;  // the player who drove the stored vehicle; empty for none
};

struct TargetQueryFlags {
    bool missiles_only = false;  // "hunter_missile" or "any_missile" and no other kind word
    bool uplink_only = false;    // "uplink" and no other kind word
};

// Lower-cased ASCII words joined by single spaces.
std::string NormalizeTargetQuery(std::string_view text);
TargetQueryFlags TargetQueryKinds(std::string_view query);

// The ids of the live, present entities the query wants, best first (equal
// scores in ascending id order), seen from the viewer with a horizontal field
// of view in radians. Hostiles beyond maxDistance are left out. Throws
// std::invalid_argument naming the first word it does not know; the text is
// the one players see as a notice, so it stays word for word.
std::vector<std::int32_t> SelectTargets(const WorldState& world, const Entity& viewer, std::string_view query,
                                        float fieldOfView, float maxDistance);

class Targeting;

// The own vehicle's record looking from the view override when it is set,
// else from the predicted pose when there is one. Throws std::out_of_range
// when the own vehicle is not in the entity table.
Entity TargetingViewer(const GameSession& session, const Targeting& targeting);
// No limit (1e30) while observing or without settings; else the settings'
// targeting range.
float TargetingRange(const GameSession& session);
// The name of a map-object type 0..13 for the HUD and the maps; above 13 the
// unknown-object text.
std::string ObjectTypeName(std::uint32_t type);

class Targeting {
public:
    static constexpr std::size_t kSlotCount = 16;
    static constexpr std::int32_t kRetrievedCue = 25;
    static constexpr std::int32_t kStoredCue = 26;
    static constexpr std::int32_t kRetrieveFailedCue = 27;

    struct ViewOverride {
        Vec3 position{};
        Vec3 orientation{};  // Euler angles
        bool active = false;
    };

    // True when the first word is a targeting command, also when it then did
    // nothing. Selection failures become session notices.
    bool RunCommand(GameSession& session, std::string_view line, float fieldOfView, std::uint64_t timeMs);
    // Sets the target when the entity lives, is present and (unless it is
    // already the target) targetable, else clears it; tells the server unless
    // the session observes.
    void SetTarget(GameSession& session, std::int32_t id, bool reticle);
    void Reset();
    // Drops a target that is gone or hidden; a lost missile target passes to
    // the best missile of the last missile query.
    void Revalidate(GameSession& session, float fieldOfView);

    // The game loop looks through the free-flight camera while it flies.
    void SetViewOverride(const Vec3& position, const Vec3& orientation) {
        view_override_ = {position, orientation, true};
    }
    void ClearViewOverride() { view_override_.active = false; }
    const ViewOverride& View() const { return view_override_; }

    std::int32_t CurrentTarget() const { return current_target_; }
    std::int32_t TargetKind() const { return target_kind_; }
    bool Locked() const { return locked_; }
    // The sound to play for the last store or retrieve, once; -1 for none.
    std::int32_t TakeSoundCue();
    std::int32_t SoundCue() const { return sound_cue_; }
    const std::array<TargetSlot, kSlotCount>& Slots() const { return slots_; }
    const std::string& LastQuery() const { return last_query_; }
    std::uint64_t QueryTime() const { return query_time_; }

private:
    void StoreOrRetrieve(GameSession& session, bool store, std::string_view argument, float fieldOfView);
    void CycleOrOnly(GameSession& session, bool only, std::string_view rest, float fieldOfView, std::uint64_t timeMs);
    // SelectTargets from the own viewer with every candidate that fails the
    // targetable test dropped.
    std::vector<std::int32_t> Candidates(const GameSession& session, const std::string& query, float fieldOfView,
                                         bool reticle) const;

    ViewOverride view_override_;
    std::int32_t current_target_ = 0;
    std::int32_t target_kind_ = -1;
    std::int32_t sound_cue_ = -1;
    bool locked_ = false;
    std::array<TargetSlot, kSlotCount> slots_{};
    std::string last_query_;
    std::uint64_t query_time_ = 0;
};

}  // namespace quarrix::client
