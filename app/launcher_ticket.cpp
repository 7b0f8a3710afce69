/*
 * Checks and receives the launcher's ticket line. ReadLauncherTicketPipe validates the pipe id,
 * makes a platform endpoint and runs ReadTicketPipeLine. That function first retries opening until
 * the deadline, then polls the channel one byte at a time until a line feed, which it
 * acknowledges. ApplyLauncherTicketLine then splits the received line and stores the token and the
 * ticket in the options.
 */
#include "app/launcher_ticket.h"

#include <stdexcept>
#include <thread>

#include "app/options.h"
#include "base/secure_wipe.h"

namespace quarrix::client {
namespace {

constexpr std::string_view kTicketAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr std::size_t kMaxPipeLine = 16384;

[[noreturn]] void ThrowHandoffFailed() {
    throw std::runtime_error("Launcher ticket handoff failed or timed out; relaunch from Quarrix3");
}

}  // namespace

bool IsValidTicketPipeId(std::string_view id) {
    // Exactly 36 characters, each a digit, a lowercase a to f, or a hyphen; uppercase hex is
    // rejected.
    if (id.size() != 36) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
    }
    return true;
}

bool IsValidLauncherTicket(std::string_view ticket) {
    // 24 characters starting with "QX", with every character drawn from the URL-safe base64
    // alphabet.
    if (ticket.size() != kLauncherTicketLength || ticket.substr(0, 2) != kLauncherTicketTag) return false;
    return ticket.find_first_not_of(kTicketAlphabet) == std::string_view::npos;
}

void ApplyLauncherTicketLine(std::string& line, GameOptions& options) {
    WipeOnExit wipe(line);
    const std::size_t firstSpace = line.find(' ');
    if (firstSpace != std::string::npos) {
        // Everything after the second space, including any further spaces, becomes the token, and
        // the middle part is discarded. With only one space, the stored token is kept as it was.
        const std::size_t secondSpace = line.find(' ', firstSpace + 1);
        if (secondSpace != std::string::npos) {
            SecureWipe(options.launcher_token);
            options.launcher_token.assign(line, secondSpace + 1, std::string::npos);
        }
        // The tail is zeroed before resize, so the shortened buffer keeps no readable token or
        // middle part.
        SecureWipe(line.data() + firstSpace, line.size() - firstSpace);
        line.resize(firstSpace);
    }
    if (!IsValidLauncherTicket(line)) {
        throw std::runtime_error("Invalid launcher ticket handoff; relaunch from Quarrix3");
    }
    options.connect.password.Assign(line);
}

std::string ReadTicketPipeLine(TicketPipeEndpoint& endpoint, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;

    std::unique_ptr<TicketPipeChannel> channel;
    while (Clock::now() < deadline) {
        const TicketPipeEndpoint::OpenResult result = endpoint.Open(channel);
        if (result == TicketPipeEndpoint::OpenResult::Opened) break;
        // Failed stops retrying at once; the channel stays null, and the check below throws.
        if (result == TicketPipeEndpoint::OpenResult::Failed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!channel) throw std::runtime_error("Launcher ticket pipe is unavailable; relaunch from Quarrix3");

    // The whole line fits, so the buffer never moves and leaves no copy behind.
    std::string line;
    line.reserve(kMaxPipeLine);
    try {
        // Reaching the deadline or 16384 bytes without a line feed ends in ThrowHandoffFailed.
        while (Clock::now() < deadline && line.size() < kMaxPipeLine) {
            std::size_t waiting = 0;
            if (!channel->BytesWaiting(waiting)) ThrowHandoffFailed();
            if (waiting > 0) {
                char byte = 0;
                if (!channel->ReadByte(byte)) ThrowHandoffFailed();
                if (byte == '\n') {
                    if (!channel->WriteAcknowledgement()) ThrowHandoffFailed();
                    // The channel is closed after the acknowledgement and before the line is
                    // returned.
                    channel.reset();
                    return line;
                }
                line.push_back(byte);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ThrowHandoffFailed();
    } catch (...) {
        // The catch also receives this function's own throws, so a partial line is zeroed on every
        // failure path.
        SecureWipe(line);
        channel.reset();
        throw;
    }
}

std::string ReadLauncherTicketPipe(const std::string& id, std::chrono::milliseconds timeout) {
    // The id is checked before it becomes part of the endpoint's name.
    if (!IsValidTicketPipeId(id)) throw std::runtime_error("Invalid launcher handoff name");
    const std::unique_ptr<TicketPipeEndpoint> endpoint = MakeTicketPipeEndpoint(id);
    return ReadTicketPipeLine(*endpoint, timeout);
}

}  // namespace quarrix::client
