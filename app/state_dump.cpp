/*
 * Writes a JSON snapshot of the running client. WriteStateDump fills PATH.part with the top-level
 * members from WriteMembers and then the lists from WriteLists, and only renames it over PATH once
 * the write has succeeded, so PATH is never left half-written. JsonWriter places the commas inside
 * one object or array. Nested opens a bracket through its parent, gives a fresh JsonWriter for its
 * contents, and writes the closing bracket in its destructor, so bracket order follows C++ scope
 * order. Every writer shares the one stream, which uses the classic locale.
 */
#include "app/state_dump.h"

#include <fstream>
#include <locale>
#include <stdexcept>
#include <string_view>

#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "app/json_numbers.h"
#include "audio/audio.h"
#include "base/json_string.h"
#include "base/protected_text.h"
#include "base/zoom_optics.h"

namespace quarrix::client {
namespace {

// Members of one JSON object or elements of one array, comma-separated.
class JsonWriter {
public:
    // Keeps only a reference, so the stream must outlive the writer. first_ starts true, so the
    // first member gets no comma.
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    // Writes the comma when needed, the quoted key and a colon, then returns the stream for the
    // caller to append the value.
    std::ostream& Key(std::string_view key) {
        Separate();
        out_ << JsonString(key) << ':';
        return out_;
    }
    // Used on its own for array elements that callers write straight to the stream.
    void Separate() {
        if (!first_) out_ << ',';
        first_ = false;
    }
    // Formatting is left to WriteJsonNumber.
    void Number(std::string_view key, double value) {
        Key(key);
        WriteJsonNumber(out_, value);
    }
    void Bool(std::string_view key, bool value) { Key(key) << (value ? "true" : "false"); }
    void Text(std::string_view key, std::string_view value) { Key(key) << JsonString(value); }
    template <typename T>
    void Integer(std::string_view key, T value) {
        // The value goes through operator<< unquoted.
        Key(key) << value;
    }
    std::ostream& Stream() { return out_; }

private:
    std::ostream& out_;
    bool first_ = true;
};

// Opens a nested object or array and closes it at scope end.
class Nested {
public:
    // The keyed form writes "key":{ and suits members of an object. The form below has no key and
    // suits array elements.
    Nested(JsonWriter& parent, std::string_view key, char open, char close)
        : close_(close), writer_(parent.Stream()), parent_(parent.Stream()) {
        parent.Key(key) << open;
    }
    Nested(JsonWriter& parent, char open, char close)
        : close_(close), writer_(parent.Stream()), parent_(parent.Stream()) {
        parent.Separate();
        parent_ << open;
    }
    // The closing character is written on destruction. A Nested declared later in the same scope
    // is destroyed first, so in an entity item "quantities" closes its ] before the item's }.
    ~Nested() { parent_ << close_; }
    JsonWriter& operator*() { return writer_; }
    JsonWriter* operator->() { return &writer_; }

private:
    char close_;
    JsonWriter writer_;
    std::ostream& parent_;
};

template <typename Vector>
void Triple(JsonWriter& json, std::string_view key, const Vector& v) {
    json.Key(key);
    WriteJsonTriple(json.Stream(), v);
}

struct Xyz {
    double x, y, z;
};

double LandHeightSum(const GameSession& session) {
    // Gives 0 without loaded assets, otherwise the sum of every terrain height sample.
    if (session.Assets() == nullptr) return 0.0;
    double sum = 0.0;
    for (float height : session.Assets()->land.heights) sum += height;
    return sum;
}

std::uint32_t CameraMode(const GameScreen& screen) {
    // In free flight while following a player or entity, the mode is 0 for first person and 1
    // otherwise. In every other case the chase camera's mode is reported.
    const ObserverCamera& observer = *screen.observer;
    const bool following = observer.FollowedPlayer() != 0 || observer.FollowedEntityId() != 0;
    if (screen.free_flight->Active() && following) return observer.FirstPerson() ? 0 : 1;
    return screen.chase->Mode();
}

void WriteGraphics(JsonWriter& parent, const GameScreen& screen) {
    const ClientSettings& settings = screen.preferences->settings;
    Nested graphics(parent, "graphics", '{', '}');
    graphics->Text("filter", TextureFilterName(settings.texture_filtering));
    graphics->Bool("improved_models", settings.improved_models);
    graphics->Bool("static_lighting", settings.static_lighting);
    graphics->Bool("palette_shading", settings.palette_shading);
    graphics->Integer("model_lod", static_cast<unsigned>(settings.model_lod));
    graphics->Bool("dynamic_lighting", settings.dynamic_lighting);
    graphics->Bool("terrain_shading", settings.terrain_shading);
    // True when either the program options or the saved settings ask for legacy presentation.
    graphics->Bool("legacy_present_requested", screen.options->legacy_present != 0 || settings.legacy_present);
    graphics->Text("presentation", screen.window->PresentationModeName());
    graphics->Integer("terrain_anisotropy_requested", static_cast<unsigned>(settings.anisotropy));
    graphics->Text("aspect_ratio", AspectRatioName(settings.aspect_ratio));
    graphics->Number("lobby_bezel_brightness", settings.lobby_bezel_brightness);
    graphics->Bool("terrain_seam_blending", settings.terrain_seam_blending);
    graphics->Integer("world_width", static_cast<unsigned>(screen.world_size.width));
    graphics->Integer("world_height", static_cast<unsigned>(screen.world_size.height));
    graphics->Bool("vsync", screen.preferences->vsync);
    graphics->Integer("frame_rate_limit", settings.frame_rate_limit);
    const auto& record = screen.session->PhysicsRecord();
    // Is 0 until the session has a physics record.
    graphics->Number("maximum_visibility", record ? record->maximum_visibility : 0.0f);
    graphics->Number("visibility_fraction", settings.visibility);
    graphics->Integer("terrain_chunks", screen.draw_stats.terrain_chunks);
}

void WriteReplay(JsonWriter& parent, const GameScreen& screen) {
    const ReplayPlayer* player = screen.replay->Player();
    const FreeFlightCamera& flight = *screen.free_flight;
    Nested replay(parent, "replay", '{', '}');
    // The replay's time is truncated to whole milliseconds. Without a player, time and duration
    // are 0, paused is false and speed is 1.
    replay->Integer("time", static_cast<std::uint64_t>(player != nullptr ? player->Time() : 0.0));
    replay->Integer("duration", player != nullptr ? player->Duration() : 0);
    replay->Bool("paused", player != nullptr && player->Paused());
    replay->Number("speed", player != nullptr ? player->Speed() : 1.0);
    const ReplayViewFlags& view = screen.replay_view;
    replay->Bool("cinematic", view.cinematic);
    replay->Bool("teams", view.teams);
    replay->Bool("pan", view.pan);
    replay->Number("camera_speed", flight.Speed());
    replay->Number("camera_boost", flight.Boost());
    replay->Bool("cinema_targets", view.cinema_targets);
    replay->Bool("cinema_reticle", view.cinema_reticle);
    replay->Bool("cinema_hud", view.cinema_hud);
    replay->Bool("cinema_map", view.cinema_map);
    replay->Integer("followed", screen.observer->FollowedEntity(*screen.session));
    Triple(*replay, "camera_position", Xyz{flight.Position()[0], flight.Position()[1], flight.Position()[2]});
    // Pitch is negated and yaw reported as π/2 minus yaw, e.g. yaw 0 gives 1.5707964. The position
    // is copied component by component into an Xyz.
    Triple(*replay, "camera_rotation", Xyz{0.0, -flight.Pitch(), 1.5707964f - flight.Yaw()});
}

void WritePrediction(JsonWriter& parent, const Prediction& prediction) {
    const PredictionStats& stats = prediction.Stats();
    Nested out(parent, "prediction", '{', '}');
    out->Integer("steps", stats.steps);
    out->Integer("replayed", stats.replayed);
    out->Integer("corrections", stats.corrections);
    out->Integer("hard_syncs", stats.hard_syncs);
    out->Integer("history_misses", stats.history_misses);
    out->Number("max_position_error", stats.max_position_error);
    out->Number("last_position_error", stats.last_position_error);
    out->Number("max_velocity_error", stats.max_velocity_error);
    out->Integer("dropped_time_ms", stats.dropped_time_ms);
    out->Integer("mutation_motion", stats.mutation_motion);
    out->Integer("mutation_forced_pose", stats.mutation_forced_pose);
    out->Integer("mutation_sleep", stats.mutation_sleep);
    out->Number("max_mutation_distance", stats.max_mutation_distance);
}

void WriteMembers(JsonWriter& json, const GameScreen& screen, const std::filesystem::path&, std::uint64_t timeMs) {
    const GameSession& session = *screen.session;
    const net::Connection& connection = session.ConnectionOf();
    const net::NetworkStatistics& network = connection.Statistics();
    // The members below write straight into the top-level object, whose opening brace the caller
    // has already written.
    std::ostream& out = json.Stream();

    json.Text("map", session.MapName());
    json.Text("state", net::Connection::StateName(connection.GetState()));
    json.Text("error", connection.LastError());
    json.Integer("terrain_revision", session.TerrainRevision());
    // Precision goes up to 15 digits before the height sum, a total over many floats. It stays set
    // on the shared stream for the rest of the dump.
    out.precision(15);
    json.Number("terrain_height_sum", LandHeightSum(session));
    json.Bool("reconnecting", session.Reconnect().has_value());
    json.Bool("reconnect_available", !connection.ReconnectTicket().empty());
    json.Text("ui_state", UiStateName(screen));
    json.Integer("team", session.OwnTeam());
    json.Integer("camera_mode", CameraMode(screen));
    // The zoom is read from the mapper's "zoom_level" axis, and the magnification is derived from
    // that same value.
    const float zoom = screen.game_mapper->Axis("zoom_level");
    json.Number("zoom_level", zoom);
    json.Number("zoom_magnification", ZoomMagnification(zoom));
    json.Integer("target", screen.targeting->CurrentTarget());
    json.Text("target_query", screen.targeting->LastQuery());
    json.Text("renderer", screen.options->renderer);
    json.Integer("frames", screen.frame_counter);
    json.Integer("elapsed_ms", timeMs);
    json.Integer("player", session.OwnPlayerId());
    json.Integer("owner", session.OwnVehicleId());
    const SessionCounters& counters = session.Counters();
    const WorldCounters& world = session.World().Counters();
    json.Integer("spawns", counters.spawns);
    json.Integer("deaths", counters.deaths);
    json.Integer("connections", counters.connections);
    json.Integer("worlds", counters.worlds);
    json.Integer("definitions", world.definitions);
    json.Integer("entity_updates", world.entity_updates);
    json.Integer("stale_fields", world.stale_fields);
    json.Integer("unknown_deltas", world.unknown_deltas);
    json.Integer("hides", world.hides);
    json.Integer("deletes", world.deletes);
    json.Integer("malformed_datagrams", network.malformed_datagrams);
    json.Integer("rtt_ms", network.rtt_ms);
    json.Integer("gpu_textures", static_cast<std::uint64_t>(screen.world_backend->TextureCount()));
    json.Integer("udp_key_attempts", network.udp_key_attempts);
    json.Integer("udp_destination", network.udp_destination);
    json.Integer("received_datagrams", network.received_datagrams);
    json.Integer("rendered_triangles", screen.draw_stats.triangles);
    json.Number("health", session.Gauges().health);
    json.Number("energy", session.Gauges().energy);
    const AudioStats audio = screen.audio->Statistics();
    json.Integer("audio_voices_played", audio.played);
    json.Integer("audio_active", audio.active);
    json.Integer("audio_world_active", audio.world_active);
    json.Integer("audio_samples", audio.samples);
    json.Text("audio_error", screen.audio->LastError());
    json.Integer("audio_limited", audio.limited);
    json.Integer("audio_distance_rejected", audio.distance_rejected);
    json.Integer("audio_stolen", audio.stolen);
    json.Integer("audio_culled", audio.culled);
    const EffectsStatistics& effects = screen.effects->Statistics();
    json.Integer("effect_events", effects.effect_events);
    json.Integer("explosions", effects.explosions);
    json.Integer("weapon_fires", effects.weapon_fires);
    json.Integer("effect_quads", effects.effect_quads);
    json.Integer("hitbox_objects", static_cast<std::uint32_t>(effects.hitbox_objects));
    json.Integer("hitbox_edges", static_cast<std::uint32_t>(effects.hitbox_edges));
    json.Integer("warp_clouds", static_cast<std::uint32_t>(effects.warp_clouds));
    json.Integer("warp_pushes", effects.warp_pushes);
    {
        // Each tuning object sits in its own block, so its } is written before the next top-level
        // member writes its comma.
        Nested coast(json, "coast_tuning", '{', '}');
        coast->Number("tank", session.Coast()[0]);
        coast->Number("scout", session.Coast()[1]);
    }
    json.Number("horizontal_input_smoothing_percent", screen.game_mapper->TurnSmoothing());
    json.Bool("bomber_public_enabled", session.BomberPublicEnabled());
    {
        Nested fuel(json, "missile_fuel_percent", '{', '}');
        fuel->Number("piercer", session.MissileFuelPercent()[0]);
        fuel->Number("thumper", session.MissileFuelPercent()[1]);
        fuel->Number("hunter", session.MissileFuelPercent()[2]);
    }
    {
        // The eight keys pair by index with the eight entries of Bomber().
        static constexpr std::string_view kBomberKeys[8] = {"speed",        "height", "radius", "range",
                                                            "acceleration", "strafe", "thrust", "drag"};
        Nested bomber(json, "bomber_tuning", '{', '}');
        for (std::size_t i = 0; i < 8; ++i) bomber->Number(kBomberKeys[i], session.Bomber()[i]);
    }
    json.Bool("docked", session.Dock().docked);
    json.Integer("dock_target", session.Dock().support_id);
    json.Integer("bandwidth_tier", static_cast<std::int32_t>(session.BandwidthTier()));
    json.Bool("bandwidth_pending", session.BandwidthPending());
    json.Integer("inventory_selection", screen.load_select->Cursor());
    json.Integer("weapon_load_mu", ui::BuildLoadSelectSnapshot(session).load);
    WriteGraphics(json, screen);
    WriteReplay(json, screen);
    // The "prediction" member appears only while the session has a prediction; readers must allow
    // it to be absent.
    if (const Prediction* prediction = session.GetPrediction()) WritePrediction(json, *prediction);
}

// Each list on a line of its own, after a comma.
void WriteLists(std::ostream& out, const GameScreen& screen, std::uint64_t timeMs) {
    const GameSession& session = *screen.session;
    // A comma is written by hand before each list, since WriteMembers has always written members
    // before it. Each list gets a fresh JsonWriter whose first_ is true, so the list's own key
    // gets no second comma.
    out << ",\n";
    {
        JsonWriter json(out);
        Nested packets(json, "packets", '{', '}');
        // Opcodes become string keys, as JSON object keys must be strings.
        for (const auto& [opcode, count] : screen.packet_counts) packets->Integer(std::to_string(opcode), count);
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested entities(json, "entities", '[', ']');
        for (const auto& [id, entity] : session.World().Entities()) {
            Nested item(*entities, '{', '}');
            item->Integer("id", id);
            item->Integer("unit", entity.unit_kind);
            item->Integer("team", entity.team);
            item->Integer("definition_team", entity.definition_team);
            Triple(*item, "position", Xyz{entity.position[0], entity.position[1], entity.position[2]});
            item->Number("health", entity.health);
            item->Number("energy", entity.energy);
            Nested quantities(*item, "quantities", '[', ']');
            for (std::uint32_t quantity : entity.quantities) {
                // Quantities are bare numbers cast to int32, so each needs Separate before being
                // written directly.
                quantities->Separate();
                out << static_cast<std::int32_t>(quantity);
            }
        }
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested players(json, "players", '[', ']');
        for (std::uint32_t id : session.PlayerOrder()) {
            // An id the server listed without its record is written without a
            // name rather than ending the run.
            const auto entry = session.Players().find(id);
            // A default PlayerEntry stands in for a missing record, giving an empty name and zero
            // team and counts.
            const PlayerEntry none{};
            const PlayerEntry& player = entry != session.Players().end() ? entry->second : none;
            const auto vehicle = session.PlayerVehicles().find(id);
            const bool active = vehicle != session.PlayerVehicles().end();
            Nested item(*players, '{', '}');
            item->Integer("id", static_cast<std::int32_t>(id));
            item->Text("name", player.name);
            item->Integer("team", static_cast<std::int32_t>(player.team));
            item->Integer("kills", static_cast<std::int32_t>(player.kills));
            item->Integer("deaths", static_cast<std::int32_t>(player.deaths));
            item->Integer("current_kills", static_cast<std::int32_t>(player.current_kills));
            item->Bool("active", active);
            // -1 marks a player with no vehicle in the session's map.
            item->Integer("entity", active ? static_cast<std::int32_t>(vehicle->second) : -1);
        }
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested cargo(json, "cargo", '[', ']');
        for (const auto& [player, status] : session.Cargo()) {
            Nested item(*cargo, '{', '}');
            item->Integer("player", static_cast<std::int32_t>(player));
            item->Bool("carrying", status.carrying);
            item->Integer("item", static_cast<unsigned>(status.item));
        }
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested markers(json, "markers", '[', ']');
        for (const auto& [id, marker] : session.Markers()) {
            Nested item(*markers, '{', '}');
            item->Integer("id", static_cast<std::int32_t>(id));
            item->Integer("kind", static_cast<std::int32_t>(marker.kind));
            item->Integer("team", static_cast<std::int32_t>(marker.team));
            item->Text("title", marker.title);
            item->Text("comment", marker.comment);
            item->Text("author", marker.author);
            Triple(*item, "position", Xyz{marker.position[0], marker.position[1], marker.position[2]});
        }
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested uplinks(json, "uplinks", '[', ']');
        for (std::int32_t team = 1; team <= 2; ++team) {
            // Only teams 1 and 2 are written, taking state from element 2 and carrier from element
            // 1 of each record; index 0 of Uplinks() is never read.
            const UplinkRecord& uplink = session.Uplinks()[static_cast<std::size_t>(team)];
            Nested item(*uplinks, '{', '}');
            item->Integer("team", team);
            item->Integer("state", static_cast<std::int32_t>(uplink[2]));
            item->Integer("carrier", static_cast<std::int32_t>(uplink[1]));
        }
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested ships(json, "ships", '[', ']');
        for (const auto& [id, ship] : session.Ships()) {
            Nested item(*ships, '{', '}');
            item->Integer("id", static_cast<std::int32_t>(id));
            item->Integer("mode", static_cast<unsigned>(ship.mode));
            item->Integer("status", static_cast<std::int32_t>(ship.status));
            Nested jobs(*item, "jobs", '[', ']');
            // Each of the four jobs becomes a two-number array: its first value, then the time the
            // session reports as left at timeMs.
            for (std::uint32_t job = 0; job < 4; ++job) {
                jobs->Separate();
                out << '[' << static_cast<std::int32_t>(ship.jobs[job].first_value) << ','
                    << static_cast<std::int32_t>(session.ShipJobRemaining(id, job, timeMs)) << ']';
            }
        }
    }
    out << ",\n";
    {
        JsonWriter json(out);
        Nested notices(json, "notices", '[', ']');
        for (const std::string& notice : session.Notices()) {
            notices->Separate();
            // Notices are written as JSON strings in the session's order.
            out << JsonString(notice);
        }
    }
}

}  // namespace

void WriteStateDump(const GameScreen& screen, const std::filesystem::path& path, std::uint64_t timeMs) {
    // An empty path returns without writing anything. Parent directories are created before the
    // partial file is opened.
    if (path.empty()) return;
    CreateParentDirectories(path);
    std::filesystem::path partial = path;
    partial += ".part";
    {
        // trunc replaces any .part file left behind by an earlier attempt.
        std::ofstream out(partial, std::ios::out | std::ios::trunc);
        out.imbue(std::locale::classic());
        out << "{\n";
        JsonWriter json(out);
        WriteMembers(json, screen, path, timeMs);
        WriteLists(out, screen, timeMs);
        out << "\n}\n";
        // close flushes the buffer, so fail() also covers write errors in the last buffered bytes.
        // On failure the partial file is removed, ignoring any error, before throwing.
        out.close();
        if (out.fail()) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw std::runtime_error(ProtectedTextString(230));
        }
    }
    // The inner block has already destroyed the stream, so the file is closed before the rename.
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        // The removal's own error is overwritten and not checked, since the same exception follows
        // either way.
        std::filesystem::remove(partial, error);
        throw std::runtime_error(ProtectedTextString(230));
    }
}

}  // namespace quarrix::client
