#include "physics/overlap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "physics/pair_contacts.h"
#include "physics/terrain_contacts.h"
#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

// A box held against blocks of boxes: with SSE2 each side in all four lanes
// of a register, formed once for all the blocks it meets.
#if defined(__SSE2__)
struct HeldBox {
    explicit HeldBox(const Bounds& a)
        : min_x(_mm_set1_ps(a.min.x)),
          min_y(_mm_set1_ps(a.min.y)),
          min_z(_mm_set1_ps(a.min.z)),
          max_x(_mm_set1_ps(a.max.x)),
          max_y(_mm_set1_ps(a.max.y)),
          max_z(_mm_set1_ps(a.max.z)) {}
    __m128 min_x, min_y, min_z, max_x, max_y, max_z;
};
#else
struct HeldBox {
    explicit HeldBox(const Bounds& a) : box(a) {}
    Bounds box;
};
#endif

// Bit j set when box j of the block may meet `a` (BoundsMayMeet: a NaN
// side meets), four boxes at a time where the processor compares four floats
// at once.
inline unsigned MeetMask(const HeldBox& a, const PoseTriangleCache::BoxBlock& block) {
#if defined(__SSE2__)
    unsigned mask = 0;
    for (unsigned j = 0; j < PoseTriangleCache::BoxBlock::kSize; j += 4) {
        __m128 apart = _mm_cmpgt_ps(a.min_x, _mm_loadu_ps(block.max_x + j));
        apart = _mm_or_ps(apart, _mm_cmpgt_ps(_mm_loadu_ps(block.min_x + j), a.max_x));
        apart = _mm_or_ps(apart, _mm_cmpgt_ps(a.min_y, _mm_loadu_ps(block.max_y + j)));
        apart = _mm_or_ps(apart, _mm_cmpgt_ps(_mm_loadu_ps(block.min_y + j), a.max_y));
        apart = _mm_or_ps(apart, _mm_cmpgt_ps(a.min_z, _mm_loadu_ps(block.max_z + j)));
        apart = _mm_or_ps(apart, _mm_cmpgt_ps(_mm_loadu_ps(block.min_z + j), a.max_z));
        mask |= (~static_cast<unsigned>(_mm_movemask_ps(apart)) & 0xFu) << j;
    }
    return mask;
#else
    unsigned mask = 0;
    for (unsigned j = 0; j < PoseTriangleCache::BoxBlock::kSize; ++j) {
        const Bounds box{{block.min_x[j], block.min_y[j], block.min_z[j]},
                         {block.max_x[j], block.max_y[j], block.max_z[j]}};
        mask |= static_cast<unsigned>(BoundsMayMeet(a.box, box)) << j;
    }
    return mask;
#endif
}

void Put(PoseTriangleCache::BoxBlock& block, unsigned j, const Bounds& box) {
    block.min_x[j] = box.min.x, block.min_y[j] = box.min.y, block.min_z[j] = box.min.z;
    block.max_x[j] = box.max.x, block.max_y[j] = box.max.y, block.max_z[j] = box.max.z;
}

