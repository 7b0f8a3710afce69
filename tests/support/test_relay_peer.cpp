/*
 * Plays the relay side of the protocol for client tests, over two non-blocking loopback UDP
 * sockets. The constructor starts the socket library, parses the session key from hex and opens
 * both sockets; the destructor closes them and then stops the library. Pump drains every waiting
 * datagram on the main socket, records the sender as the client and hands each datagram to Take.
 * Take sorts it as a HELLO, a keep-alive or a sample, updates the counters and answers through
 * Send. Send drops everything until some datagram has arrived, and the second socket serves only
 * the bind reply sent from another port.
 */
#include "test_relay_peer.h"

#include <stdexcept>

#include "peer_sockets.h"

namespace quarrix::test {
namespace {

namespace sockets = client::net::sockets;

// Size of the buffer Pump reuses for every receive; Take gets a copy of only the bytes received.
constexpr std::size_t kLargestDatagram = 2048;

// Parses two hex digits per key byte, in order. Text whose length is not twice the key size leaves
// the key value-initialised, and std::stoul throws if a pair does not begin with a hex digit.
relay::Key KeyFromHex(const std::string& text) {
    relay::Key key{};
    if (text.size() != 2 * key.size()) return key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    }
    return key;
}

// Binds to loopback with port 0 so the system picks a free port, then switches to non-blocking so
// Pump can stop at would-block. Any failing step throws.
sockets::SocketHandle OpenLoopbackUdp() {
    const sockets::SocketHandle socket = sockets::OpenUdp();
    if (socket == sockets::kInvalidSocket || !sockets::Bind(socket, peer_sockets::LoopbackAddress(0)) ||
        !sockets::SetNonBlocking(socket)) {
        throw std::runtime_error("The test relay peer could not open its socket");
    }
    return socket;
}

}  // namespace

TestRelayPeer::TestRelayPeer(RelayPeerScript script) : script_(std::move(script)) {
    // The library must be started before any socket opens, and the destructor stops it only after
    // closing both sockets.
    if (!sockets::StartLibrary()) throw std::runtime_error("The test relay peer could not start sockets");
    hello_key_ = KeyFromHex(script_.session_key);
    socket_ = OpenLoopbackUdp();
    other_socket_ = OpenLoopbackUdp();
}

TestRelayPeer::~TestRelayPeer() {
    sockets::Close(socket_);
    sockets::Close(other_socket_);
    sockets::StopLibrary();
}

std::uint16_t TestRelayPeer::Port() const {
    return peer_sockets::LocalPort(socket_);
}

void TestRelayPeer::Send(const relay::Bytes& datagram) {
    if (client_known_) peer_sockets::SendTo(socket_, datagram.data(), datagram.size(), client_);
}

void TestRelayPeer::Pump() {
    relay::Bytes buffer(kLargestDatagram);
    for (;;) {
        sockets::SocketAddress from{};
        const long long got = peer_sockets::ReceiveFrom(socket_, buffer.data(), buffer.size(), from);
        if (got < 0) {
            // Would-block means the queue is empty and the pump is done; any other error is
            // skipped and the loop reads again.
            if (sockets::IsWouldBlock(sockets::LastError())) return;
            continue;  // a port-unreachable report: not a datagram
        }
        // The client is whoever sent the latest datagram, so replies follow a client that moves to
        // another port.
        client_ = from;
        client_known_ = true;
        Take(relay::Bytes(buffer.begin(), buffer.begin() + got));
    }
}

