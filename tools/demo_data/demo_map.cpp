#include "tools/demo_data/demo_map.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "data/land_grid.h"
#include "data/static_geometry.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {

namespace {

constexpr int kSamples = 129;
constexpr int kLastSample = kSamples - 1;
constexpr int kExtent = 2560;                     // world units along x and z
constexpr int kCellSize = kExtent / kLastSample;  // 20 units
constexpr int kSub = 16;                          // sub-sample steps per sample

// ---------------------------------------------------------------- relief ---

struct Hill {
    int i, j;    // centre, in samples
    int radius;  // samples
    int height;  // centi-units at the top
};
constexpr std::array<Hill, 6> kHills{{
    {24, 100, 22, 16500},  // the snow-capped hill of the north-west
    {44, 118, 12, 7000},
    {12, 82, 10, 5000},
    {28, 28, 18, 9000},
    {100, 24, 16, 8000},
    {84, 62, 7, 2500},
}};

struct Site {
    int i, j;
};
constexpr Site kPlateau{106, 100};
constexpr int kPlateauTop = 12 * kSub;  // flat top radius, sub-samples
constexpr int kPlateauRim = 18 * kSub;  // where its sides meet the ground
constexpr int kPlateauHeight = 15000;
constexpr std::array<Site, 2> kBasePads{{{18, 66}, {108, 54}}};
constexpr int kPadRadius = 7 * kSub;
constexpr int kPadBlend = 10 * kSub;

constexpr int kValleyHalfWidth = 13 * kSub;
constexpr int kValleyFloor = 400;
constexpr int kRiverBed = 2 * kSub;

// 0..256 -> 0..256 with zero slope at both ends.
int SmoothStep256(int t) {
    t = std::clamp(t, 0, 256);
    return t * t * (768 - 2 * t) / 65536;
}

int Blend(int from, int to, int weight256) {
    return from + (to - from) * weight256 / 256;
}

// Column of the river at row j, in sub-samples.
int RiverColumn(int j) {
    return 62 * kSub + 9 * kSub * SinQ14(j * 65536 / 80) / 16384 + 4 * kSub * SinQ14(j * 65536 / 37 + 9000) / 16384;
}

int RiverDistance(int i, int j) {
    return std::abs(i * kSub - RiverColumn(j));
}

int SiteDistance(int i, int j, Site site) {
    const int di = i - site.i, dj = j - site.j;
    return ISqrt((di * di + dj * dj) * kSub * kSub);
}

int EdgeDistance(int i, int j) {
    return std::min({i, j, kLastSample - i, kLastSample - j});
}

// Height of sample (i, j) in centi-units.
int ReliefHeight(int i, int j) {
    int h = 4000 + (FractalNoise(i * 4, j * 4, 512, 128, 11, 8) - 128) * 16;
    for (const Hill& hill : kHills) {
        const long long di = i - hill.i, dj = j - hill.j;
        const long long r2 = static_cast<long long>(hill.radius) * hill.radius;
        const long long d2 = di * di + dj * dj;
        if (d2 >= r2) continue;
        const long long fall = (r2 - d2) * (r2 - d2);
        h += static_cast<int>(hill.height * fall / (r2 * r2));
        // Rougher ground on the slopes.
        h += static_cast<int>((FractalNoise(i * 8, j * 8, 1024, 64, 23, 8) - 128) * 12 * fall / (r2 * r2));
    }
    // The valley: carved down to its floor, the river bed a little lower.
    const int river = RiverDistance(i, j);
    if (river < kValleyHalfWidth) {
        const int weight = SmoothStep256((kValleyHalfWidth - river) * 256 / (kValleyHalfWidth - kRiverBed));
        h = Blend(h, river < kRiverBed ? kValleyFloor - 200 : kValleyFloor, weight);
    }
    // The plateau rises over whatever lies below it.
    const int plateau = SiteDistance(i, j, kPlateau);
    if (plateau < kPlateauRim) {
        const int top = kPlateauHeight + (FractalNoise(i * 8, j * 8, 1024, 32, 31, 8) - 128) * 2;
        const int weight = SmoothStep256((kPlateauRim - plateau) * 256 / (kPlateauRim - kPlateauTop));
        if (top > h) h = Blend(h, top, weight);
    }
    return h;
}

struct Relief {
    std::vector<int> heights;  // centi-units, row-major

