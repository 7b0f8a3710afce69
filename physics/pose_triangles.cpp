#include "physics/pose_triangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace quarrix::physics {
namespace {

constexpr double kU = 0x1p-24;  // the unit roundoff of float

// A bound on how far each world coordinate of a vertex, M·v + position as
// Reset forms it, lies from its exact value, for the limits of
// BoundedCrossingLimits (see below); infinite where they do not apply: a
// shape without current limits, a pose with a vertex that is not finite or
// beyond 2^40, or a matrix whose singular values may lie outside
// [0.998, 1.002] (|MᵀM - I| is formed in double, each entry within 2^-50;
// the spectral norm is at most three times the largest entry, so when that
// bound is at most 2^-8 every singular value squared lies within 2^-8 of 1).
double RoundingOfPose(const Mat3& m, const CollisionShape& shape, double scale, bool finite) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const BoundedCrossingLimits& limits = shape.bounded_crossing;
    if (!finite || !(scale <= 0x1p40) || limits.rounding.size() != shape.triangles.size() ||
        limits.vertex_count != shape.vertices.size() || !std::isfinite(limits.vertex_reach)) {
        return kNone;
    }
    const double c[3][3] = {{m.m00, m.m10, m.m20}, {m.m01, m.m11, m.m21}, {m.m02, m.m12, m.m22}};  // columns
    double largest = 0.0;
    for (int j = 0; j < 3; ++j) {
        for (int k = j; k < 3; ++k) {
            const double g = c[j][0] * c[k][0] + c[j][1] * c[k][1] + c[j][2] * c[k][2] - (j == k ? 1.0 : 0.0);
            largest = std::max(largest, std::fabs(g));
        }
    }
    if (!(3.0 * largest + 0x1p-40 <= 0x1p-8)) return kNone;
    // Transform rounds each coordinate of M·v, at most 1.002·reach, to float
    // (its double sum errs by under 2^-50·reach), and the addition of the
    // position rounds once more within scale; 2^-140 covers subnormal results.
    return (kU * (1.003 * limits.vertex_reach + scale) + 0x1p-140) * (1.0 + 0x1p-40);
}

}  // namespace

// Why a triangle's crossing box at a pose is bounded when its limit is at
// least the pose's rounding bound d (RoundingOfPose): BoxBounded then holds.
// Let e1 = v1 - v0, e2 = v2 - v0, e3 = v2 - v1 be the exact edges of the
// local corners, l the shortest and L the longest of their lengths n1, n2,
// n3, A = |e1 × e2|, and M the pose's matrix, with singular values in
// [0.998, 1.002]. Each world corner lies within d of M·v + position in every
// coordinate, so the float edge E_k = w_b - w_a (rounded once more, by u
// relatively) lies within a_k <= 3.5·d + 1.002·u·n_k of M·e_k in length.
// The limit is min(l/256, 0.1·A/(n1 + n2)), given only where
// L² <= 2^33·l², A >= 2^-18·n1·n2 and A >= 2^-97.
// - Lengths: d <= l/256 makes a_k <= 0.014·n_k, so |E_k| lies within
//   [0.984, 1.016]·n_k, and the float squares BoxBounded forms (within 5u)
//   keep the longest below 1.07·2^33 < 2^35 times the shortest; they are
//   normal floats, since l >= 256·d >= 2^-16.
// - Area: |E1 × E2| >= |M·e1 × M·e2| - a1·|E2| - 1.002·n1·a2, where
//   |M·e1 × M·e2| >= 0.998²·A (the cofactor matrix's singular values are
//   products of two of M's), and a1·|E2| + 1.002·n1·a2 <= 3.556·d·(n1 + n2)
//   + 2.03·u·n1·n2 <= 0.3556·A + 0.032·A. So |E1 × E2| >= 0.6·A >= 2^-98,
//   and the double area BoxBounded forms from the exact products of the
//   floats is at least 2^-200; it is at most 144·scale^4 <= 2^200 as every
//   float edge coordinate is at most 2·scale <= 2^41.
// The local values are formed in double from the float corners, each within
// a relative 2^-50 or so; the limit is taken 2^-20 lower and rounded down to
// float, and the conditions have room to spare.
BoundedCrossingLimits BoundedCrossingLimitsOf(const CollisionShape& shape) {
    BoundedCrossingLimits limits;
    limits.vertex_count = shape.vertices.size();
    double reach = 0.0;
    for (const Vec3& v : shape.vertices) {
        reach = std::max(reach, std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z));
    }
    limits.vertex_reach = static_cast<float>(reach * (1.0 + 0x1p-20));
    if (limits.vertex_reach < reach * (1.0 + 0x1p-20)) {
        limits.vertex_reach = std::nextafter(limits.vertex_reach, std::numeric_limits<float>::infinity());
    }
    limits.rounding.reserve(shape.triangles.size());
    for (const TriangleIndices& t : shape.triangles) {
        float limit = -1.0f;
        if (t[0] < shape.vertices.size() && t[1] < shape.vertices.size() && t[2] < shape.vertices.size()) {
            const Vec3& v0 = shape.vertices[t[0]];
            const Vec3& v1 = shape.vertices[t[1]];
            const Vec3& v2 = shape.vertices[t[2]];
            const double e1[3] = {double{v1.x} - v0.x, double{v1.y} - v0.y, double{v1.z} - v0.z};
            const double e2[3] = {double{v2.x} - v0.x, double{v2.y} - v0.y, double{v2.z} - v0.z};
            const double e3[3] = {double{v2.x} - v1.x, double{v2.y} - v1.y, double{v2.z} - v1.z};
            auto length = [](const double* e) { return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]); };
            const double n1 = length(e1), n2 = length(e2), n3 = length(e3);
            const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            const double area = length(c);
            const double shortest = std::min({n1, n2, n3}), longest = std::max({n1, n2, n3});
            if (std::isfinite(longest) && std::isfinite(area) && longest * longest <= 0x1p33 * shortest * shortest &&
                area >= 0x1p-18 * n1 * n2 && area >= 0x1p-97) {
                const double bound = std::min(shortest / 256.0, 0.1 * area / (n1 + n2)) * (1.0 - 0x1p-20);
                limit = static_cast<float>(bound);
                if (limit > bound) limit = std::nextafter(limit, 0.0f);
            }
        }
        limits.rounding.push_back(limit);
    }
    return limits;
}

