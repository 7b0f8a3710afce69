#pragma once
// Byte writers for the stream-layer tests: reliable records and stream
// markers as the server puts them into datagrams.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quarrix::test {

// A reliable record: opcode, sequence, length (header included), body.
inline std::vector<std::uint8_t> Record(std::uint8_t opcode, std::uint16_t sequence,
                                        std::initializer_list<std::uint8_t> body = {}) {
    const auto length = static_cast<std::uint16_t>(body.size() + 5);
    std::vector<std::uint8_t> record{opcode, static_cast<std::uint8_t>(sequence >> 8),
                                     static_cast<std::uint8_t>(sequence & 0xFF), static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(length & 0xFF)};
    record.insert(record.end(), body);
    return record;
}

// An empty-record marker (1) or a sequenced position (4).
inline std::vector<std::uint8_t> Marker(std::uint8_t kind, std::uint8_t opcode, std::uint16_t sequence) {
    return {kind, opcode, static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence & 0xFF)};
}

inline std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

}  // namespace quarrix::test
