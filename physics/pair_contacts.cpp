#include "physics/pair_contacts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "physics/terrain_contacts.h"
#include "physics/tree_walk.h"
#include "physics/walk_reach.h"

namespace quarrix::physics {
namespace {

bool IsTankShape(const std::string& name) {
    return name.size() >= 5 && name.compare(0, 5, "tank_") == 0;
}

// Two upright tanks, one resting on the other's top and centred over it,
// touch in one synthetic contact instead of their meshes.
bool StackedTanks(const BodyState& a, const CollisionShape& shape_a, const BodyState& b, const CollisionShape& shape_b,
                  std::vector<ContactPoint>& list) {
    if (a.unit_kind != 0 || b.unit_kind != 0) return false;
    if (!IsTankShape(shape_a.name) || !IsTankShape(shape_b.name)) return false;
    const bool a_upper = a.position.z >= b.position.z;
    const BodyState& upper = a_upper ? a : b;
    const BodyState& lower = a_upper ? b : a;
    const CollisionShape& upper_shape = a_upper ? shape_a : shape_b;
    const CollisionShape& lower_shape = a_upper ? shape_b : shape_a;
    auto upright = [](const BodyState& s) { return s.orientation.Transform({0.0f, 0.0f, 1.0f}).z > 0.8f; };
    if (!upright(upper) || !upright(lower)) return false;
    const HeightRange u = ShapeHeightRange(upper, upper_shape);
    const HeightRange l = ShapeHeightRange(lower, lower_shape);
    if (!(upper.position.z - lower.position.z > 0.25f * ((l.highest - l.lowest) + (u.highest - u.lowest)))) {
        return false;
    }
    const float gap = u.lowest - l.highest;
    if (!(gap >= -2.0f && gap <= 0.1f)) return false;
    if (!(std::fabs(upper.position.x - lower.position.x) < (lower_shape.max.x - lower_shape.min.x) * 0.5f * 0.6f) ||
        !(std::fabs(upper.position.y - lower.position.y) < (lower_shape.max.y - lower_shape.min.y) * 0.5f * 0.6f)) {
        return false;
    }
    const float s = a_upper ? 1.0f : -1.0f;
    ContactPoint c;
    c.point = {lower.position.x, lower.position.y, l.highest};
    c.normal = {0.0f, 0.0f, s};
    c.normal_alt = {0.0f, 0.0f, s};
    c.normal_first = {0.0f, 0.0f, -s};
    c.feature_first = kStackingFeature;
    c.list_index = 0;
    list.push_back(c);
    return true;
}

// The working context of one call: the smaller body is moved into the bigger
// body's frame once, so the bigger body's trees are queried in their own
// frame.
class PairQuery {
public:
    PairQuery(const BodyState& a, const CollisionShape& shape_a, const BodyState& b, const CollisionShape& shape_b,
              bool first_only, std::vector<ContactPoint>& out)
        : swapped_(ShapeBoxSize(shape_a) > ShapeBoxSize(shape_b)),
          big_(swapped_ ? a : b),
          big_shape_(swapped_ ? shape_a : shape_b),
          small_(swapped_ ? b : a),
          small_shape_(swapped_ ? shape_b : shape_a),
          first_only_(first_only),
          rotation_(RelativeRotation(big_.orientation, small_.orientation)),
          offset_(big_.orientation.TransformTransposed(small_.position - big_.position)),
          out_(out) {}

    bool BothBsp() const { return !big_shape_.bsp_nodes.empty() && !small_shape_.bsp_nodes.empty(); }

    Vec3 ToBigFrame(const Vec3& p) const { return rotation_.Transform(p) + offset_; }

    // Appends one record from a point in the big frame, a normal of the big
    // body's frame and one of the small body's; returns first_only.
    bool Add(const Vec3& p, const Vec3& n_big, const Vec3& n_small, std::int32_t tri_big, std::int32_t tri_small) {
        const Vec3 wb = big_.orientation.Transform(n_big);
        const Vec3 ws = small_.orientation.Transform(n_small);
        ContactPoint c;
        c.point = big_.orientation.Transform(p) + big_.position;
        if (swapped_) {
            c.normal = ws;
            c.normal_alt = Negate(wb);
            c.normal_first = wb;
            c.feature_first = tri_big;
            c.feature_second = tri_small;
        } else {
            c.normal = Negate(ws);
            c.normal_alt = wb;
            c.normal_first = ws;
            c.feature_first = tri_small;
            c.feature_second = tri_big;
        }
        c.list_index = static_cast<std::int32_t>(out_.size());
        out_.push_back(c);
        return first_only_;
    }

