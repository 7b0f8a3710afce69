#pragma once
// The mod host: loads the native DLL mods of one client process through the
// versioned C interface of mods/mod_api.h, gives each its table of host
// entries and connects their callbacks to the game session and its
// connection. The built-in relay provider is loaded the same way, from a
// query function inside the client, and is the default session provider.
//
// The game run owns one ModHost, built after the session and the player
// folder; Initialize runs at once with the options, and the destructor runs
// before the session's connection closes. Game thread only: the host records
// the thread that built it and refuses host entries from any other.
//
// Mods are configured in a host INI (--mods-config):
//
//   [session]
//   provider = <id>             ; the session provider; empty for none
//   [extensions]
//   <id> = true                 ; or false; loaded in ascending id order
//   [mod.<id>]
//   <key> = <value>             ; the mod's own settings (ReadSetting)
//
// and each lives in <mods folder>/<id>/ with a "mod.ini":
//
//   [mod]
//   id = <id>  api = 3  build = <the SDK build id>  version = <1..64 bytes>
//   dll = <file name>.dll
//
// Everything the host and its mods say goes to the mod log, one line each:
// "[<host time>][<mod id or host>][<error|warning|info>] <text>", also copied
// to the standard error stream (which the client log takes over).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "display/platform_input.h"
#include "mods/mod_library.h"

namespace quarrix::client {

class GameSession;
namespace ui {
class Canvas;
class UiResources;
}  // namespace ui

struct ModOptions {
    std::filesystem::path modsDir;     // --mods-dir; the game run's default: "extensions" in the player folder
    std::filesystem::path configPath;  // --mods-config; empty: no host INI
    std::filesystem::path logPath;     // --mods-log; the game run's default: "client-network.log" there
    std::string sessionModId;          // --session-mod; empty: the host INI's choice
    std::uint32_t relayPort = 0;       // --relay-port; 0: the provider's own setting
    bool noMods = false;               // --no-mods
};

// What the session provider may retune of the input mapper's tilt handling;
// reset at each session start and end.
struct ServerInputTuning {
    float scale = 1.0f;                 // every vehicle kind but the Scout, 0.1..5
    float scout_scale = 1.0f;           // the Scout (unit kind 1), 0.1..5
    float second_scale = 1.0f;          // 0.1..5
    float limit = 0.0f;                 // 0..95
    float horizontal_smoothing = 0.0f;  // 0..95

    friend bool operator==(const ServerInputTuning&, const ServerInputTuning&) = default;
};
static_assert(sizeof(ServerInputTuning) == 20, "the server input tuning is five floats");

class ModHost {
public:
    struct Impl;

    // Records the calling thread as the game thread; loads nothing. Without
    // a loader the operating system's loads the DLLs.
    ModHost(GameSession& session, std::filesystem::path dataFolder, std::shared_ptr<ModLoader> loader = nullptr);
    // Shuts the mods down (last to first) and frees them.
    ~ModHost();
    ModHost(const ModHost&) = delete;
    ModHost& operator=(const ModHost&) = delete;

    // Reads the host INI, loads every enabled mod and attaches the hooks when
    // one is active. Once per process: a second call throws std::logic_error
    // "Extensions are initialized once per client process". A mod that fails
    // to load is logged and skipped; what fails the whole call (an
    // unopenable mod log, a bad host INI, a relay port above 65535, an
    // unavailable session provider) shuts the host down and rethrows.
    void Initialize(const ModOptions& options);

    // --- Per frame, from the game loop ---------------------------------------
    // The input phase: the input mapper's server tuning.
    void GetServerInputTuning(ServerInputTuning& out) const;
    // Whether game input is active (no menu, dialog or screen holds it); a
    // change to inactive tells the mods that focus was lost.
    void SetInputActive(bool active, std::uint64_t time);
    // One window input event, the pointer in interface canvas coordinates.
    // True when a mod consumed a key press, wheel or motion while game input
    // is active: the game then does not see it.
    bool DeliverInput(const PlatformInput& event, bool inputActive, std::uint64_t time);
    // The actions phase: the current target entity (0 = none).
    void SetTarget(std::uint32_t entityId);
    // An active mod draws an overlay: the game loop then clears the overlay
    // canvas to index 0, calls DrawOverlay and shows the canvas over the 4:3
    // content area.
    bool HasOverlay() const;
    void DrawOverlay(ui::Canvas& canvas, ui::UiResources& resources, bool inputActive, std::uint32_t targetId,
                     std::uint64_t time);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarrix::client
