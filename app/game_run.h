#pragma once
// The multiplayer and replay mode of the client: RunGame builds every
// long-lived object of a game run in a fixed order, calls the frame
// (app/frame.h) until it returns false, writes the outputs the options ask
// for (screenshot, state dump, summary) and tears the run down in the reverse
// order of construction, also when a step throws.
//
// GameRun is that run as an object, for RunGame and for the tests and
// benchmarks that step its frames themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/options.h"
#include "app/text_storage.h"
#include "audio/audio_output.h"
#include "display/joystick.h"
#include "net/transport.h"

namespace quarrix::client {

// What a run takes from the system, replaceable by tests.
struct GameRunPlatform {
    net::TransportFactory transport;  // the game connection's sockets
    std::function<std::unique_ptr<AudioOutput>()> audio_output;
    TextStorage* storage = nullptr;  // the player's files
    // The joystick's device source in place of the window's own; may be
    // empty.
    std::function<std::unique_ptr<JoystickDriver>()> joystick_driver;
    // Told of each object of the run as it is built (true) and destroyed
    // (false), by a short name; may be empty.
    std::function<void(std::string_view object, bool built)> observe;
    // The run's steady clock in nanoseconds (the run's start, each frame's
    // `now` and its pacing base); empty: the system's steady clock. A
    // benchmark steps a run on a fixed clock of its own, without pacing.
    std::function<std::int64_t()> clock_ns;

    // Sockets, sound output and files of the system.
    static GameRunPlatform Program();
};

struct GameScreen;

class GameRun {
public:
    // Builds the run's objects; what was built is destroyed again when a step
    // throws, and the exception passes on.
    GameRun(const GameOptions& options, GameRunPlatform platform);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // One frame; false when the run is to end.
    bool Frame();
    // After the last frame: the profile, the final screenshot and state dump,
    // the summary on standard output, the session reset; the result code.
    int Finish();

    GameScreen& Screen();

    struct Objects;

private:
    std::unique_ptr<Objects> objects_;
};

// The server address as the lobby shows it: the host, and ":" and the port
// unless it is the default 2627.
std::string ServerAddressText(const std::string& host, std::uint32_t port);

// Runs one game: 0 when it ended normally, 1 when the connection ended in
// failure, 3 to ask for a relaunch through the launcher.
int RunGame(const GameOptions& options);
int RunGame(const GameOptions& options, GameRunPlatform platform);

}  // namespace quarrix::client
