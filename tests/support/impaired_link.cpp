/*
 * Wraps an inner GameServerLink. The client's datagrams pass the inbound LossyLink and the
 * server's pass the outbound one, and everything that survives is queued with a due time of now
 * plus the delay. Stream bytes are queued the same way and never lost. SendDue, called from every
 * receive and send, forwards whatever outgoing data is due. The client's stream end is queued as
 * an entry without bytes, so it arrives only after the bytes before it.
 */
#include "impaired_link.h"

#include <utility>

namespace quarrix::test {
namespace {

// Only the rates and the seed go to the LossyLink; the delay is added separately in Hold.
DatagramImpairment Direction(const LinkImpairment& impairment, std::uint32_t seed) {
    return {impairment.loss, impairment.duplicate, impairment.reorder, seed};
}

}  // namespace

ImpairedLink::ImpairedLink(std::unique_ptr<GameServerLink> inner, const LinkImpairment& impairment,
                           std::function<std::uint64_t()> clockMs)
    : inner_(std::move(inner)),
      impairment_(impairment),
      clock_ms_(std::move(clockMs)),
      // Each direction draws its own sequence, so that what one side sends
      // does not change which of the other side's datagrams are lost.
      inbound_(Direction(impairment, impairment.seed)),
      outbound_(Direction(impairment, impairment.seed ^ 0x9E3779B9u)) {}

void ImpairedLink::Impair(const LinkImpairment& impairment) {
    impairment_ = impairment;
    // Fresh LossyLinks restart both the drawing and the counts. Items already held keep the due
    // times they were given.
    inbound_ = LossyLink(Direction(impairment, impairment.seed));
    outbound_ = LossyLink(Direction(impairment, impairment.seed ^ 0x9E3779B9u));
}

bool ImpairedLink::AcceptClient() {
    if (accepted_) return true;
    if (!inner_->AcceptClient()) return false;
    // Queues left from an earlier client are dropped before the new one is used.
    Clear();
    accepted_ = true;
    client_ended_ = false;
    return true;
}

void ImpairedLink::Hold(std::deque<Held>& queue, std::optional<Bytes> bytes, bool datagram) {
    // Only datagrams are capped; stream bytes and the end marker are always queued.
    if (datagram && queue.size() >= kMaxHeld) {
        ++overflowed_;
        return;
    }
    queue.push_back({clock_ms_() + impairment_.delay_ms, std::move(bytes)});
}

void ImpairedLink::SendDue() {
    const std::uint64_t now = clock_ms_();
    // Each queue stops at its first entry that is not yet due, so entries go out in order.
    while (!tcp_out_.empty() && tcp_out_.front().due_ms <= now) {
        inner_->SendTcp(*tcp_out_.front().bytes);
        tcp_out_.pop_front();
    }
    while (!datagrams_out_.empty() && datagrams_out_.front().due_ms <= now) {
        inner_->SendDatagram(*datagrams_out_.front().bytes);
        datagrams_out_.pop_front();
    }
}

std::optional<Bytes> ImpairedLink::ReceiveTcp() {
    if (!accepted_) return std::nullopt;
    SendDue();
    if (!client_ended_) {
        std::optional<Bytes> bytes = inner_->ReceiveTcp();
        // No value means the stream ended. Empty bytes mean nothing has arrived yet and are not
        // queued.
        if (!bytes) {
            client_ended_ = true;
            Hold(tcp_in_, std::nullopt, false);
        } else if (!bytes->empty()) {
            Hold(tcp_in_, std::move(bytes), false);
        }
    }
    // What is due comes as one piece; the stream's end only after all of it.
    const std::uint64_t now = clock_ms_();
    Bytes due;
    while (!tcp_in_.empty() && tcp_in_.front().due_ms <= now) {
        if (!tcp_in_.front().bytes) {
            // Bytes already gathered are returned first; the end is reported on a later call,
            // which also clears accepted_.
            if (!due.empty()) break;
            tcp_in_.pop_front();
            accepted_ = false;
            return std::nullopt;
        }
        due.insert(due.end(), tcp_in_.front().bytes->begin(), tcp_in_.front().bytes->end());
        tcp_in_.pop_front();
    }
    // An empty result means nothing is due, unlike std::nullopt, which means the stream ended.
    return due;
}

std::optional<Bytes> ImpairedLink::ReceiveDatagram() {
    SendDue();
    while (std::optional<Bytes> datagram = inner_->ReceiveDatagram()) {
        for (Bytes& passed : inbound_.Pass(std::move(*datagram))) Hold(datagrams_in_, std::move(passed), true);
    }
    // At most one due datagram is handed out per call.
    if (datagrams_in_.empty() || datagrams_in_.front().due_ms > clock_ms_()) return std::nullopt;
    std::optional<Bytes> datagram = std::move(datagrams_in_.front().bytes);
    datagrams_in_.pop_front();
    return datagram;
}

void ImpairedLink::SendTcp(std::span<const std::uint8_t> bytes) {
    Hold(tcp_out_, Bytes(bytes.begin(), bytes.end()), false);
    SendDue();
}

void ImpairedLink::SendDatagram(std::span<const std::uint8_t> datagram) {
    for (Bytes& passed : outbound_.Pass(Bytes(datagram.begin(), datagram.end()))) {
        Hold(datagrams_out_, std::move(passed), true);
    }
    SendDue();
}

// The server's own close goes at once, after the stream's bytes it has sent:
// its next AcceptClient must not find the old client still there.
void ImpairedLink::CloseClient() {
    // Held stream bytes are sent at once, without their delay. Held datagrams are discarded by
    // Clear.
    for (const Held& held : tcp_out_) inner_->SendTcp(*held.bytes);
    Clear();
    inner_->CloseClient();
    accepted_ = false;
}

void ImpairedLink::Clear() {
    tcp_in_.clear();
    datagrams_in_.clear();
    tcp_out_.clear();
    datagrams_out_.clear();
}

}  // namespace quarrix::test
