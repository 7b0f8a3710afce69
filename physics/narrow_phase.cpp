#include "physics/narrow_phase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// a × b with each component formed in double and rounded to float.
Vec3 CrossRoundedFromDouble(const Vec3& a, const Vec3& b) {
    auto component = [](float a1, float b2, float a2, float b1) {
        return static_cast<float>(static_cast<double>(a1) * b2 - static_cast<double>(a2) * b1);
    };
    return {component(a.y, b.z, a.z, b.y), component(a.z, b.x, a.x, b.z), component(a.x, b.y, a.y, b.x)};
}

float DotRoundedFromDouble(const Vec3& a, const Vec3& b) {
    return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                              static_cast<double>(a.z) * b.z);
}

TrianglePlane CellTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, std::uint32_t index) {
    TrianglePlane tri{p0, p1, p2, {}, index, 0.0f, false};
    const Vec3 n = Cross(p0 - p1, p2 - p0);
    tri.normal = n == Vec3{} ? Vec3{0.0f, 0.0f, 1.0f} : NormalizeOrKeep(n);
    if (tri.normal.z < 0.0f) tri.normal = Negate(tri.normal);
    return tri;
}

TrianglePlane LocalCellTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, std::uint32_t index) {
    TrianglePlane tri{p0, p1, p2, NormalizeOrKeep(Cross(p0 - p1, p2 - p0)), index, 0.0f, true};
    tri.offset = -Dot(tri.normal, p0);
    return tri;
}

std::uint64_t ClampCell(std::int64_t c, std::uint64_t samples) {
    const std::int64_t last = samples >= 2 ? static_cast<std::int64_t>(samples - 2) : 0;
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(c, 0, last));
}

std::array<Vec3, 8> WorldCorners(const BodyState& state, const CollisionShape& shape) {
    std::array<Vec3, 8> corners;
    for (int k = 0; k < 8; ++k) {
        const Vec3 local{(k & 1) ? shape.max.x : shape.min.x, (k & 2) ? shape.max.y : shape.min.y,
                         (k & 4) ? shape.max.z : shape.min.z};
        corners[k] = state.orientation.Transform(local) + state.position;
    }
    return corners;
}

float ClampBySignBit(double v) {
    if (std::signbit(v)) return 0.0f;
    if (std::signbit(1.0 - v)) return 1.0f;
    return static_cast<float>(v);
}

}  // namespace

float SignedDistance(const TrianglePlane& tri, const Vec3& p) {
    if (tri.has_offset) return PlaneDistance({tri.normal, tri.offset}, p);
    return Dot(tri.normal, p - tri.p0);
}

TrianglePlane MakeTrianglePlane(const Vec3& p0, const Vec3& p1, const Vec3& p2, std::uint32_t index) {
    TrianglePlane tri{p0, p1, p2, {}, index, 0.0f, true};
    tri.normal = NormalizeOrKeep(CrossRoundedFromDouble(p1 - p0, p2 - p0));
    tri.offset = -Dot(tri.normal, p0);
    return tri;
}

TrianglePlane ShapeTriangle(const CollisionShape& shape, std::uint32_t i) {
    const TriangleIndices& t = shape.triangles[i];
    if (shape.triangle_planes.size() == shape.triangles.size()) {
        const LocalTrianglePlane& plane = shape.triangle_planes[i];
        return {shape.vertices[t[0]], shape.vertices[t[1]], shape.vertices[t[2]], plane.normal, i, plane.offset, true};
    }
    return MakeTrianglePlane(shape.vertices[t[0]], shape.vertices[t[1]], shape.vertices[t[2]], i);
}

