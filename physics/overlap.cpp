#include "physics/overlap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/pair_contacts.h"
#include "physics/terrain_contacts.h"
#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

TrianglePlane WorldTriangle(const std::vector<Vec3>& world, const CollisionShape& shape, std::uint32_t i) {
    const TriangleIndices& t = shape.triangles[i];
    return MakeTrianglePlane(world[t[0]], world[t[1]], world[t[2]], i);
}

// A ball around a triangle: the centroid and the farthest corner from it, in
// double.
struct TriangleBall {
    double x, y, z, radius;
};

TriangleBall BallAround(const TrianglePlane& t) {
    TriangleBall ball{(double{t.p0.x} + t.p1.x + t.p2.x) / 3.0, (double{t.p0.y} + t.p1.y + t.p2.y) / 3.0,
                      (double{t.p0.z} + t.p1.z + t.p2.z) / 3.0, 0.0};
    for (const Vec3& p : {t.p0, t.p1, t.p2}) {
        const double dx = p.x - ball.x, dy = p.y - ball.y, dz = p.z - ball.z;
        ball.radius = std::max(ball.radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return ball;
}

double LargestCoordinate(const std::vector<TrianglePlane>& triangles, double m) {
    for (const TrianglePlane& t : triangles) {
        for (const Vec3& p : {t.p0, t.p1, t.p2}) {
            m = std::max({m, double{std::fabs(p.x)}, double{std::fabs(p.y)}, double{std::fabs(p.z)}});
        }
    }
    return m;
}

// Whether the ball lies wholly on one side of the triangle's plane, further
// from it than the margin: then every corner inside the ball has a signed
// distance of one strict sign, and no edge through them can cross the plane.
bool BallClearOfPlane(const TriangleBall& ball, const TrianglePlane& t, double margin) {
    const double d =
        double{t.normal.x} * ball.x + double{t.normal.y} * ball.y + double{t.normal.z} * ball.z +
        (t.has_offset ? double{t.offset}
                      : -(double{t.normal.x} * t.p0.x + double{t.normal.y} * t.p0.y + double{t.normal.z} * t.p0.z));
    return std::fabs(d) > ball.radius + margin;
}

// Every triangle of one body against every triangle of the other, in world
// coordinates; true when any edge of one crosses the other. Pairs whose
// crossing boxes are apart cannot cross and are not tried. A crossing also
// needs an edge whose ends lie on either side of the other triangle's plane,
// so the edges of a triangle that lies clear of the other's plane are not
// tried against it. Only whether a crossing exists is asked, so the order of
// the pairs does not matter.
bool AnyTrianglesCross(const std::vector<TrianglePlane>& first, const std::vector<TrianglePlane>& second) {
    if (first.empty() || second.empty()) return false;
    const double margin = LargestCoordinate(second, LargestCoordinate(first, 1.0)) * 0x1p-16 + 0.001;
    std::vector<Bounds> second_boxes;
    std::vector<TriangleBall> second_balls;
    second_boxes.reserve(second.size());
    second_balls.reserve(second.size());
    Bounds all = CrossingBox(second.front(), margin);
    for (const TrianglePlane& b : second) {
        second_boxes.push_back(CrossingBox(b, margin));
        all = {ComponentMin(all.min, second_boxes.back().min), ComponentMax(all.max, second_boxes.back().max)};
        second_balls.push_back(BallAround(b));
    }
    for (const TrianglePlane& a : first) {
        const Bounds box_a = CrossingBox(a, margin);
        if (!BoundsMayMeet(box_a, all)) continue;
        const TriangleBall ball_a = BallAround(a);
        for (std::size_t k = 0; k < second.size(); ++k) {
            if (!BoundsMayMeet(box_a, second_boxes[k])) continue;
            const TrianglePlane& b = second[k];
            if (!BallClearOfPlane(second_balls[k], a, margin) && AnyEdgeCrossing(b, a, box_a)) return true;
            if (!BallClearOfPlane(ball_a, b, margin) && AnyEdgeCrossing(a, b, second_boxes[k])) return true;
        }
    }
    return false;
}

// The shape's triangles over its vertices in world coordinates.
std::vector<TrianglePlane> WorldTriangles(const std::vector<Vec3>& world, const CollisionShape& shape) {
    std::vector<TrianglePlane> triangles;
    triangles.reserve(shape.triangles.size());
    for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) triangles.push_back(WorldTriangle(world, shape, i));
    return triangles;
}

// The owner's triangles (walk order) whose tree boxes meet the box of the
// other body's vertices (in world coordinates) in the owner's frame, widened
// for rounding.
std::vector<TrianglePlane> CandidateTriangles(const BodyState& owner, const CollisionShape& owner_shape,
                                              const BodyState& other, const std::vector<Vec3>& other_world) {
    Vec3 low, high;
    for (std::size_t k = 0; k < other_world.size(); ++k) {
        const Vec3 local = owner.orientation.TransformTransposed(other_world[k] - owner.position);
        low = k == 0 ? local : ComponentMin(low, local);
        high = k == 0 ? local : ComponentMax(high, local);
    }
    const float margin = RoundingMargin(owner.position, other.position);
    low -= Vec3{margin, margin, margin};
    high += Vec3{margin, margin, margin};
    std::vector<std::uint32_t> found;
    WalkTriangleTree(
        owner_shape, [&](const BvhNode& node) { return NodeOverlaps(node, low, high); },
        [&](std::uint32_t t) { found.push_back(t); });
    std::vector<TrianglePlane> candidates;
    if (found.empty()) return candidates;
    const std::vector<Vec3> owner_world = ShapeWorldVertices(owner, owner_shape);
    candidates.reserve(found.size());
    for (const std::uint32_t t : found) candidates.push_back(WorldTriangle(owner_world, owner_shape, t));
    return candidates;
}

}  // namespace

