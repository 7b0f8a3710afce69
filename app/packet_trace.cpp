/*
 * Handles each server packet for the game screen. OnServerPacket, which InstallPacketCallback
 * installs as the session's packet callback, feeds the packet to diagnostics, lobby pages and
 * effects, resets the screen on a new world, counts packets by opcode, and logs the own vehicle's
 * touchdown and landing together with whether a sound played. When a trace stream is open, it also
 * appends one JSON object per packet, whose extra fields come from the first matching message
 * type. A second observer sends replayed packets to the effects on the frame's clock.
 */
#include "app/packet_trace.h"

#include <locale>
#include <sstream>

#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/frame_loop.h"
#include "app/game_screen.h"
#include "app/json_numbers.h"
#include "app/log.h"
#include "audio/audio.h"
#include "base/json_string.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

constexpr std::uint32_t kTouchdownEvent = 13;
// The weapon sets of the three vehicle kinds (tank, scout, bomber).
constexpr std::uint32_t kVehicleWeaponSets[3] = {0, 1, 3};

// True when the packet's entity list holds an event of kind kTouchdownEvent with a nonzero value
// attached to the own vehicle. With no own vehicle (id 0), the result is always false.
bool IsTouchdown(const GameSession& session, const net::Packet& packet) {
    const auto* events = packet.Find<protocol::EntityList>();
    if (events == nullptr || session.OwnVehicleId() == 0) return false;
    for (const protocol::EntityListEntry& event : events->entries) {
        if (event.kind == kTouchdownEvent && event.value.value_or(0) != 0 &&
            event.attached_id == static_cast<std::uint32_t>(session.OwnVehicleId())) {
            return true;
        }
    }
    return false;
}

bool IsLanding(const GameSession& session, const net::Packet& packet) {
    const auto* dock = packet.Find<protocol::DockStatus>();
    // True only on a change from the session's current undocked state to docked, so a repeated
    // docked status does not log again.
    return dock != nullptr && dock->docked && !session.Dock().docked && session.OwnVehicleId() != 0;
}

// Resets the game screen for a new world and shows the loading screen at once.
void EnterNewWorld(GameScreen& screen) {
    screen.entry_renderer->ClearImageCache();
    ReleaseAllInput(screen, screen.now);
    screen.command_dialogue->ClosePrompt();
    screen.targeting->Reset();
    screen.target_copy = 0;
    ResetMessageInput(*screen.hud);
    screen.tactical_map->Reset();
    screen.tactical_map_shown = false;
    screen.scene_ready = false;
    // The lobby mode and the LoadingWorld state are set before the draw so that the loading screen
    // is what gets drawn and presented, without waiting for the frame loop.
    screen.lobby_mode = 1;
    screen.lobby->OnConnectionState(static_cast<std::int32_t>(net::ConnectionState::LoadingWorld), "", 0);
    screen.lobby->Draw(*screen.main_canvas, ui::LobbySnapshot{}, screen.now, false, screen.session, false);
    screen.presenter->PresentMain(*screen.main_canvas);
    screen.window->Present(false, screen.preferences->settings.brightness);
}

void LogOwnerEvent(const char* opening, const char* flag, bool soundPlayed, const Audio& audio) {
    std::ostringstream line;
    // The classic locale keeps the volume and other numbers free of locale-dependent separators in
    // the log.
    line.imbue(std::locale::classic());
    line << opening << flag << (soundPlayed ? 1 : 0) << " volume=" << audio.MasterVolume()
         << " audio_error=" << audio.LastError();
    Log::Write(line.str());
}

// Makes two passes over the update. The first lists every record that carries a definition as
// [id,unit]. The second writes projectile records, taking each one's kind from its own definition
// or else from the world's known entity; ids found in neither are skipped.
void WriteEntityStates(std::ostream& out, const GameScreen& screen, const protocol::Update& update) {
    out << ",\"definitions\":[";
    bool first = true;
    for (const protocol::EntityRecord& record : update.entities) {
        if ((record.field_mask & protocol::kEntityDefinition) == 0) continue;
        out << (first ? "" : ",") << '[' << record.id << ',' << record.unit_kind << ']';
        first = false;
    }
    out << "],\"sequence\":" << update.sequence << ",\"projectile_updates\":[";
    const auto& entities = screen.session->World().Entities();
    std::size_t written = 0;
    std::size_t omitted = 0;
    for (const protocol::EntityRecord& record : update.entities) {
        std::int32_t kind = -1;
        if ((record.field_mask & protocol::kEntityDefinition) != 0) {
            kind = record.unit_kind;
        } else if (const auto known = entities.find(static_cast<std::int32_t>(record.id)); known != entities.end()) {
            kind = known->second.unit_kind;
        } else {
            continue;
        }
        if (!IsProjectileKind(kind)) continue;
        // Once the cap is reached, further projectile records are only counted, and the count is
        // written as projectile_updates_omitted.
        if (written == kTracedProjectileUpdates) {
            ++omitted;
            continue;
        }
        out << (written != 0 ? "," : "") << "{\"id\":" << record.id << ",\"unit\":" << kind
            << ",\"mask\":" << record.field_mask;
        // Position and velocity appear only when the record carries them, so a trace line may hold
        // neither.
        if (record.position) {
            const auto& p = record.position->value;
            out << ",\"position\":";
            WriteJsonTriple(out, Vec3f{p[0], p[1], p[2]});
        }
        if (record.velocity) {
            const auto& v = record.velocity->value;
            out << ",\"velocity\":";
            WriteJsonTriple(out, Vec3f{v[0], v[1], v[2]});
        }
        out << '}';
        ++written;
    }
    out << "],\"projectile_updates_omitted\":" << omitted;
}

}  // namespace

