#pragma once
// The login ticket hand-over from the launcher.
//
// The launcher passes "--launcher-ticket-stdin" or "--launcher-ticket-pipe ID"
// and then writes one line: "TICKET[ ANYTHING[ SIGN-IN-TOKEN]]\n". The ticket
// becomes the connection password, the token the lobby's web sign-in. Every
// byte of the line is zeroed on each path that drops it, and no message names
// any of it.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace quarrix::client {

struct GameOptions;

// Shared with the launcher: every ticket starts with these two capitals.
inline constexpr std::string_view kLauncherTicketTag = "QX";
inline constexpr std::size_t kLauncherTicketLength = 24;
inline constexpr std::chrono::milliseconds kTicketPipeTimeout{60000};

// "\\.\pipe\QuarrixTicket-" + ID on Windows.
inline constexpr std::string_view kTicketPipePrefix = "QuarrixTicket-";

bool IsValidTicketPipeId(std::string_view id);
bool IsValidLauncherTicket(std::string_view ticket);

// Splits the line into ticket and sign-in token, checks the ticket and stores
// both in the options; wipes the line. Throws
// "Invalid launcher ticket handoff; relaunch from Quarrix3" for a bad ticket.
void ApplyLauncherTicketLine(std::string& line, GameOptions& options);

// Reads the line from standard input: bytes up to a line feed, end of input or
// a failed read, at most 25 bytes.
std::string ReadLauncherTicketStdin();

// Reads the line from the launcher's named pipe, waiting for the pipe to appear
// until the timeout; acknowledges it with the byte "1".
std::string ReadLauncherTicketPipe(const std::string& id,
                                   std::chrono::milliseconds timeout = kTicketPipeTimeout);

// ---- The pieces below are the platform seam of the two readers. ----

// Collects the standard-input line from a byte source (false: no more bytes).
template <typename ReadByte>
std::string ReadTicketLine(ReadByte&& readByte) {
    std::string line;
    line.reserve(32);
    char byte = 0;
    while (line.size() < 25 && readByte(byte) && byte != '\n') line.push_back(byte);
    return line;
}

// One open connection to the launcher's pipe.
class TicketPipeChannel {
public:
    virtual ~TicketPipeChannel() = default;
    // How many bytes wait unread, without consuming them; false on failure.
    virtual bool BytesWaiting(std::size_t& count) = 0;
    virtual bool ReadByte(char& byte) = 0;
    // Writes the acknowledgement byte "1"; true when exactly one byte went out.
    virtual bool WriteAcknowledgement() = 0;
};

class TicketPipeEndpoint {
public:
    enum class OpenResult { Opened, NotYet, Failed };
    virtual ~TicketPipeEndpoint() = default;
    // NotYet: the pipe does not exist yet or is busy; try again later.
    virtual OpenResult Open(std::unique_ptr<TicketPipeChannel>& channel) = 0;
};

std::unique_ptr<TicketPipeEndpoint> MakeTicketPipeEndpoint(const std::string& id);

// The hand-over loop over any endpoint: retries opening every 25 ms, then reads
// byte by byte (polling every 10 ms) until a line feed, the deadline or 16384 bytes.
std::string ReadTicketPipeLine(TicketPipeEndpoint& endpoint, std::chrono::milliseconds timeout);

}  // namespace quarrix::client
