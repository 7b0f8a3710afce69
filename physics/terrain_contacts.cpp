#include "physics/terrain_contacts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

// The cells under the body's bounding circle on one tile: floor((p ± r -
// origin)/size) in single precision, limited to the tile's cells.
struct CellRange {
    std::int64_t first_x, last_x, first_y, last_y;
};

std::int64_t CellBound(float p, float origin, float size, std::uint64_t samples) {
    const float scaled = std::floor((p - origin) / size);
    const auto last = static_cast<std::int64_t>(samples - 2);
    if (!(scaled > 0.0f)) return 0;  // below the grid, or NaN
    if (scaled >= static_cast<float>(last)) return last;
    return static_cast<std::int64_t>(scaled);
}

CellRange BodyCellRange(const BodyState& state, float r, const Terrain& tile) {
    const Vec3& p = state.position;
    return {CellBound(p.x - r, tile.origin_x, tile.dx, tile.nx), CellBound(p.x + r, tile.origin_x, tile.dx, tile.nx),
            CellBound(p.y - r, tile.origin_y, tile.dy, tile.ny), CellBound(p.y + r, tile.origin_y, tile.dy, tile.ny)};
}

bool HasMesh(const CollisionShape& shape) {
    return !shape.vertices.empty() && !shape.triangles.empty();
}

// A record of the body (first) against a terrain triangle (second), from a
// crossing point and two normals in the body's frame.
ContactPoint TerrainRecord(const BodyState& state, const Vec3& local_point, const Vec3& body_normal,
                           const Vec3& terrain_normal, std::int32_t feature_first, std::uint32_t triangle_id,
                           std::int32_t crossing_kind, std::int32_t crossing_index) {
    const Mat3& m = state.orientation;
    ContactPoint c;
    c.point = m.Transform(local_point) + state.position;
    c.normal_first = m.Transform(body_normal);
    c.normal = Negate(c.normal_first);
    c.normal_alt = m.Transform(terrain_normal);
    c.feature_first = feature_first;
    c.feature_second = static_cast<std::int32_t>(triangle_id);
    c.crossing_kind = crossing_kind;
    c.crossing_index = crossing_index;
    return c;
}

