#pragma once
// Start-up after the process is prepared (launcher hand-off done, COM up):
// options, log, help, mode choice, the chosen mode, the exit code.

#include <string>
#include <vector>

#include "app/options.h"
#include "app/platform.h"

namespace quarrix::client {

// Exit codes of the process.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitComFailed = 2;
// RunGame's request for a relaunch; never an exit code.
inline constexpr int kRunRelaunch = 3;

// Runs the client with the arguments after the program name. Every standard
// exception that escapes becomes the fatal-error report and exit code 1.
// Secrets among the arguments are wiped before it returns.
int RunClient(std::vector<NativeString>& arguments);

// Steps of RunClient, exposed for tests.
void PrepareGameRun(CommandLineOptions& options);
void CheckViewerOptions(const CommandLineOptions& options);
void ReportFatalError(const char* message);
// Writes the text to standard output (the log when one was started) at once.
void WriteStandardOutput(const std::string& text);
std::vector<NativeString> RelaunchArguments(const std::vector<NativeString>& arguments);

}  // namespace quarrix::client
