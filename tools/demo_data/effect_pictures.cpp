#include "tools/demo_data/effect_pictures.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {

namespace {

constexpr int kFrameSide = 32;  // animation frames, streaks and flashes
constexpr int kGlowSide = 64;   // light glows

// A texel's light, 0 (none: see-through) .. 255, at pixel (x, y).
using LightFunction = std::function<int(int x, int y)>;

std::string Numbered(const std::string& name, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return name + digits;
}

// Offset of a texel centre from the picture's centre, in half pixels.
int FromCentre(int coordinate, int side) {
    return 2 * coordinate + 1 - side;
}

// 255 at the centre of a disc of radius² r2 falling to 0 at its rim,
// quadratically (a soft glow); r2 and d2 in the same units.
int Falloff(long long d2, long long r2) {
    if (r2 <= 0 || d2 >= r2) return 0;
    const long long t = 255 - d2 * 255 / r2;
    return static_cast<int>(t * t / 255);
}

// A ring of radius r and half-width w (half pixels): 255 on the ring.
int Ring(int d, int r, int w) {
    const int off = std::abs(d - r);
    return off >= w ? 0 : 255 - off * 255 / w;
}

int Scale(int light, int factor) {  // factor 0..255
    return light * factor / 255;
}

IndexImage PaintLight(int side, int ramp, const LightFunction& light) {
    IndexImage image(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int value = std::clamp(light(x, y), 0, 255);
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                value < 10 ? 0 : RampIndex(ramp, value, Bayer4(x, y) - 8);
        }
    }
    return image;
}

class EffectPainter {
public:
    EffectPainter(BitmapPackSet& packs, const client::assets::Palette& palette) : packs_(packs), palette_(palette) {}

    void Add(const std::string& name, int side, int ramp, const LightFunction& light) {
        packs_.Add("base", name, EncodeMipChain(BuildMipChain(PaintLight(side, ramp, light), palette_), true));
    }

private:
    BitmapPackSet& packs_;
    const client::assets::Palette& palette_;
};

// A soft disc of radius `radius` half pixels with a hot core.
LightFunction Glow(int side, int radius, int peak) {
    return [=](int x, int y) {
        const int dx = FromCentre(x, side), dy = FromCentre(y, side);
        const long long d2 = 1LL * dx * dx + 1LL * dy * dy;
        return Scale(Falloff(d2, 1LL * radius * radius), peak) + Scale(Falloff(d2 * 9, 1LL * radius * radius), 60);
    };
}

// Distance from the centre in half pixels, rounded down.
int CentreDistance(int x, int y, int side) {
    const int dx = FromCentre(x, side), dy = FromCentre(y, side);
    return ISqrt(dx * dx + dy * dy);
}

// Noise at the texel turned by `turn` (of 65536) about the centre.
int TurnedNoise(int x, int y, int side, int turn, std::uint32_t seed) {
    const int dx = FromCentre(x, side), dy = FromCentre(y, side);
    const int rx = (dx * CosQ14(turn) - dy * SinQ14(turn)) / 16384;
    const int ry = (dx * SinQ14(turn) + dy * CosQ14(turn)) / 16384;
    return FractalNoise(rx + 256, ry + 256, 512, 16, seed, 2);
}

void AddLights(EffectPainter& painter) {
    const int r = kGlowSide;  // the whole picture, in half pixels
    painter.Add("lightred006", kGlowSide, kTeamRed, Glow(kGlowSide, r, 255));
    painter.Add("lightblue006", kGlowSide, kTeamBlue, Glow(kGlowSide, r, 255));
    painter.Add("lightwhite006", kGlowSide, kGrey, Glow(kGlowSide, r, 255));
    // A flare's frames: the glow shrinks and dims from frame 6 down to 2.
    for (int k = 2; k <= 5; ++k) {
        painter.Add(Numbered("lightred", k), kGlowSide, kTeamRed, Glow(kGlowSide, r * (k + 2) / 8, 150 + 20 * k));
        painter.Add(Numbered("lightblue", k), kGlowSide, kTeamBlue, Glow(kGlowSide, r * (k + 2) / 8, 150 + 20 * k));
    }
}