// Every triangle of `first` against the triangles `candidates` of `second`,
// in world coordinates; true when any edge of one crosses the other. Pairs
// whose crossing boxes are apart cannot cross and are not tried. The boxes
// take the larger margin of the two poses (each margin holds every
// coordinate of its whole shape, so the larger one holds every coordinate of
// the triangles tried). Only whether a crossing exists is asked, so the
// order of the pairs does not matter.
//
// A target t whose corners all lie, by the distances the first edge test
// forms, further than c = 1.01·(beyond_a + beyond_t) + margin from a's plane
// on one side is not crossed by an edge of a: such a crossing point passes
// t's inside test, so it lies within h_t + g0_t (<= beyond_t) of t plus a
// few units in the last place (t's box is bounded, else beyond_t is
// infinite); every point of t is further than c less a rounding of the
// distances from a's plane, whose normal has length 1 within 2u; and the
// point lies on an edge of a, whose ends are within h_a + g0_a of that plane.
// The margin holds the roundings many times over. The same holds with the
// roles of a and t swapped: a, clear of t's plane, is crossed by no edge of t.
//
// The candidates are taken in groups of eight in their order (the tree's
// walk order keeps neighbours together) under a box that holds every box of
// the group: a triangle whose box is apart from it is apart from each of
// them. A box with a NaN meets every box, so a group holding one gets an
// unbounded box.
//
// Triangles are formed only when needed: a triangle not yet formed stands in
// by its outer box (PoseTriangles::OuterBox, which holds its widened
// crossing box) where it has one. The targets a triangle's box meets are
// listed first, with outer boxes where either is not formed; only when there
// is one is the triangle formed, and then each listed target (formed on
// first use, its own box then taking its outer box's place) is held against
// the triangle's own box. So exactly the pairs whose own boxes meet are
// tested, as if every triangle had been formed.
bool AnyTrianglesCross(PoseTriangles& first, PoseTriangles& second, const std::vector<std::uint32_t>& candidates,
                       PoseTriangleCache::Scratch& scratch) {
    if (first.TriangleCount() == 0 || candidates.empty()) return false;
    using BoxBlock = PoseTriangleCache::BoxBlock;
    constexpr unsigned kSize = BoxBlock::kSize;
    constexpr float kAll = std::numeric_limits<float>::infinity();
    const double margin = std::max(first.Margin(), second.Margin());
    const std::size_t count = candidates.size();
    const std::size_t group_count = (count + kSize - 1) / kSize;
    std::vector<BoxBlock>& boxes = scratch.target_boxes;
    std::vector<BoxBlock>& groups = scratch.group_boxes;
    std::vector<const PoseTriangles::Triangle*>& targets = scratch.targets;
    std::vector<Bounds>& reach = scratch.target_reach;
    // Unused places hold boxes that meet nothing finite; the masks leave them out anyway.
    const Bounds nothing{{kAll, kAll, kAll}, {-kAll, -kAll, -kAll}};
    boxes.resize(group_count);
    groups.resize((group_count + kSize - 1) / kSize);
    targets.resize(count);
    reach.resize(count);
    for (unsigned j = 0; j < kSize; ++j) {
        Put(boxes.back(), j, nothing);
        Put(groups.back(), j, nothing);
    }
    const double widen_second = margin - second.Margin();
    second.PlaceOuter(widen_second);
    Bounds all{}, group{};
    for (std::size_t k = 0; k < count; ++k) {
        // A candidate is formed only once a triangle's box meets its outer box.
        Bounds box;
        const PoseTriangles::Triangle* b = nullptr;
        if (second.Formed(candidates[k]) || !second.OuterBoxPlaced(candidates[k], box)) {
            b = &second.At(candidates[k]);
            box = PoseTriangles::Widened(b->box, widen_second);
        }
        const bool has_nan = std::isnan(box.min.x) || std::isnan(box.min.y) || std::isnan(box.min.z) ||
                             std::isnan(box.max.x) || std::isnan(box.max.y) || std::isnan(box.max.z);
        const Bounds held = has_nan ? Bounds{{-kAll, -kAll, -kAll}, {kAll, kAll, kAll}} : box;
        group = k % kSize == 0 ? held : Bounds{ComponentMin(group.min, held.min), ComponentMax(group.max, held.max)};
        all = k == 0 ? held : Bounds{ComponentMin(all.min, held.min), ComponentMax(all.max, held.max)};
        if (k % kSize == kSize - 1 || k + 1 == count) Put(groups[k / kSize / kSize], (k / kSize) % kSize, group);
        Put(boxes[k / kSize], k % kSize, box);
        targets[k] = b;
        reach[k] = box;
    }
    // Plain pointers: the lists do not change size in the loop, and the
    // compiler need not read them again after every call.
    const BoxBlock* const group_blocks = groups.data();
    BoxBlock* const target_blocks = boxes.data();
    const PoseTriangles::Triangle** const target_triangles = targets.data();
    Bounds* const target_reach = reach.data();
    const std::size_t group_block_count = groups.size();
    const double widen_first = margin - first.Margin();
    first.Place(all, widen_first);
    std::vector<std::uint32_t>& met_targets = scratch.met_targets;
    for (std::uint32_t i = 0; i < first.TriangleCount(); ++i) {
        // A triangle is formed only when its outer box meets a target's box;
        // the targets its own box may meet are among those.
        const PoseTriangles::Triangle* a = nullptr;
        Bounds box_a;
        if (first.Formed(i)) {
            a = &first.At(i);
            box_a = PoseTriangles::Widened(a->box, widen_first);
        } else {
            if (first.ShownApartPlaced(i)) continue;
            if (!first.OuterBoxPlaced(i, box_a)) {
                a = &first.At(i);
                box_a = PoseTriangles::Widened(a->box, widen_first);
            }
        }
        if (!BoundsMayMeet(box_a, all)) continue;
        met_targets.clear();
        const HeldBox held(box_a);
        for (std::size_t gb = 0; gb < group_block_count; ++gb) {
            for (unsigned groups_met = MeetMask(held, group_blocks[gb]); groups_met != 0;
                 groups_met &= groups_met - 1) {
                const std::size_t g = gb * kSize + static_cast<unsigned>(std::countr_zero(groups_met));
                if (g >= group_count) break;
                for (unsigned met = MeetMask(held, target_blocks[g]); met != 0; met &= met - 1) {
                    const std::size_t k = g * kSize + static_cast<unsigned>(std::countr_zero(met));
                    if (k >= count) break;
                    met_targets.push_back(static_cast<std::uint32_t>(k));
                }
            }
        }
        if (met_targets.empty()) continue;
        if (a == nullptr) {
            a = &first.At(i);
            box_a = PoseTriangles::Widened(a->box, widen_first);
        }
        for (const std::uint32_t k : met_targets) {
            if (target_triangles[k] == nullptr) {
                // Formed now; its own box takes the place of the outer one.
                const PoseTriangles::Triangle& b = second.At(candidates[k]);
                target_triangles[k] = &b;
                target_reach[k] = PoseTriangles::Widened(b.box, widen_second);
                Put(target_blocks[k / kSize], k % kSize, target_reach[k]);
            }
            if (!BoundsMayMeet(box_a, target_reach[k])) continue;
            const PoseTriangles::Triangle& target = *target_triangles[k];
            // Either triangle clear of the other's plane, on one side, by
            // more than both reach off their planes (`beyond`) plus the
            // margin leaves no crossing (see above).
            if (AnyPairCrossing(a->plane, box_a, target.plane, target_reach[k],
                                1.01 * (a->beyond + target.beyond) + margin)) {
                return true;
            }
        }
    }
    return false;
}

