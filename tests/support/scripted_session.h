#pragma once
// A game session connected to the test game server over the scripted
// transport: both pumped in turn, 10 ms apart, until the connection is Ready
// (or has failed), then once more so that the server sees the client enter
// the game.

#include <cstdint>

#include "session/game_session.h"
#include "test_game_server.h"

namespace quarrix::test {

// True once Ready; now moves on by 10 ms a step.
inline bool ConnectScripted(client::GameSession& session, TestGameServer& server, std::uint64_t& now) {
    session.Connect(client::net::ConnectionSettings{}, now);
    const auto step = [&] {
        session.Pump(now);
        server.Pump(now);
        now += 10;
    };
    for (int i = 0; i < 500; ++i) {
        step();
        const client::net::ConnectionState state = session.ConnectionOf().GetState();
        if (state == client::net::ConnectionState::Ready || state == client::net::ConnectionState::Failed) break;
    }
    step();
    return session.ConnectionOf().GetState() == client::net::ConnectionState::Ready;
}

}  // namespace quarrix::test
