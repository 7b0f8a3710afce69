/*
 * Paints the six faces of the sky cube into packed RGBA texels. Each texel centre is turned into a
 * face direction, and SkyColour blends from the horizon to the zenith by the direction's upward
 * part. Over the upper half it lays four octaves of ValueNoise as clouds, and Channel turns each
 * component into a byte. ValueNoise blends hashed lattice values with smoothstep weights. Nothing
 * is kept between calls, so the texels depend only on the settings, the horizon colour and
 * CubeFaceDirection.
 */
#include "renderer/sky_cube.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ge::renderer {
namespace {

// Smoothstep: 0 at 0 and 1 at 1, with zero slope at both ends, so blends show no crease at lattice
// lines; x = 0.5 gives 0.25 x 2 = 0.5.
float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

float LatticeValue(std::int32_t ix, std::int32_t iy, std::int32_t iz) {
    // Unsigned multiplication wraps modulo 2^32, so negative lattice coordinates hash without
    // overflow. The same point always hashes alike, so cells that share a corner agree on its
    // value.
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 0x8DA6B343u ^ static_cast<std::uint32_t>(iy) * 0xD8163841u ^
                      static_cast<std::uint32_t>(iz) * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    // Keeps the low 16 bits, so the value lies in 0..1 inclusive; 0xFFFF gives exactly 1.
    return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

std::uint32_t Channel(float value) {
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
}

}  // namespace

float ValueNoise(float x, float y, float z) {
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const float fz0 = std::floor(z);
    const auto ix = static_cast<std::int32_t>(fx0);
    const auto iy = static_cast<std::int32_t>(fy0);
    const auto iz = static_cast<std::int32_t>(fz0);
    // The clamp keeps the fraction within 0..1 before the smoothstep.
    const float fx = Smooth(std::clamp(x - static_cast<float>(ix), 0.0f, 1.0f));
    const float fy = Smooth(std::clamp(y - static_cast<float>(iy), 0.0f, 1.0f));
    const float fz = Smooth(std::clamp(z - static_cast<float>(iz), 0.0f, 1.0f));
    // Blends along x between the two lattice points at offsets dy, dz. Four such rows are blended
    // along y into two planes, and the planes are blended along z.
    const auto row = [&](std::int32_t dy, std::int32_t dz) {
        return Mix(LatticeValue(ix, iy + dy, iz + dz), LatticeValue(ix + 1, iy + dy, iz + dz), fx);
    };
    const float near_plane = Mix(row(0, 0), row(1, 0), fy);
    const float far_plane = Mix(row(0, 1), row(1, 1), fy);
    return Mix(near_plane, far_plane, fz);
}

ColorRgb SkyColour(const environment::Vector& direction, const EnvironmentSettings& settings, const ColorRgb& horizon) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A zero, NaN or infinite length cannot be normalised. It gives settings.horizon_color, not
    // the horizon argument.
    if (!std::isfinite(length) || !(length > 0.0f)) return settings.horizon_color;
    const environment::Vector n{direction.x / length, direction.y / length, direction.z / length};
    const ColorRgb& zenith = settings.zenith_color;
    // Only the upward part counts, so directions below the horizon get m = 0, the horizon colour.
    // The exponent makes the colour leave the horizon quickly: n.z = 0.25 gives m ≈ 0.47.
    const float m = std::pow(std::max(n.z, 0.0f), 0.55f);
    ColorRgb colour{horizon.r + (zenith.r - horizon.r) * m, horizon.g + (zenith.g - horizon.g) * m,
                    horizon.b + (zenith.b - horizon.b) * m};
    if (settings.cloud_cover > 0.0f && n.z > 0.0f) {
        float sum = 0.0f;
        float frequency = 4.0f;
        float amplitude = 0.57f;
        // Octaves sample at frequencies 4, 8, 16 and 32 with amplitudes 0.57, 0.285, 0.1425 and
        // 0.07125. The fixed offsets shift where the noise is read.
        for (int octave = 0; octave < 4; ++octave) {
            sum += ValueNoise(n.x * frequency + 17.0f, n.y * frequency - 9.0f, n.z * frequency) * amplitude;
            frequency *= 2.0f;
            amplitude *= 0.5f;
        }
        // A sum at or below 0.43 gives no cloud, and at or above 0.72 full cloud; 0.575 gives 0.5
        // before and after the smoothstep.
        const float s = Smooth(std::clamp((sum - 0.43f) / (0.72f - 0.43f), 0.0f, 1.0f));
        // Fades clouds in over the lowest 0.15 of n.z, so they do not start sharply at the
        // horizon; n.z = 0.075 gives 0.5.
        const float e = Smooth(std::clamp(n.z / 0.15f, 0.0f, 1.0f));
        const float w = s * settings.cloud_cover * e;
        // Cloud colour is the horizon moved 60 % toward white; a horizon red of 0.5 gives 0.8.
        const ColorRgb cloud{horizon.r + (1.0f - horizon.r) * 0.6f, horizon.g + (1.0f - horizon.g) * 0.6f,
                             horizon.b + (1.0f - horizon.b) * 0.6f};
        colour.r += (cloud.r - colour.r) * w;
        colour.g += (cloud.g - colour.g) * w;
        colour.b += (cloud.b - colour.b) * w;
    }
    return colour;
}

std::vector<std::uint32_t> PaintSkyCube(const EnvironmentSettings& settings, const ColorRgb& horizon) {
    constexpr std::uint32_t kSide = kSkyCubeSide;
    // Face-major, then row, then column, the order the running index at fills.
    std::vector<std::uint32_t> texels(std::size_t{6} * kSide * kSide);
    std::size_t at = 0;
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t row = 0; row < kSide; ++row) {
            // Maps texel centres into -1..1: row 0 gives -0.9921875, and row 127 gives 0.9921875.
            const float v = (static_cast<float>(row) + 0.5f) * 2.0f / static_cast<float>(kSide) - 1.0f;
            for (std::uint32_t column = 0; column < kSide; ++column) {
                const float u = (static_cast<float>(column) + 0.5f) * 2.0f / static_cast<float>(kSide) - 1.0f;
                const ColorRgb colour = SkyColour(CubeFaceDirection(face, u, v), settings, horizon);
                // Red in the low byte, then green and blue, with alpha 255 in the top byte.
                texels[at++] = Channel(colour.r) | Channel(colour.g) << 8 | Channel(colour.b) << 16 | 0xFF000000u;
            }
        }
    }
    return texels;
}

}  // namespace ge::renderer
