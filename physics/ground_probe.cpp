/*
 * Finds the ground under each of a hovering body's four support jets and writes it into the body's
 * HoverState, with the mean normal and the pair slopes derived from it. ProbeSupportJets places
 * the jets in the world and takes the terrain sample as each jet's default ground. It narrows the
 * colliders once for all four jets through CollidersNearJets, which scans the list or queries a
 * ColliderIndex and then applies MayHoldAJet's widened circle test. Each collider that passes gets
 * an exact float circle test per jet, then a downward segment cast or ProbeBodyBelow's triangle
 * search. The index boxes, MayHoldAJet's allowance and the per-jet test are nested, so each stage
 * keeps at least what the next would accept.
 */
#include "physics/ground_probe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "physics/fast_move_contacts.h"
#include "physics/scalar_math.h"
#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

// The best ground of one body probe so far.
struct BelowProbe {
    // The probe point in world space. `best` starts at minus infinity, so the first triangle that
    // passes the tests is accepted.
    Vec3 point;
    float best = -std::numeric_limits<float>::infinity();
    Vec3 ground;
    Vec3 normal;
    bool hit = false;

    // A triangle a, b, c with its unnormalised normal n.
    void Test(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
        // The negated comparison also rejects a NaN normal. A plane with no z component has no
        // single height under the point.
        if (!(std::fabs(n.z) > 1e-6f)) return;  // vertical: never ground
        // Solves n·(q - a) = 0 for the z of q = (point.x, point.y, z). For example, n = (1, 0, 1),
        // a = (0, 0, 0) and point.x = 2 give h = 0 - 2/1 = -2.
        const float h = a.z - ((point.y - a.y) * n.y + (point.x - a.x) * n.x) / n.z;
        // Keeps only planes at most 0.0001 above the point and strictly higher than the best so
        // far. On equal heights the earlier tested triangle stays.
        if (h > point.z + 0.0001f || h <= best) return;
        const Vec3 p{point.x, point.y, h};
        const Vec3 corners[3] = {a, b, c};
        // Inside test: for every edge, (edge × (p - from))·n must not fall below -0.001. Because n
        // comes from the same corner order, this holds for either facing. The tolerance is not
        // scaled, so it loosens as n and the edges grow.
        for (int k = 0; k < 3; ++k) {
            const Vec3& from = corners[k];
            const Vec3& to = corners[(k + 1) % 3];
            if (Dot(Cross(to - from, p - from), n) < -0.001f) return;
        }
        best = h;
        ground = p;
        // Flipped to point up, so a triangle that faces down, such as a bottom face, still gives
        // an upward ground normal.
        normal = NormalizeOrKeep(n);
        if (normal.z < 0.0f) normal = Negate(normal);
        hit = true;
    }
};

// Whether the segment a + s·e, s in [0, 1], passes through the node's box
// widened by t on every side.
bool SlabsCross(const BvhNode& node, const Vec3& a, const Vec3& e, float t) {
    // Slab test clipped to the segment's parameter range [0, 1]. `enter` and `leave` narrow with
    // each axis.
    float enter = 0.0f, leave = 1.0f;
    const float starts[3] = {a.x, a.y, a.z};
    const float directions[3] = {e.x, e.y, e.z};
    const float lows[3] = {node.min.x - t, node.min.y - t, node.min.z - t};
    const float highs[3] = {node.max.x + t, node.max.y + t, node.max.z + t};
    for (int k = 0; k < 3; ++k) {
        // An axis the segment does not move along can only pass if the start already lies inside
        // that slab.
        if (directions[k] == 0.0f) {
            if (starts[k] < lows[k] || starts[k] > highs[k]) return false;
            continue;
        }
        // For a negative direction t1 exceeds t2. The min/max below order them, so both directions
        // are handled.
        const float t1 = (lows[k] - starts[k]) / directions[k];
        const float t2 = (highs[k] - starts[k]) / directions[k];
        enter = std::max(enter, std::min(t1, t2));
        leave = std::min(leave, std::max(t1, t2));
        // An empty interval means the segment misses the widened box on the axes seen so far.
        if (enter > leave) return false;
    }
    return true;
}

// The box of the jets in x and y; `bounded` is false when a jet is not
// finite there.
struct JetBox {
    // Doubles, so the gap arithmetic in MayHoldAJet carries less rounding than the float test it
    // must enclose.
    double low_x, high_x, low_y, high_y;
    bool bounded = true;
};