TerrainCellCorners CellCorners(const Terrain& terrain, std::uint64_t i, std::uint64_t j) {
    const float x0 = terrain.origin_x + static_cast<float>(i) * terrain.dx;
    const float y0 = terrain.origin_y + static_cast<float>(j) * terrain.dy;
    const float x1 = x0 + terrain.dx;
    const float y1 = y0 + terrain.dy;
    return {{x0, y0, terrain.HeightAt(i, j)},
            {x1, y0, terrain.HeightAt(i + 1, j)},
            {x0, y1, terrain.HeightAt(i, j + 1)},
            {x1, y1, terrain.HeightAt(i + 1, j + 1)}};
}

TerrainCellPair TerrainCellTriangles(const Terrain& terrain, std::int64_t cx, std::int64_t cy) {
    const std::uint64_t i = ClampCell(cx, terrain.nx);
    const std::uint64_t j = ClampCell(cy, terrain.ny);
    const auto [c00, c10, c01, c11] = CellCorners(terrain, i, j);
    if ((i + j) % 2 == 0) return {CellTriangle(c00, c01, c11, 0), CellTriangle(c10, c00, c11, 1)};
    return {CellTriangle(c00, c01, c10, 0), CellTriangle(c11, c10, c01, 1)};
}

namespace {

// The corners of cell (cx, cy) of the walk whose grid point (cx, cy) has the
// image `base` in the body's frame. The walk asks the terrain's IsValid()
// once: an invalid terrain's heights are 0.
LocalCellCorners LocalCornersAt(const LocalCellWalk& walk, const Mat3& m, const Vec3& base, std::int64_t cx,
                                std::int64_t cy) {
    const auto i = static_cast<std::uint64_t>(std::max<std::int64_t>(cx, 0));
    const auto j = static_cast<std::uint64_t>(std::max<std::int64_t>(cy, 0));
    auto lift = [&](const Vec3& p, float h) { return p + m.TransformTransposed({0.0f, 0.0f, h}); };
    const Vec3& step_x = walk.StepX();
    const Vec3& step_y = walk.StepY();
    return {lift(base, walk.Height(i, j)), lift(base + step_x, walk.Height(i + 1, j)),
            lift(base + step_y, walk.Height(i, j + 1)), lift(base + step_x + step_y, walk.Height(i + 1, j + 1)),
            (i + j) % 2 == 0};
}

}  // namespace

TerrainCellPair LocalCellTriangles(const LocalCellCorners& c) {
    if (c.even) return {LocalCellTriangle(c.c00, c.c01, c.c11, 0), LocalCellTriangle(c.c10, c.c00, c.c11, 1)};
    return {LocalCellTriangle(c.c00, c.c01, c.c10, 0), LocalCellTriangle(c.c11, c.c10, c.c01, 1)};
}

TerrainCellPair TerrainCellTrianglesLocal(const BodyState& state, const Terrain& terrain, std::int64_t first_cx,
                                          std::int64_t first_cy, std::int64_t cx, std::int64_t cy) {
    LocalCellWalk walk(state, terrain, first_cx, first_cy);
    return walk.Cell(cx, cy);
}

LocalCellWalk::LocalCellWalk(const BodyState& state, const Terrain& terrain, std::int64_t first_cx,
                             std::int64_t first_cy)
    : orientation_(state.orientation),
      terrain_(terrain),
      valid_(terrain.IsValid()),
      first_cx_(first_cx),
      row_(first_cy),
      column_(first_cx) {
    const Mat3& m = state.orientation;
    const Vec3 grid_point{terrain.origin_x + static_cast<float>(first_cx) * terrain.dx,
                          terrain.origin_y + static_cast<float>(first_cy) * terrain.dy, 0.0f};
    first_base_ = row_base_ = base_ = m.TransformTransposed(grid_point - state.position);
    step_x_ = m.TransformTransposed({terrain.dx, 0.0f, 0.0f});
    step_y_ = m.TransformTransposed({0.0f, terrain.dy, 0.0f});
}

