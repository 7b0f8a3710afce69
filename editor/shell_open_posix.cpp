/*
 * Starts xdg-open on the target and waits for it to end; success means it both started and exited
 * with status 0.
 */
#include "editor/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace quarrix::client {

// The desktop's opener, xdg-open, where there is one.
bool OpenWithShell(const std::string& target) {
    std::string program = "xdg-open";
    std::string argument = target;
    // argv takes writable char pointers, hence the copies; nullptr ends the list.
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quarrix::client
