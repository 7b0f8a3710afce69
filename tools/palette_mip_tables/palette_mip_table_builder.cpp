/*
 * Builds both mix tables from a palette: BuildPaletteMipTables unpacks each colour into three
 * channels, then for each unordered pair a < b sums the two colours' channels and asks Choose
 * twice, once per side. Its store lambda writes every result at both (a, b) and (b, a). The
 * diagonal is filled without a search, each index standing for itself with zero error.
 */
#include "tools/palette_mip_tables/palette_mip_table_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quarrix::tools {
namespace {

using Channels = std::array<std::int32_t, 3>;

// Byte 0 of the colour becomes channel 0 and bytes 1 and 2 become channels 1 and 2; the top byte
// is dropped.
Channels ChannelsOf(std::uint32_t color) {
    return {static_cast<std::int32_t>(color & 0xFFu), static_cast<std::int32_t>((color >> 8) & 0xFFu),
            static_cast<std::int32_t>((color >> 16) & 0xFFu)};
}

struct Choice {
    std::uint8_t index = 0;
    std::int8_t error = 0;
};

// The mixture as doubled channels (the sum of the two colours), so that every
// comparison stays in integers. darker: table 0's side, else table 1's.
Choice Choose(const std::array<Channels, 256>& colors, const Channels& doubled, bool darker) {
    const std::int32_t mixSum = doubled[0] + doubled[1] + doubled[2];
    // A candidate always exists: the darker of a and b has a doubled sum no larger than the
    // mixture's and the brighter one no smaller, so best is always replaced.
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::int32_t bestIndex = 0;
    std::int32_t bestSum = 0;
    for (std::int32_t i = 0; i < 256; ++i) {
        const Channels& c = colors[static_cast<std::size_t>(i)];
        const std::int32_t sum = 2 * (c[0] + c[1] + c[2]);
        if (darker ? sum > mixSum : sum < mixSum) continue;
        std::int64_t distance = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t d = 2 * c[k] - doubled[k];
            distance += d * d;
        }
        // Strict less-than keeps the lower index on equal distances.
        if (distance < best) {
            best = distance;
            bestIndex = i;
            bestSum = sum;
        }
    }
    // Six doubled-channel units make one step of mean brightness.
    const double error = std::round(static_cast<double>(mixSum - bestSum) / 6.0);
    // Black mixed with white gives mixSum 765; if black wins the darker side, 765 / 6 = 127.5
    // rounds to 128 and is clamped to 108.
    const double clamped = darker ? std::clamp(error, 0.0, 108.0) : std::clamp(error, -109.0, 0.0);
    return {static_cast<std::uint8_t>(bestIndex), static_cast<std::int8_t>(clamped)};
}

}  // namespace

std::vector<std::uint8_t> BuildPaletteMipTables(const client::assets::Palette& palette) {
    std::array<Channels, 256> colors{};
    for (std::size_t i = 0; i < 256; ++i) colors[i] = ChannelsOf(palette[i]);
    std::vector<std::uint8_t> tables(2 * kPaletteMipTableBytes);
    const auto store = [&tables](std::size_t table, std::size_t a, std::size_t b, Choice choice) {
        // For a == b both keys are the same entry.
        for (const std::size_t k : {a | b << 8, b | a << 8}) {
            const std::size_t at = table * kPaletteMipTableBytes + 2 * k;
            tables[at] = choice.index;
            tables[at + 1] = static_cast<std::uint8_t>(choice.error);
        }
    };
    for (std::size_t a = 0; a < 256; ++a) {
        store(0, a, a, {static_cast<std::uint8_t>(a), 0});
        store(1, a, a, {static_cast<std::uint8_t>(a), 0});
        for (std::size_t b = a + 1; b < 256; ++b) {
            const Channels doubled{colors[a][0] + colors[b][0], colors[a][1] + colors[b][1],
                                   colors[a][2] + colors[b][2]};
            store(0, a, b, Choose(colors, doubled, true));
            store(1, a, b, Choose(colors, doubled, false));
        }
    }
    return tables;
}

}  // namespace quarrix::tools
