// Terrain queries and the triangle tree of a collision shape.
//
// The tree query descends only into boxes that a short segment's box meets;
// its peer tests every triangle's box, the work the tree saves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/physics/bench_sequence.h"
#include "physics/collision_shape.h"
#include "physics/terrain.h"

namespace {

using quarrix::physics::BuildCollisionMesh;
using quarrix::physics::BvhNode;
using quarrix::physics::CollisionShape;
using quarrix::physics::Terrain;
using quarrix::physics::TriangleBounds;
using quarrix::physics::Vec3;

// An axis-aligned box given by its smallest and largest corners.
struct Box {
    Vec3 min, max;
};

using quarrix::physics::bench::Sequence;

// A 257 by 257 grid with heights in [0, 120) and 8-unit spacing, drawn from the default seed. Its
// 256 cells of 8 units span 0 to 2048 on each axis.
Terrain MapTerrain() {
    Sequence s;
    std::vector<float> heights(257 * 257);
    for (float& h : heights) h = s.Next(0.0f, 120.0f);
    Terrain map(257, 257, 8.0f, 8.0f, std::move(heights), "bench");
    map.GenerateBorderTiles();
    return map;
}

// A wavy sheet of about 4600 triangles.
CollisionShape SheetShape() {
    // 49 by 49 vertices one unit apart give 48 by 48 quads, and two triangles per quad make 4608
    // triangles.
    constexpr std::uint32_t kSide = 49;
    Sequence s;
    std::vector<Vec3> vertices;
    for (std::uint32_t i = 0; i < kSide; ++i) {
        for (std::uint32_t j = 0; j < kSide; ++j) {
            vertices.push_back({static_cast<float>(i), static_cast<float>(j), s.Next(-1.0f, 1.0f)});
        }
    }
    std::vector<std::vector<std::uint32_t>> polygons;
    for (std::uint32_t i = 0; i + 1 < kSide; ++i) {
        for (std::uint32_t j = 0; j + 1 < kSide; ++j) {
            // The grid is stored row by row, so the neighbour in the next row sits kSide = 49
            // indices further on; for example, i = 1, j = 2 gives a = 51.
            const std::uint32_t a = i * kSide + j;
            polygons.push_back({a, a + kSide, a + kSide + 1, a + 1});
        }
    }
    return BuildCollisionMesh(std::move(vertices), polygons, "sheet");
}

// The bounds are closed, so boxes that only touch on a face still count as overlapping.
bool Overlaps(const Vec3& min, const Vec3& max, const Box& box) {
    return min.x <= box.max.x && max.x >= box.min.x && min.y <= box.max.y && max.y >= box.min.y && min.z <= box.max.z &&
           max.z >= box.min.z;
}

// Walks the tree depth first on an explicit stack, starting from the root at index 0. Subtrees
// whose box misses the query box are skipped, and in each leaf the triangles in triangle_order
// between first and first + count are tested one by one.
std::uint32_t TreeQuery(const CollisionShape& shape, const Box& box) {
    std::uint32_t found = 0;
    std::int32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BvhNode& node = shape.bvh_nodes[stack[--top]];
        if (!Overlaps(node.min, node.max, box)) continue;
        // A negative left child marks a leaf.
        if (node.left < 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const auto t = TriangleBounds(shape, shape.triangle_order[k]);
                found += Overlaps(t.min, t.max, box) ? 1 : 0;
            }
            continue;
        }
        // The right child is pushed first, so the left child is popped and visited first.
        stack[top++] = node.right;
        stack[top++] = node.left;
    }
    return found;
}

// Tests the bounds of every triangle, in storage order, with no pruning at all.
std::uint32_t LinearQuery(const CollisionShape& shape, const Box& box) {
    std::uint32_t found = 0;
    for (std::uint32_t t = 0; t < shape.triangles.size(); ++t) {
        const auto b = TriangleBounds(shape, t);
        found += Overlaps(b.min, b.max, box) ? 1 : 0;
    }
    return found;
}

std::vector<Box> QueryBoxes() {
    Sequence s;
    std::vector<Box> boxes;
    for (int k = 0; k < 256; ++k) {
        // The corners lie within the sheet's 0 to 48 square. Each box is 3 units tall, so one
        // whose corner is at z = -2 reaches up to 1 and covers the sheet's height range of -1 to
        // 1.
        const Vec3 p{s.Next(0.0f, 48.0f), s.Next(0.0f, 48.0f), s.Next(-2.0f, 2.0f)};
        boxes.push_back({p, p + Vec3{0.5f, 0.5f, 3.0f}});
    }
    return boxes;
}

void BM_TerrainSampleInMap(benchmark::State& state) {
    const Terrain map = MapTerrain();
    Sequence s;
    std::vector<std::pair<float, float>> points(1024);
    for (auto& p : points) p = {s.Next(0.0f, 2048.0f), s.Next(0.0f, 2048.0f)};
    for (auto _ : state) {
        for (const auto& [x, y] : points) benchmark::DoNotOptimize(map.Sample(x, y));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_TerrainSampleInMap);

void BM_TerrainSampleWithBorder(benchmark::State& state) {
    const Terrain map = MapTerrain();
    Sequence s;
    std::vector<std::pair<float, float>> points(1024);
    // Points range over 6144 units per axis while the grid covers 2048, so only about one point in
    // nine (2048² / 6144²) lands inside it. The rest fall on the border.
    for (auto& p : points) p = {s.Next(-2048.0f, 4096.0f), s.Next(-2048.0f, 4096.0f)};
    for (auto _ : state) {
        for (const auto& [x, y] : points) benchmark::DoNotOptimize(map.Sample(x, y));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_TerrainSampleWithBorder);

void BM_BuildTriangleTree(benchmark::State& state) {
    const CollisionShape sheet = SheetShape();
    std::vector<std::vector<std::uint32_t>> polygons;
    // Passing the finished triangles back as three-vertex polygons gives the build the same
    // triangles, not the quads.
    for (const auto& t : sheet.triangles) polygons.push_back({t[0], t[1], t[2]});
    for (auto _ : state) benchmark::DoNotOptimize(BuildCollisionMesh(sheet.vertices, polygons, "sheet"));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sheet.triangles.size()));
}
BENCHMARK(BM_BuildTriangleTree);

void BM_TreeQuery(benchmark::State& state) {
    const CollisionShape sheet = SheetShape();
    const std::vector<Box> boxes = QueryBoxes();
    for (auto _ : state) {
        for (const Box& box : boxes) benchmark::DoNotOptimize(TreeQuery(sheet, box));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(boxes.size()));
}
BENCHMARK(BM_TreeQuery);

void BM_LinearQueryPeer(benchmark::State& state) {
    const CollisionShape sheet = SheetShape();
    const std::vector<Box> boxes = QueryBoxes();
    for (auto _ : state) {
        for (const Box& box : boxes) benchmark::DoNotOptimize(LinearQuery(sheet, box));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(boxes.size()));
}
BENCHMARK(BM_LinearQueryPeer);

}  // namespace
