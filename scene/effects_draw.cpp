// The per-frame effects pass and the drawing primitives every effect uses.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/bitmap.h"
#include "scene/effects.h"
#include "scene/effects_support.h"
#include "session/prediction.h"

namespace quarrix::client {

namespace gr = ge::renderer;

namespace {

// Effect vertices lie between the scene's depth range and the interface.
constexpr float kEffectDepthRange = 14000.0f;
// The clipping plane sits this far past the near plane, so clipped points keep a positive depth
// before ProjectView divides by it.
constexpr float kNearMargin = 0.001f;
// Side, in texels, of the generated thruster and exhaust textures.
constexpr std::uint32_t kProceduralSide = 64;
// Each warp animation frame shows for this many milliseconds.
constexpr std::uint32_t kWarpFrameMs = 110;

// Maps view depth into the effect range, capped at 0.995, so depth 7000 gives z 0.5. rhw is the
// reciprocal of that z.
void SetDepth(gr::Vertex& vertex, float depth) {
    vertex.z = std::min(depth / kEffectDepthRange, 0.995f);
    vertex.rhw = 1.0f / vertex.z;
}

// Builds one pre-transformed vertex at a screen position, with its depth set through SetDepth.
gr::Vertex EffectVertex(float x, float y, float depth, std::uint32_t color, float u, float v) {
    gr::Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    SetDepth(vertex, depth);
    vertex.diffuse = color;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// A point in camera space with its texture coordinates.
struct ViewPoint {
    double x = 0.0;  // along the right axis
    double depth = 0.0;
    double up = 0.0;
    float u = 0.0f;
    float v = 0.0f;
};

// Keeps the camera-space coordinates rather than the screen point, so clipping can happen before
// the perspective divide.
ViewPoint ToView(const Camera& camera, const EffectVector& p, float u, float v) {
    const ProjectedPoint q = Camera::Project(fx::ToVec3f(p), camera);
    return {q.camera_x, q.depth, q.camera_up, u, v};
}

// Interpolates every field, texture coordinates included: t 0 gives a and t 1 gives b.
ViewPoint Between(const ViewPoint& a, const ViewPoint& b, double t) {
    return {a.x + (b.x - a.x) * t, a.depth + (b.depth - a.depth) * t, a.up + (b.up - a.up) * t,
            static_cast<float>(a.u + (b.u - a.u) * t), static_cast<float>(a.v + (b.v - a.v) * t)};
}

// Applies the perspective divide with k = focal / depth. Screen y grows downward, hence the minus
// on the up axis. depth must be positive; callers clip against the limit plane first.
gr::Vertex ProjectView(const Camera& camera, const ViewPoint& p, std::uint32_t color) {
    const double k = camera.focal / p.depth;
    return EffectVertex(static_cast<float>(p.x * k + camera.center_x), static_cast<float>(camera.center_y - p.up * k),
                        static_cast<float>(p.depth), color, p.u, p.v);
}

// Replaces the top byte with alpha, clamped to 255, and keeps the low 24 colour bits.
std::uint32_t WithAlpha(std::uint32_t rgb, std::uint32_t alpha) {
    return (std::min(alpha, 255u) << 24) | (rgb & 0x00FFFFFFu);
}

// Builds one white 64x64 level whose alpha carries the shape. For the thruster, e = 1 - x^2 - y^2
// gives a round blob. For the exhaust, e fades linearly down the rows and falls off across x.
// Alpha is 255 e^2, so the blob's centre is nearly opaque and its rim clear.
gr::ImageLevel ProceduralLevel(bool exhaust) {
    gr::ImageLevel level{kProceduralSide, kProceduralSide, {}};
    level.pixels.reserve(std::size_t{kProceduralSide} * kProceduralSide);
    for (std::uint32_t i = 0; i < kProceduralSide; ++i) {
        for (std::uint32_t j = 0; j < kProceduralSide; ++j) {
            // These are pixel centres: column 0 gives x = -0.984 and column 63 gives 0.984.
            const double x = (j + 0.5) / 32.0 - 1.0;
            const double y = (i + 0.5) / 32.0 - 1.0;
            const double e =
                exhaust ? (1.0 - (i + 0.5) / 64.0) * std::max(0.0, 1.0 - x * x) : std::max(0.0, 1.0 - x * x - y * y);
            const auto alpha = static_cast<std::uint32_t>(std::floor(255.0 * e * e));
            level.pixels.push_back((alpha << 24) | 0x00FFFFFFu);
        }
    }
    return level;
}

}  // namespace

// --- Textures and draw states ---------------------------------------------------------

std::uint64_t Effects::Texture(const std::string& name) {
    // Returns the cached handle when present. Otherwise it builds the levels, registers them with
    // the backend and caches the name. The three @ names are generated in memory; every other name
    // is read from the bitmap archive and decoded with the palette.
    if (const auto found = textures_.find(name); found != textures_.end()) return found->second;
    std::vector<gr::ImageLevel> levels;
    if (name == "@hitbox") {
        // A single opaque white texel, so the vertex colour alone decides the look.
        levels.push_back({1, 1, {0xFFFFFFFFu}});
    } else if (name == "@thruster" || name == "@exhaust") {
        levels.push_back(ProceduralLevel(name == "@exhaust"));
    } else {
        const assets::Bitmap bitmap = assets::ParseBitmap(bitmap_archive_.Read(name), palette_);
        for (std::size_t l = 0; l < bitmap.levels.size(); ++l) {
            gr::ImageLevel level{bitmap.levels[l].width, bitmap.levels[l].height, bitmap.levels[l].pixels};
            // Where the bitmap has palette indices for this level, pixels with index 0 become
            // fully transparent. Levels without indices keep their parsed pixels.
            if (l < bitmap.index_levels.size()) {
                const std::vector<std::uint8_t>& indices = bitmap.index_levels[l];
                for (std::size_t i = 0; i < indices.size() && i < level.pixels.size(); ++i) {
                    if (indices[i] == 0) level.pixels[i] = 0;  // index 0 is see-through
                }
            }
            levels.push_back(std::move(level));
        }
    }
    // Handles count up from kFirstTextureKey by the number of names already cached, and nothing
    // here removes entries, so each new name gets a distinct key. A failed creation throws before
    // caching, so a later call tries again.
    const std::uint64_t handle = kFirstTextureKey + textures_.size();
    if (!backend_->CreateTexture(handle, levels)) throw std::runtime_error(backend_->LastError());
    textures_.emplace(name, handle);
    return handle;
}

// Turns the filter preference into sampler settings; any value other than 1 or 2 is treated as
// Sharp. Effects never write depth and always blend. Alpha-blended draws blend by inverse source
// alpha and pass every depth test; the rest add onto the frame with a destination factor of one.
gr::DrawState Effects::EffectState(bool alphaBlended, bool clampAddress) const {
    gr::DrawState state;
    switch (texture_filter_) {
        case 1:  // Classic
            state.min_linear = 0;
            state.mag_linear = 0;
            state.mip_linear = 0;
            state.anisotropy = 1;
            break;
        case 2:  // Smooth
            state.min_linear = 1;
            state.mag_linear = 1;
            state.mip_linear = 1;
            state.anisotropy = 16;
            break;
        default:  // Sharp
            state.min_linear = 1;
            state.mag_linear = 0;
            state.mip_linear = 1;
            state.anisotropy = 16;
            break;
    }
    state.depth_write = 0;
    state.blend_enable = 1;
    if (alphaBlended) {
        state.dest_blend = gr::kBlendInverseSourceAlpha;
        state.depth_func = gr::kCompareAlways;
    } else {
        state.dest_blend = gr::kBlendOne;
    }
    if (clampAddress) {
        state.address_u = gr::kAddressClamp;
        state.address_v = gr::kAddressClamp;
    }
    return state;
}

// Resolves the texture first, which may create it, then draws the vertices as a triangle list. A
// refused draw throws with the backend's error. effect_quads counts draw calls, not quads.
void Effects::Submit(const std::vector<gr::Vertex>& vertices, const std::string& texture, const gr::DrawState& state) {
    const std::uint64_t key = Texture(texture);
    if (!backend_->DrawPrimitives(vertices.data(), static_cast<std::uint32_t>(vertices.size()), key, state,
                                  gr::kPrimitiveTriangles)) {
        throw std::runtime_error(backend_->LastError());
    }
    ++statistics_.effect_quads;
}

// --- Primitives ---------------------------------------------------------------------------

void Effects::DrawBillboard(const Camera& camera, const EffectVector& position, float size, const std::string& texture,
                            std::uint32_t color, float rotation, bool alphaBlended) {
    const ProjectedPoint p = Camera::Project(fx::ToVec3f(position), camera);
    // The sprite is drawn only when its centre lies beyond the near plane and no farther than the
    // far plane.
    if (!(p.depth > camera.near_plane && p.depth <= camera.far_plane)) return;
    // r is the screen half-size: size at this depth scaled by the focal length. e = r(|sin| +
    // |cos|) bounds the rotated square along each axis, from r at 0 rad to about 1.41 r at 45
    // degrees. The sprite is skipped when that box misses the logical screen.
    const float r = static_cast<float>(size * camera.focal / p.depth);
    const float c = std::cos(rotation), s = std::sin(rotation);
    const float e = r * (std::fabs(s) + std::fabs(c));
    if (p.screen_x + e < 0.0f || p.screen_y + e < 0.0f ||
        p.screen_x - e > static_cast<float>(backend_->LogicalWidth()) ||
        p.screen_y - e > static_cast<float>(backend_->LogicalHeight())) {
        return;
    }
    static constexpr std::array<std::array<float, 2>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    static constexpr std::array<std::array<float, 2>, 4> kUvs{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // Each corner offset is rotated by the rotation angle about the projected centre. All four
    // corners share the centre's depth.
    std::array<gr::Vertex, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
        const float dx = kCorners[i][0] * r, dy = kCorners[i][1] * r;
        corners[i] = EffectVertex(p.screen_x + dx * c - dy * s, p.screen_y + dx * s + dy * c, p.depth, color,
                                  kUvs[i][0], kUvs[i][1]);
    }
    // The triangles 0-1-2 and 0-2-3 make the square; billboards clamp their texture coordinates.
    Submit({corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]}, texture,
           EffectState(alphaBlended, true));
}

void Effects::DrawQuad(const Camera& camera, const std::array<EffectVector, 4>& corners,
                       const std::array<std::array<float, 2>, 4>& uvs, const std::string& texture,
                       std::uint32_t color) {
    // Clips the quad in camera space against the limit plane, edge by edge in the
    // Sutherland-Hodgman way. An inside start point is kept, and the crossing point is added
    // whenever an edge crosses the plane.
    const double limit = camera.near_plane + kNearMargin;
    std::array<ViewPoint, 4> view;
    for (std::size_t i = 0; i < 4; ++i) view[i] = ToView(camera, corners[i], uvs[i][0], uvs[i][1]);
    // The polygon clipped to the near side of the limit plane.
    std::vector<ViewPoint> kept;
    for (std::size_t i = 0; i < 4; ++i) {
        const ViewPoint& a = view[i];
        const ViewPoint& b = view[(i + 1) % 4];
        const bool aIn = a.depth >= limit, bIn = b.depth >= limit;
        if (aIn) kept.push_back(a);
        if (aIn != bIn) kept.push_back(Between(a, b, (limit - a.depth) / (b.depth - a.depth)));
    }
    // Fewer than three kept points means the quad lies wholly behind the limit. The clipped
    // polygon has at most five points and is fanned from its first point, so five points give
    // three triangles.
    if (kept.size() < 3) return;
    std::vector<gr::Vertex> vertices;
    vertices.reserve((kept.size() - 2) * 3);
    for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
        vertices.push_back(ProjectView(camera, kept[0], color));
        vertices.push_back(ProjectView(camera, kept[i], color));
        vertices.push_back(ProjectView(camera, kept[i + 1], color));
    }
    Submit(vertices, texture, EffectState(false, true));
}

