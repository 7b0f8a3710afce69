// The textures of the demo shapes: steel plating with team-coloured accents,
// vents, crests, glass, crates, and the nozzles at the texels the exhaust
// emitters look for.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/demo_shapes.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {

namespace {

// accent: the team's ramp (or the neutral one).
using ShapePainter = std::function<Texel(int x, int y, int accent)>;

int Grain(int x, int y, std::uint32_t seed) {
    // Noise 0..255 divided by 6 and shifted by 21 gives a jitter of -21..21, centred on zero.
    return ValueNoise(x, y, kShapeTextureSide, 8, seed) / 6 - 21;
}

// Steel plating: panels of `panel` pixels with a lit upper-left and a dark
// lower-right seam, and rivets in the corners.
Texel Plate(int x, int y, int panel, int base = 150) {
    // The checks run in order, so the lit line at px or py 0 wins over the dark one where they
    // meet; rivets sit 3 pixels in from each panel corner, e.g. at 3 and 28 for a 32-pixel panel.
    const int px = x % panel, py = y % panel;
    if (px == 0 || py == 0) return {kSteel, 215};
    if (px == panel - 1 || py == panel - 1) return {kSteel, 45};
    if ((px == 3 || px == panel - 4) && (py == 3 || py == panel - 4)) return {kSteel, 235};
    return {kSteel, base + Grain(x, y, 7)};
}

// The edge counts as inside.
bool InCircle(int x, int y, int cx, int cy, int radius) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

Texel HullSide(int x, int y, int accent) {
    // The team band covers rows 22..29, with half the usual grain; the dark rows 21 and 30 frame
    // it.
    if (y >= 22 && y < 30) return {accent, 200 + Grain(x, y, 3) / 2};  // team band
    if (y == 21 || y == 30) return {kSteel, 40};
    return Plate(x, y, 32, 140);
}

Texel Deck(int x, int y, int accent) {
    // A chevron pointing forward (+u) in the team colour.
    const int cx = x - 20, dy = std::abs(y - 32);
    // The stripe's start moves back by dy / 2, so the two arms slope away from a tip at (20, 32);
    // they are 8 pixels wide and stop at dy 22.
    if (cx >= dy / 2 && cx < dy / 2 + 8 && dy < 22) return {accent, 190};
    return Plate(x, y, 32, 160);
}

Texel Vent(int x, int y, int accent) {
    if (x < 4 || x >= kShapeTextureSide - 4 || y < 4 || y >= kShapeTextureSide - 4)
        return {accent, 150 + Grain(x, y, 5)};
    // Inside a 4-pixel accent frame, the slats alternate every 3 rows: rows 0..2 dark, rows 3..5
    // light.
    return {kSteel, (y / 3) % 2 == 0 ? 50 : 170};
}

Texel Holes(int x, int y, int accent) {
    const int cx = x % 16, cy = y % 16;
    // The inner radius is tested first, so a dark hole of radius 4 sits inside a bright rim out to
    // radius 5, repeated every 16 pixels.
    if (InCircle(cx, cy, 8, 8, 4)) return {kGrey, 20};
    if (InCircle(cx, cy, 8, 8, 5)) return {kSteel, 220};
    if (y < 6) return {accent, 180};
    return Plate(x, y, 64, 130);
}

Texel Crest(int x, int y, int accent) {
    const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
    // Squared radii are compared: beyond 30 is dull steel, 26..30 a bright rim.
    if (r2 > 30 * 30) return {kSteel, 90};
    if (r2 > 26 * 26) return {kSteel, 230};
    // A five-pointed burst: bright where the angle is near a ray.
    const int ray = std::abs(dx * 3) < (30 - std::abs(dy)) || std::abs(dy * 3) < (30 - std::abs(dx));
    return {accent, ray ? 240 : 120};
}

Texel Pulse(int x, int y, int accent) {
    const int line = y % 16;
    // Every 16 rows: rows 0..2 fade 255, 225, 195, then rows 3..5 hold 120 in the accent.
    if (line < 3) return {accent, 255 - line * 30};
    if (line < 6) return {accent, 120};
    return {kSteel, 60 + Grain(x, y, 11)};
}

Texel CrateSide(int x, int y, int accent) {
    if (x < 5 || x >= kShapeTextureSide - 5 || y < 5 || y >= kShapeTextureSide - 5)
        return {accent, 170 + Grain(x, y, 13)};
    // The brace follows both diagonals within 4 pixels, with x - y for one and x + y - side for
    // the other.
    if (std::abs(x - y) < 4 || std::abs(x + y - kShapeTextureSide) < 4) return {kEarth, 110};  // cross brace
    return {kSand, (y % 12 == 0) ? 80 : 150 + Grain(x, y, 17)};                                // planks
}

Texel CrateTop(int x, int y, int accent) {
    if (x < 5 || x >= kShapeTextureSide - 5 || y < 5 || y >= kShapeTextureSide - 5) return {accent, 170};
    // A ring between radii 6 and 10; the inner circle falls through to the planks.
    if (InCircle(x, y, 32, 32, 10) && !InCircle(x, y, 32, 32, 6)) return {kYellow, 220};
    return {kSand, (x % 12 == 0) ? 80 : 160 + Grain(x, y, 19)};
}

Texel PadTank(int x, int y, int accent) {
    if (y >= 12 && y < 20) return {accent, 210};
    if (y >= 44 && y < 48) return {kYellow, 200};
    // Brightness peaks at 180 in the centre column and falls linearly to 120 at x 0.
    return {kSteel, 120 + 60 * (32 - std::abs(x - 32)) / 32 + Grain(x, y, 23)};  // rounded look
}

Texel Stacks(int x, int y, int accent) {
    // The top 10 rows fade from 220 to 148.
    if (y < 10) return {accent, 220 - y * 8};
    return {kSteel, (x % 8 < 2) ? 70 : 160 + Grain(x, y, 29)};
}

Texel Ramp(int x, int y, int accent) {
    if (y < 6) return {accent, 190};
    // Diagonal stripes 8 pixels wide, alternating yellow and dark grey with the parity of (x + y)
    // / 8.
    return ((x + y) / 8) % 2 == 0 ? Texel{kYellow, 210} : Texel{kGrey, 40};
}

Texel Door(int x, int y, int accent) {
    // The opening covers columns 12..51 from row 16 down, with a dark line every 6 rows; the
    // accent strip above it never overlaps.
    if (x >= 12 && x < 52 && y >= 16) return {kGrey, (y % 6 == 0) ? 30 : 90};
    if (y < 8) return {accent, 200};
    return Plate(x, y, 32, 150);
}

Texel WallPanel(int x, int y, int accent) {
    if (x % 16 < 2) return {accent, 170};
    return Plate(x, y, 64, 145);
}

Texel Pillar(int x, int y, int accent) {
    if (y % 20 < 4) return {accent, 200};
    return Plate(x, y, 16, 150);
}

Texel Wing(int x, int y, int accent) {
    if (y >= 44 && y < 52) return {accent, 210};
    // A dark line every 21 columns.
    if (x % 21 == 0) return {kSteel, 60};
    return {kSteel, 170 + Grain(x, y, 31)};
}

Texel Belly(int x, int y, int) {
    if (y % 10 < 2) return {kSteel, 40};
    return {kSteel, 90 + Grain(x, y, 37)};
}

Texel Fin(int x, int y, int accent) {
    if (x < 6) return {kSteel, 200};
    // Brightness grows toward the top, by 64 - y, plus grain.
    return {accent, 150 + (64 - y) + Grain(x, y, 41)};
}

Texel Sentry(int x, int y, int accent) {
    // A diagonal accent stripe within 5 pixels of x = y, cut off near the left and right edges.
    if (std::abs(x - y) < 5 && x > 8 && x < 56) return {accent, 200};
    return Plate(x, y, 32, 135);
}

Texel SentryTop(int x, int y, int accent) {
    // An accent disc of radius 14 with a darker centre of radius 10.
    if (InCircle(x, y, 32, 32, 14)) return {accent, InCircle(x, y, 32, 32, 10) ? 170 : 230};
    return Plate(x, y, 32, 150);
}

// Adapts Plate to the painter signature, with the default base of 150.
Texel Plate32(int x, int y, int) {
    return Plate(x, y, 32);
}

struct TeamTexture {
    // One painter serves all three names; only the accent ramp passed to it differs.
    std::string_view red, blue, neutral;  // neutral empty: none of its own
    ShapePainter painter;
};

const std::vector<TeamTexture>& TeamTextures() {
    // Built on the first call and kept for the rest of the run.
    static const std::vector<TeamTexture> textures{
        {"s1sideR", "s1side", "s1sideG", HullSide},
        {"s2topR", "s2top", "s2topG", Deck},
        {"ventpannelR", "ventpannel", "ventpannelG", Vent},
        {"back holesR", "back holes", "back holesG", Holes},
        {"red_crest", "blue_crest", "gn1", Crest},
        {"p2rooffrntR", "p2rooffrnt", "p2rooffrntG", Deck},
        {"p2sqrfrontR", "p2sqrfront", "p2sqrfrontG", Door},
        {"p2sidetwangerR", "p2sidetwanger", "p2sidetwangerG", WallPanel},
        {"p2frontrtR", "p2frontrt", "p2frontrtG", Pillar},
        {"p2frontlftR", "p2frontlft", "p2frontlftG", Pillar},
        {"p2ramp1R", "p2ramp1", "p2ramp1G", Ramp},
        {"p2stacksR", "p2stacks", "p2stacksG", Stacks},
        {"ramp1R", "ramp1", "ramp1G", Ramp},
        {"padtankR", "padtankB", "padtankG", PadTank},
        {"s1wingsR", "s1wings", "s1wingsG", Wing},
        {"s1bottomsR", "s1bottoms", "s1bottomsG", Belly},
        {"s1legsR", "s1legs", "s1legsG", Fin},
        {"cargosdR", "cargosd", "cargosdG", CrateSide},
        {"cargotopsR", "cargotops", "cargotopsG", CrateTop},
        {"Msentry1R", "Msentry1", "Msentry1G", Sentry},
        {"Msentry3R", "Msentry3", "Msentry3G", SentryTop},
        {"ms2R", "ms2", "ms2G", Plate32},
        {"Ms1R", "Ms1", "Ms1G", WallPanel},
        {"pulsered", "pulseblue", "", Pulse},  // neutral: "gn1", the crest's
    };
    return textures;
}

// Dark nozzles at texels of a 128 x 128 texture (the emitter spots), drawn on
// plating; (u, v, radius) in those texels.
Texel Nozzles(int x, int y, const std::vector<std::array<int, 3>>& spots) {
    // Spots are given on a 128-texel grid and scaled to kShapeTextureSide, with a radius of at
    // least 2; the first spot whose rim contains the pixel wins, showing fire inside radius r - 1
    // and a dark ring out to r + 1.
    for (const auto& [u, v, radius] : spots) {
        const int cx = u * kShapeTextureSide / 128, cy = v * kShapeTextureSide / 128,
                  r = std::max(2, radius * kShapeTextureSide / 128);
        if (InCircle(x, y, cx, cy, r - 1)) return {kFire, 60 + 20 * ((x + y) % 3)};
        if (InCircle(x, y, cx, cy, r + 1)) return {kGrey, 25};
    }
    return Plate(x, y, 32, 120);
}

Bytes Paint(const std::function<Texel(int, int)>& painter, const client::assets::Palette& palette) {
    IndexImage image(kShapeTextureSide, kShapeTextureSide);
    for (int y = 0; y < kShapeTextureSide; ++y) {
        for (int x = 0; x < kShapeTextureSide; ++x) {
            // The Bayer threshold minus 8 gives an offset of -8..7, so smooth brightness changes
            // dither across neighbouring ramp entries.
            const Texel texel = painter(x, y);
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                RampIndex(texel.ramp, texel.brightness, Bayer4(x, y) - 8);
        }
    }
    // Mip levels are built from the finished full-size image.
    return EncodeMipChain(BuildMipChain(std::move(image), palette));
}

}  // namespace