JetBox BoxOfJets(const std::array<Vec3, 4>& jets) {
    // Seeded from jet 0 so the min/max start from a real jet. A non-finite jet is caught by
    // `bounded`, not by the extents.
    JetBox box{jets[0].x, jets[0].x, jets[0].y, jets[0].y};
    for (const Vec3& jet : jets) {
        box.bounded = box.bounded && std::isfinite(jet.x) && std::isfinite(jet.y);
        box.low_x = std::min(box.low_x, double{jet.x}), box.high_x = std::max(box.high_x, double{jet.x});
        box.low_y = std::min(box.low_y, double{jet.y}), box.high_y = std::max(box.high_y, double{jet.y});
    }
    return box;
}

// Whether the collider's bounding circle in x and y may hold one of the
// jets: each jet's own test (r² - (dx² + dy²) < 0 in float) passes over every
// other, which lies further from the box of the jets than its radius by more
// than that test's rounding. Jets or a collider off the finite range rule
// nothing out.
bool MayHoldAJet(const ColliderSnapshot& entry, const JetBox& jets, std::uint64_t body_id) {
    // The probing body never supports its own jets, and a collider without a shape cannot be
    // probed.
    if (entry.id == body_id || entry.shape == nullptr) return false;
    const Vec3& p = entry.state.position;
    // Not finite: keep the collider, because nothing can be ruled out.
    if (!jets.bounded || !std::isfinite(p.x) || !std::isfinite(p.y)) return true;
    const double r = entry.shape->BoundingRadius();
    // Distance from the collider's centre to the jet box along x; zero when the centre lies within
    // the box's x range. `gy` is the same along y.
    const double gx = std::max({0.0, jets.low_x - p.x, p.x - jets.high_x});
    const double gy = std::max({0.0, jets.low_y - p.y, p.y - jets.high_y});
    // The radius² gets 0.1% plus a tiny constant of slack, so a jet the float test would accept is
    // never dropped here. The negated comparison also keeps a NaN radius.
    return !(gx * gx + gy * gy > r * r * 1.001 + 1e-30);
}

// The colliders, in list order, that may hold one of the jets.
std::vector<const ColliderSnapshot*> CollidersNearJets(const std::array<Vec3, 4>& jets,
                                                       const std::vector<ColliderSnapshot>& colliders,
                                                       std::uint64_t body_id, const ColliderIndex* index) {
    const JetBox box = BoxOfJets(jets);
    std::vector<const ColliderSnapshot*> near;
    // Without an index, every collider is tested in list order.
    if (index == nullptr) {
        for (const ColliderSnapshot& entry : colliders) {
            if (MayHoldAJet(entry, box, body_id)) near.push_back(&entry);
        }
        return near;
    }
    std::vector<std::uint32_t> positions;
    // A finite box queries its own extents, rounded to float.
    if (box.bounded) {
        index->Near(static_cast<float>(box.low_x), static_cast<float>(box.high_x), static_cast<float>(box.low_y),
                    static_cast<float>(box.high_y), positions);
    } else {
        // A box that is not finite is sent as NaN bounds, for which Near returns every collider
        // with a shape.
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        index->Near(kNaN, kNaN, kNaN, kNaN, positions);
    }
    // Positions come back ascending, so `near` keeps list order. ProbeSupportJets depends on that
    // order, since the last hit in the list becomes the ground.
    for (const std::uint32_t k : positions) {
        if (MayHoldAJet(colliders[k], box, body_id)) near.push_back(&colliders[k]);
    }
    return near;
}

// The float nearest to v at or below it, and at or above it.
float FloatAtMost(double v) {
    // The float cast may round up: 0.1 becomes 0.100000001490116…, so one step down gives
    // 0.099999994, which is at most 0.1. FloatAtLeast is the mirror case.
    const auto f = static_cast<float>(v);
    return f > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float FloatAtLeast(double v) {
    const auto f = static_cast<float>(v);
    return f < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

}  // namespace

// Sized to the whole list so that box k belongs to list position k, which is what Near returns.
ColliderIndex::ColliderIndex(const std::vector<ColliderSnapshot>& colliders) : boxes_(colliders.size()) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (std::uint32_t k = 0; k < colliders.size(); ++k) {
        const ColliderSnapshot& entry = colliders[k];
        // No box is set for a collider without a shape. MayHoldAJet would reject it anyway.
        if (entry.shape == nullptr) continue;
        const Vec3& p = entry.state.position;
        const double r = entry.shape->BoundingRadius();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(r)) {
            // NaN bounds make the collider turn up in every query, matching MayHoldAJet's
            // keep-when-unsure rule.
            boxes_.Set(k, Bounds{{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}});  // meets every box
            continue;
        }
        // Wider than the circle by more than MayHoldAJet's allowance.
        const double h = std::fabs(r) * 1.001 + 1e-6;
        // Rounded outward to float and unbounded in z, so only x and y ever exclude a collider.
        boxes_.Set(k, Bounds{{FloatAtMost(p.x - h), FloatAtMost(p.y - h), -kInfinity},
                             {FloatAtLeast(p.x + h), FloatAtLeast(p.y + h), kInfinity}});
    }
}

