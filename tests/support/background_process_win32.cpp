/*
 * Starts the helper with CreateProcessW from the program path and a command line built from the
 * arguments converted to UTF-16. It keeps the process handle and closes the thread handle at once.
 * Wait blocks up to the time-out and then reads the exit code. The destructor terminates the
 * process with code 1 and waits for it, unless an exit was already seen, and always closes the
 * handle.
 */
#include <stdexcept>

#include "background_process.h"
#include "base/command_line.h"
#include "base/utf.h"
#include "base/windows_win32.h"

namespace quarrix::test {

BackgroundProcess::BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::wstring> wide;
    // The lossy conversion keeps malformed UTF-8 from making the start fail.
    for (const std::string& argument : arguments) wide.push_back(ToWide(Utf8ToUtf16Lossy(argument)));
    // CreateProcessW may write into its command-line buffer, hence the mutable std::wstring passed
    // through data().
    std::wstring commandLine = BuildCommandLine(std::wstring_view(program.native()), wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        throw std::runtime_error("cannot start " + program.string());
    }
    CloseHandle(process.hThread);
    handle_ = reinterpret_cast<std::uintptr_t>(process.hProcess);
}

BackgroundProcess::~BackgroundProcess() {
    if (!exit_code_) Kill();
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<int> BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        exit_code_ = static_cast<int>(code);
    }
    return exit_code_;
}

void BackgroundProcess::Kill() {
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
}

}  // namespace quarrix::test