void Effects::DrawBeam(const Camera& camera, const EffectVector& from, const EffectVector& to, float halfWidth,
                       const std::string& texture, float uFrom, float uTo, float minimumPixelHalfWidth) {
    // Clips the segment to the limit plane by moving whichever end lies behind it onto the plane,
    // with its u interpolated. Nothing is drawn when both ends are behind.
    const double limit = camera.near_plane + kNearMargin;
    ViewPoint a = ToView(camera, from, uFrom, 0.0f);
    ViewPoint b = ToView(camera, to, uTo, 0.0f);
    if (a.depth < limit && b.depth < limit) return;
    if (a.depth < limit) a = Between(a, b, (limit - a.depth) / (b.depth - a.depth));
    if (b.depth < limit) b = Between(b, a, (limit - b.depth) / (a.depth - b.depth));
    const gr::Vertex pa = ProjectView(camera, a, 0);
    const gr::Vertex pb = ProjectView(camera, b, 0);
    const float dx = pb.x - pa.x, dy = pb.y - pa.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Skips a segment shorter than 0.001 pixels on screen, or one whose length is NaN, since its
    // side direction would be undefined.
    if (!(length >= 0.001f)) return;
    // (nx, ny) is the segment's screen normal. Each end's half-width is halfWidth projected at
    // that end's depth but never below minimumPixelHalfWidth; for example, halfWidth 0.5 at depth
    // 100 with focal 400 gives 2 pixels.
    const float nx = -dy / length, ny = dx / length;
    const float wa = std::max(static_cast<float>(halfWidth * camera.focal / a.depth), minimumPixelHalfWidth);
    const float wb = std::max(static_cast<float>(halfWidth * camera.focal / b.depth), minimumPixelHalfWidth);
    // v runs from 0 on one edge of the strip to 1 on the other, and u runs from uFrom to uTo along
    // it. Beams do not clamp their texture addressing.
    const gr::Vertex a0 =
        EffectVertex(pa.x - nx * wa, pa.y - ny * wa, static_cast<float>(a.depth), 0xFFFFFFFFu, a.u, 0);
    const gr::Vertex a1 =
        EffectVertex(pa.x + nx * wa, pa.y + ny * wa, static_cast<float>(a.depth), 0xFFFFFFFFu, a.u, 1);
    const gr::Vertex b1 =
        EffectVertex(pb.x + nx * wb, pb.y + ny * wb, static_cast<float>(b.depth), 0xFFFFFFFFu, b.u, 1);
    const gr::Vertex b0 =
        EffectVertex(pb.x - nx * wb, pb.y - ny * wb, static_cast<float>(b.depth), 0xFFFFFFFFu, b.u, 0);
    Submit({a0, a1, b1, a0, b1, b0}, texture, EffectState(false, false));
}