void WritePacketTraceLine(std::ostream& out, const GameScreen& screen, const net::Packet& packet,
                          std::uint64_t timeMs) {
    // Time and opcode are always written. The chain below adds fields for at most one message
    // type, the first to match, so a packet holding both OwnSpawn and Update traces only the
    // spawn.
    out << "{\"time\":" << timeMs << ",\"opcode\":" << static_cast<unsigned>(packet.opcode);
    if (const auto* spawn = packet.Find<protocol::OwnSpawn>()) {
        out << ",\"spawn\":" << static_cast<std::int32_t>(spawn->vehicle_id);
    } else if (const auto* reply = packet.Find<protocol::EntryReply>()) {
        out << ",\"reply\":" << static_cast<unsigned>(reply->reply_code);
    } else if (const auto* chat = packet.Find<protocol::ChatMessage>()) {
        out << ",\"message\":" << JsonString(chat->text);
    } else if (const auto* dock = packet.Find<protocol::DockStatus>()) {
        out << ",\"sequence\":" << dock->sequence << ",\"docked\":" << (dock->docked ? "true" : "false")
            << ",\"support\":" << static_cast<std::int32_t>(dock->support_id);
    } else if (const auto* update = packet.Find<protocol::Update>()) {
        WriteEntityStates(out, screen, *update);
    } else if (const auto* settings = packet.Find<protocol::SessionSettings>()) {
        out << ",\"weapon_availability\":[";
        // One row per vehicle kind, read from weapon sets 0, 1 and 3 for tank, scout and bomber.
        for (std::size_t kind = 0; kind < 3; ++kind) {
            out << (kind != 0 ? ",[" : "[");
            for (std::uint32_t slot = 0; slot < protocol::kWeaponSlotCount; ++slot) {
                out << (slot != 0 ? "," : "")
                    << static_cast<unsigned>(
                           settings->Slot(kVehicleWeaponSets[kind], slot).bytes[protocol::kSlotAvailable]);
            }
            out << ']';
        }
        out << ']';
    } else if (const auto* removed = packet.Find<protocol::EntitiesRemoved>()) {
        out << ",\"removed\":[";
        for (std::size_t i = 0; i < removed->entities.size(); ++i) {
            out << (i != 0 ? "," : "") << static_cast<std::int32_t>(removed->entities[i].id);
        }
        out << ']';
    } else if (const auto* world = packet.Find<protocol::NewWorld>()) {
        out << ",\"map\":" << JsonString(world->map_name);
    } else if (const auto* warp = packet.Find<protocol::WarpFlags>()) {
        out << ",\"warp_flags\":[";
        for (std::size_t i = 0; i < warp->cells.size(); ++i) out << (i != 0 ? "," : "") << warp->cells[i];
        out << ']';
    }
    out << '}';
}

void OnServerPacket(GameScreen& screen, const net::Packet& packet) {
    GameSession& session = *screen.session;
    // Recorded first, with the own vehicle id as it was before this packet's handling.
    screen.diagnostics->RecordPacket(packet, session.OwnVehicleId(), screen.now);
    screen.lobby->pages.ApplyServerMessage(packet, screen.now);
    if (const auto* team = packet.Find<protocol::PlayerUpdate>()) {
        if (static_cast<std::int32_t>(team->player_id) == session.OwnPlayerId()) {
            screen.lobby->SetTeam(static_cast<std::int32_t>(team->team), screen.now);
            // A team update for the own player ends any pending team switch, as an entry reply
            // also does.
            screen.team_switch = false;
        }
    }
    if (const auto* reply = packet.Find<protocol::EntryReply>()) {
        screen.lobby->OnConnectionEvent(static_cast<std::int32_t>(reply->reply_code));
        screen.team_switch = false;
    }
    // The screen is reset before the effects see the new-world packet.
    if (packet.Holds<protocol::NewWorld>()) EnterNewWorld(screen);
    screen.effects->SetActive(session.OwnVehicleId() != 0 || session.ReplayPlayback());

    // Both flags are computed before the effects handle the packet, against the session state at
    // this point.
    const bool touchdown = IsTouchdown(session, packet);
    const bool landing = IsLanding(session, packet);
    // The audio played count is compared before and after effects->OnPacket, so "played" means
    // this packet's effects started a sound.
    const std::uint64_t playedBefore = screen.audio->Statistics().played;
    ++screen.packet_counts[packet.opcode];
    screen.effects->OnPacket(packet, session, screen.now);
    const bool played = screen.audio->Statistics().played > playedBefore;
    if (touchdown) LogOwnerEvent("Owner touchdown received: ", "sound_played=", played, *screen.audio);
    if (landing) LogOwnerEvent("Owner landed: ", "powerdown_started=", played, *screen.audio);

    // Trace gives null when no trace file is open. Otherwise the line's time is milliseconds since
    // the screen's start.
    if (std::ofstream* out = Trace(screen)) {
        WritePacketTraceLine(*out, screen, packet, ElapsedMsBetween(screen.start_ns, screen.clock_ns()));
        *out << '\n';
    }
}

void InstallPacketCallback(GameScreen& screen) {
    // Both lambdas capture the screen by reference, so the screen must outlive every callback the
    // session makes.
    screen.session->SetPacketCallback([&screen](const net::Packet& packet) { OnServerPacket(screen, packet); });
    // A recording's messages: their effects live on the frame's clock, which
    // the effects are drawn with, not on the recording's.
    screen.session->SetPacketObserver([&screen](const net::Packet& packet, std::uint64_t, bool presenting) {
        screen.effects->ReplayPacket(packet, *screen.session, screen.now, presenting);
    });
}

}  // namespace quarrix::client
