/*
 * Finds the nearest point where a segment touches terrain cells or body triangles. Every candidate
 * triangle goes through a NearestHit, which turns the crossing point into a fraction along the
 * segment and replaces its hit only for a strictly smaller fraction. World::CastSegment casts the
 * terrain first, then gives each solid body its own NearestHit and keeps the body hit only when it
 * is strictly nearer. A body's triangles come from its triangle tree when its cache reports a
 * usable rotation, or otherwise from the full transformed list held in that cache. The cache must
 * be updated for the pose before its bounds or flags are read.
 */
#include "physics/segment_cast.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/tree_walk.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

// The acceptance rule shared by every candidate triangle of a cast.
class NearestHit {
public:
    // d_ is the segment direction and l_ its squared length; a zero-length segment gives l_ = 0,
    // which Empty reports so that callers return the default no-hit result before anything divides
    // by l_.
    NearestHit(const Vec3& start, const Vec3& end) : start_(start), end_(end), d_(end - start), l_(LengthSquared(d_)) {}

    bool Empty() const { return l_ <= 0.0f; }
    const SegmentHit& Result() const { return result_; }

    void Try(const TrianglePlane& tri, bool xy_only) {
        const auto p = SegmentCrossesTriangle(start_, end_, tri, xy_only);
        if (!p) return;
        // The crossing point is projected onto the direction: (p - start)·d / |d|². For example,
        // start (0,0,0), end (4,0,0) and point (1,0,0) give t = 4/16 = 0.25.
        const float t = Dot(*p - start_, d_) / l_;
        // The negated form rejects a NaN fraction as well as one outside [0, 1].
        if (!(t >= 0.0f && t <= 1.0f)) return;
        // Only a strictly smaller fraction replaces the hit, so among equal fractions the triangle
        // tried first keeps it.
        if (result_.hit && !(t < result_.fraction)) return;
        result_.hit = true;
        result_.point = *p;
        result_.fraction = t;
        // The normal is flipped when it points along the direction, so that it faces the start of
        // the segment.
        result_.normal = Dot(tri.normal, d_) > 0.0f ? Negate(tri.normal) : tri.normal;
    }

private:
    Vec3 start_;
    Vec3 end_;
    Vec3 d_;
    float l_;
    SegmentHit result_;
};

// The cell range of one axis: floor((p - origin)/size) in single precision,
// limited to the tile's cells.
std::uint64_t CastCell(float p, float origin, float size, std::uint64_t samples) {
    // For example, p = 7.5, origin 0, size 2 and samples 10 give floor(3.75) = 3, which is below
    // last = 8, so the cell is 3. A negative or NaN value gives 0, and a value at or past the
    // highest cell index gives that index.
    const float scaled = std::floor((p - origin) / size);
    const auto last = static_cast<std::uint64_t>(samples - 2);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(last)) return last;
    return static_cast<std::uint64_t>(scaled);
}

void CastTerrain(const Terrain& terrain, const Vec3& start, const Vec3& end, NearestHit& nearest) {
    const float xmin = std::min(start.x, end.x), xmax = std::max(start.x, end.x);
    const float ymin = std::min(start.y, end.y), ymax = std::max(start.y, end.y);
    // Tiles are taken in the order TilesInRect returns them, and the loop stops at the first null
    // entry. The cell ranges come from the segment's xy bounding rectangle clamped to each tile,
    // so they cover every cell under the segment's xy projection.
    for (const Terrain* tile : terrain.TilesInRect(xmin, ymin, xmax, ymax)) {
        if (tile == nullptr) break;
        const std::uint64_t i0 = CastCell(xmin, tile->origin_x, tile->dx, tile->nx);
        const std::uint64_t i1 = CastCell(xmax, tile->origin_x, tile->dx, tile->nx);
        const std::uint64_t j0 = CastCell(ymin, tile->origin_y, tile->dy, tile->ny);
        const std::uint64_t j1 = CastCell(ymax, tile->origin_y, tile->dy, tile->ny);
        for (std::uint64_t i = i0; i <= i1; ++i) {
            for (std::uint64_t j = j0; j <= j1; ++j) {
                const TerrainCellPair cell =
                    TerrainCellTriangles(*tile, static_cast<std::int64_t>(i), static_cast<std::int64_t>(j));
                // Terrain triangles are tried with the xy-only flag set, while body triangles are
                // tried without it.
                nearest.Try(cell.first, true);
                nearest.Try(cell.second, true);
            }
        }
    }
}

