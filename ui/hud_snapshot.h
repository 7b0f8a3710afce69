#pragma once
// The per-frame read model of the game screen. The game frame builds it from
// the session with BuildHudSnapshot, completes a few fields itself (selected
// weapon, dimming, legend flags, camera, targeting caption, target), and every
// HUD painter then reads only this record: no painter touches the session.
// The snapshot owns its texts and vectors; mapImage only points to a picture
// that outlives the frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/camera.h"
#include "base/control_state.h"
#include "ui/message_line.h"

namespace quarrix::client {
class CpuZoneTimer;
class GameSession;
}  // namespace quarrix::client

namespace quarrix::client::assets {
struct Bitmap;
}  // namespace quarrix::client::assets

namespace quarrix::server::protocol {
struct SessionSettings;
}  // namespace quarrix::server::protocol

namespace quarrix::client::ui {

using HudVec3 = std::array<float, 3>;

// One entity the viewer may see.
struct HudEntity {
    std::int32_t id = 0;
    std::int32_t unitKind = 0;
    std::int32_t team = 0;
    HudVec3 position{};
    HudVec3 orientation{};
    HudVec3 velocity{};
    float health = 1.0f;
    float energy = 1.0f;
    std::int32_t extraValue = 0;  // vehicles and missiles: their target's id; shields: the tagged stack value
    std::int32_t hitPoints = -1;  // full hit points of the kind x health, truncated; -1 unknown

    friend bool operator==(const HudEntity&, const HudEntity&) = default;
};

struct HudSnapshot;

// What the target overlay shows about the current target: the entity's own
// values first (as a HudEntity), then what TargetInfo::Update works out.
struct TargetInfo : HudEntity {
    float radius = 1.0f;    // model radius
    float distance = 0.0f;  // from the viewed vehicle
    std::uint32_t trackerCount = 0;  // friendly vehicles that target it
    bool lineOfSight = false;
    bool showsHitPoints = true;
    bool visible = true;  // to the viewing team
    std::string name;         // a vehicle's player, or a spaceship's label in double quotes
    std::string nameSuffix;   // drawn after the name
    std::string description;  // what the target is
    std::string extraLine;    // a friendly vehicle's carried item, a friendly cargo unit's content
    std::string uplinkStatus;
    std::int32_t uplinkTeam = 0;

    // Replaces the snapshot's target with the record of entity `targetId`, or
    // leaves it absent when the entity is missing, not present or dead.
    static void Update(HudSnapshot& snapshot, GameSession& session, std::int32_t targetId, std::uint64_t timeMs);
};

// One map marker, as the session holds it and the tactical map edits it.
struct MapMarker {
    std::int32_t kind = 0;  // 0 target, 1 warning, 2 crashpoint, 3 waypoint
    std::int32_t id = 0;
    std::array<std::int32_t, 3> values{};  // carried unchanged
    std::int32_t team = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::string title;
    std::string comment;
    std::string author;
    // In the tactical map's send queue only.
    bool place = false;   // a new marker, else a change
    bool remove = false;  // on a change: delete it

    friend bool operator==(const MapMarker&, const MapMarker&) = default;
};

struct UplinkRecord {
    std::int32_t owningTeam = 0;
    std::int32_t holder = 0;  // entity id, 0 none
    std::int32_t state = 0;

    friend bool operator==(const UplinkRecord&, const UplinkRecord&) = default;
};

struct HudNotice {
    std::uint64_t number = 0;  // increasing per notice
    std::string text;

