/*
 * Builds a game run's long-lived objects in a fixed order inside GameRun::Objects, each held by a
 * Part that reports its building and destruction to the platform's observer, then hands raw
 * pointers to all of them to the GameScreen that the frame handlers work on. GameRun wraps Objects
 * so that RunGame, tests and benchmarks can construct a run, step Frame until it returns false,
 * and call Finish for the closing outputs and the result code. Members of Objects are declared in
 * construction order, so a throw in the constructor destroys the Parts built so far in reverse
 * order. The destructor first wipes copied secrets and clears the session's callbacks that point
 * into objects destroyed before it.
 */
#include "app/game_run.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "app/entry.h"
#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/game_commands.h"
#include "app/game_screen.h"
#include "app/launcher.h"
#include "app/log.h"
#include "app/packet_trace.h"
#include "app/profile_settings.h"
#include "app/ranked_tasks.h"
#include "app/state_dump.h"
#include "audio/audio.h"
#include "base/frame_profiler.h"
#include "base/protected_text.h"
#include "base/secure_wipe.h"
#include "editor/map_editor.h"
#include "mods/mod_host.h"
#include "renderer/backend_factory.h"
#include "session/prediction_seam.h"
#include "ui/entry_screen_renderer.h"
#include "ui/hud.h"
#include "ui/presenter.h"

namespace quarrix::client {
namespace {

// ServerAddressText leaves this port out of the lobby's address text; any other port is appended
// after a colon.
constexpr std::uint32_t kDefaultPort = 2627;

// The user directory option, or the installation folder when that option is empty; creation errors
// go into a discarded error_code, so the path is returned even when the directories could not be
// created.
std::filesystem::path PlayerFolder(const GameOptions& options) {
    std::filesystem::path folder = options.user_dir.empty() ? InstallationFolder() : options.user_dir;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Gives the hud's panel and the wide panel the same scrollbar look, differing only in where the
// text and scrollbar sit; the scrollbar rectangle lies inside the right edge of the text
// rectangle, e.g. x 501..509 within 142..510 for the hud.
void PlaceMessagePanel(ui::MessagePanel& panel, const ui::Rect& text, const ui::Rect& scrollbar) {
    panel.rect = text;
    panel.scrollbar.rect = scrollbar;
    panel.scrollbar.frame_ramp = 1;
    panel.scrollbar.track_color = 14;
    panel.scrollbar.track_hover_color = 12;
    panel.scrollbar.thumb_color = 12;
    panel.scrollbar.thumb_hover_color = 11;
}

}  // namespace

// The parts of a run; named (not file-local) because GameRun::Objects holds them.
namespace game_run_parts {

// One object of the run: built once, destroyed with the run (or when a later
// step of the construction throws), and reported to the platform's observer
// both times.
template <typename T>
class Part {
public:
    // The platform is held by reference, so it must outlive the Part; in Objects it is the member
    // declared before every Part, so it is built before them and destroyed after them.
    Part(const GameRunPlatform& platform, const char* name) : platform_(platform), name_(name) {}
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    // An empty Part (never built, or not reached before a throw) reports nothing; otherwise the
    // object is destroyed first, and only then is the observer told false.
    ~Part() {
        if (!object_) return;
        object_.reset();
        if (platform_.observe) platform_.observe(name_, false);
    }

