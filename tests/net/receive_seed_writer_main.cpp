// Writes seeds for fuzz_connection_receive: whole sessions against the test
// game server, recorded as the server's bytes between the client's polls, in
// the fuzz target's record format (flags, 16-bit big-endian length, bytes;
// flag 1 a datagram, flag 2 poll after it). Each session reaches Ready and
// goes on in game.
//
//   receive_seed_writer <folder>
//
// The seeds in fuzz/corpus/connection_receive/ named "ready_*" come from it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection_harness.h"
#include "net/protocol/server_messages.h"
#include "support/server_message_writer.h"

namespace {

using quarrix::test::Bytes;
using quarrix::test::ConnectionHarness;
namespace protocol = quarrix::server::protocol;

class Recorder {
public:
    // Copies what the server queued for the client since the last poll and
    // marks a poll after it.
    void Take(quarrix::test::TransportScript& transport) {
        const std::size_t before = records_.size();
        for (const Bytes& bytes : transport.tcp_incoming) Add(0, bytes);
        for (const Bytes& datagram : transport.udp_incoming) Add(1, datagram);
        if (records_.size() == before) Add(1, {});  // an empty datagram changes nothing
        records_[last_] |= 2;
    }
    const Bytes& Records() const { return records_; }

private:
    void Add(std::uint8_t flags, const Bytes& bytes) {
        last_ = records_.size();
        records_.push_back(flags);
        records_.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
        records_.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
        records_.insert(records_.end(), bytes.begin(), bytes.end());
    }
    Bytes records_;
    std::size_t last_ = 0;
};

// Runs the client to Ready, then `inGame` for the given steps, recording.
Bytes Record(const std::function<void(ConnectionHarness&, int)>& inGame, int steps) {
    ConnectionHarness harness;
    harness.now = 1000;
    harness.Connect();
    Recorder recorder;
    auto step = [&] {
        harness.now += 10;
        for (const auto& packet : harness.connection.Poll(harness.now)) {
            if (packet.Holds<protocol::NewWorld>()) {
                harness.connection.MarkWorldLoaded(harness.connection.WorldGeneration());
            }
        }
        harness.server.Pump(harness.now);
        recorder.Take(*harness.transport);
    };
    for (int i = 0; i < 200 && harness.connection.GetState() != quarrix::client::net::ConnectionState::Ready; ++i) {
        step();
    }
    if (harness.connection.GetState() != quarrix::client::net::ConnectionState::Ready) {
        throw std::runtime_error("the recorded client did not reach Ready: " + harness.connection.LastError());
    }
    for (int i = 0; i < steps; ++i) {
        inGame(harness, i);
        step();
    }
    return recorder.Records();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: receive_seed_writer <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::vector<std::pair<std::string, std::function<void(ConnectionHarness&, int)>>> sessions{
        {"ready_ordered_records",
         [](ConnectionHarness& h, int i) {
             h.server.SendOrdered(quarrix::test::Note("ordered " + std::to_string(i)));
             if (i % 3 == 0) h.server.SendTcp(quarrix::test::Note("over tcp"));
         }},
        {"ready_physics_record",
         [](ConnectionHarness& h, int i) {
             if (i == 1) h.server.SendTcp(quarrix::test::WriteServerMessage(h.server.Script().physics));
             if (i == 2) h.server.SendTcp(quarrix::test::WriteServerMessage(h.server.Script().quantizers));
             h.server.SendDatagram(quarrix::test::WriteServerMessage(protocol::PingMessage{std::uint32_t(i), 0}, 11));
         }},
        {"ready_new_world",
         [](ConnectionHarness& h, int i) {
             if (i == 1) h.server.SendTcp(quarrix::test::WriteServerMessage(h.server.Script().world));
             if (i == 4) h.server.SendReconnectTicket(h.server.Script().reconnect_ticket);
         }},
    };
    for (const auto& [name, inGame] : sessions) {
        const Bytes seed = Record(inGame, 8);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    return 0;
}
