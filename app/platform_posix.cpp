/*
 * Implements the start-up services on POSIX hosts, where arguments and paths are already narrow
 * strings. The executable is found through the proc file system, processes start with posix_spawn,
 * and the standard streams are redirected with freopen and dup2. Arguments pass through unchanged
 * once they check out as UTF-8.
 */
#include "app/platform.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <unistd.h>

#include "base/utf.h"

extern char** environ;

namespace quarrix::client {

bool EnvironmentVariableExists(const char* name) { return std::getenv(name) != nullptr; }

std::filesystem::path ExecutablePath() {
    std::error_code error;
    // With the error_code overload a failed lookup returns an empty path instead of throwing.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

bool StartProcess(const std::filesystem::path& program, const std::vector<NativeString>& arguments,
                  std::uint32_t) {
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    // posix_spawn wants non-const char pointers, so each argument is copied into a string whose
    // buffer lives until the call returns. The creation flags are ignored here.
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawn(&child, name.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

bool RedirectStandardStreamsTo(const std::filesystem::path& file) {
    if (std::freopen(file.c_str(), "w", stdout) == nullptr) return false;
    // After dup2, stderr writes through stdout's descriptor, so both streams end up in one file.
    dup2(fileno(stdout), fileno(stderr));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}

void ShowErrorMessageBox(std::string_view, bool) {
    // No message boxes on the native build: the text is already on the error stream.
}

// The native narrow bytes are returned as they are, with no UTF-8 check.
std::string PathToUtf8(const std::filesystem::path& path) { return path.string(); }

bool ArgumentToUtf8(const NativeString& argument, std::string& utf8) {
    if (!IsValidUtf8(argument)) return false;
    utf8 = argument;
    return true;
}

}  // namespace quarrix::client
