#pragma once
// The launcher ("Quarrix.exe"): whether it started the client, where it is
// installed, and starting programs through it.
//
// Installation layout:   ROOT/Quarrix.exe
//                        ROOT/versions/<version>/QuarrixClient.exe

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "base/command_line.h"

namespace quarrix::client {

class GameWindow;

inline constexpr const char* kLauncherVariable = "QUARRIX_LAUNCHER";
inline constexpr const char* kNewLauncherVariable = "QUARRIX3_LAUNCHER";
inline constexpr const char* kLauncherFileName = "Quarrix.exe";

// The folder that holds the running executable; computed once per process.
std::filesystem::path InstallationFolder();

// Either launcher variable exists in the environment (values are not read).
bool LaunchedByLauncher();

// The launcher's root folder for a client installed in `folder`, or empty.
std::filesystem::path FindRootLauncher(const std::filesystem::path& folder);

// The launcher's root folder; empty when QUARRIX3_LAUNCHER exists or the client
// is not inside a launcher's layout.
std::filesystem::path LauncherFolder();

// The taskbar identity that makes the shell relaunch the game through the
// launcher installed at root: application id "Quarrix.Game", the launcher's
// path and the display name "Quarrix". None without a launcher folder.
struct ShellIdentity {
    std::wstring app_id;
    std::wstring executable_path;
    std::wstring display_name;

    bool operator==(const ShellIdentity&) const = default;
};
std::optional<ShellIdentity> ShellIdentityFor(const std::filesystem::path& launcher_root);

// Gives the game window the launcher's identity when there is a launcher folder.
void ApplyShellIdentity(GameWindow& window);

// Starts the launcher with the arguments when the client was started directly.
bool HandOffToLauncher(const std::vector<NativeString>& arguments);
// Starts the launcher with the arguments; true when it started.
bool RelaunchThroughLauncher(const std::vector<NativeString>& arguments);

// The Windows command-line quoting the launcher hand-off and relaunch use.
using quarrix::BuildCommandLine;
using quarrix::QuoteArgument;

}  // namespace quarrix::client
