// Which entities the player may see and target: darklight concealment,
// landed vehicles, the mods' entity filters and the close-range rule.

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "physics/vector_math.h"
#include "session/game_session.h"
#include "session/unit_kinds.h"

namespace quarrix::client {
namespace {

// Decides what the local player may see and target. A hostile entity of a concealable kind is
// hidden when a living, present darklight of its own team stands within 210 units. A hostile
// vehicle that is landed, either docked or resting with its lowest shape point near the ground, is
// also invisible. IsTargetable adds a close-range rule on top: hostile entities within 300 units
// of the owner are targetable unless concealed, and concealed ones only within 100 units and only
// when allowed. Mod entity-filter hooks narrow the result further, replays show and target
// everything, and observers can target everything.
constexpr std::int32_t kDarklightKind = 35;
// Squared distances avoid a square root. Every comparison uses <=, so a distance exactly on the
// radius counts as inside.
constexpr double kConcealRadiusSquared = 210.0 * 210.0;
constexpr double kCloseTargetSquared = 300.0 * 300.0;
constexpr double kConcealedTargetSquared = 100.0 * 100.0;
constexpr double kLandingSpeedSquared = 0.5 * 0.5;
// Landed band: the lowest point's clearance above the terrain must lie between -2 and +1 units,
// inclusive.
constexpr float kLandedBelow = -2.0f;
constexpr float kLandedAbove = 1.0f;

// Only kinds 0, 1, 3 and 25 through 36 can be hidden by a darklight.
bool Concealable(std::int32_t kind) {
    return kind == 0 || kind == 1 || kind == 3 || (kind >= 25 && kind <= 36);
}

// Each coordinate is widened to double before subtracting, so large coordinates lose less
// precision.
double DistanceSquared(const Vec3& a, const Vec3& b) {
    const double dx = double{a[0]} - b[0];
    const double dy = double{a[1]} - b[1];
    const double dz = double{a[2]} - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// A negative viewer team means the own team. Viewers on team 0, entities on team 0 and entities on
// the viewer's team are never concealed. Every entity is scanned linearly, so the cost grows with
// the size of the world.
bool GameSession::IsConcealedByDarklight(const Entity& entity, std::int32_t viewerTeam) const {
    if (viewerTeam < 0) viewerTeam = OwnTeam();
    if (viewerTeam == 0) return false;
    if (entity.team == 0 || entity.team == viewerTeam || !Concealable(entity.unit_kind) || !entity.Present()) {
        return false;
    }
    for (const auto& [id, other] : world_state_.Entities()) {
        if (other.unit_kind == kDarklightKind && other.team == entity.team && other.health > 0.0f &&
            other.Present() && DistanceSquared(other.position, entity.position) <= kConcealRadiusSquared) {
            return true;
        }
    }
    return false;
}

// Landing hides an entity only from a different nonzero team.
bool GameSession::IsVisibleToTeam(const Entity& entity, std::int32_t team) const {
    if (IsConcealedByDarklight(entity, team)) return false;
    if (entity.team != 0 && team != 0 && entity.team != team) return !IsEntityLanded(entity);
    return true;
}

bool GameSession::IsVisibleToOwnTeam(const Entity& entity) const {
    const std::int32_t ownTeam = OwnTeam();
    // A kind-25 entity with a team is visible to that team alone, whatever its concealment or
    // landing.
    if (entity.unit_kind == 25 && entity.team != 0) return entity.team == ownTeam;
    return IsVisibleToTeam(entity, ownTeam);
}

bool GameSession::ShouldShowEntity(const Entity& entity) const {
    if (replay_playback_) return true;
    return IsVisibleToTeam(entity, OwnTeam()) && (!hooks_.entity_filter_b || hooks_.entity_filter_b(entity));
}

// Returns the last point with that name in the primary mesh, in unrotated shape coordinates. It
// returns the zero vector when the name is absent, the assets are not loaded or the shape lookup
// throws.
Vec3 GameSession::ShapePoint(const Entity& entity, std::string_view name) const {
    if (!world_assets_ || !shape_library_) return {};
    try {
        const assets::Shape& shape =
            shape_library_->Get(UnitShapeName(entity.unit_kind, entity.definition_team), *world_assets_);
        Vec3 found{};
        for (const assets::ShapePoint& point : shape.primary_mesh.points) {
            if (point.name == name) found = {point.x, point.y, point.z};
        }
        return found;
    } catch (const std::exception&) {
        return {};
    }
}

// The radius is the farthest vertex's distance from the shape origin: squared lengths are compared
// and one square root is taken at the end. A shape with no vertices gives 0.
std::optional<float> GameSession::ShapeRadius(std::int32_t kind, std::int32_t definitionTeam) const {
    if (!world_assets_ || !shape_library_) return std::nullopt;
    const std::string name = UnitShapeName(kind, definitionTeam);
    if (name.empty()) return std::nullopt;
    try {
        const assets::Shape& shape = shape_library_->Get(name, *world_assets_);
        float largest = 0.0f;
        for (const Vec3f& vertex : shape.primary_mesh.vertices) {
            largest = std::max(largest, vertex.x * vertex.x + vertex.y * vertex.y + vertex.z * vertex.z);
        }
        return std::sqrt(largest);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Docked vehicles count as landed outright. Otherwise the vehicle must be present, inside the land
// grid's extent and nearly still, with a speed of at most 0.5.
bool GameSession::IsEntityLanded(const Entity& entity) const {
    if (!IsVehicleKind(entity.unit_kind)) return false;
    if (entity.docked) return true;
    if (!entity.Present() || !world_assets_ || !shape_library_) return false;
    const assets::LandGrid& land = world_assets_->land;
    if (land.width < 2 || land.height < 2) return false;
    const float x = entity.position[0];
    const float y = entity.position[1];
    // Written as a negation, this test also rejects NaN coordinates.
    if (!(x >= 0.0f && x <= land.extent_x && y >= 0.0f && y <= land.extent_z)) return false;
    const Vec3& v = entity.velocity;
    if (double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2] > kLandingSpeedSquared) return false;

    const assets::Shape* shape = nullptr;
    try {
        shape = &shape_library_->Get(UnitShapeName(entity.unit_kind, entity.definition_team), *world_assets_);
    } catch (const std::exception&) {
        return false;  // a damaged shape: no points to land on
    }
    const auto& points = shape->primary_mesh.points;
    if (points.empty()) return false;
    const physics::Vec3 euler{entity.orientation[0], entity.orientation[1], entity.orientation[2]};
    float lowest = INFINITY;
    // Each point is rotated by the entity's orientation and compared with the terrain height
    // beneath it, and the smallest clearance decides. For example, clearances of 0.4 and 3.0 give
    // a lowest of 0.4, which is inside the band, so the vehicle is landed; a lowest of -2.5 is
    // not.
    for (const assets::ShapePoint& point : points) {
        const physics::Vec3 p = physics::RotateByEuler({point.x, point.y, point.z}, euler);
        const float clearance = (entity.position[2] + p.z) - land.HeightAt(x + p.x, y + p.y);
        lowest = std::fmin(lowest, clearance);
    }
    return lowest >= kLandedBelow && lowest <= kLandedAbove;
}

// The close-range rule applies only to present hostile entities, and only when the own vehicle
// exists. Distance is measured from the predicted pose when one is available. A concealed entity
// returns right here and skips the filters. Entities beyond 300 units, and entities that are not
// hostile, fall through to the visibility check and both filter hooks.
bool GameSession::IsTargetable(const Entity& entity, bool allowConcealed) const {
    if (observer_mode_ || replay_playback_) return true;
    const std::int32_t ownTeam = OwnTeam();
    const Entity* own = world_state_.Find(own_vehicle_id_);
    if (own != nullptr && entity.Present() && entity.team != 0 && ownTeam != 0 && entity.team != ownTeam) {
        Vec3 from = own->position;
        if (prediction_) {
            if (const auto pose = prediction_->OwnerPose()) from = pose->position;
        }
        const double d2 = DistanceSquared(from, entity.position);
        if (IsConcealedByDarklight(entity, ownTeam)) return allowConcealed && d2 <= kConcealedTargetSquared;
        // Within 300 units a hostile is targetable before the landed check and the mod filters are
        // reached.
        if (d2 <= kCloseTargetSquared) return true;
    }
    if (!IsVisibleToTeam(entity, ownTeam)) return false;
    if (hooks_.entity_filter_b && !hooks_.entity_filter_b(entity)) return false;
    return !hooks_.entity_filter_a || hooks_.entity_filter_a(entity);
}

}  // namespace quarrix::client
