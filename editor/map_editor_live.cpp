// Live co-editing: every client polls the server's Live map through the
// connection's editor payloads and patches its world's terrain with the
// answers; an editor in Live mode sends how its map differs from the
// baseline (the map as of the last snapshot it applied) and takes the
// server's terrain and objects back, so that objects get their numbers from
// the server.
//
//   request out --> awaiting reply --> any payload: refusal ("E ...") or snapshot
//        ^                                     |
//        +---- 200 ms after the last request, 16 ms after the last payload,
//              500 ms after a refusal, 1000 ms after a faulty payload
#include <map>
#include <stdexcept>

#include "editor/live_messages.h"
#include "editor/map_editor.h"
#include "editor/number_writer.h"
#include "net/connection.h"
#include "session/game_session.h"

namespace quarrix::client {

// Sync state for one connection and world. The reset in StepLive replaces it with a default Live.
struct MapEditor::Live {
    std::uint64_t instance = 0;  // of the last snapshot read; echoed in every request
    std::uint64_t revision = 0;  // of the last snapshot read; 0 after a failed or refused exchange
    // Earliest time for the next request; 0 lets one go out on the next step.
    std::uint64_t next_request_ms = 0;
    std::uint64_t last_request_ms = 0;
    // Together with session_key, identifies the connection's world. A change to either drops all
    // sync state.
    std::int32_t world_generation = 0;
    std::string session_key;
    bool awaiting_reply = false;
    // Whether the outstanding request carried edits. A refusal of such a request discards the
    // local baseline.
    bool request_had_changes = false;
    // Only the reply to a write request may overwrite the editor's own map.
    bool request_with_write = false;
    // The map as of the last applied snapshot. The edits sent are the differences between map and
    // this copy.
    EditableMap baseline;
};

namespace {

// These spacings match the cycle shown above. A payload pushes the next request at least 16 ms
// out, and a refusal or fault replaces that with a longer wait.
constexpr std::uint64_t kRequestSpacingMs = 200;
constexpr std::uint64_t kAfterPayloadMs = 16;
constexpr std::uint64_t kAfterRefusalMs = 500;
constexpr std::uint64_t kAfterFaultMs = 1000;
constexpr std::uint64_t kReplyTimeoutMs = 15000;
constexpr std::int32_t kModeEditing = 2;
constexpr std::int32_t kModeShieldCargo = 3;
constexpr std::uint8_t kShieldCargoItem = 3;

constexpr const char* kTimedOut = "Live synchronization timed out; reconnect before editing";
constexpr const char* kTooLarge = "Live edit is too large to send (over 16 MiB); taking the server's map again";

std::uint32_t SampleTexture(const assets::LandGrid& land, std::size_t i) {
    // Samples beyond cell_tags report kNoLiveTexture, so height and texture arrays of different
    // lengths still compare.
    return i < land.cell_tags.size() ? static_cast<std::uint32_t>(land.cell_tags[i]) : kNoLiveTexture;
}

// Writes one object operation: its letter, a space, then two objects. Additions and removals write
// the same object twice.
void AppendObjectOperation(std::string& body, char operation, const MapObject& first, const MapObject& second) {
    body += operation;
    body += ' ';
    WriteLiveObject(body, first);
    WriteLiveObject(body, second);
}

}  // namespace

// Switching modes clears queued clicks and actions, the stroke and the undo and redo stacks,
// because they refer to the map being left. Unsaved local edits are kept as a draft before
// joining.
void MapEditor::SetLiveMode(bool on) {
    if (on == live_mode) return;
    if (on && unsaved_changes) SaveDraft();
    pending_click = false;
    std::deque<std::int32_t>().swap(pending_actions);
    live_mode = on;
    live_state_received = false;
    map_replaced = false;
    stroking = false;
    undo_stack.clear();
    redo_stack.clear();
    // Lets the first request of the new mode go out on the next step.
    if (live_state) live_state->next_request_ms = 0;
    status = on ? "Joining LIVE map - edits affect the active match"
                : "Local draft mode - Live changes remain in the active match";
}

// Runs the exchange once per step: it gates on the connection, applies every payload that arrived,
// then sends at most one new request when none is awaited and the spacing has passed.
void MapEditor::StepLive(GameSession& session, std::uint64_t now) {
    if (!live_state) live_state = std::make_shared<Live>();
    Live& live = *live_state;
    net::Connection& connection = session.ConnectionOf();
    const auto reset = [&] {
        live = Live{};
        live_mode = false;
        live_state_received = false;
        upload_outstanding = false;
    };

    // The connection gate and the map's identity.
    if (connection.GetState() != net::ConnectionState::Ready || session.MutableAssets() == nullptr) {
        // Resets only when there is something to drop, so an idle disconnected client does nothing
        // each step.
        if (live.instance != 0 || live.awaiting_reply) reset();
        return;
    }
    // A new session or world makes the old instance, revision, placement ghost and server ranges
    // meaningless.
    if (live.session_key != connection.SessionKey() || live.world_generation != connection.WorldGeneration()) {
        session.PlacementPreview() = ShieldGhost{};
        ranges.received = false;
        reset();
        live.session_key = connection.SessionKey();
        live.world_generation = connection.WorldGeneration();
    }

    // The answers that arrived.
    for (const std::string& payload : connection.TakeEditorMessages()) {
        live.awaiting_reply = false;
        upload_outstanding = false;
        live.next_request_ms = std::max(live.next_request_ms, now + kAfterPayloadMs);
        if (IsLiveRefusal(payload)) {
            // The text after the refusal's two-character prefix goes to the status line.
            status = payload.substr(2);
            if (live.request_had_changes) {
                // A refused edit leaves the baseline unconfirmed. Clearing live_state_received
                // makes the next request a plain poll, whose reply replaces the baseline.
                live_state_received = false;
                live.revision = 0;
                stroking = false;
            }
            live.next_request_ms = now + kAfterRefusalMs;
            live.request_had_changes = false;
            continue;
        }
        try {
            assets::WorldAssets& world = *session.MutableAssets();
            LiveSnapshotContext context;
            context.map_name = session.MapName();
            context.land = &world.land;
            context.own_vehicle_id = session.OwnVehicleId();
            context.now_ms = now;
            context.ranges = &ranges;
            context.ghost = &session.PlacementPreview();
            LiveSnapshot snapshot = ReadLiveSnapshot(payload, context);
            // The world's terrain is replaced only when cells changed, and the session is told
            // whether heights changed too.
            if (snapshot.cell_changed) {
                world.land = std::move(snapshot.land);
                session.OnTerrainEdited(snapshot.height_changed);
            }
            live.instance = snapshot.instance;
            live.revision = snapshot.revision;
            // A reply to a plain poll, or one arriving outside Live mode, updates only the world
            // and revision.
            if (live_mode && active && live.request_with_write) {
                if (snapshot.access == 0) {
                    live_mode = false;
                    live_state_received = false;
                    status = "Live editor access denied";
                } else {
                    const bool objectSelected =
                        selected_object >= 0 && static_cast<std::size_t>(selected_object) < map.objects.size();
                    // The selection is carried across the replacement by identifier. An object
                    // added locally has identifier 0 and so loses the selection.
                    const std::int32_t selectedId =
                        objectSelected ? map.objects[static_cast<std::size_t>(selected_object)].identifier : 0;
                    map.land = world.land;
                    map.objects = std::move(snapshot.objects);
                    // The baseline is taken after the replacement, so the next diff holds only
                    // edits made from here on.
                    live.baseline = map;
                    selected_object = -1;
                    for (std::size_t i = 0; selectedId != 0 && i < map.objects.size(); ++i) {
                        if (map.objects[i].identifier == selectedId) selected_object = static_cast<std::int32_t>(i);
                    }
                    if (snapshot.cell_changed || !live_state_received) terrain_dirty = true;
                    live_state_received = true;
                    unsaved_changes = false;
                    map_replaced = false;
                    if (live.request_had_changes) {
                        status = "LIVE revision " + std::to_string(live.revision) + " applied to the active match";
                    } else if (status.starts_with("Joining")) {
                        status = "LIVE - edits are shared with everyone in this match";
                    }
                }
            }
            live.request_had_changes = false;
        } catch (const std::exception& e) {
            status = e.what();
            live_state_received = false;
            live.revision = 0;
            // A payload that fails to read waits 1000 ms and, like a refusal, drops the baseline
            // until a fresh snapshot arrives.
            live.next_request_ms = now + kAfterFaultMs;
        }
    }

    if (live.awaiting_reply) {
        // On timeout awaiting_reply stays set, so no further request goes out until a reset clears
        // it.
        if (now - live.last_request_ms > kReplyTimeoutMs) {
            status = kTimedOut;
            live_state_received = false;
        }
        return;
    }
    if (now < live.next_request_ms) return;

    // The request: a plain poll, or the editor's differences from the baseline.
    const bool write = active && live_mode && session.MapEditingRole();
    std::string body;
    std::uint64_t terrainChanges = 0;
    std::uint64_t operations = 0;
    // Edits are diffed only against a baseline from an applied snapshot; otherwise the request is
    // a poll.
    if (write && live_state_received) {
        const assets::LandGrid& mine = map.land;
        const assets::LandGrid& base = live.baseline.land;
        const std::size_t samples = std::min(mine.heights.size(), base.heights.size());
        for (std::size_t i = 0; i < samples; ++i) {
            const float before = base.heights[i];
            const float after = mine.heights[i];
            const std::uint32_t oldTexture = SampleTexture(base, i);
            const std::uint32_t newTexture = SampleTexture(mine, i);
            if (before == after && oldTexture == newTexture) continue;
            // One line per changed sample: index, old height, old texture, new height, new
            // texture.
            AppendUnsigned(body, i);
            body += ' ';
            AppendFloat9(body, before);
            body += ' ';
            AppendUnsigned(body, oldTexture);
            body += ' ';
            AppendFloat9(body, after);
            body += ' ';
            AppendUnsigned(body, newTexture);
            body += '\n';
            ++terrainChanges;
        }
        std::map<std::int32_t, const MapObject*> baseline;
        for (const MapObject& object : live.baseline.objects) baseline[object.identifier] = &object;
        std::map<std::int32_t, const MapObject*> edited;
        for (const MapObject& object : map.objects) {
            if (object.identifier != 0) edited[object.identifier] = &object;
        }
        for (const MapObject& object : map.objects) {
            // Objects without a server identifier are additions ('0'). Changed objects known to
            // the baseline are updates ('1'), carrying old and new. An object with an identifier
            // the baseline lacks sends nothing.
            if (object.identifier == 0) {
                AppendObjectOperation(body, '0', object, object);
                ++operations;
            } else if (const auto old = baseline.find(object.identifier);
                       old != baseline.end() && !LiveObjectsEqual(*old->second, object)) {
                AppendObjectOperation(body, '1', *old->second, object);
                ++operations;
            }
        }
        // Baseline objects whose identifier no longer appears in the map are removals ('2').
        for (const MapObject& object : live.baseline.objects) {
            if (edited.find(object.identifier) == edited.end()) {
                AppendObjectOperation(body, '2', object, object);
                ++operations;
            }
        }
    }
    live.request_had_changes = terrainChanges > 0 || operations > 0;

    // Mode 2 while editing; otherwise 3 when this player carries the shield cargo item; otherwise
    // 0.
    std::int32_t mode = 0;
    if (active && session.MapEditingRole()) {
        mode = kModeEditing;
    } else if (const auto cargo = session.Cargo().find(static_cast<std::uint32_t>(session.OwnPlayerId()));
               cargo != session.Cargo().end() && cargo->second.carrying && cargo->second.item == kShieldCargoItem) {
        mode = kModeShieldCargo;
    }
    // A request without edits is a poll (P). With edits it is R when the map was replaced and W
    // otherwise. The counts and body follow the header only when there are edits.
    std::string request = !live.request_had_changes ? "P " : map_replaced ? "R " : "W ";
    AppendUnsigned(request, live.instance);
    request += ' ';
    AppendUnsigned(request, live.revision);
    request += ' ';
    AppendSigned(request, mode);
    if (live.request_had_changes) {
        request += ' ';
        AppendUnsigned(request, terrainChanges);
        request += ' ';
        AppendUnsigned(request, operations);
        request += '\n';
        request += body;
    }
    if (request.size() > kMaxLivePayloadBytes) {
        // The connection takes no payload this large: say so once and start
        // over from the server's map instead of offering it every frame.
        status = kTooLarge;
        live_state_received = false;
        live.request_had_changes = false;
        return;
    }
    // If the queue refuses the upload, no timer changes, so it is offered again next step.
    if (!connection.QueueEditorUpload(std::move(request))) return;
    live.awaiting_reply = true;
    live.request_with_write = write;
    live.last_request_ms = now;
    live.next_request_ms = now + kRequestSpacingMs;
    // Marks an upload outstanding only for write requests; any arriving payload clears it.
    upload_outstanding = write;
}

}  // namespace quarrix::client
