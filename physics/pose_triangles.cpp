#include "physics/pose_triangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace quarrix::physics {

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
    slots_.resize(shape.triangles.size());
    formed_.assign(shape.triangles.size(), 0);
    codes_valid_ = false;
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
    if (!outer_boxes_) return false;
    if (!codes_valid_ || std::memcmp(&codes_region_, &region, sizeof region) != 0 ||
        std::memcmp(&codes_widen_, &widen, sizeof widen) != 0) {
        FormCodes(region, widen);
    }
    const TriangleIndices& corners = shape_->triangles[i];
    if ((codes_[corners[0]] & codes_[corners[1]] & codes_[corners[2]]) == 0) return false;
    if ((formed_[i] & kBoundChecked) == 0) formed_[i] |= BoxBounded(i) ? kBoundChecked | kBounded : kBoundChecked;
    return (formed_[i] & kBounded) != 0;
}

void PoseTriangles::FormCodes(const Bounds& region, double widen) {
    codes_region_ = region;
    codes_widen_ = widen;
    codes_valid_ = true;
    const double bound = margin_ * (1.0 + 0x1p-40) + 0x1p-22 * spread_ + 6.0 * 0x1p-24 * scale_;
    const auto r = static_cast<float>(bound * (1.0 + 0x1p-20));  // at least the bound
    float w = 0.0f;
    if (widen > 0.0) {
        w = static_cast<float>(widen);
        if (w < widen) w = std::nextafter(w, std::numeric_limits<float>::infinity());
    }
    const double reach = double{r} + w + 0x1p-20 * (scale_ + r + w);
    const double low_x = region.min.x - reach, high_x = region.max.x + reach;
    const double low_y = region.min.y - reach, high_y = region.max.y + reach;
    const double low_z = region.min.z - reach, high_z = region.max.z + reach;
    codes_.resize(world_.size());
    for (std::size_t k = 0; k < world_.size(); ++k) {
        const Vec3& v = world_[k];
        codes_[k] = static_cast<std::uint8_t>(static_cast<int>(v.x < low_x) | static_cast<int>(v.x > high_x) << 1 |
                                              static_cast<int>(v.y < low_y) << 2 | static_cast<int>(v.y > high_y) << 3 |
                                              static_cast<int>(v.z < low_z) << 4 | static_cast<int>(v.z > high_z) << 5);
    }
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
