#include "physics/walk_reach.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/tree_walk.h"

namespace quarrix::physics {

// Why the width holds (u = 2^-24, U = 2^-53; R the rotation, o the offset,
// B the `largest` bound, β = 2^-20·B, ε = 3.01·κ + 2^-22 with κ the largest
// entry of |RᵀR - I| as computed, required to be at most 2^-16).
//
// The walk moves a vertex v to P = fl32(fl32(R·v in double) + o): each
// coordinate lies within 2.01·u·B of (R·v + o), so P and any other moved
// point differ from their exact images by at most 7·u·B < β/2 as vectors.
// The moved normal n' = fl32(R·n) lies within 1.01·u of R·n (|n| ≤ 1.001).
// Since ‖RᵀR - I‖ ≤ 3·κ (+2^-48 for its own rounding), for any x, y:
// |R·x| lies within (1 ± 3·κ)·|x| and (R·x)·(R·y) within 3·κ·|x|·|y| of x·y.
//
// CrossingBox(moved triangle, 2·margin) forms, in double, the edges Ê of the
// moved corners (within β/2 + U·|Ê| of R·e), h = max |n'·Ê| over the two
// edges from p0, the shortest edge and g0 = |n'·P0 + offset|, where the
// offset is fl32(-Dot(n', Q0)) in float of the moved first corner Q0 of the
// node's plane (within 5.3·u·B of -n'·Q0). Expanding n'·Ê = (R·n + η)·(R·e
// + ζ) term by term:
//     h  ≤ H + ε·E + 0.52·β
//     g0 ≤ G + ε·D + 0.79·β
//     shortest ≥ (1 - ε)·L - 0.51·β
// where H, G, E, D, L are the bound's quantities in the shape's frame (their
// own roundings, a few U of |e| and |d|, are inside ε's 2^-22). So when
// ε·(4·E + 2·L) + 5.5·β ≤ 0.999·L - 4·H (the slack), 4·h ≤ 0.999·shortest
// holds as CrossingBox computes it: the box is bounded. Its width is then
// 2·margin + 1.001·(h + g0) ≤ 2·margin + along + ε·spread + 1.32·β; the 3·β
// used here covers that and the double roundings of both sums (a few U of
// values that are at most a few B, against β ≥ 2^-20). Its box is the
// corners' box widened by fl32 of its width with the same float operations,
// which never move a side inward as the width grows.
//
// For a node: every vertex of its triangles lies in its local box [lo, hi];
// each moved coordinate lies within Σ_j |R_ij|·half_j + 2.01·u·B (+ a few
// U·B for the box's centre and half formed in double) of the moved centre.
// A triangle's reach side then lies within its width, rounded to float
// (1 + u) and the float sum's rounding (u of a value below 2·B + width),
// of that: (width)·(1 + 2^-22) + 3·β covers it with room.

// A moved coordinate is the float sum of the offset and a float rounding of
// a three-term dot product in double, so it is at most
// (|R_i0|+|R_i1|+|R_i2|)·V + |o_i| times (1+2^-24)² (1+2^-53)³, where V is the
// largest absolute vertex coordinate; the bound adds 2^-20 for its own
// roundings.
double WalkCoordinateBound(const Mat3& rotation, const Vec3& offset, const CollisionShape& small,
                           const CollisionShape& big) {
    constexpr double kFar = 0x1p60;
    const double v = small.vertex_extent;
    if (!(v <= kFar)) return -1.0;
    const Mat3& r = rotation;
    const double rows[3] = {std::fabs(r.m00) + std::fabs(r.m01) + std::fabs(r.m02),
                            std::fabs(r.m10) + std::fabs(r.m11) + std::fabs(r.m12),
                            std::fabs(r.m20) + std::fabs(r.m21) + std::fabs(r.m22)};
    const double offsets[3] = {std::fabs(offset.x), std::fabs(offset.y), std::fabs(offset.z)};
    double largest = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double bound = (rows[i] * v + offsets[i]) * (1.0 + 0x1p-20);
        if (!(bound <= kFar)) return -1.0;
        largest = std::max(largest, bound);
    }
    for (const Vec3& p : {big.min, big.max}) {
        largest = std::max({largest, double{std::fabs(p.x)}, double{std::fabs(p.y)}, double{std::fabs(p.z)}});
    }
    return largest;
}