LocalCellCorners LocalCellWalk::Corners(std::int64_t cx, std::int64_t cy) {
    if (cy != row_) {
        for (; row_ < cy; ++row_) row_base_ += step_y_;
        base_ = row_base_;
        column_ = first_cx_;
    }
    for (; column_ < cx; ++column_) base_ += step_x_;
    return LocalCornersAt(*this, orientation_, base_, cx, cy);
}

TerrainCellPair LocalCellWalk::Cell(std::int64_t cx, std::int64_t cy) {
    return LocalCellTriangles(Corners(cx, cy));
}

namespace {

// Where the segment from a to b, whose ends lie da and db from a plane,
// passes through the plane; empty when it does not.
std::optional<Vec3> PlaneCrossing(const Vec3& a, const Vec3& b, float da, float db) {
    const bool crosses = (da < 0.0f && 0.0f <= db) || (db < 0.0f && 0.0f <= da);
    if (!crosses || da - db == 0.0f) return std::nullopt;
    const float t = da / (da - db);
    return a + (b - a) * t;
}

// The same crossing when it lies inside the triangle.
std::optional<Vec3> CrossingAt(const Vec3& a, const Vec3& b, float da, float db, const TrianglePlane& tri,
                               bool xy_only) {
    const std::optional<Vec3> p = PlaneCrossing(a, b, da, db);
    if (!p || !(xy_only ? PointInTriangleXY(*p, tri) : PointInTriangle(*p, tri))) return std::nullopt;
    return p;
}

}  // namespace

std::optional<Vec3> SegmentCrossesTriangle(const Vec3& a, const Vec3& b, const TrianglePlane& tri, bool xy_only) {
    return CrossingAt(a, b, SignedDistance(tri, a), SignedDistance(tri, b), tri, xy_only);
}

bool PointInTriangle(const Vec3& p, const TrianglePlane& tri) {
    const Vec3 winding = CrossRoundedFromDouble(tri.p1 - tri.p0, tri.p2 - tri.p0);
    const bool reversed = DotRoundedFromDouble(tri.normal, winding) < 0.0f;
    const Vec3 v0 = tri.p0;
    const Vec3 v1 = reversed ? tri.p2 : tri.p1;
    const Vec3 v2 = reversed ? tri.p1 : tri.p2;
    const Vec3 edges[3][2] = {{v0, v1}, {v1, v2}, {v2, v0}};
    for (const auto& edge : edges) {
        const Vec3 side = CrossRoundedFromDouble(edge[1] - edge[0], p - edge[0]);
        if (std::signbit(DotRoundedFromDouble(tri.normal, side))) return false;
    }
    return true;
}

bool PointInTriangleXY(const Vec3& p, const TrianglePlane& tri) {
    const double px = p.x, py = p.y;
    const double x0 = tri.p0.x, y0 = tri.p0.y, x1 = tri.p1.x, y1 = tri.p1.y, x2 = tri.p2.x, y2 = tri.p2.y;
    const double e0 = (py - y0) * (x1 - x0) - (px - x0) * (y1 - y0);
    const double e1 = (py - y1) * (x2 - x1) - (y2 - y1) * (px - x1);
    const double e2 = (py - y2) * (x0 - x2) - (y0 - y2) * (px - x2);
    return (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0);
}