void PoseTriangles::Reset(const BodyState& state, const CollisionShape& shape) {
    shape_ = &shape;
    position_ = state.position;
    orientation_ = state.orientation;
    const std::size_t count = shape.vertices.size();
    world_.resize(count);
    double largest = 1.0;
    bool finite = true;
    Vec3 low, high;
    for (std::size_t k = 0; k < count; ++k) {
        const Vec3 w = state.orientation.Transform(shape.vertices[k]) + state.position;
        world_[k] = w;
        low = k == 0 ? w : ComponentMin(low, w);
        high = k == 0 ? w : ComponentMax(high, w);
        finite = finite && IsFinite(w);
        // The largest absolute coordinate, compared in this order (a NaN is passed over).
        largest = std::max(largest, double{std::fabs(w.x)});
        largest = std::max(largest, double{std::fabs(w.y)});
        largest = std::max(largest, double{std::fabs(w.z)});
    }
    spread_ = (double{high.x} - low.x) + (double{high.y} - low.y) + (double{high.z} - low.z);
    // Rounded up to a power of two, so that bodies in the same stretch of the
    // map share one margin and their boxes need no widening against each other.
    int exponent = 0;
    std::frexp(largest, &exponent);
    scale_ = std::ldexp(1.0, exponent);
    margin_ = scale_ * 0x1p-16 + 0.001;
    outer_boxes_ = finite && scale_ <= 0x1p60;
    rounding_ = RoundingOfPose(state.orientation, shape, scale_, outer_boxes_);
    limits_ = std::isinf(rounding_) ? nullptr : shape.bounded_crossing.rounding.data();
    slots_.resize(shape.triangles.size());
    formed_.assign(shape.triangles.size(), 0);
    codes_valid_ = false;
    outer_valid_ = false;
}

bool PoseTriangles::Holds(const BodyState& state, const CollisionShape& shape) const {
    return shape_ == &shape && std::memcmp(&position_, &state.position, sizeof position_) == 0 &&
           std::memcmp(&orientation_, &state.orientation, sizeof orientation_) == 0 && IsFinite(position_) &&
           IsFinite(orientation_);
}

const PoseTriangles::Triangle& PoseTriangles::At(std::uint32_t i) {
    Triangle& t = slots_[i].triangle;
    if ((formed_[i] & kFormed) == 0) {
        const TriangleIndices& corners = shape_->triangles[i];
        const TrianglePlane plane = MakeTrianglePlane(world_[corners[0]], world_[corners[1]], world_[corners[2]], i);
        double beyond = 0.0;
        const Bounds box = CrossingBox(plane, margin_, &beyond);
        new (&t) Triangle{plane, box, beyond};
        formed_[i] |= kFormed;
    }
    return t;
}

