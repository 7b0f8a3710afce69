/*
 * Computes a sky colour for any view direction and a screen-covering mesh coloured by it.
 * SkyBaseColor gives the base colour that SkyColorAt starts from. SkyColorAt normalises the
 * direction, then takes either the galaxy branch or the day/night branch; both are driven by
 * ValueNoise2d sampled at wrapped, scaled times. BuildSkyGradient casts a camera ray through each
 * vertex of a (columns + 1) x (rows + 1) lattice, colours it with SkyColorAt, then expands every
 * cell into two triangles. No state is kept between calls.
 */
#include "scene/sky_colors.h"

#include <algorithm>
#include <cmath>

namespace quarrix::client {
namespace {

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float Smooth(float v) {
    return v * v * (3.0f - 2.0f * v);
}

// exp, pow and the trigonometry in double, rounded to float: the same on both builds.
float Exp(float v) {
    return static_cast<float>(std::exp(static_cast<double>(v)));
}
float Pow(float v, float e) {
    return static_cast<float>(std::pow(static_cast<double>(v), static_cast<double>(e)));
}

// One 8-bit channel scaled to 0..1; shift 16 reads red, 8 green and 0 blue.
float Channel(std::uint32_t color, int shift) {
    return static_cast<float>((color >> shift) & 0xFFu) / 255.0f;
}

// Channels are ORed without masking, so each must be at most 255 or it spills into its neighbour.
std::uint32_t Argb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Mixes the bits of v and keeps the low 16 bits, so the result lies in 0..1 and 0xFFFF gives
// exactly 1.0.
float Hash(std::uint32_t v) {
    const std::uint32_t t = (v ^ (v >> 13)) * 1274126177u;
    return static_cast<float>((t ^ (t >> 16)) & 0xFFFFu) / 65535.0f;
}

// Negative times become 0 and the time wraps at 100000 s before scaling, which keeps the float
// small; 100010 s at rate 0.012 gives 10 x 0.012 = 0.12.
float WrappedTime(double time, double rate) {
    return static_cast<float>(std::fmod(std::max(time, 0.0), 100000.0) * rate);
}

}  // namespace

// Each channel is 94% of a fixed colour plus a small share of the world's sky colour (6% by day,
// 1.5% when dark), rounded. With a white sky by day, red is (0.06 + 0.67 x 0.94) x 255 + 0.5,
// which truncates to 176. The largest possible channel is 217, so Argb never overflows.
std::uint32_t SkyBaseColor(std::uint32_t skyColor, bool night, bool galaxy) {
    const bool dark = night || galaxy;
    const float base[3] = {dark ? 0.12f : 0.67f, dark ? 0.17f : 0.76f, dark ? 0.26f : 0.84f};
    const float k = dark ? 0.015f : 0.06f;
    std::uint32_t channels[3];
    for (int i = 0; i < 3; ++i) {
        // i = 0, 1, 2 reads red, green, blue at shifts 16, 8, 0.
        const float sky = Channel(skyColor, 16 - 8 * i);
        channels[i] = static_cast<std::uint32_t>((sky * k + base[i] * 0.94f) * 255.0f + 0.5f);
    }
    return Argb(channels[0], channels[1], channels[2]);
}

// Bilinear blend of the hashes at the four lattice corners around (a, b), weighted by smoothstep
// so the slope is zero at cell edges.
float ValueNoise2d(float a, float b) {
    const auto ix = static_cast<std::int32_t>(std::floor(a));
    const auto iy = static_cast<std::int32_t>(std::floor(b));
    const float sx = Smooth(Clamp01(a - static_cast<float>(ix)));
    const float sy = Smooth(Clamp01(b - static_cast<float>(iy)));
    // Unsigned multiplication wraps modulo 2^32, so negative cells hash consistently. Adding
    // 374761393 steps one cell in x and adding 668265263 steps one in y; 1043026656 is their sum,
    // the diagonal corner.
    const std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u;
    const float v00 = Hash(h);
    const float v10 = Hash(h + 374761393u);
    const float v01 = Hash(h + 668265263u);
    const float v11 = Hash(h + 1043026656u);
    // At sx = sy = 0 this is v00, the corner hash.
    return ((v10 - v00) * sx + v00) * (1.0f - sy) + ((v11 - v01) * sx + v01) * sy;
}

std::uint32_t SkyColorAt(const Vec3f& direction, std::uint32_t baseColor, double time, bool night, bool galaxy) {
    const float length = static_cast<float>(
        std::sqrt(static_cast<double>(direction.x) * direction.x + static_cast<double>(direction.y) * direction.y +
                  static_cast<double>(direction.z) * direction.z));
    // The negated test also catches a NaN length; such directions return the base colour made
    // opaque.
    if (!(length > 0.0f)) return baseColor | 0xFF000000u;
    const float x = direction.x / length;
    const float y = direction.y / length;
    const float z = direction.z / length;
    const float cr = Channel(baseColor, 16);
    const float cg = Channel(baseColor, 8);
    const float cb = Channel(baseColor, 0);

    // Two noise layers scroll slowly with time and are mixed into k. m is a Gaussian band around
    // the plane z - 0.35y + 0.2x = 0. n peaks sharply where k is near 0.52, which draws thin
    // glowing filaments inside the band.
    if (galaxy) {
        const float tg = WrappedTime(time, 0.003);
        const float n1 = ValueNoise2d(tg + 5.0f * x, 3.0f * z + 5.0f * y);
        const float n2 = ValueNoise2d(13.0f * x, tg + 13.0f * z);
        const float k = 0.6f * n1 + 0.4f * n2;
        const float band = (z - 0.35f * y + 0.2f * x) * 2.0f;
        const float m = Exp(-(band * band));
        const float n = Exp(-35.0f * std::fabs(k - 0.52f));
        const float glow = m * n;
        const float o = k * m;
        // w is 0 at or below the horizon and reaches 1 at z = 0.25, so the nebula fades in above
        // the horizon over the base colour.
        const float w = Smooth(Clamp01(4.0f * z));
        const float a = 1.0f - w;
        // Truncates, unlike the day and night branch, which rounds.
        const auto channel = [](float v) { return static_cast<std::uint32_t>(Clamp01(v) * 255.0f); };
        return Argb(channel(a * cr + w * (0.8f * glow + 0.02f + 0.12f * o)),
                    channel(a * cg + w * (0.3f * glow + 0.025f + 0.12f * o)),
                    channel(a * cb + w * (0.16f * glow + 0.07f + 0.42f * o)));
    }

    // hb ramps from 0 at the horizon to 1 at z = 0.4; sq is 0 below the horizon.
    const float hb = Smooth(Clamp01(2.5f * z));
    const float sq = static_cast<float>(std::sqrt(static_cast<double>(std::max(z, 0.0f))));
    // The day vector (0.6, 0.48, 0.64) has length 1, so s is the cosine to the sun. Negative
    // cosines become 0.
    const float s = night ? std::max(0.0f, (0.25f * x + 0.83f * y + 0.5f * z) / 0.9977f)
                          : std::max(0.0f, 0.6f * x + 0.48f * y + 0.64f * z);
    const float tc = WrappedTime(time, 0.012);
    // The 450th power gives a tight disc and the 18th a wide halo. At s = 0.99, 0.7 x 0.011 + 0.24
    // x 0.835 ≈ 0.208.
    const float glow = 0.7f * Pow(s, 450.0f) + 0.24f * Pow(s, 18.0f);
    // Clouds are projected onto a plane above the viewer by dividing by z. Capping z at 0.15
    // bounds the stretch near the horizon, and tc scrolls the clouds.
    const float zz = std::max(z, 0.15f);
    const float b = tc + 2.2f * x / zz;
    const float c = 2.2f * y / zz + 0.37f * tc;
    // The octave weights 0.28 + 0.52 + 0.14 + 0.06 add to 1, so e stays in 0..1; two octaves
    // sample rotated coordinates to hide lattice alignment.
    const float e = 0.28f * ValueNoise2d(1.6f * b + 1.2f * c, 1.6f * c - 1.2f * b) + 0.52f * ValueNoise2d(b, c) +
                    0.14f * ValueNoise2d(3.1f * b - 2.6f * c, 2.6f * b + 3.1f * c) +
                    0.06f * ValueNoise2d(7.7f * b, 7.7f * c);
    // Cover is 0 below e = 0.46 and full from e = 0.71. It also fades in from z = 0.15 to z ≈
    // 0.48, and it never exceeds 0.85.
    const float cover = Smooth(Clamp01((e - 0.46f) * 4.0f)) * Smooth(Clamp01((z - 0.15f) * 3.0f)) * 0.85f;
    const float light = 0.27f * e + 0.68f + 0.12f * s;
    const float d = 1.0f - cover;
    float red, green, blue;
    if (night) {
        const float clouds = light * cover * 0.2f;
        // The moon is full from s = 0.9995 and ramps in from s = 0.9993, so it is a small sharp
        // disc around the night direction.
        const float moon = 0.7f * Smooth(Clamp01((s - 0.9993f) / 0.0002f));
        // Towards the zenith (sq → 1) the base colour gives way to a fixed dark tint. The sun glow
        // is scaled down by 0.12, and the whole sky term is dimmed by the cloud cover d.
        red = clouds + d * (0.12f * hb * glow + cr + (0.0192f - cr) * sq + moon);
        green = clouds + d * (0.12f * 0.82f * hb * glow + cg + (0.0384f - cg) * sq + moon);
        blue = clouds + d * (0.12f * 0.58f * hb * glow + cb + (0.0672f - cb) * sq + moon);
    } else {
        const float clouds = light * cover;
        // At the zenith each channel becomes 0.35 of the base colour plus a fixed offset that is
        // largest for blue.
        red = clouds + d * (cr + sq * (0.35f * cr + 0.104f - cr) + hb * glow);
        green = clouds + d * (cg + sq * (0.35f * cg + 0.208f - cg) + 0.82f * hb * glow);
        blue = clouds + d * (cb + sq * (0.35f * cb + 0.364f - cb) + 0.58f * hb * glow);
    }
    // Rounds after clamping, so Argb always receives values of 255 or less.
    const auto channel = [](float v) { return static_cast<std::uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return Argb(channel(red), channel(green), channel(blue));
}

std::vector<ge::renderer::Vertex> BuildSkyGradient(const Camera& camera, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t baseColor, double time, bool night, bool galaxy) {
    // 129 x 65 = 8385 shared lattice points are coloured once, then copied into the triangles.
    constexpr std::uint32_t columns = kSkyGradientColumns + 1;
    std::vector<ge::renderer::Vertex> points;
    points.reserve(std::size_t{columns} * (kSkyGradientRows + 1));
    for (std::uint32_t j = 0; j <= kSkyGradientRows; ++j) {
        const float y = static_cast<float>(height) * static_cast<float>(j) / static_cast<float>(kSkyGradientRows);
        for (std::uint32_t i = 0; i <= kSkyGradientColumns; ++i) {
            const float x = static_cast<float>(width) * static_cast<float>(i) / static_cast<float>(kSkyGradientColumns);
            // Screen y grows downwards, hence center_y - y. The ray is left unnormalised because
            // SkyColorAt normalises it.
            const double across = (x - camera.center_x) / camera.focal;
            const double down = (camera.center_y - y) / camera.focal;
            Vec3f d;
            float* out[3] = {&d.x, &d.y, &d.z};
            for (std::size_t k = 0; k < 3; ++k) {
                *out[k] = static_cast<float>(across * camera.right[k] + camera.forward[k] + down * camera.up[k]);
            }
            ge::renderer::Vertex v;
            v.x = x;
            v.y = y;
            // Pre-transformed vertex at a fixed depth of 0.999 with rhw 1.
            v.z = 0.999f;
            v.rhw = 1.0f;
            v.diffuse = SkyColorAt(d, baseColor, time, night, galaxy);
            points.push_back(v);
        }
    }
    std::vector<ge::renderer::Vertex> mesh;
    mesh.reserve(std::size_t{kSkyGradientColumns} * kSkyGradientRows * 6);
    for (std::uint32_t j = 0; j < kSkyGradientRows; ++j) {
        for (std::uint32_t i = 0; i < kSkyGradientColumns; ++i) {
            // p is the cell's top-left point. The triangles are (p, p+1, p+columns) and (p+1,
            // p+columns+1, p+columns), which gives 128 x 64 x 6 = 49152 vertices.
            const std::size_t p = std::size_t{j} * columns + i;
            mesh.insert(mesh.end(), {points[p], points[p + 1], points[p + columns], points[p + 1],
                                     points[p + columns + 1], points[p + columns]});
        }
    }
    return mesh;
}

}  // namespace quarrix::client
