// The host's relay socket as a mod DLL uses it: a session provider built from
// test_mod.c (the relay echo) talks to a loopback UDP echo beside this test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mods/mod_harness.h"
#include "mods/mod_host.h"
#include "net/socket_api.h"
#include "session/game_session.h"
#include "support/peer_sockets.h"
#include "support/process.h"
#include "support/scripted_transport.h"
#include "support/temp_dir.h"
#include "support/test_game_server.h"

namespace quarrix::test {
namespace {

namespace sockets = client::net::sockets;
using ::testing::ElementsAre;

// A UDP socket on 127.0.0.1 with a port of the system's choice.
class LoopbackUdp {
public:
    // Port 0 lets the system choose the port. Non-blocking mode lets ReceiveFrom return at once
    // when nothing is queued, which the echo loop skips over.
    LoopbackUdp() : socket_(sockets::OpenUdp()) {
        EXPECT_TRUE(sockets::Bind(socket_, peer_sockets::LoopbackAddress(0)));
        EXPECT_TRUE(sockets::SetNonBlocking(socket_));
    }
    ~LoopbackUdp() { sockets::Close(socket_); }
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    std::uint16_t Port() const { return peer_sockets::LocalPort(socket_); }
    sockets::SocketHandle Handle() const { return socket_; }

private:
    sockets::SocketHandle socket_;
};

TEST(RelaySocketTest, AModSendsAndReceivesOnlyThroughItsConnectedPeer) {
    // StartLibrary is paired with StopLibrary at the end of the test.
    ASSERT_TRUE(sockets::StartLibrary());
    TempDir dir;
    LoopbackUdp echo, stranger;
    // The configuration makes relay-echo the session provider, enables it and gives it the echo's
    // port.
    WriteFile(dir / "host.ini",
              "[session]\nprovider = relay-echo\n[extensions]\nrelay-echo = true\n"
              "[mod.relay-echo]\necho_port = " +
                  std::to_string(echo.Port()) + "\n");
    client::ModOptions options;
    options.modsDir = (HelperProgram("mods_tests").parent_path() / QUARRIX_TEST_MODS_RELATIVE).lexically_normal();
    options.configPath = dir / "host.ini";
    options.logPath = dir / "mods.log";
    {
        auto transport = std::make_shared<TransportScript>();
        GameServerScript script;
        script.send_physics = false;  // a server for a session provider
        TestGameServer server(MakeScriptedLink(transport), script);
        client::GameSession session(DemoDataFolder(), MakeScriptedTransportFactory(transport));
        client::ModHost host(session, dir.Path());
        host.Initialize(options);
        std::uint64_t now = 1000;
        session.Connect(server.ClientSettings(), now);
        // 400 steps of 10 ms each pump the session and server, then read at most one datagram from
        // the echo socket.
        for (int step = 0; step < 400; ++step, now += 10) {
            session.Pump(now);
            server.Pump(now);
            std::vector<std::uint8_t> datagram(2048);
            sockets::SocketAddress from{};
            const long long got = peer_sockets::ReceiveFrom(echo.Handle(), datagram.data(), datagram.size(), from);
            if (got <= 0) continue;
            datagram.resize(static_cast<std::size_t>(got));
            // Another program on the machine tries first, with a datagram of
            // the same size, from another port.
            const std::vector<std::uint8_t> forged(datagram.size(), 0xEE);
            peer_sockets::SendTo(stranger.Handle(), forged.data(), forged.size(), from);
            // The echo returns the datagram unchanged from its own port after the forged copy. The
            // mod must therefore skip the stranger's bytes, which are all 0xEE, to log same=1.
            peer_sockets::SendTo(echo.Handle(), datagram.data(), datagram.size(), from);
        }
        EXPECT_NE(session.ConnectionOf().GetState(), client::net::ConnectionState::Failed)
            << session.ConnectionOf().LastError();
    }
    // Each log line keeps only the text after the relay-echo info prefix. Greeting, shutdown and
    // load lines are dropped, leaving what the relay calls answered.
    std::vector<std::string> lines;
    const std::string log = ReadFile(dir / "mods.log");
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end - start);
        const std::string prefix = "][relay-echo][info] ";
        const std::size_t at = line.find(prefix);
        const std::string text = at == std::string::npos ? "" : line.substr(at + prefix.size());
        if (!text.empty() && text != "hello" && text != "shutdown" && !text.starts_with("loaded")) {
            lines.push_back(text);
        }
        start = end + 1;
    }
    // The order follows the mod's stages. A 1401-byte send answers 1 while 1400 answers 0. After
    // the echo, the next receive again gives the value logged for nothing pending, so the forged
    // datagram never reached the mod.
    EXPECT_THAT(lines, ElementsAre("send before open 2", "open 0", "open again 1", "small buffer 1",
                                   "nothing pending 2 0", "send 1401 1", "send 0", "echo 0 1400 same=1", "then 2 0"));
    sockets::StopLibrary();
}

}  // namespace
}  // namespace quarrix::test
