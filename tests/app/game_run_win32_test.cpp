// QuarrixClient.exe in a game against the test game server program, hidden,
// on the Direct3D 9Ex renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "game_run_rig.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "test_lines.h"

namespace quarrix::test {
namespace {

namespace fs = std::filesystem;

fs::path ClientProgram() {
    return (HelperProgram("app_game_run_tests").parent_path() / QUARRIX_CLIENT_PROGRAM).lexically_normal();
}

// The test game server's match on the demo map, served through the relay
// (the test relay peer beside it) as the client's built-in session provider
// expects; its ports once it listens.
class MatchServer {
public:
    explicit MatchServer(const fs::path& folder)
        : ports_(folder / "ports"),
          process_(HelperProgram("test_game_server"),
                   {ports_.string(), "--seconds", "240", "--match-lobby", GameRunDemoData().string(), "--relay", "1"}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(std::ifstream(ports_) >> tcp_port_ >> udp_port_ >> relay_port_) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::uint32_t Port() const { return tcp_port_; }
    std::uint32_t RelayPort() const { return relay_port_; }
    std::optional<int> Wait() { return process_.Wait(std::chrono::seconds(60)); }

private:
    fs::path ports_;
    BackgroundProcess process_;
    std::uint32_t tcp_port_ = 0;
    std::uint32_t udp_port_ = 0;
    std::uint32_t relay_port_ = 0;
};

ProcessResult RunClient(const fs::path& folder, std::uint32_t port, std::uint32_t relayPort = 38010) {
    ProcessOptions options;
    options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
    return RunProgram(ClientProgram(),
                      {"--relay-port",
                       std::to_string(relayPort),
                       "--data",
                       GameRunDemoData().string(),
                       "--renderer",
                       "d3d9",
                       "--width",
                       "320",
                       "--height",
                       "240",
                       "--connect",
                       "127.0.0.1",
                       "--port",
                       std::to_string(port),
                       "--name",
                       "Tester",
                       "--team",
                       "1",
                       "--spawn",
                       "0",
                       "--hidden",
                       "--frames",
                       "120",
                       "--user-dir",
                       folder.string(),
                       "--trace",
                       (folder / "t.jsonl").string()},
                      options);
}

std::uint64_t TimeOf(const std::string& line) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, std::regex("^\\{\"time\":([0-9]+),"))) << line;
    return std::stoull(match[1]);
}

// The rank of a frame's own line ("event" lines, in the order a frame writes
// them), or 0 for a packet line.
int EventRank(const std::string& line) {
    static const char* const kEvents[] = {"slow_frame", "refuel_rows", "projectile_samples"};
    if (line.find("\"owner\":") != std::string::npos) return 2;
    for (int i = 0; i < 3; ++i) {
        if (line.find(std::string("\"event\":\"") + kEvents[i] + "\"") != std::string::npos) return i == 0 ? 1 : i + 2;
    }
    return 0;
}

TEST(GameRunWindowsTest, TheClientLogsInSpawnsAndEndsAfterItsFramesAgainstTheServerProgram) {
    TempDir folder;
    MatchServer server(folder.Path());
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    ASSERT_NE(server.RelayPort(), 0u) << "the relay did not start";
    const ProcessResult result = RunClient(folder / "player", server.Port(), server.RelayPort());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(server.Wait(), 0) << "the server saw a whole game";
    // The summary goes to standard output, which the log takes over.
    const std::string log = ReadFile(folder / "player" / "client.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("120 frames, 1 spawns, 0 deaths"))) << log;
    // The built-in session provider bound the relay and released readiness.
    const std::string network = ReadFile(folder / "player" / "client-network.log");
    EXPECT_NE(network.find("Relay bound; server tick rate "), std::string::npos) << network;
    EXPECT_NE(network.find("session bootstrap ready"), std::string::npos) << network;

    // Each frame's own lines come in their fixed order at the frame's time;
    // the packets of the next frame are read later (their time is read
    // afresh, so it may pass the frame's).
    const std::vector<std::string> lines = Lines(ReadFile(folder / "player" / "t.jsonl"));
    ASSERT_GT(lines.size(), 100u);
    std::uint64_t frameTime = 0;
    int rank = 0;
    std::size_t packets = 0;
    for (const std::string& line : lines) {
        const std::uint64_t t = TimeOf(line);
        const int r = EventRank(line);
        if (r == 0) {
            ++packets;
            EXPECT_GE(t, frameTime) << line;
            continue;
        }
        EXPECT_GE(t, frameTime) << line;
        if (t == frameTime) {
            EXPECT_GT(r, rank) << line;
        }
        frameTime = t;
        rank = r;
    }
    EXPECT_GT(packets, 10u);
    EXPECT_NE(ReadFile(folder / "player" / "t.jsonl").find("\"opcode\":24,\"spawn\":1}"), std::string::npos);
}

TEST(GameRunWindowsTest, WithoutAServerTheRunEndsWithTheConnectionsFailureAndExitCodeOne) {
    TempDir folder;
    const ProcessResult result = RunClient(folder / "player", 1);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::string log = ReadFile(folder / "player" / "client.log");
    EXPECT_NE(log.find("Could not connect to the server (socket 10061)"), std::string::npos) << log;
}

}  // namespace
}  // namespace quarrix::test