WalkReachFrame MakeWalkReachFrame(const Mat3& rotation, const Vec3& offset, double largest, double margin) {
    WalkReachFrame frame;
    frame.margin = margin;
    const double r[3][3] = {{rotation.m00, rotation.m01, rotation.m02},
                            {rotation.m10, rotation.m11, rotation.m12},
                            {rotation.m20, rotation.m21, rotation.m22}};
    double kappa = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            const double gram = r[0][i] * r[0][j] + r[1][i] * r[1][j] + r[2][i] * r[2][j];
            const double off = std::fabs(gram - (i == j ? 1.0 : 0.0));
            if (!(off <= kappa)) kappa = off;  // a NaN stays
        }
    }
    if (!(kappa <= 0x1p-16) || !(largest >= 1.0 && largest <= 0x1p61)) return frame;
    frame.beta = largest * 0x1p-20;
    frame.epsilon = 3.01 * kappa + 0x1p-22;
    frame.ready = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            frame.rotation[i][j] = r[i][j];
            frame.spread[i][j] = std::fabs(r[i][j]);
        }
    }
    frame.offset[0] = offset.x;
    frame.offset[1] = offset.y;
    frame.offset[2] = offset.z;
    return frame;
}

double WalkReachWidth(const WalkReachBound& bound, const WalkReachFrame& frame) {
    if (!frame.ready || !(frame.epsilon * bound.drift + 5.5 * frame.beta <= bound.slack)) return -1.0;
    return 2.0 * frame.margin + bound.along + frame.epsilon * bound.spread + 3.0 * frame.beta;
}

Bounds WalkReachBox(const TrianglePlane& moved, double width) {
    const auto r = static_cast<float>(width);
    const Vec3 widen{r, r, r};
    return {ComponentMin(moved.p0, ComponentMin(moved.p1, moved.p2)) - widen,
            ComponentMax(moved.p0, ComponentMax(moved.p1, moved.p2)) + widen};
}

bool WalkNodeApart(const BspNode& small_node, const WalkReachFrame& frame, const TriangleBox& box) {
    if (small_node.walk_bounds.size() != small_node.triangles.size()) return false;
    const double width = WalkReachWidth(small_node.walk_bound_all, frame);
    if (!(width >= 0.0)) return false;
    const double w = width * (1.0 + 0x1p-22) + 3.0 * frame.beta;
    const std::array<double, 3>& c = small_node.walk_centre;
    const std::array<double, 3>& h = small_node.walk_half;
    const float low[3] = {box.min.x, box.min.y, box.min.z};
    const float high[3] = {box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 3; ++i) {
        const double* r = frame.rotation[i];
        const double* a = frame.spread[i];
        const double centre = r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + frame.offset[i];
        const double half = a[0] * h[0] + a[1] * h[1] + a[2] * h[2] + w;
        if (centre - half > high[i] || centre + half < low[i]) return true;
    }
    return false;
}

