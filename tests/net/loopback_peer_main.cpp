// The loopback peer as a program of its own, for tests that want the peer in
// another process than the code under test.
//
//   loopback_peer PORT_FILE [SECONDS]
//
// Once listening it writes "TCP_PORT UDP_PORT" to PORT_FILE, accepts one
// client and echoes every TCP byte and every datagram back until the client
// ends its stream (exit 0). Exit 2 when SECONDS (default 30) pass first, 1 on
// a usage or socket error.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/loopback_peer.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: loopback_peer PORT_FILE [SECONDS]\n");
        return 1;
    }
    try {
        const seconds limit(argc == 3 ? std::stoi(argv[2]) : 30);
        const auto deadline = steady_clock::now() + limit;
        quarrix::test::LoopbackPeer peer;
        const std::filesystem::path portFile = argv[1];
        const std::filesystem::path partial = portFile.string() + ".part";
        std::ofstream(partial) << peer.TcpPort() << ' ' << peer.UdpPort() << '\n';
        std::filesystem::rename(partial, portFile);  // the reader never sees half a file

        if (!peer.Accept(duration_cast<milliseconds>(limit))) return 2;
        while (steady_clock::now() < deadline) {
            const auto bytes = peer.ReceiveTcpAvailable(milliseconds(5));
            if (!bytes) return 0;
            if (!bytes->empty() && !peer.SendTcp(*bytes)) return 1;
            while (const auto datagram = peer.ReceiveDatagram(milliseconds(0))) peer.SendDatagram(*datagram);
        }
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "loopback_peer: %s\n", error.what());
        return 1;
    }
}
