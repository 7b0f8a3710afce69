#pragma once
// The extension controls: messages of this client's own protocol extension,
// carried beside the game packets. On TCP a frame payload that begins 0xFE 'Q'
// 'X' and two letters is a control, never a game packet:
//
//   FE 'Q' 'X' 'R' 'C' | kind |                   reconnect control
//       kind 0: asks for a reconnect ticket      client -> server, 6 bytes
//       kind 1: + the 24-character ticket        server -> client, 30 bytes
//       kind 2: the server is restarting         server -> client, 6 bytes
//   FE 'Q' 'X' 'E' '1' | last (0/1) | n bytes     map-editor payload chunk, both ways
//
// On UDP a control-state datagram may carry a wrapper in front:
//
//   FE 'Q' 'X' 'A' '1' | own vehicle id (32 LE) | target word (32 LE) |
//   control sequence (32 LE) | control message (opcode 9 or 10)

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quarrix::client::net {

using ExtensionTag = std::array<std::uint8_t, 5>;

inline constexpr ExtensionTag kReconnectControlTag{0xFE, 'Q', 'X', 'R', 'C'};
inline constexpr ExtensionTag kEditorChunkTag{0xFE, 'Q', 'X', 'E', '1'};
inline constexpr ExtensionTag kControlWrapperTag{0xFE, 'Q', 'X', 'A', '1'};
// The tag and the kind or flag byte.
inline constexpr std::size_t kExtensionHeaderBytes = 6;

enum ReconnectControlKind : std::uint8_t {
    kReconnectTicketRequest = 0,
    kReconnectTicketGrant = 1,
    kReconnectServerRestarting = 2,
};

// A reconnect ticket: this prefix, the same for every ticket the server
// issues, then 22 characters; all 24 are of the URL-safe Base64 alphabet
// (A-Z, a-z, 0-9, '-', '_'). The server issues tickets with the same prefix.
inline constexpr std::string_view kReconnectTicketPrefix = "QT";
inline constexpr std::size_t kReconnectTicketLength = 24;
// How long a ticket stays usable after it arrived.
inline constexpr std::uint64_t kReconnectTicketLifetimeMs = 100000;

// Editor payloads carried in chunks: at most this many bytes whole.
inline constexpr std::size_t kMaxEditorPayloadBytes = 16777216;

inline bool HasExtensionTag(std::span<const std::uint8_t> bytes, const ExtensionTag& tag) {
    if (bytes.size() < tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (bytes[i] != tag[i]) return false;
    }
    return true;
}

// Exactly kReconnectTicketLength characters of the ticket alphabet, beginning
// with the prefix.
bool IsWellFormedReconnectTicket(std::string_view ticket);

}  // namespace quarrix::client::net
