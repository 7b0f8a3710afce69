/*
 * Builds a scene's triangle lists, textures and instances from a loaded world, and updates them
 * after terrain or sky edits. The constructor runs in a fixed order. First the map's lighting
 * grid, then the sky and the composite terrain textures. Then the map cells, two triangles each,
 * row by row at the front of triangles, followed by the border tiles and the scatter instances.
 * Last come the vehicle shape and the map geometry, after terrain_triangle_count is taken.
 * RebuildTerrain relies on that layout to find each cell's pair at index 2 * cell. Widen grows the
 * bounds that FarPlaneDistance measures.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "data/sky_theme.h"
#include "data/team_textures.h"
#include "data/terrain_heightfield.h"
#include "renderer/math3d.h"
#include "scene/composite_terrain.h"
#include "scene/scatter.h"

namespace quarrix::client {
namespace {

using UV = std::array<float, 2>;

// Corner order and texture coordinates of the two triangles of a cell with
// corners a (low x, low y), b (high x, low y), c (low x, high y), d (high x,
// high y). The diagonal alternates like a chessboard, as the physics' does.
void AppendCell(std::vector<SceneTriangle>& out, bool odd, const Vec3f& a, const Vec3f& b, const Vec3f& c,
                const Vec3f& d, const std::string& texture, std::int32_t grid) {
    // v is 1 along the low-y edge and 0 along the high-y edge, and u is 0 at low x, so each cell
    // shows one whole tile of its texture.
    constexpr UV ua{0.0f, 1.0f};
    constexpr UV ub{1.0f, 1.0f};
    constexpr UV uc{0.0f, 0.0f};
    constexpr UV ud{1.0f, 0.0f};
    // grid is the lighting grid's number, its index in lighting_grids plus one; sky and shape
    // triangles pass 0.
    const auto add = [&](const Vec3f& p0, UV t0, const Vec3f& p1, UV t1, const Vec3f& p2, UV t2) {
        out.push_back(SceneTriangle{{p0, p1, p2}, {t0, t1, t2}, texture, 1, grid});
    };
    // Odd cells split along the b-c diagonal and even ones along a-d. Cell (0, 0) is even.
    if (odd) {
        add(c, uc, a, ua, b, ub);
        add(b, ub, d, ud, c, uc);
    } else {
        add(a, ua, b, ub, d, ud);
        add(c, uc, a, ua, d, ud);
    }
}

// Two triangles of sky tile n, its texture coordinates turned `rotation` times.
void AddSkyQuad(std::vector<SceneTriangle>& out, const std::string& skyName, const std::array<Vec3f, 4>& corners,
                int tile, int rotation) {
    // The coordinates are inset 0.001 from the tile edges. Each turn moves them one corner on, so
    // after one turn corner 0 takes old corner 3's (0.999, 0.999) and corner 1 takes old corner
    // 0's.
    std::array<UV, 4> uv{UV{0.001f, 0.999f}, UV{0.001f, 0.001f}, UV{0.999f, 0.001f}, UV{0.999f, 0.999f}};
    for (int i = 0; i < rotation; ++i) std::rotate(uv.rbegin(), uv.rbegin() + 1, uv.rend());
    const std::string texture = assets::SkyBitmapName(skyName, tile);
    out.push_back(SceneTriangle{{corners[0], corners[1], corners[2]}, {uv[0], uv[1], uv[2]}, texture, 0, 0});
    out.push_back(SceneTriangle{{corners[0], corners[2], corners[3]}, {uv[0], uv[2], uv[3]}, texture, 0, 0});
}

Vec3f LandPoint(const assets::LandGrid& land, std::uint32_t column, std::uint32_t row) {
    const assets::LandVertex v = land.Vertex(column, row);
    // The land's x and z are horizontal; they become the scene's x and y, and the height becomes
    // z.
    return {v.x, v.z, v.height};
}

}  // namespace

std::string TerrainTextureName(std::uint32_t tag) {
    // Tag 7 gives the prefix followed by "7". Cells and AddCompositeTexture both use this, so
    // their names match.
    return std::string(kTerrainTexturePrefix) + std::to_string(tag);
}

std::vector<SceneTriangle> BuildSkyTriangles(const assets::WorldAssets& world) {
    const float ex = world.land.extent_x;
    const float ey = world.land.extent_z;
    // along cuts a span into quarters for k = 0..4. x and y run from -ex to 2ex and from -ey to
    // 2ey, three map extents centred on the map; w and v run the same ranges backwards.
    const auto along = [](float start, float span, int k) { return start + span * static_cast<float>(k) / 4.0f; };
    const auto x = [&](int k) { return along(-ex, 3.0f * ex, k); };
    const auto y = [&](int k) { return along(-ey, 3.0f * ey, k); };
    const auto w = [&](int k) { return along(2.0f * ey, -3.0f * ey, k); };  // west wall, from high y down
    const auto v = [&](int k) { return along(2.0f * ex, -3.0f * ex, k); };  // north wall, from high x down
    constexpr float top = kSkyTop;
    constexpr float bottom = kSkyBottom;
    const std::string& sky = world.sky_name;

    std::vector<SceneTriangle> out;
    // 16 roof quads and 4 quads on each of 4 walls, at two triangles each, make exactly 64.
    out.reserve(64);
    for (int e = 0; e < 4; ++e) {
        for (int j = 0; j < 4; ++j) {
            // Roof tile numbers are 29 + e - 4j: (e 0, j 0) takes 29 and (e 3, j 3) takes 20. The
            // roof thus uses tiles 17 to 32 and the walls use 1 to 16, each once.
            AddSkyQuad(out, sky, {Vec3f{x(e), y(j), top}, {x(e), y(j + 1), top}, {x(e + 1), y(j + 1), top},
                                  {x(e + 1), y(j), top}},
                       29 + e - 4 * j, 0);
        }
    }
    const float east = 2.0f * ex;
    const float west = -ex;
    const float south = -ey;
    const float north = 2.0f * ey;
    for (int i = 0; i < 4; ++i) {
        AddSkyQuad(out, sky,
                   {Vec3f{east, y(i), bottom}, {east, y(i), top}, {east, y(i + 1), top}, {east, y(i + 1), bottom}},
                   8 - i, 1);
        AddSkyQuad(out, sky,
                   {Vec3f{west, w(i), bottom}, {west, w(i), top}, {west, w(i + 1), top}, {west, w(i + 1), bottom}},
                   16 - i, 3);
        AddSkyQuad(out, sky,
                   {Vec3f{x(i), south, bottom}, {x(i), south, top}, {x(i + 1), south, top}, {x(i + 1), south, bottom}},
                   12 - i, 0);
        AddSkyQuad(out, sky,
                   {Vec3f{v(i), north, bottom}, {v(i), north, top}, {v(i + 1), north, top}, {v(i + 1), north, bottom}},
                   4 - i, 2);
    }
    return out;
}

Scene::Scene(const assets::WorldAssets& world, const ScenePose& vehiclePose) {
    const assets::LandGrid& land = world.land;
    // Pushed first so the map's grid has index 0, which the map cells' grid number 1 refers to;
    // border tiles then get numbers from 2.
    lighting_grids.push_back(BuildTerrainLightingGrid(land, 0.0f, 0.0f));
    sky_triangles = BuildSkyTriangles(world);
    for (std::int32_t tag : land.cell_tags) AddCompositeTexture(world, tag);
    // The map cells must be the first triangles, because RebuildTerrain addresses them by index.
    AddMapTerrain(world);
    BuildBorderTerrain(land);
    AddScatter(land, kSceneScatterDensity);
    // The terrain count covers the map cells and border tiles. Scatter adds instances, not
    // triangles.
    terrain_triangle_count = triangles.size();
    for (const SceneTriangle& t : triangles) {
        for (const Vec3f& p : t.positions) Widen(p);
    }
    for (const SceneTriangle& t : sky_triangles) {
        for (const Vec3f& p : t.positions) Widen(p);
    }
    AddShapeTriangles(world.shape, vehiclePose, -1);
    BuildMapGeometry(world);
    shape_triangle_count = triangles.size() - terrain_triangle_count;
}

void Scene::AddCompositeTexture(const assets::WorldAssets& world, std::int32_t tag) {
    if (tag < 0) throw std::out_of_range("Terrain tag index is out of range");
    std::string name = TerrainTextureName(static_cast<std::uint32_t>(tag));
    // A name already registered returns before the range check, so each tag's texture is built at
    // most once per scene.
    if (composite_textures.Contains(name)) return;
    const std::vector<assets::TerrainTag>& tags = world.land.terrain_tags;
    if (static_cast<std::size_t>(tag) >= tags.size()) throw std::out_of_range("Terrain tag index is out of range");
    composite_textures.Insert(std::move(name), BuildCompositeTerrain(tags[static_cast<std::size_t>(tag)], world));
}

void Scene::AddMapTerrain(const assets::WorldAssets& world) {
    const assets::LandGrid& land = world.land;
    // Cells are row-major with width - 1 per row. A 3 x 3 grid has 4 cells and 8 triangles, and
    // cell (row 1, column 0) reads tag index 2. cell_tags.at throws std::out_of_range when there
    // are too few tags.
    const std::uint32_t columns = land.width - 1;
    triangles.reserve(triangles.size() + std::size_t{2} * columns * (land.height - 1));
    for (std::uint32_t i = 0; i + 1 < land.height; ++i) {
        for (std::uint32_t j = 0; j < columns; ++j) {
            const std::int32_t tag = land.cell_tags.at(std::size_t{i} * columns + j);
            AppendCell(triangles, ((i ^ j) & 1u) != 0, LandPoint(land, j, i), LandPoint(land, j + 1, i),
                       LandPoint(land, j, i + 1), LandPoint(land, j + 1, i + 1),
                       TerrainTextureName(static_cast<std::uint32_t>(tag)), 1);
        }
    }
}

void Scene::BuildBorderTerrain(const assets::LandGrid& land) {
    const physics::Terrain terrain = assets::BuildTerrainHeightfield(land, "render terrain");
    const float ex = land.extent_x;
    const float ey = land.extent_z;
    std::vector<const physics::Terrain*> tiles;
    // The rectangle runs from minus one extent to two extents on each axis: the map's own area
    // plus a ring of the same width. The heightfield itself and null entries are skipped.
    for (const physics::Terrain* tile : terrain.TilesInRect(-ex, -ey, 2.0f * ex, 2.0f * ey)) {
        if (tile != nullptr && tile != &terrain) tiles.push_back(tile);
    }
    // Column by column from low x, each from low y.
    std::stable_sort(tiles.begin(), tiles.end(), [](const physics::Terrain* a, const physics::Terrain* b) {
        // Sorting by origin fixes the triangle order and the grid numbers, whatever order
        // TilesInRect returns.
        return std::pair(a->origin_x, a->origin_y) < std::pair(b->origin_x, b->origin_y);
    });

    const std::string texture(kBorderTexture);
    for (const physics::Terrain* tile : tiles) {
        assets::LandGrid grid;
        grid.width = static_cast<std::uint32_t>(tile->nx);
        grid.height = static_cast<std::uint32_t>(tile->ny);
        grid.extent_x = static_cast<float>(tile->nx - 1) * tile->dx;
        grid.extent_z = static_cast<float>(tile->ny - 1) * tile->dy;
        grid.heights.resize(std::size_t{grid.width} * grid.height);
        for (std::uint32_t r = 0; r < grid.height; ++r) {
            for (std::uint32_t c = 0; c < grid.width; ++c) grid.heights[std::size_t{r} * grid.width + c] = tile->HeightAt(c, r);
        }
        lighting_grids.push_back(BuildTerrainLightingGrid(grid, tile->origin_x, tile->origin_y));
        const auto number = static_cast<std::int32_t>(lighting_grids.size());

        const auto [low, high] = std::minmax_element(grid.heights.begin(), grid.heights.end());
        const float lo = *low;
        const float range = *high - *low;
        // Heights go to QuantiseHeight with the tile's lowest height, its range and a step of
        // range / 4096; a tile spanning 819.2 units has a step of 0.2.
        const auto step = static_cast<float>(static_cast<double>(range) * (1.0 / 4096.0));
        const auto corner = [&](std::uint32_t c, std::uint32_t r) {
            return Vec3f{tile->origin_x + static_cast<float>(c) * tile->dx,
                         tile->origin_y + static_cast<float>(r) * tile->dy,
                         QuantiseHeight(grid.heights[std::size_t{r} * grid.width + c], lo, range, step)};
        };
        for (std::uint32_t r = 0; r + 1 < grid.height; ++r) {
            for (std::uint32_t c = 0; c + 1 < grid.width; ++c) {
                AppendCell(triangles, ((r ^ c) & 1u) != 0, corner(c, r), corner(c + 1, r), corner(c, r + 1),
                           corner(c + 1, r + 1), texture, number);
                border_triangle_count += 2;
            }
        }
    }
}

void Scene::AddShapeTriangles(const assets::Shape& shape, const ScenePose& pose, std::int32_t team) {
    // Each corner is rotated by the pose's angles about the model origin, then moved by the pose
    // position. vertices.at and texture_names.at throw std::out_of_range for bad indices.
    const ge::renderer::Matrix3 rotation = ge::renderer::EulerRotation({pose.roll, pose.pitch, pose.yaw});
    const assets::ShapeMesh& mesh = shape.primary_mesh;
    const auto place = [&](const assets::ShapeCorner& corner) {
        const Vec3f& v = mesh.vertices.at(corner.vertex_index);
        const ge::renderer::environment::Vector r = ge::renderer::Rotate(rotation, {v.x, v.y, v.z});
        return Vec3f{r.x + pose.x, r.y + pose.y, r.z + pose.z};
    };
    for (const assets::ShapeFace& face : mesh.faces) {
        if (face.corners.size() < 3) continue;
        const std::string& name = shape.texture_names.at(face.texture_index);
        const std::string texture = team >= 0 ? assets::TeamVariantName(name, team) : name;
        // Faces are fanned from corner 0: a quad gives (0, 1, 2) and (0, 2, 3).
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            const assets::ShapeCorner& c0 = face.corners[0];
            const assets::ShapeCorner& c1 = face.corners[k];
            const assets::ShapeCorner& c2 = face.corners[k + 1];
            triangles.push_back(SceneTriangle{
                {place(c0), place(c1), place(c2)}, {UV{c0.u, c0.v}, UV{c1.u, c1.v}, UV{c2.u, c2.v}}, texture, 0, 0});
        }
    }
}

void Scene::AddModelInstance(assets::Shape& shape, const ScenePose& pose, std::int32_t team, bool unit, bool fogged) {
    // The shape caches its geometry, so every instance of one shape shares a single ModelGeometry
    // built from the shape as it was at first use.
    if (!shape.geometry) shape.geometry = BuildModelGeometry(shape);
    ModelInstance instance;
    instance.geometry = shape.geometry;
    instance.position = {pose.x, pose.y, pose.z};
    instance.rotation = {pose.roll, pose.pitch, pose.yaw};
    instance.team = team;
    instance.unit = unit ? 1 : 0;
    instance.fogged = fogged ? 1 : 0;
    instances.push_back(std::move(instance));
}

void Scene::RebuildTerrain(const assets::WorldAssets& world) {
    const assets::LandGrid& land = world.land;
    const std::uint32_t columns = land.width - 1;
    bool heightsChanged = false;
    bool edgeChanged = false;
    // Cell c's triangles sit at 2c and 2c + 1, because AddMapTerrain put them first. Tags and
    // heights are rewritten in place.
    for (std::uint32_t row = 0; row + 1 < land.height; ++row) {
        for (std::uint32_t column = 0; column < columns; ++column) {
            const std::size_t cell = std::size_t{row} * columns + column;
            const std::int32_t tag = land.cell_tags.at(cell);
            AddCompositeTexture(world, tag);
            const std::string name = TerrainTextureName(static_cast<std::uint32_t>(tag));
            for (std::size_t t = 2 * cell; t < 2 * cell + 2; ++t) {
                SceneTriangle& triangle = triangles.at(t);
                if (triangle.texture != name) triangle.texture = name;
                for (Vec3f& p : triangle.positions) {
                    // Each vertex rounds its position back to a grid column and row. With 4
                    // columns over an extent of 256, x = 128 gives column 2. Clamping keeps edge
                    // points inside the grid.
                    const double fx = std::round(static_cast<double>(columns) * p.x / land.extent_x);
                    const double fy = std::round(static_cast<double>(land.height - 1) * p.y / land.extent_z);
                    const auto c = static_cast<std::uint32_t>(std::clamp(fx, 0.0, static_cast<double>(columns)));
                    const auto r = static_cast<std::uint32_t>(std::clamp(fy, 0.0, static_cast<double>(land.height - 1)));
                    const float h = land.heights.at(std::size_t{r} * land.width + c);
                    if (p.z == h) continue;
                    p.z = h;
                    heightsChanged = true;
                    // A height change on the outer rows or columns marks the edge, where the
                    // border tiles join.
                    if (c == 0 || r == 0 || c == columns || r + 1 == land.height) edgeChanged = true;
                }
            }
        }
    }
    if (!heightsChanged) return;
    lighting_grids.at(0) = BuildTerrainLightingGrid(land, 0.0f, 0.0f);
    if (edgeChanged) {
        // Cuts triangles back to the map cells, dropping everything after them, keeps only the
        // map's lighting grid, then rebuilds the border and scatter.
        triangles.resize(std::size_t{2} * columns * (land.height - 1));
        lighting_grids.resize(1);
        border_triangle_count = 0;
        BuildBorderTerrain(land);
        AddScatter(land, kSceneScatterDensity);
        terrain_triangle_count = triangles.size();
    }
    // Only the z bounds take the new heights, and they only widen.
    for (float h : land.heights) {
        bounds.min.z = std::min(bounds.min.z, h);
        bounds.max.z = std::max(bounds.max.z, h);
    }
}

void Scene::AddScatter(const assets::LandGrid& land, float density) {
    // A NaN density also fails the density test and returns.
    if (land.width <= 1 || land.height <= 1 || !(density > 0.0f)) return;
    for (std::string_view name : {kTuftTexture, kShrubTexture, kPebbleTexture, kRockTexture}) {
        if (!composite_textures.Contains(name)) composite_textures.Insert(std::string(name), BuildScatterTexture(name));
    }
    // The textures are registered even when the grid is too small to hold candidates.
    if (land.width <= 3 || land.height <= 3) return;
    const float cellX = land.extent_x / static_cast<float>(land.width - 1);
    const float cellY = land.extent_z / static_cast<float>(land.height - 1);
    // Candidates are every third grid point from 1, with at least two more rows and columns
    // beyond; a height of 10 gives rows 1, 4 and 7.
    for (std::uint32_t r = 1; r + 2 < land.height; r += 3) {
        for (std::uint32_t c = 1; c + 2 < land.width; c += 3) {
            // Unsigned multiplication wraps, so the hash depends only on c and r and is the same
            // on every client.
            const std::uint32_t h = (c * 73856093u) ^ (r * 19349663u);
            // A candidate is kept when (h mod 1000) / 1000 is at most density. A density of 1
            // keeps every candidate; at 0.25, remainders up to 250 are kept.
            if (static_cast<float>(h % 1000u) / 1000.0f > density) continue;
            const float x0 = static_cast<float>(c) * cellX;
            const float y0 = static_cast<float>(r) * cellY;
            const float z0 = land.HeightAt(x0, y0);
            const float zx = land.HeightAt(static_cast<float>(c + 1) * cellX, y0);
            const float zy = land.HeightAt(x0, static_cast<float>(r + 1) * cellY);
            // The hypotenuse in double, rounded once: the same on both builds.
            const double gx = (zx - z0) / cellX;
            const double gy = (zy - z0) / cellY;
            const auto slope = static_cast<float>(std::sqrt(gx * gx + gy * gy));
            if (slope > 0.85f) continue;
            ScenePose pose;
            // Separate bit ranges of h give the offset within the cell (0 to 0.99 of a cell per
            // axis), the kind ((h >> 6) % 100) and the yaw in whole degrees.
            pose.x = static_cast<float>((h >> 4) % 100u) * 0.01f * cellX + x0;
            pose.y = static_cast<float>((h >> 12) % 100u) * 0.01f * cellY + y0;
            pose.z = land.HeightAt(pose.x, pose.y);
            pose.yaw = static_cast<float>((h >> 16) % 360u) * 0.017453292f;
            AddModelInstance(ScatterModel(ScatterKind(slope, (h >> 6) % 100u)), pose, -1, false, true);
        }
    }
}

void Scene::RebuildSky(const assets::WorldAssets& world) {
    // Only the sky triangles are replaced; the bounds are not widened again.
    sky_triangles = BuildSkyTriangles(world);
}

float Scene::FarPlaneDistance(const Camera& camera, float distance, float fraction) const {
    double reach = distance;
    // A distance of 0 means the farthest corner of the scene bounds from the eye, plus 1.
    if (distance == 0.0f) {
        const std::array<double, 3> eye = camera.Eye();
        reach = 0.0;
        for (int corner = 0; corner < 8; ++corner) {
            const double x = (corner & 1) ? bounds.max.x : bounds.min.x;
            const double y = (corner & 2) ? bounds.max.y : bounds.min.y;
            const double z = (corner & 4) ? bounds.max.z : bounds.min.z;
            const double dx = x - eye[0];
            const double dy = y - eye[1];
            const double dz = z - eye[2];
            reach = std::max(reach, std::sqrt(dx * dx + dy * dy + dz * dz) + 1.0);
        }
    }
    // The far plane is 100 plus a share of the reach beyond 100. Reach 1100 with fraction 0.5
    // gives 600; fraction 0 or NaN, or a reach under 100, gives 100.
    const double share = std::isnan(fraction) ? 0.0 : std::clamp(static_cast<double>(fraction), 0.0, 1.0);
    return static_cast<float>(100.0 + (std::max(reach, 100.0) - 100.0) * share);
}

void Scene::Widen(const Vec3f& p) {
    bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
    bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
}

}  // namespace quarrix::client
