// Contact queries of the demo tank (the shape "tank_1" of the demo data,
// with its BSP tree) over a map with border tiles, and against a second
// tank: queries per second.
//
// The pair query through the triangle tree is compared with its peer, the
// same query over every triangle pair (the shapes without their tree), which
// must give the same contact lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/physics/bench_sequence.h"
#include "data/zip_archive.h"
#include "physics/pair_contacts.h"
#include "physics/shape_file.h"
#include "physics/terrain_contacts.h"
#include "tools/demo_data/demo_shapes.h"

namespace {

using namespace quarrix::physics;

using quarrix::physics::bench::Sequence;

// Builds the demo file set, opens its "shapes.zip" entry as an archive and parses the "tank_1"
// entry into a collision shape, BSP tree included. Every benchmark below calls this again, so the
// parsing is done before timing starts.
CollisionShape DemoTank() {
    quarrix::demo_data::FileSet files;
    quarrix::demo_data::AddShapes(files);
    const quarrix::client::assets::ZipArchive shapes(files.at("shapes.zip"));
    const auto bytes = shapes.Read("tank_1");
    CollisionShape shape;
    ReadShapeCollision(bytes.data(), bytes.size(), shape, "tank_1");
    return shape;
}

// A 65 by 65 height grid with heights in [0, 3) and 8-unit spacing, from its own Sequence(11), so
// every run and every benchmark gets the same map. Generating the border tiles lets queries beyond
// the grid's edge still find ground.
Terrain RollingMap() {
    Sequence s(11);
    std::vector<float> heights(65 * 65);
    for (float& h : heights) h = s.Next(0.0f, 3.0f);
    Terrain map(65, 65, 8.0f, 8.0f, std::move(heights), "bench");
    map.GenerateBorderTiles();
    return map;
}

// Poses over the map and across its edges, low enough to touch the ground.
std::vector<BodyState> GroundPoses() {
    Sequence s(11);
    std::vector<BodyState> poses(256);
    for (BodyState& p : poses) {
        // x and y run from -20 to 532, past both edges of the grid, and z stays between 0.5 and
        // 3.5, just above heights below 3.
        p.position = {s.Next(-20.0f, 532.0f), s.Next(-20.0f, 532.0f), s.Next(0.5f, 3.5f)};
        // Roll and pitch stay within 0.3 rad and yaw covers a full turn. The orientation matrix is
        // derived from the same angles, so both fields describe one pose.
        p.euler = {s.Next(-0.3f, 0.3f), s.Next(-0.3f, 0.3f), s.Next(0.0f, 6.28f)};
        p.orientation = EulerToMatrix(p.euler);
    }
    return poses;
}

// Pairs of poses a few units apart, so that most pairs touch.
std::vector<std::pair<BodyState, BodyState>> PairPoses() {
    Sequence s(11);
    std::vector<std::pair<BodyState, BodyState>> pairs(256);
    for (auto& [a, b] : pairs) {
        // The first body lies level at z = 0 and is only turned about the vertical axis.
        a.position = {s.Next(0.0f, 100.0f), s.Next(0.0f, 100.0f), 0.0f};
        a.euler = {0.0f, 0.0f, s.Next(0.0f, 6.28f)};
        a.orientation = EulerToMatrix(a.euler);
        // The second body sits within 12, 9 and 2 units of the first on each axis, and is tilted
        // slightly in roll.
        b.position = a.position + Vec3{s.Next(-12.0f, 12.0f), s.Next(-9.0f, 9.0f), s.Next(-2.0f, 2.0f)};
        b.euler = {s.Next(-0.2f, 0.2f), 0.0f, s.Next(0.0f, 6.28f)};
        b.orientation = EulerToMatrix(b.euler);
    }
    return pairs;
}

void BM_CollectTerrainContacts(benchmark::State& state) {
    const CollisionShape tank = DemoTank();
    const Terrain map = RollingMap();
    const std::vector<BodyState> poses = GroundPoses();
    std::size_t contacts = 0;
    for (auto _ : state) {
        for (const BodyState& p : poses) contacts += CollectTerrainContacts(p, tank, map).size();
    }
    // The sum covers every iteration, so dividing by iterations times 256 poses gives the mean per
    // query; for example, 1024 contacts over 2 iterations give 2.0.
    state.counters["contacts_per_query"] =
        static_cast<double>(contacts) / static_cast<double>(state.iterations() * poses.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(poses.size()));
}
BENCHMARK(BM_CollectTerrainContacts);

void BM_FindTerrainContact(benchmark::State& state) {
    const CollisionShape tank = DemoTank();
    const Terrain map = RollingMap();
    const std::vector<BodyState> poses = GroundPoses();
    for (auto _ : state) {
        for (const BodyState& p : poses) {
            ContactPoint contact;
            // Only the returned value is kept alive; the contact it fills is dropped for each
            // pose.
            benchmark::DoNotOptimize(FindTerrainContact(p, tank, map, contact));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(poses.size()));
}
BENCHMARK(BM_FindTerrainContact);

void PairQueries(benchmark::State& state, const CollisionShape& a, const CollisionShape& b) {
    const auto pairs = PairPoses();
    std::size_t contacts = 0;
    for (auto _ : state) {
        for (const auto& [pa, pb] : pairs) {
            // A fresh list per pair means its allocation is part of the timed cost.
            std::vector<ContactPoint> list;
            CollectPairContacts(pa, a, pb, b, false, list);
            contacts += list.size();
        }
    }
    state.counters["contacts_per_query"] =
        static_cast<double>(contacts) / static_cast<double>(state.iterations() * pairs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

void BM_PairContactsBspTrees(benchmark::State& state) {
    const CollisionShape tank = DemoTank();
    PairQueries(state, tank, tank);
}
BENCHMARK(BM_PairContactsBspTrees);

// Takes a copy and drops only the BSP nodes, so the pair query falls back to the triangle tree in
// bvh_nodes.
CollisionShape WithoutBsp(CollisionShape shape) {
    shape.bsp_nodes.clear();
    return shape;
}

// Drops both trees, leaving only the triangles, so the pair query compares every triangle pair.
CollisionShape WithoutTrees(CollisionShape shape) {
    shape.bsp_nodes.clear();
    shape.bvh_nodes.clear();
    return shape;
}

void BM_PairContactsTriangleTree(benchmark::State& state) {
    const CollisionShape tank = WithoutBsp(DemoTank());
    const CollisionShape bare = WithoutTrees(tank);
    // The peer must find the same contacts.
    for (const auto& [pa, pb] : PairPoses()) {
        std::vector<ContactPoint> tree, every;
        CollectPairContacts(pa, tank, pb, tank, false, tree);
        CollectPairContacts(pa, bare, pb, bare, false, every);
        // std::vector equality compares element by element, so both queries must find the same
        // contacts in the same order.
        if (tree != every) {
            state.SkipWithError("the tree query and its peer disagree");
            // Returning before PairQueries means this benchmark records no timing after the error.
            return;
        }
    }
    PairQueries(state, tank, tank);
}
BENCHMARK(BM_PairContactsTriangleTree);

void BM_PairContactsEveryTrianglePeer(benchmark::State& state) {
    const CollisionShape bare = WithoutTrees(DemoTank());
    PairQueries(state, bare, bare);
}
BENCHMARK(BM_PairContactsEveryTrianglePeer);

}  // namespace