    // BSP against BSP, from node a of the big tree and node b of the small one.
    // While b's sphere lies wholly on one side of a's plane, the walk goes
    // down the big tree with b: b's centre is put into the big frame once.
    bool VisitNodePair(std::int32_t a, std::int32_t b, std::int32_t depth) {
        const std::int64_t limit = BspDepthLimit(big_shape_.bsp_nodes.size() + small_shape_.bsp_nodes.size());
        if (b < 0 || !BspNodeHasPlane(small_shape_, b)) return false;
        const BspNode& small_node = small_shape_.bsp_nodes[static_cast<std::size_t>(b)];
        bool centre_moved = false;
        Vec3 c;
        for (;;) {
            if (a < 0 || depth >= limit || !BspNodeHasPlane(big_shape_, a)) return false;
            const BspNode& big_node = big_shape_.bsp_nodes[static_cast<std::size_t>(a)];
            if (!centre_moved) {
                c = ToBigFrame(small_node.centre);
                centre_moved = true;
            }
            const float reach = big_node.radius + small_node.radius;
            if (LengthSquared(big_node.centre - c) > reach * reach) return false;
            const float g = PlaneDistance(BspNodeLocalPlane(big_shape_, a), c);
            if (!std::signbit(small_node.radius - std::fabs(g))) break;
            a = std::signbit(g) ? big_node.back : big_node.front;
            ++depth;
        }
        return NodeAgainstTree(a, b) || VisitNodePair(a, small_node.back, depth + 1) ||
               VisitNodePair(a, small_node.front, depth + 1);
    }

    // Candidate triangles of the big body (its tree against the box of the
    // small body's vertices), then every small triangle against each.
    bool MeshAgainstMesh() {
        const std::vector<Vec3>& moved = Moved();

        std::vector<std::uint32_t> candidates;
        if (big_shape_.bvh_nodes.empty()) {
            candidates.resize(big_shape_.triangles.size());
            for (std::uint32_t l = 0; l < candidates.size(); ++l) candidates[l] = l;
        } else {
            Vec3 low = moved.front(), high = moved.front();
            for (const Vec3& v : moved) {
                low = ComponentMin(low, v);
                high = ComponentMax(high, v);
            }
            const float margin = RoundingMargin(big_.position, small_.position);
            const Vec3 widen{margin, margin, margin};
            low -= widen;
            high += widen;
            WalkTriangleTree(
                big_shape_, [&](const BvhNode& node) { return NodeOverlaps(node, low, high); },
                [&](std::uint32_t t) { candidates.push_back(t); });
            std::sort(candidates.begin(), candidates.end());
        }

        std::vector<TrianglePlane> small_triangles;
        small_triangles.reserve(small_shape_.triangles.size());
        for (std::uint32_t i = 0; i < small_shape_.triangles.size(); ++i) {
            const TriangleIndices& t = small_shape_.triangles[i];
            TrianglePlane tri{moved[t[0]], moved[t[1]], moved[t[2]], {}, i, 0.0f, true};
            tri.normal = rotation_.Transform(ShapeTriangle(small_shape_, i).normal);
            tri.offset = -Dot(tri.normal, tri.p0);
            small_triangles.push_back(tri);
        }
        for (const std::uint32_t l : candidates) {
            const TrianglePlane big_triangle = ShapeTriangle(big_shape_, l);
            for (const TrianglePlane& small_triangle : small_triangles) {
                const auto p = TrianglesCross(big_triangle, small_triangle);
                if (!p) continue;
                const Vec3 small_normal = ShapeTriangle(small_shape_, small_triangle.index).normal;
                if (Add(*p, big_triangle.normal, small_normal, static_cast<std::int32_t>(l),
                        static_cast<std::int32_t>(small_triangle.index))) {
                    return true;
                }
            }
        }
        return !out_.empty();
    }

private:
    // One triangle of the small tree on its way down the big tree: the
    // triangle in the big frame with the plane of its node and the box its
    // crossings lie in.
    struct SmallTriangle {
        TrianglePlane tri;
        Vec3 small_normal;  // of its node's first triangle, in the small frame
        std::int32_t f = 0;
        std::array<std::array<double, 3>, 3> corners{};  // tri's corners in double, for the plane distances
        Bounds reach;
        bool bounded = false;  // Bounded(tri)