    int At(int i, int j) const { return heights[static_cast<std::size_t>(j * kSamples + i)]; }
};

Relief BuildRelief() {
    Relief relief;
    relief.heights.resize(kSamples * kSamples);
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i)
            relief.heights[static_cast<std::size_t>(j * kSamples + i)] = ReliefHeight(i, j);
    }
    // Base pads: level at the height of their centre.
    for (const Site& pad : kBasePads) {
        const int level = relief.At(pad.i, pad.j);
        for (int j = 0; j < kSamples; ++j) {
            for (int i = 0; i < kSamples; ++i) {
                const int distance = SiteDistance(i, j, pad);
                if (distance >= kPadBlend) continue;
                int& h = relief.heights[static_cast<std::size_t>(j * kSamples + i)];
                h = Blend(h, level, SmoothStep256((kPadBlend - distance) * 256 / (kPadBlend - kPadRadius)));
            }
        }
    }
    // Down to 0 at the map's edge, where the border tiles start at 0.
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
            int& h = relief.heights[static_cast<std::size_t>(j * kSamples + i)];
            h = h * SmoothStep256(std::min(EdgeDistance(i, j), 8) * 32) / 256;
        }
    }
    return relief;
}

// ------------------------------------------------------------ materials ---

// Ground materials, lowest first: a cell is drawn with its lowest corner
// material as the base and each higher one blended over the corners it holds.
enum Material : int {
    kMaterialSilt,
    kMaterialGrass,
    kMaterialLushGrass,
    kMaterialGrassDirt,
    kMaterialDirt,
    kMaterialRock,
    kMaterialSnow,
    kMaterialMetal,
    kMaterialCount
};

struct MaterialFamily {
    std::string_view family;
    int variants;  // in the demo packs
};
constexpr std::array<MaterialFamily, kMaterialCount> kMaterialFamilies{{
    {"1silt", 2},
    {"Grs", 3},
    {"3grass", 2},
    {"Gdt", 3},
    {"Bdt", 2},
    {"1granite", 2},
    {"1snow", 2},
    {"groundmetal", 1},
}};

std::string VariantName(Material material, int variant) {
    std::string name(kMaterialFamilies[material].family);
    name += "00";
    name += static_cast<char>('0' + variant);
    return name;
}

Material SampleMaterial(const Relief& relief, int i, int j) {
    for (const Site& pad : kBasePads) {
        if (SiteDistance(i, j, pad) < kPadRadius + kSub) return kMaterialMetal;
    }
    const int gx = relief.At(std::min(i + 1, kLastSample), j) - relief.At(std::max(i - 1, 0), j);
    const int gz = relief.At(i, std::min(j + 1, kLastSample)) - relief.At(i, std::max(j - 1, 0));
    // Steeper than 0.6 (rise over run, both in centi-units).
    const long long run = 2LL * kCellSize * 100;
    const bool steep = 1LL * gx * gx + 1LL * gz * gz > run * run * 36 / 100;
    const int h = relief.At(i, j);
    if (h > 17000) return steep ? kMaterialRock : kMaterialSnow;
    if (steep) return kMaterialRock;
    const int river = RiverDistance(i, j);
    if (river < kRiverBed + kSub && h < kValleyFloor + 300) return kMaterialSilt;
    if (river < kValleyHalfWidth - 4 * kSub && h < 2500) return kMaterialDirt;
    if (SiteDistance(i, j, kPlateau) < kPlateauTop) return kMaterialGrassDirt;
    const int patches = FractalNoise(i * 8, j * 8, 1024, 128, 47, 16);
    if (patches > 150) return kMaterialLushGrass;
    if (patches < 95) return kMaterialGrassDirt;
    return kMaterialGrass;
}

// The tag map, built as the cells ask for tags.
class TagMap {
public:
    int Add(const std::string& line) {
        const auto [entry, added] = index_.emplace(line, static_cast<int>(lines_.size()));
        if (added) lines_.push_back(line);
        return entry->second;
    }