// Where the terrain tests can find a crossing, and so when a cell can be
// passed over. Every crossing a test reports is one of two kinds:
// - a point where an edge of a terrain triangle T meets a plane P of the
//   shape (a BSP node's plane, or a triangle's own plane without a tree) and
//   that passes the inside test of a triangle G of the shape (one of the
//   node's list, or that triangle), which looks along G's normal n;
// - a point where an edge of a triangle G of the shape meets T's plane and
//   that passes T's inside test, which looks along T's normal.
// The inside test of a triangle accepts the prism over it along the normal
// it is given: the three planes through an edge and the normal meet pairwise
// in the lines through the corners along the normal. On a plane P the prism
// of G is the triangle of G's corners moved along n onto P, by
// (n_P·p + offset)/(n·n_P) each. So the first kind lies on T's edges and in
// that triangle, the second on G's edges (within the shape's vertex box) and,
// being on T's plane, within T.
//
// TerrainReachOf forms the box of the shape's vertices and of every such
// moved triangle, and the largest move of a corner (the spill, as
// |dx| + |dy| + |dz|), in double and rounded outward. It is bounded only when
// each G's normal is at least half aligned with its own winding (so no edge
// runs within 30 degrees of it, and the inside test decides its winding
// plainly) and with P (so the move onto P is at most twice the distance).
// A cell is passed over when the box of its four body-frame corners, widened
// by m = 2^-12·(L_T + L_R) + 0.001 (L_T, L_R the largest absolute coordinate
// of the corners and of the reach), misses the reach box, and each of its two
// triangles has sides of at least 2^-10 and an angle whose sine is at least
// 1/16 between them, so that its normal, formed in float from the two edges,
// is within about 2^-18 of the true one. The rounding that can move a
// reported point off the sets above is then a few units in the last place
// of L_T + L_R, scaled by at most 16: the plane distances (formed in double,
// rounded to float; the planes' offsets in float), the crossing fraction and
// point, and the inside tests' edge values, whose boundaries move by at most
// twice that since no edge runs near the normal. That is below 2^-16·(L_T +
// L_R), so m covers it many times over and no crossing can lie in a cell
// passed over. A NaN or infinite corner passes no cell over. A cut point
// that is not a number (both distances zero, of opposite signs: 0/0 gives
// the NaN with the sign bit set on x86-64, which every sign-bit check of the
// inside test rejects) is never inside, in a passed-over cell as anywhere.
bool CellOutOfReach(const LocalCellCorners& c, const TerrainReach& reach) {
    const Vec3 low = ComponentMin(ComponentMin(c.c00, c.c10), ComponentMin(c.c01, c.c11));
    const Vec3 high = ComponentMax(ComponentMax(c.c00, c.c10), ComponentMax(c.c01, c.c11));
    const double largest = std::max({std::fabs(double{low.x}), std::fabs(double{low.y}), std::fabs(double{low.z}),
                                     std::fabs(double{high.x}), std::fabs(double{high.y}), std::fabs(double{high.z})});
    const double m = (largest + reach.largest) * 0x1p-12 + 0.001;
    const bool apart = low.x - m > reach.box.max.x || high.x + m < reach.box.min.x || low.y - m > reach.box.max.y ||
                       high.y + m < reach.box.min.y || low.z - m > reach.box.max.z || high.z + m < reach.box.min.z;
    if (!apart) return false;  // also for a NaN or infinite corner
    // Sides of at least 2^-10 and sin(angle) of at least 1/16 between the two
    // edges the normal is formed from, in double from the corners.
    auto well_shaped = [](const Vec3& p0, const Vec3& p1, const Vec3& p2) {
        const double a[3] = {double{p0.x} - p1.x, double{p0.y} - p1.y, double{p0.z} - p1.z};
        const double b[3] = {double{p2.x} - p0.x, double{p2.y} - p0.y, double{p2.z} - p0.z};
        const double w[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
        const double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        const double ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
        return aa >= 0x1p-20 && bb >= 0x1p-20 && 256.0 * ww >= aa * bb;
    };
    if (c.even) return well_shaped(c.c00, c.c01, c.c11) && well_shaped(c.c10, c.c00, c.c11);
    return well_shaped(c.c00, c.c01, c.c10) && well_shaped(c.c11, c.c10, c.c01);
}

// Whether CellOutOfReach passes over every cell of the range, shown for all
// of them at once without forming a corner: a body clear above the terrain
// under it skips the walk. Writing sx, sy for the walk's steps, u for
// (m20, m21, m22) and B for its first base, the corner of grid point
// (first_x + a, first_y + b) at height h is ideally B + a·sx + b·sy + h·u,
// a in [0, A], b in [0, B]. The walk forms it with at most A + B + 1 float
// sums (the row steps, the column steps, two more for a cell's far corners,
// and the lift) and the rounding of h·u, each off by under 2^-24 of its
// value: at most V = max over k of |B_k| + A·|sx_k| + B·|sy_k| + |h|·|u_k|
// (which bounds every ideal base, corner and h·u) plus the error so far. With
// A + B <= 1024 the error stays under (A + B + 2)·2^-24·V·1.0001, so every
// corner lies within E = (A + B + 3)·2^-23·V of its ideal value, whose double
// rounding here is far smaller. When the highest ideal z plus E lies below
// the reach by more than m (formed from V + E, never less than a cell's own
// margin), so does the top of every cell's corners, by more than its own.
// The cells must also be well shaped. With L the matrix of columns sx/dx,
// sy/dy and u, the edges a, b from one corner of a cell triangle are L·â and
// L·b̂ for â = (α·dx, β·dy, γ) with α, β in {-1, 0, 1} and |γ| at most Δ,
// the range's height spread, plus at most δ = 4E of rounding. The grid makes
// |â × b̂| >= dx·dy and min(dx, dy) <= |â| <= W = (dx² + dy² + Δ²)^½.
// Gershgorin's bounds on LᵀL give its eigenvalues within [0.9, 1.1], so
// |L·â| >= 0.948·|â|, |L·â| <= 1.049·|â| and |L·â × L·b̂| >= 0.9·|â × b̂|
// (the cross product maps by the cofactor matrix, whose least singular
// value is the product of L's two least). With 8·dx·dy >= W², δ <= 2^-7 of
// min(dx, dy) and min(dx, dy) >= 2^-9, the computed edges have
// |a × b| >= 0.853·dx·dy and |a|·|b| <= 8.85·dx·dy, a sine of at least
// 0.096 > 1/16, and lengths of at least 0.94·2^-9 > 2^-10: the tests of
// CellOutOfReach hold with more slack than their double rounding takes.
// Each check below has far more slack than its own rounding; any value
// that is not finite, or a range of more than 1024 steps, shows nothing.
bool RangeBelowReach(const LocalCellWalk& walk, const Mat3& m, const Terrain& tile, const CellRange& range,
                     const TerrainReach& reach) {
    const std::int64_t steps_x = range.last_x - range.first_x + 1;
    const std::int64_t steps_y = range.last_y - range.first_y + 1;
    if (steps_x < 1 || steps_y < 1 || steps_x + steps_y > 1024) return false;
    const Vec3& b = walk.FirstBase();
    const Vec3& sx = walk.StepX();
    const Vec3& sy = walk.StepY();
    const double up_z = m.m22;
    double top = -std::numeric_limits<double>::infinity();
    float low_h = std::numeric_limits<float>::infinity(), high_h = -low_h;
    bool finite = true;  // every height (the comparisons below would pass over a NaN)
    for (std::int64_t row = 0; row <= steps_y; ++row) {
        const auto j = static_cast<std::uint64_t>(range.first_y + row);
        const double row_z = b.z + static_cast<double>(row) * sy.z;
        for (std::int64_t column = 0; column <= steps_x; ++column) {
            const float h = walk.Height(static_cast<std::uint64_t>(range.first_x + column), j);
            finite = finite && std::isfinite(h);
            low_h = std::min(low_h, h);
            high_h = std::max(high_h, h);
            top = std::max(top, row_z + static_cast<double>(column) * sx.z + h * up_z);
        }
    }
    const double a = static_cast<double>(steps_x), c = static_cast<double>(steps_y);
    const double heights = std::max(std::fabs(double{low_h}), std::fabs(double{high_h}));
    auto reach_of = [&](double base, double step_x, double step_y, double up) {
        return std::fabs(base) + a * std::fabs(step_x) + c * std::fabs(step_y) + heights * std::fabs(up);
    };
    // A NaN or infinity in the base, the steps or u makes its axis's bound
    // one too.
    const double bound[3] = {reach_of(b.x, sx.x, sy.x, m.m20), reach_of(b.y, sx.y, sy.y, m.m21),
                             reach_of(b.z, sx.z, sy.z, up_z)};
    if (!finite || !(bound[0] <= 0x1p100) || !(bound[1] <= 0x1p100) || !(bound[2] <= 0x1p100)) return false;
    const double largest = std::max({bound[0], bound[1], bound[2]});
    const double e = static_cast<double>(steps_x + steps_y + 3) * 0x1p-23 * largest;
    const double margin = (largest + e + reach.largest) * 0x1p-12 + 0.001;
    if (!(top + e + margin < reach.box.min.z)) return false;
    // The cells' shape.
    const double dx = tile.dx, dy = tile.dy;
    const double spread = double{high_h} - low_h;
    if (!(std::min(dx, dy) >= 0x1p-9) || !(8.0 * dx * dy >= dx * dx + dy * dy + spread * spread) ||
        !(4.0 * e <= 0x1p-7 * std::min(dx, dy))) {
        return false;
    }
    const double col[3][3] = {
        {sx.x / dx, sx.y / dx, sx.z / dx}, {sy.x / dy, sy.y / dy, sy.z / dy}, {m.m20, m.m21, m.m22}};
    auto gram = [&](int p, int q) { return col[p][0] * col[q][0] + col[p][1] * col[q][1] + col[p][2] * col[q][2]; };
    const double g01 = std::fabs(gram(0, 1)), g02 = std::fabs(gram(0, 2)), g12 = std::fabs(gram(1, 2));
    const double diagonal[3] = {gram(0, 0), gram(1, 1), gram(2, 2)};
    const double off[3] = {g01 + g02, g01 + g12, g02 + g12};
    for (int k = 0; k < 3; ++k) {
        if (!(diagonal[k] - off[k] >= 0.9) || !(diagonal[k] + off[k] <= 1.1)) return false;
    }
    return true;
}

// Whether a terrain triangle lies below the shape along its own normal n:
// n·x over the shape's vertices, less the reach's spill (how far a node
// triangle's inside-test region on its node's plane strays from the
// triangle's corners), stays above n·p over the triangle's corners by more
// than m = 2^-12·(L_T + L_R) + 0.001. Then every vertex lies on the
// triangle's front side by more than the rounding of its plane distance
// (formed in double from the float normal and the float offset -(n·p0)), so
// no edge of the shape crosses its plane; and a cut point on the triangle's
// edges has n·x no larger than its corners' by more than a few units in the
// last place of L_T, so it lies outside every inside-test region. This needs
// no bound on the triangle's shape.
bool TriangleBelowShape(const TrianglePlane& t, const CollisionShape& shape, const TerrainReach& reach) {
    const double n[3] = {t.normal.x, t.normal.y, t.normal.z};
    auto along = [&](const Vec3& p) { return n[0] * p.x + n[1] * p.y + n[2] * p.z; };
    const double top = std::max({along(t.p0), along(t.p1), along(t.p2)});
    const double largest = std::max({std::fabs(double{t.p0.x}), std::fabs(double{t.p0.y}), std::fabs(double{t.p0.z}),
                                     std::fabs(double{t.p1.x}), std::fabs(double{t.p1.y}), std::fabs(double{t.p1.z}),
                                     std::fabs(double{t.p2.x}), std::fabs(double{t.p2.y}), std::fabs(double{t.p2.z})});
    const double floor = top + (largest + reach.largest) * 0x1p-12 + 0.001 +
                         reach.spill * (std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]));
    for (const Vec3& v : shape.vertices) {
        if (!(along(v) > floor)) return false;  // also for a NaN
    }
    return true;
}

