/*
 * Builds and draws the 3-D view's target overlay. TargetInfo::Update puts a per-frame record of
 * the targeted entity into the snapshot. It takes that entity from the snapshot's entity list or
 * the world, and adds trackers, names, cargo, uplink status, distance, radius and line of sight.
 * BuildTargetLines turns the record into coloured text lines, with FormatTargetText giving the
 * range line. DrawRadarPanel then either brackets the projected target with its meters and lines
 * or, when the target does not project into the view, hands it to DrawTargetPointer. Update must
 * run first; a reset target draws nothing target-related, while the caption label is drawn on its
 * own.
 */
#include "ui/target_overlay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/prediction.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

constexpr std::int32_t kRefuelKind = 26;
constexpr std::int32_t kSiloKind = 31;
constexpr std::int32_t kSpaceshipKind = 21;
// Compared with the high 16 bits of a shield's extraValue in FormatTargetText; when they match,
// the low 16 bits are read as the stack amount.
constexpr std::uint32_t kShieldStackTag = 0x5300;

// Text ids resolved through ProtectedTextString.
constexpr std::uint32_t kCargoPodText = 140;
constexpr std::uint32_t kRefuelPadText = 141;
constexpr std::uint32_t kUnknownStateText = 322;
constexpr std::uint32_t kReadyStateText = 323;
constexpr std::uint32_t kCapturedStateText = 324;
constexpr std::uint32_t kOwnUplinkText = 325;
constexpr std::uint32_t kEnemyUplinkText = 326;
constexpr std::uint32_t kShieldStackText = 327;
constexpr std::uint32_t kSiloText = 328;
constexpr std::uint32_t kEmptyEnergyText = 329;
constexpr std::uint32_t kContainsText = 330;

constexpr std::uint8_t kShadow = 0;
constexpr std::uint8_t kTrackerColor = 45;      // ramp 4 at 0
constexpr std::uint8_t kMeterBackground = 14;   // ramp 1 at 0.75
constexpr std::uint8_t kSuffixColor = 75;       // ramp 6 at 0.25
// Interface width: wider canvases clamp text blocks into the clip and shift the caption right by
// (width - 640) / 2.
constexpr std::int32_t kWideCanvas = 640;
// Length in pixels of the two arms drawn back from the pointer tip, at these angles added to the
// pointer's own angle.
constexpr double kPointerArm = 12.0;
constexpr double kPointerArmAngles[2] = {3.4557519195573, 2.8274333887287};
constexpr double kHalfDiagonal = 0.7071067811865476;
constexpr double kDiagonal = 1.4142135623730951;

// The colour of ramp r at depth x into it (RampColor at brightness 1 - x).
std::uint8_t RampAt(int ramp, double depth) {
    return RampColor(ramp, 1.0 - depth);
}

// Team 1 and team 2 get their own ramps; every other team, including 0, gets ramp 1 at full
// brightness.
std::uint8_t DescriptionColor(std::int32_t team) {
    return team == 1 ? RampAt(15, 0.2) : team == 2 ? RampAt(10, 0.15) : RampAt(1, 0.0);
}

std::uint8_t BracketColor(const TargetInfo& info) {
    const int ramp = info.team == 1 ? 15 : info.team == 2 ? 10 : 1;
    if (!info.lineOfSight) return RampAt(ramp, 0.5);
    return RampAt(ramp, info.team == 1 ? 0.13 : 0.0);
}

std::int32_t LineHeight(UiResources& resources) {
    return resources.FontCellSize(kSmallFont).height;
}

std::string CarriedItemName(std::int32_t item) {
    return item == kCapturedCargoItem ? ProtectedTextString(kCapturedCargoText)
                                      : ObjectTypeName(static_cast<std::uint32_t>(item));
}