    // Constructs T from the arguments and adopts it, so the observer hears of the object only
    // after its constructor has succeeded.
    template <typename... Args>
    T& Build(Args&&... args) {
        return Adopt(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Used where a factory returns the object (the backends, the window, the frame timer); the
    // constructor checks null results itself where it needs to, as for the world and editor
    // backends.
    T& Adopt(std::unique_ptr<T> object) {
        object_ = std::move(object);
        if (platform_.observe) platform_.observe(name_, true);
        return *object_;
    }
    // Null when the Part was never built; the constructor relies on this to detect a failed
    // backend creation and to leave the screen's trace pointer null without a trace path.
    T* get() const { return object_.get(); }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }

private:
    const GameRunPlatform& platform_;
    const char* name_;
    std::unique_ptr<T> object_;
};

// The run's copy of the connect block; its password (a login ticket or the
// player's password) is wiped with it.
struct ConnectCopy {
    net::ConnectionSettings settings;
    // The GameScreen's connect pointer aims at this settings field, so the password stays readable
    // for the whole run and is wiped only when the copy is destroyed.
    ~ConnectCopy() { SecureWipe(settings.password); }
};

// Keeps a scene and its bitmap library in one Part, so both are built and destroyed together; the
// screen receives a pointer to the scene alone.
struct SceneRecord {
    Scene scene;
    assets::BitmapLibrary bitmaps;
};

}  // namespace game_run_parts
using game_run_parts::ConnectCopy;
using game_run_parts::Part;
using game_run_parts::SceneRecord;

// The objects in the order of construction; members are destroyed in the
// reverse order.
struct GameRun::Objects {
    Objects(const GameOptions& options, GameRunPlatform platform);
    ~Objects();

    // A reference: the caller's GameOptions must outlive the run, since Finish reads it again
    // after the last frame.
    const GameOptions& options;
    GameRunPlatform platform;