// Whether the tests of a terrain triangle can be passed over: it lies below
// the shape. Asked of a tree only when the triangle's plane passes through
// the root node's box: otherwise the walk ends at once anyway.
bool PassOver(const TrianglePlane& t, const CollisionShape& shape, const TerrainReach& reach) {
    if (!shape.bsp_nodes.empty() && BspNodeHasPlane(shape, 0) && !BspNodeStraddles(shape.bsp_nodes.front(), t)) {
        return false;
    }
    return TriangleBelowShape(t, shape, reach);
}

// The shape's reach when it was formed for the shape as it is.
const TerrainReach* UsableReach(const CollisionShape& shape) {
    const TerrainReach& reach = shape.terrain_reach;
    if (!reach.bounded || reach.vertex_count != shape.vertices.size() ||
        reach.triangle_count != shape.triangles.size() || reach.node_count != shape.bsp_nodes.size()) {
        return nullptr;
    }
    return &reach;
}

// Visits the two body-frame triangles of every cell under the body's
// bounding circle, rows outer and columns inner, until `visit` returns true;
// cells where no crossing can lie are passed over.
template <typename Visit>
bool ForEachCellTriangle(const BodyState& state, const CollisionShape& shape, const Terrain& tile, Visit&& visit) {
    const CellRange range = BodyCellRange(state, shape.BoundingRadius(), tile);
    const TerrainReach* reach = UsableReach(shape);
    LocalCellWalk walk(state, tile, range.first_x, range.first_y);
    if (reach != nullptr && RangeBelowReach(walk, state.orientation, tile, range, *reach)) return false;
    for (std::int64_t cy = range.first_y; cy <= range.last_y; ++cy) {
        for (std::int64_t cx = range.first_x; cx <= range.last_x; ++cx) {
            const LocalCellCorners corners = walk.Corners(cx, cy);
            if (reach != nullptr && CellOutOfReach(corners, *reach)) continue;
            const TerrainCellPair cell = LocalCellTriangles(corners);
            const auto i = static_cast<std::uint64_t>(cx);
            const auto j = static_cast<std::uint64_t>(cy);
            if ((reach == nullptr || !PassOver(cell.first, shape, *reach)) &&
                visit(cell.first, tile.TriangleId(i, j, false))) {
                return true;
            }
            if ((reach == nullptr || !PassOver(cell.second, shape, *reach)) &&
                visit(cell.second, tile.TriangleId(i, j, true))) {
                return true;
            }
        }
    }
    return false;
}

