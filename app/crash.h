#pragma once
// Crash handling: on a processor fault, an exception nothing caught, or an
// abort, the first crash route to arrive writes a process dump into the crash
// folder, logs one "Crashed:" line and, under the launcher, shows a message box.
// Dumps are named QuarrixClient-<version>-<yyyymmdd-hhmmss>.dmp.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarrix::client {

// "QuarrixClient-" version ("dev" when empty) "-" stamp ".dmp".
std::string CrashDumpFileName(std::string_view version, std::string_view utcStamp);

// Keeps the newest `keep` dumps (by name order) of the folder; other files stay.
void PruneCrashDumps(const std::filesystem::path& folder, std::size_t keep);

// "Crashed: " text ". Crash dump: " path, or ". The crash dump could not be written."
std::string CrashLogLine(std::string_view crashText, const std::filesystem::path& dumpPath, bool written);

// The launcher-started player's message, naming the crash folder.
std::string CrashMessageText(const std::filesystem::path& crashFolder);

// Installs the three crash routes (structured-exception filter, terminate
// handler, abort signal). Called once by Log::Start.
void InstallCrashHandlers();

// Writes the dump a crash writes (on Windows a minidump with the threads' stacks
// and the memory they point to) to `path`, and nothing else; false when it could
// not be written. `exceptionPointers` as below.
bool WriteProcessDump(const std::filesystem::path& path, void* exceptionPointers);

// Writes the dump, the log line and the message box; only the first call in a
// process does anything. `exceptionPointers` is the platform's exception record
// (EXCEPTION_POINTERS on Windows), or null.
void WriteCrashDump(void* exceptionPointers, const char* reason);

}  // namespace quarrix::client