// The owner's triangles (walk order) whose tree boxes meet the box of the
// other body's vertices (in world coordinates) in the owner's frame, widened
// for rounding.
void CandidateTriangles(const BodyState& owner, const CollisionShape& owner_shape, const BodyState& other,
                        const std::vector<Vec3>& other_world, std::vector<std::uint32_t>& found) {
    Vec3 low, high;
    for (std::size_t k = 0; k < other_world.size(); ++k) {
        const Vec3 local = owner.orientation.TransformTransposed(other_world[k] - owner.position);
        low = k == 0 ? local : ComponentMin(low, local);
        high = k == 0 ? local : ComponentMax(high, local);
    }
    const float margin = RoundingMargin(owner.position, other.position);
    low -= Vec3{margin, margin, margin};
    high += Vec3{margin, margin, margin};
    found.clear();
    WalkTriangleTree(
        owner_shape, [&](const BvhNode& node) { return NodeOverlaps(node, low, high); },
        [&](std::uint32_t t) { found.push_back(t); });
}

// The pose's triangles from the cache when there is one, else in `own`.
PoseTriangles& Posed(PoseTriangleCache* cache, PoseTriangles& own, const BodyState& state,
                     const CollisionShape& shape) {
    if (cache != nullptr) return cache->At(state, shape);
    own.Reset(state, shape);
    return own;
}