void Effects::KeepLoop(std::set<std::uint64_t>& frameKeys, std::uint64_t loopKey, std::string_view sound,
                       const AudioPosition& position) {
    // Marks the loop as wanted this frame and starts or refreshes it. Draw stops every earlier
    // loop whose key was not kept.
    frameKeys.insert(loopKey);
    audio_->SetLoop(loopKey, sound, true, position, 1.0f);
}

// --- The pass ----------------------------------------------------------------------------

void Effects::Draw(GameSession& session, const Camera& camera, std::uint64_t now, bool firstPerson, bool physicsDebug) {
    // The view mode is stored even while inactive, so FirstPerson and the impact check see the
    // current view.
    first_person_ = firstPerson;
    if (!active_) return;

    // Lets the audio engine place a unit-attached sound at the unit's current effect pose, plus an
    // offset rotated into the unit's frame. It yields nothing for units no longer in the world.
    const Audio::UnitLocator locate =
        [this, &session, now](std::int32_t unitId, const Audio::Vector& offset) -> std::optional<Audio::Vector> {
        const Entity* entity = session.World().Find(unitId);
        if (entity == nullptr) return std::nullopt;
        const EffectPose pose = UnitPose(session, *entity, now);
        return fx::ToVector(pose.position + fx::Rotation(pose.orientation) * fx::FromVector(offset));
    };
    const std::array<double, 4>& right = camera.right;
    // The listener is updated before the in-game check, so audio follows the camera even outside
    // play.
    audio_->SetListener(fx::ToVector(fx::CameraEye(camera)),
                        {static_cast<float>(right[0]), static_cast<float>(right[1]), static_cast<float>(right[2])},
                        locate);

    if (!fx::InGame(session)) return;
    PlayQueuedSounds(now);
    PlayAlerts(session, now);
    UpdateTint(session, now);
    DrawWarps(now, camera);

    // The loop set is rebuilt from scratch each frame by DrawUnit through KeepLoop.
    std::set<std::uint64_t> frameLoops;
    for (const auto& [id, entity] : session.World().Entities()) {
        if (fx::IsLive(entity)) DrawUnit(session, entity, camera, now, physicsDebug, frameLoops);
    }
    // Loops that ran last frame but were not requested now are stopped with an empty sound; then
    // the new set replaces the old one.
    for (const std::uint64_t key : active_loops_) {
        if (!frameLoops.contains(key)) audio_->SetLoop(key, "", false, fx::Unpositioned(), 1.0f);
    }
    active_loops_ = std::move(frameLoops);

    // Drops per-unit contrail, shot and gun-sound entries of units that have left the world, so
    // these maps do not keep them. firing_units_ is emptied every frame.
    const auto gone = [&session](const auto& entry) { return session.World().Find(entry.first) == nullptr; };
    std::erase_if(contrail_points_, gone);
    std::erase_if(next_shot_, gone);
    std::erase_if(last_gun_sound_, gone);
    firing_units_.clear();

    // Beams need the settings. Sprites fall back to the default gravity when there are none.
    const server::protocol::SessionSettings* settings = Settings(session);
    if (settings != nullptr) DrawBeams(session, camera, now, *settings);
    DrawSprites(camera, now, settings != nullptr ? settings->gravity : fx::kDefaultGravity);
}