namespace {

// Each corner's distance from the target's plane, once for both of its
// edges. (SignedDistance, its plane-with-offset case taken here without a
// call: the distances are used only as floats.)
struct CornerDistances {
    float d0, d1, d2;
};

CornerDistances CornerDistancesFrom(const TrianglePlane& target, const TrianglePlane& edges) {
    if (target.has_offset) {
        const LocalTrianglePlane plane{target.normal, target.offset};
        return {PlaneDistance(plane, edges.p0), PlaneDistance(plane, edges.p1), PlaneDistance(plane, edges.p2)};
    }
    return {SignedDistance(target, edges.p0), SignedDistance(target, edges.p1), SignedDistance(target, edges.p2)};
}

// Corners all below or all on or above the plane leave no edge crossing.
bool CornersOnOneSide(const CornerDistances& d) {
    return (d.d0 < 0.0f && d.d1 < 0.0f && d.d2 < 0.0f) || (d.d0 >= 0.0f && d.d1 >= 0.0f && d.d2 >= 0.0f);
}

// Every corner further than `clearance` from the plane, all on one side.
bool CornersClear(const CornerDistances& d, double clearance) {
    return d.d0 < 0.0f ? -d.d0 > clearance && -d.d1 > clearance && -d.d2 > clearance
                       : d.d0 > clearance && d.d1 > clearance && d.d2 > clearance;
}

// The first edge of `edges` that passes through `target`, given its corners'
// distances `d` from the target's plane; `may_pass`(point) rules out a
// crossing point before the inside test.
template <typename MayPass>
std::optional<EdgeCrossing> FirstEdgeCrossingGiven(const TrianglePlane& edges, const TrianglePlane& target,
                                                   const CornerDistances& d, MayPass&& may_pass) {
    const Vec3 segments[3][2] = {{edges.p0, edges.p1}, {edges.p2, edges.p0}, {edges.p1, edges.p2}};
    const float distances[3][2] = {{d.d0, d.d1}, {d.d2, d.d0}, {d.d1, d.d2}};
    constexpr std::int32_t kEdgeStart[3] = {0, 2, 1};
    for (int k = 0; k < 3; ++k) {
        // An edge whose ends lie on one side has no crossing (PlaneCrossing's own first test).
        if ((distances[k][0] < 0.0f) == (distances[k][1] < 0.0f)) continue;
        const auto p = PlaneCrossing(segments[k][0], segments[k][1], distances[k][0], distances[k][1]);
        if (p && may_pass(*p) && PointInTriangle(*p, target)) return EdgeCrossing{*p, kEdgeStart[k]};
    }
    return std::nullopt;
}

// The same, forming the distances; `on_one_side`(d) is told them when they
// leave no edge crossing.
template <typename MayPass, typename OnOneSideCall>
std::optional<EdgeCrossing> FirstEdgeCrossingWhere(const TrianglePlane& edges, const TrianglePlane& target,
                                                   MayPass&& may_pass, OnOneSideCall&& on_one_side) {
    const CornerDistances d = CornerDistancesFrom(target, edges);
    if (CornersOnOneSide(d)) {
        on_one_side(d);
        return std::nullopt;
    }
    return FirstEdgeCrossingGiven(edges, target, d, may_pass);
}

}  // namespace

std::optional<EdgeCrossing> FirstEdgeCrossing(const TrianglePlane& edges, const TrianglePlane& target) {
    return FirstEdgeCrossingWhere(
        edges, target, [](const Vec3&) { return true; }, [](const CornerDistances&) {});
}

namespace {

bool WithinReach(const Vec3& p, const Bounds& reach) {
    return !(p.x < reach.min.x || p.x > reach.max.x || p.y < reach.min.y || p.y > reach.max.y || p.z < reach.min.z ||
             p.z > reach.max.z);
}

}  // namespace

std::optional<Vec3> SegmentCrossesTriangleWithin(const Vec3& a, const Vec3& b, float da, float db,
                                                 const TrianglePlane& tri, const Bounds& reach) {
    const std::optional<Vec3> p = PlaneCrossing(a, b, da, db);
    if (!p || !WithinReach(*p, reach) || !PointInTriangle(*p, tri)) return std::nullopt;
    return p;
}

bool AnyEdgeCrossing(const TrianglePlane& edges, const TrianglePlane& target, const Bounds& reach) {
    return FirstEdgeCrossingWhere(
               edges, target, [&](const Vec3& p) { return WithinReach(p, reach); }, [](const CornerDistances&) {})
        .has_value();
}

