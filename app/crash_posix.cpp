// The native twin of crash handling. Linux has no minidumps; the snapshot
// written in their place is the process's memory map, under the same names and
// with the same log line.
#include "app/crash.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "app/log.h"

namespace quarrix::client {
namespace {

std::atomic<bool> g_crashed{false};

void OnTerminate() {
    WriteCrashDump(nullptr, "unhandled C++ exception");
    std::abort();
}

void OnAbortSignal(int) { WriteCrashDump(nullptr, "abort"); }

void OnFaultSignal(int signal) {
    WriteCrashDump(nullptr, "crash");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool WriteSnapshot(const std::filesystem::path& path, const char* reason) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::ifstream maps("/proc/self/maps", std::ios::binary);
    out << "Quarrix process snapshot: " << reason << "\n" << maps.rdbuf();
    out.close();
    if (!out) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return false;
    }
    return true;
}

}  // namespace

bool WriteProcessDump(const std::filesystem::path& path, void*) { return WriteSnapshot(path, "dump"); }

void InstallCrashHandlers() {
    std::set_terminate(OnTerminate);
    std::signal(SIGABRT, OnAbortSignal);
    std::signal(SIGSEGV, OnFaultSignal);
}

void WriteCrashDump(void*, const char* reason) {
    if (g_crashed.exchange(true)) return;
    const std::filesystem::path folder = Log::CrashFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / CrashDumpFileName(ProgramVersion(), UtcTimestamp("%Y%m%d-%H%M%S"));
    const bool written = WriteSnapshot(path, reason);
    Log::TryWrite(CrashLogLine(reason, path, written));
}

}  // namespace quarrix::client
