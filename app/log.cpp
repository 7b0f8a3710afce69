/*
 * Writes the client log: one process-wide state behind a single mutex, and timestamped, escaped
 * lines sent to standard output, which Start redirects into client.log. Start has to succeed
 * first. Until it does, enabled stays false, and Write and TryWrite drop every line. Path and
 * Enabled read under the lock. CrashFolder reads without it, since Start sets that field once,
 * before it installs the crash handlers.
 */
#include "app/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "app/crash.h"
#include "app/launcher.h"
#include "app/platform.h"

#ifndef QUARRIX_VERSION_TEXT
#define QUARRIX_VERSION_TEXT ""
#endif

namespace quarrix::client {
namespace {

struct LogState {
    std::mutex mutex;
    bool enabled = false;
    std::filesystem::path path;
    std::filesystem::path crashFolder;  // written once by Start, before any crash handler exists
};

LogState& State() {
    // A function-local static is built on first use; C++ makes that construction thread-safe.
    static LogState state;
    return state;
}

void WriteLineLocked(std::string_view message) {
    std::string line = UtcTimestamp("%Y-%m-%dT%H:%M:%SZ");
    line.push_back(' ');
    line += EscapeLogText(message);
    line.push_back('\n');
    // The caller must hold the mutex. The line goes to stdout, which Start has pointed at the log
    // file.
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

const char* ProgramVersion() { return QUARRIX_VERSION_TEXT; }

std::string EscapeLogText(std::string_view message) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x20 up, except DEL, pass through unchanged, including bytes 0x80 and above,
        // so UTF-8 text survives. An escape byte 0x1B becomes "\x1B": digits[0x1] then
        // digits[0xB].
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

void Log::Start(const std::filesystem::path& playerFolder) {
    std::error_code error;
    std::filesystem::create_directories(playerFolder, error);
    const std::filesystem::path path = playerFolder / "client.log";
    // Errors are collected, not thrown, so a first run with no earlier log still goes on.
    std::filesystem::rename(path, playerFolder / "client.previous.log", error);
    // If redirection fails, logging stays disabled and no crash handlers are installed.
    if (!RedirectStandardStreamsTo(path)) return;

    LogState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.enabled = true;
        state.path = path;
    }
    // This is set outside the lock, but before InstallCrashHandlers, so a handler never sees it
    // change.
    state.crashFolder = playerFolder / "crashes";
    PruneCrashDumps(state.crashFolder, 4);
    InstallCrashHandlers();

    const char* version = ProgramVersion();
    Write(std::string("Quarrix ") + (*version != '\0' ? version : "development build") +
          " started. Installation: " + PathToUtf8(LauncherFolder()) +
          ". Player folder: " + PathToUtf8(playerFolder));
}

void Log::Write(std::string_view message) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.enabled) WriteLineLocked(message);
}

bool Log::TryWrite(std::string_view message) {
    LogState& state = State();
    // try_to_lock returns at once when the mutex is held, so a thread that already owns it cannot
    // deadlock here.
    std::unique_lock lock(state.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !state.enabled) return false;
    WriteLineLocked(message);
    return true;
}

std::filesystem::path Log::Path() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.path;
}

bool Log::Enabled() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.enabled;
}

std::filesystem::path Log::CrashFolder() { return State().crashFolder; }

}  // namespace quarrix::client
