// The frame's lines of the JSON-lines trace (--trace): a slow frame, the own
// vehicle every 100 ms, the refuel rows when they change, and the projectiles
// every 16 ms.
#include <algorithm>
#include <cmath>

#include "app/frame.h"
#include "app/game_screen.h"
#include "app/json_numbers.h"
#include "base/json_string.h"

namespace quarrix::client {
namespace {

// A frame is logged as slow only when more than 50 ms passed since the previous one: 60 ms is
// written, exactly 50 ms is not.
constexpr std::uint64_t kSlowFrameTraceMs = 50;
// Because the check uses "<=", the own vehicle is written once at least 100 ms have passed: after
// a trace at 1000 ms, the next comes at 1100 ms, not 1099 ms.
constexpr std::uint64_t kOwnerTraceIntervalMs = 99;
// The same rule applies to projectiles: a sample needs at least 16 ms since the last one.
constexpr std::uint64_t kProjectileTraceIntervalMs = 15;
// At most 32 projectiles are listed per sample, and the rest only raise the "omitted" count.
constexpr std::size_t kProjectileTraceLimit = 32;
// Indices into an entity's group_sequences for the position and velocity sequence numbers written
// for each projectile.
constexpr std::size_t kPositionGroup = 1;
constexpr std::size_t kVelocityGroup = 2;

// Gives the physics vector (named members) and the indexed Vec3 one shape, so WriteJsonTriple can
// serve both.
struct Triple {
    double x, y, z;
};
Triple TripleOf(const physics::Vec3& v) {
    return {v.x, v.y, v.z};
}
Triple TripleOf(const Vec3& v) {
    return {v[0], v[1], v[2]};
}

void WriteSlowFrame(std::ostream& out, const GameScreen& screen) {
    if (screen.now - screen.previous_frame_time <= kSlowFrameTraceMs) return;
    out << "{\"time\":" << screen.now
        << ",\"event\":\"slow_frame\",\"frame_ms\":" << screen.now - screen.previous_frame_time
        << ",\"ui_state\":" << JsonString(UiStateName(screen)) << "}\n";
}

void WriteOwner(std::ostream& out, GameScreen& screen) {
    const GameSession& session = *screen.session;
    const Prediction* prediction = session.GetPrediction();
    if (prediction == nullptr) return;
    const std::optional<physics::BodyState> body = prediction->OwnerBody();
    // The interval is checked only once a body exists, and the timestamp is set only when a line
    // is written. Frames without a prediction or body therefore do not push the next owner line
    // back.
    if (!body || screen.now - screen.last_owner_trace <= kOwnerTraceIntervalMs) return;
    screen.last_owner_trace = screen.now;
    const physics::Vec3& offset = prediction->CorrectionOffset();
    // The correction is the length of the prediction's correction offset, widened to double before
    // squaring; an offset of (3, 4, 0) gives 5.
    const double correction =
        std::sqrt(double{offset.x} * offset.x + double{offset.y} * offset.y + double{offset.z} * offset.z);
    out << "{\"time\":" << screen.now << ",\"owner\":" << session.OwnVehicleId() << ",\"position\":";
    WriteJsonTriple(out, TripleOf(body->position));
    out << ",\"health\":";
    WriteJsonNumber(out, session.Gauges().health);
    out << ",\"correction\":";
    WriteJsonNumber(out, correction);
    out << ",\"entities\":" << session.World().Entities().size() << ",\"ui_state\":" << JsonString(UiStateName(screen))
        << ",\"actions\":[";
    // Submitted controls are written in index order, separated by commas, with no comma before the
    // first.
    for (std::size_t i = 0; i < screen.submitted_controls.size(); ++i) {
        if (i != 0) out << ',';
        WriteJsonNumber(out, screen.submitted_controls[i]);
    }
    out << "],\"requested_jet\":";
    WriteJsonNumber(out, screen.built_controls[5]);
    out << ",\"velocity\":";
    WriteJsonTriple(out, TripleOf(body->velocity));
    out << ",\"sleeping\":" << (body->asleep ? "true" : "false")
        << ",\"docked\":" << (session.Dock().docked ? "true" : "false") << ",\"support\":" << session.Dock().support_id
        << ",\"tick\":" << prediction->PredictionTick()
        << ",\"mutation_forced_pose\":" << prediction->Stats().mutation_forced_pose << "}\n";
}

void WriteRefuelRows(std::ostream& out, GameScreen& screen) {
    const GameSession& session = *screen.session;
    // The pad only while the selection is shown at a pad of the own team.
    const ui::LoadSelectSnapshot& load = screen.load_select->Current();
    const bool ownPad = screen.load_select->IsOpen() && load.ownTeam > 0 && load.ownTeam == load.padTeam;
    // Unless the selection is open at an own-team pad, the pad is -1. An own team of 0 never
    // counts, even when the pad's team is also 0.
    const std::int32_t pad = ownPad ? session.Dock().support_id : -1;
    const RefuelTrace now{pad, screen.load_select->Cursor(), static_cast<std::uint32_t>(session.OwnVehicleId())};
    // A line is written only when the pad, the cursor or the own vehicle id differs from the last
    // written one. On the first call refuel_trace is empty, so a line is always written.
    if (screen.refuel_trace && screen.refuel_trace->pad == now.pad && screen.refuel_trace->selection == now.selection &&
        screen.refuel_trace->own_vehicle == now.own_vehicle) {
        return;
    }
    screen.refuel_trace = now;
    out << "{\"time\":" << screen.now << ",\"event\":\"refuel_rows\",\"pad\":" << now.pad
        << ",\"selection\":" << now.selection << ",\"rows\":[";
    const std::array<std::int32_t, 5> rows = screen.load_select->VisibleSlots();
    for (std::size_t i = 0; i < rows.size(); ++i) out << (i != 0 ? "," : "") << rows[i];
    out << "]}\n";
}

void WriteProjectiles(std::ostream& out, GameScreen& screen) {
    if (screen.now - screen.last_projectile_trace <= kProjectileTraceIntervalMs) return;
    screen.last_projectile_trace = screen.now;
    const double renderTime = screen.session->RenderTime();
    // The render time is clamped below at 0, NaN or infinity becomes 0, and the cast drops the
    // fraction: 1234.9 is written as 1234, and -3.0 as 0.
    const auto presentation = static_cast<std::uint64_t>(std::isfinite(renderTime) ? std::max(renderTime, 0.0) : 0.0);
    out << "{\"time\":" << screen.now << ",\"event\":\"projectile_samples\",\"presentation_time\":" << presentation
        << ",\"entities\":[";
    std::size_t written = 0;
    std::size_t omitted = 0;
    for (const auto& [id, entity] : screen.session->World().Entities()) {
        if (!IsProjectileKind(entity.unit_kind)) continue;
        // Once 32 entries are written, every further projectile is counted instead, so the array
        // and the count together cover all projectiles in the world.
        if (written == kProjectileTraceLimit) {
            ++omitted;
            continue;
        }
        out << (written != 0 ? "," : "") << "{\"id\":" << id << ",\"unit\":" << entity.unit_kind
            << ",\"position_sequence\":" << entity.group_sequences[kPositionGroup]
            << ",\"velocity_sequence\":" << entity.group_sequences[kVelocityGroup] << ",\"position\":";
        WriteJsonTriple(out, TripleOf(entity.position));
        out << ",\"presented\":";
        // The presented position uses the raw render time, not the clamped whole number written as
        // presentation_time.
        WriteJsonTriple(out, TripleOf(entity.PositionAt(renderTime)));
        out << ",\"velocity\":";
        WriteJsonTriple(out, TripleOf(entity.velocity));
        out << '}';
        ++written;
    }
    out << "],\"omitted\":" << omitted << "}\n";
}

}  // namespace

// Nothing is written when Trace gives no stream. The four writers run in this order each frame,
// and the stream is flushed once after them, so each frame's lines reach the file before the next
// frame.
void WriteFrameTrace(GameScreen& screen) {
    std::ofstream* out = Trace(screen);
    if (out == nullptr) return;
    WriteSlowFrame(*out, screen);
    WriteOwner(*out, screen);
    WriteRefuelRows(*out, screen);
    WriteProjectiles(*out, screen);
    out->flush();
}

}  // namespace quarrix::client