// The triangles of a body whose tree boxes the segment crosses, in the world,
// in ascending index order; the segment is put into the body's frame once.
std::vector<TrianglePlane> TreeCandidates(const Body& body, const Vec3& start, const Vec3& end) {
    const BodyState& state = body.state;
    const Mat3& m = state.orientation;
    // TransformTransposed undoes the orientation only for an orthonormal matrix, which is why
    // CastSegment uses this path only when the cache reports a usable rotation. In the body frame
    // the segment is a + t·e for t in [0, 1].
    const Vec3 a = m.TransformTransposed(start - state.position);
    const Vec3 b = m.TransformTransposed(end - state.position);
    const Vec3 e = b - a;
    float largest = 1.0f;
    for (const Vec3& v : {start, end, state.position}) {
        largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    }
    // Node boxes are widened by the single-precision rounding at this scale, 2^-16 of the largest
    // coordinate magnitude (at least 1). For example, coordinates up to 1000 give h ≈ 0.0153.
    const float h = 0x1p-16f * largest;
    std::vector<std::uint32_t> indices;
    WalkTriangleTree(
        body.shape,
        [&](const BvhNode& node) {
            float tmin = 0.0f, tmax = 1.0f;
            const float starts[3] = {a.x, a.y, a.z};
            const float directions[3] = {e.x, e.y, e.z};
            const float lows[3] = {node.min.x, node.min.y, node.min.z};
            const float highs[3] = {node.max.x, node.max.y, node.max.z};
            for (int k = 0; k < 3; ++k) {
                // An axis along which the segment barely moves is tested as a point against the
                // widened slab, which avoids dividing by a near-zero direction. The other axes
                // narrow [tmin, tmax] from [0, 1], and an empty interval rejects the node.
                if (std::fabs(directions[k]) < 1e-12f) {
                    if (starts[k] < lows[k] - h || starts[k] > highs[k] + h) return false;
                    continue;
                }
                const float t1 = (lows[k] - h - starts[k]) / directions[k];
                const float t2 = (highs[k] + h - starts[k]) / directions[k];
                tmin = std::max(tmin, std::min(t1, t2));
                tmax = std::min(tmax, std::max(t1, t2));
                if (tmin > tmax) return false;
            }
            return true;
        },
        [&](std::uint32_t t) { indices.push_back(t); });
    // Sorting puts the candidates in ascending triangle index whatever order the walk reaches them
    // in, which is the same order the full-list path tests.
    std::sort(indices.begin(), indices.end());
    std::vector<TrianglePlane> triangles;
    triangles.reserve(indices.size());
    for (const std::uint32_t t : indices) triangles.push_back(TransformTriangle(state, body.shape, t));
    return triangles;
}

// Whether the segment's box lies beyond the body's world bounds widened by
// the tolerance on some axis (compared in double).
bool OutsideWorldBounds(const ShapeWorldCache& cache, const Vec3& start, const Vec3& end) {
    const double tolerance = cache.probe_tolerance;
    const float lows[3] = {cache.world_min.x, cache.world_min.y, cache.world_min.z};
    const float highs[3] = {cache.world_max.x, cache.world_max.y, cache.world_max.z};
    const float s[3] = {start.x, start.y, start.z};
    const float f[3] = {end.x, end.y, end.z};
    for (int k = 0; k < 3; ++k) {
        // The float bounds are widened by the double tolerance in double arithmetic. The result is
        // true only when the segment's extent on some axis lies wholly beyond the widened bounds;
        // the body is then skipped without testing any triangle.
        if (lows[k] - tolerance > std::max(s[k], f[k])) return true;
        if (std::min(s[k], f[k]) > highs[k] + tolerance) return true;
    }
    return false;
}

}  // namespace