bool AnyEdgeCrossing(const TrianglePlane& edges, const TrianglePlane& target, const Bounds& reach, double clearance,
                     bool& clear) {
    clear = false;
    return FirstEdgeCrossingWhere(
               edges, target, [&](const Vec3& p) { return WithinReach(p, reach); },
               [&](const CornerDistances& d) { clear = CornersClear(d, clearance); })
        .has_value();
}

bool AnyPairCrossing(const TrianglePlane& a, const Bounds& reach_a, const TrianglePlane& t, const Bounds& reach_t,
                     double clearance) {
    auto within_a = [&](const Vec3& p) { return WithinReach(p, reach_a); };
    auto within_t = [&](const Vec3& p) { return WithinReach(p, reach_t); };
    const CornerDistances d = CornerDistancesFrom(a, t);  // t's corners from a's plane
    if (CornersOnOneSide(d)) {
        if (CornersClear(d, clearance)) return false;
        const CornerDistances e = CornerDistancesFrom(t, a);
        return !CornersOnOneSide(e) && FirstEdgeCrossingGiven(a, t, e, within_t).has_value();
    }
    // t's edges may pass through a's plane: a's corners, clear of t's plane,
    // would leave them no crossing, cheaper to tell than to try them.
    const CornerDistances e = CornerDistancesFrom(t, a);
    const bool e_on_one_side = CornersOnOneSide(e);
    if (e_on_one_side && CornersClear(e, clearance)) return false;
    if (FirstEdgeCrossingGiven(t, a, d, within_a)) return true;
    return !e_on_one_side && FirstEdgeCrossingGiven(a, t, e, within_t).has_value();
}

// A crossing point lies on the crossing edge and passes the inside test of
// the crossed triangle. The inside test looks along the triangle's computed
// normal n, so it accepts the prism over the triangle's projection onto the
// plane the crossing points lie on; there this is the triangle with each
// corner moved along n by its distance from that plane, at most
// h + g0 with h = max |n·(p_i - p0)| and g0 the distance of p0. The rounding
// of the plane distances, of the crossing fraction and of the inside test's
// edge values moves a point by a few units in the last place of the largest
// coordinate, as long as no edge runs nearly along n; the margin covers that
// many times over. A triangle whose edges may run along n (h above a quarter
// of its shortest edge) gets an unbounded box; a degenerate one (zero normal)
// is never crossed, and its edges stay within its corners' box.
Bounds CrossingBox(const TrianglePlane& t, double margin, double* beyond) {
    if (beyond != nullptr) *beyond = 0.0;
    double reach = margin;
    if (t.normal != Vec3{}) {
        const double n[3] = {t.normal.x, t.normal.y, t.normal.z};
        auto edge = [](const Vec3& a, const Vec3& b) {
            return std::array<double, 3>{double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
        };
        const auto along = [&](const std::array<double, 3>& e) { return n[0] * e[0] + n[1] * e[1] + n[2] * e[2]; };
        const auto squared = [](const std::array<double, 3>& e) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; };
        const auto e1 = edge(t.p0, t.p1), e2 = edge(t.p0, t.p2), e3 = edge(t.p1, t.p2);
        const double h = std::max(std::fabs(along(e1)), std::fabs(along(e2)));
        // The square root is correctly rounded and never falls as its
        // argument grows, and a NaN stays a NaN: the root of the least square
        // is the least of the three roots (a tie of roots has the same bits).
        const double shortest = std::sqrt(std::min({squared(e1), squared(e2), squared(e3)}));
        if (!(4.0 * h <= 0.999 * shortest)) {
            constexpr float kAll = std::numeric_limits<float>::infinity();
            if (beyond != nullptr) *beyond = kAll;
            return {{-kAll, -kAll, -kAll}, {kAll, kAll, kAll}};
        }
        const double g0 = t.has_offset ? std::fabs(n[0] * t.p0.x + n[1] * t.p0.y + n[2] * t.p0.z + t.offset) : 0.0;
        if (beyond != nullptr) *beyond = 1.001 * (h + g0);
        reach += 1.001 * (h + g0);
    }
    const auto r = static_cast<float>(reach);
    const Vec3 widen{r, r, r};
    return {ComponentMin(t.p0, ComponentMin(t.p1, t.p2)) - widen, ComponentMax(t.p0, ComponentMax(t.p1, t.p2)) + widen};
}

