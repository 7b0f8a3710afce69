/*
 * Implements the start-up services on Windows, working in UTF-16. Environment lookups and the
 * module file name use the wide API, and processes start through CreateProcessW with a command
 * line from BuildCommandLine. Redirected C runtime streams are mirrored into the Win32 standard
 * handles, and paths and arguments are converted to UTF-8, with arguments converted straight into
 * the caller's buffer.
 */
#include "app/platform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "app/launcher.h"
#include "base/secure_wipe.h"
#include "base/utf.h"
#include "base/windows_win32.h"

namespace quarrix::client {

bool EnvironmentVariableExists(const char* name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    // A one-character buffer is enough: the call returns 0 both for a missing and for an empty
    // variable. The last error, cleared beforehand, tells them apart, since only a missing
    // variable sets ERROR_ENVVAR_NOT_FOUND.
    SetLastError(ERROR_SUCCESS);
    wchar_t buffer[1];
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), buffer, 1);
    return length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::filesystem::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A truncated name makes the call return the full buffer size, so only a shorter length
        // means the whole path fit. Otherwise the buffer doubles (260, 520, 1040 ...) and the call
        // repeats.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool StartProcess(const std::filesystem::path& program, const std::vector<NativeString>& arguments,
                  std::uint32_t creationFlags) {
    // CreateProcessW may write into its command-line argument, so it gets the mutable buffer of a
    // std::wstring.
    std::wstring commandLine = BuildCommandLine(std::wstring_view(program.native()), arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                        creationFlags, nullptr, nullptr, &startup, &process);
    if (!started) return false;
    // Both handles are closed at once because the caller neither waits for the child nor controls
    // it; the child keeps running.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool RedirectStandardStreamsTo(const std::filesystem::path& file) {
    if (_wfreopen(file.c_str(), L"w", stdout) == nullptr) return false;
    _dup2(_fileno(stdout), _fileno(stderr));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Keep the Win32 standard handles in step, so that code writing through
    // them (or a child given them) lands in the log too.
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    return true;
}

void ShowErrorMessageBox(std::string_view text, bool topmost) {
    const std::wstring wide = ToWide(Utf8ToUtf16Lossy(text));
    // MB_TOPMOST is added only on request, so the box can sit above other windows.
    UINT flags = MB_OK | MB_ICONERROR;
    if (topmost) flags |= MB_TOPMOST;
    MessageBoxW(nullptr, wide.c_str(), L"Quarrix", flags);
}

std::string PathToUtf8(const std::filesystem::path& path) {
    // The strict conversion comes first; the lossy u8string path is taken only when it fails.
    const std::optional<std::string> utf8 = Utf16ToUtf8(AsUtf16(path.native()));
    if (utf8) return *utf8;
    // Lone surrogates in a file name: show what converts.
    const std::u8string lossy = path.u8string();
    return std::string(lossy.begin(), lossy.end());
}

bool ArgumentToUtf8(const NativeString& argument, std::string& utf8) {
    // Straight into the caller's string: an argument may be a password.
    if (Utf16ToUtf8(AsUtf16(argument), utf8)) return true;
    // The partly converted text is zero-filled before false is returned, so no fragment of the
    // argument stays in the caller's string.
    SecureWipe(utf8);
    return false;
}

}  // namespace quarrix::client
