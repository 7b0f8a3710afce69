#pragma once
// The launcher ("Quarrix.exe"): whether it started the client, where it is
// installed, and starting programs through it.
//
// Installation layout:   ROOT/Quarrix.exe
//                        ROOT/versions/<version>/QuarrixClient.exe

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "base/command_line.h"

namespace quarrix::client {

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

// Starts the launcher with the arguments when the client was started directly.
bool HandOffToLauncher(const std::vector<NativeString>& arguments);
// Starts the launcher with the arguments; true when it started.
bool RelaunchThroughLauncher(const std::vector<NativeString>& arguments);

// The Windows command-line quoting the launcher hand-off and relaunch use.
using quarrix::BuildCommandLine;
using quarrix::QuoteArgument;

}  // namespace quarrix::client