TrianglePlane TransformTriangle(const BodyState& state, const CollisionShape& shape, std::uint32_t i) {
    const TrianglePlane local = ShapeTriangle(shape, i);
    const Mat3& m = state.orientation;
    TrianglePlane tri{m.Transform(local.p0) + state.position,
                      m.Transform(local.p1) + state.position,
                      m.Transform(local.p2) + state.position,
                      NormalizeOrKeep(m.Transform(local.normal)),
                      i,
                      0.0f,
                      true};
    // The offset is formed in double from the float normal and p0, then rounded to float once.
    tri.offset = static_cast<float>(-(static_cast<double>(tri.normal.x) * tri.p0.x +
                                      static_cast<double>(tri.normal.y) * tri.p0.y +
                                      static_cast<double>(tri.normal.z) * tri.p0.z));
    return tri;
}

SegmentHit CastSegmentAgainstMesh(const Vec3& start, const Vec3& end, const BodyState& state,
                                  const CollisionShape& shape, std::uint64_t body_id) {
    NearestHit nearest(start, end);
    if (nearest.Empty()) return nearest.Result();
    // Every triangle is tested in index order, without using a tree or a cache.
    for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) nearest.Try(TransformTriangle(state, shape, i), false);
    SegmentHit hit = nearest.Result();
    // The body id is set only on a hit, so a miss equals a default SegmentHit.
    if (hit.hit) hit.body = body_id;
    return hit;
}

SegmentHit World::CastSegment(const Vec3& start, const Vec3& end, std::uint64_t skip_id, std::uint64_t second_skip_id,
                              std::optional<std::int32_t> excluded_unit_kind) {
    NearestHit overall(start, end);
    if (overall.Empty()) return overall.Result();
    // Terrain hits go into overall first, so a body must be strictly nearer to replace one.
    if (terrain_.IsValid()) CastTerrain(terrain_, start, end, overall);
    SegmentHit result = overall.Result();
    for (auto& [id, body] : bodies_) {
        if (id == skip_id || id == second_skip_id || !body->solid) continue;
        if (excluded_unit_kind && body->state.unit_kind == *excluded_unit_kind) continue;
        ShapeWorldCache& cache = body->shape_cache;
        // Update has to run first: proper_rotation, the world bounds and the built flags are valid
        // only for the pose it last saw.
        cache.Update(body->state);
        // The bounds rejection is used only when the rotation was accepted; otherwise the world
        // bounds are left from an earlier pose.
        if (cache.proper_rotation && OutsideWorldBounds(cache, start, end)) continue;
        std::vector<TrianglePlane> from_tree;
        const std::vector<TrianglePlane>* candidates = &from_tree;
        // The tree path needs tree nodes and an accepted rotation. Otherwise the whole transformed
        // triangle list is used, rebuilt only after Update has cleared segment_triangles_built for
        // a new pose.
        if (!body->shape.bvh_nodes.empty() && cache.proper_rotation) {
            from_tree = TreeCandidates(*body, start, end);
        } else {
            if (!cache.segment_triangles_built) {
                cache.segment_triangles.clear();
                for (std::uint32_t i = 0; i < body->shape.triangles.size(); ++i) {
                    cache.segment_triangles.push_back(TransformTriangle(body->state, body->shape, i));
                }
                cache.segment_triangles_built = true;
            }
            candidates = &cache.segment_triangles;
        }
        NearestHit own(start, end);
        for (const TrianglePlane& tri : *candidates) own.Try(tri, false);
        const SegmentHit& hit = own.Result();
        // A strictly smaller fraction is required, so with equal fractions the terrain or an
        // earlier body in the iteration order keeps the hit.
        if (hit.hit && (!result.hit || result.fraction > hit.fraction)) {
            result = hit;
            result.body = id;
        }
    }
    return result;
}

}  // namespace quarrix::physics
