/*
 * Builds the per-frame HudSnapshot from the GameSession. BuildHudSnapshot resets the snapshot but
 * keeps its message-line vector for reuse. It picks the viewed entity: the own vehicle, or a
 * followed entity during replay playback. It then copies the session's markers, gauges, uplinks,
 * pumps, message lines, notices, server ranges and shown entities. From those it derives the cargo
 * status, held uplinks, nearby energy and grid cell. The steps read what earlier ones wrote, so
 * their order matters: entities come before the cargo and energy checks, and the followed status
 * replaces the own gauges. Free helpers turn health into hit points, positions into grid cell
 * names, and map coordinates into texels of the map image's levels.
 */
#include "ui/hud_snapshot.h"

#include <algorithm>
#include <cmath>

#include "base/cpu_zones.h"
#include "base/protected_text.h"
#include "data/bitmap.h"
#include "net/protocol/settings_readings.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"

namespace quarrix::client::ui {
namespace {

constexpr std::int32_t kBomberKind = 3;
constexpr std::int32_t kUplinkCommanded = 3;
// A connection silent for more than 2000 ms is flagged as bad.
constexpr std::uint64_t kBadConnectionMs = 2000;
// A shield deployment reply counts for 600 ms after its time.
constexpr std::uint64_t kShieldReplyMs = 600;

constexpr std::uint32_t kEnemyUplinkNameText = 292;
constexpr std::uint32_t kShieldDeployedText = 310;
constexpr std::uint32_t kShieldFailedText = 311;
constexpr std::uint32_t kShieldNotDeployedText = 312;
constexpr std::uint32_t kShieldAdviceText = 313;

// Indexed by kind - 25 for kinds 25 to 36. A zero entry makes BuildCargoStatus choose status 0
// with text 305.
constexpr std::array<std::int32_t, 12> kCargoEnergyCost = {0, 2000, 2500, 500, 1500, 1200, 3000, 2500, 0, 600, 0, 0};

float Distance(const HudVec3& a, const HudVec3& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns null while the decoder holds no settings; every caller checks for this.
const server::protocol::SessionSettings* UnitSettings(const GameSession& session) {
    const auto& settings = session.ConnectionOf().GetDecoder().Settings();
    return settings ? &*settings : nullptr;
}

}  // namespace

// Returns -1 without settings or for a kind outside the settings' range. Otherwise it returns full
// hit points scaled by health, truncated toward zero: full 400 at health 0.25 gives 100.
std::int32_t HitPointsAt(const server::protocol::SessionSettings* settings, std::int32_t kind, float health) {
    if (settings == nullptr || kind < 0 || kind >= static_cast<std::int32_t>(server::protocol::kSettingsUnitKindCount)) {
        return -1;
    }
    const std::int32_t full = server::protocol::FullHitPoints(*settings, kind);
    // Both factors come from the server: the product is clamped before it
    // becomes an integer.
    const float product = static_cast<float>(full) * health;
    // A NaN factor, such as NaN health, yields 0 instead of an undefined conversion.
    if (std::isnan(product)) return 0;
    // 2147483520 is the largest float below 2^31, so the clamped value always fits an int32.
    return static_cast<std::int32_t>(std::clamp(product, -2147483520.0f, 2147483520.0f));
}

std::int32_t CargoEnergyCost(std::int32_t kind) {
    // Kind 26 reads index 1 and costs 2000. Kinds outside 25 to 36 cost 0.
    return kind >= 25 && kind <= 36 ? kCargoEnergyCost[static_cast<std::size_t>(kind - 25)] : 0;
}

// Finds the nearest living, charged energy unit of the own team. Then it sets cargoStatus and
// cargoLines from that distance and the carried cargoKind.
void HudSnapshot::BuildCargoStatus(GameSession& /*session*/, std::int32_t itemType) {
    const HudEntity* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const HudEntity& entity : entities) {
        if (entity.unitKind != kUnitEnergy || entity.team != static_cast<std::int32_t>(team) || entity.health <= 0.0f ||
            entity.energy <= 0.0f) {
            continue;
        }
        const float d = Distance(entity.position, position);
        if (nearest == nullptr || d < nearestDistance) {
            nearest = &entity;
            nearestDistance = d;
        }
    }
    auto set = [this](std::int32_t status, std::initializer_list<std::uint32_t> texts) {
        cargoStatus = status;
        cargoLines.clear();
        for (const std::uint32_t id : texts) cargoLines.push_back(ProtectedTextString(id));
    };
    // When no unit was found, d stays 0, so every branch that reads d checks nearest first.
    const float d = nearestDistance;
    // A captured item or another team's cargo always gives status 2. For other cargo: a zero cost
    // gives 0; no unit, or one at energyRadius - 10 or beyond, gives 2; a cost above
    // energyCostFactor times that unit's energy gives 2; anything else gives 0.
    if (itemType == kCapturedCargoItem || cargoTeam != static_cast<std::int32_t>(team)) {
        set(2, {293, 294});
    } else if (cargoKind == kUnitEnergy) {
        // With radius 100 and advice range 150: a distance of 120 gives status 1, 180 gives 2
        // (below 210), and 250 gives 0.
        if (nearest == nullptr) {
            set(0, {301});
        } else if (d < energyAdviceRange - 10.0f) {
            set(1, {295, 296, 297});
        } else if (d < 2.0f * energyRadius + 10.0f) {
            set(2, {298, 299, 300});
        } else {
            set(0, {301});
        }
    } else if (const std::int32_t cost = CargoEnergyCost(cargoKind); cost <= 0) {
        set(0, {305});
    } else if (nearest == nullptr || d >= energyRadius - 10.0f) {
        set(2, {302});
    } else if (static_cast<float>(cost) > energyCostFactor * nearest->energy) {
        set(2, {303});
    } else {
        set(0, {304});
    }
}

// Fills out and returns it. The whole build is timed as kHudSnapshotZone while zones is not null.
HudSnapshot& BuildHudSnapshot(HudSnapshot& out, GameSession& session, const ControlState& controls, float thrustLevel,
                              std::uint64_t timeMs, bool showReticle, bool shortRadar, const assets::Bitmap* mapImage,
                              std::int32_t followedEntity, CpuZoneTimer* zones, MessageLineCache* messageLines) {
    const CpuZoneScope zone(zones, kHudSnapshotZone);
    // 1. Defaults, the own view.
    std::vector<MessageLine> previousLines = std::move(out.messageLines);
    // The lines were moved out first so their capacity survives this reset and is reused in step
    // 7.
    out = HudSnapshot{};
    // A negative id becomes 0, which step 17 treats as no viewed vehicle.
    out.viewedEntity = static_cast<std::uint32_t>(std::max(session.OwnVehicleId(), 0));
    out.team = static_cast<std::uint32_t>(std::max(session.OwnTeam(), 0));
    out.showReticle = showReticle;
    out.shortRadar = shortRadar;
    out.mapImage = mapImage;
    std::int32_t viewedPlayer = session.OwnPlayerId();

    // 2. A followed entity of a replay.
    const bool replay = session.ReplayPlayback();
    // Only replays with a non-zero id follow an entity; if the world lacks that id, the own view
    // stays.
    const Entity* followed = replay && followedEntity != 0 ? session.World().Find(followedEntity) : nullptr;
    if (followed != nullptr) {
        out.viewedEntity = static_cast<std::uint32_t>(followedEntity);
        out.team = static_cast<std::uint32_t>(std::max(followed->team, 0));
        out.following = true;
        // If no player drives the followed entity, viewedPlayer stays 0 and step 15 skips the
        // cargo.
        viewedPlayer = 0;
        for (const auto& [player, vehicle] : session.PlayerVehicles()) {
            if (static_cast<std::int32_t>(vehicle) == followedEntity) {
                viewedPlayer = static_cast<std::int32_t>(player);
                break;
            }
        }
    }
    const auto viewedTeam = static_cast<std::int32_t>(out.team);

    // 3. Markers, in id order.
    for (const auto& [id, marker] : session.Markers()) {
        MapMarker copy;
        copy.kind = static_cast<std::int32_t>(marker.kind);
        copy.id = static_cast<std::int32_t>(marker.marker_id);
        copy.values = {static_cast<std::int32_t>(marker.third_value), static_cast<std::int32_t>(marker.fourth_value),
                       static_cast<std::int32_t>(marker.fifth_value)};
        copy.team = static_cast<std::int32_t>(marker.team);
        copy.x = marker.position[0];
        copy.y = marker.position[1];
        copy.z = marker.position[2];
        copy.title = marker.title;
        copy.comment = marker.comment;
        copy.author = marker.author;
        out.markers.push_back(std::move(copy));
    }

    // 4. The viewed player's name.
    const auto viewedRecord = session.Players().find(static_cast<std::uint32_t>(viewedPlayer));
    const PlayerEntry* player = viewedRecord != session.Players().end() ? &viewedRecord->second : nullptr;
    if (player != nullptr) out.playerName = player->name;

    // 5. The own status and the session's values.
    const OwnerGauges& gauges = session.Gauges();
    if (gauges.known) {
        out.health = gauges.health;
        out.energy = gauges.energy;
        out.pulseCharge = gauges.first_weapon_value;
        out.repairCharge = gauges.second_weapon_value;
    }
    out.jetControl = controls[5];
    out.thrustLevel = thrustLevel;
    out.pingMs = session.ConnectionOf().Statistics().rtt_ms;
    out.lampOff = session.Match().state.flag;
    out.pushPhase = session.Match().state.value;
    out.countdownMs = static_cast<std::uint32_t>(std::max(session.StatusCountdown(timeMs), 0));
    // At least one column and row, so the cell range 0 to count - 1 in GridCellName is never
    // empty.
    out.gridColumns = std::max<std::uint32_t>(session.Description().grid_width, 1);
    out.gridRows = std::max<std::uint32_t>(session.Description().grid_height, 1);
    // A non-positive scale falls back to 1, because GridCellName divides by scale × side.
    out.mapScale = session.Description().value > 0.0f ? session.Description().value : 1.0f;
    out.chatChannel = session.ChatChannelLabel();

    // 6. Uplinks.
    for (std::size_t t = 0; t < out.uplinks.size(); ++t) {
        const auto& source = session.Uplinks()[t];
        out.uplinks[t] = {static_cast<std::int32_t>(source[0]), static_cast<std::int32_t>(source[1]),
                          static_cast<std::int32_t>(source[2])};
    }
    // Team-1 pumps in the low half, team-2 pumps in the high half; the
    // server's signed byte counts are never below 0.
    const auto& pumps = session.BytePairs().pairs;
    out.cellPumps.reserve(pumps.size());
    for (const server::protocol::BytePair& pair : pumps) {
        // Negative counts become 0 before packing. For example, first 3 and second 5 pack to 3 | 5
        // << 32.
        out.cellPumps.push_back(static_cast<std::uint64_t>(std::max(pair.first, 0)) |
                                static_cast<std::uint64_t>(std::max(pair.second, 0)) << 32);
    }
    out.cellPumpTeams = session.WarpCells();

    // 7. Message lines and notices (into the previous snapshot's lines, whose
    // storage is reused).
    // Outside a replay the log is seen by the own player and team.
    const std::int32_t linesPlayer = replay ? viewedPlayer : session.OwnPlayerId();
    const std::int32_t linesTeam = replay ? viewedTeam : session.OwnTeam();
    // With a cache, its lines are copied into the reused vector. Without one, a temporary cache
    // builds them afresh on each call.
    if (messageLines != nullptr) {
        const std::vector<MessageLine>& lines = messageLines->Update(session, linesPlayer, linesTeam, replay);
        previousLines.assign(lines.begin(), lines.end());
        out.messageLines = std::move(previousLines);
    } else {
        MessageLineCache lines;
        out.messageLines = lines.Update(session, linesPlayer, linesTeam, replay);
    }
    // NoticeCount is the running total and Notices holds the latest ones. A count of 12 with 3
    // held numbers them 10, 11 and 12, the rising numbers DrawNoticeTicker relies on.
    std::uint64_t number = session.NoticeCount() - session.Notices().size();
    for (const std::string& text : session.Notices()) out.notices.push_back({++number, text});

    // 8. A connection gone quiet (never during a replay).
    out.badConnection = !replay && session.ConnectionOf().MillisecondsSinceReceive(timeMs) > kBadConnectionMs;

    // 9. The followed entity's own status.
    if (followed != nullptr) {
        // Replaces the own gauges from step 5. The charges and controls stay 0 unless the replay
        // recorded controls for this entity.
        out.health = followed->health;
        out.energy = followed->energy;
        out.pulseCharge = 0.0f;
        out.repairCharge = 0.0f;
        out.jetControl = 0.0f;
        out.thrustLevel = 0.0f;
        if (const auto remote = session.ReplayControls().find(followedEntity);
            remote != session.ReplayControls().end()) {
            out.jetControl = remote->second[0];
            out.thrustLevel = remote->second[1];
            out.pulseCharge = remote->second[2];
            out.repairCharge = remote->second[3];
        }
    }

    // 10. The land size.
    if (const assets::WorldAssets* assets = session.Assets()) {
        out.worldWidth = assets->land.extent_x;
        out.worldHeight = assets->land.extent_z;
    }

    // 11. The server's ranges.
    const server::protocol::SessionSettings* settings = UnitSettings(session);
    // Without settings, every range keeps its HudSnapshot default.
    if (settings != nullptr) {
        const server::protocol::ServerRanges ranges = server::protocol::ReadServerRanges(*settings);
        out.energyRadius = ranges.energy_radius;
        out.energyAdviceRange = ranges.energy_advice_range;
        out.energyCostFactor = ranges.energy_cost_factor;
        out.flakRangeInner = ranges.flak_range_inner;
        out.flakRangeOuter = ranges.flak_range_outer;
        out.gunRange = ranges.gun_range;
        out.launcherRangeInner = ranges.launcher_range_inner;
        out.launcherRangeOuter = ranges.launcher_range_outer;
    }

    // 12. Players per team; the viewed player's kills.
    for (const auto& [id, entry] : session.Players()) {
        if (entry.team <= 2) ++out.teamPlayers[entry.team];
    }
    if (player != nullptr) out.kills = static_cast<std::int32_t>(player->current_kills);

    // 13. The entities the viewer may see.
    const double renderTime = session.RenderTime();
    const Prediction* prediction = session.GetPrediction();
    for (const auto& [id, entity] : session.World().Entities()) {
        if (!entity.Present()) continue;
        const bool viewed = id != 0 && static_cast<std::uint32_t>(id) == out.viewedEntity;
        HudVec3 position = entity.PositionAt(renderTime);
        HudVec3 orientation = entity.OrientationAt(renderTime);
        if (viewed) {
            // Outside following, the own vehicle is drawn at its predicted pose for timeMs rather
            // than the interpolated server pose.
            if (!out.following && prediction != nullptr && prediction->OwnerBody()) {
                const physics::BodyState pose = prediction->OwnerPresentation(timeMs);
                position = {pose.position.x, pose.position.y, pose.position.z};
                orientation = {pose.euler.x, pose.euler.y, pose.euler.z};
            }
            out.position = position;
            out.orientation = orientation;
            out.unitKind = static_cast<std::uint32_t>(std::max(entity.unit_kind, 0));
            for (std::size_t q = 0; q < out.quantities.size(); ++q) {
                out.quantities[q] = static_cast<std::int32_t>(entity.quantities[q]);
            }
        }
        // The viewed entity is always shown. Others need ShouldShowEntity and, while following,
        // must also be visible to the followed team.
        const bool shown = viewed || (session.ShouldShowEntity(entity) &&
                                      (!out.following || session.IsVisibleToTeam(entity, viewedTeam)));
        if (!shown) continue;
        HudEntity hud;
        hud.id = id;
        hud.unitKind = entity.unit_kind;
        hud.team = entity.team;
        hud.position = position;
        hud.orientation = orientation;
        hud.velocity = entity.velocity;
        hud.health = entity.health;
        hud.energy = entity.energy;
        hud.extraValue = entity.stack_value;
        // The viewed entity's hit points use out.health, taken from the gauges or the followed
        // entity, rather than its world health.
        hud.hitPoints = HitPointsAt(settings, entity.unit_kind, viewed ? out.health : entity.health);
        out.entities.push_back(hud);
    }

    // 14. The pulse threshold (the bomber's pulse bar warns until it is full).
    if (settings != nullptr) {
        out.pulseThreshold =
            out.unitKind == kBomberKind ? 1.0f : server::protocol::ReadServerRanges(*settings).pulse_threshold;
    }

    // 15. Cargo of the viewed player.
    const auto cargo = session.Cargo().find(static_cast<std::uint32_t>(viewedPlayer));
    // Cargo needs a known viewed player who is carrying something.
    if (viewedPlayer != 0 && cargo != session.Cargo().end() && cargo->second.carrying) {
        const std::int32_t item = cargo->second.item;
        // Items up to 11 map onto kinds 25 to 36, the span of the cost table; item 1 becomes kind
        // 26. Higher items become kUnitCargo.
        out.cargoKind = item <= 11 ? item + 25 : kUnitCargo;
        out.cargoTeam = cargo->second.first_byte;
        out.cargoName = item == kCapturedCargoItem ? ProtectedTextString(kCapturedCargoText)
                                                   : ObjectTypeName(static_cast<std::uint32_t>(item));
        // Runs after step 13 because it searches out.entities and measures from out.position.
        out.BuildCargoStatus(session, item);
        // 16. A shield of the own team: the last deployment reply decides.
        if (out.cargoKind == kUnitShield && out.cargoTeam == viewedTeam && !replay) {
            // Replaces the status from BuildCargoStatus for the own team's shield outside replays.
            const ActionResultLine& reply = session.ActionResult();
            std::string first;
            // The reply must concern this vehicle and be under 600 ms old: a reply at 1000 is used
            // up to 1599.
            if (reply.entity_id != 0 && reply.entity_id == out.viewedEntity && timeMs >= reply.time &&
                timeMs - reply.time < kShieldReplyMs) {
                out.cargoStatus = reply.accepted ? 0 : 2;
                first = reply.accepted ? ProtectedTextString(kShieldDeployedText)
                                       : ProtectedTextString(kShieldFailedText) + reply.text;
            } else {
                out.cargoStatus = 2;
                first = ProtectedTextString(kShieldNotDeployedText);
            }
            out.cargoLines = {std::move(first), ProtectedTextString(kShieldAdviceText)};
        }
    }

    // 17. An uplink the viewed vehicle holds.
    if (out.viewedEntity != 0) {
        // Team 1 is checked first, and the first uplink held by the viewed vehicle ends the
        // search. A non-commanded uplink replaces any cargo set in step 15.
        for (const std::int32_t t : {1, 2}) {
            const UplinkRecord& uplink = out.uplinks[static_cast<std::size_t>(t)];
            if (uplink.holder != static_cast<std::int32_t>(out.viewedEntity)) continue;
            if (uplink.state == kUplinkCommanded) {
                out.commandedUplink = t;
            } else {
                out.cargoKind = kUnitUplink;
                out.cargoTeam = t;
                out.cargoName = t == viewedTeam ? std::string("Uplink") : ProtectedTextString(kEnemyUplinkNameText);
            }
            break;
        }
    }

    // 18. An own charged energy unit within supply range.
    for (const HudEntity& entity : out.entities) {
        // The first own-team charged energy unit within energyRadius sets energyNearby to the
        // viewed team.
        if (entity.unitKind == kUnitEnergy && entity.energy > 0.0f && entity.team == viewedTeam &&
            Distance(entity.position, out.position) <= out.energyRadius) {
            out.energyNearby = viewedTeam;
            break;
        }
    }

    // 19. The grid cell.
    const float point[2] = {out.position[0], out.position[1]};
    // Uses the first two position components as the map's two axes.
    out.gridCell = GridCellName(out, point);
    return out;
}

// The map covers scale × side, centred on the land, and each axis is split into count cells. With
// side 1000, scale 0.8 and 8 cells, the map starts at 100, so 500 gives (400 / 800) × 8 = cell 4.
// A point at 500 on both axes is named "E5".
std::string GridCellName(const HudSnapshot& snapshot, const float point[2]) {
    const float w = snapshot.worldWidth;
    const float h = snapshot.worldHeight;
    const float s = snapshot.mapScale;
    auto cell = [](float value, float side, float scale, std::uint32_t count) {
        const float at = (value - (side - scale * side) / 2.0f) / (scale * side) * static_cast<float>(count);
        const float last = static_cast<float>(std::max<std::uint32_t>(count, 1) - 1);
        // Clamped before the conversion so that far or non-finite points stay on the grid.
        const float clamped = std::isnan(at) ? 0.0f : std::clamp(std::trunc(at), 0.0f, last);
        return static_cast<std::uint32_t>(clamped);
    };
    const std::uint32_t column = cell(point[0], w, s, snapshot.gridColumns);
    const std::uint32_t row = cell(point[1], h, s, snapshot.gridRows);
    std::string name(1, static_cast<char>('A' + column));
    name += std::to_string(row + 1);
    return name;
}

// Picks the deepest level whose width × footprint is still at least 1, among the levels both
// vectors share. Widths 256, 128, 64 and 32 with footprint 1/64 pick level 2.
std::size_t MapImageLevel(const assets::Bitmap& picture, float footprint) {
    const std::size_t levels = std::min(picture.index_levels.size(), picture.levels.size());
    std::size_t level = 0;
    while (level + 1 < levels && static_cast<float>(picture.levels[level + 1].width) * footprint >= 1.0f) ++level;
    return level;
}

std::uint32_t MapImageTexel(float t, std::uint32_t side) {
    // NaN becomes 0 and t is clamped to 0..1. The min then maps t = 1 onto the last texel instead
    // of one past it.
    const float clamped = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    return std::min(static_cast<std::uint32_t>(static_cast<float>(side) * clamped), side - 1);
}

std::uint8_t SampleMapImage(const assets::Bitmap& picture, float u, float v, float footprint) {
    // Missing levels, a zero-sized level, or an index beyond the pixel data all give 0.
    if (picture.index_levels.empty() || picture.levels.empty()) return 0;
    const std::size_t level = MapImageLevel(picture, footprint);
    const std::uint32_t width = picture.levels[level].width;
    const std::uint32_t height = picture.levels[level].height;
    if (width == 0 || height == 0) return 0;
    const std::vector<std::uint8_t>& pixels = picture.index_levels[level];
    // A row-major index: v picks the row and u the column.
    const std::size_t at = static_cast<std::size_t>(MapImageTexel(v, height)) * width + MapImageTexel(u, width);
    return at < pixels.size() ? pixels[at] : 0;
}

}  // namespace quarrix::client::ui
