#pragma once
// A helper program that runs beside the test (a peer the code under test
// talks to) instead of being waited for at once.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarrix::test {

class BackgroundProcess {
public:
    // Starts the program with the arguments (UTF-8); its standard streams are
    // the test's. Throws std::runtime_error when it cannot start.
    BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    // Ends the program if it still runs.
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The exit code once the program has ended within the time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    void Kill();

    std::uintptr_t handle_ = 0;  // process handle on Windows, process id elsewhere
    std::optional<int> exit_code_;
};

}  // namespace quarrix::test