// The node's cut through the terrain triangle against each of the node's
// triangles: a cut point inside one of them ends the node after one record;
// otherwise each node triangle whose edge passes through the terrain triangle
// gives a record. `emit` returns true to stop at once.
template <typename Emit>
bool NodeTriangleContacts(const BodyState& state, const CollisionShape& shape, const BspNode& node,
                          const TrianglePlane& plane, const TrianglePlane& terrain, std::uint32_t triangle_id, float d0,
                          float d1, float d2, Emit&& emit) {
    const PlaneCut cut = CutByPlane(terrain.p0, terrain.p1, terrain.p2, d0, d1, d2);
    for (const std::uint32_t g : node.triangles) {
        if (!ValidTriangle(shape, g)) continue;
        const TrianglePlane triangle = ShapeTriangle(shape, g);
        for (int q = 0; q < cut.count; ++q) {
            if (PointInTriangle(cut.points[static_cast<std::size_t>(q)], triangle)) {
                emit(TerrainRecord(state, cut.points[static_cast<std::size_t>(q)], plane.normal, terrain.normal,
                                   static_cast<std::int32_t>(g), triangle_id, 1, q));
                return true;
            }
        }
        if (auto crossing = FirstEdgeCrossing(triangle, terrain)) {
            if (emit(TerrainRecord(state, crossing->point, plane.normal, terrain.normal, static_cast<std::int32_t>(g),
                                   triangle_id, 0, crossing->edge_start))) {
                return true;
            }
        }
    }
    return false;
}