        // PlaneDistance of corner i: the same double expression, with the
        // corner's exact double formed once.
        float Distance(const LocalTrianglePlane& plane, std::size_t i) const {
            const std::array<double, 3>& p = corners[i];
            return static_cast<float>(static_cast<double>(plane.normal.x) * p[0] +
                                      static_cast<double>(plane.normal.y) * p[1] +
                                      static_cast<double>(plane.normal.z) * p[2] + plane.offset);
        }
    };

    // Every triangle of small node b, in the big frame with the plane of b's
    // first triangle, descends the big tree from node a.
    //
    // A node whose triangles' reaches all lie apart from a's subtree box
    // (WalkNodeApart) sends none down, as each would be passed over at a;
    // a triangle whose bound holds in this frame takes the reach of
    // WalkReachWidth, which holds CrossingBox's (see physics/walk_reach.h).
    bool NodeAgainstTree(std::int32_t a, std::int32_t b) {
        PrepareWalk();
        const BspNode& small_node = small_shape_.bsp_nodes[static_cast<std::size_t>(b)];
        if (reach_frame_.ready && a >= 0 && static_cast<std::size_t>(a) < big_shape_.bsp_nodes.size() &&
            WalkNodeApart(small_node, reach_frame_, big_shape_.bsp_nodes[static_cast<std::size_t>(a)].subtree_box)) {
            return false;
        }
        const bool kept_bounds = small_node.walk_bounds.size() == small_node.triangles.size();
        const TrianglePlane first = BspNodePlane(small_shape_, b);
        const Vec3 normal = rotation_.Transform(first.normal);
        const float offset = -Dot(normal, ToBigFrame(first.p0));
        SmallTriangle small;
        small.small_normal = first.normal;
        for (std::size_t k = 0; k < small_node.triangles.size(); ++k) {
            const std::uint32_t f = small_node.triangles[k];
            if (!ValidTriangle(small_shape_, f)) continue;
            const TriangleIndices& t = small_shape_.triangles[f];
            small.tri = {MovedVertex(t[0]), MovedVertex(t[1]), MovedVertex(t[2]), normal, f, offset, true};
            small.f = static_cast<std::int32_t>(f);
            const double width = kept_bounds ? WalkReachWidth(small_node.walk_bounds[k], reach_frame_) : -1.0;
            small.reach = width >= 0.0 ? WalkReachBox(small.tri, width) : CrossingBox(small.tri, 2.0 * margin_);
            small.bounded = moved_ready_ ? Bounded(small.tri)
                                         : formed_[t[0]] == kBoundedCorner && formed_[t[1]] == kBoundedCorner &&
                                               formed_[t[2]] == kBoundedCorner;
            if (MissesSubtree(a, small)) continue;
            small.corners = {{{small.tri.p0.x, small.tri.p0.y, small.tri.p0.z},
                              {small.tri.p1.x, small.tri.p1.y, small.tri.p1.z},
                              {small.tri.p2.x, small.tri.p2.y, small.tri.p2.z}}};
            if (DescendWithTriangle(a, small, 0)) return true;
        }
        return false;
    }

    // A finite corner within 2^64 of the origin.
    static bool BoundedCorner(const Vec3& p) {
        constexpr float kFar = 0x1p64f;
        return std::fabs(p.x) <= kFar && std::fabs(p.y) <= kFar && std::fabs(p.z) <= kFar;
    }

    // Finite corners within 2^64 of the origin.
    static bool Bounded(const TrianglePlane& tri) {
        return BoundedCorner(tri.p0) && BoundedCorner(tri.p1) && BoundedCorner(tri.p2);
    }

    // Whether the small triangle, sent down from big node a, records nothing
    // there or below because its reach is apart from the subtree's box.
    //
    // Below a, the walk records only where TriangleAgainstNode accepts a
    // node triangle. One whose crossing box is apart from the reach has no
    // crossing: its edges' crossings and the cut points it holds lie in both
    // boxes, as the box filter there relies on. That filter is turned off at
    // a node where a cut point is not finite; with bounded corners and the
    // finite planes the subtree box requires, the plane distances are finite
    // and a cut point is not finite only as 0/0 from two zero distances of
    // opposite sign bits. That NaN is the x86-64 default NaN, whose sign bit
    // is set; every operation of the inside test passes it on, so its first
    // sign-bit test rejects the point there too.
    bool MissesSubtree(std::int32_t a, const SmallTriangle& small) const {
        if (!small.bounded || a < 0 || static_cast<std::size_t>(a) >= big_shape_.bsp_nodes.size()) return false;
        const TriangleBox& box = big_shape_.bsp_nodes[static_cast<std::size_t>(a)].subtree_box;
        return !BoundsMayMeet(small.reach, {box.min, box.max});
    }

