#pragma once
// A connection and the test game server, stepped in turn: each step polls the
// connection and pumps the server at the same simulated time, then moves the
// time on. On the scripted transport everything is in memory and each step is
// exact; on loopback sockets a step also gives the sockets a millisecond.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "net/connection.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"
#include "support/test_game_server.h"

namespace quarrix::test {

// A server text message (opcode 17, ordered in the script's stream table).
inline Bytes Note(const std::string& text) {
    return WriteServerMessage(server::protocol::ServerText{text});
}

// The payload as one TCP frame.
inline Bytes Framed(const Bytes& payload) {
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    Bytes frame{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

class ConnectionHarness {
public:
    // In memory: the server reads and feeds the scripted transport.
    explicit ConnectionHarness(GameServerScript script = {})
        : transport(std::make_shared<TransportScript>()),
          server(MakeScriptedLink(transport), std::move(script)),
          connection(MakeScriptedTransportFactory(transport)) {}
    // Over real sockets on 127.0.0.1.
    struct Loopback {};
    ConnectionHarness(Loopback, GameServerScript script = {})
        : server(MakeLoopbackLink(), std::move(script)),
          connection(client::net::MakeNativeTransport),
          loopback_(true) {}

    // The server's settings with the given changes.
    client::net::ConnectionSettings Settings(
        const std::function<void(client::net::ConnectionSettings&)>& change = {}) const {
        client::net::ConnectionSettings settings = server.ClientSettings();
        if (change) change(settings);
        return settings;
    }

    void Connect(const client::net::ConnectionSettings& settings) { connection.Connect(settings, now); }
    void Connect() { Connect(Settings()); }

    // One poll and one pump at `now`, then the time moves on.
    void Step(std::uint64_t advanceMs = 10) {
        for (client::net::Packet& packet : connection.Poll(now)) {
            if (load_worlds && packet.Holds<server::protocol::NewWorld>()) {
                connection.MarkWorldLoaded(connection.WorldGeneration());
            }
            packets.push_back(std::move(packet));
        }
        server.Pump(now);
        now += advanceMs;
        if (loopback_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Steps until done() or the step limit (about 10 s of sockets on loopback).
    bool RunUntil(const std::function<bool()>& done, int maxSteps = 2000) {
        for (int step = 0; step < maxSteps; ++step) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // Until Ready or Failed; true for Ready.
    bool RunToReady() {
        RunUntil([&] {
            const auto state = connection.GetState();
            return state == client::net::ConnectionState::Ready || state == client::net::ConnectionState::Failed;
        });
        return connection.GetState() == client::net::ConnectionState::Ready;
    }

    // Until Failed; the failure text, or "" when it did not fail.
    std::string RunToFailure() {
        RunUntil([&] { return connection.GetState() == client::net::ConnectionState::Failed; });
        return connection.GetState() == client::net::ConnectionState::Failed ? connection.LastError() : std::string();
    }

    // Packets Poll returned with this opcode.
    std::size_t CountPackets(std::uint8_t opcode) const {
        std::size_t count = 0;
        for (const auto& packet : packets) count += packet.opcode == opcode ? 1 : 0;
        return count;
    }

    std::shared_ptr<TransportScript> transport;  // null on loopback
    TestGameServer server;
    client::net::Connection connection;
    std::uint64_t now = 100000;
    bool load_worlds = true;  // the session's part: mark each announced world loaded
    std::vector<client::net::Packet> packets;

private:
    bool loopback_ = false;
};

}  // namespace quarrix::test