// One step of a BSP walk: whether the node can be entered, and the distances
// of the terrain triangle's vertices to its plane.
struct NodeStep {
    const BspNode* node = nullptr;
    TrianglePlane plane;
    float d0 = 0.0f, d1 = 0.0f, d2 = 0.0f;
};

bool EnterNode(const CollisionShape& shape, const TrianglePlane& terrain, std::int32_t b, std::int32_t depth,
               NodeStep& step) {
    const auto count = static_cast<std::int64_t>(shape.bsp_nodes.size());
    if (b < 0 || b >= count || depth >= BspDepthLimit(shape.bsp_nodes.size()) || !BspNodeHasPlane(shape, b)) {
        return false;
    }
    const BspNode& node = shape.bsp_nodes[static_cast<std::size_t>(b)];
    if (!BspNodeStraddles(node, terrain)) return false;
    step.node = &node;
    step.plane = BspNodePlane(shape, b);
    step.d0 = SignedDistance(step.plane, terrain.p0);
    step.d1 = SignedDistance(step.plane, terrain.p1);
    step.d2 = SignedDistance(step.plane, terrain.p2);
    return true;
}

}  // namespace

TerrainReach TerrainReachOf(const CollisionShape& shape) {
    TerrainReach reach;
    reach.vertex_count = shape.vertices.size();
    reach.triangle_count = shape.triangles.size();
    reach.node_count = shape.bsp_nodes.size();
    if (!HasMesh(shape)) return reach;
    constexpr double kAll = std::numeric_limits<double>::infinity();
    double low[3] = {kAll, kAll, kAll}, high[3] = {-kAll, -kAll, -kAll};
    auto widen = [&](const double p[3]) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    };
    for (const Vec3& v : shape.vertices) {
        const double p[3] = {v.x, v.y, v.z};
        widen(p);
    }
    // G's corners moved along its normal onto the plane; false when the
    // inside test of G is not bounded there.
    double spill = 0.0;
    auto add_moved = [&](const TrianglePlane& g, const TrianglePlane& plane) {
        const double n[3] = {g.normal.x, g.normal.y, g.normal.z};
        const double np[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
        const double e1[3] = {double{g.p1.x} - g.p0.x, double{g.p1.y} - g.p0.y, double{g.p1.z} - g.p0.z};
        const double e2[3] = {double{g.p2.x} - g.p0.x, double{g.p2.y} - g.p0.y, double{g.p2.z} - g.p0.z};
        const double w[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const double nn = std::sqrt(dot(n, n)), ww = std::sqrt(dot(w, w)), pp = std::sqrt(dot(np, np));
        const double along = dot(n, np);
        if (!(nn > 0.5 && nn < 2.0 && std::fabs(dot(n, w)) >= 0.5 * nn * ww && ww > 0.0 &&
              std::fabs(along) >= 0.5 * nn * pp)) {
            return false;
        }
        for (const Vec3& corner : {g.p0, g.p1, g.p2}) {
            const double p[3] = {corner.x, corner.y, corner.z};
            const double s = (dot(np, p) + plane.offset) / along;
            const double moved[3] = {p[0] - n[0] * s, p[1] - n[1] * s, p[2] - n[2] * s};
            widen(moved);
            spill = std::max(spill, std::fabs(n[0] * s) + std::fabs(n[1] * s) + std::fabs(n[2] * s));
        }
        return true;
    };
    if (!shape.bsp_nodes.empty()) {
        for (std::size_t b = 0; b < shape.bsp_nodes.size(); ++b) {
            // A node without a plane ends every walk that reaches it.
            if (!BspNodeHasPlane(shape, static_cast<std::int32_t>(b))) continue;
            const TrianglePlane plane = BspNodePlane(shape, static_cast<std::int32_t>(b));
            for (const std::uint32_t g : shape.bsp_nodes[b].triangles) {
                if (ValidTriangle(shape, g) && !add_moved(ShapeTriangle(shape, g), plane)) return reach;
            }
        }
    } else {
        for (std::uint32_t k = 0; k < shape.triangles.size(); ++k) {
            const TrianglePlane triangle = ShapeTriangle(shape, k);
            if (!add_moved(triangle, triangle)) return reach;
        }
    }
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(low[k]) <= kLargest && std::fabs(high[k]) <= kLargest)) return reach;
    }
    // Rounded outward to float.
    auto down = [](double v) {
        const auto f = static_cast<float>(v);
        return f > v ? std::nextafter(f, -kLargest) : f;
    };
    auto up = [](double v) {
        const auto f = static_cast<float>(v);
        return f < v ? std::nextafter(f, kLargest) : f;
    };
    reach.box = {{down(low[0]), down(low[1]), down(low[2])}, {up(high[0]), up(high[1]), up(high[2])}};
    reach.largest = std::max({std::fabs(reach.box.min.x), std::fabs(reach.box.min.y), std::fabs(reach.box.min.z),
                              std::fabs(reach.box.max.x), std::fabs(reach.box.max.y), std::fabs(reach.box.max.z)});
    if (!(spill <= kLargest)) return reach;
    reach.spill = up(spill);
    reach.bounded = true;
    return reach;
}

