/*
 * Implements the mod host's UDP endpoint and a strict dotted-quad parser. Open starts the socket
 * library, writes the peer address into peer_ (family, big-endian port, four address bytes),
 * connects, and sizes datagram_. Send and Receive then use that handle and peer_. Close undoes
 * Open and stops the library once for each successful start. Receive reads each datagram whole
 * into datagram_ and copies out only the peer's datagrams that fit the caller's buffer.
 */
#include "mods/mod_socket.h"

#include <algorithm>
#include <cstring>

#include "mods/mod_api.h"

namespace quarrix::client {
namespace {

namespace sockets = net::sockets;

// The largest UDP payload: every datagram fits the receive buffer whole.
constexpr std::size_t kLargestDatagram = 65536;
// Datagrams of other senders (or too large) dropped in one call at most, so
// that a flood cannot hold the game thread.
constexpr int kMaxDroppedPerReceive = 64;
// Family, port and address: the part of a socket address that names the sender.
constexpr std::size_t kSenderBytes = 8;

std::int32_t FailureCode(int error) {
    // Would-block and a refused-datagram report both map to "not now", so the caller retries
    // later; every other socket error is a host failure.
    return sockets::IsWouldBlock(error) || sockets::IsDatagramRefused(error) ? QUARRIX_MOD_NOT_NOW
                                                                             : QUARRIX_MOD_HOST_FAILURE;
}

}  // namespace

std::optional<Ipv4Address> ParseIpv4(std::string_view text) {
    Ipv4Address address{};
    for (std::size_t part = 0; part < address.size(); ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        // Reading stops after at most four digits, and a fourth digit makes the part fail below.
        // Leading zeros within three digits pass, so "010" reads as 10.
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        address[part] = static_cast<std::uint8_t>(value);
        text.remove_prefix(digits);
    }
    // Text left after the fourth part, as in "10.0.0.1.", refuses the whole address.
    if (!text.empty()) return std::nullopt;
    return address;
}

std::int32_t ModSocket::Open(const Ipv4Address& address, std::uint16_t port) {
    Close();
    if (!sockets::StartLibrary()) return QUARRIX_MOD_HOST_FAILURE;
    socket_ = sockets::OpenUdp();
    peer_ = {};
    std::memcpy(peer_.data(), &sockets::kFamilyIpv4, sizeof sockets::kFamilyIpv4);
    // The port is stored in network byte order: 28000 (0x6D60) puts 0x6D at byte 2 and 0x60 at
    // byte 3.
    peer_[2] = static_cast<std::uint8_t>(port >> 8);
    peer_[3] = static_cast<std::uint8_t>(port & 0xFF);
    std::copy(address.begin(), address.end(), peer_.begin() + 4);
    if (!IsOpen() || !sockets::SetNonBlocking(socket_) || !sockets::Connect(socket_, peer_)) {
        // When OpenUdp itself failed, Close would return early without stopping the library, so
        // the start is balanced here; in the other failure cases Close closes the handle and stops
        // the library.
        if (!IsOpen()) sockets::StopLibrary();
        Close();
        return QUARRIX_MOD_HOST_FAILURE;
    }
    // The buffer is sized only after success, so every Receive can take a full-size UDP payload.
    datagram_.resize(kLargestDatagram);
    return QUARRIX_MOD_OK;
}

std::int32_t ModSocket::Send(const std::uint8_t* data, std::size_t size) {
    if (sockets::Send(socket_, data, size) < 0) return FailureCode(sockets::LastError());
    return QUARRIX_MOD_OK;
}

std::int32_t ModSocket::Receive(std::uint8_t* buffer, std::size_t capacity, std::uint32_t& received) {
    received = 0;
    // Each pass reads one datagram and only a match returns. After 64 foreign or oversized
    // datagrams the call gives up with "not now" and leaves the rest for the next call.
    for (int dropped = 0; dropped < kMaxDroppedPerReceive; ++dropped) {
        sockets::SocketAddress sender{};
        const long long got = sockets::ReceiveFrom(socket_, datagram_.data(), datagram_.size(), sender);
        if (got < 0) return FailureCode(sockets::LastError());
        const auto length = static_cast<std::size_t>(got);
        // This compares the first eight address bytes, which have the family/port/address layout
        // Open wrote into peer_. A datagram longer than capacity is dropped, not truncated.
        if (std::memcmp(sender.data(), peer_.data(), kSenderBytes) != 0 || length > capacity) continue;
        std::copy_n(datagram_.begin(), length, buffer);
        received = static_cast<std::uint32_t>(length);
        return QUARRIX_MOD_OK;
    }
    return QUARRIX_MOD_NOT_NOW;
}

void ModSocket::Close() {
    if (!IsOpen()) return;
    sockets::Close(socket_);
    sockets::StopLibrary();
    socket_ = sockets::kInvalidSocket;
}

}  // namespace quarrix::client