    std::string Text() const {
        std::string text =
            "# melee: terrain tags, one per line.\n"
            "# A plain line names one texture; a '+' line blends up to four layers:\n"
            "# (word, texture, n) each, the layer covering the corners of 15 - n.\n";
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }

private:
    std::map<std::string, int> index_;
    std::vector<std::string> lines_;
};

// Mask bit of each cell corner as the blend masks are drawn: bit 0 the corner
// at (i, j+1), bit 1 (i+1, j+1), bit 2 (i+1, j), bit 3 (i, j).
int CellTag(TagMap& tags, const std::vector<Material>& materials, int i, int j) {
    const auto at = [&](int di, int dj) { return materials[static_cast<std::size_t>((j + dj) * kSamples + i + di)]; };
    const std::array<std::pair<Material, int>, 4> corners{{{at(0, 1), 1}, {at(1, 1), 2}, {at(1, 0), 4}, {at(0, 0), 8}}};
    std::array<int, kMaterialCount> masks{};
    for (const auto& [material, bit] : corners) masks[material] |= bit;
    const auto base =
        static_cast<Material>(std::find_if(masks.begin(), masks.end(), [](int m) { return m != 0; }) - masks.begin());
    if (masks[base] == 15) {
        // One material: a plain tag, its variant varying from cell to cell.
        const int variant = 1 + static_cast<int>(Hash(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 5) %
                                                 static_cast<std::uint32_t>(kMaterialFamilies[base].variants));
        return tags.Add(VariantName(base, variant));
    }
    std::string line = "+a " + VariantName(base, 1) + " 0";
    char word = 'b';
    for (int material = base + 1; material < kMaterialCount; ++material) {
        if (masks[material] == 0) continue;
        line += std::string(" ") + word++ + " " + VariantName(static_cast<Material>(material), 1) + " " +
                std::to_string(15 - masks[material]);
    }
    return tags.Add(line);
}

std::string FormatCenti(int value) {
    std::string text = value < 0 ? "-" : "";
    const int magnitude = std::abs(value);
    text += std::to_string(magnitude / 100);
    const int fraction = magnitude % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

struct MapFiles {
    std::string land;
    std::string tagmap2;
    int wall_recipe = 0;  // tag indices the geometry paints with
    int roof_recipe = 0;
};

MapFiles BuildLandAndTags() {
    const Relief relief = BuildRelief();
    TagMap tags;
    MapFiles files;
    // Tags of the painted geometry come first, whatever the cells use.
    files.wall_recipe = tags.Add("darkrock001");
    files.roof_recipe = tags.Add("groundmetal001");

    std::vector<Material> materials(kSamples * kSamples);
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i)
            materials[static_cast<std::size_t>(j * kSamples + i)] = SampleMaterial(relief, i, j);
    }
    std::vector<int> cellTags;
    cellTags.reserve(kLastSample * kLastSample);
    for (int j = 0; j < kLastSample; ++j) {
        for (int i = 0; i < kLastSample; ++i) cellTags.push_back(CellTag(tags, materials, i, j));
    }

    std::string& land = files.land;
    land = std::to_string(kSamples) + "x" + std::to_string(kSamples) + "\n" + std::to_string(kExtent) + "x" +
           std::to_string(kExtent) + "\n";
    for (std::size_t s = 0; s < relief.heights.size(); ++s) {
        // Line s carries the tag of cell s (cells count kSamples - 1 to a row).
        const int tag = s < cellTags.size() ? cellTags[s] : 0;
        land += std::to_string(tag) + " " + FormatCenti(relief.heights[s]) + "\n";
    }
    files.tagmap2 = tags.Text();
    return files;
}

// ------------------------------------------------------------- geometry ---