// Plays every due sound and keeps the rest in their original order. For TANK_POWERDOWN it counts
// the plays, and by comparing the audio engine's play count before and after, how many actually
// played.
void Effects::PlayQueuedSounds(std::uint64_t now) {
    std::vector<DelayedSound> waiting;
    for (const DelayedSound& queued : delayed_sounds_) {
        if (queued.due > now) {
            waiting.push_back(queued);
            continue;
        }
        const std::string_view name = Audio::SoundName(queued.sound);
        const std::uint64_t playedBefore = audio_->Statistics().played;
        PlayWorldSound(name, queued.position);
        if (name == "TANK_POWERDOWN") {
            ++statistics_.queued_powerdowns_played;
            if (audio_->Statistics().played > playedBefore) ++statistics_.queued_powerdowns_audible;
        }
    }
    delayed_sounds_ = std::move(waiting);
}

// A cloud plays 24 intro frames (warp001 to warp024, 110 ms each), then loops the 27 warprepeat
// frames. At 2640 ms, l is 24 and shows warprepeat001; at 5610 ms, l is 51 and wraps back to
// warprepeat001.
void Effects::DrawWarps(std::uint64_t now, const Camera& camera) {
    for (const auto& [cell, cloud] : warp_clouds_) {
        const std::uint64_t l = now > cloud.start ? (now - cloud.start) / kWarpFrameMs : 0;
        const std::string texture = l > 23
                                        ? FrameSpriteName("warprepeat", static_cast<std::uint32_t>((l - 24) % 27 + 1))
                                        : FrameSpriteName("warp", static_cast<std::uint32_t>(l + 1));
        DrawBillboard(camera, cloud.position, cloud.radius, texture, 0xFFFFFFFFu, 0.0f, false);
    }
    // Flashes are timed from end_time. A pushed flash plays warppush001 to warppush048 and is
    // removed at l 48. Any other flash plays the warp intro backwards, from warp023 down to
    // warp001, and is removed at l 23.
    for (auto flash = warp_flashes_.begin(); flash != warp_flashes_.end();) {
        const std::uint64_t l = now > flash->end_time ? (now - flash->end_time) / kWarpFrameMs : 0;
        if (flash->pushed ? l >= 48 : l >= 23) {
            flash = warp_flashes_.erase(flash);
            continue;
        }
        const std::string texture = flash->pushed ? FrameSpriteName("warppush", static_cast<std::uint32_t>(l + 1))
                                                  : FrameSpriteName("warp", static_cast<std::uint32_t>(23 - l));
        DrawBillboard(camera, flash->position, flash->radius, texture, 0xFFFFFFFFu, 0.0f, false);
        ++flash;
    }
    // Counts the flashes and clouds left after this frame's removals.
    statistics_.warp_clouds = static_cast<std::int32_t>(warp_flashes_.size() + warp_clouds_.size());
}