float Length(const HudVec3& a, const HudVec3& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The session's render clock already stands at the frame's time, so the time
// argument only documents which frame the record belongs to.
void TargetInfo::Update(HudSnapshot& snapshot, GameSession& session, std::int32_t targetId,
                        [[maybe_unused]] std::uint64_t timeMs) {
    // The record is cleared first, so a missing, absent or dead target leaves no stale record; the
    // negated comparison also rejects NaN health.
    snapshot.target.reset();
    const Entity* entity = session.World().Find(targetId);
    if (entity == nullptr || !entity->Present() || !(entity->health > 0.0f)) return;

    TargetInfo info;
    const auto ownTeam = static_cast<std::int32_t>(snapshot.team);
    info.visible = snapshot.following ? session.IsVisibleToTeam(*entity, ownTeam) : session.ShouldShowEntity(*entity);

    const auto known = std::find_if(snapshot.entities.begin(), snapshot.entities.end(),
                                    [targetId](const HudEntity& hud) { return hud.id == targetId; });
    // The snapshot's own HudEntity is preferred, so the overlay shows the same values as the
    // entity list; otherwise the fields are read from the world at the render time.
    if (known != snapshot.entities.end()) {
        static_cast<HudEntity&>(info) = *known;
    } else {
        info.id = entity->id;
        info.unitKind = entity->unit_kind;
        info.team = entity->team;
        info.position = entity->PositionAt(session.RenderTime());
        info.orientation = entity->OrientationAt(session.RenderTime());
        info.velocity = entity->velocity;
        info.health = entity->health;
        info.energy = entity->energy;
        info.extraValue = entity->stack_value;
        const auto& settings = session.ConnectionOf().GetDecoder().Settings();
        // Hit points come from the decoder's settings; when there are none, null is passed.
        info.hitPoints = HitPointsAt(settings ? &*settings : nullptr, info.unitKind, info.health);
    }
    const std::int32_t kind = info.unitKind;

    // Friendly vehicles that track it (the viewed vehicle counts whatever it targets).
    if (ownTeam > 0 && info.team > 0 && info.team != ownTeam) {
        for (const auto& [playerId, vehicleId] : session.PlayerVehicles()) {
            const auto player = session.Players().find(playerId);
            if (player == session.Players().end() || static_cast<std::int32_t>(player->second.team) != ownTeam) continue;
            const Entity* vehicle = session.World().Find(static_cast<std::int32_t>(vehicleId));
            if (vehicle == nullptr || !(vehicle->health > 0.0f) || !vehicle->Present() || vehicle->team != ownTeam ||
                (vehicle->unit_kind != 0 && vehicle->unit_kind != 1)) {
                continue;
            }
            if (static_cast<std::uint32_t>(vehicle->id) == snapshot.viewedEntity || vehicle->stack_value == targetId) {
                ++info.trackerCount;
            }
        }
    }

    // UnitDisplayName is the default, replaced by the branches below. An uplink of team 1 or 2
    // shows that team's entry of snapshot.uplinks.
    info.description = UnitDisplayName(kind);
    if (kind == kUnitCargo) {
        info.description = ProtectedTextString(kCargoPodText);
    } else if (kind == kRefuelKind) {
        info.description = ProtectedTextString(kRefuelPadText);
    } else if (kind == kSiloKind) {
        info.description = ProtectedTextString(kSiloText);
    } else if (kind == kUnitEnergy && info.energy == 0.0f) {
        info.description = ProtectedTextString(kEmptyEnergyText);
    } else if (kind == kUnitUplink && (info.team == 1 || info.team == 2)) {
        info.description = UplinkStatusText(snapshot.uplinks[static_cast<std::size_t>(info.team)], ownTeam);
    }
    // Kinds 20 to 24 show no hit points, so a target of kind 21 gets only its range (or a shield
    // stack) on the last line.
    info.showsHitPoints = kind < 20 || kind > 24;

    // The players driving it.
    if (kind >= 0 && kind <= 4) {
        const bool seesCargo = info.team == ownTeam || session.IsObserving();
        for (const auto& [playerId, vehicleId] : session.PlayerVehicles()) {
            if (static_cast<std::int32_t>(vehicleId) != targetId) continue;
            const auto player = session.Players().find(playerId);
            if (player == session.Players().end()) continue;
            info.name = player->second.name;
            info.nameSuffix = player->second.second_text;
            const auto cargo = session.Cargo().find(playerId);
            if (seesCargo && cargo != session.Cargo().end() && cargo->second.carrying) {
                info.extraLine = CarriedItemName(cargo->second.item);
            }
        }
    }
    // A label from ObjectTexts replaces any player name, wrapped in double quotes.
    if (kind == kSpaceshipKind) {
        if (const auto label = session.ObjectTexts().find(static_cast<std::uint32_t>(targetId));
            label != session.ObjectTexts().end()) {
            info.name = "\"" + label->second.text + "\"";
        }
    }
    // Contents are shown only to the owning team and only for cargo_value 0 to 11. This replaces
    // any extra line set above.
    if (kind == kUnitCargo && ownTeam > 0 && ownTeam == info.team && entity->cargo_value >= 0 &&
        entity->cargo_value <= 11) {
        info.extraLine = ProtectedTextString(kContainsText) + ObjectTypeName(static_cast<std::uint32_t>(entity->cargo_value));
    }
    // Team 1 is checked before team 2, and the first uplink held by the target wins. Holder 0 is
    // skipped, so a target with id 0 never matches.
    if (kind != kUnitUplink) {
        for (const std::int32_t t : {1, 2}) {
            const UplinkRecord& uplink = snapshot.uplinks[static_cast<std::size_t>(t)];
            if (uplink.holder != 0 && uplink.holder == targetId) {
                info.uplinkStatus = UplinkStatusText(uplink, ownTeam);
                info.uplinkTeam = t;
                break;
            }
        }
    }

    // Distance is from the snapshot position. The radius keeps its default when ShapeRadius gives
    // none.
    info.distance = Length(info.position, snapshot.position);
    if (const std::optional<float> radius = session.ShapeRadius(kind, entity->definition_team)) info.radius = *radius;
    // Line of sight is clear when the segment from the snapshot position to the target reports no
    // hit. Without a Prediction the field keeps its default.
    if (Prediction* prediction = session.GetPrediction()) {
        const physics::Vec3 from{snapshot.position[0], snapshot.position[1], snapshot.position[2]};
        const physics::Vec3 to{info.position[0], info.position[1], info.position[2]};
        info.lineOfSight = !prediction->CastSegment(from, to, snapshot.viewedEntity,
                                                    static_cast<std::uint64_t>(static_cast<std::uint32_t>(targetId)))
                                .hit;
    }
    // The record is stored only once it is complete.
    snapshot.target = std::move(info);
}

// Ownership compares owningTeam with the viewer's team; only state 4 reads differently for own and
// enemy. States 2 and 5 share a word, and any other state gets the unknown text.
std::string UplinkStatusText(const UplinkRecord& record, std::int32_t ownTeam) {
    const bool own = record.owningTeam == ownTeam;
    std::string state;
    switch (record.state) {
    case 1: state = ProtectedTextString(kReadyStateText); break;
    case 2:
    case 5: state = "Idle"; break;
    case 3: state = "Active"; break;
    case 4: state = own ? ProtectedTextString(kCapturedStateText) : std::string("Stolen"); break;
    default: state = ProtectedTextString(kUnknownStateText); break;
    }
    return ProtectedTextString(own ? kOwnUplinkText : kEnemyUplinkText) + state;
}

std::string FormatTargetText(const TargetInfo& info) {
    char range[64];
    // Below 2000 the metres are truncated, so 1999.9 gives "1999m"; 2500 gives "2.50km".
    if (info.distance >= 2000.0f) {
        std::snprintf(range, sizeof range, "%.2fkm", static_cast<double>(info.distance) / 1000.0);
    } else {
        std::snprintf(range, sizeof range, "%dm", static_cast<int>(info.distance));
    }
    const auto extra = static_cast<std::uint32_t>(info.extraValue);
    // The count after the stack text is the amount rounded up to thousands: v = 1500 gives "1500",
    // the text, then "2/3", since (1500 + 999) / 1000 = 2.
    if (info.unitKind == kUnitShield && (extra >> 16) == kShieldStackTag) {
        const std::uint32_t v = extra & 0xFFFFu;
        return std::string(range) + " " + std::to_string(v) + ProtectedTextString(kShieldStackText) +
               std::to_string((v + 999) / 1000) + "/3";
    }
    // A negative hit-point value leaves just the range.
    if (info.showsHitPoints && info.hitPoints >= 0) {
        return std::string(range) + " " + std::to_string(info.hitPoints) + "hp";
    }
    return range;
}

// The name line is the only one that carries a suffix; the description and range lines are always
// present.
std::vector<TargetLine> BuildTargetLines(const TargetInfo& info) {
    std::vector<TargetLine> lines;
    if (!info.name.empty()) lines.push_back({info.name, RampAt(1, 0.0), info.nameSuffix});
    lines.push_back({info.description, DescriptionColor(info.team), {}});
    if (!info.uplinkStatus.empty()) {
        // Coloured by the team of the uplink the target holds; with no team set, a dimmed ramp 1
        // is used.
        const std::uint8_t color = info.uplinkTeam == 1 ? RampAt(15, 0.2)
                                   : info.uplinkTeam == 2 ? RampAt(10, 0.15)
                                                          : RampAt(1, 0.15);
        lines.push_back({info.uplinkStatus, color, {}});
    }
    if (!info.extraLine.empty()) lines.push_back({info.extraLine, RampAt(14, 0.13), {}});
    // The range line is green-ramped in line of sight, and a dimmed ramp 1 otherwise.
    lines.push_back({FormatTargetText(info), info.lineOfSight ? RampAt(6, 0.25) : RampAt(1, 0.25), {}});
    return lines;
}

// The span is inclusive: a box from 0 to 20 spans 21, and 21 * 0.155 = 3.255 rounds up to 4. Each
// corner draws toward the box's inside, so the sign flips at the far edges.
void DrawCornerBrackets(Canvas& canvas, const Rect& rect, std::uint8_t color) {
    const auto side = [](std::int32_t from, std::int32_t to) {
        const double length = std::ceil((static_cast<double>(to) - from + 1.0) * 0.155);
        return std::max(1, static_cast<std::int32_t>(length));
    };
    const std::int32_t lx = side(rect.x0, rect.x1);
    const std::int32_t ly = side(rect.y0, rect.y1);
    for (const std::int32_t y : {rect.y0, rect.y1}) {
        const std::int32_t inwardY = y == rect.y0 ? ly : -ly;
        for (const std::int32_t x : {rect.x0, rect.x1}) {
            const std::int32_t inwardX = x == rect.x0 ? lx : -lx;
            canvas.DrawLine({x, y}, {x + inwardX, y}, color);
            canvas.DrawLine({x, y}, {x, y + inwardY}, color);
        }
    }
}

// NaN counts as empty. At zero only the background is drawn and rect is left unchanged. The fill
// is inset by one pixel across the bar.
void DrawMeterBar(Canvas& canvas, Rect& rect, float fraction, bool horizontal) {
    canvas.FillRect(rect, kMeterBackground);
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    if (f == 0.0f) return;
    if (horizontal) {
        rect = {rect.x0, rect.y0 + 1, rect.x0 + static_cast<std::int32_t>(static_cast<float>(rect.x1 - rect.x0) * f),
                rect.y1 - 1};
    } else {
        // The fill grows upward from the bottom: y0 = 10, y1 = 30 and f = 0.5 give a top of 30 +
        // (-20 * 0.5) = 20.
        rect = {rect.x0 + 1, rect.y1 + static_cast<std::int32_t>(static_cast<float>(rect.y0 - rect.y1) * f),
                rect.x1 - 1, rect.y1};
    }
    // Above 0.7 the fill uses ramp 6, above 0.35 ramp 19, and otherwise ramp 15.
    canvas.FillRect(rect, f > 0.7f ? RampAt(6, 0.25) : f > 0.35f ? RampAt(19, 0.25) : RampAt(15, 0.25));
}

void DrawTargetLines(Canvas& canvas, UiResources& resources, const std::vector<TargetLine>& lines, std::int32_t x,
                     std::int32_t y) {
    const CellSize cell = resources.FontCellSize(kSmallFont);
    // The width estimate matches the drawing below: glyphs times cell width, half a cell before a
    // suffix, plus one. The max keeps clamp's upper bound from falling below its lower one when
    // the block is larger than the clip, which pins the block to the clip's left or top edge.
    if (canvas.Width() > static_cast<std::uint32_t>(kWideCanvas)) {
        std::int32_t width = 0;
        for (const TargetLine& line : lines) {
            const auto glyphs = static_cast<std::int32_t>(line.text.size() + line.suffix.size());
            width = std::max(width, glyphs * cell.width + (line.suffix.empty() ? 0 : cell.width / 2) + 1);
        }
        const Rect& clip = canvas.Clip();
        const auto height = static_cast<std::int32_t>(lines.size()) * cell.height;
        x = std::clamp(x, clip.x0, std::max(clip.x0, clip.x1 - width + 1));
        y = std::clamp(y, clip.y0, std::max(clip.y0, clip.y1 - height));
    }
    for (const TargetLine& line : lines) {
        canvas.DrawTextWithShadow(resources, x, y, line.text, line.color);
        if (!line.suffix.empty()) {
            // The suffix starts half a cell after the text, the gap counted in the width estimate
            // above.
            const auto after = static_cast<std::int32_t>(line.text.size()) * cell.width + cell.width / 2;
            canvas.DrawTextWithShadow(resources, x + after, y, line.suffix, kSuffixColor);
        }
        y += cell.height;
    }
}

void DrawTargetPointer(Canvas& canvas, UiResources& resources, const ProjectedPoint& point,
                       const std::vector<TargetLine>& lines, std::uint8_t color, std::int32_t viewHeight) {
    // The direction comes from the target's camera-space x and up components. When x is zero, the
    // sign of up picks the angle instead of atan2.
    float theta = std::atan2(point.camera_up, point.camera_x);
    if (point.camera_x == 0.0f) theta = point.camera_up < 0.0f ? -1.5707963270715f : 1.5707963270715f;
    const double angle = theta;
    // The tip lies on a circle of radius viewHeight / 2 around the canvas's horizontal centre at
    // height r. Screen y grows downward, so the sine is subtracted. The inner end is at 0.6 r.
    const double r = viewHeight / 2.0;
    const double cx = canvas.Width() / 2.0;
    const double tipX = cx + r * std::cos(angle);
    const double tipY = r - r * std::sin(angle);
    const double innerX = cx + 0.6 * r * std::cos(angle);
    const double innerY = r - 0.6 * r * std::sin(angle);
    const Point tip{static_cast<std::int32_t>(tipX), static_cast<std::int32_t>(tipY)};
    canvas.DrawLine(tip, {static_cast<std::int32_t>(innerX), static_cast<std::int32_t>(innerY)}, color);
    for (const double arm : kPointerArmAngles) {
        canvas.DrawLine(tip, {static_cast<std::int32_t>(tipX + kPointerArm * std::cos(angle + arm)),
                              static_cast<std::int32_t>(tipY - kPointerArm * std::sin(angle + arm))},
                        color);
    }

    // The anchor fractions place the block on the side of the inner end away from the tip.
    // Pointing right (cos 1) gives ax = 1.707 / 1.414, clamped to 1, so the block ends at the
    // inner end. Pointing up (sin 1) gives ay below 0, clamped to 0, so the block hangs down from
    // it. The width counts text only, not suffixes.
    const CellSize cell = resources.FontCellSize(kSmallFont);
    std::size_t widest = 0;
    for (const TargetLine& line : lines) widest = std::max(widest, line.text.size());
    const double width = static_cast<double>(widest) * cell.width;
    const double height = static_cast<double>(lines.size()) * cell.height;
    const double ax = std::clamp((std::cos(angle) + kHalfDiagonal) / kDiagonal, 0.0, 1.0);
    const double ay = std::clamp((kHalfDiagonal - std::sin(angle)) / kDiagonal, 0.0, 1.0);
    DrawTargetLines(canvas, resources, lines, static_cast<std::int32_t>(innerX - ax * width),
                    static_cast<std::int32_t>(innerY - ay * height));
}

void DrawRadarPanel(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::int32_t viewHeight) {
    const auto width = static_cast<std::int32_t>(canvas.Width());
    const ClipScope clip(canvas, {0, 0, width - 1, viewHeight - 1});

    if (snapshot.target) {
        const TargetInfo& info = *snapshot.target;
        const ProjectedPoint point =
            Camera::Project({info.position[0], info.position[1], info.position[2]}, snapshot.camera);
        // Half-size of the bracket box. The +0.8 keeps a zero distance finite. Focal 300, radius 2
        // and distance 49.2 give 600 / 50 = 12.
        double s = snapshot.camera.focal * info.radius / (info.distance + 0.8);
        // Clamped to 8..60; a NaN fails both comparisons and becomes 8.
        s = s > 60.0 ? 60.0 : s >= 8.0 ? s : 8.0;
        const std::uint8_t color = BracketColor(info);
        const std::vector<TargetLine> lines = BuildTargetLines(info);
        const double x = point.screen_x;
        const double y = point.screen_y;
        // The target is treated as on screen when it is in front of the camera, finite, and its
        // box of half-size s overlaps the view.
        const bool onScreen = point.depth > 0.0f && std::isfinite(x) && std::isfinite(y) && x + s >= 0.0 &&
                              width > x - s && y + s >= 0.0 && viewHeight > y - s;
        if (!onScreen) {
            DrawTargetPointer(canvas, resources, point, lines, color, viewHeight);
        } else {
            const auto r = static_cast<std::int32_t>(s);
            const auto cx = static_cast<std::int32_t>(x);
            const auto cy = static_cast<std::int32_t>(y);
            const Rect box{cx - r, cy - r, cx + r, cy + r};
            DrawCornerBrackets(canvas, box, color);
            // A vertical health meter just left of the box; DrawMeterBar clamps health into 0..1.
            Rect health{box.x0 - 6, box.y0, box.x0 - 2, box.y1};
            DrawMeterBar(canvas, health, info.health, false);
            if (info.trackerCount > 0) {
                // Pips run down columns of three to the right of the box: i = 4 gives column 1,
                // row 1, at x1 + 7, y0 + 6. The shadow rectangle reaches one pixel further than
                // the coloured one, and drawing stops once a column starts past the canvas width.
                DrawCornerBrackets(canvas, {box.x0 + 1, box.y0 + 1, box.x1 - 1, box.y1 - 1}, kTrackerColor);
                for (std::uint32_t i = 0; i < info.trackerCount; ++i) {
                    const auto column = static_cast<std::int32_t>(i / 3);
                    const auto row = static_cast<std::int32_t>(i % 3);
                    const std::int32_t px = box.x1 + 2 + 5 * column;
                    const std::int32_t py = box.y0 + 1 + 5 * row;
                    if (px >= width) break;
                    canvas.FillRect({px, py, px + 3, py + 3}, kShadow);
                    canvas.FillRect({px, py, px + 2, py + 2}, kTrackerColor);
                }
            }
            std::int32_t textY = box.y1 + 1;
            // Only an own-team energy unit with energy left gets the bar, and its text moves 8
            // lower.
            if (info.unitKind == kUnitEnergy && info.team == static_cast<std::int32_t>(snapshot.team) &&
                info.energy > 0.0f) {
                Rect energy{box.x0, box.y1 + 2, box.x1, box.y1 + 6};
                DrawMeterBar(canvas, energy, info.energy, true);
                textY += 8;
            }
            const auto blockHeight = static_cast<std::int32_t>(lines.size()) * LineHeight(resources);
            // A block that would run past the view's bottom is placed above the box instead.
            if (textY >= viewHeight - blockHeight) textY = box.y0 - blockHeight - 1;
            DrawTargetLines(canvas, resources, lines, box.x0, textY);
        }
    }

    // Only ASCII a to z are upper-cased. Over the first 250 ms the colour dims from full
    // brightness to 0.75: at 125 ms the depth is 0.5 * 0.25 = 0.125.
    if (!snapshot.caption.empty()) {
        std::string label = snapshot.caption;
        for (char& c : label) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        const double age = std::min(static_cast<double>(snapshot.captionAgeMs) / 250.0, 1.0);
        const std::uint8_t color = RampAt(1, age * 0.25);
        // Centres the 640-unit layout on a wider canvas; the offset is negative on a narrower one.
        const std::int32_t ox = (width - kWideCanvas) / 2;
        const std::int32_t cellHeight = LineHeight(resources);
        // The shadow goes first, one pixel right and down, so the coloured text is drawn over it.
        canvas.DrawText(resources, kSmallFont, ox + 127, viewHeight - cellHeight - 11, label, kShadow);
        canvas.DrawText(resources, kSmallFont, ox + 126, viewHeight - cellHeight - 12, label, color);
    }
}

}  // namespace quarrix::client::ui
