#pragma once
// The sending half of the UDP stream layer: the client's own ordered reliable
// records, with a sending window, acknowledgements and retransmission.
//
// The sender keeps state only. The connection queues messages with Enqueue,
// sends what Tick returns (each record as a datagram of its own) once per
// pump, and passes each acknowledgement from the server to Acknowledge. All
// times are the session's milliseconds; the sender reads no clock.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace quarrix::client::net {

class OrderedSender {
public:
    // Largest message (opcode byte included): a record of it fills a datagram.
    static constexpr std::size_t kMaxMessageBytes = 3068;
    // Messages queued and in flight together.
    static constexpr std::size_t kMaxPending = 256;

    // Queues a message (opcode byte and body). Throws DecodeError when the
    // message is empty or over kMaxMessageBytes, or kMaxPending are pending.
    void Enqueue(std::span<const std::uint8_t> message);

    // The records to send now: retransmissions of records whose deadline has
    // come, then new records while the window allows.
    std::vector<std::vector<std::uint8_t>> Tick(std::uint64_t nowMs);

    // True when a record in flight with this opcode and wire sequence was
    // acknowledged by this call.
    bool Acknowledge(std::uint8_t opcode, std::uint16_t sequence, std::uint64_t nowMs);

    std::size_t BacklogSize() const { return backlog_.size(); }
    std::size_t InFlightCount() const { return in_flight_.size(); }
    std::uint32_t RetransmitTimeoutMs() const { return timeout_ms_; }

private:
    struct InFlight {
        std::vector<std::uint8_t> record;
        std::uint64_t sent_ms = 0;
        std::uint64_t deadline_ms = 0;
    };

    // One round-trip sample, in ms; the timeout follows the mean of the last ten.
    void AddSample(double sampleMs);

    std::uint64_t next_ = 1;  // absolute sequence of the next new record
    std::uint64_t oldest_unacknowledged_ = 0;
    std::uint32_t timeout_ms_ = 500;
    std::array<double, 10> samples_ms_{500.0, 500.0, 500.0, 500.0, 500.0, 500.0, 500.0, 500.0, 500.0, 500.0};
    std::size_t last_sample_ = 0;
    double sample_sum_ms_ = 5000.0;
    std::map<std::uint64_t, InFlight> in_flight_;  // by absolute sequence
    std::deque<std::vector<std::uint8_t>> backlog_;
};

}  // namespace quarrix::client::net
