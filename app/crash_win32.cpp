/*
 * Windows crash handling: the unhandled-exception filter, the terminate handler and SIGABRT all
 * lead to WriteCrashDump. Only the first caller gets through; it writes a minidump to a stamped
 * file in the crash folder and logs a line. When an exception record exists, the line names the
 * exception code and the faulting module offset. Under the launcher it also shows the message box.
 * WriteProcessDump is the dump step alone.
 */
#include "app/crash.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/launcher.h"
#include "app/log.h"
#include "app/platform.h"
#include "base/windows_win32.h"

#include <dbghelp.h>

namespace quarrix::client {
namespace {

// Set by the first WriteCrashDump; the exchange makes a later route, such as the SIGABRT raised by
// OnTerminate's abort, return at once.
std::atomic<bool> g_crashed{false};

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
    WriteCrashDump(pointers, "crash");
    // Tells Windows the exception is handled, which ends the process after the dump.
    return EXCEPTION_EXECUTE_HANDLER;
}

void OnTerminate() {
    WriteCrashDump(nullptr, "unhandled C++ exception");
    std::abort();
}

void OnAbortSignal(int) { WriteCrashDump(nullptr, "abort"); }

std::string ExceptionText(EXCEPTION_POINTERS* pointers, const char* reason) {
    // The abort and terminate routes pass null and log only their reason.
    if (pointers == nullptr || pointers->ExceptionRecord == nullptr) return reason;
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    char text[160];
    int length = std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(record.ExceptionCode));
    HMODULE module = nullptr;
    wchar_t modulePath[MAX_PATH];
    // The append also needs the first snprintf to have fitted, so it starts inside the buffer; the
    // unchanged refcount means the module handle is not released afterwards.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(record.ExceptionAddress), &module) &&
        GetModuleFileNameW(module, modulePath, MAX_PATH) > 0 && length > 0 &&
        static_cast<std::size_t>(length) < sizeof text) {
        const std::wstring name = std::filesystem::path(modulePath).filename().native();
        // HMODULE is the module's load address, so a fault at base+0x1A0 prints "+0x1A0".
        const auto offset = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress) -
                                                            reinterpret_cast<std::uintptr_t>(module));
        std::snprintf(text + length, sizeof text - length, " at %ls+0x%llX", name.c_str(), offset);
    }
    return text;
}

}  // namespace

bool WriteProcessDump(const std::filesystem::path& path, void* exceptionPointers) {
    auto* pointers = static_cast<EXCEPTION_POINTERS*>(exceptionPointers);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = pointers;
    exception.ClientPointers = FALSE;
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo | MiniDumpWithIndirectlyReferencedMemory |
                                                 MiniDumpWithUnloadedModules | MiniDumpScanMemory);
    const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                                           pointers != nullptr ? &exception : nullptr, nullptr, nullptr);
    CloseHandle(file);
    // A failed dump leaves no partial file behind.
    if (!written) DeleteFileW(path.c_str());
    return written != FALSE;
}

void InstallCrashHandlers() {
    SetUnhandledExceptionFilter(CrashFilter);
    std::set_terminate(OnTerminate);
    std::signal(SIGABRT, OnAbortSignal);
}

void WriteCrashDump(void* exceptionPointers, const char* reason) {
    if (g_crashed.exchange(true)) return;
    auto* pointers = static_cast<EXCEPTION_POINTERS*>(exceptionPointers);
    const std::filesystem::path folder = Log::CrashFolder();
    std::error_code error;
    // Failure is ignored here; the dump write then fails and the log line says so.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / CrashDumpFileName(ProgramVersion(), UtcTimestamp("%Y%m%d-%H%M%S"));
    const bool written = WriteProcessDump(path, pointers);
    Log::TryWrite(CrashLogLine(ExceptionText(pointers, reason), path, written));
    if (LaunchedByLauncher()) ShowErrorMessageBox(CrashMessageText(folder), true);
}

}  // namespace quarrix::client