void AddTrailsAndFire(EffectPainter& painter) {
    const int side = kFrameSide;
    painter.Add("contrail_head1", side, kGrey, [=](int x, int y) {
        const int noise = FractalNoise(x, y, side, 8, 0xC0Au, 1);
        return Scale(Falloff(1LL * CentreDistance(x, y, side) * CentreDistance(x, y, side), 1LL * side * side),
                     120 + noise / 2);
    });
    painter.Add("fire/1", side, kFire, [=](int x, int y) {
        const int noise = FractalNoise(x, y, side, 8, 0xF13u, 1);
        const int d = CentreDistance(x, y, side);
        return Scale(Falloff(1LL * d * d, 1LL * side * side), 110 + noise * 145 / 255);
    });
}

// Light across a streak or strip: a flat core both ways that fades near the
// edges, so that a tracer (u along it) and a laser strip (u across it) both
// read as a bright line, however small the level a thin strip samples.
LightFunction Streak(int side) {
    return [=](int x, int y) {
        const auto plateau = [side](int t) {
            const int off = std::abs(FromCentre(t, side));  // 1 .. side - 1 half pixels
            return off <= side / 2 ? 255 : std::max(0, 255 - (off - side / 2) * 255 / (side / 2));
        };
        return plateau(x) * plateau(y) / 255;
    };
}

// A jagged bolt down the middle (v runs along the beam, u across it).
LightFunction ShockBolt(int side, int frame) {
    return [=](int x, int y) {
        const int knot = y / 4;
        const auto jitter = [&](int k) {
            return static_cast<int>(Hash(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(frame), 0x5B0u) %
                                    11) -
                   5;
        };
        const int w = y % 4;
        const int centre = side + 2 * ((jitter(knot) * (4 - w) + jitter(knot + 1) * w) / 4);  // half pixels
        const int off = std::abs(2 * x + 1 - centre);
        const int core = off < 4 ? 255 - off * 40 : 0;
        const int halo = Falloff(1LL * off * off, 1LL * side * side / 4);
        return std::max(core, Scale(halo, 110));
    };
}

void AddShots(EffectPainter& painter) {
    painter.Add("shotred", kFrameSide, kTeamRed, Streak(kFrameSide));
    painter.Add("shotblue", kFrameSide, kTeamBlue, Streak(kFrameSide));
    for (int frame = 1; frame <= 5; ++frame) {
        painter.Add(Numbered("shockred", frame), kFrameSide, kTeamRed, ShockBolt(kFrameSide, frame));
        painter.Add(Numbered("shockblue", frame), kFrameSide, kTeamBlue, ShockBolt(kFrameSide, frame));
    }
}

void AddGunBlasts(EffectPainter& painter) {
    const int side = kFrameSide;
    for (int variant = 1; variant <= 3; ++variant) {
        // From the muzzle (u = 0) to the tip, narrowing, with a ragged edge.
        painter.Add("gunblast_side" + std::to_string(variant), side, kFire, [=](int x, int y) {
            const int half = side * (side - x) / side + 1;  // half pixels
            const int v = std::abs(FromCentre(y, side));
            const int ragged = FractalNoise(x, y, side, 8, 0xB1A0u + static_cast<std::uint32_t>(variant), 2);
            return Scale(Falloff(1LL * v * v, 1LL * half * half), 255 - x * 150 / side) * (160 + ragged / 3) / 255;
        });
        // A round burst with a few rays.
        painter.Add("gunblast_front" + std::to_string(variant), side, kFire, [=](int x, int y) {
            const int dx = FromCentre(x, side), dy = FromCentre(y, side);
            const int d = ISqrt(dx * dx + dy * dy);
            const int rays =
                std::min(std::abs(dx), std::abs(dy)) < 2 + variant || std::abs(std::abs(dx) - std::abs(dy)) < 2
                    ? 255 - d * 255 / side
                    : 0;
            return std::max(Falloff(1LL * d * d, 1LL * side * side * 9 / 16), Scale(std::max(rays, 0), 200));
        });
    }
}

