/*
 * Loads everything one map needs into a single WorldAssets: the palette, bitmap packs and vehicle
 * shape from the data folder, then the map folder's geometry, land, tag map and start script, then
 * the terrain texture choice, the bitmaps that are needed, client parameters and the sky. Each
 * file goes through a tracked read that appends to world.opened_files, so the list follows read
 * order. The steps depend on each other: collision shapes are built from the geometry just parsed,
 * and variants are assigned before the needed bitmap names are collected.
 */
#include "data/world_assets.h"

#include <array>
#include <set>
#include <utility>

#include "data/asset_file.h"
#include "data/bitmap.h"
#include "data/bitmap_packs.h"
#include "data/builtin_shapes.h"
#include "data/map_collision_shapes.h"
#include "data/map_settings.h"
#include "data/sky_theme.h"
#include "data/team_textures.h"
#include "data/terrain_texture_set.h"
#include "data/zip_archive.h"

namespace quarrix::client::assets {

namespace {

// The number in a blend mask's name for each mask value (one bit per corner).
constexpr std::array<int, 16> kBlendMaskNumber{0, 1, 3, 2, 6, 4, 14, 12, 8, 13, 5, 11, 7, 10, 9, 15};

std::string BlendMaskName(std::uint32_t templateFamily, std::uint32_t mask) {
    // Only the low four bits index the table. For example, template family 2 with mask 4 looks up
    // 6 and gives "2template006".
    return TerrainVariantName(std::to_string(templateFamily) + "template", kBlendMaskNumber[mask & 15u]);
}

Bitmap MapGeometryBitmap() {
    Bitmap bitmap;
    bitmap.levels.push_back({1, 1, {0xFFC8C8C8u}});  // opaque light grey
    return bitmap;
}

// Every bitmap the world needs before its sky: the vehicle's textures and
// their team variants, the border terrain's marble, the tags' layers and the
// composite tags' blend masks. Sorted, each once.
std::set<std::string> NeededBitmapNames(const Shape& shape, const std::vector<TerrainTag>& tags) {
    // Starting from the shape's own texture names, the set drops duplicates and sorts the names,
    // so a texture shared by several sources is loaded only once.
    std::set<std::string> names(shape.texture_names.begin(), shape.texture_names.end());
    names.insert("cdtex/dark_marble");
    for (const std::string& texture : shape.texture_names) {
        for (int team = 0; team <= 2; ++team) names.insert(TeamVariantName(texture, team));
    }
    for (const TerrainTag& tag : tags) {
        for (const TerrainLayer& layer : tag.layers) names.insert(layer.texture);
    }
    for (const TerrainTag& tag : tags) {
        // A tag with a single layer is drawn without blending, so it needs no mask.
        if (tag.layers.size() < 2) continue;
        for (std::size_t i = 0; i < tag.layers.size(); ++i) {
            const std::uint32_t mask = tag.layers[i].mask;
            // Masks 0 and 15 (no corner or all four corners) and the base layer get no mask name.
            if (i == tag.base_layer || mask == 0 || mask == 15) continue;
            names.insert(BlendMaskName(tag.template_family, mask));
        }
    }
    return names;
}

// The default cap applies to every tracked text read except the land, which passes
// kMaxLandFileBytes.
std::string ReadTrackedText(const std::filesystem::path& folder, std::string_view name, WorldAssets& world,
                            std::uint64_t maxBytes = kMaxAssetFileBytes) {
    return BytesToString(ReadTrackedFile(folder, name, world.opened_files, maxBytes));
}

}  // namespace

WorldAssets LoadWorldAssets(const std::filesystem::path& dataFolder, std::string_view mapName,
                            std::string_view shapeName, std::uint32_t textureSeed,
                            const std::filesystem::path& mapFolder) {
    // Both names are checked before any file is read, even when a map folder is given and mapName
    // is not used for the path.
    ValidateAssetName(mapName);
    ValidateAssetName(shapeName);
    WorldAssets world;

    world.palette = ParsePalette(ReadTrackedFile(dataFolder, "palette0", world.opened_files));

    BitmapPacks packs;
    packs.reserve(kBitmapPackNames.size());
    for (std::string_view pack : kBitmapPackNames) {
        packs.emplace_back(ReadTrackedFile(dataFolder / "bitmaps", std::string(pack) + ".zip", world.opened_files));
    }
    const ZipArchive shapes(ReadTrackedFile(dataFolder, "shapes.zip", world.opened_files));
    // A shape missing from shapes.zip is built by BuildBuiltinShape instead of raising an error.
    world.shape =
        shapes.Contains(shapeName) ? ParseShapeHierarchy(shapes.Read(shapeName)) : BuildBuiltinShape(shapeName);
    ApplyBomberTextures(world.shape);

    const std::filesystem::path folder = mapFolder.empty() ? dataFolder / "maps" / PathFromUtf8(mapName) : mapFolder;

    const std::filesystem::path geometryPath = folder / "geometry.qfg";
    // Without geometry.qfg, static_geometry stays default-constructed, and the collision shapes
    // below are built from that empty value.
    if (std::filesystem::exists(geometryPath)) {
        // Refused by its size before a byte of it is read.
        if (std::filesystem::file_size(geometryPath) > kMaxGeometryBytes) ThrowAssetError("Map geometry exceeds32MiB");
        world.static_geometry = ParseStaticGeometry(ReadTrackedText(folder, "geometry.qfg", world));
    }
    // This runs after the geometry is parsed, so there is one shape per instance in instance
    // order.
    world.collision_shapes =
        std::make_shared<const std::vector<physics::CollisionShape>>(client::BuildMapCollisionShapes(world));
    world.bitmaps.Insert(std::string(kMapGeometryTexture), MapGeometryBitmap());

    // The same cap as every other reader of a land, so that a land loads
    // here exactly when a replay's search for its map takes it.
    world.land = ParseLand(ReadTrackedText(folder, "land", world, kMaxLandFileBytes));
    // tagmap2 replaces whatever terrain_tags ParseLand left.
    world.land.terrain_tags = ParseTagMap2(ReadTrackedText(folder, "tagmap2", world));

    if (std::filesystem::exists(folder / "start_script")) {
        world.sky_names = ReadStartScriptSkyNames(ReadSignificantLines(ReadTrackedText(folder, "start_script", world)));
    }

    const TerrainTextureSet textureSet = BuildTerrainTextureSet(packs);
    // One generator state runs through the composite tags in tag order, so a seed repeats its
    // choices only while the tags and their order stay the same.
    std::uint32_t randomState = textureSeed;
    for (TerrainTag& tag : world.land.terrain_tags) {
        if (tag.layers.size() > 1) AssignCompositeTextures(textureSet, tag, randomState);
    }

    const std::size_t tagCount = world.land.terrain_tags.size();
    // The range comes from tagmap2's tag count. With 5 tags, 0 to 4 pass, while -1 or 5 throws.
    for (std::int32_t tag : world.land.cell_tags) {
        if (tag < 0 || static_cast<std::size_t>(tag) >= tagCount) ThrowAssetError("Terrain tag index is out of range");
    }

    // This runs after the variants are assigned, so the layers' final texture names are loaded, in
    // sorted order.
    for (const std::string& name : NeededBitmapNames(world.shape, world.land.terrain_tags)) {
        world.bitmaps.Insert(name, LoadShapeTexture(name, packs, world.palette));
    }

    if (std::filesystem::exists(dataFolder / "client_params")) {
        ApplyClientParams(ReadSignificantLines(ReadTrackedText(dataFolder, "client_params", world)), world);
    }

    // The map's first sky name, when there is one, replaces whatever sky_name held at this point.
    if (!world.sky_names.empty()) world.sky_name = world.sky_names.front();
    const std::string sky = world.sky_name;
    ApplySkyTheme(world, packs, sky);
    return world;
}

}  // namespace quarrix::client::assets
