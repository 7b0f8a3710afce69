// The frame profiler's machine on Linux: the monotonic clock in nanoseconds,
// the processor's model name from /proc/cpuinfo, no power line status, and
// files made with O_EXCL.
#include "base/frame_profiler.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace quarrix::client {
namespace {

// Owns a descriptor opened by CreateNewFile and closes it when destroyed.
class PosixProfileFile final : public ProfileFile {
public:
    explicit PosixProfileFile(int fd) : fd_(fd) {}
    ~PosixProfileFile() override { ::close(fd_); }
    // write may take only part of the buffer, so this loops until every byte is out. An
    // interrupted call (EINTR) is retried. Any other error, or a zero-byte write, returns false
    // after an unknown prefix may already have been written.
    bool Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

private:
    int fd_;
};

class PosixProfilePlatform final : public ProfilePlatform {
public:
    // Counter reports nanoseconds, so the frequency is one billion per second.
    std::uint64_t CounterFrequency() override { return 1000000000; }
    std::uint64_t Counter() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Seconds are scaled to nanoseconds and added: tv_sec 2 and tv_nsec 500 give 2000000500.
        return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    }
    std::string ProcessorName() override {
        std::ifstream cpuinfo("/proc/cpuinfo");
        std::string line;
        while (std::getline(cpuinfo, line)) {
            if (!line.starts_with("model name")) continue;
            // The name starts after the first colon, past spaces and tabs. "model name\t: Foo CPU
            // " yields "Foo CPU" once the trailing spaces are dropped.
            const std::size_t start = line.find_first_not_of(" \t", line.find(':') + 1);
            std::string name = start == std::string::npos ? std::string() : line.substr(start);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            return name;
        }
        // The result is empty when the file cannot be read or has no "model name" line.
        return {};
    }
    std::optional<bool> AcPower() override { return std::nullopt; }
    std::unique_ptr<ProfileFile> CreateNewFile(const std::filesystem::path& path) override {
        // O_EXCL makes the open fail when the path already exists, so an existing profile is never
        // overwritten. The mode 0644 is still reduced by the umask.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixProfileFile>(fd);
    }
};

}  // namespace

// A single platform object for the process, built on the first call.
ProfilePlatform& SystemProfilePlatform() {
    static PosixProfilePlatform platform;
    return platform;
}

}  // namespace quarrix::client