    friend bool operator==(const HudNotice&, const HudNotice&) = default;
};

// Energy that deploying a carried unit of that kind costs (kinds outside
// 25..36 cost nothing).
std::int32_t CargoEnergyCost(std::int32_t kind);

// The full hit points of the kind x health, truncated; -1 without settings or
// for a kind outside 0..38.
std::int32_t HitPointsAt(const server::protocol::SessionSettings* settings, std::int32_t kind, float health);

struct HudSnapshot {
    std::uint32_t viewedEntity = 0;
    std::uint32_t unitKind = 0;
    std::uint32_t team = 0;
    std::int32_t kills = 0;
    std::int32_t selectedWeapon = -1;
    HudVec3 position{};
    HudVec3 orientation{};  // [2] the heading in radians
    float health = 1.0f;
    float energy = 1.0f;
    float pulseCharge = 0.0f;
    float repairCharge = 0.0f;
    float pulseThreshold = 0.25f;
    float jetControl = 0.0f;
    float thrustLevel = 0.0f;
    std::array<std::int32_t, 13> quantities{};
    std::array<std::uint32_t, 3> teamPlayers{};
    std::uint32_t pingMs = 0;
    std::uint32_t countdownMs = 0;
    std::uint32_t gridColumns = 6;
    std::uint32_t gridRows = 6;
    std::uint32_t pushPhase = 0;
    bool showReticle = true;
    bool lampOff = false;
    bool badConnection = false;
    bool shortRadar = false;
    bool tickerEnabled = true;
    bool mapShown = false;
    bool dimmed = false;
    bool following = false;
    float worldWidth = 1.0f;
    float worldHeight = 1.0f;
    float mapScale = 1.0f;
    float energyRadius = 0.0f;
    float energyAdviceRange = 0.0f;
    float energyCostFactor = 0.0f;
    float flakRangeInner = 0.0f;
    float flakRangeOuter = 0.0f;
    float gunRange = 0.0f;
    float launcherRangeInner = 0.0f;
    float launcherRangeOuter = 0.0f;
    std::string gridCell;
    std::string chatChannel = "ALL";
    std::string cargoName;
    std::int32_t cargoKind = -1;  // 25..36 an object, 19 another item, 20 an uplink
    std::int32_t cargoTeam = 0;
    std::int32_t cargoStatus = -1;  // 0 good, 1 iffy, 2 bad
    std::int32_t commandedUplink = 0;
    std::int32_t energyNearby = 0;
    Camera camera{};
    std::optional<TargetInfo> target;
    std::string caption;
    std::uint64_t captionAgeMs = 250;
    std::vector<std::string> cargoLines;
    std::vector<MessageLine> messageLines;
    std::vector<HudNotice> notices;
    std::vector<HudEntity> entities;
    std::vector<MapMarker> markers;
    std::string playerName;
    std::array<bool, 4> markerShown{true, true, true, true};
    std::array<bool, 41> kindShown = AllShown();
    std::vector<std::uint64_t> cellPumps;      // per cell: team-1 pumps low 32 bits, team-2 high
    std::vector<std::uint32_t> cellPumpTeams;  // per cell: bit 1 team 1, bit 2 team 2
    std::array<UplinkRecord, 3> uplinks{};
    const assets::Bitmap* mapImage = nullptr;

    // The deployment advice for the carried item: cargoStatus and cargoLines.
    void BuildCargoStatus(GameSession& session, std::int32_t itemType);

private:
    static constexpr std::array<bool, 41> AllShown() {
        std::array<bool, 41> shown{};
        shown.fill(true);
        return shown;
    }
};

// The darklight's unit kind: the maps show a darklight only to its own team.
inline constexpr std::int32_t kDarklightKind = 35;

// The frame profiler's zone of BuildHudSnapshot.
inline constexpr std::int32_t kHudSnapshotZone = 22;

// Builds the frame's snapshot into `out` (reset first) for the own vehicle,
// or during replay playback for followedEntity when the session holds it.
// Callers without controls pass a zeroed state and thrust 0. With a zone
// timer the call is timed as zone 22. A caller that builds a snapshot every
// frame passes its message line cache, so that the lines of messages already
// shown are not made again.
HudSnapshot& BuildHudSnapshot(HudSnapshot& out, GameSession& session, const ControlState& controls, float thrustLevel,
                              std::uint64_t timeMs, bool showReticle, bool shortRadar, const assets::Bitmap* mapImage,
                              std::int32_t followedEntity, CpuZoneTimer* zones = nullptr,
                              MessageLineCache* messageLines = nullptr);

// The grid cell of a world point: column letter from 'A', row number from 1,
// both clamped to the grid.
std::string GridCellName(const HudSnapshot& snapshot, const float point[2]);

// The palette index of the map picture at (u, v) in 0..1, from the smallest
// level whose width x footprint is still at least 1. Callers pass
// u = x / width and v = 1 - y / height (north up).
std::uint8_t SampleMapImage(const assets::Bitmap& picture, float u, float v, float footprint);
// The two halves of SampleMapImage, for callers that sample many points at
// one footprint: the level it reads (the picture must have one), and the
// texel of a coordinate t in 0..1 (clamped; NaN counts as 0) on a side of
// that level.
std::size_t MapImageLevel(const assets::Bitmap& picture, float footprint);
std::uint32_t MapImageTexel(float t, std::uint32_t side);

}  // namespace quarrix::client::ui
