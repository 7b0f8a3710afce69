/*
 * Parses text targeting queries and picks targets from the world. A query is made of lowercase
 * words from three groups: a relation word replaces the allowed relation set, kind words add up
 * their kinds, and order words are applied in sequence to each candidate's score. SelectTargets
 * filters entities by these words and returns ids sorted by descending score. Targeting builds on
 * this: RunCommand dispatches the clear, store/retrieve and cycle/only commands, Candidates also
 * drops whatever the session says is not targetable, and SetTarget records the choice and reports
 * it to the server unless observing. last_query_ persists between commands so a bare cycle repeats
 * the previous query, and sound_cue_ holds one cue until TakeSoundCue reads and resets it.
 */
#include "session/targeting.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/client_encoders.h"
#include "session/game_session.h"
#include "session/world_state.h"

namespace quarrix::client {
namespace {

// Kinds that are negative or at least 40 are never selected.
constexpr std::int32_t kKindCount = 40;
using KindSet = std::bitset<kKindCount>;

// The relations are bit flags, so a single relation word can name two of them.
constexpr std::uint32_t kNeutral = 1;
constexpr std::uint32_t kFriendly = 2;
constexpr std::uint32_t kHostile = 4;
// Serves as an unlimited range for observers and before the server settings arrive.
constexpr float kNoRange = 1e30f;
constexpr const char* kIndexOutOfRange = "Index is out of range.";

// kNoScore accepts a word without changing any score.
enum class Order { kNearest, kMostDamaged, kLeastDamaged, kFrontward, kUnderReticle, kNoScore };

struct RelationWord {
    std::string_view word;
    std::uint32_t set;
};
constexpr RelationWord kRelationWords[] = {
    {"friendly", kFriendly},           {"hostile", kHostile},       {"neutral", kNeutral},
    {"non-friendly", kNeutral | kHostile}, {"non-hostile", kNeutral | kFriendly}, {"non-neutral", kFriendly | kHostile},
};

struct KindWord {
    std::string_view word;
    std::vector<std::int32_t> kinds;
};
// "any_object" and "major_object" are handled apart.
const KindWord kKindWords[] = {
    {"repair", {27}},       {"fuel", {26}},   {"pump", {33}},          {"energy", {25}},
    {"missile", {8}},       {"hunter_missile", {8}}, {"sentry", {29, 30, 32}}, {"player", {0, 1, 2, 3, 4}},
    {"cargo", {19}},        {"uplink", {20}}, {"flak", {5}},           {"any_missile", {8, 11, 12, 14}},
    {"decoration", {37}},
};
// major_object starts from every kind and then clears these.
constexpr std::int32_t kMajorObjectExceptions[] = {5, 6, 8, 10, 11, 12, 13, 14, 22, 37};

struct OrderWord {
    std::string_view word;
    Order order;
};
constexpr OrderWord kOrderWords[] = {
    {"nearest", Order::kNearest},          {"furthest", Order::kNoScore},
    {"frontward", Order::kFrontward},      {"rearward", Order::kNoScore},
    {"under_reticle", Order::kUnderReticle}, {"not_under_reticle", Order::kNoScore},
    {"most_damaged", Order::kMostDamaged}, {"least_damaged", Order::kLeastDamaged},
    {"ahead", Order::kNoScore},            {"behind", Order::kNoScore},
};

// relations starts with all three bits set. A later relation word overwrites the set instead of
// narrowing it, so the last one wins: "hostile friendly" selects friendly only.
struct ParsedQuery {
    std::uint32_t relations = kNeutral | kFriendly | kHostile;
    KindSet kinds;
    bool any_kind_word = false;
    std::vector<Order> orders;
    bool under_reticle = false;
};

// Splits on the C whitespace characters and skips runs of blanks. The views point into text, so
// text must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool IsKindWord(std::string_view word) {
    if (word == "any_object" || word == "major_object") return true;
    return std::any_of(std::begin(kKindWords), std::end(kKindWords), [&](const KindWord& k) { return k.word == word; });
}

// Words are matched after normalization. Any unknown word throws invalid_argument naming that
// word, and CycleOrOnly turns the exception into a notice. With no kind word at all, every kind is
// allowed.
ParsedQuery ParseQuery(std::string_view query) {
    ParsedQuery parsed;
    const std::string normal = NormalizeTargetQuery(query);
    for (const std::string_view word : Words(normal)) {
        if (const auto* r = std::find_if(std::begin(kRelationWords), std::end(kRelationWords),
                                         [&](const RelationWord& w) { return w.word == word; });
            r != std::end(kRelationWords)) {
            parsed.relations = r->set;
            continue;
        }
        if (word == "any_object" || word == "major_object") {
            // Kind words that come after these only add bits, so "major_object missile" brings
            // kind 8 back in.
            parsed.any_kind_word = true;
            parsed.kinds.set();
            if (word == "major_object") {
                for (const std::int32_t kind : kMajorObjectExceptions) parsed.kinds.reset(static_cast<std::size_t>(kind));
            }
            continue;
        }
        if (const auto* k = std::find_if(std::begin(kKindWords), std::end(kKindWords),
                                         [&](const KindWord& w) { return w.word == word; });
            k != std::end(kKindWords)) {
            parsed.any_kind_word = true;
            for (const std::int32_t kind : k->kinds) parsed.kinds.set(static_cast<std::size_t>(kind));
            continue;
        }
        if (const auto* o = std::find_if(std::begin(kOrderWords), std::end(kOrderWords),
                                         [&](const OrderWord& w) { return w.word == word; });
            o != std::end(kOrderWords)) {
            parsed.orders.push_back(o->order);
            // under_reticle also lets hostile kinds 6, 10 and 35 through the filter in
            // SelectTargets.
            parsed.under_reticle = parsed.under_reticle || o->order == Order::kUnderReticle;
            continue;
        }
        throw std::invalid_argument("Unknown targeting word: " + std::string(word));
    }
    if (!parsed.any_kind_word) parsed.kinds.set();
    return parsed;
}

// An entity on team 0 is neutral to every viewer.
std::uint32_t Relation(const Entity& entity, std::int32_t viewerTeam) {
    if (entity.team == 0) return kNeutral;
    return entity.team == viewerTeam ? kFriendly : kHostile;
}

// The viewer's forward axis: the first column of Rz(yaw) Ry(pitch) Rx(roll),
// worked in double and rounded to float as the renderer's rotation does.
Vec3 Forward(const Vec3& euler) {
    // Roll does not move the forward axis, so euler[0] is never read.
    const double cp = std::cos(static_cast<double>(euler[1]));
    const double sp = std::sin(static_cast<double>(euler[1]));
    const double cy = std::cos(static_cast<double>(euler[2]));
    const double sy = std::sin(static_cast<double>(euler[2]));
    return {static_cast<float>(cy * cp), static_cast<float>(sy * cp), static_cast<float>(-sp)};
}

struct Candidate {
    std::int32_t id = 0;
    // The score starts at 1 and is only ever multiplied or set to zero.
    double score = 1.0;
    double distance = 0.0;
    double facing = 0.0;  // cosine of the angle between forward and the entity
    double health = 0.0;
};

// An exact word match, so it expects a query that has already been normalized.
bool HasWord(std::string_view query, std::string_view word) {
    const auto words = Words(query);
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsMissileKind(std::int32_t kind) {
    return kind == 8 || kind == 11 || kind == 12 || kind == 14;
}

}  // namespace

// Lowercases ASCII letters and collapses whitespace runs into single spaces, with none at either
// end; for example, "  Nearest\tHOSTILE " becomes "nearest hostile". last_query_ is kept and
// compared in this form.
std::string NormalizeTargetQuery(std::string_view text) {
    std::string result;
    for (const std::string_view word : Words(text)) {
        if (!result.empty()) result += ' ';
        for (const char c : word) result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

// missiles_only holds when there is at least one kind word and every kind word is hunter_missile
// or any_missile; uplink_only works the same way for uplink. Words that are not kind words are
// ignored, so "hostile nearest uplink" is uplink-only, while "uplink cargo" is neither.
TargetQueryFlags TargetQueryKinds(std::string_view query) {
    bool missile = false;
    bool uplink = false;
    bool otherForMissiles = false;
    bool otherForUplink = false;
    for (const std::string_view word : Words(query)) {
        if (!IsKindWord(word)) continue;
        const bool isMissile = word == "hunter_missile" || word == "any_missile";
        missile = missile || isMissile;
        uplink = uplink || word == "uplink";
        otherForMissiles = otherForMissiles || !isMissile;
        otherForUplink = otherForUplink || word != "uplink";
    }
    return {missile && !otherForMissiles, uplink && !otherForUplink};
}

// Skips the viewer itself, dead or absent entities, and any kind or relation outside the query.
// Hostiles beyond maxDistance are dropped, but neutral and friendly entities are kept at any
// distance. Positions are taken at the world's render time.
std::vector<std::int32_t> SelectTargets(const WorldState& world, const Entity& viewer, std::string_view query,
                                        float fieldOfView, float maxDistance) {
    const ParsedQuery parsed = ParseQuery(query);
    const Vec3 forward = Forward(viewer.orientation);
    const double renderTime = world.RenderTime();

    std::vector<Candidate> candidates;
    for (const auto& [id, entity] : world.Entities()) {
        if (id == viewer.id) continue;
        if (entity.unit_kind < 0 || entity.unit_kind >= kKindCount ||
            !parsed.kinds.test(static_cast<std::size_t>(entity.unit_kind))) {
            continue;
        }
        const std::uint32_t relation = Relation(entity, viewer.team);
        if ((relation & parsed.relations) == 0 || !entity.Present() || !(entity.health > 0.0f)) continue;
        const Vec3 position = entity.PositionAt(renderTime);
        const double ox = double{position[0]} - viewer.position[0];
        const double oy = double{position[1]} - viewer.position[1];
        const double oz = double{position[2]} - viewer.position[2];
        const double d = std::sqrt(ox * ox + oy * oy + oz * oz);
        // facing is the cosine of the angle to forward; an entity exactly at the viewer's position
        // gets 0.
        const double c = d == 0.0 ? 0.0 : (forward[0] * ox + forward[1] * oy + forward[2] * oz) / d;
        if (relation == kHostile) {
            if (d > maxDistance) continue;
            const std::int32_t kind = entity.unit_kind;
            if ((kind == 6 || kind == 10 || kind == 35) && !parsed.under_reticle) continue;
        }
        candidates.push_back({id, 1.0, d, c, entity.health});
    }

    // Each order multiplies the scores. kNearest maps distance linearly from 1 at the nearest
    // candidate to 0.01 at the furthest: distances 100, 200 and 300 score 1, 0.505 and 0.01. When
    // every distance is equal, the scores are left alone.
    for (const Order order : parsed.orders) {
        double nearest = 0.0;
        double furthest = 0.0;
        if (order == Order::kNearest && !candidates.empty()) {
            const auto [lo, hi] = std::minmax_element(candidates.begin(), candidates.end(),
                                                      [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
            nearest = lo->distance;
            furthest = hi->distance;
        }
        for (Candidate& candidate : candidates) {
            switch (order) {
                case Order::kNearest:
                    if (nearest != furthest) {
                        candidate.score *= 1.0 - 0.99 * (candidate.distance - nearest) / (furthest - nearest);
                    }
                    break;
                // With health 0.25, most_damaged multiplies the score by 0.75 and least_damaged by
                // 0.25.
                case Order::kMostDamaged: candidate.score *= 1.0 - candidate.health; break;
                case Order::kLeastDamaged: candidate.score *= candidate.health; break;
                case Order::kFrontward:
                    // frontward keeps entities whose angle to forward is at most half the field of
                    // view, and under_reticle at most a tenth of it. For a field of view of 1.2
                    // radians those limits are 0.6 and 0.12.
                    if (!(std::cos(0.5 * fieldOfView) <= candidate.facing)) candidate.score = 0.0;
                    break;
                case Order::kUnderReticle:
                    if (!(std::cos(0.1 * fieldOfView) <= candidate.facing)) candidate.score = 0.0;
                    break;
                case Order::kNoScore: break;
            }
        }
    }

    // stable_sort keeps the world's iteration order among equal scores, and zero scores are cut
    // after sorting.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<std::int32_t> ids;
    for (const Candidate& candidate : candidates) {
        if (candidate.score > 0.0) ids.push_back(candidate.id);
    }
    return ids;
}

// A copy of the own entity whose pose is replaced by the targeting view when that view is active,
// or else by the predicted owner pose when there is one. Throws out_of_range when there is no own
// vehicle.
Entity TargetingViewer(const GameSession& session, const Targeting& targeting) {
    const Entity* own = session.World().Find(session.OwnVehicleId());
    if (own == nullptr) throw std::out_of_range("The own vehicle is not in the entity table");
    Entity viewer = *own;
    if (targeting.View().active) {
        viewer.position = targeting.View().position;
        viewer.orientation = targeting.View().orientation;
    } else if (const Prediction* prediction = session.GetPrediction()) {
        if (const auto pose = prediction->OwnerPose()) {
            viewer.position = pose->position;
            viewer.orientation = pose->orientation;
        }
    }
    return viewer;
}

float TargetingRange(const GameSession& session) {
    if (session.IsObserving()) return kNoRange;
    const auto& settings = session.ConnectionOf().GetDecoder().Settings();
    return settings ? settings->targeting_range : kNoRange;
}

// Types 14 and above get the unknown-object text.
std::string ObjectTypeName(std::uint32_t type) {
    // Plain names where the row holds one, else the protected text's id.
    struct Row {
        const char* plain;
        std::uint32_t text;
    };
    static constexpr Row kRows[14] = {
        {nullptr, 486}, {nullptr, 141}, {nullptr, 487}, {"Shield", 0},    {nullptr, 488},
        {nullptr, 489}, {nullptr, 328}, {nullptr, 490}, {"Skypump", 0},   {"Portal", 0},
        {"Darklight", 0}, {"Spy Bug", 0}, {nullptr, 491}, {nullptr, 492},
    };
    constexpr std::uint32_t kUnknownObjectText = 491;
    if (type >= std::size(kRows)) return ProtectedTextString(kUnknownObjectText);
    const Row& row = kRows[type];
    return row.plain != nullptr ? std::string(row.plain) : ProtectedTextString(row.text);
}

// -1 means no cue, and reading a cue consumes it.
std::int32_t Targeting::TakeSoundCue() {
    const std::int32_t cue = sound_cue_;
    sound_cue_ = -1;
    return cue;
}

// Every member goes back to its default value, including the slots, the last query and the lock.
void Targeting::Reset() {
    *this = Targeting{};
}

// An id of 0, or one naming a missing, dead, absent or untargetable entity, becomes 0 and clears
// the target. The current target skips the targetability test, so setting it again keeps it
// through concealment or range changes. locked_ is set only for a nonzero target chosen with
// reticle. The select message is sent even when the id is 0 or unchanged.
void Targeting::SetTarget(GameSession& session, std::int32_t id, bool reticle) {
    const Entity* entity = id != 0 ? session.World().Find(id) : nullptr;
    if (entity == nullptr || !(entity->health > 0.0f) || !entity->Present() ||
        (id != current_target_ && !session.IsTargetable(*entity, reticle))) {
        id = 0;
        entity = nullptr;
    }
    current_target_ = id;
    locked_ = id != 0 && reticle;
    target_kind_ = entity != nullptr ? entity->unit_kind : -1;
    if (!session.IsObserving()) {
        const std::vector<std::uint8_t> message = server::protocol::EncodeTargetSelect(id);
        session.SendMessage(message);
    }
}

// Returns false for an empty line or an unknown command word, and true once a command has run.
bool Targeting::RunCommand(GameSession& session, std::string_view line, float fieldOfView, std::uint64_t timeMs) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return false;
    const std::string_view command = words.front();
    // What follows the command word, as typed.
    const std::size_t commandEnd = static_cast<std::size_t>(command.data() - line.data()) + command.size();
    const std::string_view rest = line.substr(commandEnd);
    if (command == "clear_target") {
        SetTarget(session, 0, false);
        last_query_.clear();
    } else if (command == "store_target" || command == "retrieve_target") {
        StoreOrRetrieve(session, command == "store_target", words.size() > 1 ? words[1] : std::string_view{},
                        fieldOfView);
    } else if (command == "target_cycle" || command == "target_only") {
        CycleOrOnly(session, command == "target_only", rest, fieldOfView, timeMs);
    } else {
        return false;
    }
    return true;
}

// Revalidate runs first so a stale target is not stored. The slot must be an entire decimal number
// below kSlotCount; an empty argument, "1x" or a number that is too large posts the notice.
void Targeting::StoreOrRetrieve(GameSession& session, bool store, std::string_view argument, float fieldOfView) {
    Revalidate(session, fieldOfView);
    unsigned slot = 0;
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), slot);
    if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size() || slot >= kSlotCount) {
        session.AddNotice(kIndexOutOfRange);
        return;
    }
    TargetSlot& target = slots_[slot];
    const WorldState& world = session.World();
    if (store) {
        // Storing with no target leaves the slot untouched and sets no cue.
        if (current_target_ == 0) return;
        target = {current_target_, {}};
        const Entity* entity = world.Find(current_target_);
        // For kind 0 the driver's name is kept as well, found by scanning the player vehicles; if
        // several players match, the last one wins.
        if (entity != nullptr && entity->unit_kind == 0) {
            for (const auto& [player, vehicle] : session.PlayerVehicles()) {
                if (static_cast<std::int32_t>(vehicle) != current_target_) continue;
                if (const auto info = session.Players().find(player); info != session.Players().end()) {
                    target.name = info->second.name;
                }
            }
        }
        sound_cue_ = kStoredCue;
        return;
    }
    std::int32_t id = target.id;
    if (world.Find(id) == nullptr && !target.name.empty()) {
        // The stored vehicle is gone: follow its driver into the new one.
        for (const auto& [player, info] : session.Players()) {
            if (info.name != target.name) continue;
            if (const auto vehicle = session.PlayerVehicles().find(player); vehicle != session.PlayerVehicles().end()) {
                id = static_cast<std::int32_t>(vehicle->second);
            }
        }
    }
    // A failed retrieve leaves the slot as it was. A retrieve that gets here rewrites the slot's
    // id to the vehicle that was followed.
    if (id == 0 || world.Find(id) == nullptr) {
        sound_cue_ = kRetrieveFailedCue;
        return;
    }
    target.id = id;
    SetTarget(session, id, false);
    // SetTarget can still reject the entity as untargetable, in which case the failure cue plays.
    sound_cue_ = current_target_ != 0 ? kRetrievedCue : kRetrieveFailedCue;
}

// SelectTargets and TargetingViewer may throw, invalid_argument for an unknown word and
// out_of_range when there is no own vehicle, and both exceptions pass on to the caller.
std::vector<std::int32_t> Targeting::Candidates(const GameSession& session, const std::string& query,
                                                float fieldOfView, bool reticle) const {
    std::vector<std::int32_t> ids =
        SelectTargets(session.World(), TargetingViewer(session, *this), query, fieldOfView, TargetingRange(session));
    std::erase_if(ids, [&](std::int32_t id) {
        const Entity* entity = session.World().Find(id);
        return entity == nullptr || !session.IsTargetable(*entity, reticle);
    });
    return ids;
}

// Does nothing when there is no own vehicle. An empty query reuses last_query_. target_only clears
// the target first, and the target stays cleared when there is no query at all.
void Targeting::CycleOrOnly(GameSession& session, bool only, std::string_view rest, float fieldOfView,
                            std::uint64_t timeMs) {
    if (session.OwnVehicleId() == 0) return;
    std::string query = NormalizeTargetQuery(rest);
    const bool explicitQuery = !query.empty();
    if (!explicitQuery) query = last_query_;
    const std::int32_t previous = current_target_;
    if (only) SetTarget(session, 0, false);
    if (query.empty()) return;

    const bool reticle = HasWord(query, "under_reticle");
    std::vector<std::int32_t> candidates;
    try {
        candidates = Candidates(session, query, fieldOfView, reticle);
    } catch (const std::exception& error) {
        session.AddNotice(error.what());
        return;
    }
    // A changed query clears the target, so the cycle below starts again from the first candidate.
    if (query != last_query_) SetTarget(session, 0, false);
    last_query_ = query;
    if (explicitQuery) query_time_ = timeMs;

    if (!candidates.empty()) {
        auto at = std::find(candidates.begin(), candidates.end(), current_target_);
        // Picks the entry after the current target and wraps around to the first. With candidates
        // 7, 9, 4, a current target of 9 gives 4 and a current target of 4 gives 7.
        const std::int32_t next = (at == candidates.end() || at + 1 == candidates.end()) ? candidates.front() : *(at + 1);
        SetTarget(session, next, reticle);
    }
    // The missile and uplink overrides below apply only to queries that were typed.
    if (!explicitQuery) return;

    const TargetQueryFlags kinds = TargetQueryKinds(query);
    // A missiles-only query goes back to the previous target when that target was kind 8, or any
    // missile kind when the query says any_missile, overriding the cycle.
    if (kinds.missiles_only) {
        if (const Entity* p = session.World().Find(previous); p != nullptr && previous != 0) {
            const bool anyMissile = HasWord(query, "any_missile");
            if (p->unit_kind == 8 || (anyMissile && IsMissileKind(p->unit_kind))) SetTarget(session, previous, false);
        }
    }
    // An uplink-only query prefers the carrier named in the own team's uplink record, for teams 1
    // and 2 only, when that carrier is another vehicle that still exists.
    if (kinds.uplink_only) {
        const std::int32_t team = session.OwnTeam();
        if (team == 1 || team == 2) {
            const auto carrier = static_cast<std::int32_t>(session.Uplinks()[static_cast<std::size_t>(team)][1]);
            if (carrier != 0 && carrier != session.OwnVehicleId() && session.World().Find(carrier) != nullptr) {
                SetTarget(session, carrier, false);
            }
        }
    }
}

// A target that still exists, is alive and is present is kept when a player drives it, when it is
// not concealed, or when it is still targetable under its lock setting. Anything else clears the
// target. A lost missile under a missiles-only last query is then replaced by the top candidate,
// and that lookup's exceptions pass on to the caller.
void Targeting::Revalidate(GameSession& session, float fieldOfView) {
    if (current_target_ == 0) return;
    if (const Entity* entity = session.World().Find(current_target_);
        entity != nullptr && entity->health > 0.0f && entity->Present()) {
        const auto& vehicles = session.PlayerVehicles();
        const bool driven = std::any_of(vehicles.begin(), vehicles.end(), [&](const auto& pair) {
            return static_cast<std::int32_t>(pair.second) == current_target_;
        });
        if (driven || !session.IsConcealedByDarklight(*entity, session.OwnTeam()) ||
            session.IsTargetable(*entity, locked_)) {
            return;
        }
    }
    const std::int32_t lostKind = target_kind_;
    SetTarget(session, 0, false);
    if (!IsMissileKind(lostKind) || !TargetQueryKinds(last_query_).missiles_only ||
        session.World().Find(session.OwnVehicleId()) == nullptr) {
        return;
    }
    const std::vector<std::int32_t> candidates = Candidates(session, last_query_, fieldOfView, false);
    if (!candidates.empty()) SetTarget(session, candidates.front(), false);
}

}  // namespace quarrix::client
