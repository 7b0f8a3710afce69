// The match demo: starts the test game server's match on the demo map beside
// itself, with combat (--combat 1: two enemy tanks that fire at the client's
// tank and that its shots can destroy, a missile that locks on it, cargo on
// its way and a load-out pad ahead of the spawn) and the relay its built-in
// session provider binds, runs QuarrixClient.exe against it with a session
// script (hidden window, Direct3D 9Ex; at most two minutes, the script quits
// sooner) and hands back the client's exit code. The script writes the
// snapshot and the state dump; the
// trace goes to OUT_FOLDER/match-trace.jsonl and the player folder is
// OUT_FOLDER/player. The server sends the script's chat lines back as its
// own notices, so a script can switch to the observer view ("You are
// watching this match.") or the map editor ("The match is over."). Options
// after OUT_FOLDER go to the client after the demo's own and so override them
// (another window size, a replay).
//
//   match_demo DATA_FOLDER SCRIPT OUT_FOLDER [CLIENT_OPTION]...

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/background_process.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace quarrix::test;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: match_demo DATA_FOLDER SCRIPT OUT_FOLDER [CLIENT_OPTION]...\n");
        return 2;
    }
    const fs::path data = argv[1];
    const fs::path script = argv[2];
    const fs::path out = argv[3];
    try {
        fs::create_directories(out / "player");
        const fs::path ports = out / "server-ports";
        fs::remove(ports);
        BackgroundProcess server(HelperProgram("test_game_server"),
                                 {ports.string(), "--seconds", "300", "--match-lobby", data.string(), "--relay", "1",
                                  "--announce-chat", "1", "--combat", "1"});
        std::uint32_t port = 0;
        std::uint32_t udpPort = 0;
        std::uint32_t relayPort = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(std::ifstream(ports) >> port >> udpPort >> relayPort) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port == 0) {
            std::fprintf(stderr, "match_demo: the test game server did not start\n");
            return 1;
        }
        const fs::path client = (HelperProgram("match_demo").parent_path() / QUARRIX_CLIENT_PROGRAM).lexically_normal();
        ProcessOptions options;
        options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
        std::vector<std::string> arguments = {"--relay-port",
                                              std::to_string(relayPort),
                                              "--data",
                                              data.string(),
                                              "--renderer",
                                              "d3d9",
                                              "--width",
                                              "960",
                                              "--height",
                                              "720",
                                              "--hidden",
                                              "--connect",
                                              "127.0.0.1",
                                              "--port",
                                              std::to_string(port),
                                              "--name",
                                              "Demo",
                                              "--user-dir",
                                              (out / "player").string(),
                                              "--session-script",
                                              script.string(),
                                              "--duration-ms",
                                              "120000",
                                              "--trace",
                                              (out / "match-trace.jsonl").string()};
        arguments.insert(arguments.end(), argv + 4, argv + argc);
        const ProcessResult result = RunProgram(client, arguments, options);
        std::fputs(result.out.c_str(), stdout);
        std::fputs(result.err.c_str(), stderr);
        server.Wait(std::chrono::seconds(30));
        return result.exit_code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "match_demo: %s\n", error.what());
        return 1;
    }
}