// A box whose top ring is scaled: 8 vertices and 12 triangles facing out,
// in the order bottom (2), top (2), sides -y, +x, +y, -x (2 each). Its top is
// painted with one recipe, its sides and bottom with the other: every face
// names a recipe, since an unpainted one is drawn flat grey.
void AddBlock(client::GeometryMesh& mesh, double cx, double cy, double z0, double z1, double hx0, double hy0,
              double hx1, double hy1, int sidesRecipe, int topRecipe) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    const std::array<std::array<double, 2>, 4> ring{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    for (const auto& [sx, sy] : ring) mesh.vertices.push_back({cx + sx * hx0, cy + sy * hy0, z0});
    for (const auto& [sx, sy] : ring) mesh.vertices.push_back({cx + sx * hx1, cy + sy * hy1, z1});
    const auto b = [&](std::uint32_t k) { return first + k % 4; };
    const auto t = [&](std::uint32_t k) { return first + 4 + k % 4; };
    const auto face = [&](std::array<std::uint32_t, 3> corners, int recipe) {
        mesh.faces.push_back(corners);
        mesh.paint_recipes.push_back(static_cast<std::uint32_t>(recipe));
    };
    face({b(0), b(2), b(1)}, sidesRecipe);
    face({b(0), b(3), b(2)}, sidesRecipe);
    face({t(0), t(1), t(2)}, topRecipe);
    face({t(0), t(2), t(3)}, topRecipe);
    for (std::uint32_t k = 0; k < 4; ++k) {
        face({b(k), b(k + 1), t(k + 1)}, sidesRecipe);
        face({b(k), t(k + 1), t(k)}, sidesRecipe);
    }
}

client::StaticGeometry BuildGeometry(const std::string& landText, const MapFiles& files) {
    client::StaticGeometry geometry;
    const int rock = files.wall_recipe;
    const int metal = files.roof_recipe;
    // Every mesh stands on its origin and reaches 2 units into the ground, so
    // it sits on slopes without a gap. Walls are rock through and through;
    // bunkers are rock under a metal roof and hatch, towers rock columns
    // under a metal platform.
    client::GeometryMesh bunker{"bunker", {}, {}, {}};
    AddBlock(bunker, 0, 0, -2, 7, 12, 8, 9, 6, rock, metal);
    AddBlock(bunker, -3, 0, 7, 9, 3, 3, 2.5, 2.5, metal, metal);  // the hatch
    client::GeometryMesh wall{"wall", {}, {}, {}};
    AddBlock(wall, 0, 0, -2, 6, 20, 1.5, 20, 1.25, rock, rock);
    client::GeometryMesh tower{"tower", {}, {}, {}};
    AddBlock(tower, 0, 0, -2, 22, 4, 4, 3, 3, rock, rock);
    AddBlock(tower, 0, 0, 22, 26, 5, 5, 5, 5, metal, metal);  // the platform
    geometry.meshes = {std::move(bunker), std::move(wall), std::move(tower)};

    const client::assets::LandGrid land = client::assets::ParseLand(landText);
    std::uint32_t nextId = 1;
    const auto place = [&](std::string mesh, double x, double y, double yaw, double scale = 1) {
        client::GeometryInstance instance;
        instance.id = nextId++;
        instance.mesh = std::move(mesh);
        instance.position_x = x;
        instance.position_y = y;
        instance.position_z = land.HeightAt(static_cast<float>(x), static_cast<float>(y));
        instance.rotation_z = yaw;
        instance.scale = scale;
        geometry.instances.push_back(std::move(instance));
    };
    constexpr double kQuarterTurn = 1.5707963267948966;
    constexpr double kHalfTurn = 3.1415926535897931;
    // The plateau: a bunker among four towers, walled to the south and west.
    const double px = kPlateau.i * kCellSize, py = kPlateau.j * kCellSize;
    place("bunker", px, py, 0, 1.5);
    for (const auto& [dx, dy] : std::array<std::array<double, 2>, 4>{{{-60, -60}, {60, -60}, {60, 60}, {-60, 60}}}) {
        place("tower", px + dx, py + dy, 0);
    }
    place("wall", px, py - 70, 0);
    place("wall", px - 70, py, kQuarterTurn);
    // Each base: a bunker behind a wall that faces the valley, and a tower.
    for (int side = 0; side < 2; ++side) {
        const Site pad = kBasePads[static_cast<std::size_t>(side)];
        const double bx = pad.i * kCellSize, by = pad.j * kCellSize;
        const double toward = side == 0 ? 1 : -1;  // the valley lies to the east of base 0
        place("bunker", bx - toward * 20, by, side == 0 ? 0 : kHalfTurn);
        place("wall", bx + toward * 45, by - 25, kQuarterTurn);
        place("wall", bx + toward * 45, by + 25, kQuarterTurn);
        place("tower", bx + toward * 30, by + 60, 0);
    }
    return geometry;
}