std::optional<Vec3> TrianglesCross(const TrianglePlane& t1, const TrianglePlane& t2) {
    if (auto hit = FirstEdgeCrossing(t2, t1)) return hit->point;
    if (auto hit = FirstEdgeCrossing(t1, t2)) return hit->point;
    return std::nullopt;
}

void CountRayCrossing(const CollisionShape& shape, std::uint32_t i, const Vec3& p, int& counter) {
    const TriangleIndices& t = shape.triangles[i];
    const Vec3& p0 = shape.vertices[t[0]];
    const Vec3 e1 = shape.vertices[t[1]] - p0;
    const Vec3 e2 = shape.vertices[t[2]] - p0;
    const Vec3 ray{1.0f, 0.0f, 0.0f};
    const Vec3 q = Cross(ray, e2);
    const float det = Dot(e1, q);
    if (std::fabs(det) < 1e-6f) return;
    const Vec3 s = p - p0;
    const float u = Dot(s, q) / det;
    if (u < 0.0f || u > 1.0f) return;
    const Vec3 r = Cross(s, e1);
    const float v = Dot(ray, r) / det;
    if (v < 0.0f || u + v > 1.0f) return;
    if (Dot(e2, r) / det > 1e-6f) ++counter;
}

bool BspNodeStraddles(const BspNode& node, const TrianglePlane& tri) {
    const float g = Dot(tri.normal, node.centre) + tri.offset;
    if (node.radius - std::fabs(g) < 0.0f) return false;
    // The corner of the node's box farthest toward the plane.
    auto toward = [&](float centre, float half, float normal) {
        return std::signbit(normal) != std::signbit(g) ? centre + std::fabs(half) : centre - std::fabs(half);
    };
    const Vec3 corner{toward(node.centre.x, node.half_extents.x, tri.normal.x),
                      toward(node.centre.y, node.half_extents.y, tri.normal.y),
                      toward(node.centre.z, node.half_extents.z, tri.normal.z)};
    return std::signbit(Dot(tri.normal, corner) + tri.offset) != std::signbit(g);
}

std::optional<SphereContactResult> SphereContact(const Vec3& c1, float r1, const Vec3& c2, float r2) {
    const Vec3 d = c2 - c1;
    const float reach = r1 + r2;
    const float distance_squared = LengthSquared(d);
    if (std::signbit(reach * reach - distance_squared)) return std::nullopt;
    SphereContactResult result;
    if (std::signbit(distance_squared - 1e-4f)) {  // centres closer than 0.01
        result.normal = {1.0f, 0.0f, 0.0f};
        result.point = {c1.x + 0.5f * reach, c1.y, c1.z};
    } else {
        const float distance = Sqrt(distance_squared);
        result.normal = {d.x / distance, d.y / distance, d.z / distance};  // divided, not times the reciprocal
        result.point = c1 + result.normal * (0.5f * ((distance - r2) + r1));
    }
    result.normal_opposite = Negate(result.normal);
    return result;
}

