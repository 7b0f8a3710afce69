#pragma once
// A match on the test game server for the interface's read models: the
// session connected through a scripted transport, the world loaded, and (with
// Start) the own tank of team 1 spawned with its prediction.

#include <cstdint>
#include <memory>

#include "net/protocol/server_messages.h"
#include "session/game_session.h"
#include "session/prediction_seam.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"
#include "support/test_match.h"
#include "tools/ui_canvas_png/observer_scene.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui::test {

class UiMatch {
public:
    static constexpr std::uint32_t kTank = 1;
    static constexpr std::uint32_t kPlayer = 7;  // the test server's own player

    explicit UiMatch(const quarrix::test::GameServerScript& script)
        : transport_(std::make_shared<quarrix::test::TransportScript>()),
          server_(quarrix::test::MakeScriptedLink(transport_), script),
          session_(DemoDataFolder(), quarrix::test::MakeScriptedTransportFactory(transport_)),
          match_(server_, quarrix::test::MatchSetup{DemoDataFolder(), kTank}) {
        session_.SetPredictionFactory(MakePrediction);
    }
    // Connected with the world loaded.
    bool Load() {
        session_.Connect(net::ConnectionSettings{}, now);
        for (int i = 0; i < 500 && session_.ConnectionOf().GetState() != net::ConnectionState::Ready; ++i) Frame();
        for (int i = 0; i < 20 && session_.Assets() == nullptr; ++i) Frame();
        return session_.Assets() != nullptr;
    }
    // The own tank (player "Ace") of team 1 in the game.
    bool Start() {
        if (!Load()) return false;
        tools::AddPlayer(session_, kPlayer, "Ace", 1);
        for (int i = 0; i < 20 && session_.OwnVehicleId() == 0; ++i) Frame();
        session_.HandleMessage({30, server::protocol::PlayerVehicle{kPlayer, kTank}}, now);
        return session_.OwnVehicleId() == static_cast<std::int32_t>(kTank) && session_.OwnTeam() == 1;
    }
    void Frame() {
        session_.Pump(now);
        session_.Tick(now);
        server_.Pump(now);
        match_.Pump(now);
        now += 20;
    }
    void Send(const net::Packet& packet) { session_.HandleMessage(packet, now); }
    GameSession& Session() { return session_; }
    std::uint64_t now = 100000;

private:
    std::shared_ptr<quarrix::test::TransportScript> transport_;
    quarrix::test::TestGameServer server_;
    GameSession session_;
    quarrix::test::TestMatch match_;
};

}  // namespace quarrix::client::ui::test
