// Weapon effects: the local gun simulation with its muzzle flashes, tracers,
// impacts and sounds, the laser, and the scout beams with their hum.
#include <algorithm>
#include <cmath>

#include "data/map_collision_shapes.h"
#include "physics/weapon_launch.h"
#include "scene/effects.h"
#include "scene/effects_support.h"
#include "session/prediction.h"

namespace quarrix::client {

namespace {

// Turret fire interval. It is also used when a turret the server reports firing is still inside
// its schedule.
constexpr std::uint32_t kGunTurretInterval = 100;  // ms
// Each tracer streak covers this much of the shot line. The same length scales the u cut-off when
// a streak is clipped at either end.
constexpr float kTracerLength = 40.0f;
// The laser's reach along the unit's x axis when nothing clips it.
constexpr float kLaserLength = 6000.0f;
// The laser is drawn as equal pieces. Each piece gets its own width from its nearest end, so far
// pieces widen while near ones stay thin.
constexpr int kLaserPieces = 30;
// A beam end sweeps its whole span in this time: grow = dt / 650, so a 65 ms frame adds 0.1.
constexpr double kBeamGrowMs = 650.0;

using Uvs = std::array<std::array<float, 2>, 4>;

// A quad across the plane of axes x (u: 0 at c, 1 at c + length x) and a
// (from a0 to a1, v from v0 to v1).
std::array<EffectVector, 4> PlaneQuad(const EffectVector& c, const EffectVector& x, float length, const EffectVector& a,
                                      float a0, float a1) {
    // Corners run c at a0, tip at a0, tip at a1, c at a1, matching the order PlaneUvs gives.
    return {c + a * a0, c + x * length + a * a0, c + x * length + a * a1, c + a * a1};
}

// u goes 0 to 1 from c toward the tip. v0 belongs to the a0 edge and v1 to the a1 edge.
Uvs PlaneUvs(float v0, float v1) {
    return {{{0.0f, v0}, {1.0f, v0}, {1.0f, v1}, {0.0f, v1}}};
}

// Team 1 gets red and every other team blue. The callers only get here with team 1 or 2.
std::string TeamShotTexture(std::int32_t team) {
    return team == 1 ? "shotred" : "shotblue";
}

// Half-width of a strip seen from the eye: at least minimum, else wide enough
// to stay visible in the distance.
float StripHalfWidth(const Camera& camera, const EffectVector& a, const EffectVector& b, float minimum,
                     float perPixel) {
    const EffectVector eye = fx::CameraEye(camera);
    const float nearest = std::min(fx::Distance(a, eye), fx::Distance(b, eye));
    // The width grows with distance so the strip keeps about perPixel pixels on screen. For
    // example, perPixel 0.4, nearest 1000 and focal 800 give 0.5, which is above a minimum of
    // 0.2835, so 0.5 is used.
    return std::max(minimum, static_cast<float>(perPixel * nearest / camera.focal));
}

}  // namespace

// Simulates the unit's gun locally for one frame. It throttles shots by next_shot_, builds the
// shot with random seeds, traces it to a hit, then spawns the impact, sound, flash and tracers.
void Effects::SimulateGun(GameSession& session, const Entity& entity, const EffectPose& pose, const Camera& camera,
                          std::uint64_t now) {
    // The settings record is dereferenced without a check, so it must exist whenever a gun is
    // simulated.
    const server::protocol::SessionSettings& settings = *Settings(session);
    const std::int32_t id = entity.id;
    const bool firing = firing_units_.contains(id);
    // Cockpit means the watched unit seen in first person. It changes the flash, the tracer start
    // and the launch offsets below.
    const bool cockpit = id == watched_unit_ && first_person_;
    const fx::WeaponSelection selection = fx::SelectionOf(session, entity, watched_unit_);

    // A unit reported firing gets a flash on every call, whatever the shot cadence. Other units
    // only flash when a local shot is simulated further down.
    if (firing) DrawGunBlast(session, entity, camera, cockpit, now);
    // An invalid set, or gun slot 0 not selected while not firing, drops the schedule. The next
    // valid call then shoots at once, because due becomes 0.
    if (selection.set < 0 || selection.set > 3 || (!firing && !fx::IsSlotSelected(&settings, selection, 0))) {
        next_shot_.erase(id);
        return;
    }
    const auto set = static_cast<std::uint32_t>(selection.set);
    const server::protocol::WeaponSlotRow& row = settings.Slot(set, 0);
    const bool turret = entity.unit_kind == fx::kKindGunTurret;
    const auto next = next_shot_.find(id);
    // A missing entry means due is 0, so the shot fires now.
    const std::uint64_t due = next == next_shot_.end() ? 0 : next->second;
    std::uint64_t interval = 0;
    // Inside the schedule only a firing turret goes on: it shoots on every call and pushes its
    // schedule 100 ms ahead. For other units, integers[0] is the interval with a 10 ms floor, so a
    // value of 5 gives 10 ms.
    if (now < due) {
        // A turret the server reports firing keeps its own beat.
        if (!(turret && firing)) return;
        interval = kGunTurretInterval;
    } else {
        interval = turret ? kGunTurretInterval : static_cast<std::uint64_t>(std::max(10, row.integers[0]));
    }
    next_shot_[id] = now + interval;
    ++statistics_.weapon_fires;

    // The shot, as the server places it.
    physics::BodyState shooter;
    shooter.position = pose.position;
    shooter.euler = pose.orientation;
    shooter.orientation = physics::EulerToMatrix(pose.orientation);
    physics::LaunchAim aim;
    // stack_value is taken as the target's id. When found, the aim uses that unit's position at
    // render time and its kind.
    if (const Entity* target = session.World().Find(entity.stack_value)) {
        aim = {fx::FromArray(target->PositionAt(session.RenderTime())), target->unit_kind, true};
    }
    float aimFactor = row.launch_values[3];
    // The watched tank, when zoomed, gets no target aim and a zero aim factor.
    if (id == watched_unit_ && entity.unit_kind == fx::kKindTank && session.ZoomFlag()) {
        aim = {};
        aimFactor = 0.0f;
    }
    std::array<std::uint16_t, 3> seeds{};
    // There are three 15-bit seeds, each 0..32767. They come from the shared random_, so adding
    // draws anywhere shifts every later effect.
    for (std::uint16_t& seed : seeds) seed = static_cast<std::uint16_t>(fx::Draw15(random_));
    const EffectVector muzzleOffset = MuzzleOffset(session, entity);
    // A separate copy goes into ComputeLaunch. muzzleOffset itself places the fire sound below.
    EffectVector muzzle = muzzleOffset;
    const physics::LaunchParameters parameters{row.launch_values[1], row.launch_values[2], aimFactor, row.real};
    const physics::LaunchPoints shot =
        physics::ComputeLaunch(shooter, static_cast<std::uint32_t>(entity.unit_kind), muzzle, aim, parameters, seeds);
    EffectVector end = shot.end;

    // Prediction traces when present, and replays use the effects' own cast. Otherwise no trace
    // runs, and there is no impact or miss sound.
    std::optional<physics::SegmentHit> trace;
    if (Prediction* prediction = session.GetPrediction()) {
        trace = prediction->CastSegment(shot.start, shot.end, static_cast<std::uint32_t>(id), 0);
    } else if (session.ReplayPlayback()) {
        trace = CastSegment(session, shot.start, shot.end, id);
    }
    if (trace && trace->hit) {
        end = trace->point;
        // The map's own bodies are scenery, like the terrain.
        bool onUnit = trace->body != 0 && trace->body < kMapBodyIdBase;
        if (onUnit) {
            const Entity* struck = session.World().Find(static_cast<std::int32_t>(trace->body));
            const bool teammate = struck != nullptr && struck->team == entity.team;
            // When the first of two_bytes is zero, a hit on a teammate is shown like a scenery
            // impact.
            if (teammate && settings.two_bytes[0] == 0) onUnit = false;
        }
        SpawnImpact(end, onUnit, now, session);
        if (!onUnit) PlayWorldSound("BULLET_MISS", fx::At(end));
    }

    // Firing units already flashed above. This path gives the locally simulated shot its sound,
    // placed at the muzzle in world space, and its flash.
    if (!firing) {
        PlayGunFire(session, entity, pose.position + fx::Rotation(pose.orientation) * muzzleOffset, now);
        DrawGunBlast(session, entity, camera, cockpit, now);
    }
    // Only teams 1 and 2 get tracers.
    if (entity.team != 1 && entity.team != 2) return;
    const std::string texture = TeamShotTexture(entity.team);
    for (const TracerStreak& streak : RandomTracers(shot.start, end, cockpit)) {
        DrawBeam(camera, streak.from, streak.to, StripHalfWidth(camera, streak.from, streak.to, 0.2835f, 0.4f), texture,
                 streak.u_from, streak.u_to, 0.0f);
    }
}

// Picks up to five random streaks along start to end. Each streak carries u values so that clipped
// streaks show only the matching part of the texture.
std::vector<TracerStreak> Effects::RandomTracers(const EffectVector& start, const EffectVector& end, bool firstPerson) {
    std::vector<TracerStreak> streaks;
    const float f = physics::Length(end - start);
    // A zero or NaN length yields no streaks. This check also guards the division below.
    if (!(f > 0.0f)) return streaks;
    const EffectVector d = (end - start) * (1.0f / f);
    // The lowest streak start: in first person just ahead of the eye, otherwise up to one streak
    // length before the muzzle, to be clipped there.
    const float h = firstPerson ? 0.5f : -40.0f;
    for (int i = 0; i < 5; ++i) {
        // l is uniform in [h, 570]. In third person, draw 0 gives -40 and draw 32767 gives 570.
        const float l = static_cast<float>(fx::Draw15(random_)) * (570.0f - h) / 32767.0f + h;
        if (l > f) continue;
        const float head = std::max(l, 0.0f);
        const float tail = std::min(l + kTracerLength, f);
        // Clipping example: l = -10 gives head 0 and u_from 0.25. With f = 100 and l = 80, tail is
        // 100 and u_to = 1 - 20/40 = 0.5.
        streaks.push_back({start + d * head, start + d * tail, l < 0.0f ? -l / kTracerLength : 0.0f,
                           l + kTracerLength > f ? 1.0f - (l + kTracerLength - f) / kTracerLength : 1.0f});
    }
    return streaks;
}

// Draws the muzzle flash as textured quads in the unit's own axes. There are two side halves in
// the x-z plane, one in x-y, and in third person a four-quarter front.
void Effects::DrawGunBlast(GameSession& session, const Entity& entity, const Camera& camera, bool firstPerson,
                           std::uint64_t now) {
    const EffectPose pose = UnitPose(session, entity, now);
    const fx::Rotation r(pose.orientation);
    const EffectVector x = r * EffectVector{1, 0, 0}, y = r * EffectVector{0, 1, 0}, z = r * EffectVector{0, 0, 1};
    const bool tank = entity.unit_kind == fx::kKindTank;
    EffectVector m = MuzzleOffset(session, entity);
    // For a non-team-2 tank in first person, the flash moves 0.35 along x and z. That same case
    // also skips the x-z halves below.
    if (tank && entity.team != 2 && firstPerson) {
        m.x += 0.35f;
        m.z += 0.35f;
    }
    m.x -= 0.3f;
    EffectVector c = pose.position + r * m;

    // s lies in [0.75, 1.1]. It is drawn before the size test, so a culled flash still consumes
    // one draw.
    const float s = 0.75f + 0.35f * static_cast<float>(fx::Draw15(random_)) / 32767.0f;
    if (!firstPerson) {
        const float depth = Camera::Project(fx::ToVec3f(c), camera).depth;
        // The estimated flash size in pixels is focal*0.9*s/depth. Focal 800, s 1 and depth 1100
        // give 0.65, so nothing is drawn. The depth floor keeps zero or negative depth from
        // dividing.
        if (camera.focal * 0.9 * s / std::max(depth, 0.001f) < 0.7) return;  // under 0.7 pixel
    }
    c = c + x * 0.08f;
    // Texture variants 1 to 3, picked independently for side and front.
    const std::string side = "gunblast_side" + std::to_string(random_() % 3 + 1);
    const std::string front = "gunblast_front" + std::to_string(random_() % 3 + 1);
    // In third person the flash is twice as large.
    const float k = firstPerson ? 1.0f : 2.0f;
    const float length = 0.9f * s * k, w = 0.3f * s * k;
    if (!(tank && entity.team != 2 && firstPerson)) {
        DrawQuad(camera, PlaneQuad(c, x, length, z, 0.0f, w), PlaneUvs(0.5f, 1.0f), side, 0xFFFFFFFFu);
        DrawQuad(camera, PlaneQuad(c, x, length, z, -w, 0.0f), PlaneUvs(0.0f, 0.5f), side, 0xFFFFFFFFu);
    }
    // In first person a team-2 tank skips the x-y quad, while other tanks skip the x-z halves. No
    // tank in first person shows both.
    if (!(tank && entity.team == 2 && firstPerson)) {
        DrawQuad(camera, PlaneQuad(c, x, length, y, -w, w), PlaneUvs(0.0f, 1.0f), side, 0xFFFFFFFFu);
    }
    if (firstPerson) return;
    // The front, across y and z, in four quarters of its texture: u along y,
    // v down z.
    const EffectVector f = c + x * 0.34f;
    // qy = 0 covers y from -w to 0 with u 0 to 0.5. qz = 0 covers z from 0 to w with v 0 to 0.5.
    // Each quad starts at its high-z edge.
    for (int qy = 0; qy < 2; ++qy) {
        for (int qz = 0; qz < 2; ++qz) {
            const float y0 = qy == 0 ? -w : 0.0f, y1 = y0 + w;
            const float z0 = qz == 0 ? 0.0f : -w, z1 = z0 + w;
            const float u0 = qy * 0.5f, u1 = u0 + 0.5f;
            const float v0 = qz * 0.5f, v1 = v0 + 0.5f;
            DrawQuad(camera, {f + y * y0 + z * z1, f + y * y1 + z * z1, f + y * y1 + z * z0, f + y * y0 + z * z0},
                     {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, front, 0xFFFFFFFFu);
        }
    }
}

// Without prediction, the laser keeps its full 6000 length, including during replays.
void Effects::DrawLaser(GameSession& session, const Entity& entity, const Camera& camera, std::uint64_t now) {
    const EffectPose pose = UnitPose(session, entity, now);
    const EffectVector from = MuzzlePosition(session, entity);
    EffectVector to = from + fx::Rotation(pose.orientation) * EffectVector{kLaserLength, 0.0f, 0.0f};
    if (Prediction* prediction = session.GetPrediction()) {
        const physics::SegmentHit hit = prediction->CastSegment(from, to, static_cast<std::uint32_t>(entity.id), 0);
        if (hit.hit) to = hit.point;
    }
    for (int i = 0; i < kLaserPieces; ++i) {
        DrawShotSegment(camera, from + (to - from) * (static_cast<float>(i) / kLaserPieces),
                        from + (to - from) * (static_cast<float>(i + 1) / kLaserPieces), entity.team);
    }
}

// Draws a camera-facing strip. side is perpendicular both to the segment and to the line from the
// eye, so it vanishes when the eye lies on the segment's line, and then the strip is skipped.
void Effects::DrawShotSegment(const Camera& camera, const EffectVector& from, const EffectVector& to,
                              std::int32_t team) {
    if (team != 1 && team != 2) return;
    const EffectVector eye = fx::CameraEye(camera);
    EffectVector side = physics::Cross(eye - from, to - from);
    const float length = physics::Length(side);
    if (!(length > 0.000001f)) return;
    side = side * (StripHalfWidth(camera, from, to, 0.2835f, 0.4f) / length);
    // u runs across the strip's width while v stays on the texture's middle row.
    DrawQuad(camera, {to - side, from - side, from + side, to + side},
             {{{0.0f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.5f}}}, TeamShotTexture(team), 0xFFFFFFFFu);
}

// --- Scout beams ---------------------------------------------------------------------------

void Effects::DrawBeams(GameSession& session, const Camera& camera, std::uint64_t now,
                        const server::protocol::SessionSettings& settings) {
    // dt is 0 on the first call or if the clock went backwards.
    const std::uint64_t dt = beam_clock_set_ && now >= beam_clock_ ? now - beam_clock_ : 0;
    beam_clock_ = now;
    beam_clock_set_ = true;
    // The animation frame cycles 1 to 5 every 50 ms. It advances at most one step per call,
    // however large dt is.
    if (dt < beam_frame_countdown_) {
        beam_frame_countdown_ -= static_cast<std::uint32_t>(dt);
    } else {
        beam_frame_ = beam_frame_ % 5 + 1;
        beam_frame_countdown_ = 50;
    }
    const double grow = static_cast<double>(dt) / kBeamGrowMs;

    // A scout qualifies when it is alive and its beam slot 1 is selected.
    const auto qualifies = [&](const Entity* scout) {
        return scout != nullptr && scout->unit_kind == fx::kKindScout && fx::IsLive(*scout) &&
               fx::IsSlotSelected(&settings, fx::SelectionOf(session, *scout, watched_unit_), 1);
    };
    for (const auto& [id, entity] : session.World().Entities()) {
        // The team is recorded once, when the state is created, and colors all of that scout's
        // beams.
        if (qualifies(&entity) && !beams_.contains(id)) beams_[id].team = entity.team;
    }

    // A free beam (target -1) is recast each frame. A found target pins the end to its pose. A
    // vanished target keeps the last end, unless the beam just restarted.
    const auto aimEnd = [&](BeamSegment& beam, std::int32_t scoutId, bool restarted) {
        if (beam.target == -1) {
            BeamFreeEnd(session, beam, settings, scoutId);
        } else if (const Entity* target = session.World().Find(beam.target)) {
            beam.end = UnitPose(session, *target, now).position;
        } else if (restarted) {
            BeamFreeEnd(session, beam, settings, scoutId);
        }
    };
    for (auto state = beams_.begin(); state != beams_.end();) {
        const std::int32_t id = state->first;
        BeamState& beams = state->second;
        // Each scout gets its own loop key, derived from its id.
        const std::uint64_t hum = static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 256 + kBeamLoop;
        const Entity* scout = session.World().Find(id);
        const bool qualified = qualifies(scout);
        // A silenced loop for every unqualified scout. Any state that is inactive at the end has
        // passed through here.
        if (!qualified) audio_->SetLoop(hum, "", false, fx::Unpositioned(), 1.0f);
        // Losing qualification or changing target releases the current beam. Its tail, reset to 0,
        // then chases the head in the loop below.
        if (beams.active && (!qualified || scout->status_optional_value != beams.current.target)) {
            beams.current.released = true;
            beams.current.grown_from = 0.0;
            beams.released_beams.push_back(beams.current);
            beams.released = true;
            beams.active = false;
        }
        if (qualified) {
            const bool restarted = !beams.active;
            if (restarted) {
                beams.current = BeamSegment{};
                beams.current.target = scout->status_optional_value;
                beams.active = true;
            }
            const EffectPose pose = UnitPose(session, *scout, now);
            audio_->SetLoop(hum, "SCOUT_REPAIRBEAM", true, fx::At(pose.position), 1.0f);
            const fx::Rotation r(pose.orientation);
            BeamSegment& beam = beams.current;
            beam.start = pose.position + r * (MuzzleOffset(session, *scout) + EffectVector{0.1f, 0.0f, 0.0f});
            beam.direction = r * EffectVector{1.0f, 0.0f, 0.0f};
            aimEnd(beam, id, restarted);
            // An unreleased beam keeps its tail at 0 while its head grows to 1 over 650 ms.
            beam.grown_from = beam.released ? std::min(1.0, beam.grown_from + grow) : 0.0;
            beam.grown_to = std::min(1.0, beam.grown_to + grow);
            DrawShockBeam(camera, beam, beams.team);
        }
        // A released beam keeps its last start and direction. Its tail advances at the same rate
        // as the head, and it is dropped once they meet, for example 650 ms after release when its
        // head had reached 1.
        for (auto beam = beams.released_beams.begin(); beam != beams.released_beams.end();) {
            aimEnd(*beam, id, false);
            beam->grown_from = std::min(1.0, beam->grown_from + grow);
            beam->grown_to = std::min(1.0, beam->grown_to + grow);
            if (beam->grown_from >= beam->grown_to) {
                beam = beams.released_beams.erase(beam);
                continue;
            }
            DrawShockBeam(camera, *beam, beams.team);
            ++beam;
        }
        if (!beams.active && beams.released_beams.empty()) {
            state = beams_.erase(state);
        } else {
            ++state;
        }
    }
}

void Effects::BeamFreeEnd(GameSession& session, BeamSegment& beam, const server::protocol::SessionSettings& settings,
                          std::int32_t scoutId) {
    // first_reals[2] is the free reach. A prediction hit shortens it, while without prediction the
    // full length stays.
    beam.end = beam.start + beam.direction * settings.first_reals[2];
    if (Prediction* prediction = session.GetPrediction()) {
        const physics::SegmentHit hit =
            prediction->CastSegment(beam.start, beam.end, static_cast<std::uint32_t>(scoutId), 0);
        if (hit.hit) beam.end = hit.point;
    }
}

void Effects::DrawShockBeam(const Camera& camera, const BeamSegment& beam, std::int32_t team) {
    // Only the portion from grown_from to grown_to of start to end is drawn.
    if (beam.grown_from >= beam.grown_to) return;
    const EffectVector span = beam.end - beam.start;
    const EffectVector from = beam.start + span * static_cast<float>(beam.grown_from);
    const EffectVector to = beam.start + span * static_cast<float>(beam.grown_to);
    const EffectVector eye = fx::CameraEye(camera);
    // The width axis uses the sight line to the beam start, not to the drawn piece.
    EffectVector side = physics::Cross(to - from, beam.start - eye);
    const float length = physics::Length(side);
    if (!(length > 0.000001f)) return;
    side = side * (StripHalfWidth(camera, from, to, 0.5f, 0.3f) / length);
    // Team 1 gets red and any other team blue. The frame comes from the shared 1 to 5 animation in
    // DrawBeams.
    DrawQuad(camera, {to + side, from + side, from - side, to - side},
             {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}},
             FrameSpriteName(team == 1 ? "shockred" : "shockblue", static_cast<std::uint32_t>(beam_frame_)),
             0xFFFFFFFFu);
}

}  // namespace quarrix::client