std::optional<SphereContactResult> MovingSphereContact(const Vec3& start1, const Vec3& end1, float r1,
                                                       const Vec3& start2, const Vec3& end2, float r2) {
    const Vec3 d1 = end1 - start1;
    const Vec3 d2 = end2 - start2;
    struct Double3 {
        double x, y, z;
    };
    auto cross = [](const Double3& a, const Double3& b) -> Double3 {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const Double3& a, const Double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto wide = [](const Vec3& v) -> Double3 { return {v.x, v.y, v.z}; };
    const Double3 c = cross(wide(d1), wide(d2));
    const double c_squared = dot(c, c);
    if (c_squared < 1e-4) return SphereContact(end1, r1, end2, r2);
    const Double3 between = wide(start2 - start1);
    const float s = ClampBySignBit(dot(cross(between, wide(d2)), c) / c_squared);
    const float t = ClampBySignBit(dot(cross(between, wide(d1)), c) / c_squared);
    return SphereContact(start1 + d1 * s, r1, start2 + d2 * t, r2);
}

Bounds ShapeWorldBounds(const BodyState& state, const CollisionShape& shape) {
    const std::array<Vec3, 8> corners = WorldCorners(state, shape);
    Bounds bounds{corners[0], corners[0]};
    for (const Vec3& c : corners) {
        bounds.min = ComponentMin(bounds.min, c);
        bounds.max = ComponentMax(bounds.max, c);
    }
    return bounds;
}

bool ShapeBoundsOverlap(const BodyState& a, const CollisionShape& shape_a, const BodyState& b,
                        const CollisionShape& shape_b) {
    if (shape_a.vertices.empty() || shape_b.vertices.empty()) return false;
    const Bounds ba = ShapeWorldBounds(a, shape_a);
    const Bounds bb = ShapeWorldBounds(b, shape_b);
    return ba.min.x <= bb.max.x && bb.min.x <= ba.max.x && ba.min.y <= bb.max.y && bb.min.y <= ba.max.y &&
           ba.min.z <= bb.max.z && bb.min.z <= ba.max.z;
}

HeightRange ShapeHeightRange(const BodyState& state, const CollisionShape& shape) {
    const Bounds bounds = ShapeWorldBounds(state, shape);
    return {bounds.min.z, bounds.max.z};
}

Mat3 RelativeRotation(const Mat3& a, const Mat3& b) {
    const double af[3][3] = {{static_cast<float>(a.m00), static_cast<float>(a.m01), static_cast<float>(a.m02)},
                             {static_cast<float>(a.m10), static_cast<float>(a.m11), static_cast<float>(a.m12)},
                             {static_cast<float>(a.m20), static_cast<float>(a.m21), static_cast<float>(a.m22)}};
    const double bm[3][3] = {{b.m00, b.m01, b.m02}, {b.m10, b.m11, b.m12}, {b.m20, b.m21, b.m22}};
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i][j] = af[0][i] * bm[0][j] + af[1][i] * bm[1][j] + af[2][i] * bm[2][j];
    }
    Mat3 out;
    out.m00 = r[0][0], out.m01 = r[0][1], out.m02 = r[0][2];
    out.m10 = r[1][0], out.m11 = r[1][1], out.m12 = r[1][2];
    out.m20 = r[2][0], out.m21 = r[2][1], out.m22 = r[2][2];
    return out;
}

std::vector<Vec3> ShapeWorldVertices(const BodyState& state, const CollisionShape& shape) {
    std::vector<Vec3> world;
    world.reserve(shape.vertices.size());
    for (const Vec3& v : shape.vertices) world.push_back(state.orientation.Transform(v) + state.position);
    return world;
}

Vec3 NormalizeOrKeep(const Vec3& v) {
    const double length =
        Sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z);
    if (length == 0.0) return v;
    return {static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
}

float MotionThreshold(const CollisionShape& shape) {
    const Vec3 extent = shape.max - shape.min;
    const float smallest = std::min({extent.x, extent.y, extent.z});
    const float reach = 0.8f * smallest;
    return reach * reach;
}

Vec3 ShapeHalfExtents(const CollisionShape& shape) {
    if (!shape.bsp_nodes.empty()) return shape.bsp_nodes.front().half_extents;
    return (shape.max - shape.min) * 0.5f;
}

}  // namespace quarrix::physics