// Whether an edge of a triangle of one posed mesh crosses a triangle of the
// other, once the world boxes of the shapes meet.
//
// The answer does not depend on which body comes first: it is whether any
// pair of a triangle of A and one of B crosses, an edge of either through
// the other as FirstEdgeCrossing forms it, from the world triangles of each
// pose alone (formed the same whichever body leads) with the larger of the
// two poses' margins. Which body owns the candidates, the order of the two
// edge tests of a pair and every pair or test passed over change nothing:
// each passing over is exact (argued where it is made), so the search
// answers as trying every pair both ways would.
bool MeshesCross(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                 const CollisionShape& shape_b, PoseTriangleCache* cache_a, PoseTriangleCache* cache_b) {
    const bool a_tree = !shape_a.bvh_nodes.empty();
    const bool b_tree = !shape_b.bvh_nodes.empty();
    const bool a_owner = a_tree && (!b_tree || shape_a.triangles.size() >= shape_b.triangles.size());
    const bool b_owner = b_tree && (!a_tree || shape_a.triangles.size() < shape_b.triangles.size());
    PoseTriangles own_a, own_b;
    PoseTriangleCache::Scratch own_scratch;
    PoseTriangleCache::Scratch& scratch = cache_a != nullptr ? cache_a->ScratchLists() : own_scratch;
    PoseTriangles& posed_a = Posed(cache_a, own_a, state_a, shape_a);
    PoseTriangles& posed_b = Posed(cache_b, own_b, state_b, shape_b);
    std::vector<std::uint32_t>& candidates = scratch.candidates;
    bool cross = false;
    if (a_owner || b_owner) {
        PoseTriangles& owner = a_owner ? posed_a : posed_b;
        PoseTriangles& other = a_owner ? posed_b : posed_a;
        // Without candidates nothing can cross: the other's triangles are not formed.
        CandidateTriangles(a_owner ? state_a : state_b, a_owner ? shape_a : shape_b, a_owner ? state_b : state_a,
                           other.WorldVertices(), candidates);
        cross = AnyTrianglesCross(other, owner, candidates, scratch);
    } else {
        candidates.resize(posed_b.TriangleCount());
        for (std::uint32_t t = 0; t < candidates.size(); ++t) candidates[t] = t;
        cross = AnyTrianglesCross(posed_a, posed_b, candidates, scratch);
    }
    return cross;
}

// The second half of ShapesIntersect: the origin of the body with the
// smaller bounding radius (B's when they are equal) inside the other's mesh.
// Unlike the crossing, it depends on the order.
bool OriginHeld(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                const CollisionShape& shape_b) {
    if (shape_b.BoundingRadius() > shape_a.BoundingRadius()) {
        return OriginInsideShape(state_a.position, state_b, shape_b);
    }
    return OriginInsideShape(state_b.position, state_a, shape_a);
}

}  // namespace

bool ShapesIntersect(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b, PoseTriangleCache* cache_a, PoseTriangleCache* cache_b) {
    if (shape_a.vertices.empty() || shape_b.vertices.empty()) return false;
    if (!ShapeBoundsOverlap(state_a, shape_a, state_b, shape_b)) return false;
    if (cache_a == nullptr || cache_b == nullptr) {
        return MeshesCross(state_a, shape_a, state_b, shape_b, cache_a, cache_b) ||
               OriginHeld(state_a, shape_a, state_b, shape_b);
    }
    // The answer depends on nothing but the two poses and shapes.
    if (const bool* kept = cache_a->Answers().Recall(state_a, shape_a, state_b, shape_b)) return *kept;
    // The crossing is the same either way round: B's earlier test against A
    // may have left it, and this test leaves it for B's test against A.
    bool cross = false;
    if (const bool* kept = cache_a->Crossings().Recall(state_a, shape_a, state_b, shape_b)) {
        cross = *kept;
    } else {
        cross = MeshesCross(state_a, shape_a, state_b, shape_b, cache_a, cache_b);
        cache_b->Crossings().Remember(state_b, shape_b, state_a, shape_a, cross);
    }
    const bool answer = cross || OriginHeld(state_a, shape_a, state_b, shape_b);
    cache_a->Answers().Remember(state_a, shape_a, state_b, shape_b, answer);
    return answer;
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
                     const CollisionShape& shape_b, ContactPoint& contact, PoseTriangleCache* cache_a,
                     PoseTriangleCache* cache_b) {
    if (FindPairContact(state_a, shape_a, state_b, shape_b, contact)) return true;
    if (!ShapesIntersect(state_a, shape_a, state_b, shape_b, cache_a, cache_b)) return false;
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
