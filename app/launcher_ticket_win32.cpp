/*
 * Implements the Windows side of the launcher ticket exchange: a factory for an endpoint tied to a
 * per-id named pipe, and a reader that takes the ticket line from standard input. The endpoint's
 * Open connects to the pipe as a client. On success it hands back a channel that owns the handle
 * and can peek for waiting bytes, read single bytes and write a one-byte acknowledgement. Open
 * reports a busy or absent pipe as NotYet and every other error as Failed.
 */
#include "app/launcher_ticket.h"

#include "base/windows_win32.h"

namespace quarrix::client {
namespace {

class NamedPipeChannel final : public TicketPipeChannel {
public:
    explicit NamedPipeChannel(HANDLE pipe) : pipe_(pipe) {}
    // The channel owns the handle from construction, so destroying it closes the pipe.
    ~NamedPipeChannel() override { CloseHandle(pipe_); }

    bool BytesWaiting(std::size_t& count) override {
        DWORD available = 0;
        // With no buffer, PeekNamedPipe only reports how many bytes are waiting and removes none
        // of them.
        if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return false;
        count = available;
        return true;
    }

    bool ReadByte(char& byte) override {
        DWORD read = 0;
        // A read succeeds only when exactly one byte arrived; a zero-byte read also returns false.
        return ReadFile(pipe_, &byte, 1, &read, nullptr) && read == 1;
    }

    bool WriteAcknowledgement() override {
        DWORD written = 0;
        return WriteFile(pipe_, "1", 1, &written, nullptr) && written == 1;
    }

private:
    HANDLE pipe_;
};

class NamedPipeEndpoint final : public TicketPipeEndpoint {
public:
    explicit NamedPipeEndpoint(const std::string& id)
        : name_(L"\\\\.\\pipe\\QuarrixTicket-" + std::wstring(id.begin(), id.end())) {}

    OpenResult Open(std::unique_ptr<TicketPipeChannel>& channel) override {
        // Identification only: the launcher may tell who we are, not act in our name.
        HANDLE pipe = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            channel = std::make_unique<NamedPipeChannel>(pipe);
            return OpenResult::Opened;
        }
        const DWORD error = GetLastError();
        // ERROR_PIPE_BUSY (every instance in use) and ERROR_FILE_NOT_FOUND (no pipe of that name
        // exists yet) count as NotYet; any other error is Failed.
        return error == ERROR_PIPE_BUSY || error == ERROR_FILE_NOT_FOUND ? OpenResult::NotYet : OpenResult::Failed;
    }

private:
    std::wstring name_;
};

}  // namespace

std::unique_ptr<TicketPipeEndpoint> MakeTicketPipeEndpoint(const std::string& id) {
    return std::make_unique<NamedPipeEndpoint>(id);
}

std::string ReadLauncherTicketStdin() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // The line is read one byte per call; a null or invalid standard-input handle makes every read
    // fail.
    return ReadTicketLine([input](char& byte) {
        DWORD read = 0;
        return input != nullptr && input != INVALID_HANDLE_VALUE && ReadFile(input, &byte, 1, &read, nullptr) &&
               read == 1;
    });
}

}  // namespace quarrix::client