void ColliderIndex::Near(float low_x, float high_x, float low_y, float high_y,
                         std::vector<std::uint32_t>& positions) const {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The query box spans all of z, as the stored boxes do, so it compares x and y only.
    boxes_.Query(Bounds{{low_x, low_y, -kInfinity}, {high_x, high_y, kInfinity}}, positions);
}

// entry.shape must not be null, because it is dereferenced. Shapes with BSP nodes are sent to
// SegmentShapeHit by ProbeSupportJets instead.
bool ProbeBodyBelow(const Vec3& point, const ColliderSnapshot& entry, Vec3& ground, Vec3& normal) {
    const CollisionShape& shape = *entry.shape;
    const BodyState& state = entry.state;
    BelowProbe probe;
    probe.point = point;
    auto test_world_triangle = [&](std::uint32_t i) {
        const TriangleIndices& t = shape.triangles[i];
        const std::size_t count = shape.vertices.size();
        // A triangle whose vertex index lies outside the vertex list is skipped, not tested.
        if (t[0] >= count || t[1] >= count || t[2] >= count) return;
        // Body-local vertices are rotated and then offset by the body position to reach world
        // space.
        const Vec3 a = state.orientation.Transform(shape.vertices[t[0]]) + state.position;
        const Vec3 b = state.orientation.Transform(shape.vertices[t[1]]) + state.position;
        const Vec3 c = state.orientation.Transform(shape.vertices[t[2]]) + state.position;
        probe.Test(a, b, c, Cross(b - a, c - a));
    };
    if (entry.cache == nullptr) {
        for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) test_world_triangle(i);
    } else {
        ShapeWorldCache& cache = *entry.cache;
        // Updated first, because `proper_rotation`, `world_min` and the cached planes below depend
        // on the current state.
        cache.Update(state);
        // The BVH path maps world points into the body frame with the transpose. That is the
        // inverse only for a proper rotation, so other orientations use the cached world
        // triangles.
        if (!shape.bvh_nodes.empty() && cache.proper_rotation) {
            const float t = RoundingMargin(point, state.position);
            const Mat3& m = state.orientation;
            // The segment runs from the point, in the body frame, down to a world height below the
            // shape's lowest point by margin t. Only nodes that the segment crosses, with boxes
            // widened by t, yield triangles.
            const Vec3 a = m.TransformTransposed(point - state.position);
            const Vec3 b = m.TransformTransposed(Vec3{point.x, point.y, cache.world_min.z - t} - state.position);
            const Vec3 e = b - a;
            std::vector<std::uint32_t> candidates;
            WalkTriangleTree(
                shape, [&](const BvhNode& node) { return SlabsCross(node, a, e, t); },
                [&](std::uint32_t i) { candidates.push_back(i); });
            // Sorted so triangles are tested in index order, as in the full scan. That way a tie
            // in height, which keeps the earlier triangle, resolves the same way.
            std::sort(candidates.begin(), candidates.end());
            for (const std::uint32_t i : candidates) test_world_triangle(i);
        } else {
            for (const TrianglePlane& tri : cache.Triangles(state, shape))
                probe.Test(tri.p0, tri.p1, tri.p2, tri.normal);
        }
    }
    if (!probe.hit) return false;
    ground = probe.ground;
    normal = probe.normal;
    return true;
}

// a and b index the jet arrays and must lie in 0–3.
float JetPairSlope(const HoverState& hover, int a, int b) {
    const auto ja = static_cast<std::size_t>(a);
    const auto jb = static_cast<std::size_t>(b);
    if (!hover.grounded[ja] || !hover.grounded[jb]) return 0.0f;
    const float distance = Length(hover.ground_point[jb] - hover.ground_point[ja]);
    // The negated comparison also returns 0 for a NaN distance.
    if (!(distance > 1e-6f)) return 0.0f;
    // Positive when a's ground is higher. For example, a z = 1, b z = 0 and a 3D distance of 2
    // give asin(0.5) ≈ 0.524 rad. The clamp guards against rounding just past ±1.
    const float drop = (hover.ground_point[ja].z - hover.ground_point[jb].z) / distance;
    return static_cast<float>(Asin(ClampToUnit(drop)));
}

