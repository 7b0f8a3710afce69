#pragma once
// A game session and the test game server on the scripted transport, stepped
// in turn: each step pumps the session and then the server at the same
// simulated time, then moves the time on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "support/process.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"
#include "support/test_game_server.h"

namespace quarrix::test {

inline std::filesystem::path SessionDemoDataFolder() {
    return (HelperProgram("session_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

inline server::protocol::PlayerInfo Player(std::uint32_t id, const std::string& name, std::uint32_t team) {
    server::protocol::PlayerInfo info;
    info.player_id = id;
    info.team = team;
    info.name = name;
    return info;
}

// Player 7 "Ace" of team 1 driving tank 1 (at the origin, looking along +x),
// and player 8 "Bee" of team 2, as the server would announce them.
inline void AnnounceOwnTank(client::GameSession& session) {
    session.HandleMessage({26, Player(7, "Ace", 1)}, 0);
    session.HandleMessage({26, Player(8, "Bee", 2)}, 0);
    session.HandleMessage({23, server::protocol::OwnPlayer{7, false}}, 0);
    session.HandleMessage({86, server::protocol::OutOfLine<client::net::PhysicsSessionRecord>()}, 0);
    server::protocol::OwnSpawn spawn;
    spawn.sequence = 1;
    spawn.unit_kind = 0;
    spawn.vehicle_id = 1;
    spawn.team = 1;
    // Without a world there is no prediction: the spawn names the own vehicle
    // and then fails for want of one, which is all these sessions need.
    try {
        session.HandleMessage({24, spawn}, 0);
    } catch (const std::runtime_error& e) {
        if (e.what() != client::ProtectedTextString(415)) throw;
    }
}

// A live, present entity written straight into the table.
inline client::Entity& PutEntity(client::GameSession& session, std::int32_t id, std::int32_t kind, std::int32_t team,
                                 const client::Vec3& position, float health = 1.0f) {
    client::Entity& entity = session.World().Entities()[id];
    entity.id = id;
    entity.unit_kind = kind;
    entity.team = team;
    entity.definition_team = team;
    entity.health = health;
    entity.position = position;
    entity.written_mask |= client::kPositionGroupBit;
    return entity;
}

// Puts something between the server and the scripted transport (a bad link).
using LinkWrapper = std::function<std::unique_ptr<GameServerLink>(std::unique_ptr<GameServerLink>)>;

class SessionHarness {
public:
    explicit SessionHarness(GameServerScript script = {}, const LinkWrapper& wrapLink = {})
        : transport(std::make_shared<TransportScript>()),
          server(wrapLink ? wrapLink(MakeScriptedLink(transport)) : MakeScriptedLink(transport), std::move(script)),
          session(SessionDemoDataFolder(), MakeScriptedTransportFactory(transport)) {
        session.Hooks().lifecycle_event = [this](std::uint32_t event, std::uint64_t) { events.push_back(event); };
    }

    void Connect() { session.Connect(client::net::ConnectionSettings{}, now); }
    void Step(std::uint64_t advanceMs = 10) {
        session.Pump(now);
        server.Pump(now);
        now += advanceMs;
    }
    bool RunUntil(const std::function<bool()>& done, int maxSteps = 500) {
        for (int step = 0; step < maxSteps && !done(); ++step) Step();
        return done();
    }
    // Until Ready or Failed, then one more step so that the server sees
    // enter Ready; true for Ready.
    bool RunToReady() {
        RunUntil([&] {
            const client::net::ConnectionState state = session.ConnectionOf().GetState();
            return state == client::net::ConnectionState::Ready || state == client::net::ConnectionState::Failed;
        });
        Step();
        return session.ConnectionOf().GetState() == client::net::ConnectionState::Ready;
    }
    void SendTcp(const Bytes& message) { server.SendTcp(message); }

    std::shared_ptr<TransportScript> transport;
    TestGameServer server;
    client::GameSession session;
    std::uint64_t now = 100000;
    std::vector<std::uint32_t> events;
};

}  // namespace quarrix::test
