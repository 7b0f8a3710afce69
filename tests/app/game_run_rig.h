#pragma once
// A game run of the real client objects on the demo data, drawing into the
// recording backend and talking to the test game server over the scripted
// transport; the test steps the frames and the server in turn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "app/game_screen.h"
#include "renderer/backend_factory.h"
#include "support/scripted_transport.h"
#include "support/temp_dir.h"
#include "support/test_game_server.h"
#include "support/test_match.h"

namespace quarrix::test {

std::filesystem::path GameRunDemoData();

// Makes the recording backend the "d3d11" and "d3d9" renderers while it lives.
class RecordingRenderers {
public:
    RecordingRenderers();
    ~RecordingRenderers();

private:
    ge::renderer::BackendMaker saved_d3d11_;
    ge::renderer::BackendMaker saved_d3d9_;
};

// Options of a hidden run on the demo data with the player folder in `folder`.
client::GameOptions RigOptions(const std::filesystem::path& folder);

class GameRunRig {
public:
    // With a match, the server spawns the client's tank once it is in the
    // game, or with spawnOnRequest once the client asks for a team and a spawn;
    // the remotes are other players' vehicles the match drives beside it; with
    // combat the match plays combat (test_match_combat.h).
    explicit GameRunRig(bool match = true, GameServerScript script = {}, bool spawnOnRequest = false,
                        std::vector<RemoteVehicle> remotes = {}, bool combat = false);
    ~GameRunRig();

    // Builds the run from the options (connecting at once to the server).
    client::GameRun& Start();
    // Before Start: the run reads a clock of its own that stands still
    // within a frame and moves on by frameNs before each one (AdvanceClock),
    // so a frame simulates the same time however long it takes.
    void UseFixedClock(std::int64_t frameNs);
    // The fixed clock's step before a frame; nothing on the real clock. Step
    // calls it; a caller that runs Frame itself calls it first.
    void AdvanceClock();
    // One frame of the client, then the server at the same time; false when
    // the frame ended the run.
    bool Step();
    // Steps until done or the run ends; true when done.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 2000);
    bool StepUntilInGameWithTank(int maxFrames = 2000);

    client::GameScreen& Screen() { return run->Screen(); }
    // The connection's state and error, the own vehicle and the lobby mode.
    std::string Describe();

    RecordingRenderers renderers;
    TempDir folder;
    std::shared_ptr<TransportScript> transport;
    TestGameServer server;
    std::unique_ptr<TestMatch> match;
    client::GameOptions options;
    client::GameRunPlatform platform;
    std::vector<std::string> observed;  // "name+" when built, "name-" when destroyed
    std::unique_ptr<client::GameRun> run;

private:
    std::int64_t fixed_frame_ns_ = 0;  // 0: the real clock
    std::int64_t fixed_clock_ns_ = 1'000'000'000;
};

}  // namespace quarrix::test
