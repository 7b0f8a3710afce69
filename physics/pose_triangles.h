#pragma once
// A body's triangles in the world at one pose, for the overlap test, formed
// on first use and kept while the pose stays. The overlap tests of one step
// meet the same poses of a body again and again: every pair of a record
// starts at the same time while the clocks agree, ends at the end of the
// step, and bisects at the same times.

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"
#include "physics/pair_answers.h"
#include "physics/vector_math.h"

namespace quarrix::physics {

// The shape's limits for bounded_crossing (see the source for why they hold).
BoundedCrossingLimits BoundedCrossingLimitsOf(const CollisionShape& shape);

class PoseTriangles {
public:
    struct Triangle {
        TrianglePlane plane;  // over the world vertices (MakeTrianglePlane)
        Bounds box;           // CrossingBox with this pose's margin
        double beyond;        // CrossingBox's reach past the corners before the margin
    };

    // Takes the pose: the world vertices M·v + position and the margin;
    // every triangle is formed again on use.
    void Reset(const BodyState& state, const CollisionShape& shape);
    // Whether the pose and shape are those of the last Reset, bit for bit
    // (0.0 and -0.0 differ, a NaN never matches).
    bool Holds(const BodyState& state, const CollisionShape& shape) const;

    const std::vector<Vec3>& WorldVertices() const { return world_; }
    std::size_t TriangleCount() const { return slots_.size(); }
    const Triangle& At(std::uint32_t i);
    bool Formed(std::uint32_t i) const { return (formed_[i] & kFormed) != 0; }
    // Whether triangle i's crossing box (At(i).box), widened by `widen` as
    // Widened does, is shown to be apart from `region` from the triangle's
    // corners alone, without forming it; false where that cannot be shown
    // (see the source).
    bool ShownApart(std::uint32_t i, const Bounds& region, double widen);
    // A box that holds triangle i's crossing box widened by `widen` (as
    // Widened does), from its corners alone, where the crossing box is shown
    // to be bounded as for ShownApart; false otherwise.
    bool OuterBox(std::uint32_t i, double widen, Bounds& box);
    // For a run of calls with one region and widening: Place (or PlaceOuter,
    // for outer boxes alone) once, then the placed forms, which answer the
    // same.
    void Place(const Bounds& region, double widen);
    void PlaceOuter(double widen);
    bool ShownApartPlaced(std::uint32_t i);
    bool OuterBoxPlaced(std::uint32_t i, Bounds& box);
    // 2^-16 times the power of two above max(1, the largest absolute world
    // vertex coordinate), plus 0.001: the rounding margin of every box here. Tests against another pose
    // take the larger of the two margins, so a box is widened by the
    // difference (Widened).
    double Margin() const { return margin_; }
    static Bounds Widened(const Bounds& box, double by);

private:
    const CollisionShape* shape_ = nullptr;
    Vec3 position_;
    Mat3 orientation_;
    double margin_ = 0.0;
    // Storage for the triangles that is not filled in before a triangle is
    // formed: a new pose only clears `formed_`.
    struct Slot {
        Slot() {}
        union {
            Triangle triangle;
        };
    };
    static_assert(std::is_trivially_copyable_v<Triangle>);
    void FormCodes(const Bounds& region, double widen);
    // How far beyond its corners' box a triangle's crossing box, shown to be
    // bounded, reaches once widened by `widen` (see ShownApart).
    double OuterReach(double widen) const;
    bool BoxBounded(std::uint32_t i) const;
    // BoxBounded, shown from the shape's limits where they apply, else
    // asked once per pose.
    bool Bounded(std::uint32_t i);
    bool BoundedChecked(std::uint32_t i);