// Why a triangle can be passed over unformed. CrossingBox(t, m) widens the
// corners' box by r = float(m + 1.001·(h + g0)) when 4h <= 0.999·shortest
// edge, else it is unbounded; for a zero normal it widens by float(m). Let
// u = 2^-24 and c = E1 × E2 the exact cross product of the float edges
// E1 = p1 - p0, E2 = p2 - p0 that MakeTrianglePlane uses.
// - Products of floats are exact in double, so each component of the rounded
//   cross product C is within a relative 1.0001·u of c's (and 2^-150 where a
//   float is subnormal: negligible once |c| >= 2^-100), and the unit normal n
//   formed from C lies within 1.0001·u of c/|c|. c is exactly normal to E1,
//   and E1 lies within u·|e1| of the edge e1 = p1 - p0 that h is taken
//   along, so |n·e1| <= (1.0001 + 1 + 1.0001)·u·|e1| plus the double dot
//   product's own rounding: h <= 3.01·u·(longest edge).
// - longest² <= 2^36·shortest² then gives 4h <= 12.04·u·2^18·shortest =
//   0.19·shortest: the box is bounded.
// - g0 = |n·p0 + offset|, offset being the float dot product -n·p0, is at
//   most 3.0001·u·Σ|n_i·p0_i| <= 5.2·u·scale_ (scale_ is above every
//   coordinate).
// So r <= m·(1 + 2^-40) + 4·u·spread + 6·u·scale_, spread (the sum of the
// sides of the corners' box) being at least the longest edge, when
// 2^-200 <= |c|² <= 2^200 (C finite, n not zero), every corner is finite and
// scale_ <= 2^60 (no square of an edge and no float dot product overflows;
// outer_boxes_). The pose's spread_ is at least every triangle's, and the
// float r_all formed from the bound with it from a little above is at least
// every r. Float subtraction and addition round monotonically, so the box is
// at most r_all beyond the corners' box, then Widened adds w (widen rounded
// up) and rounds three times by at most 2^-23 of a coordinate: a corner
// beyond the region by more than r_all + w + 2^-20·(scale_ + r_all + w) on
// one side, in the region's frame of doubles, leaves the crossing box apart
// from the region when all three are beyond it on the same side.
bool PoseTriangles::ShownApart(std::uint32_t i, const Bounds& region, double widen) {
    Place(region, widen);
    return ShownApartPlaced(i);
}

bool PoseTriangles::OuterBox(std::uint32_t i, double widen, Bounds& box) {
    PlaceOuter(widen);
    return OuterBoxPlaced(i, box);
}

void PoseTriangles::Place(const Bounds& region, double widen) {
    if (!codes_valid_ || std::memcmp(&codes_region_, &region, sizeof region) != 0 ||
        std::memcmp(&codes_widen_, &widen, sizeof widen) != 0) {
        FormCodes(region, widen);
    }
    PlaceOuter(widen);
}

void PoseTriangles::PlaceOuter(double widen) {
    if (!outer_valid_ || std::memcmp(&outer_widen_, &widen, sizeof widen) != 0) {
        outer_widen_ = widen;
        outer_reach_ = OuterReach(widen);
        outer_valid_ = true;
    }
}

double PoseTriangles::OuterReach(double widen) const {
    const double bound = margin_ * (1.0 + 0x1p-40) + 0x1p-22 * spread_ + 6.0 * 0x1p-24 * scale_;
    const auto r = static_cast<float>(bound * (1.0 + 0x1p-20));  // at least the bound
    float w = 0.0f;
    if (widen > 0.0) {
        w = static_cast<float>(widen);
        if (w < widen) w = std::nextafter(w, std::numeric_limits<float>::infinity());
    }
    return double{r} + w + 0x1p-20 * (scale_ + r + w);
}

// OuterBoxPlaced: the box of the corners, each side moved out by the reach
// in double and rounded to float. The reach's 2^-20·(scale_ + r_all + w)
// term holds the crossing box's roundings, at most 2^-22 of that, with room
// for the double sum (2^-53) and the rounding to float (2^-24 of the
// coordinate and reach).

