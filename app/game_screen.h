#pragma once
// GameScreen: everything the frame of a game run works on. RunGame
// (app/game_run.cpp) owns the objects and fills in the pointers as it builds
// them; the frame (app/frame.cpp) and the game screen's handlers receive the
// GameScreen by reference and keep their state between frames in it.
//
// The frame's phases, in order, and where they live:
//   "window_input", "network", "world_prepare"  app/frame_window_network.cpp
//   "session_and_input" (session part)          app/frame_session.cpp
//   "session_and_input" (event routing)         app/input_routing.cpp
//   "joystick", "actions", "simulation"         app/action_phases.cpp
//   lobby phases (lobby mode only)              app/frame_lobby_render.cpp
//   "remaining_render", "present"               app/frame_render.cpp
//
// Every pointer is set before the first frame and stays valid until the loop
// has ended. Game thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bug_report.h"
#include "app/client_preferences.h"
#include "app/frame_input.h"
#include "app/frame_loop.h"
#include "app/options.h"
#include "app/replay_controls.h"
#include "app/session_script.h"
#include "app/update_monitor.h"
#include "base/camera.h"
#include "base/control_state.h"
#include "display/display_setting.h"
#include "display/frame_timer.h"
#include "display/game_window.h"
#include "editor/map_editor.h"
#include "input/input_mapper.h"
#include "lobby/bug_report_dialog.h"
#include "lobby/discord_presence.h"
#include "lobby/lobby_menu.h"
#include "mods/mod_host.h"
#include "net/connection_settings.h"
#include "renderer/backend.h"
#include "scene/camouflage.h"
#include "scene/effects.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "session/chase_camera.h"
#include "session/game_session.h"
#include "session/observer_camera.h"
#include "session/replay_viewer.h"
#include "session/targeting.h"
#include "ui/canvas.h"
#include "ui/command_dialogue.h"
#include "ui/diagnostic_widgets.h"
#include "ui/entry_screen_renderer.h"
#include "ui/game_menu.h"
#include "ui/help_viewer.h"
#include "ui/hud.h"
#include "ui/hud_snapshot.h"
#include "ui/load_select.h"
#include "ui/message_panel.h"
#include "ui/presenter.h"
#include "ui/tactical_map.h"
#include "ui/ui_resources.h"
#include "ui/viewport.h"