    bool DescendWithTriangle(std::int32_t a, const SmallTriangle& small, std::int32_t depth) {
        const std::vector<BspNode>& nodes = big_shape_.bsp_nodes;
        const auto count = static_cast<std::int64_t>(nodes.size());
        const std::int64_t limit = BspDepthLimit(nodes.size());
        const std::size_t triangle_count = big_shape_.triangles.size();
        const bool kept_planes = big_shape_.triangle_planes.size() == triangle_count;
        float d0 = 0.0f, d1 = 0.0f, d2 = 0.0f;
        while (a >= 0) {
            // BspNodeHasPlane and BspNodeLocalPlane, with the node read once.
            if (a >= count || depth >= limit) return false;
            const BspNode& node = nodes[static_cast<std::size_t>(a)];
            if (node.triangles.empty() || node.triangles.front() >= triangle_count) return false;
            const LocalTrianglePlane plane =
                kept_planes ? big_shape_.triangle_planes[node.triangles.front()] : BspNodeLocalPlane(big_shape_, a);
            d0 = small.Distance(plane, 0);
            d1 = small.Distance(plane, 1);
            d2 = small.Distance(plane, 2);
            ++depth;
            if (!SignBitsAllEqual(d0, d1, d2)) break;
            a = std::signbit(d0) ? node.back : node.front;
            if (MissesSubtree(a, small)) return false;
        }
        if (a < 0) return false;
        const BspNode& node = big_shape_.bsp_nodes[static_cast<std::size_t>(a)];
        return TriangleAgainstNode(a, small, d0, d1, d2) ||
               (!MissesSubtree(node.front, small) && DescendWithTriangle(node.front, small, depth)) ||
               (!MissesSubtree(node.back, small) && DescendWithTriangle(node.back, small, depth));
    }

    // The node's triangles against the small triangle, whose crossings all
    // lie within its reach: a node triangle whose crossing box is apart from
    // it has none, and is passed over.
    bool TriangleAgainstNode(std::int32_t a, const SmallTriangle& small, float d0, float d1, float d2) {
        const TrianglePlane& tri = small.tri;
        const Bounds& reach = small.reach;
        const Vec3& small_normal = small.small_normal;
        const std::int32_t f = small.f;
        const BspNode& node = big_shape_.bsp_nodes[static_cast<std::size_t>(a)];
        // Most nodes have no triangle whose box meets the reach: then, when
        // the cut points are sure to be finite, the loop below passes over
        // every triangle, and the cut points need not be formed.
        if (node.crossing_boxes.size() == node.triangles.size() && small.bounded && CutPointsFinite(d0, d1, d2)) {
            bool any = false;
            for (std::size_t k = 0; k < node.triangles.size() && !any; ++k) {
                any = ValidTriangle(big_shape_, node.triangles[k]) &&
                      BoundsMayMeet(reach, {node.crossing_boxes[k].min, node.crossing_boxes[k].max});
            }
            if (!any) return false;
        }
        const PlaneCut cut = CutByPlane(tri.p0, tri.p1, tri.p2, d0, d1, d2);
        const Vec3 node_normal = BspNodeLocalPlane(big_shape_, a).normal;
        const bool has_boxes = node.crossing_boxes.size() == node.triangles.size();
        bool boxed = has_boxes;
        for (int q = 0; q < cut.count; ++q) boxed = boxed && IsFinite(cut.points[static_cast<std::size_t>(q)]);
        for (std::size_t k = 0; k < node.triangles.size(); ++k) {
            const std::uint32_t d = node.triangles[k];
            if (!ValidTriangle(big_shape_, d)) continue;
            if (boxed && !BoundsMayMeet(reach, {node.crossing_boxes[k].min, node.crossing_boxes[k].max})) continue;
            TrianglePlane node_triangle = ShapeTriangle(big_shape_, d);
            node_triangle.normal = node_normal;
            const auto feature = static_cast<std::int32_t>(d);
            for (int q = 0; q < cut.count; ++q) {
                const Vec3& p = cut.points[static_cast<std::size_t>(q)];
                if (boxed && FarFromBox(p, node.crossing_boxes[k])) continue;
                if (PointInTriangle(p, node_triangle)) return Add(p, node_normal, small_normal, feature, f);
            }
            // Each corner's distance from the small triangle's plane, once for
            // both of its edges: an edge whose ends lie on one side has no
            // crossing (the first test SegmentCrossesTriangle makes of the
            // same two distances), and is passed over. A crossing point lies
            // on the small triangle's plane, where its reach holds every
            // point the inside test accepts (a node without boxes has every
            // crossing point tried).
            const float e0 = SignedDistance(tri, node_triangle.p0);
            const float e1 = SignedDistance(tri, node_triangle.p1);
            const float e2 = SignedDistance(tri, node_triangle.p2);
            const Vec3 edges[3][2] = {{node_triangle.p0, node_triangle.p1},
                                      {node_triangle.p0, node_triangle.p2},
                                      {node_triangle.p1, node_triangle.p2}};
            const float ends[3][2] = {{e0, e1}, {e0, e2}, {e1, e2}};
            for (std::size_t k = 0; k < 3; ++k) {
                if ((ends[k][0] < 0.0f) == (ends[k][1] < 0.0f)) continue;
                const auto& edge = edges[k];
                if (auto p = SegmentCrossesTriangleWithin(edge[0], edge[1], ends[k][0], ends[k][1], tri,
                                                          has_boxes ? reach : kEverywhere)) {
                    if (Add(*p, node_normal, small_normal, feature, f)) return true;
                    break;
                }
            }
        }
        return false;
    }

