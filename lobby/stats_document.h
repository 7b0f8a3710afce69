#pragma once
// Statistics documents: key/value texts that the game server lays out for a
// name (a player's record, a team's, a controls sheet) and sends as a message
// of opcode 54, and the request for one that the client sends with the same
// opcode.
//
// Document bytes, 1..10240 of them: pairs of
//
//   +-----------+---+-------------+---+
//   | key bytes | 0 | value bytes | 0 |   ... the next pair, nothing between
//   +-----------+---+-------------+---+
//
// every key non-empty; the first "$NAME" pair must have a non-empty value.
//
// Request message (one framed TCP game packet):
//
//   offset 0  opcode 54
//          1  4 (32 bits, big-endian)
//          5  n, the body's length (32 bits, big-endian)
//          9  body: "$NAME", 0, name, 0, "$TYPE", 0, "Current" or "Overall", 0

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrix::client::ui {

inline constexpr std::size_t kMaxStatsDocumentBytes = 10240;
inline constexpr std::size_t kMaxStatsNameBytes = 64;
// The server's document kind of a statistics document.
inline constexpr std::uint32_t kStatsDocumentKind = 3;
// The protected (wire) text of the Current kind in "$TYPE"; any other type is Overall.
inline constexpr std::uint32_t kStatsCurrentTypeText = 126;

// The pairs in their order in the bytes.
struct StatsDocument {
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Where a document is stored: by name as unsigned bytes (a proper prefix
// first), then Overall (false) before Current (true).
struct StatsDocumentKey {
    std::string name;
    bool current = true;

    friend bool operator<(const StatsDocumentKey& a, const StatsDocumentKey& b) {
        if (a.name != b.name) return a.name < b.name;  // std::string compares bytes as unsigned
        return a.current < b.current;
    }
    friend bool operator==(const StatsDocumentKey&, const StatsDocumentKey&) = default;
};

// The document, or nothing when the bytes break any rule of the format.
std::optional<StatsDocument> ParseStatsDocument(std::span<const std::uint8_t> bytes);

// The value of the first pair with that key, or nothing.
std::optional<std::string_view> FirstValue(const StatsDocument& document, std::string_view key);

// The request message for a name's Current or Overall document. Throws
// std::invalid_argument with the player's text for a name that is empty,
// longer than 64 bytes or holds a 0 byte.
std::vector<std::uint8_t> EncodeStatsRequest(std::string_view name, bool current);

}  // namespace quarrix::client::ui
