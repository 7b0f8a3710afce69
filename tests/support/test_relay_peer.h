#pragma once
// The test relay peer: the game server's relay, written from the relay
// protocol for the tests, on a loopback UDP socket. No thread of its own: the
// test calls Pump between the client's frames.
//
// It answers each HELLO whose key is the game session's key with a bind reply
// (a new datagram key per bind; a repeated HELLO, with the same nonce, gets
// the same reply again) and, unless told otherwise, a kind-13 jump
// tuning; it checks the tag of every sample and keep-alive, keeps the samples
// and acknowledges each. On request it asks for a rebind, sends sleep states
// and tuning, falls silent, or sends what a client must drop: a wrong tag, a
// foreign session id, a stale sequence, a bind reply from another port.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "net/socket_api.h"
#include "relay_datagrams.h"

namespace quarrix::test {

struct RelayPeerScript {
    std::string session_key;  // the 64 hex digits the game server handed out
    std::uint64_t session_id = 0x5152454C41590001ull;
    std::uint32_t tick_rate = 20;
    bool send_tuning_on_bind = true;
    float jump_acceleration = 0.0f;
};

class TestRelayPeer {
public:
    explicit TestRelayPeer(RelayPeerScript script);
    ~TestRelayPeer();
    TestRelayPeer(const TestRelayPeer&) = delete;
    TestRelayPeer& operator=(const TestRelayPeer&) = delete;

    std::uint16_t Port() const;
    void Pump();

    // --- On request (each needs a bound client).
    void SetSilent(bool silent) { silent_ = silent; }
    void RequestRebind();
    // A sleep state answering the newest sample (or sequence 0 before any).
    void SendSleepState(std::uint32_t vehicleId, std::uint32_t generation, bool sleeping);
    void SendTuning(std::uint8_t kind, std::initializer_list<float> values);
    void SendWrongTag();          // a kind-18 tuning with its last tag byte changed
    void SendForeignSession();    // a kind-18 tuning of another relay session
    void SendStaleAcknowledge();  // a sequence the client has not sent yet
    void SendBindReplyFromAnotherPort();

    // --- What it saw.
    bool Bound() const { return bound_; }
    std::uint32_t Hellos() const { return hellos_; }
    std::uint32_t Binds() const { return binds_; }
    std::uint32_t KeepAlives() const { return keep_alives_; }
    std::uint32_t BadTags() const { return bad_tags_; }  // samples and keep-alives that did not verify
    std::uint32_t WrongHelloKeys() const { return wrong_hello_keys_; }
    std::uint32_t ReadinessCode() const { return readiness_code_; }
    const std::vector<relay::Sample>& Samples() const { return samples_; }
    const relay::Key& DatagramKey() const { return datagram_key_; }
    std::uint64_t SessionId() const { return script_.session_id; }

private:
    void Send(const relay::Bytes& datagram);
    void Take(const relay::Bytes& datagram);

    RelayPeerScript script_;
    relay::Key hello_key_{};
    client::net::sockets::SocketHandle socket_;
    client::net::sockets::SocketHandle other_socket_;
    client::net::sockets::SocketAddress client_{};
    bool client_known_ = false;
    bool silent_ = false;
    bool bound_ = false;
    relay::Key datagram_key_{};
    std::array<std::uint8_t, 16> bound_nonce_{};  // of the HELLO the current bind answered
    std::uint32_t hellos_ = 0;
    std::uint32_t binds_ = 0;
    std::uint32_t keep_alives_ = 0;
    std::uint32_t bad_tags_ = 0;
    std::uint32_t wrong_hello_keys_ = 0;
    std::uint32_t readiness_code_ = 0;
    std::vector<relay::Sample> samples_;
};

}  // namespace quarrix::test