namespace {

// Kinds not listed get an empty view, which DrawUnit reads as no flight loop.
std::string_view FlightLoop(std::int32_t kind) {
    switch (kind) {
        case 5:
            return "FLAK_FLIGHT";
        case 6:
            return "PULSE_FLIGHT";
        case 7:
        case 8:
        case 9:
        case 15:
            return "MISSILE_FLIGHT";
        case 11:
            return "PIERCER_FLIGHT";
        case 12:
            return "THUMPER_FLIGHT";
        case 13:
            return "CALTROP_FLIGHT";
        case 17:
            return "FLARE";
        default:
            return {};
    }
}

// Kinds for which DrawUnit lays contrail sprites along their path.
bool LeavesContrail(std::int32_t kind) {
    switch (kind) {
        case 7:
        case 8:
        case 9:
        case 11:
        case 12:
        case 13:
        case 15:
            return true;
        default:
            return false;
    }
}

// Kinds not listed get an empty view. For listed kinds, DrawUnit ends a team-0 unit's pass before
// anything below this check.
std::string_view UnitAmbience(std::int32_t kind) {
    switch (kind) {
        case 25:
            return "ENERGY_UNIT";
        case 33:
            return "SKYPUMP_UNIT";
        case fx::kKindDarklight:
            return "DARKLIGHT";
        default:
            return {};
    }
}

}  // namespace

