/*
 * Turns texture names into their team variants and loads the bitmap for any shape texture name.
 * ApplyBomberTextures moves a bomber shape's plain names under "@bomber/red/", and TeamVariantName
 * swaps that folder to "blue/" for team 2 or a plain name to its table column. LoadShapeTexture
 * then sends "@bomber/" names to BuildBomberTeamTexture, which recolours "blb2", reads a per-team
 * substitute file for a listed base, or reads the base itself. Shield names are built in code, and
 * a name no pack holds yields the solid bitmap.
 */
#include "data/team_textures.h"

#include "data/builtin_shapes.h"

#include <algorithm>
#include <array>

namespace quarrix::client::assets {

namespace {

// One texture in three team columns; team 1 picks red, team 2 blue, any other team neutral, and
// rows like "mine1" repeat the blue name as neutral.
struct TeamRow {
    std::string_view red;
    std::string_view blue;
    std::string_view neutral;
};

// Searched in order: a name in several rows ("gn1") takes the first.
constexpr std::array<TeamRow, 30> kTeamVariants{{
    {"@shield/red", "@shield/blue", "@shield/neutral"},
    {"ventpannel2R", "ventpannel2", "ventpannel2G"},
    {"ventpannelR", "ventpannel", "ventpannelG"},
    {"back holesR", "back holes", "back holesG"},
    {"s2topR", "s2top", "s2topG"},
    {"s1legsR", "s1legs", "s1legsG"},
    {"s1sideR", "s1side", "s1sideG"},
    {"s1wingsR", "s1wings", "s1wingsG"},
    {"s1bottomsR", "s1bottoms", "s1bottomsG"},
    {"ramp2R", "ramp2", "ramp2G"},
    {"ramp1R", "ramp1", "ramp1G"},
    {"padtankR", "padtankB", "padtankG"},
    {"p2stacksR", "p2stacks", "p2stacksG"},
    {"p2sqrfrontR", "p2sqrfront", "p2sqrfrontG"},
    {"p2sidetwangerR", "p2sidetwanger", "p2sidetwangerG"},
    {"p2rooffrntR", "p2rooffrnt", "p2rooffrntG"},
    {"p2frontrtR", "p2frontrt", "p2frontrtG"},
    {"p2frontlftR", "p2frontlft", "p2frontlftG"},
    {"p2ramp1R", "p2ramp1", "p2ramp1G"},
    {"p2ramp2R", "p2ramp2", "p2ramp2G"},
    {"cargosdR", "cargosd", "cargosdG"},
    {"cargotopsR", "cargotops", "cargotopsG"},
    {"mine1R", "mine1", "mine1"},
    {"caltropR", "caltrop", "caltrop"},
    {"red_crest", "blue_crest", "gn1"},
    {"Msentry1R", "Msentry1", "Msentry1G"},
    {"Msentry3R", "Msentry3", "Msentry3G"},
    {"ms2R", "ms2", "ms2G"},
    {"Ms1R", "Ms1", "Ms1G"},
    {"pulsered", "pulseblue", "gn1"},
}};

// For a bomber base name, the pack file read instead for each team.
struct BomberSubstitute {
    std::string_view base;
    std::string_view blue;
    std::string_view red;
};

constexpr std::array<BomberSubstitute, 4> kBomberSubstitutes{{
    {"Msentry1R", "qvblu_top", "qvrt_turrettop"},
    {"ms2R", "qvblu_wingtopmid", "qvrt_topbrgt"},
    {"Msentry5_bkbttm", "qvblu_bottomback", "qvrt_topbrgt"},
    {"Ms1R", "qvblu_wingsidetop", "qvrt_topblft"},
}};

// The only bomber base whose bitmap is recoloured instead of substituted.
constexpr std::string_view kRecolouredBomberBase = "blb2";

// What follows the slash that ends the team folder ("@bomber/red/" + base);
// without such a slash the whole name.
std::string_view BomberBase(std::string_view name) {
    // The search starts past "@bomber/", so the slash found ends the team folder:
    // "@bomber/red/ms2R" gives "ms2R", while "@bomber/ms2R" is returned whole.
    const std::size_t slash = name.find('/', kBomberTexturePrefix.size());
    return slash == name.npos ? name : name.substr(slash + 1);
}

// Truncates toward zero; every scale factor below is at most 1, so a result never exceeds 255.
std::uint32_t Channel(float value) {
    return static_cast<std::uint32_t>(value);
}

// Turns the reddish colours of the bomber's hull texture into the team's.
void RecolourForTeam(Bitmap& bitmap, bool blue) {
    for (BitmapLevel& level : bitmap.levels) {
        for (std::uint32_t& color : level.pixels) {
            // Pixels hold red in the low byte, then green, then blue; the top (alpha) byte is kept
            // unchanged.
            const auto red = static_cast<float>(color & 0xFF);
            const auto green = static_cast<float>((color >> 8) & 0xFF);
            const auto blueChannel = static_cast<float>((color >> 16) & 0xFF);
            // Only pixels whose red beats green by 15% and blue by 5% are changed.
            if (!(red > green * 1.15f && red > blueChannel * 1.05f)) continue;
            // Green 125 or less gives 0 and 235 or more gives 1; green 180 gives 0.5.
            const float t = std::clamp((green - 125.0f) / 110.0f, 0.0f, 1.0f);
            std::uint32_t r, g, b;
            // With red 200 and t 0.5, blue gives r 122, g 166, b 200, and red gives r 200, g 140,
            // b 116.
            if (blue) {
                r = Channel((t * 0.78f + 0.22f) * red);
                g = Channel((t * 0.34f + 0.66f) * red);
                b = Channel(red);
            } else {
                r = Channel(red);
                g = Channel((t * 0.6f + 0.4f) * red);
                b = Channel((t * 0.84f + 0.16f) * red);
            }
            color = (color & 0xFF000000u) | b << 16 | g << 8 | r;
        }
    }
}

}  // namespace

bool StartsWithBomberPrefix(std::string_view name) {
    return name.starts_with(kBomberTexturePrefix);
}

std::string TeamVariantName(std::string_view name, int team) {
    if (StartsWithBomberPrefix(name)) {
        // Team 2 gets the blue folder and every other team the red; the base after the folder is
        // kept.
        return std::string(kBomberTexturePrefix) + (team == 2 ? "blue/" : "red/") + std::string(BomberBase(name));
    }
    // Bomber names returned above never reach this table, although "Msentry1R", "ms2R" and "Ms1R"
    // also appear in it.
    for (const TeamRow& row : kTeamVariants) {
        if (name == row.red || name == row.blue || name == row.neutral) {
            return std::string(team == 1 ? row.red : team == 2 ? row.blue : row.neutral);
        }
    }
    return std::string(name);
}

void ApplyBomberTextures(Shape& shape) {
    if (shape.name != "bomber") return;
    // Every texture name is taken as a plain base, so after this LoadShapeTexture routes each
    // through BuildBomberTeamTexture.
    for (std::string& texture : shape.texture_names) texture = std::string(kBomberTexturePrefix) + "red/" + texture;
}

Bitmap BuildBomberTeamTexture(std::string_view name, const BitmapPacks& packs, const Palette& palette) {
    const std::string_view base = BomberBase(name);
    // Any folder other than "blue/", or none, counts as red.
    const bool blue = name.starts_with("@bomber/blue/");
    if (base == kRecolouredBomberBase) {
        Bitmap bitmap = ParseShapeTexture(ReadBitmapFile(packs, kRecolouredBomberBase), palette);
        RecolourForTeam(bitmap, blue);
        return bitmap;
    }
    std::string_view file = base;
    // There is no break, but the table's bases differ, so at most one entry matches; an unlisted
    // base is read under its own name.
    for (const BomberSubstitute& substitute : kBomberSubstitutes) {
        if (substitute.base == base) file = blue ? substitute.blue : substitute.red;
    }
    if (FindPack(packs, file) == nullptr) return MakeSolidBitmap(palette);
    return ParseShapeTexture(ReadBitmapFile(packs, file), palette);
}

// The bomber prefix is tested before the shield prefix, and shield names never consult the packs.
Bitmap LoadShapeTexture(const std::string& name, const BitmapPacks& packs, const Palette& palette) {
    if (StartsWithBomberPrefix(name)) return BuildBomberTeamTexture(name, packs, palette);
    if (name.starts_with(kShieldTexturePrefix)) return BuildShieldBitmap(name);
    if (FindPack(packs, name) != nullptr) return ParseShapeTexture(ReadBitmapFile(packs, name), palette);
    return MakeSolidBitmap(palette);
}

}  // namespace quarrix::client::assets