// A float threshold that a float compares with as with the double one:
// v < low exactly when v < the least float at or above low, and v > high
// exactly when v > the greatest float at or below it (NaN and infinities
// included).
void PoseTriangles::FormCodes(const Bounds& region, double widen) {
    codes_region_ = region;
    codes_widen_ = widen;
    codes_valid_ = true;
    codes_.resize(world_.size());
    if (!outer_boxes_) {
        std::fill(codes_.begin(), codes_.end(), std::uint8_t{0});
        return;
    }
    const double reach = OuterReach(widen);
    constexpr float kDown = -std::numeric_limits<float>::infinity();
    constexpr float kUp = std::numeric_limits<float>::infinity();
    auto at_or_above = [](double low) {
        const auto f = static_cast<float>(low);
        return f < low ? std::nextafter(f, kUp) : f;
    };
    auto at_or_below = [](double high) {
        const auto f = static_cast<float>(high);
        return f > high ? std::nextafter(f, kDown) : f;
    };
    const float low_x = at_or_above(region.min.x - reach), high_x = at_or_below(region.max.x + reach);
    const float low_y = at_or_above(region.min.y - reach), high_y = at_or_below(region.max.y + reach);
    const float low_z = at_or_above(region.min.z - reach), high_z = at_or_below(region.max.z + reach);
    for (std::size_t k = 0; k < world_.size(); ++k) {
        const Vec3& v = world_[k];
        codes_[k] = static_cast<std::uint8_t>(static_cast<int>(v.x < low_x) | static_cast<int>(v.x > high_x) << 1 |
                                              static_cast<int>(v.y < low_y) << 2 | static_cast<int>(v.y > high_y) << 3 |
                                              static_cast<int>(v.z < low_z) << 4 | static_cast<int>(v.z > high_z) << 5);
    }
}

bool PoseTriangles::BoundedChecked(std::uint32_t i) {
    if ((formed_[i] & kBoundChecked) == 0) formed_[i] |= BoxBounded(i) ? kBoundChecked | kBounded : kBoundChecked;
    return (formed_[i] & kBounded) != 0;
}

// Whether the crossing box of triangle i is bounded (see above).
bool PoseTriangles::BoxBounded(std::uint32_t i) const {
    const TriangleIndices& corners = shape_->triangles[i];
    const Vec3& p0 = world_[corners[0]];
    const Vec3& p1 = world_[corners[1]];
    const Vec3& p2 = world_[corners[2]];
    const Vec3 e1 = p1 - p0, e2 = p2 - p0, e3 = p2 - p1;
    const double cx = double{e1.y} * e2.z - double{e1.z} * e2.y;
    const double cy = double{e1.z} * e2.x - double{e1.x} * e2.z;
    const double cz = double{e1.x} * e2.y - double{e1.y} * e2.x;
    const double area = cx * cx + cy * cy + cz * cz;
    // The squared edges in float, each within 6u of its exact value (the
    // float edges are within u of the exact ones), or within 2^-12 where the
    // shortest is subnormal (|c|² >= 2^-200 keeps the longest above 2^-100):
    // asking 2^-35 times the longest for the shortest is more than the 2^-36
    // needed.
    const float s1 = e1.x * e1.x + e1.y * e1.y + e1.z * e1.z;
    const float s2 = e2.x * e2.x + e2.y * e2.y + e2.z * e2.z;
    const float s3 = e3.x * e3.x + e3.y * e3.y + e3.z * e3.z;
    return area >= 0x1p-200 && area <= 0x1p200 &&
           0x1p-35f * std::max(s1, std::max(s2, s3)) <= std::min(s1, std::min(s2, s3));
}

// A margin larger by `by` widens the box by as much: outward by the
// difference rounded up and one more unit in the last place, so the result
// holds the box CrossingBox forms with the larger margin.
Bounds PoseTriangles::Widened(const Bounds& box, double by) {
    if (!(by > 0.0)) return box;
    auto r = static_cast<float>(by);
    if (r < by) r = std::nextafter(r, std::numeric_limits<float>::infinity());
    constexpr float kDown = -std::numeric_limits<float>::infinity();
    constexpr float kUp = std::numeric_limits<float>::infinity();
    return {
        {std::nextafter(box.min.x - r, kDown), std::nextafter(box.min.y - r, kDown),
         std::nextafter(box.min.z - r, kDown)},
        {std::nextafter(box.max.x + r, kUp), std::nextafter(box.max.y + r, kUp), std::nextafter(box.max.z + r, kUp)}};
}

PoseTriangles& PoseTriangleCache::At(const BodyState& state, const CollisionShape& shape) {
    ++clock_;
    std::size_t oldest = 0;
    for (std::size_t k = 0; k < kPoses; ++k) {
        if (used_[k] != 0 && poses_[k].Holds(state, shape)) {
            used_[k] = clock_;
            return poses_[k];
        }
        if (used_[k] < used_[oldest]) oldest = k;
    }
    poses_[oldest].Reset(state, shape);
    used_[oldest] = clock_;
    return poses_[oldest];
}

}  // namespace quarrix::physics