void SetSingleContact(ContactPoint& contact, const ContactPoint& from) {
    contact.point = from.point;
    contact.normal = from.normal;
    contact.normal_alt = from.normal_alt;
    contact.normal_first = from.normal_first;
    contact.feature_first = from.feature_first;
    contact.feature_second = from.feature_second;
}

std::array<const Terrain*, 9> TilesAroundBody(const BodyState& state, const CollisionShape& shape,
                                              const Terrain& terrain) {
    const float r = shape.BoundingRadius();
    const Vec3& p = state.position;
    return terrain.TilesInRect(p.x - r, p.y - r, p.x + r, p.y + r);
}

void CollectNodeContacts(const BodyState& state, const CollisionShape& shape, const TrianglePlane& terrain_triangle,
                         std::uint32_t triangle_id, std::int32_t node, std::int32_t depth,
                         std::vector<ContactPoint>& list) {
    NodeStep step;
    while (EnterNode(shape, terrain_triangle, node, depth, step)) {
        ++depth;
        if (!SignBitsAllEqual(step.d0, step.d1, step.d2)) {
            NodeTriangleContacts(state, shape, *step.node, step.plane, terrain_triangle, triangle_id, step.d0, step.d1,
                                 step.d2, [&](const ContactPoint& c) {
                                     list.push_back(c);
                                     return false;
                                 });
            CollectNodeContacts(state, shape, terrain_triangle, triangle_id, step.node->front, depth, list);
            node = step.node->back;
        } else {
            node = std::signbit(step.d0) ? step.node->back : step.node->front;
        }
    }
}

