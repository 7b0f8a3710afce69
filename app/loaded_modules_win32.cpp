#include "app/loaded_modules.h"

#include <stdexcept>

#include "base/windows_win32.h"

#include <tlhelp32.h>

namespace quarrix::client {

std::vector<std::filesystem::path> ListLoadedModules() {
    HANDLE snapshot = INVALID_HANDLE_VALUE;
    // A snapshot taken while another thread loads a module can fail with
    // ERROR_BAD_LENGTH; the documented answer is to take it again.
    for (int attempt = 0; attempt < 8 && snapshot == INVALID_HANDLE_VALUE; ++attempt) {
        snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
        if (snapshot == INVALID_HANDLE_VALUE && GetLastError() != ERROR_BAD_LENGTH) break;
    }
    if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("Module enumeration failed");

    std::vector<std::filesystem::path> modules;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
        modules.emplace_back(entry.szExePath);
    }
    CloseHandle(snapshot);
    return modules;
}

}  // namespace quarrix::client