void AddWarps(EffectPainter& painter) {
    const int side = kFrameSide;
    // Forming: a swirling ring that grows out of nothing.
    for (int frame = 1; frame <= 24; ++frame) {
        painter.Add(Numbered("warp", frame), side, kViolet, [=](int x, int y) {
            const int d = CentreDistance(x, y, side);
            const int swirl = TurnedNoise(x, y, side, frame * 2300, 0x3A1u);
            const int ring = Ring(d, side * frame / 28, 6 + frame / 2);
            const int core = Falloff(1LL * d * d, 1LL * side * side * frame * frame / (24 * 24 * 4));
            return Scale(std::max(ring, Scale(core, 140)), 90 + swirl * 165 / 255) * (120 + frame * 5) / 240;
        });
    }
    // Held: the grown cloud turning.
    for (int frame = 1; frame <= 27; ++frame) {
        painter.Add(Numbered("warprepeat", frame), side, kViolet, [=](int x, int y) {
            const int d = CentreDistance(x, y, side);
            const int swirl = TurnedNoise(x, y, side, frame * 2427, 0x3A1u);
            const int ring = Ring(d, side * 6 / 7, 18);
            const int core = Falloff(1LL * d * d, 1LL * side * side / 4);
            return Scale(std::max(ring, Scale(core, 140)), 90 + swirl * 165 / 255);
        });
    }
    // A ship pushing through: a flash that widens and fades.
    for (int frame = 1; frame <= 48; ++frame) {
        painter.Add(Numbered("warppush", frame), side, kSky, [=](int x, int y) {
            const int d = CentreDistance(x, y, side);
            const int fade = 255 - (frame - 1) * 255 / 48;
            const int flash = Falloff(1LL * d * d, 1LL * side * side * (12 + frame) * (12 + frame) / (60 * 60));
            return Scale(std::max(flash, Ring(d, side * (8 + frame) / 56, 5)), fade);
        });
    }
}

// Frames of a burst: a disc of radius `radius(frame)` and brightness
// `level(frame)`, broken by noise.
void AddBurst(EffectPainter& painter, const std::string& name, int frames, int ramp, std::uint32_t seed,
              const std::function<int(int)>& radius, const std::function<int(int)>& level) {
    const int side = kFrameSide;
    for (int frame = 1; frame <= frames; ++frame) {
        const int r = radius(frame), peak = level(frame);
        painter.Add(Numbered(name, frame), side, ramp, [=](int x, int y) {
            const int d = CentreDistance(x, y, side);
            const int noise = TurnedNoise(x, y, side, frame * 1700, seed);
            return Scale(Falloff(1LL * d * d, 1LL * r * r), peak) * (140 + noise * 115 / 255) / 255;
        });
    }
}

void AddAnimations(EffectPainter& painter) {
    const int side = kFrameSide;
    // A hit: a bright sparkle shrinking away.
    AddBurst(
        painter, "Ht", 11, kYellow, 0x41u, [=](int f) { return side * (14 - f) / 13; },
        [](int f) { return 255 - (f - 1) * 16; });
    // A miss: a dust puff growing and settling.
    AddBurst(
        painter, "Ms", 17, kSand, 0x35u, [=](int f) { return side * (6 + f) / 23; },
        [](int f) { return 230 - (f - 1) * 12; });
    // Flak: a burst swelling into smoke.
    AddBurst(
        painter, "flak", 15, kAmber, 0xF1Au, [=](int f) { return side * (4 + f) / 19; },
        [](int f) { return 255 - (f - 1) * 14; });
    // An explosion: a fireball growing, then burning out.
    AddBurst(
        painter, "x", 18, kFire, 0x7E1u, [=](int f) { return side * std::min(4 + f, 18) / 18; },
        [](int f) { return f < 8 ? 255 : 255 - (f - 8) * 20; });
    // A spark: a hot point dimming.
    AddBurst(
        painter, "spk", 18, kYellow, 0x5B4u, [=](int f) { return side * (22 - f) / 44; },
        [](int f) { return 255 - (f - 1) * 10; });
    // A chunk: a few glowing bits of debris, cooling.
    for (int frame = 1; frame <= 16; ++frame) {
        painter.Add(Numbered("cnk", frame), side, kRock, [=](int x, int y) {
            int light = 0;
            for (std::uint32_t bit = 0; bit < 6; ++bit) {
                const std::uint32_t h = Hash(bit, 0, 0xC4Cu);
                const int bx = 8 + static_cast<int>(h % 16), by = 8 + static_cast<int>((h >> 8) % 16);
                const int r = 2 + static_cast<int>((h >> 16) % 3);
                const int dx = x - bx, dy = y - by;
                if (dx * dx + dy * dy <= r * r) light = 255;
            }
            return Scale(light, 255 - (frame - 1) * 12);
        });
    }
}

}  // namespace

void AddEffectPictures(BitmapPackSet& packs, const client::assets::Palette& palette) {
    EffectPainter painter(packs, palette);
    AddLights(painter);
    AddTrailsAndFire(painter);
    AddShots(painter);
    AddGunBlasts(painter);
    AddWarps(painter);
    AddAnimations(painter);
}

}  // namespace quarrix::demo_data
