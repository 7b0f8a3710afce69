// The ticket hand-over through a real named pipe, against a peer process that
// plays the launcher.
#include "app/launcher_ticket.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/options.h"
#include "support/process.h"

namespace quarrix::client {
namespace {

// Runs the ticket_pipe_peer helper on a separate thread, passing the pipe id, a start delay in
// milliseconds and the line to send. The optional "no-newline" argument makes it send the line
// without a line feed. The future yields the helper's process result, including its exit code.
std::future<test::ProcessResult> StartPeer(const std::string& id, int delayMs, const std::string& line,
                                           bool newline = true) {
    std::vector<std::string> arguments = {id, std::to_string(delayMs), line};
    if (!newline) arguments.push_back("no-newline");
    return std::async(std::launch::async,
                      [arguments] { return test::RunProgram(test::HelperProgram("ticket_pipe_peer"), arguments); });
}

TEST(LauncherTicketPipeTest, TicketAndTokenArriveFromAPipeMadeLate) {
    const std::string id = "6f1c2a7e-0d4b-4c8e-9a11-3b5d7f9e0c21";
    // The 1500 ms delay makes the pipe appear after the reader has started, so the reader has to
    // keep retrying the open.
    auto peer = StartPeer(id, 1500, "QXabcdefghijklmnopqrstu_ 1 the-sign-in-token");
    std::string line = ReadLauncherTicketPipe(id, std::chrono::seconds(20));
    GameOptions options;
    ApplyLauncherTicketLine(line, options);
    EXPECT_EQ(options.connect.password, "QXabcdefghijklmnopqrstu_");
    EXPECT_EQ(options.launcher_token, "the-sign-in-token");
    EXPECT_EQ(peer.get().exit_code, 0) << "the peer got no acknowledgement";
}

TEST(LauncherTicketPipeTest, LineWithoutLineFeedTimesOutUnacknowledged) {
    const std::string id = "6f1c2a7e-0d4b-4c8e-9a11-3b5d7f9e0c22";
    auto peer = StartPeer(id, 0, "QXabcdefghijklmnopqrstu_", false);
    try {
        ReadLauncherTicketPipe(id, std::chrono::milliseconds(1500));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Launcher ticket handoff failed or timed out; relaunch from Quarrix3");
    }
    // The reader gives up after 1500 ms without acknowledging, and the peer must then exit with 2,
    // not the 0 it gives after an acknowledged line.
    EXPECT_EQ(peer.get().exit_code, 2);
}

}  // namespace
}  // namespace quarrix::client
