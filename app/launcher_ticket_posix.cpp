// The native twin of the ticket pipe: a Unix-domain stream socket named like
// the Windows pipe, in the temporary folder.
#include "app/launcher_ticket.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarrix::client {
namespace {

class SocketChannel final : public TicketPipeChannel {
public:
    explicit SocketChannel(int fd) : fd_(fd) {}
    ~SocketChannel() override { close(fd_); }

    bool BytesWaiting(std::size_t& count) override {
        // Polled before the count is taken: bytes that arrive between the two
        // calls then only raise the count, and a socket that is readable with
        // nothing to read is a peer that closed (a broken pipe, as on Windows).
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0 && errno != EINTR) return false;
        int available = 0;
        if (ioctl(fd_, FIONREAD, &available) != 0) return false;
        if (available == 0 && ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLIN))) return false;
        count = static_cast<std::size_t>(available);
        return true;
    }

    bool ReadByte(char& byte) override { return read(fd_, &byte, 1) == 1; }

    bool WriteAcknowledgement() override { return send(fd_, "1", 1, MSG_NOSIGNAL) == 1; }

private:
    int fd_;
};

class SocketEndpoint final : public TicketPipeEndpoint {
public:
    explicit SocketEndpoint(const std::string& id)
        : path_((std::filesystem::temp_directory_path() / (std::string(kTicketPipePrefix) + id)).string()) {}

    OpenResult Open(std::unique_ptr<TicketPipeChannel>& channel) override {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= sizeof address.sun_path) return OpenResult::Failed;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return OpenResult::Failed;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            channel = std::make_unique<SocketChannel>(fd);
            return OpenResult::Opened;
        }
        const int error = errno;
        close(fd);
        return error == ENOENT || error == ECONNREFUSED || error == EAGAIN ? OpenResult::NotYet : OpenResult::Failed;
    }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<TicketPipeEndpoint> MakeTicketPipeEndpoint(const std::string& id) {
    return std::make_unique<SocketEndpoint>(id);
}

std::string ReadLauncherTicketStdin() {
    return ReadTicketLine([](char& byte) { return read(STDIN_FILENO, &byte, 1) == 1; });
}

}  // namespace quarrix::client