bool ShapesIntersect(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b) {
    if (shape_a.vertices.empty() || shape_b.vertices.empty()) return false;
    if (!ShapeBoundsOverlap(state_a, shape_a, state_b, shape_b)) return false;
    const bool a_tree = !shape_a.bvh_nodes.empty();
    const bool b_tree = !shape_b.bvh_nodes.empty();
    const bool a_owner = a_tree && (!b_tree || shape_a.triangles.size() >= shape_b.triangles.size());
    const bool b_owner = b_tree && (!a_tree || shape_a.triangles.size() < shape_b.triangles.size());
    bool cross = false;
    if (a_owner || b_owner) {
        const BodyState& owner = a_owner ? state_a : state_b;
        const BodyState& other = a_owner ? state_b : state_a;
        const CollisionShape& other_shape = a_owner ? shape_b : shape_a;
        const std::vector<Vec3> other_world = ShapeWorldVertices(other, other_shape);
        const std::vector<TrianglePlane> candidates =
            CandidateTriangles(owner, a_owner ? shape_a : shape_b, other, other_world);
        // Without candidates nothing can cross: the other's triangles are not formed.
        cross = !candidates.empty() && AnyTrianglesCross(WorldTriangles(other_world, other_shape), candidates);
    } else {
        cross = AnyTrianglesCross(WorldTriangles(ShapeWorldVertices(state_a, shape_a), shape_a),
                                  WorldTriangles(ShapeWorldVertices(state_b, shape_b), shape_b));
    }
    if (cross) return true;
    if (shape_b.BoundingRadius() > shape_a.BoundingRadius()) {
        return OriginInsideShape(state_a.position, state_b, shape_b);
    }
    return OriginInsideShape(state_b.position, state_a, shape_a);
}