// Loop keys are the id's low 32 bits times 256 plus a slot, so id 5 uses keys 1280 to 1283.
void Effects::DrawUnit(GameSession& session, const Entity& entity, const Camera& camera, std::uint64_t now,
                       bool physicsDebug, std::set<std::uint64_t>& frameLoops) {
    const EffectPose pose = UnitPose(session, entity, now);
    const EffectVector& p = pose.position;
    const std::uint64_t loopBase = static_cast<std::uint64_t>(static_cast<std::uint32_t>(entity.id)) * 256;
    // In the cockpit view, the watched unit gets no thrusters or jet markers and hears its engine
    // unpositioned.
    const bool watchedInCockpit = entity.id == watched_unit_ && first_person_;
    const std::int32_t kind = entity.unit_kind;

    if (fx::IsVehicle(kind)) {
        const bool landed = session.IsEntityLanded(entity);
        if (improved_models_ && !watchedInCockpit) DrawThrusters(session, entity, pose, camera, now, landed);
        // The engine loop runs only while the unit has energy and is not landed.
        if (entity.energy > 0.0f && !landed) {
            if (watchedInCockpit) {
                KeepLoop(frameLoops, loopBase + kEngineLoop,
                         kind == fx::kKindScout ? "SCOUT_INTERNAL" : "TANK_INTERNAL", fx::Unpositioned());
            } else {
                KeepLoop(frameLoops, loopBase + kEngineLoop, kind == fx::kKindScout ? "SCOUT" : "TANK", fx::At(p));
            }
            const server::protocol::SessionSettings* settings = Settings(session);
            if (physicsDebug && settings != nullptr && !watchedInCockpit) {
                // The lists hold tanks and scouts; a bomber hovers on the
                // tank's jets (as the prediction gives it), so it shows those.
                const std::size_t list = (kind == fx::kKindScout ? 2u : 0u) + (entity.definition_team == 2 ? 1u : 0u);
                // The list index is 0 for a tank, 1 for a tank of definition team 2, 2 for a scout
                // and 3 for a scout of definition team 2. Each jet is drawn as a billboard at its
                // point rotated into the unit's frame.
                const fx::Rotation r(pose.orientation);
                for (const server::protocol::SupportJetEntry& jet : settings->support_jet_lists[list].jets) {
                    DrawBillboard(camera, p + r * fx::FromArray(jet.position), 0.8f,
                                  entity.team == 2 ? "lightblue006" : "lightred006", 0x98FFFFFFu, 0.0f, false);
                }
            }
        }
    }

    if (const std::string_view flight = FlightLoop(kind); !flight.empty()) {
        KeepLoop(frameLoops, loopBase + kFlightLoop, flight, fx::At(p));
    }

    if (LeavesContrail(kind)) {
        auto [point, inserted] = contrail_points_.try_emplace(entity.id, EffectVector{}, 0);
        auto& [last, time] = point->second;
        // Contrails update at most once every 40 ms. Since the last point, sprites are laid evenly
        // along the path, one per 3 units plus one, at most 12; a 10-unit move gives 4 sprites at
        // fractions 0, 0.25, 0.5 and 0.75. A fresh entry, with time 0, only records the point.
        if (now - time > 39) {
            if (time != 0) {
                const std::uint32_t n =
                    std::min<std::uint32_t>(12, static_cast<std::uint32_t>(fx::Distance(p, last) / 3.0f) + 1);
                for (std::uint32_t i = 0; i < n; ++i) {
                    const EffectVector at = last + (p - last) * (static_cast<float>(i) / static_cast<float>(n));
                    AddSprite(at, "contrail_head1", 0.55f, now, 450, 0x80C7D7DDu, true, {});
                }
            }
            last = p;
            time = now;
        }
    }

    if (kind == fx::kKindFlare) {
        const bool rising = entity.velocity[2] > 0.0f;
        // Rising flares show frame 6 at size 2.42. Falling flares cycle frames 6 down to 2 every
        // 120 ms at size 4.4, offset by the id so that flares are out of step.
        const std::uint32_t frame =
            rising ? 6u : 6u - static_cast<std::uint32_t>((now / 120 + static_cast<std::uint64_t>(entity.id)) % 5);
        DrawBillboard(camera, p, rising ? 2.42f : 4.4f,
                      FrameSpriteName(entity.team == 1 ? "lightred" : "lightblue", frame), 0xFFFFFFFFu, 0.0f, true);
    }

    if (const std::string_view ambience = UnitAmbience(kind); !ambience.empty()) {
        // A team-0 unit of these kinds returns here, so it also skips the gun simulation and laser
        // below.
        if (entity.team == 0) return;
        KeepLoop(frameLoops, loopBase + kAmbienceLoop, ambience, fx::At(p));
    }

    // Vehicles and gun turrets run the local gun simulation when settings exist. The laser is
    // drawn only when IsSlotSelected reports slot 11 for the unit's selection.
    if ((fx::IsVehicle(kind) || kind == fx::kKindGunTurret) && Settings(session) != nullptr) {
        SimulateGun(session, entity, pose, camera, now);
        if (fx::IsSlotSelected(Settings(session), fx::SelectionOf(session, entity, watched_unit_), 11)) {
            DrawLaser(session, entity, camera, now);
        }
    }
}

