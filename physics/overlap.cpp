#include "physics/overlap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/pair_contacts.h"
#include "physics/terrain_contacts.h"
#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TrianglePlane WorldTriangle(const std::vector<Vec3>& world, const CollisionShape& shape, std::uint32_t i) {
    const TriangleIndices& t = shape.triangles[i];
    return MakeTrianglePlane(world[t[0]], world[t[1]], world[t[2]], i);
}

// Every triangle of one body against every triangle of the other, in world
// coordinates; true at the first crossing.
bool AnyTrianglesCross(const std::vector<TrianglePlane>& first, const std::vector<TrianglePlane>& second) {
    for (const TrianglePlane& a : first) {
        for (const TrianglePlane& b : second) {
            if (TrianglesCross(a, b)) return true;
        }
    }
    return false;
}

std::vector<TrianglePlane> WorldTriangles(const BodyState& state, const CollisionShape& shape) {
    const std::vector<Vec3> world = ShapeWorldVertices(state, shape);
    std::vector<TrianglePlane> triangles;
    triangles.reserve(shape.triangles.size());
    for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) triangles.push_back(WorldTriangle(world, shape, i));
    return triangles;
}

// The owner's triangles (walk order) whose tree boxes meet the box of the
// other body's vertices in the owner's frame, widened for rounding.
std::vector<TrianglePlane> CandidateTriangles(const BodyState& owner, const CollisionShape& owner_shape,
                                              const BodyState& other, const CollisionShape& other_shape) {
    const std::vector<Vec3> other_world = ShapeWorldVertices(other, other_shape);
    Vec3 low, high;
    for (std::size_t k = 0; k < other_world.size(); ++k) {
        const Vec3 local = owner.orientation.TransformTransposed(other_world[k] - owner.position);
        low = k == 0 ? local : ComponentMin(low, local);
        high = k == 0 ? local : ComponentMax(high, local);
    }
    const float margin = RoundingMargin(owner.position, other.position);
    low -= Vec3{margin, margin, margin};
    high += Vec3{margin, margin, margin};
    const std::vector<Vec3> owner_world = ShapeWorldVertices(owner, owner_shape);
    std::vector<TrianglePlane> candidates;
    WalkTriangleTree(
        owner_shape, [&](const BvhNode& node) { return NodeOverlaps(node, low, high); },
        [&](std::uint32_t t) { candidates.push_back(WorldTriangle(owner_world, owner_shape, t)); });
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
    if (a_owner) {
        cross =
            AnyTrianglesCross(WorldTriangles(state_b, shape_b), CandidateTriangles(state_a, shape_a, state_b, shape_b));
    } else if (b_owner) {
        cross =
            AnyTrianglesCross(WorldTriangles(state_a, shape_a), CandidateTriangles(state_b, shape_b, state_a, shape_a));
    } else {
        cross = AnyTrianglesCross(WorldTriangles(state_a, shape_a), WorldTriangles(state_b, shape_b));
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
