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

// Quoting that the Windows command-line splitting rules read back as the same
// argument; an empty argument becomes "".
template <typename Char>
std::basic_string<Char> QuoteArgument(std::basic_string_view<Char> argument) {
    bool needsQuotes = argument.empty();
    for (Char c : argument) {
        if (c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') || c == Char('"')) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes) return std::basic_string<Char>(argument);
    std::basic_string<Char> quoted(1, Char('"'));
    std::size_t backslashes = 0;
    for (Char c : argument) {
        if (c == Char('\\')) {
            ++backslashes;
        } else if (c == Char('"')) {
            quoted.append(2 * backslashes + 1, Char('\\'));
            quoted.push_back(c);
            backslashes = 0;
        } else {
            quoted.append(backslashes, Char('\\'));
            quoted.push_back(c);
            backslashes = 0;
        }
    }
    quoted.append(2 * backslashes, Char('\\'));
    quoted.push_back(Char('"'));
    return quoted;
}

// "\"PROGRAM\"" then " " and the quoted form of each argument.
template <typename Char>
std::basic_string<Char> BuildCommandLine(std::basic_string_view<Char> program,
                                         const std::vector<std::basic_string<Char>>& arguments) {
    std::basic_string<Char> line(1, Char('"'));
    line.append(program);
    line.push_back(Char('"'));
    for (const auto& argument : arguments) {
        line.push_back(Char(' '));
        line.append(QuoteArgument(std::basic_string_view<Char>(argument)));
    }
    return line;
}

}  // namespace quarrix::client
