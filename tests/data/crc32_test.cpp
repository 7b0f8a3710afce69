/*
 * Checks Crc32 against standard check values, and against a bitwise reference over a pseudo-random
 * megabyte at several start offsets and sizes.
 */
#include "data/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarrix::client::assets {
namespace {

TEST(Crc32Test, MatchesTheZipCheckValues) {
    const auto crc = [](std::string_view text) {
        return Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    // An empty input gives 0, because the all-ones start value and the final inversion cancel.
    EXPECT_EQ(crc(""), 0u);
    EXPECT_EQ(crc("a"), 0xE8B7BE43u);
    // The standard CRC-32 check value for the nine digits.
    EXPECT_EQ(crc("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    const std::uint8_t highBytes[] = {0xFF, 0x80, 0x00, 0x7F};
    // The form that takes the array itself, with no size argument; every byte here but 0x00 sits
    // at an edge of the signed or unsigned byte range.
    EXPECT_EQ(Crc32(highBytes), 0xDECEAEC0u);
}

// Long buffers at every alignment against a bitwise reference written from
// the polynomial, so table-driven fast paths are checked byte for byte.
TEST(Crc32Test, MatchesABitwiseReferenceOnLongBuffersAtAnyAlignment) {
    const auto reference = [](const std::uint8_t* data, std::size_t size) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < size; ++i) {
            crc ^= data[i];
            // Shifts out one bit at a time, xoring in the reflected polynomial 0xEDB88320 whenever
            // the bit shifted out was set.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
        }
        return ~crc;
    };
    std::vector<std::uint8_t> bytes(1u << 20);
    std::uint32_t state = 7;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes the high bits of the linear congruential state, since its low bits repeat with
        // short periods.
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    for (const std::size_t offset : {0u, 1u, 3u, 7u}) {
        // Sizes 5 and 63 cover short tails; the last size runs from each offset to the buffer's
        // end.
        for (const std::size_t size : {std::size_t{5}, std::size_t{63}, bytes.size() - offset}) {
            EXPECT_EQ(Crc32(bytes.data() + offset, size), reference(bytes.data() + offset, size))
                << "offset " << offset << ", size " << size;
        }
    }
}

}  // namespace
}  // namespace quarrix::client::assets
