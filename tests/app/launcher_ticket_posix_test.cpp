// The ticket pipe's native twin against a real socket peer.
#include "app/launcher_ticket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quarrix::client {
namespace {

TEST(LauncherTicketPosixTest, PeerThatAppearsLateIsReachedAndGetsItsAcknowledgement) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%012x", static_cast<unsigned>(getpid()));
    const std::string pipeId = std::string("0123abcd-4567-89ef-0123-") + suffix;
    ASSERT_TRUE(IsValidTicketPipeId(pipeId));
    const std::string path = (std::filesystem::temp_directory_path() / ("QuarrixTicket-" + pipeId)).string();
    char ack = 0;

    // The peer waits at most 10 s for the reader at each step, so a reader that
    // gives up ends the test with its error instead of a hang.
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int server = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        unlink(path.c_str());
        bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(server, 1);
        pollfd incoming{server, POLLIN, 0};
        if (poll(&incoming, 1, 10000) == 1) {
            const int client = accept(server, nullptr, nullptr);
            const std::string line = "QXabcdefghijklmnopqrstu_ 0 sign-in\n";
            write(client, line.data(), line.size());
            pollfd answer{client, POLLIN, 0};
            if (poll(&answer, 1, 10000) == 1) read(client, &ack, 1);
            close(client);
        }
        close(server);
        unlink(path.c_str());
    });
    std::string line, error;
    try {
        line = ReadLauncherTicketPipe(pipeId, std::chrono::seconds(10));
    } catch (const std::exception& e) {
        error = e.what();
    }
    peer.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(line, "QXabcdefghijklmnopqrstu_ 0 sign-in");
    EXPECT_EQ(ack, '1');
}

}  // namespace
}  // namespace quarrix::client