    Part<GameSession> session{platform, "session"};
    Part<ConnectCopy> connect{platform, "connect"};
    Part<DiscordPresence> presence{platform, "presence"};
    // Not a Part, so the observer is not told of it; it is computed after presence and before
    // mods, whose paths default to places under it.
    std::filesystem::path player_folder;
    Part<ModHost> mods{platform, "mods"};
    Part<ge::renderer::Backend> backend{platform, "backend"};
    Part<Audio> audio{platform, "audio"};
    Part<ClientPreferences> preferences{platform, "preferences"};
    Part<Targeting> targeting{platform, "targeting"};
    Part<GameWindow> window{platform, "window"};
    Part<UpdateMonitor> update_monitor{platform, "update_monitor"};
    Part<FrameTimer> frame_timer{platform, "frame_timer"};
    Part<ui::UiResources> ui_resources{platform, "ui_resources"};
    Part<ui::Canvas> main_canvas{platform, "main_canvas"};
    Part<ui::Canvas> overlay_canvas{platform, "overlay_canvas"};
    Part<ui::Canvas> help_canvas{platform, "help_canvas"};
    Part<ui::Presenter> presenter{platform, "presenter"};
    Part<ui::EntryScreenRenderer> entry_renderer{platform, "entry_renderer"};
    Part<ui::Hud> hud{platform, "hud"};
    Part<ui::MessagePanel> wide_message_panel{platform, "wide_message_panel"};
    Part<ui::EntryScreenRenderer> briefing_renderer_left{platform, "briefing_renderer_left"};
    Part<ui::EntryScreenRenderer> briefing_renderer_right{platform, "briefing_renderer_right"};
    Part<ge::renderer::Backend> world_backend{platform, "world_backend"};
    Part<ui::LobbyMenu> lobby{platform, "lobby"};
    Part<ui::BugReportDialog> bug_dialog{platform, "bug_dialog"};
    Part<ui::GameMenu> game_menu{platform, "game_menu"};
    Part<ui::HelpViewer> help{platform, "help"};
    Part<ui::CommandDialogue> command_dialogue{platform, "command_dialogue"};
    Part<ui::DiagnosticWidgets> diagnostics{platform, "diagnostics"};
    Part<Effects> effects{platform, "effects"};
    Part<ui::TacticalMap> tactical_map{platform, "tactical_map"};
    Part<SceneRenderer> world_renderer{platform, "world_renderer"};
    Part<SceneRenderer> main_renderer{platform, "main_renderer"};
    Part<SceneRecord> scene{platform, "scene"};
    Part<InputMapper> game_mapper{platform, "game_mapper"};
    Part<ChaseCamera> chase{platform, "chase_camera"};
    Part<InputMapper> targeting_mapper{platform, "targeting_mapper"};
    Part<InputMapper> list_mapper{platform, "list_mapper"};
    Part<ui::LoadSelect> load_select{platform, "load_select"};
    Part<ge::renderer::Backend> editor_backend{platform, "editor_backend"};
    Part<MapEditor> map_editor{platform, "map_editor"};
    Part<FreeFlightCamera> free_flight{platform, "free_flight"};
    Part<ObserverCamera> observer{platform, "observer"};
    Part<ReplayViewer> replay{platform, "replay"};
    Part<SessionScript> script{platform, "session_script"};
    Part<FrameProfiler> profiler{platform, "profiler"};
    Part<std::ofstream> trace{platform, "trace"};
    // Declared last, so it is destroyed first, while every object its pointers name still exists.
    GameScreen screen;
};

GameRun::Objects::Objects(const GameOptions& runOptions, GameRunPlatform runPlatform)
    : options(runOptions), platform(std::move(runPlatform)) {
    GameScreen& s = screen;
    s.options = &options;
    // The platform's clock when one is given, else the system steady clock; start_ns and the
    // elapsed times passed to ConnectToServer and the state dump are read through this.
    s.clock_ns = platform.clock_ns ? platform.clock_ns : std::function<std::int64_t()>(SteadyNowNanoseconds);

    // The session, the run's copy of the connect block, presence.
    session.Build(options.data_dir, platform.transport);
    session->SetPredictionFactory(MakePrediction);
    session->SetNoticeListener([](const std::string& text) { Log::Write(text); });
    connect.Build();
    // The run works on this copy, not on the options' connect block; ConnectCopy wipes its
    // password when the run ends.
    connect->settings = options.connect;
    presence.Build();
    player_folder = PlayerFolder(options);
    mods.Build(*session, options.data_dir);
    ModOptions modOptions;
    // Empty option values fall back to paths under the player folder: the extensions folder and
    // the network log file.
    modOptions.modsDir = options.mods_dir.empty() ? player_folder / "extensions" : options.mods_dir;
    modOptions.configPath = options.mods_config;
    modOptions.logPath = options.mods_log.empty() ? player_folder / "client-network.log" : options.mods_log;
    modOptions.sessionModId = options.session_mod;
    modOptions.relayPort = static_cast<std::uint32_t>(options.relay_port);
    modOptions.noMods = options.no_mods != 0;
    mods->Initialize(modOptions);

    backend.Adopt(ge::renderer::CreateBackend(options.renderer, static_cast<std::uint32_t>(options.width),
                                              static_cast<std::uint32_t>(options.height), options.warp != 0));
    audio.Build(options.data_dir, platform.audio_output ? platform.audio_output() : CreateAudioOutput());
    Audio& sound = *audio;
    // The preferences read and set the master volume through lambdas that capture the audio object
    // by reference; audio is declared before preferences, so it outlives them.
    preferences.Build(MasterVolumeControl{[&sound] { return sound.MasterVolume(); },
                                          [&sound](float volume) { sound.SetMasterVolume(volume); }},
                      player_folder / "client-preferences.txt", options.vsync != 0,
                      platform.storage != nullptr ? *platform.storage : TextStorage::Instance());
    targeting.Build();

    // --windowed and --fullscreen choose the mode of this run; the preferences
    // keep whatever mode the window ends up in.
    DisplaySetting wanted = preferences->settings.display;
    // -1 keeps the saved mode; 0 asks for mode 0 and any other value for mode 2, e.g. a fullscreen
    // option of 1 gives mode 2.
    if (options.fullscreen != -1) wanted.mode = options.fullscreen == 0 ? 0 : 2;
    const bool legacy = options.legacy_present != 0 || preferences->settings.legacy_present;
    window.Adopt(GameWindow::Create(*backend, L"Quarrix", options.hidden != 0, false, legacy));
    if (platform.joystick_driver) window->UseJoystickDriver(platform.joystick_driver());
    ApplyShellIdentity(*window);
    update_monitor.Build(LauncherFolder());
    // A hidden window leaves the saved display preference untouched; a shown one overwrites it
    // with the mode actually reached, and a failure to reach the wanted mode becomes a session
    // notice, not an exception.
    if (options.hidden == 0) {
        window->ApplyDisplaySetting(wanted);
        preferences->settings.display = window->CurrentDisplaySetting();
        if (const std::string error = window->TakeDisplayError(); !error.empty()) session->AddNotice(error);
    }
    s.last_display = window->CurrentDisplaySetting();

    frame_timer.Adopt(std::make_unique<FrameTimer>(FrameTimer::Create()));
    ui_resources.Build(options.data_dir);
    main_canvas.Build(ui_resources->Palette(), ui::kInterfaceWidth, ui::kInterfaceHeight, false);
    overlay_canvas.Build(ui_resources->Palette(), ui::kInterfaceWidth, ui::kInterfaceHeight, true);
    help_canvas.Build(ui_resources->Palette(), ui::kInterfaceWidth, ui::kInterfaceHeight, false);
    presenter.Build(*backend);
    entry_renderer.Build(*backend, *ui_resources);
    hud.Build();
    PlaceMessagePanel(hud->Panel(), {142, 358, 510, 458}, {501, 361, 509, 455});
    wide_message_panel.Build();
    // The replay's message log sits between the observer's rosters and the
    // replay controls, clear of the followed unit's panel along the bottom.
    PlaceMessagePanel(*wide_message_panel, {16, 262, 624, 332}, {615, 264, 623, 330});
    briefing_renderer_left.Build(*backend, *ui_resources);
    briefing_renderer_right.Build(*backend, *ui_resources);

    const ClientSettings& settings = preferences->settings;
    // Render resolution 2 asks VirtualResolution for a size by aspect mode; any other value
    // renders the world at the back buffer's size.
    s.viewport = ui::ComputeViewport(backend->TargetWidth(), backend->TargetHeight(), settings.aspect_ratio);
    s.world_size =
        settings.render_resolution == 2
            ? VirtualResolution(static_cast<int>(backend->TargetWidth()), static_cast<int>(backend->TargetHeight()), 2,
                                settings.aspect_ratio)
            : RenderSize{static_cast<int>(backend->TargetWidth()), static_cast<int>(backend->TargetHeight())};
    // A second render target at the world size; a null result throws with the backend's last error
    // text, and the Parts built so far are destroyed in reverse order.
    world_backend.Adopt(backend->CreateCompatible(static_cast<std::uint32_t>(s.world_size.width),
                                                  static_cast<std::uint32_t>(s.world_size.height)));
    if (!world_backend.get()) throw std::runtime_error(backend->LastError());

    lobby.Build(*ui_resources, ServerAddressText(connect->settings.host, connect->settings.port),
                connect->settings.handle);
    lobby->pages.SetAccessToken(options.launcher_token);
    lobby->replaysFolder = player_folder / "Replays";
    bug_dialog.Build();
    game_menu.Build();
    // Both start equal, from the saved preferences; Finish applies menu_settings to the
    // preferences when the game menu is still open.
    s.menu_settings = preferences->ToSettings();
    s.applied_settings = s.menu_settings;
    help.Build();
    ui::LoadHelpTopics(*help, options.data_dir);

    // Key bindings come from the keymaps option or, when it is empty, the data directory; the
    // command dialogue and all three mappers read this same folder.
    s.keymaps_folder = options.keymaps_dir.empty() ? options.data_dir : options.keymaps_dir;
    command_dialogue.Build();
    ui::ReloadKeyBindings(*command_dialogue, s.keymaps_folder, options.spawn_unit);
    diagnostics.Build();
    diagnostics->Register(*command_dialogue);
    ui::DiagnosticWidgets& graphs = *diagnostics;
    // The graphs are captured by reference; diagnostics is destroyed before the session, which is
    // declared earlier, so ~Objects removes these handlers first.
    session->ConnectionOf().SetDiagnosticHandler(
        [&graphs](const net::DiagnosticEvent& event) { graphs.OnDiagnosticEvent(event); });
    session->SetSampleSink([&graphs](float value, std::uint64_t time) { graphs.AddCorrectionSample(value, time); });

    effects.Build(world_backend.get(), audio.get(), options.data_dir);
    Effects& fx = *effects;
    tactical_map.Build();

    world_renderer.Build(world_backend.get());
    main_renderer.Build(backend.get());
    scene.Build();

    game_mapper.Build();
    // The game mapper loads its keymaps with 0 where the targeting and list mappers pass the spawn
    // unit option.
    game_mapper->LoadKeymaps(s.keymaps_folder, 0);
    chase.Build();
    targeting_mapper.Build();
    targeting_mapper->LoadKeymaps(s.keymaps_folder, options.spawn_unit);
    list_mapper.Build();
    list_mapper->LoadKeymaps(s.keymaps_folder, options.spawn_unit);
    load_select.Build();

    // Both scene renderers start with the saved texture filtering and shading switches.
    for (SceneRenderer* renderer : {world_renderer.get(), main_renderer.get()}) {
        renderer->texture_filter = static_cast<std::uint32_t>(settings.texture_filtering);
        renderer->SetShadingSwitches(settings.static_lighting, settings.palette_shading, settings.dynamic_lighting,
                                     settings.anisotropy);
    }
    game_mapper->mouseControl = settings.mouse_control;

    // The run starts in lobby mode 1 with the team and spawn unit from the options; spawn_pending
    // is set only when the options mark the spawn unit as set.
    s.lobby_mode = 1;
    s.requested_team = options.team;
    s.spawn_unit = options.spawn_unit;
    s.spawn_pending = options.spawn_set != 0;
    s.previous_frame_time = 1;

    // The editor gets its own target at the world size, checked for null the same way as the world
    // backend.
    editor_backend.Adopt(backend->CreateCompatible(static_cast<std::uint32_t>(s.world_size.width),
                                                   static_cast<std::uint32_t>(s.world_size.height)));
    if (!editor_backend.get()) throw std::runtime_error(backend->LastError());
    map_editor.Build(*editor_backend, options.data_dir, player_folder);

    free_flight.Build();
    observer.Build();
    ui::LobbyMenu& menu = *lobby;
    // The replay's hooks reset the effects and start the lobby's replay asset check; both objects
    // are captured by reference and declared before replay, so they outlive it.
    replay.Build(*session, *targeting, *free_flight,
                 ReplayViewer::FrameHooks{[&fx] { fx.Reset(); }, [&menu] { menu.EnterReplayAssetCheck(); }});

    script.Build();
    script->entries = LoadSessionScript(options.session_script_path);

    // Taken late in construction, so the elapsed times passed to ConnectToServer below and written
    // by Finish count from here.
    s.start_ns = s.clock_ns();
    profiler.Build();
    // Profiling runs only with a profile path: negative delay and duration options are clamped to
    // 0, a hidden window passes no presentation identity, and a missing GPU profile source or a
    // failed open throws and ends the construction.
    if (!options.profile_path.empty()) {
        // Frame profiles read the Direct3D 11 device's timestamp queries.
        CreateParentDirectories(options.profile_path);
        std::unique_ptr<ProfileGpu> gpu = backend->CreateProfileGpu();
        if (gpu == nullptr) throw std::runtime_error(ProtectedTextString(234));
        const void* presentation = options.hidden != 0 ? nullptr : gpu->Identity();
        ProfileSettings settings;
        settings.enabled = true;
        settings.delay_ms = static_cast<std::uint32_t>(std::max(options.profile_delay_ms, 0));
        settings.duration_seconds = static_cast<std::uint32_t>(std::max(options.profile_seconds, 0));
        const std::string settingsText =
            ProfileSettingsText(options, *preferences, s.world_size, window->PresentationModeName());
        if (!profiler->Open(options.profile_path, std::move(gpu), presentation, settings,
                            static_cast<std::uint32_t>(options.width), static_cast<std::uint32_t>(options.height),
                            settingsText)) {
            throw std::runtime_error(ProtectedTextString(235));
        }
        FrameProfiler::SetActive(profiler.get());
        s.profiler = profiler.get();
    }
    s.game_camera = Camera{};

    // The trace file is truncated on open and imbued with the classic locale, so its numbers do
    // not follow the system locale; a file that fails to open throws.
    if (!options.trace_path.empty()) {
        CreateParentDirectories(options.trace_path);
        trace.Build(options.trace_path, std::ios::out | std::ios::trunc);
        trace->imbue(std::locale::classic());
        if (!trace->is_open()) throw std::runtime_error(ProtectedTextString(242));
    }

    // The handlers' view of the run.
    s.replay = replay.get();
    s.session = session.get();
    s.connect = &connect->settings;
    s.presence = presence.get();
    s.player_folder = player_folder;
    s.mods = mods.get();
    s.backend = backend.get();
    s.audio = audio.get();
    s.preferences = preferences.get();
    s.targeting = targeting.get();
    s.window = window.get();
    s.update_monitor = update_monitor.get();
    s.frame_timer = frame_timer.get();
    s.ui_resources = ui_resources.get();
    s.main_canvas = main_canvas.get();
    s.overlay_canvas = overlay_canvas.get();
    s.help_canvas = help_canvas.get();
    s.presenter = presenter.get();
    s.entry_renderer = entry_renderer.get();
    s.briefing_renderers[0] = briefing_renderer_left.get();
    s.briefing_renderers[1] = briefing_renderer_right.get();
    s.hud = hud.get();
    s.wide_message_panel = wide_message_panel.get();
    s.world_backend = world_backend.get();
    s.lobby = lobby.get();
    s.bug_dialog = bug_dialog.get();
    s.game_menu = game_menu.get();
    s.help = help.get();
    s.command_dialogue = command_dialogue.get();
    s.diagnostics = diagnostics.get();
    s.effects = effects.get();
    s.tactical_map = tactical_map.get();
    s.world_renderer = world_renderer.get();
    s.main_renderer = main_renderer.get();
    s.scene = &scene->scene;
    s.game_mapper = game_mapper.get();
    s.chase = chase.get();
    s.targeting_mapper = targeting_mapper.get();
    s.list_mapper = list_mapper.get();
    s.load_select = load_select.get();
    s.editor_backend = editor_backend.get();
    s.map_editor = map_editor.get();
    s.free_flight = free_flight.get();
    s.observer = observer.get();
    s.script = script.get();
    s.trace = trace.get();

    // The commands and the packet callback are given the whole screen, so they are set up only
    // after every pointer above is filled in.
    RegisterGameCommands(s);
    s.ranked_tasks = MakeRankedTasks(ServiceRankedWebRequests(clan::ServiceSettings{}));
    s.launcher_token = options.launcher_token;

    InstallPacketCallback(s);
    if (!options.replay_path.empty()) replay->Open(options.replay_path);
    // auto_connect wins over server_from_connect_ini, and the second argument is true only for the
    // latter; with neither set, no connection is attempted here.
    if (options.auto_connect != 0) {
        ConnectToServer(s, false, ElapsedMsBetween(s.start_ns, s.clock_ns()));
    } else if (options.server_from_connect_ini != 0) {
        ConnectToServer(s, true, ElapsedMsBetween(s.start_ns, s.clock_ns()));
    }
}

// Runs before any member is destroyed, so the session and the screen are still whole here.
GameRun::Objects::~Objects() {
    // Secrets the frame copied: a ranked move's return target.
    if (screen.ranked.pending_target) SecureWipe(screen.ranked.pending_target->password);
    SecureWipe(screen.launcher_token);
    // The session holds callbacks into objects destroyed before it.
    if (GameSession* game = session.get()) {
        game->SetPacketCallback({});
        game->SetPacketObserver({});
        game->SetSampleSink({});
        game->SetNoticeListener({});
        game->ConnectionOf().SetDiagnosticHandler({});
    }
}

GameRun::GameRun(const GameOptions& options, GameRunPlatform platform)
    : objects_(std::make_unique<Objects>(options, std::move(platform))) {}

GameRun::~GameRun() = default;

GameScreen& GameRun::Screen() {
    return objects_->screen;
}

bool GameRun::Frame() {
    return RunFrame(objects_->screen);
}

// Called once after the last Frame; the profiler is ended before the extra frame drawn for the
// screenshot, and the state dump is written before the session is reset.
int GameRun::Finish() {
    GameScreen& s = objects_->screen;
    const GameOptions& options = objects_->options;
    objects_->profiler->End("session_end");
    if (!options.screenshot_path.empty()) {
        DrawFrame(s);
        WriteFramePicture(*s.backend, options.screenshot_path);
    }
    WriteStateDump(s, options.report_path, ElapsedMsBetween(s.start_ns, s.clock_ns()));
    // A game menu still open at the end is closed and its working settings are applied to the
    // preferences.
    if (s.game_menu->IsOpen()) {
        s.game_menu->Close();
        s.preferences->ApplySettings(s.menu_settings);
    }
    // Read before the session is reset, since the result code depends on the connection's final
    // state.
    const net::ConnectionState state = s.session->ConnectionOf().GetState();

    std::string summary = ProtectedTextString(286);
    summary += std::to_string(s.frame_counter);
    summary += ProtectedTextString(287);
    summary += std::to_string(s.session->Counters().spawns);
    summary += ProtectedTextString(288);
    summary += std::to_string(s.session->Counters().deaths);
    summary += ProtectedTextString(289);
    summary += std::to_string(s.session->World().Entities().size());
    summary += ProtectedTextString(290);
    WriteStandardOutput(summary);

    s.session->Reset();
    s.window->ConfineCursor(false);
    // A requested relaunch takes precedence over the connection's outcome; otherwise a Failed
    // state gives the failure code and any other state success.
    if (s.relaunch) return kRunRelaunch;
    return state == net::ConnectionState::Failed ? kExitFailure : kExitSuccess;
}

// joystick_driver, observe and clock_ns stay empty, so the window uses its own joystick source,
// nothing is observed and the system steady clock is used.
GameRunPlatform GameRunPlatform::Program() {
    GameRunPlatform platform;
    platform.transport = net::MakeNativeTransport;
    platform.audio_output = CreateAudioOutput;
    platform.storage = &TextStorage::Instance();
    return platform;
}

// E.g. host h with port 2627 gives "h", and with port 2700 gives "h:2700".
std::string ServerAddressText(const std::string& host, std::uint32_t port) {
    return port == kDefaultPort ? host : host + ":" + std::to_string(port);
}

int RunGame(const GameOptions& options) {
    return RunGame(options, GameRunPlatform::Program());
}

// The run is a local, so its objects are torn down when Finish returns or when a frame or Finish
// throws; a throw in the constructor has already destroyed what was built.
int RunGame(const GameOptions& options, GameRunPlatform platform) {
    GameRun run(options, std::move(platform));
    FrameLoop loop([&run] { return run.Frame(); });
    loop.Run();
    return run.Finish();
}

}  // namespace quarrix::client