    static constexpr Bounds kEverywhere{
        {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
         std::numeric_limits<float>::infinity()}};

    // Whether a finite cut point lies so far outside a node triangle's
    // crossing box that the inside test cannot accept it. The box, formed
    // without a margin, holds every point the test accepts but for the
    // roundings that the margin covers (the reach carries 2·margin_, one
    // margin for each of the pair's boxes); this one widens it by 3·margin_
    // in double, whose own rounding (a unit in the last place of a
    // coordinate in double) the extra margin (at least 0.001 and 2^-16 of
    // the largest coordinate) covers many times over. A NaN bound passes
    // over nothing.
    bool FarFromBox(const Vec3& p, const TriangleBox& box) const {
        const double w = 3.0 * margin_;
        return p.x < double{box.min.x} - w || p.y < double{box.min.y} - w || p.z < double{box.min.z} - w ||
               p.x > double{box.max.x} + w || p.y > double{box.max.y} + w || p.z > double{box.max.z} + w;
    }

    // Whether every point CutByPlane forms for a bounded triangle and these
    // distances is finite, without forming them (false when unsure). With
    // finite corners within 2^64 of the origin and finite distances, a cut
    // edge's fraction d_i/(d_i - d_j) of two values of opposite sign bits is
    // finite (it lies in 0..1) unless both are zero (0/0), and so is the
    // point it gives.
    static bool CutPointsFinite(float d0, float d1, float d2) {
        if (!(std::isfinite(d0) && std::isfinite(d1) && std::isfinite(d2))) return false;
        auto zero_cut = [](float da, float db) { return SignBitsDiffer(da, db) && da == 0.0f && db == 0.0f; };
        return !zero_cut(d0, d1) && !zero_cut(d0, d2) && !zero_cut(d1, d2);
    }

    // The small shape's vertices in the big frame, formed once per query on
    // first use, and the rounding margin of both crossing boxes of a
    // triangle pair for the coordinates of the two shapes there.
    const std::vector<Vec3>& Moved() {
        if (moved_ready_) return moved_;
        moved_.resize(small_shape_.vertices.size());
        float largest = 1.0f;
        auto widen = [&](const Vec3& p) {
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        };
        for (std::size_t i = 0; i < moved_.size(); ++i) {
            moved_[i] = ToBigFrame(small_shape_.vertices[i]);
            widen(moved_[i]);
        }
        widen(big_shape_.min);
        widen(big_shape_.max);
        margin_ = double{largest} * 0x1p-16 + 0.001;
        moved_ready_ = true;
        walk_ready_ = true;
        return moved_;
    }

