/*
 * Runs a helper program on POSIX and collects its exit code and output. Standard input is written
 * to a file in a temporary directory first, and standard output and error are sent to two more
 * files there. The child's environment is rebuilt from this process's, and the child is started
 * with posix_spawn. The call waits for the child, then reads both output files back; the temporary
 * directory holds them until the result is built.
 */
#include "process.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "temp_dir.h"

// The process's own environment, a null-terminated array of "name=value" strings, which POSIX
// leaves to the program to declare.
extern char** environ;

namespace quarrix::test {

std::filesystem::path HelperProgram(const std::string& name) {
    // /proc/self/exe is a symbolic link to the running test executable, so helpers are looked up
    // in its directory.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    TempDir files;
    const std::string in = (files / "in").string(), out = (files / "out").string(), err = (files / "err").string();
    WriteFile(in, options.standard_input);

    std::vector<std::string> environment;
    // Names that are set also go into this set, so the inherited entry is dropped and a set name
    // appears only once.
    std::set<std::string> replaced(options.unset_env.begin(), options.unset_env.end());
    for (const auto& [name, value] : options.set_env) replaced.insert(name);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name is the text before the first '='; for "PATH=/bin" it is "PATH".
        if (replaced.count(text.substr(0, text.find('='))) == 0) environment.push_back(text);
    }
    for (const auto& [name, value] : options.set_env) environment.push_back(name + "=" + value);

    std::vector<char*> argv, envp;
    std::string programText = program.string();
    argv.push_back(programText.data());
    // posix_spawn takes non-const char pointers, so the arguments are copied into strings this
    // call owns; they must outlive the spawn.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // Output files are created or truncated, so a rerun never sees old output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, programText.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A start failure throws; on return TempDir's destructor runs as the stack unwinds.
    if (spawned != 0) throw std::runtime_error("cannot start " + programText);

    int status = 0;
    waitpid(child, &status, 0);
    ProcessResult result;
    // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

}  // namespace quarrix::test
