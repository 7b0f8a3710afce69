// The contact scenario of the golden hashes: bodies of every kind of shape at
// pseudo-random poses over a map with border tiles run through the terrain
// and pair contacts, the overlap tests and push-out loops and the fast-move
// tests, every result bit folded into one hash.

#include <cstdint>
#include <vector>

#include "golden_scenarios.h"
#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/fast_move_contacts.h"
#include "physics/overlap.h"
#include "physics/pair_contacts.h"
#include "physics/scalar_math.h"
#include "physics/terrain_contacts.h"

namespace quarrix::physics {
namespace {

using testing::Hash;
using testing::Inputs;

void Add(Hash& hash, const ContactPoint& c) {
    hash.Add(c.point), hash.Add(c.normal), hash.Add(c.normal_alt), hash.Add(c.normal_first);
    // The signed features are sign-extended to 64 bits, so -1 folds in as all ones.
    for (std::int32_t v : {c.feature_first, c.feature_second, c.crossing_kind, c.crossing_index, c.list_index}) {
        hash.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    }
}

void Add(Hash& hash, const std::vector<ContactPoint>& list) {
    // The count goes in first, so two lists cannot hash alike only by where one ends and the next
    // begins.
    hash.Add(std::uint64_t{list.size()});
    for (const ContactPoint& c : list) Add(hash, c);
}

void Add(Hash& hash, bool found) {
    // A bool folds in as 0 or 1.
    hash.Add(std::uint64_t{found ? 1u : 0u});
}

// A closed lump of random vertices: a ring of quads around the z axis with
// a cap at each end.
CollisionShape Rock(Inputs& in, const char* name) {
    // Vertex 2k is the bottom of side k (z from -2 to -1), 2k + 1 its top (z from 1 to 2.5), both
    // at the same random radius.
    constexpr std::uint32_t kSides = 7;
    std::vector<Vec3> vertices;
    for (std::uint32_t k = 0; k < kSides; ++k) {
        const double angle = 6.283185307179586 * k / kSides;
        const float r = in.NextFloat(1.5f, 3.0f);
        vertices.push_back(
            {static_cast<float>(r * Cos(angle)), static_cast<float>(r * Sin(angle)), in.NextFloat(-2.0f, -1.0f)});
        vertices.push_back(
            {static_cast<float>(r * Cos(angle)), static_cast<float>(r * Sin(angle)), in.NextFloat(1.0f, 2.5f)});
    }
    std::vector<std::vector<std::uint32_t>> polygons;
    std::vector<std::uint32_t> bottom, top;
    for (std::uint32_t k = 0; k < kSides; ++k) {
        const std::uint32_t next = (k + 1) % kSides;
        polygons.push_back({2 * k, 2 * next, 2 * next + 1, 2 * k + 1});
        // Inserted at the front, the bottom cap lists its vertices in reverse, so the two caps
        // wind opposite ways around z.
        bottom.insert(bottom.begin(), 2 * k);
        top.push_back(2 * k + 1);
    }
    polygons.push_back(bottom);
    polygons.push_back(top);
    return BuildCollisionMesh(std::move(vertices), polygons, name);
}

}  // namespace

std::uint64_t ContactScenarioHash() {
    // All randomness comes from this one seeded sequence; adding, removing or reordering any draw
    // shifts every later value and so changes the golden hash.
    Inputs in(0xc0ffee);
    std::vector<float> heights;
    // 17 × 13 heights from -4 to 6, cells 8 by 6.5.
    for (int k = 0; k < 17 * 13; ++k) heights.push_back(in.NextFloat(-4, 6));
    Terrain map(17, 13, 8.0f, 6.5f, std::move(heights), "golden");
    map.GenerateBorderTiles();

    // BSP boxes, a plain box mesh, a one-node BSP quad, the rock and a shape with no polygons,
    // which has only points.
    const std::vector<CollisionShape> shapes = {
        testing::BspBox({-3, -2, -1}, {3.5f, 2, 1.5f}, "tank_1"),
        testing::BspBox({-3, -2, -1}, {3.5f, 2, 1.5f}, "tank_2"),
        testing::BoxShape({-1, -1.5f, -0.75f}, {1.25f, 1.5f, 0.75f}, "crate"),
        testing::BspQuadY(2.0f, "panel"),
        Rock(in, "rock"),
        BuildCollisionMesh({{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {0, 0, 1}}, {}, "points"),
    };
    // Draws in a fixed order: position, Euler angles, unit kind 0 or 5, velocity.
    auto random_state = [&](float z_low, float z_high) {
        BodyState s = testing::Posed({in.NextFloat(-30, 160), in.NextFloat(-30, 110), in.NextFloat(z_low, z_high)},
                                     {in.NextFloat(-0.6f, 0.6f), in.NextFloat(-0.6f, 0.6f), in.NextFloat(0, 6.3f)});
        s.unit_kind = in.Next(0, 1) < 0.5 ? 0 : 5;
        s.velocity = {in.NextFloat(-20, 20), in.NextFloat(-20, 20), in.NextFloat(-5, 5)};
        return s;
    };

    Hash hash;
    for (int k = 0; k < 160; ++k) {
        // shape_a changes every k and shape_b every third k, so the pairs vary: k = 0, 1, 2 give
        // shape 0 with 0, 1 and 2; k = 3 gives shape 3 with 1.
        const CollisionShape& shape_a = shapes[static_cast<std::size_t>(k) % shapes.size()];
        const CollisionShape& shape_b = shapes[static_cast<std::size_t>(k / 3) % shapes.size()];
        const BodyState a = random_state(-6, 8);
        // The index folds in so equal results at different k hash differently.
        hash.Add(static_cast<std::uint64_t>(k));

        Add(hash, CollectTerrainContacts(a, shape_a, map));
        ContactPoint ground;
        Add(hash, FindTerrainContact(a, shape_a, map, ground));
        Add(hash, ground);

        // b is a copy of a, moved up to 4 away and turned.
        BodyState b = a;
        b.position += Vec3{in.NextFloat(-4, 4), in.NextFloat(-4, 4), in.NextFloat(-3, 3)};
        b.orientation = EulerToMatrix({in.NextFloat(-0.3f, 0.3f), 0, in.NextFloat(0, 6.3f)});
        std::vector<ContactPoint> pair;
        Add(hash, CollectPairContacts(a, shape_a, b, shape_b, false, pair));
        Add(hash, pair);
        ContactPoint overlap;
        Add(hash, FindPairOverlap(a, shape_a, b, shape_b, overlap));
        Add(hash, overlap);
        Add(hash, OriginInsideShape(a.position, b, shape_b));

        BodyState pushed = a;
        // b is pushed against as body 7, and the flag alternates with k; pushed is reset so the
        // terrain push also starts from a.
        PushOutOfBody(pushed, shape_a, TransientBody{7, b, &shape_b}, overlap, k % 2 == 0, &map);
        hash.Add(pushed.position);
        pushed = a;
        PushOutOfTerrain(pushed, shape_a, map, ground);
        hash.Add(pushed.position);

        // Half a second back along the velocity; the sweeps run from here to a's position.
        const Vec3 start = a.position - a.velocity * 0.5f;
        ContactPoint swept;
        Add(hash, SweptTerrainContact(a, start, shape_a, map, swept));
        Add(hash, swept);
        SweptContact mesh;
        const bool mesh_hit =
            SweptMeshContact(b, shape_b, shape_b.BoundingRadius(), a, shape_a, shape_a.BoundingRadius(), start, mesh);
        Add(hash, mesh_hit);
        hash.Add(mesh.first), hash.Add(mesh.second), hash.Add(mesh.point);
        SegmentTerrainHit segment;
        // A segment from the sweep start to 10 below a.
        Add(hash, SegmentTileHit(start, a.position + Vec3{0, 0, -10}, map, segment));
        hash.Add(segment.point), hash.Add(segment.normal), hash.Add(std::uint64_t{segment.triangle_id});
    }
    return hash.value();
}

}  // namespace quarrix::physics