namespace quarrix::client {

class Audio;
class FrameProfiler;
class ProfileScope;

// The ranked match move: admission, the match on the ranked server, the
// return to the previous server (app/frame_ranked.h runs it).
struct RankedStatusAnswer {
    std::int32_t round = 0;             // 1..3, 0 when none
    std::optional<std::string> result;  // the match's result text once known
};

struct RankedState {
    std::string last_match_id;
    std::string match_id;
    std::string result_text;
    std::optional<std::future<std::string>> ticket;  // admission: the ranked game ticket
    std::uint64_t next_admission = 0;
    std::optional<net::ConnectionSettings> pending_target;  // the server to return to
    std::string return_environment;
    std::int32_t round = 0;
    std::int32_t last_spawned_round = 0;
    bool connecting = false;  // a connect with a ticket is under way
    std::uint64_t next_status_poll = 0;
    std::uint64_t next_return_attempt = 0;
    std::optional<std::future<RankedStatusAnswer>> status;
    std::optional<std::future<std::string>> return_ticket;
};

// The web requests of the move; each runs on a thread of its own with a copy
// of the launcher sign-in token and wipes it when done. An empty function
// starts nothing.
struct RankedTasks {
    // The ranked game ticket of the match the lobby found.
    std::function<std::future<std::string>(std::string token)> request_ticket;
    std::function<std::future<RankedStatusAnswer>(std::string token, std::string matchId)> query_status;
    // A game ticket for the server of an environment ("production", ...).
    std::function<std::future<std::string>(std::string token, std::string environment)> request_game_ticket;
};

// The last "refuel_rows" trace line's values.
struct RefuelTrace {
    std::int32_t pad = -1;
    std::int32_t selection = -2;
    std::uint32_t own_vehicle = 0;
};

struct GameScreen {
    // --- The run's objects, in the order RunGame builds them -----------------
    const GameOptions* options = nullptr;
    ReplayViewer* replay = nullptr;
    GameSession* session = nullptr;
    net::ConnectionSettings* connect = nullptr;  // the run's copy of the options' block
    DiscordPresence* presence = nullptr;
    std::filesystem::path player_folder;
    ModHost* mods = nullptr;
    ge::renderer::Backend* backend = nullptr;  // the window's
    Audio* audio = nullptr;
    ClientPreferences* preferences = nullptr;
    Targeting* targeting = nullptr;
    GameWindow* window = nullptr;
    UpdateMonitor* update_monitor = nullptr;
    DisplaySetting last_display;  // the display setting last applied
    FrameTimer* frame_timer = nullptr;
    ui::UiResources* ui_resources = nullptr;
    ui::Canvas* main_canvas = nullptr;
    ui::Canvas* overlay_canvas = nullptr;  // with a mask plane
    ui::Canvas* help_canvas = nullptr;
    ui::Presenter* presenter = nullptr;
    ui::EntryScreenRenderer* entry_renderer = nullptr;
    std::array<ui::EntryScreenRenderer*, 2> briefing_renderers{};  // the units briefing's two pictures
    ui::Hud* hud = nullptr;
    ui::MessagePanel* wide_message_panel = nullptr;
    ui::Viewport viewport;
    RenderSize world_size;
    ge::renderer::Backend* world_backend = nullptr;  // the 3-D world is drawn here
    ui::LobbyMenu* lobby = nullptr;
    ui::GameMenu* game_menu = nullptr;
    ClientSettings menu_settings;     // the working copy the game menu edits
    ClientSettings applied_settings;  // the preferences as last applied
    ui::HelpViewer* help = nullptr;
    ui::CommandDialogue* command_dialogue = nullptr;
    ui::DiagnosticWidgets* diagnostics = nullptr;
    Effects* effects = nullptr;
    ui::TacticalMap* tactical_map = nullptr;
    SceneRenderer* world_renderer = nullptr;  // on the world backend
    SceneRenderer* main_renderer = nullptr;   // on the window's backend
    Scene* scene = nullptr;
    InputMapper* game_mapper = nullptr;
    ChaseCamera* chase = nullptr;
    InputMapper* targeting_mapper = nullptr;
    InputMapper* list_mapper = nullptr;
    ui::LoadSelect* load_select = nullptr;
    ge::renderer::Backend* editor_backend = nullptr;
    MapEditor* map_editor = nullptr;
    ui::BugReportDialog* bug_dialog = nullptr;
    FreeFlightCamera* free_flight = nullptr;
    ObserverCamera* observer = nullptr;
    SessionScript* script = nullptr;
    FrameProfiler* profiler = nullptr;       // only while a profile records
    ProfileScope* frame_zone = nullptr;      // the frame's CPU zone, while a frame runs
    std::int64_t start_ns = 0;               // the run's start on the steady clock
    std::function<std::int64_t()> clock_ns;  // that steady clock (nanoseconds)
    std::ofstream* trace = nullptr;          // open only with --trace
    std::filesystem::path keymaps_folder;

    // --- The frame's clocks ----------------------------------------------------
    std::uint64_t now = 1;                  // this frame's ms (ElapsedMs of start_ns)
    std::uint64_t frame_delta = 0;          // now minus the previous frame's now; 0 on the first frame
    std::optional<std::uint64_t> last_now;  // the previous frame's now
    std::uint64_t previous_frame_time = 1;  // written at the end of each frame
    std::int64_t pacing_base_ns = 0;
    std::uint32_t frame_counter = 0;  // frames that reached the present step
    SlowFrameLog slow_frame_log;
    FramePhaseTimer last_phases;  // the phase marks of the last completed frame
    bool presented = false;       // the last present's result
    bool pacing_enabled = true;   // benchmarks time a frame's work without its wait

