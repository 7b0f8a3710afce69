/*
 * Runs the real client game loop in tests against a scripted server. RecordingRenderers swaps the
 * recording backend in for both renderer kinds for as long as it lives. GameRunRig builds the
 * transport, the scripted server, an optional match and the run's options and platform hooks, in
 * that order. Start then builds the run. Each Step advances the optional fixed clock, runs one
 * client frame and pumps the server and match at the frame's time.
 */
#include "game_run_rig.h"

#include <utility>

#include "support/process.h"
#include "support/recording_audio_output.h"
#include "support/recording_backend.h"

namespace quarrix::test {
namespace {

// The backend takes the requested logical width and height.
ge::renderer::BackendStart MakeRecordingBackend(const ge::renderer::BackendRequest& request) {
    return {std::make_unique<RecordingBackend>(request.logical_width, request.logical_height), true};
}

}  // namespace

std::filesystem::path GameRunDemoData() {
    return (HelperProgram("app_game_run_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

// Keeps the makers that RegisterBackendMaker returns so the destructor can register them again.
RecordingRenderers::RecordingRenderers()
    : saved_d3d11_(ge::renderer::RegisterBackendMaker(ge::renderer::BackendKind::D3d11, MakeRecordingBackend)),
      saved_d3d9_(ge::renderer::RegisterBackendMaker(ge::renderer::BackendKind::D3d9, MakeRecordingBackend)) {}

RecordingRenderers::~RecordingRenderers() {
    ge::renderer::RegisterBackendMaker(ge::renderer::BackendKind::D3d11, saved_d3d11_);
    ge::renderer::RegisterBackendMaker(ge::renderer::BackendKind::D3d9, saved_d3d9_);
}

client::GameOptions RigOptions(const std::filesystem::path& folder) {
    client::GameOptions options;
    options.data_dir = GameRunDemoData();
    options.user_dir = folder;
    options.hidden = 1;
    options.width = 640;
    options.height = 480;
    // The scripted server here speaks no relay (which needs real sockets):
    // the run plays without the built-in session provider. The client
    // program plays through it in game_run_win32_test.cpp.
    options.no_mods = 1;
    return options;
}

// Members initialise in declaration order, so folder and transport exist before server and options
// use them.
GameRunRig::GameRunRig(bool withMatch, GameServerScript script, bool spawnOnRequest, std::vector<RemoteVehicle> remotes,
                       bool combat)
    : transport(std::make_shared<TransportScript>()),
      server(MakeScriptedLink(transport), std::move(script)),
      options(RigOptions(folder.Path())) {
    if (withMatch) {
        MatchSetup setup{GameRunDemoData()};
        setup.spawn_on_request = spawnOnRequest;
        setup.remotes = std::move(remotes);
        setup.combat = combat;
        // The match pumps alongside the server in Step.
        match = std::make_unique<TestMatch>(server, setup);
    }
    options.connect = server.ClientSettings();
    options.connect.handle = "Tester";
    // The server here answers only between frames, so nothing arrives while
    // a frame loads the world (slow under a loaded sanitizer build).
    options.connect.receive_timeout_ms = 600000;
    options.auto_connect = 1;
    platform.transport = MakeScriptedTransportFactory(transport);
    platform.audio_output = [] { return std::make_unique<RecordingAudioOutput>(); };
    // Records each platform object as its name plus "+" when built or "-" when destroyed.
    platform.observe = [this](std::string_view name, bool built) {
        observed.push_back(std::string(name) + (built ? "+" : "-"));
    };
}

GameRunRig::~GameRunRig() {
    // Destroys the run first, so its teardown can still report through platform.observe into
    // observed.
    run.reset();
}

client::GameRun& GameRunRig::Start() {
    run = std::make_unique<client::GameRun>(options, platform);
    // Turns frame pacing off so frames run back to back.
    run->Screen().pacing_enabled = false;
    return *run;
}

void GameRunRig::UseFixedClock(std::int64_t frameNs) {
    fixed_frame_ns_ = frameNs;
    // The lambda captures this, so the clock reads the rig's current value. For example, with
    // frameNs of 16'000'000, the first Step sees 1'016'000'000.
    platform.clock_ns = [this] { return fixed_clock_ns_; };
}

void GameRunRig::AdvanceClock() {
    fixed_clock_ns_ += fixed_frame_ns_;
}

bool GameRunRig::Step() {
    AdvanceClock();
    const bool more = run->Frame();
    // The server pumps after the frame, at the screen's time, so replies arrive only between
    // frames.
    const std::uint64_t now = run->Screen().now;
    server.Pump(now);
    if (match) match->Pump(now);
    return more;
}

bool GameRunRig::StepUntil(const std::function<bool()>& done, int maxFrames) {
    // Checks done before every frame, so a condition already met runs no frame at all.
    for (int frame = 0; frame < maxFrames && !done(); ++frame) {
        if (!Step()) break;
    }
    // Evaluated again, so a run that ended or hit maxFrames still reports whether done now holds.
    return done();
}

std::string GameRunRig::Describe() {
    const client::GameSession& session = *Screen().session;
    return "state " + std::to_string(static_cast<int>(session.ConnectionOf().GetState())) + " (" +
           session.ConnectionOf().LastError() + "), own vehicle " + std::to_string(session.OwnVehicleId()) +
           ", lobby mode " + std::to_string(Screen().lobby_mode) + ", frame " +
           std::to_string(Screen().frame_counter) + " at " + std::to_string(Screen().now) + " ms";
}

bool GameRunRig::StepUntilInGameWithTank(int maxFrames) {
    return StepUntil(
        [&] {
            const client::GameSession& session = *Screen().session;
            // The rig counts as in the game when the connection is Ready, the own vehicle id is
            // non-zero and lobby_mode is 0.
            return session.ConnectionOf().GetState() == client::net::ConnectionState::Ready &&
                   session.OwnVehicleId() != 0 && Screen().lobby_mode == 0;
        },
        maxFrames);
}

}  // namespace quarrix::test