    double scale_ = 0.0;        // the power of two of the margin
    double spread_ = 0.0;       // the sum of the sides of the world vertices' box
    bool outer_boxes_ = false;  // every world vertex finite, scale_ <= 2^60
    // A bound on the error of every world coordinate, and the shape's
    // limits, when they apply to this pose; infinite and null otherwise.
    double rounding_ = 0.0;
    const float* limits_ = nullptr;
    // Per world vertex, the sides of the last region it lies beyond (bits
    // 0 to 5: below and above in x, y, z).
    std::vector<std::uint8_t> codes_;
    Bounds codes_region_;
    double codes_widen_ = 0.0;
    bool codes_valid_ = false;
    double outer_widen_ = 0.0;  // the widening outer_reach_ was formed for
    double outer_reach_ = 0.0;
    bool outer_valid_ = false;
    // Per triangle: formed, its box's boundedness checked, bounded.
    static constexpr std::uint8_t kFormed = 1, kBoundChecked = 2, kBounded = 4;
    std::vector<Vec3> world_;
    std::vector<Slot> slots_;
    std::vector<std::uint8_t> formed_;
};

inline bool PoseTriangles::Bounded(std::uint32_t i) {
    return (limits_ != nullptr && limits_[i] >= rounding_) || BoundedChecked(i);
}

inline bool PoseTriangles::ShownApartPlaced(std::uint32_t i) {
    const TriangleIndices& corners = shape_->triangles[i];
    return (codes_[corners[0]] & codes_[corners[1]] & codes_[corners[2]]) != 0 && Bounded(i);
}

// The box of the corners, each side moved out by the reach (see the source).
[[gnu::always_inline]] inline bool PoseTriangles::OuterBoxPlaced(std::uint32_t i, Bounds& box) {
    if (!outer_boxes_ || !Bounded(i)) return false;
    const TriangleIndices& corners = shape_->triangles[i];
    const Vec3& p0 = world_[corners[0]];
    const Vec3& p1 = world_[corners[1]];
    const Vec3& p2 = world_[corners[2]];
    const double reach = outer_reach_;
    auto below = [reach](float a, float b, float c) {
        return static_cast<float>(double{std::min(a, std::min(b, c))} - reach);
    };
    auto above = [reach](float a, float b, float c) {
        return static_cast<float>(double{std::max(a, std::max(b, c))} + reach);
    };
    box = {{below(p0.x, p1.x, p2.x), below(p0.y, p1.y, p2.y), below(p0.z, p1.z, p2.z)},
           {above(p0.x, p1.x, p2.x), above(p0.y, p1.y, p2.y), above(p0.z, p1.z, p2.z)}};
    return true;
}

// The last few poses of one body whose shape does not change (a record of a
// step). Entries are reused least recently used first. It also keeps the
// answers of the last overlap tests of this body against others, keyed on
// the exact bits of both poses and both shapes (PairAnswers): a record
// scheduled again after another's impact repeats tests it made earlier in the
// step.
class PoseTriangleCache {
public:
    PoseTriangles& At(const BodyState& state, const CollisionShape& shape);

    // The answers of this body's last overlap tests against others.
    PairAnswers<bool>& Answers() { return answers_; }
    // Whether the meshes cross, found by other bodies' tests against this
    // one (own pose first): the crossing search answers the same whichever
    // body leads.
    PairAnswers<bool>& Crossings() { return crossings_; }

    // Lists a test of this body against another may fill and leave for the
    // next one, so that a test allocates nothing once they have grown.
    // Eight boxes, each side in its own row, so that one box can be held
    // against all eight at once.
    struct BoxBlock {
        static constexpr unsigned kSize = 8;
        float min_x[kSize], min_y[kSize], min_z[kSize], max_x[kSize], max_y[kSize], max_z[kSize];
    };
    struct Scratch {
        std::vector<std::uint32_t> candidates;
        std::vector<BoxBlock> target_boxes;
        std::vector<BoxBlock> group_boxes;
        std::vector<const PoseTriangles::Triangle*> targets;
        std::vector<Bounds> target_reach;  // each target's box with the pair's margin
        std::vector<std::uint32_t> met_targets;
    };
    Scratch& ScratchLists() { return scratch_; }

private:
    PairAnswers<bool> answers_;
    PairAnswers<bool> crossings_;

    static constexpr std::size_t kPoses = 3;
    std::array<PoseTriangles, kPoses> poses_;
    std::array<std::uint64_t, kPoses> used_{};  // 0: empty
    std::uint64_t clock_ = 0;
    Scratch scratch_;
};

}  // namespace quarrix::physics
