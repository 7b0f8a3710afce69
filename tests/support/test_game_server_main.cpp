// The test game server as a program of its own, for tests whose client runs
// in another process (the real client under Wine, or a test that wants the
// server out of its own process).
//
//   test_game_server PORT_FILE [--seconds N] [--login CODE]... [--map NAME]
//                    [--match DATA_FOLDER] [--match-lobby DATA_FOLDER] [--relay 1]
//                    [--traffic 1] [--delay MS] [--loss PERCENT] [--seed N]
//                    [--announce-chat 1] [--combat 1] [--hold-fire 1] [--dock-on-arrival 1]
//
// Once listening on 127.0.0.1 it writes "TCP_PORT UDP_PORT" to PORT_FILE and
// serves clients with the default script: --login gives the status codes
// answered to successive login requests (default 8), --map the map of the
// world it announces. With --match it hosts a match on that map, read from
// DATA_FOLDER: the client's tank spawns once it is in the game and moves by
// its controls (test_match.h); with --match-lobby it spawns the tank only when
// the client asks for a team and then a spawn at that team's pad. With --relay
// 1 it serves a relay session (relay_session_script.h) with the test relay
// peer beside it, for a client whose built-in relay provider is its session
// provider, and writes the relay's port as a third number ("TCP_PORT UDP_PORT
// RELAY_PORT": the client takes it with --relay-port). With --traffic 1 the
// match has two more tanks that the server drives beside the client's
// (TrafficBesideTheSpawn). --delay and --loss make the link a bad one once
// the client is in the game (impaired_link.h: each datagram either way lost
// by the chance of PERCENT, drawn from SEED, and everything delayed by MS each
// way); the match then sends its spawns, removals and cargo status on the
// ordered stream. With --announce-chat 1 the match sends every chat line of
// the client back as a system notice. With --combat 1 the match plays combat
// (test_match_combat.h, test_match_missions.h): two enemy tanks fire at the
// client's, its shots hit them, and it can be destroyed and respawn; a third
// launches missiles that lock on it; cargo lies on its way to a load-out pad
// of its team. With --hold-fire 1 the enemy tanks of the combat match hold
// their fire (MatchCombat::HoldEnemyFire); with --dock-on-arrival 1 the
// load-out pad docks the tank as it arrives, driven or not
// (MatchSetup::dock_on_arrival). It pumps every millisecond.
//
// Exit codes: 0 when a client reached the game and then ended its stream; 3
// when a client ended its stream before reaching the game; 2 when SECONDS
// (default 30) pass first; 1 on a usage or socket error.
//
// A test folder that starts it builds it beside its test executable:
//   quarrix_add_program(<folder>_game_server SOURCES ${QUARRIX_ROOT}/tests/support/test_game_server_main.cpp
//                       DEPS quarrix_test_support OUTPUT_NAME test_game_server)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/impaired_link.h"
#include "tests/support/relay_session_script.h"
#include "tests/support/test_game_server.h"
#include "tests/support/test_match.h"
#include "tests/support/test_relay_peer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: test_game_server PORT_FILE [--seconds N] [--login CODE]... [--map NAME] "
                 "[--match DATA_FOLDER] [--match-lobby DATA_FOLDER] [--relay 1] [--traffic 1] [--delay MS] "
                 "[--loss PERCENT] [--seed N] [--announce-chat 1] [--combat 1] [--hold-fire 1] "
                 "[--dock-on-arrival 1]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    using quarrix::test::ServerPhase;
    if (argc < 2) return Usage();
    try {
        const std::filesystem::path portFile = argv[1];
        quarrix::test::GameServerScript script;
        seconds limit(30);
        std::vector<std::uint8_t> logins;
        std::optional<std::filesystem::path> matchData;
        bool spawnOnRequest = false;
        bool relay = false;
        bool traffic = false;
        bool announceChat = false;
        bool combat = false;
        bool holdFire = false;
        bool dockOnArrival = false;
        quarrix::test::LinkImpairment impairment;
        for (int i = 2; i < argc; i += 2) {
            const std::string option = argv[i];
            if (i + 1 >= argc) return Usage();
            const std::string value = argv[i + 1];
            if (option == "--seconds") {
                limit = seconds(std::stoi(value));
            } else if (option == "--login") {
                logins.push_back(static_cast<std::uint8_t>(std::stoi(value)));
            } else if (option == "--map") {
                script.world.map_name = value;
            } else if (option == "--match" || option == "--match-lobby") {
                matchData = value;
                spawnOnRequest = option == "--match-lobby";
            } else if (option == "--relay") {
                relay = value == "1";
            } else if (option == "--traffic") {
                traffic = value == "1";
            } else if (option == "--combat") {
                combat = value == "1";
            } else if (option == "--hold-fire") {
                holdFire = value == "1";
            } else if (option == "--dock-on-arrival") {
                dockOnArrival = value == "1";
            } else if (option == "--announce-chat") {
                announceChat = value == "1";
            } else if (option == "--delay") {
                impairment.delay_ms = static_cast<std::uint32_t>(std::stoul(value));
            } else if (option == "--loss") {
                impairment.loss = std::stod(value) / 100.0;
            } else if (option == "--seed") {
                impairment.seed = static_cast<std::uint32_t>(std::stoul(value));
            } else {
                return Usage();
            }
        }
        if (relay) {
            const std::string map = script.world.map_name;
            script = quarrix::test::RelaySessionScript();
            script.world.map_name = map;
        }
        if (!logins.empty()) script.login_answers = logins;
        const bool impaired = impairment.delay_ms != 0 || impairment.loss != 0.0;
        if (impaired) quarrix::test::MakeMatchEventsReliable(script);
        std::unique_ptr<quarrix::test::TestRelayPeer> relayPeer;
        if (relay) {
            relayPeer =
                std::make_unique<quarrix::test::TestRelayPeer>(quarrix::test::RelayPeerScript{script.session_key});
        }

        const auto start = steady_clock::now();
        const auto clockMs = [start] {
            return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
        };
        std::unique_ptr<quarrix::test::GameServerLink> link = quarrix::test::MakeLoopbackLink();
        quarrix::test::ImpairedLink* badLink = nullptr;
        if (impaired) {
            // Only delayed until the client is in the game.
            auto wrapped = std::make_unique<quarrix::test::ImpairedLink>(
                std::move(link), quarrix::test::LinkImpairment{impairment.delay_ms}, clockMs);
            badLink = wrapped.get();
            link = std::move(wrapped);
        }
        quarrix::test::TestGameServer server(std::move(link), script);
        std::unique_ptr<quarrix::test::TestMatch> match;
        if (matchData) {
            quarrix::test::MatchSetup setup{*matchData};
            setup.spawn_on_request = spawnOnRequest;
            setup.reliable_events = impaired;
            setup.announce_chat = announceChat;
            setup.combat = combat;
            setup.dock_on_arrival = dockOnArrival;
            if (traffic) setup.remotes = quarrix::test::TrafficBesideTheSpawn();
            match = std::make_unique<quarrix::test::TestMatch>(server, setup);
            if (holdFire && match->Combat() != nullptr) match->Combat()->HoldEnemyFire(true);
        }
        const std::filesystem::path partial = portFile.string() + ".part";
        {
            std::ofstream file(partial);
            file << server.ClientSettings().port << ' ' << server.UdpPort();
            if (relayPeer) file << ' ' << relayPeer->Port();
            file << '\n';
        }
        std::filesystem::rename(partial, portFile);  // the reader never sees half a file

        bool lossy = false;
        while (steady_clock::now() - start < limit) {
            const std::uint64_t nowMs = clockMs();
            server.Pump(nowMs);
            if (badLink != nullptr && !lossy && server.ReachedGame()) {
                badLink->Impair(impairment);
                lossy = true;
            }
            if (server.Phase() == ServerPhase::ClientGone) return server.ReachedGame() ? 0 : 3;
            if (match) match->Pump(nowMs);
            if (relayPeer) relayPeer->Pump();
            std::this_thread::sleep_for(milliseconds(1));
        }
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "test_game_server: %s\n", error.what());
        return 1;
    }
}
