// The launcher's ticket line arrives on standard input or through a named pipe
// that another process serves: whatever arrives, the hand-over ends with a
// valid ticket in the options or with one of its fixed messages, and the line
// it read is zeroed either way.
//
// Input: byte 0 picks the form (bit 0: 0 = standard input, 1 = pipe); the
// rest is what the launcher writes. The pipe ends where the input does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/launcher_ticket.h"
#include "app/options.h"
#include "base/secure_wipe.h"

namespace {

using quarrix::client::TicketPipeChannel;
using quarrix::client::TicketPipeEndpoint;

class FeedChannel final : public TicketPipeChannel {
public:
    explicit FeedChannel(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool BytesWaiting(std::size_t& count) override {
        count = bytes_.size();
        return !bytes_.empty();  // the launcher closed the pipe: a failed peek
    }
    bool ReadByte(char& byte) override {
        if (bytes_.empty()) return false;
        byte = static_cast<char>(bytes_.front());
        bytes_ = bytes_.subspan(1);
        return true;
    }
    bool WriteAcknowledgement() override { return true; }

private:
    std::span<const std::uint8_t> bytes_;
};

class FeedEndpoint final : public TicketPipeEndpoint {
public:
    explicit FeedEndpoint(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    OpenResult Open(std::unique_ptr<TicketPipeChannel>& channel) override {
        channel = std::make_unique<FeedChannel>(bytes_);
        return OpenResult::Opened;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

bool IsFixedMessage(std::string_view text) {
    return text == "Launcher ticket handoff failed or timed out; relaunch from Quarrix3" ||
           text == "Invalid launcher ticket handoff; relaunch from Quarrix3";
}

bool AllZero(const std::string& text) {
    for (std::size_t i = 0; i < text.capacity(); ++i) {
        if (text.data()[i] != '\0') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> written(data + 1, size - 1);
    std::string line;
    try {
        if ((data[0] & 1) == 0) {
            std::size_t next = 0;
            line = ReadTicketLine([&](char& byte) {
                if (next == written.size()) return false;
                byte = static_cast<char>(written[next++]);
                return true;
            });
            if (line.size() > 25) __builtin_trap();
        } else {
            FeedEndpoint endpoint(written);
            line = ReadTicketPipeLine(endpoint, std::chrono::milliseconds(60000));
        }
    } catch (const std::runtime_error& error) {
        if (!IsFixedMessage(error.what())) __builtin_trap();
        return 0;
    }
    if (line.find('\n') != std::string::npos) __builtin_trap();

    const std::size_t firstSpace = line.find(' ');
    const bool hasToken = firstSpace != std::string::npos && line.find(' ', firstSpace + 1) != std::string::npos;
    GameOptions options;
    try {
        ApplyLauncherTicketLine(line, options);
        if (!IsValidLauncherTicket(options.connect.password.Text())) __builtin_trap();
        if (!hasToken && !options.launcher_token.empty()) __builtin_trap();
    } catch (const std::runtime_error& error) {
        if (!IsFixedMessage(error.what()) || !options.connect.password.Empty()) __builtin_trap();
    }
    // Accepted or refused, nothing of the line is left in its buffer.
    if (!line.empty() || !AllZero(line)) __builtin_trap();
    quarrix::SecureWipe(options.connect.password);
    quarrix::SecureWipe(options.launcher_token);
    return 0;
}