    // --- Game-screen state -------------------------------------------------------
    bool quit = false;
    bool relaunch = false;  // quit and ask the launcher to start the client again
    std::int32_t lobby_mode = 1;
    bool tactical_map_shown = false;
    bool spawn_pending = false;
    std::int32_t requested_team = 0;
    bool team_request_sent = false;
    bool bandwidth_sent = false;
    bool team_switch = false;
    bool scripted_controls = false;
    ControlState scripted_values{};
    std::int32_t spawn_unit = 0;
    std::uint64_t last_spawn_request = 0;
    bool scene_ready = false;
    std::size_t scene_base_instances = 0;  // the scene's own instances (scatter, map geometry), before the units
    std::int32_t world_generation_seen = -1;
    std::int32_t map_revision_seen = -1;
    std::uint64_t terrain_revision_seen = 0;
    bool editor_enter_failed = false;
    bool refused_seen = false;
    std::int32_t own_vehicle_copy = 0;
    std::int32_t target_copy = 0;
    bool replay_muted = false;
    float saved_volume = 0.0f;
    std::optional<std::future<std::string>> bug_report;  // the running upload: the report id
    BugReportUpload upload_bug_report;                   // empty: reports cannot be sent
    bool bug_screenshot_requested = false;               // the next drawn frame is attached to the report
    RankedState ranked;
    RankedTasks ranked_tasks;
    std::string launcher_token;  // the sign-in token for the web requests (a secret)

    // Input.
    float pointer_x = 0.0f;  // window pixels
    float pointer_y = 0.0f;
    PointerTotals motion;  // raw pointer motion of the game view this frame
    bool free_pointer = false;
    JoystickReading joystick;                               // this frame's poll
    std::uint32_t last_joystick_buttons = 0;                // as the game mapper last saw them
    bool bomb_armed = false;                                // the bomber's first "bomber_bomb" armed the drop
    std::optional<std::uint64_t> last_distress;             // when the last distress call went out
    bool voice_key = false;                                 // the "activate_voice" binding's last state
    bool loadout_shift = false;                             // shift held for the load-out selection
    std::set<std::string, std::less<>> observer_held_keys;  // camera keys held in observer mode
    std::uint32_t player_list_page = 0;                     // 0..1000
    ReplayViewFlags replay_view;
    ControlState built_controls{};      // as built this frame, before submission
    ControlState submitted_controls{};  // as submitted this frame
    std::uint64_t last_preferences_save = 0;

    // Drawing.
    Camera game_camera;                 // for a 640 x 480 view
    Camera draw_camera;                 // the game camera scaled to the world backend
    std::optional<Camera> script_view;  // the session script's fixed camera
    SceneDrawStats draw_stats;
    ui::HudSnapshot hud_snapshot;           // this frame's, while the cockpit or observer overlay is drawn
    ui::HudSnapshot observer_hud_snapshot;  // the followed unit's cockpit in a cinematic replay
    // The message log's lines kept between the frames' HUD snapshots.
    ui::MessageLineCache message_lines;
    std::map<std::int32_t, CamouflageState> camouflage;  // by entity id
    // The wide layouts' canvases, W x 480 (W by the aspect preference), made
    // on first use and again when W changes: one presented full screen, one
    // (with a mask plane) as a full overlay.
    std::unique_ptr<ui::Canvas> wide_canvas;
    std::unique_ptr<ui::Canvas> wide_overlay_canvas;
    float brightness = 1.0f;
    std::optional<std::filesystem::path> snapshot;  // written after the next drawn frame

    // Traces and reports.
    std::uint64_t last_owner_trace = 0;
    std::uint64_t last_projectile_trace = 0;
    std::optional<RefuelTrace> refuel_trace;               // none until the first line
    std::map<std::uint32_t, std::uint64_t> packet_counts;  // by opcode
};

// The name of what the screen shows (a lobby screen's name, or "game").
std::string UiStateName(const GameScreen& screen);

// The free-flight camera is on: live observing or a replay.
inline bool ObserverMode(const GameScreen& screen) {
    return screen.free_flight->Active();
}

// A recording plays (the replay viewer started it).
inline bool ReplayPlaying(const GameScreen& screen) {
    return screen.replay->Player() != nullptr && screen.session->ReplayPlayback();
}

// The connection is in the game (Ready).
inline bool InGame(const GameScreen& screen) {
    return screen.session->ConnectionOf().GetState() == net::ConnectionState::Ready;
}

// Missiles, shells and the other shots the traces follow.
inline bool IsProjectileKind(std::int32_t kind) {
    return (kind >= 5 && kind <= 18) || kind == 22;
}

// The trace stream while it can be written.
inline std::ofstream* Trace(GameScreen& screen) {
    return screen.trace != nullptr && screen.trace->good() ? screen.trace : nullptr;
}

}  // namespace quarrix::client
