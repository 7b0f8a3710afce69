#pragma once
// Update sequences: the server's 32-bit time line, compared with wrap-around.

#include <cstdint>

namespace quarrix::client {

// a is newer than b when they differ and a - b, read as a signed 32-bit
// value, is positive: 5 is newer than 0xFFFFFFF0.
constexpr bool IsSequenceNewer(std::uint32_t a, std::uint32_t b) {
    return a != b && static_cast<std::uint32_t>(a - b) < 0x80000000u;
}

// The entity table's view of the update time line.
struct SequenceWindow {
    std::uint32_t newest = 0;  // the newest update sequence applied
    std::uint32_t reset = 0;   // at or before it every update is stale (set on a world change)
    std::int32_t own_entity = 0;
    bool newest_known = false;
    bool reset_known = false;

    // True when no reset sequence is set, else when the sequence is newer than it.
    bool IsNewer(std::uint32_t sequence) const { return !reset_known || IsSequenceNewer(sequence, reset); }
    void Note(std::uint32_t sequence) {
        if (!newest_known || IsSequenceNewer(sequence, newest)) newest = sequence;
        newest_known = true;
    }
};

}  // namespace quarrix::client