namespace {

using Double3 = std::array<double, 3>;

Double3 Between(const Vec3& a, const Vec3& b) {
    return {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
}

double DotWith(const Double3& n, const Double3& e) {
    return n[0] * e[0] + n[1] * e[1] + n[2] * e[2];
}

double LengthOf(const Double3& e) {
    return std::sqrt(DotWith(e, e));
}

// The bound of a triangle against a node plane of normal n through w0.
WalkReachBound TriangleWalkBound(const CollisionShape& shape, std::uint32_t triangle, const Double3& n,
                                 const Vec3& w0) {
    const TriangleIndices& t = shape.triangles[triangle];
    const Vec3& v0 = shape.vertices[t[0]];
    const Double3 e1 = Between(v0, shape.vertices[t[1]]), e2 = Between(v0, shape.vertices[t[2]]),
                  e3 = Between(shape.vertices[t[1]], shape.vertices[t[2]]), d = Between(w0, v0);
    const double h = std::max(std::fabs(DotWith(n, e1)), std::fabs(DotWith(n, e2)));
    const double longest = std::max(LengthOf(e1), LengthOf(e2));
    const double shortest = std::min({LengthOf(e1), LengthOf(e2), LengthOf(e3)});
    constexpr double kUp = 1.0 + 0x1p-40, kDown = 1.0 - 0x1p-40;
    WalkReachBound bound;
    bound.along = 1.001 * (h + std::fabs(DotWith(n, d))) * kUp;
    bound.spread = 1.001 * (longest + LengthOf(d)) * kUp;
    bound.slack = 0.999 * shortest * kDown - 4.0 * h * kUp;
    bound.drift = (4.0 * longest + 2.0 * shortest) * kUp;
    if (!std::isfinite(bound.along) || !std::isfinite(bound.spread) || !std::isfinite(bound.drift)) bound.slack = -1.0;
    return bound;
}

}  // namespace

void FillWalkReachBounds(CollisionShape& shape) {
    shape.vertex_extent = 0.0;
    for (const Vec3& p : shape.vertices) {
        if (!IsFinite(p)) {
            shape.vertex_extent = std::numeric_limits<double>::infinity();
            break;
        }
        shape.vertex_extent =
            std::max({shape.vertex_extent, double{std::fabs(p.x)}, double{std::fabs(p.y)}, double{std::fabs(p.z)}});
    }
    constexpr double kNone = -1.0;
    for (BspNode& node : shape.bsp_nodes) {
        node.walk_bounds.clear();
        node.walk_bound_all = {};
        node.walk_centre = {};
        node.walk_half = {};
        if (node.triangles.empty() || !ValidTriangle(shape, node.triangles.front())) continue;
        const TrianglePlane plane = ShapeTriangle(shape, node.triangles.front());
        const Double3 n{plane.normal.x, plane.normal.y, plane.normal.z};
        if (!(LengthOf(n) <= 1.001)) continue;
        constexpr float kAll = std::numeric_limits<float>::infinity();
        WalkReachBound all{0.0, 0.0, std::numeric_limits<double>::infinity(), 0.0};
        TriangleBox box{{kAll, kAll, kAll}, {-kAll, -kAll, -kAll}};
        bool any = false;
        node.walk_bounds.reserve(node.triangles.size());
        for (const std::uint32_t d : node.triangles) {
            WalkReachBound bound;
            if (ValidTriangle(shape, d)) {
                bound = TriangleWalkBound(shape, d, n, plane.p0);
                // NaNs stay.
                if (!(bound.along <= all.along)) all.along = bound.along;
                if (!(bound.spread <= all.spread)) all.spread = bound.spread;
                if (!(bound.drift <= all.drift)) all.drift = bound.drift;
                if (!(bound.slack >= all.slack)) all.slack = bound.slack;
                for (const std::uint32_t v : shape.triangles[d]) {
                    box.min = ComponentMin(box.min, shape.vertices[v]);
                    box.max = ComponentMax(box.max, shape.vertices[v]);
                }
                any = true;
            }
            node.walk_bounds.push_back(bound);
        }
        if (!any || !IsFinite(box.min) || !IsFinite(box.max)) all.slack = kNone;
        node.walk_bound_all = all;
        node.walk_centre = {0.5 * (double{box.min.x} + box.max.x), 0.5 * (double{box.min.y} + box.max.y),
                            0.5 * (double{box.min.z} + box.max.z)};
        node.walk_half = {0.5 * (double{box.max.x} - box.min.x), 0.5 * (double{box.max.y} - box.min.y),
                          0.5 * (double{box.max.z} - box.min.z)};
    }
}

}  // namespace quarrix::physics