    // Readies the partition-tree walk, which moves into the big frame only
    // the vertices of the small triangles it sends down: the margin then
    // comes from a bound on every moved coordinate (WalkCoordinateBound)
    // instead of the coordinates themselves. A margin from a larger
    // coordinate is larger (the product and sum in double never fall as
    // their operand grows), and a larger margin only widens the crossing
    // boxes (their corners move out through roundings that never reverse the
    // order), so the walk passes over no triangle it tried before. Where
    // there is no bound, every vertex is moved and the margin formed from
    // them as before.
    void PrepareWalk() {
        if (walk_ready_) return;
        walk_ready_ = true;
        const double largest = WalkCoordinateBound(rotation_, offset_, small_shape_, big_shape_);
        if (!(largest >= 1.0)) {
            Moved();
            return;
        }
        margin_ = largest * 0x1p-16 + 0.001;
        reach_frame_ = MakeWalkReachFrame(rotation_, offset_, largest, margin_);
        // Left unset: a corner is read only after it is formed.
        walk_moved_ = std::make_unique_for_overwrite<Corner[]>(small_shape_.vertices.size());
        formed_.assign(small_shape_.vertices.size(), kUnformed);
    }

    // Vertex i of the small shape in the big frame, formed on first use
    // (with whether it is a bounded corner, kept in formed_).
    Vec3 MovedVertex(std::uint32_t i) {
        if (moved_ready_) return moved_[i];
        if (formed_[i] == kUnformed) {
            const Vec3 p = ToBigFrame(small_shape_.vertices[i]);
            walk_moved_[i] = {p.x, p.y, p.z};
            formed_[i] = BoundedCorner(p) ? kBoundedCorner : kFarCorner;
            return p;
        }
        const Corner& c = walk_moved_[i];
        return {c.x, c.y, c.z};
    }

    // A moved vertex of the walk: no initialiser, so the list of them is not
    // cleared for every query.
    struct Corner {
        float x, y, z;
    };

    static constexpr std::uint8_t kUnformed = 0;
    static constexpr std::uint8_t kBoundedCorner = 1;
    static constexpr std::uint8_t kFarCorner = 2;

    bool swapped_;  // A is the big body
    const BodyState& big_;
    const CollisionShape& big_shape_;
    const BodyState& small_;
    const CollisionShape& small_shape_;
    bool first_only_;
    Mat3 rotation_;  // small frame to big frame
    Vec3 offset_;    // the small body's position in the big frame
    std::vector<ContactPoint>& out_;
    std::vector<Vec3> moved_;               // every vertex, once Moved() formed them
    std::unique_ptr<Corner[]> walk_moved_;  // the walk's vertices before that, where formed_ says so
    std::vector<std::uint8_t> formed_;      // which of walk_moved_ the walk has formed (kUnformed ...)
    bool moved_ready_ = false;
    bool walk_ready_ = false;
    double margin_ = 0.0;
    WalkReachFrame reach_frame_;  // ready only when the margin comes from the bound of PrepareWalk
};

}  // namespace

float ShapeBoxSize(const CollisionShape& shape) {
    const Vec3 reach{std::max(std::fabs(shape.min.x), std::fabs(shape.max.x)),
                     std::max(std::fabs(shape.min.y), std::fabs(shape.max.y)),
                     std::max(std::fabs(shape.min.z), std::fabs(shape.max.z))};
    return Length(reach);
}

bool CollectPairContacts(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                         const CollisionShape& shape_b, bool first_only, std::vector<ContactPoint>& list) {
    if (StackedTanks(state_a, shape_a, state_b, shape_b, list)) return true;
    if (shape_a.triangles.empty() || shape_b.triangles.empty()) return false;
    PairQuery query(state_a, shape_a, state_b, shape_b, first_only, list);
    if (query.BothBsp()) {
        query.VisitNodePair(0, 0, 0);
        return !list.empty();
    }
    if (!ShapeBoundsOverlap(state_a, shape_a, state_b, shape_b)) return false;
    return query.MeshAgainstMesh();
}

bool FindPairContact(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b, ContactPoint& contact) {
    std::vector<ContactPoint> list;
    if (!CollectPairContacts(state_a, shape_a, state_b, shape_b, true, list)) return false;
    SetSingleContact(contact, list.front());
    return true;
}

}  // namespace quarrix::physics