// Draws two quads per exhaust emitter of the unit's shape: a glow on the emitter face and a flame
// along the emitter normal. Both are scaled by a smooth throttle v.
void Effects::DrawThrusters(GameSession& session, const Entity& entity, const EffectPose& pose, const Camera& camera,
                            std::uint64_t now, bool landed) {
    float speed = physics::Length(fx::FromArray(entity.velocity));
    const Prediction* prediction = session.GetPrediction();
    // The own vehicle's speed comes from its prediction when that exists, matching the pose
    // UnitPose gives.
    if (entity.id == session.OwnVehicleId() && prediction != nullptr && prediction->OwnerBody()) {
        speed = physics::Length(prediction->OwnerPresentation(now).velocity);
    }
    float v = 0.0f;
    // v is a smoothstep of speed over 0.35 to 30.35 units per second: 0 at rest, 0.5 at 15.35 and
    // 1 from 30.35 on. Landed, dead or powerless units and a non-finite speed keep v at 0 and draw
    // nothing.
    if (!landed && entity.health > 0.0f && entity.energy > 0.0f && std::isfinite(speed)) {
        const float w = std::clamp((speed - 0.35f) / 30.0f, 0.0f, 1.0f);
        v = (3.0f - 2.0f * w) * w * w;
    }
    if (v <= 0.001f) return;
    assets::ShapeLibrary* shapes = session.Shapes();
    assets::WorldAssets* world = session.Assets();
    if (shapes == nullptr || world == nullptr) return;
    const std::string shapeName = EntityShapeName(entity);
    if (shapeName.empty()) return;
    const std::vector<assets::ExhaustEmitter>& emitters = shapes->Emitters().Get(shapeName, *world);

    // A 5 percent shimmer on the flame width, phased by the unit id.
    const float flicker =
        0.95f + 0.05f * std::sin(static_cast<float>(now % 100000) * 0.025f + static_cast<float>(entity.id));
    // Team 2 gets one flame colour and every other team the other; alpha is set per quad through
    // WithAlpha.
    const std::uint32_t color = entity.team == 2 ? 0x60BFFFu : 0xFF6030u;
    const fx::Rotation r(pose.orientation);
    const EffectVector eye = fx::CameraEye(camera);
    const auto world_point = [&](const EffectVector& local) { return pose.position + r * local; };
    static constexpr std::array<std::array<float, 2>, 4> kUvs{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (const assets::ExhaustEmitter& emitter : emitters) {
        const EffectVector a{emitter.position.x, emitter.position.y, emitter.position.z};
        const EffectVector b{emitter.normal.x, emitter.normal.y, emitter.normal.z};
        const EffectVector c{emitter.axis_a.x, emitter.axis_a.y, emitter.axis_a.z};
        const EffectVector d{emitter.axis_b.x, emitter.axis_b.y, emitter.axis_b.z};
        // The glow centre is moved 0.025 along the normal from the emitter point, and the glow
        // spans plus and minus each of the emitter's two axes.
        const EffectVector centre = a + b * 0.025f;
        DrawQuad(camera,
                 {world_point(centre - c - d), world_point(centre + c - d), world_point(centre + c + d),
                  world_point(centre - c + d)},
                 kUvs, "@thruster", WithAlpha(color, static_cast<std::uint32_t>(85.0f * v)));

        const EffectVector s = world_point(centre);
        const EffectVector direction = r * b;
        // The flame's width axis is perpendicular to both the view ray and the flame, so the flame
        // faces the camera. When the two are parallel it falls back to the emitter's first axis,
        // and a zero-length axis skips the flame.
        EffectVector side = physics::Cross(eye - s, direction);
        if (physics::Length(side) < 0.0001f) side = r * c;
        const float sideLength = physics::Length(side);
        if (!(sideLength > 0.0f)) continue;
        // The half-width is size × (0.5 + 0.25 v) × flicker, and the length is size × (1 + 5 v).
        // At full throttle, a 1-unit emitter gives a flame about 0.75 wide on each side and 6
        // long, narrowing to 6 percent of that width at the tip.
        side = side * (emitter.size * (0.25f * v + 0.5f) * flicker / sideLength);
        const float length = emitter.size * (5.0f * v + 1.0f);
        const EffectVector tip = s + direction * length;
        DrawQuad(camera, {s - side, s + side, tip + side * 0.06f, tip - side * 0.06f}, kUvs, "@exhaust",
                 WithAlpha(color, static_cast<std::uint32_t>(120.0f * v)));
    }
}

void Effects::DrawSprites(const Camera& camera, std::uint64_t now, float gravity) {
    // Gravity acts on sprites at 85 percent of its value.
    const float g = 0.85f * gravity;
    std::erase_if(sprites_,
                  [now](const Sprite& sprite) { return now >= sprite.start && now - sprite.start >= sprite.lifetime; });
    for (Sprite& sprite : sprites_) {
        const std::uint64_t age = now > sprite.start ? now - sprite.start : 0;
        if (sprite.frame_count > 0) {
            if (sprite.ballistic) {
                // Ballistic sprites integrate from their last update: the position moves by
                // velocity plus half g dt squared downward, then z velocity loses g dt. The
                // velocity is scaled by 0.91 once per update with a positive dt.
                const float dt =
                    now > sprite.last_update ? static_cast<float>(now - sprite.last_update) / 1000.0f : 0.0f;
                sprite.position.x += sprite.velocity.x * dt;
                sprite.position.y += sprite.velocity.y * dt;
                sprite.position.z += sprite.velocity.z * dt - 0.5f * g * dt * dt;
                sprite.velocity.z -= g * dt;
                if (dt > 0.0f) sprite.velocity = sprite.velocity * 0.91f;
                sprite.last_update = now;
                if (dt > 0.0f) {
                    // Sets the rotation to the screen heading of the motion less a quarter turn.
                    // It is left unchanged when either point lies behind the near plane.
                    const ProjectedPoint here = Camera::Project(fx::ToVec3f(sprite.position), camera);
                    const ProjectedPoint ahead =
                        Camera::Project(fx::ToVec3f(sprite.position + sprite.velocity * dt), camera);
                    if (here.depth > camera.near_plane && ahead.depth > camera.near_plane) {
                        sprite.rotation =
                            std::atan2(ahead.screen_y - here.screen_y, ahead.screen_x - here.screen_x) - 1.5707964f;
                    }
                }
            }
            // Frames are numbered from 1, so an age from 0 to duration - 1 shows frame 001.
            // Animated sprites keep a constant size and colour.
            const auto frame =
                static_cast<std::uint32_t>(sprite.frame_duration == 0 ? 1 : age / sprite.frame_duration + 1);
            DrawBillboard(camera, sprite.position, sprite.size, FrameSpriteName(sprite.texture, frame), sprite.color,
                          sprite.rotation, false);
            continue;
        }
        // Still sprites move in a straight line from their spawn point and fade their alpha
        // linearly to 0 over the lifetime. When grow is set they reach twice their size, so
        // halfway a sprite is 1.5 times its size at half alpha.
        const float t = static_cast<float>(age) / 1000.0f;
        const float fraction = static_cast<float>(age) / static_cast<float>(sprite.lifetime);
        const float size = sprite.grow ? sprite.size * (1.0f + fraction) : sprite.size;
        const auto alpha = static_cast<std::uint32_t>(static_cast<float>(sprite.color >> 24) * (1.0f - fraction));
        DrawBillboard(camera, sprite.position + sprite.velocity * t, size, sprite.texture,
                      WithAlpha(sprite.color, alpha), 0.0f, false);
    }
    statistics_.sprite_count = static_cast<std::uint32_t>(sprites_.size());
}

}  // namespace quarrix::client