void AddShapePictures(BitmapPackSet& packs, const client::assets::Palette& palette) {
    // The lambdas hold the texture by reference; Paint runs them before the next iteration, so the
    // reference stays valid.
    for (const TeamTexture& texture : TeamTextures()) {
        packs.Add("base", std::string(texture.red),
                  Paint([&](int x, int y) { return texture.painter(x, y, kTeamRed); }, palette));
        packs.Add("base", std::string(texture.blue),
                  Paint([&](int x, int y) { return texture.painter(x, y, kTeamBlue); }, palette));
        // An empty neutral name skips the olive version entirely.
        if (!texture.neutral.empty()) {
            packs.Add("base", std::string(texture.neutral),
                      Paint([&](int x, int y) { return texture.painter(x, y, kOlive); }, palette));
        }
    }
    packs.Add("base", "metal", Paint([](int x, int y) { return Plate(x, y, 32); }, palette));
    // Each nozzle list is (u, v, radius) on the 128-texel grid.
    packs.Add("base", "qvrt_backpart", Paint([](int x, int y) { return Nozzles(x, y, {{100, 44, 16}}); }, palette));
    packs.Add("base", "SC1jets", Paint([](int x, int y) { return Nozzles(x, y, {{64, 41, 30}}); }, palette));
    packs.Add("base", "SC2wingbtmback",
              Paint(
                  [](int x, int y) {
                      return Nozzles(x, y, {{110, 63, 10}, {31, 80, 9}});
                  },
                  palette));
    // Shapes use single images as flat colours: the canopy glass.
    IndexImage glass(4, 4, RampIndex(kSky, 120));
    // Encoded as one image without a mip chain, unlike the painted textures.
    packs.Add("base", "glass", EncodeSingleImage(glass));
    // The placeholder box's texture: a yellow and grey checker.
    packs.Add("base", "Tile Zero",
              Paint(
                  [](int x, int y) {
                      // Alternates the two colours in 16-pixel squares.
                      return ((x / 16 + y / 16) % 2 == 0) ? Texel{kYellow, 200} : Texel{kGrey, 90};
                  },
                  palette));
}

}  // namespace quarrix::demo_data