bool FindNodeContact(const BodyState& state, const CollisionShape& shape, const TrianglePlane& terrain_triangle,
                     std::uint32_t triangle_id, std::int32_t node, std::int32_t depth, ContactPoint& contact) {
    NodeStep step;
    while (EnterNode(shape, terrain_triangle, node, depth, step)) {
        ++depth;
        if (!SignBitsAllEqual(step.d0, step.d1, step.d2)) {
            const bool found = NodeTriangleContacts(state, shape, *step.node, step.plane, terrain_triangle, triangle_id,
                                                    step.d0, step.d1, step.d2, [&](const ContactPoint& c) {
                                                        SetSingleContact(contact, c);
                                                        return true;
                                                    });
            if (found) return true;
            return FindNodeContact(state, shape, terrain_triangle, triangle_id, step.node->front, depth, contact) ||
                   FindNodeContact(state, shape, terrain_triangle, triangle_id, step.node->back, depth, contact);
        }
        node = std::signbit(step.d0) ? step.node->back : step.node->front;
    }
    return false;
}

std::vector<ContactPoint> CollectTileContacts(const BodyState& state, const CollisionShape& shape,
                                              const Terrain& tile) {
    std::vector<ContactPoint> list;
    if (!tile.IsValid() || !HasMesh(shape)) return list;
    const bool bsp = !shape.bsp_nodes.empty();
    std::vector<TrianglePlane> local;
    if (!bsp) {
        local.reserve(shape.triangles.size());
        for (std::uint32_t k = 0; k < shape.triangles.size(); ++k) local.push_back(ShapeTriangle(shape, k));
    }
    std::vector<ContactPoint> node_list;
    ForEachCellTriangle(state, shape, tile, [&](const TrianglePlane& terrain, std::uint32_t id) {
        if (bsp) {
            node_list.clear();
            CollectNodeContacts(state, shape, terrain, id, 0, 0, node_list);
            list.insert(list.end(), node_list.begin(), node_list.end());
            return false;
        }
        for (const TrianglePlane& triangle : local) {
            const auto k = static_cast<std::int32_t>(triangle.index);
            if (auto crossing = FirstEdgeCrossing(terrain, triangle)) {
                list.push_back(TerrainRecord(state, crossing->point, triangle.normal, terrain.normal, k, id, 1,
                                             crossing->edge_start));
            } else if (auto inward = FirstEdgeCrossing(triangle, terrain)) {
                list.push_back(
                    TerrainRecord(state, inward->point, triangle.normal, terrain.normal, k, id, 0, inward->edge_start));
            }
        }
        return false;
    });
    for (std::size_t k = 0; k < list.size(); ++k) list[k].list_index = static_cast<std::int32_t>(k);
    return list;
}

