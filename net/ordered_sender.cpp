#include "net/ordered_sender.h"

#include <algorithm>

#include "net/protocol/codec_error.h"
#include "net/protocol/framing.h"

namespace quarrix::client::net {
namespace {

using server::protocol::kWireSequenceSpan;
constexpr std::uint64_t kMaxAheadOfOldest = 15;
constexpr double kRoundTripFactor = 1.5;  // an acknowledged round trip counts half again
constexpr double kMinTimeoutMs = 200.0;
constexpr double kMaxTimeoutMs = 1000.0;

}  // namespace

void OrderedSender::Enqueue(std::span<const std::uint8_t> message) {
    if (message.empty() || message.size() > kMaxMessageBytes) {
        throw server::protocol::DecodeError(
            "ordered UDP payload exceeds original client receive limit including framing");
    }
    if (backlog_.size() + in_flight_.size() >= kMaxPending) {
        throw server::protocol::DecodeError("ordered send backlog exceeded");
    }
    backlog_.emplace_back(message.begin(), message.end());
}

std::vector<std::vector<std::uint8_t>> OrderedSender::Tick(std::uint64_t nowMs) {
    std::vector<std::vector<std::uint8_t>> output;
    for (auto& [sequence, record] : in_flight_) {
        if (record.deadline_ms > nowMs) continue;
        // A lost record (or its lost acknowledgement) stretches the timeout.
        AddSample(timeout_ms_ * kRoundTripFactor * kRoundTripFactor);
        record.sent_ms = nowMs;
        record.deadline_ms = nowMs + timeout_ms_;
        output.push_back(record.record);
    }
    while (!backlog_.empty() && next_ - oldest_unacknowledged_ <= kMaxAheadOfOldest) {
        const std::vector<std::uint8_t>& message = backlog_.front();
        const auto wireSequence = static_cast<std::uint16_t>(next_ % kWireSequenceSpan);
        const auto length = static_cast<std::uint16_t>(message.size() + 4);
        std::vector<std::uint8_t> record;
        record.reserve(length);
        record.push_back(message[0]);
        record.push_back(static_cast<std::uint8_t>(wireSequence >> 8));
        record.push_back(static_cast<std::uint8_t>(wireSequence & 0xFF));
        record.push_back(static_cast<std::uint8_t>(length >> 8));
        record.push_back(static_cast<std::uint8_t>(length & 0xFF));
        record.insert(record.end(), message.begin() + 1, message.end());
        output.push_back(record);
        in_flight_.emplace(next_, InFlight{std::move(record), nowMs, nowMs + timeout_ms_});
        ++next_;
        backlog_.pop_front();
    }
    return output;
}

bool OrderedSender::Acknowledge(std::uint8_t opcode, std::uint16_t sequence, std::uint64_t nowMs) {
    if (sequence == 65535) return false;
    const auto match = std::find_if(in_flight_.begin(), in_flight_.end(), [&](const auto& entry) {
        return entry.first % kWireSequenceSpan == sequence && entry.second.record[0] == opcode;
    });
    if (match == in_flight_.end()) return false;
    const std::uint64_t sentMs = match->second.sent_ms;
    AddSample(static_cast<double>(nowMs >= sentMs ? nowMs - sentMs : 0) * kRoundTripFactor);
    in_flight_.erase(match);
    // With nothing left in flight, everything sent so far is acknowledged. The
    // window must then count from the newest record sent, not from the one
    // just acknowledged: when acknowledgements come out of order the last of
    // them can be an old record, and counting from it would leave the window
    // full with nothing in flight to ever move it on.
    oldest_unacknowledged_ = in_flight_.empty() ? next_ - 1 : in_flight_.begin()->first;
    return true;
}

void OrderedSender::AddSample(double sampleMs) {
    last_sample_ = (last_sample_ + 1) % samples_ms_.size();
    sample_sum_ms_ -= samples_ms_[last_sample_];
    samples_ms_[last_sample_] = sampleMs;
    sample_sum_ms_ += sampleMs;
    const double mean = sample_sum_ms_ / static_cast<double>(samples_ms_.size());
    timeout_ms_ = static_cast<std::uint32_t>(std::clamp(mean, kMinTimeoutMs, kMaxTimeoutMs));
}

}  // namespace quarrix::client::net
