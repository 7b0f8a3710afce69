// The effects that work with the scene and the screen: tumbling wrecks,
// dynamic lights, the hitbox overlay and shot traces.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "data/collision_shape_pack.h"
#include "data/movement_tables.h"
#include "data/terrain_heightfield.h"
#include "physics/world.h"
#include "scene/effects.h"
#include "scene/effects_support.h"
#include "scene/scene.h"
#include "scene/terrain_lighting.h"
#include "session/unit_kinds.h"

namespace quarrix::client {

namespace gr = ge::renderer;

namespace {

// A wreck tumbles this long after its start. DrawDebris then removes it and spawns its explosion.
constexpr std::uint64_t kWreckLifeMs = 2000;
// Wrecks are stepped at a fixed size. A 20 ms gap runs steps of 8, 8 and 4 ms.
constexpr std::uint64_t kWreckStepMs = 8;
// This is the shortest gap between two fire sprites from the same wreck.
constexpr std::uint64_t kSmokeEveryMs = 100;
// Caps how many flash lights go out per call. Darklight entities are added after the flashes and
// do not count toward this cap.
constexpr std::size_t kMaxFlashLights = 64;
// The overlay's lines: 1.4 pixels wide, just in front of what they outline.
constexpr float kHitboxHalfWidth = 0.7f;
// The most vertices one call may carry, whole edges of six vertices each.
constexpr std::uint32_t kHitboxBatchVertices = 65535 / 6 * 6;

// Units a shot can strike; shells of kind 6 and kinds 23, 24 and 37 pass.
bool IsShotTarget(std::int32_t kind) {
    // Negative kinds and kinds above 36 are also excluded.
    return kind >= 0 && kind <= 36 && kind != 6 && kind != 23 && kind != 24;
}

// Teams 2 and 1 each get their own colour, and every other team value gets the third.
std::uint32_t HitboxColor(std::int32_t team) {
    if (team == 2) return 0xFF40CFFFu;
    if (team == 1) return 0xFFFF7060u;
    return 0xFFFFFF50u;
}

// Builds a pre-transformed screen vertex. Depth is divided by 14000 and the 0.00001 is subtracted,
// so depth 7000 gives z = 0.49999 and rhw ≈ 2.00004. The floor keeps z positive, so 1 / z stays
// finite.
gr::Vertex HitboxVertex(float x, float y, float depth, std::uint32_t color) {
    gr::Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = std::max(depth / 14000.0f - 0.00001f, 0.000001f);
    vertex.rhw = 1.0f / vertex.z;
    vertex.diffuse = color;
    return vertex;
}

}  // namespace

// --- Debris -----------------------------------------------------------------------------

void Effects::DrawDebris(GameSession& session, Scene& scene, std::uint64_t now) {
    // With effects inactive or assets missing, no piece is advanced. A later call catches them up
    // from simulated_until, at most to their life's end.
    assets::WorldAssets* world = session.Assets();
    assets::ShapeLibrary* shapes = session.Shapes();
    if (!active_ || world == nullptr || shapes == nullptr) return;
    const server::protocol::SessionSettings* settings = Settings(session);
    // Gravity comes from the session settings when they exist, otherwise fx::kDefaultGravity.
    const float g = settings != nullptr ? settings->gravity : fx::kDefaultGravity;
    // i advances only when a piece is kept. An erase leaves i pointing at the next piece.
    for (std::size_t i = 0; i < debris_.size();) {
        DebrisPiece& piece = debris_[i];
        if (now < piece.start) {  // the clock went back
            debris_.erase(debris_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The shape is looked up each frame. Its primary mesh vertices are the corners tested
        // against the ground.
        assets::Shape& shape = shapes->Find(UnitShapeName(piece.unit_kind, piece.definition_team), *world);
        // The simulation never runs past start + kWreckLifeMs, even when now is later.
        const std::uint64_t until = std::min(piece.start + kWreckLifeMs, now);
        while (piece.simulated_until < until) {
            const std::uint64_t step = std::min(kWreckStepMs, until - piece.simulated_until);
            const float dt = static_cast<float>(step) * 0.001f;
            // Velocity takes gravity before position moves. Orientation advances by adding spin to
            // the Euler angles.
            piece.velocity.z -= g * dt;
            piece.position = piece.position + piece.velocity * dt;
            piece.orientation = piece.orientation + piece.spin * dt;
            // How far the lowest corner went into the ground.
            const fx::Rotation r(piece.orientation);
            // depth starts at 0, so only corners below the terrain count.
            float depth = 0.0f;
            for (const Vec3f& v : shape.primary_mesh.vertices) {
                const EffectVector p = piece.position + r * EffectVector{v.x, v.y, v.z};
                depth = std::max(depth, world->land.HeightAt(p.x, p.y) - p.z);
            }
            // The piece is raised by its deepest penetration. A falling piece bounces with 28% of
            // its speed, so −10 becomes 2.8. Ground friction scales sideways velocity and spin by
            // exp(−6·dt), about 0.953 per 8 ms step.
            if (depth > 0.0f) {
                piece.position.z += depth;
                if (piece.velocity.z < 0.0f) piece.velocity.z = -piece.velocity.z * 0.28f;
                const float f = std::exp(-6.0f * dt);
                piece.velocity.x *= f;
                piece.velocity.y *= f;
                piece.spin = piece.spin * f;
            }
            // The last step may be shorter than 8 ms, so simulated_until lands exactly on until.
            piece.simulated_until += step;
        }
        if (now - piece.start >= kWreckLifeMs) {
            // The copy outlives the erase, which invalidates piece. The explosion uses the final
            // position and velocity.
            const DebrisPiece burst = piece;
            debris_.erase(debris_.begin() + static_cast<std::ptrdiff_t>(i));
            SpawnExplosion(burst.position, burst.unit_kind, burst.cause, now, burst.velocity, true);
            continue;
        }
        if (now >= piece.next_smoke) {
            AddSprite(piece.position, "fire/1", 2.5f, now, 450, 0xFFFF9850u, true, {0.0f, 0.0f, 7.0f});
            // next_smoke is counted from now, so a stalled frame emits one sprite rather than a
            // backlog.
            piece.next_smoke = now + kSmokeEveryMs;
        }
        // The piece is drawn at the pose after this frame's steps, with its three Euler angles
        // following the position.
        scene.AddModelInstance(shape,
                               {piece.position.x, piece.position.y, piece.position.z, piece.orientation.x,
                                piece.orientation.y, piece.orientation.z},
                               piece.team, false, true);
        ++i;
    }
}

// --- Lights -------------------------------------------------------------------------------

std::vector<gr::SceneLight> Effects::CollectLights(GameSession& session, std::uint64_t now, bool enabled) {
    // Expired flashes are pruned on every call, even when lights are off. Flashes that start in
    // the future also go, in case the clock went back.
    std::erase_if(flashes_,
                  [now](const LightFlash& flash) { return now < flash.start || now - flash.start >= flash.lifetime; });
    std::vector<gr::SceneLight> lights;
    // An own vehicle id of 0 also yields no lights.
    if (!enabled || !active_ || session.OwnVehicleId() == 0) return lights;
    for (const LightFlash& flash : flashes_) {
        // Flashes fill at most kMaxFlashLights slots, in list order.
        if (lights.size() >= kMaxFlashLights) break;
        lights.push_back({fx::ToVector(flash.position), FlashFade(now - flash.start), 10.0f, 120.0f});
    }
    const std::int32_t ownTeam = session.OwnTeam();
    const double renderTime = session.RenderTime();
    for (const auto& [id, entity] : session.World().Entities()) {
        // Only present darklight entities are included. Each gets a negative value, −0.08 for the
        // own team and −0.2 otherwise, at its render-time position so it matches the interpolated
        // drawing.
        if (entity.unit_kind != fx::kKindDarklight || !entity.Present()) continue;
        lights.push_back({fx::ToVector(fx::FromArray(entity.PositionAt(renderTime))),
                          entity.team == ownTeam ? -0.08f : -0.2f, 161.0f, 211.0f});
    }
    return lights;
}

// --- The hitbox overlay ------------------------------------------------------------------------

const HitboxOutline& Effects::HitboxEdges(const std::string& shapeName) {
    // The edge list is built once per shape name and served from hitbox_edges_ after that.
    if (const auto found = hitbox_edges_.find(shapeName); found != hitbox_edges_.end()) return found->second;
    const physics::CollisionShape shape = LoadCollisionShapes(data_folder_, shapeName);
    // The set stores each edge as (min, max), so an edge shared by two triangles appears once.
    // Triangles (0,1,2) and (2,1,3) give 0–1, 0–2, 1–2, 1–3 and 2–3.
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    const auto count = static_cast<std::uint32_t>(shape.vertices.size());
    for (const physics::TriangleIndices& triangle : shape.triangles) {
        for (std::size_t side = 0; side < 3; ++side) {
            const std::uint32_t a = triangle[side], b = triangle[(side + 1) % 3];
            // Sides with an index outside the vertex list, and sides whose two ends are the same
            // vertex, are dropped.
            if (a < count && b < count && a != b) pairs.emplace(std::min(a, b), std::max(a, b));
        }
    }
    HitboxOutline outline;
    outline.vertices.assign(shape.vertices.begin(), shape.vertices.end());
    outline.edges.reserve(pairs.size());
    for (const auto& [a, b] : pairs) outline.edges.push_back({a, b});
    return hitbox_edges_.emplace(shapeName, std::move(outline)).first->second;
}

void Effects::DrawHitboxes(GameSession& session, const Camera& camera, std::uint64_t now, bool show) {
    // Counters are cleared first, so they read zero while the overlay is hidden.
    statistics_.hitbox_objects = 0;
    statistics_.hitbox_edges = 0;
    if (!show || session.Assets() == nullptr) return;
    // The limit sits just past the near plane, so clipped ends project with positive depth.
    const float limit = camera.near_plane + 0.001f;
    // The member buffer keeps its capacity from frame to frame.
    std::vector<gr::Vertex>& vertices = hitbox_vertices_;
    vertices.clear();
    std::vector<EffectVector> world;
    std::vector<ProjectedPoint> projected;
    for (const auto& [id, entity] : session.World().Entities()) {
        if (!fx::IsLive(entity)) continue;
        const std::string shapeName = EntityShapeName(entity);
        if (shapeName.empty()) continue;
        const HitboxOutline& outline = HitboxEdges(shapeName);
        const EffectPose pose = UnitPose(session, entity, now);
        const fx::Rotation r(pose.orientation);
        // Each corner is placed and projected once; edges share them.
        world.resize(outline.vertices.size());
        projected.resize(outline.vertices.size());
        for (std::size_t v = 0; v < outline.vertices.size(); ++v) {
            world[v] = pose.position + r * outline.vertices[v];
            projected[v] = Camera::Project(fx::ToVec3f(world[v]), camera);
        }
        const std::uint32_t color = HitboxColor(entity.team);
        std::int32_t drawn = 0;
        for (const auto& [ia, ib] : outline.edges) {
            ProjectedPoint pa = projected[ia], pb = projected[ib];
            // An edge is dropped only when both ends are before the limit or both are past the far
            // plane. An edge with one end past the far plane is kept whole.
            if ((pa.depth < limit && pb.depth < limit) ||
                (pa.depth > camera.far_plane && pb.depth > camera.far_plane)) {
                continue;
            }
            // An end behind the near plane moves along the edge onto it.
            if (pa.depth < limit) {
                // t = (limit − da) / (db − da): with da = 0.5, db = 10.5 and limit 1.001, t ≈
                // 0.0501, so the new end is 5% of the way from a toward b.
                const EffectVector a =
                    world[ia] + (world[ib] - world[ia]) * ((limit - pa.depth) / (pb.depth - pa.depth));
                pa = Camera::Project(fx::ToVec3f(a), camera);
            } else if (pb.depth < limit) {
                const EffectVector b =
                    world[ib] + (world[ia] - world[ib]) * ((limit - pb.depth) / (pa.depth - pb.depth));
                pb = Camera::Project(fx::ToVec3f(b), camera);
            }
            const float dx = pb.screen_x - pa.screen_x, dy = pb.screen_y - pa.screen_y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // The negated test also rejects a NaN length.
            if (!(length >= 0.001f)) continue;
            // The offset is the perpendicular (−dy, dx) / length times the half width. A
            // horizontal edge gives nx = 0 and ny = 0.7, a band 1.4 pixels tall.
            const float nx = -dy / length * kHitboxHalfWidth, ny = dx / length * kHitboxHalfWidth;
            const gr::Vertex a0 = HitboxVertex(pa.screen_x - nx, pa.screen_y - ny, pa.depth, color);
            const gr::Vertex a1 = HitboxVertex(pa.screen_x + nx, pa.screen_y + ny, pa.depth, color);
            const gr::Vertex b0 = HitboxVertex(pb.screen_x - nx, pb.screen_y - ny, pb.depth, color);
            const gr::Vertex b1 = HitboxVertex(pb.screen_x + nx, pb.screen_y + ny, pb.depth, color);
            // Triangles a0-b0-b1 and a0-b1-a1 make up the quad: six vertices per edge, matching
            // the batch size.
            vertices.insert(vertices.end(), {a0, b0, b1, a0, b1, a1});
            ++drawn;
        }
        statistics_.hitbox_edges += drawn;
        // An object counts only when at least one of its edges was drawn.
        if (drawn > 0) ++statistics_.hitbox_objects;
    }
    if (vertices.empty()) return;
    gr::DrawState state;
    // The overlay writes no depth and draws without blending.
    state.depth_write = 0;
    state.blend_enable = 0;
    const std::uint64_t texture = Texture("@hitbox");
    // A crowded match can outline more edges than one call may carry.
    for (std::size_t first = 0; first < vertices.size(); first += kHitboxBatchVertices) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(kHitboxBatchVertices, vertices.size() - first));
        // A failed batch throws the backend's error text, and the batches already sent stay drawn.
        if (!backend_->DrawPrimitives(vertices.data() + first, count, texture, state, gr::kPrimitiveTriangles)) {
            throw std::runtime_error(backend_->LastError());
        }
    }
}

// --- Shot traces -------------------------------------------------------------------------------

const physics::CollisionShape& Effects::CachedCollisionShape(const std::string& shapeName) {
    if (const auto found = collision_shapes_.find(shapeName); found != collision_shapes_.end()) return found->second;
    // Each collision shape is loaded from data_folder_ once per name and kept for later casts.
    return collision_shapes_.emplace(shapeName, LoadCollisionShapes(data_folder_, shapeName)).first->second;
}

physics::SegmentHit Effects::CastSegment(GameSession& session, const EffectVector& from, const EffectVector& to,
                                         std::int32_t skipUnit) {
    const assets::WorldAssets* world = session.Assets();
    // Without world assets the result is a default SegmentHit.
    if (world == nullptr) return {};
    // The static world is rebuilt only when the bitmap generation or the terrain revision changes.
    const TraceWorldKey key{world->bitmaps.GenerationId(), session.TerrainRevision()};
    if (!trace_world_ || trace_world_key_ != key) {
        // Built fully before it replaces the old one: a failure keeps both as they were.
        auto built = std::make_unique<physics::World>(LoadLegacyMovementTables(data_folder_),
                                                      assets::BuildTerrainHeightfield(world->land, "replay"));
        // The new world and its key are stored only after the build succeeds.
        trace_world_ = std::move(built);
        trace_world_key_ = key;
    }
    // skipUnit passes through 32 bits first, so −1 becomes 4294967295 rather than 2^64 − 1.
    const auto skip = static_cast<std::uint64_t>(static_cast<std::uint32_t>(skipUnit));
    // The terrain and static hit is the starting nearest hit.
    physics::SegmentHit nearest = trace_world_->CastSegment(from, to, skip, 0);
    const double renderTime = session.RenderTime();
    for (const auto& [id, entity] : session.World().Entities()) {
        // The skipped unit, dead entities and kinds that shots pass are left out.
        if (id == skipUnit || !fx::IsLive(entity) || !IsShotTarget(entity.unit_kind)) continue;
        const std::string shapeName = EntityShapeName(entity);
        if (shapeName.empty()) continue;
        const physics::CollisionShape& shape = CachedCollisionShape(shapeName);
        physics::BodyState body;
        // Bodies are posed at render time, so the trace matches what is drawn.
        body.position = fx::FromArray(entity.PositionAt(renderTime));
        body.euler = fx::FromArray(entity.OrientationAt(renderTime));
        body.orientation = physics::EulerToMatrix(body.euler);
        const physics::SegmentHit hit =
            physics::CastSegmentAgainstMesh(from, to, body, shape, static_cast<std::uint32_t>(id));
        // The smallest fraction is the hit nearest to from.
        if (hit.hit && (!nearest.hit || hit.fraction < nearest.fraction)) nearest = hit;
    }
    return nearest;
}

}  // namespace quarrix::client