void TestRelayPeer::Take(const relay::Bytes& datagram) {
    const std::optional<std::uint8_t> kind = relay::ClientKind(datagram);
    if (!kind) return;
    // HELLO is tried first. A HELLO with the wrong key counts in both hellos and wrong hello keys,
    // but it binds nothing and gets no reply.
    if (const std::optional<relay::Hello> hello = relay::ReadHello(datagram)) {
        ++hellos_;
        readiness_code_ = hello->readiness_code;
        if (hello->hello_key != hello_key_) {
            ++wrong_hello_keys_;
            return;
        }
        // While silent, a correct HELLO is counted but neither binds nor gets an answer.
        if (silent_) return;
        // A client repeats its HELLO until a reply arrives, and a slow frame
        // may send the repeat before it reads the first reply: the same HELLO
        // (the same nonce) is the same bind and gets the same reply again. A
        // new key here would leave the client on the first one, its tags
        // failing and the second reply's tuning rejected.
        if (!bound_ || hello->nonce != bound_nonce_) {
            // Each new bind derives its key from the bind count. On the first bind, byte i is 0x40
            // + 7 + i, giving 0x47, 0x48 and so on; on the second bind the bytes start at 0x4E.
            ++binds_;
            for (std::size_t i = 0; i < datagram_key_.size(); ++i) {
                datagram_key_[i] = static_cast<std::uint8_t>(0x40 + 7 * binds_ + i);
            }
            bound_nonce_ = hello->nonce;
        }
        bound_ = true;
        Send(relay::BindReply(script_.session_id, datagram_key_, script_.tick_rate));
        // The tuning goes out after the bind reply, under the same new key.
        if (script_.send_tuning_on_bind) {
            Send(relay::DefaultJumpTuning(script_.session_id, datagram_key_, script_.jump_acceleration));
        }
        return;
    }
    // A keep-alive is recognised only by kind 9 and a length of exactly 32 bytes, with the session
    // id read as a u64 at offset 8. A tag or session mismatch counts as a bad tag.
    if (*kind == 9 && datagram.size() == 32) {
        if (!relay::HasValidTag(datagram, datagram_key_) || relay::GetU64(datagram, 8) != script_.session_id) {
            ++bad_tags_;
            return;
        }
        ++keep_alives_;
        return;
    }
    if (const std::optional<relay::Sample> sample = relay::ReadSample(datagram)) {
        // Samples are checked against the current datagram key, so a sample tagged with an earlier
        // bind's key counts as a bad tag.
        if (!relay::HasValidTag(datagram, datagram_key_) || sample->session_id != script_.session_id) {
            ++bad_tags_;
            return;
        }
        samples_.push_back(*sample);
        // Silence stops acknowledgements, but samples are still recorded.
        if (!silent_) Send(relay::Acknowledge(script_.session_id, sample->sequence));
    }
}

void TestRelayPeer::RequestRebind() {
    // Clearing bound_ makes the next HELLO a new bind with a new key, even if it repeats the last
    // nonce.
    bound_ = false;
    Send(relay::RebindRequest(script_.session_id, 0));
}

void TestRelayPeer::SendSleepState(std::uint32_t vehicleId, std::uint32_t generation, bool sleeping) {
    const std::uint32_t sequence = samples_.empty() ? 0 : samples_.back().sequence;
    Send(relay::SleepState(script_.session_id, sequence, vehicleId, generation, sleeping));
}

void TestRelayPeer::SendTuning(std::uint8_t kind, std::initializer_list<float> values) {
    Send(relay::Tuning(kind, script_.session_id, values, datagram_key_));
}

void TestRelayPeer::SendWrongTag() {
    // Builds a valid kind-18 tuning and flips the lowest bit of its last byte, so only the tag
    // check can reject it.
    relay::Bytes datagram = relay::Tuning(18, script_.session_id, {5.0f}, datagram_key_);
    datagram.back() ^= 0x01;
    Send(datagram);
}

void TestRelayPeer::SendForeignSession() {
    // Correctly tagged with the current key but carrying the next session id, so only the session
    // check can reject it.
    Send(relay::Tuning(18, script_.session_id + 1, {5.0f}, datagram_key_));
}

void TestRelayPeer::SendStaleAcknowledge() {
    const std::uint32_t newest = samples_.empty() ? 0 : samples_.back().sequence;
    // The sequence is 1000 past the newest recorded sample, or 1000 when none has arrived.
    Send(relay::Acknowledge(script_.session_id, newest + 1000));
}

void TestRelayPeer::SendBindReplyFromAnotherPort() {
    // Sent from the second socket, so it arrives from a port other than Port(). It carries session
    // id + 7, a key filled with 0xEE and tick rate 20.
    relay::Key key{};
    key.fill(0xEE);
    const relay::Bytes datagram = relay::BindReply(script_.session_id + 7, key, 20);
    if (client_known_) peer_sockets::SendTo(other_socket_, datagram.data(), datagram.size(), client_);
}

}  // namespace quarrix::test