std::string StartScript() {
    return "# melee: two bases across a river valley, a plateau to the north-east.\n"
           "sky_names \"BlueSky, sunset\"\n";
}

std::string ClientParams() {
    return "# Client tuning, read with every map of this data folder.\n"
           "sky_name aurora\n"
           "zoom_ambient_volume 0.1\n"
           "zoom_gear_volume 0.25\n"
           "hitfade_time 300\n"
           "hitfade_r 2.5\n"
           "hitfade_g 1.5\n"
           "hitfade_b 1\n"
           "deadfade_time 300\n"
           "deadfade_r 5\n"
           "deadfade_g 1\n"
           "deadfade_b 1\n"
           "bias_r 1\n"
           "bias_g 1\n"
           "bias_b 1\n";
}

}  // namespace

void AddDemoMaps(FileSet& files) {
    const std::string folder = "maps/" + std::string(kDemoMapName) + "/";
    const MapFiles map = BuildLandAndTags();
    files[folder + "land"] = ToBytes(map.land);
    files[folder + "tagmap2"] = ToBytes(map.tagmap2);
    files[folder + "start_script"] = ToBytes(StartScript());
    files[folder + "geometry.qfg"] = ToBytes(client::SerializeStaticGeometry(BuildGeometry(map.land, map)));
    files["client_params"] = ToBytes(ClientParams());
}

void AddMapFuzzSeeds(const FileSet& dataSet, FileSet& seeds) {
    const std::string folder = "maps/" + std::string(kDemoMapName) + "/";
    const auto copy = [&](const std::string& target, const std::string& source) {
        const auto found = dataSet.find(source);
        if (found != dataSet.end()) seeds[target] = found->second;
    };
    copy("fuzz_land/melee", folder + "land");
    copy("fuzz_tag_map/melee", folder + "tagmap2");
    copy("fuzz_static_geometry/melee", folder + "geometry.qfg");
    copy("fuzz_map_settings/start_script", folder + "start_script");
    copy("fuzz_map_settings/client_params", "client_params");
    // The whole folder as the world loading target takes it: land, tagmap2,
    // start_script and geometry.qfg joined by zero bytes.
    const auto join = [](std::initializer_list<std::string_view> parts) {
        Bytes joined;
        for (const std::string_view part : parts) {
            if (!joined.empty()) joined.push_back(0);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        return joined;
    };
    const auto text = [&](const std::string& path) {
        const auto found = dataSet.find(path);
        return found == dataSet.end()
                   ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(found->second.data()), found->second.size());
    };
    seeds["fuzz_world_loading/melee"] = join({text(folder + "land"), text(folder + "tagmap2"),
                                              text(folder + "start_script"), text(folder + "geometry.qfg")});
    seeds["fuzz_world_loading/small"] =
        join({"2 x 2\n100x100\n0 0\n1 2.5\n0 -1\n1 3\n", "Gdt001\n+a Gdt001 0 b 1granite001 9\n", "sky aurora\n",
              "QUARRIX_GEOMETRY 2\nmesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\npaint m 0 7\n"
              "instance 1 m 10 20 0.5 0 0 3.14 2\n"});
    // Small ones, quicker to mutate.
    seeds["fuzz_land/small"] = ToBytes("3 x 3\r\n100x50.5\r\n0 0\n1 2.5\n2 -1\n1 3\n0 4\n7 5e1\n0 6\n0 7\n0 8\n\n");
    seeds["fuzz_tag_map/small"] = ToBytes("# tags\n  Grs001 remark\n+a Gdt001 0 b 1granite001 9\n+x Bdt001 15\n");
    seeds["fuzz_static_geometry/small"] = ToBytes(
        "QUARRIX_GEOMETRY 2\nmesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\npaint m 0 7\n"
        "instance 4294967295 m 1e2 -0 0.5 0 0 3.14 2\n");
}

}  // namespace quarrix::demo_data
