/*
 * Runs the helper through posix_spawn with the test's environment and standard streams, and keeps
 * the child's pid. Wait polls waitpid with WNOHANG every 10 ms until the child ends or the
 * deadline passes. The result is the exit status, or 128 plus the signal number when a signal
 * ended it. Unless Wait has seen the end, the destructor sends SIGKILL and reaps the child.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "background_process.h"

extern char** environ;

namespace quarrix::test {

BackgroundProcess::BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::string programText = program.string();
    // posix_spawn takes argv as non-const char*, so the strings are copied into buffers that live
    // until the call returns.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{programText.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn uses the path as given, without searching PATH. Its failure is a nonzero error
    // number, not -1.
    if (posix_spawn(&child, programText.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + programText);
    }
    handle_ = static_cast<std::uintptr_t>(child);
}

BackgroundProcess::~BackgroundProcess() {
    if (!exit_code_) Kill();
}

std::optional<int> BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_) {
        int status = 0;
        const pid_t done = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
        if (done == static_cast<pid_t>(handle_)) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return exit_code_;
}

void BackgroundProcess::Kill() {
    kill(static_cast<pid_t>(handle_), SIGKILL);
    int status = 0;
    waitpid(static_cast<pid_t>(handle_), &status, 0);
}

}  // namespace quarrix::test