bool OriginInsideShape(const Vec3& point, const BodyState& state_b, const CollisionShape& shape_b) {
    const Vec3 q = point - state_b.position;
    int crossings = 0;
    if (shape_b.bvh_nodes.empty() || !IsFinite(q)) {
        for (std::uint32_t i = 0; i < shape_b.triangles.size(); ++i) CountRayCrossing(shape_b, i, q, crossings);
    } else {
        const float m = RoundingMargin(q, q);
        WalkTriangleTree(
            shape_b,
            [&](const BvhNode& node) {
                return !(q.x - m > node.max.x) && !(q.y + m < node.min.y) && !(q.y - m > node.max.y) &&
                       !(q.z + m < node.min.z) && !(q.z - m > node.max.z);
            },
            [&](std::uint32_t t) { CountRayCrossing(shape_b, t, q, crossings); });
    }
    return crossings % 2 == 1;
}

bool FindPairOverlap(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b, ContactPoint& contact) {
    if (FindPairContact(state_a, shape_a, state_b, shape_b, contact)) return true;
    if (!ShapesIntersect(state_a, shape_a, state_b, shape_b)) return false;
    const Vec3 d = NormalizeOr(state_a.position - state_b.position, {0.0f, 0.0f, 1.0f});
    ContactPoint separation;
    separation.point = (state_a.position + state_b.position) * 0.5f;
    separation.normal = d;
    separation.normal_alt = d;
    separation.normal_first = Negate(d);
    SetSingleContact(contact, separation);
    return true;
}

void PushOutOfBody(BodyState& state_a, const CollisionShape& shape_a, const TransientBody& body_b,
                   const ContactPoint& trigger, bool use_overlap, const Terrain* terrain) {
    if (body_b.shape == nullptr) return;
    const Vec3 up{0.0f, 0.0f, 1.0f};
    const Vec3 start = state_a.position;
    const Vec3 fallback = NormalizeOr(trigger.normal, up);
    const Vec3 away = NormalizeOr(state_a.position - body_b.state.position, fallback);
    const bool test_ground = terrain != nullptr && terrain->IsValid();
    float blend = 1.0f;
    float distance = 1.0f;
    for (int step = 0;;) {
        ContactPoint probe;
        const bool touches_body = use_overlap ? FindPairOverlap(state_a, shape_a, body_b.state, *body_b.shape, probe)
                                              : FindPairContact(state_a, shape_a, body_b.state, *body_b.shape, probe);
        bool touches_ground = false;
        if (test_ground) {
            touches_ground = FindTerrainContact(state_a, shape_a, *terrain, probe) ||
                             terrain->Sample(state_a.position.x, state_a.position.y).height > state_a.position.z;
        }
        if (!touches_body && !touches_ground) return;
        if (touches_ground) blend = std::max(blend - 0.1f, 0.0f);
        const Vec3 direction = blend == 1.0f ? away : NormalizeOr(up * (1.0f - blend) + away * blend, up);
        state_a.position = start + direction * distance;
        if (++step == 128) return;
        distance = distance > 1000.0f ? 200.0f : distance * 1.2f;
    }
}

void PushOutOfTerrain(BodyState& state_a, const CollisionShape& shape_a, const Terrain& terrain,
                      const ContactPoint& trigger) {
    const Vec3 start = state_a.position;
    Vec3 away = state_a.position - trigger.point;
    if (const float length = Length(away); length != 0.0f) DivideInPlace(away, length);
    double distance = 1.0;
    double blend = 1.0;
    for (int step = 0;;) {
        ContactPoint probe;
        if (!FindTerrainContact(state_a, shape_a, terrain, probe)) return;
        state_a.position = start;
        if (distance > 1000.0) distance = 200.0;
        if (blend < 0.0) blend = 0.0;
        Vec3 direction{static_cast<float>(blend * away.x), static_cast<float>(blend * away.y),
                       static_cast<float>(blend * away.z + (1.0 - blend))};
        if (const float length = Length(direction); length != 0.0f) DivideInPlace(direction, length);
        state_a.position = {static_cast<float>(start.x + direction.x * distance),
                            static_cast<float>(start.y + direction.y * distance),
                            static_cast<float>(start.z + direction.z * distance)};
        if (++step == 128) return;
        distance *= 1.2;
        blend -= 0.05;
    }
}

}  // namespace quarrix::physics