std::vector<ContactPoint> CollectTerrainContacts(const BodyState& state, const CollisionShape& shape,
                                                 const Terrain& terrain) {
    const std::array<const Terrain*, 9> tiles = TilesAroundBody(state, shape, terrain);
    if (tiles[1] == nullptr) {
        if (tiles[0] == nullptr) return {};
        return CollectTileContacts(state, shape, *tiles[0]);
    }
    std::vector<ContactPoint> all;
    for (const Terrain* tile : tiles) {
        if (tile == nullptr) break;
        const std::vector<ContactPoint> part = CollectTileContacts(state, shape, *tile);
        all.insert(all.end(), part.begin(), part.end());
    }
    for (std::size_t k = 0; k < all.size(); ++k) all[k].list_index = static_cast<std::int32_t>(k);
    return all;
}

bool FindTileContact(const BodyState& state, const CollisionShape& shape, const Terrain& tile, ContactPoint& contact) {
    if (!tile.IsValid()) return false;
    if (!HasMesh(shape)) {
        for (std::size_t k = 0; k < shape.points.size(); ++k) {
            const Vec3 w = state.orientation.Transform(shape.points[k]) + state.position;
            const TerrainSample ground = tile.Sample(w.x, w.y);
            if (!(w.z <= ground.height)) continue;
            contact.point = {w.x, w.y, ground.height};
            contact.normal = ground.normal;
            contact.normal_alt = ground.normal;
            contact.normal_first = Negate(ground.normal);
            contact.feature_first = static_cast<std::int32_t>(k);
            contact.feature_second = ground.upper ? 1 : 0;
            return true;
        }
        return false;
    }
    if (!shape.bsp_nodes.empty()) {
        return ForEachCellTriangle(state, shape, tile, [&](const TrianglePlane& terrain, std::uint32_t id) {
            return FindNodeContact(state, shape, terrain, id, 0, 0, contact);
        });
    }
    std::vector<TrianglePlane> local;
    local.reserve(shape.triangles.size());
    for (std::uint32_t k = 0; k < shape.triangles.size(); ++k) local.push_back(ShapeTriangle(shape, k));
    return ForEachCellTriangle(state, shape, tile, [&](const TrianglePlane& terrain, std::uint32_t id) {
        for (const TrianglePlane& triangle : local) {
            if (auto p = TrianglesCross(triangle, terrain)) {
                SetSingleContact(contact, TerrainRecord(state, *p, triangle.normal, terrain.normal,
                                                        static_cast<std::int32_t>(triangle.index), id, -1, -1));
                return true;
            }
        }
        return false;
    });
}

bool FindTerrainContact(const BodyState& state, const CollisionShape& shape, const Terrain& terrain,
                        ContactPoint& contact) {
    if (!HasMesh(shape)) return FindTileContact(state, shape, terrain, contact);
    for (const Terrain* tile : TilesAroundBody(state, shape, terrain)) {
        if (tile == nullptr) break;
        if (FindTileContact(state, shape, *tile, contact)) return true;
    }
    return false;
}

}  // namespace quarrix::physics