void ProbeSupportJets(HoverState& hover, const Body& body, const Terrain& terrain,
                      const std::vector<ColliderSnapshot>& colliders, std::uint64_t body_id, std::uint64_t tick,
                      std::uint32_t duration_ms, std::vector<Event>& events, const ColliderIndex* index) {
    const BodyState& state = body.state;
    // Speed in the horizontal plane only; vertical velocity is left out.
    hover.speed = Sqrt(state.velocity.x * state.velocity.x + state.velocity.y * state.velocity.y);
    std::array<Vec3, 4> jets;
    for (std::size_t i = 0; i < 4; ++i) jets[i] = state.orientation.Transform(hover.jet_positions[i]) + state.position;
    // Formed once for all four jets, from the box around them.
    const std::vector<const ColliderSnapshot*> near = CollidersNearJets(jets, colliders, body_id, index);
    Vec3 normal_sum;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec3 jet = jets[i];
        hover.jet_points[i] = jet;
        hover.force_directions[i] = hover.jet_directions[i];

        const TerrainSample sample = terrain.Sample(jet.x, jet.y);
        Vec3 ground{sample.x, sample.y, sample.height};
        Vec3 ground_normal = sample.normal;
        // The terrain counts as ground only when it is valid. Its sample still supplies the
        // default point and normal.
        bool grounded = terrain.IsValid();
        // 0 marks the terrain as the support.
        std::uint64_t support = 0;
        Vec3 support_velocity;
        bool on_body = false;
        for (const ColliderSnapshot* near_entry : near) {
            const ColliderSnapshot& entry = *near_entry;
            const float r = entry.shape->BoundingRadius();
            const float dx = entry.state.position.x - jet.x;
            const float dy = entry.state.position.y - jet.y;
            // The exact per-jet test, in float. The earlier filters kept a superset of what passes
            // here.
            if (r * r - (dx * dx + dy * dy) < 0.0f) continue;
            Vec3 hit, hit_normal;
            // Shapes with BSP nodes are hit by a segment from the jet to 100 below the terrain's
            // minimum height. Other shapes use the triangle probe.
            const bool found = entry.shape->bsp_nodes.empty()
                                   ? ProbeBodyBelow(jet, entry, hit, hit_normal)
                                   : SegmentShapeHit(entry.state, *entry.shape, jet,
                                                     {jet.x, jet.y, terrain.minimum_height - 100.0f}, hit, hit_normal);
            if (!found) continue;
            // The ground keeps the jet's x and y. Each later hit overwrites the earlier one,
            // whatever its height.
            ground = {jet.x, jet.y, hit.z};
            ground_normal = hit_normal;
            grounded = true;
            support = entry.id;
            support_velocity = VelocityAtPoint(entry.state, hit);
            on_body = true;
        }
        hover.ground_point[i] = ground;
        hover.ground_normal[i] = ground_normal;
        hover.grounded[i] = grounded;
        hover.support_id[i] = support;
        hover.support_velocity[i] = support_velocity;
        // Without ground the clearance takes the fixed no-ground value.
        hover.clearance[i] = grounded ? jet.z - ground.z : kNoGroundClearance;
        if (grounded) normal_sum += ground_normal;

        Event event;
        event.type = event_type::kJetGround;
        event.tick = tick;
        event.body = body_id;
        event.value = static_cast<std::int32_t>(duration_ms);
        event.feature = static_cast<std::int32_t>(i);
        event.point = jet;
        event.normal = ground_normal;
        event.value_vector = ground;
        event.scalar0 = hover.clearance[i];
        // -1 marks a body support. Otherwise the value carries the terrain triangle from the
        // sample.
        event.scalar1 = on_body ? -1.0 : static_cast<double>(sample.triangle);
        // The support id is masked to 31 bits so it fits a non-negative int32.
        event.secondary = on_body ? static_cast<std::int32_t>(support & 0x7fffffffu) : -1;
        events.push_back(event);
    }
    // With no grounded jet, or normals that cancel out, the mean normal is straight up.
    hover.mean_normal = Length(normal_sum) < 0.0001f ? Vec3{0.0f, 0.0f, 1.0f} : NormalizeOrKeep(normal_sum);
    // Pair order (0, 2), (1, 3), (0, 1), (2, 3) is what the hover force pass reads through slope
    // indices 0 to 3.
    hover.slope = {JetPairSlope(hover, 0, 2), JetPairSlope(hover, 1, 3), JetPairSlope(hover, 0, 1),
                   JetPairSlope(hover, 2, 3)};
}

}  // namespace quarrix::physics
