/*
 * Finds contacts for a body that travelled far in one sweep by combining two tests. The first is
 * an oriented box for the body at its end pose, checked edge by edge against terrain-cell
 * triangles or a BSP tree's triangles. The second is the segment the body's origin moved along,
 * cast through the BSP tree or walked across the terrain grid. Box tests run in the obstacle's
 * frame, or relative to the body's centre for the terrain, and results are converted back to the
 * world. Each test returns at its first crossing.
 */
#include "physics/fast_move_contacts.h"

#include <cmath>

#include "physics/scalar_math.h"
#include "physics/terrain_contacts.h"
#include "physics/tree_walk.h"

namespace quarrix::physics {
namespace {

// Corner k is centre + s0·e0 + s1·e1 + s2·e2 with the signs of row k.
constexpr int kCornerSigns[8][3] = {{-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1},
                                    {+1, +1, -1}, {+1, -1, -1}, {+1, -1, +1}, {+1, +1, +1}};
// Face k's offset is taken from this corner, so it must lie on face k: face 0 (+a0) uses corner 7
// (+,+,+), and face 1 (−a0) uses corner 1 (−,−,−).
constexpr int kFaceCorner[6] = {7, 1, 0, 5, 2, 4};  // a corner in each face's plane
// Each face's corners, counter-clockwise seen from outside.
constexpr int kFaceLoops[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {0, 4, 5, 1}};
struct BoxEdge {
    int a, b, face;  // corners, and the face reported when the edge crosses
};
// Each of the twelve box edges appears once as a corner pair.
constexpr BoxEdge kBoxEdges[12] = {{3, 0, 2}, {6, 5, 0}, {2, 1, 1}, {7, 4, 2}, {0, 4, 1}, {2, 6, 3},
                                   {3, 7, 4}, {1, 5, 3}, {0, 1, 5}, {7, 6, 0}, {3, 2, 4}, {4, 5, 5}};

Vec3 Signed(const Vec3& v, int sign) {
    return sign < 0 ? Negate(v) : v;
}

// Column k, narrowed to float; Columns supplies these three as a box's axes.
Vec3 Column(const Mat3& m, int k) {
    if (k == 0) return {static_cast<float>(m.m00), static_cast<float>(m.m10), static_cast<float>(m.m20)};
    if (k == 1) return {static_cast<float>(m.m01), static_cast<float>(m.m11), static_cast<float>(m.m21)};
    return {static_cast<float>(m.m02), static_cast<float>(m.m12), static_cast<float>(m.m22)};
}

std::array<Vec3, 3> Columns(const Mat3& m) {
    return {Column(m, 0), Column(m, 1), Column(m, 2)};
}

// Positive outside face k and negative inside; with unit axes this is the distance to the face's
// plane.
float FaceDistance(const OrientedBox& box, int face, const Vec3& p) {
    return Dot(box.face_normals[static_cast<std::size_t>(face)], p) + box.face_offsets[static_cast<std::size_t>(face)];
}

// Whether P, a point of face k's plane, lies within the face.
bool InsideFace(const OrientedBox& box, int face, const Vec3& p) {
    const Vec3& n = box.face_normals[static_cast<std::size_t>(face)];
    for (int i = 0; i < 4; ++i) {
        const Vec3& c = box.corners[static_cast<std::size_t>(kFaceLoops[face][i])];
        const Vec3& next = box.corners[static_cast<std::size_t>(kFaceLoops[face][(i + 1) % 4])];
        // P is inside when it lies to the left of every edge walked counter-clockwise from
        // outside, that is, when this product has no sign bit. A point on an edge giving +0 counts
        // as inside, and −0 counts as outside.
        if (std::signbit(Dot(n, Cross(next - c, p - c)))) return false;
    }
    return true;
}

// One radius ahead of the end along the travel; the hit point itself when the
// travel is 0.001 or shorter.
Vec3 AheadOfEnd(const Vec3& start, const Vec3& end, float radius, const Vec3& hit_point) {
    const Vec3 travel = end - start;
    const float length = Length(travel);
    // The negated test also sends a NaN length to the hit point.
    if (!(length > 0.001f)) return hit_point;
    return end + travel * (radius / length);
}

}  // namespace

OrientedBox::OrientedBox(const Vec3& centre, const std::array<Vec3, 3>& axes, const Vec3& half_extents) {
    half_axes = {axes[0] * half_extents.x, axes[1] * half_extents.y, axes[2] * half_extents.z};
    for (int k = 0; k < 8; ++k) {
        const int* s = kCornerSigns[k];
        corners[static_cast<std::size_t>(k)] =
            centre + Signed(half_axes[0], s[0]) + Signed(half_axes[1], s[1]) + Signed(half_axes[2], s[2]);
    }
    // Faces come in +/− pairs per axis, so face 2k has axis k and face 2k+1 its negation; Axes()
    // reads the unit axes back from faces 0, 2 and 4.
    face_normals = {axes[0], Negate(axes[0]), axes[1], Negate(axes[1]), axes[2], Negate(axes[2])};
    for (int f = 0; f < 6; ++f) {
        // Setting offset to −n·corner puts the face's corner on its plane. Example: centre at the
        // origin, identity axes and half extents 1 give face 0 n = (1,0,0), corner 7 = (1,1,1) and
        // offset −1, so p = (2,0,0) gives 1, outside.
        face_offsets[static_cast<std::size_t>(f)] =
            -Dot(face_normals[static_cast<std::size_t>(f)], corners[static_cast<std::size_t>(kFaceCorner[f])]);
    }
}

std::uint32_t OrientedBox::Classify(const Vec3& p) const {
    std::uint32_t mask = 0;
    for (int f = 0; f < 6; ++f) {
        // A bit stays clear only for a strictly negative distance, so a mask of 0 means p is
        // strictly inside all six planes; BoxBspContact reads 0 as a contained vertex.
        if (!std::signbit(FaceDistance(*this, f, p))) mask |= 1u << f;
    }
    return mask;
}

bool BoxTriangleCrossing(const OrientedBox& box, const TrianglePlane& triangle, float plane_offset, Vec3& point,
                         int& face, std::array<std::uint32_t, 3>& vertex_masks) {
    // The plane takes the caller's offset in place of the triangle's, so the corner distances
    // below use it.
    TrianglePlane plane = triangle;
    plane.offset = plane_offset;
    plane.has_offset = true;
    float distance[8];
    for (int k = 0; k < 8; ++k) distance[k] = SignedDistance(plane, box.corners[static_cast<std::size_t>(k)]);
    for (const BoxEdge& edge : kBoxEdges) {
        const float fa = distance[edge.a];
        const float fb = distance[edge.b];
        // An edge crosses the plane when its corners' distances differ in sign bit; a corner
        // exactly on the plane counts by the sign of its zero.
        if (!SignBitsDiffer(fa, fb)) continue;
        const Vec3& ca = box.corners[static_cast<std::size_t>(edge.a)];
        const Vec3& cb = box.corners[static_cast<std::size_t>(edge.b)];
        // This interpolates to where the distance is zero. Example: fa = 1 and fb = −3 give a
        // quarter of the way from corner a to corner b.
        const Vec3 p = ca + (cb - ca) * (fa / (fa - fb));
        // The first crossing edge in table order whose point lies inside the triangle wins.
        if (PointInTriangle(p, plane)) {
            point = p;
            face = edge.face;
            return true;
        }
    }
    // This phase is reached only when no box edge pierces the triangle, so vertex_masks is written
    // on every false return.
    const Vec3 vertices[3] = {plane.p0, plane.p1, plane.p2};
    for (int k = 0; k < 3; ++k) vertex_masks[static_cast<std::size_t>(k)] = box.Classify(vertices[k]);
    constexpr int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& edge : kEdges) {
        const std::uint32_t changed =
            vertex_masks[static_cast<std::size_t>(edge[0])] ^ vertex_masks[static_cast<std::size_t>(edge[1])];
        const Vec3& start = vertices[edge[0]];
        const Vec3& end = vertices[edge[1]];
        for (int f = 0; f < 6; ++f) {
            // A bit that differs between the edge's ends means the edge passes through that face's
            // plane, so the interpolated point lies on it; InsideFace then checks that it lies
            // within the face.
            if ((changed & (1u << f)) == 0) continue;
            const float g = FaceDistance(box, f, start);
            const float h = FaceDistance(box, f, end);
            const Vec3 p = start + (end - start) * (g / (g - h));
            if (InsideFace(box, f, p)) {
                point = p;
                face = f;
                return true;
            }
        }
    }
    return false;
}

bool TriangleBoxContact(const OrientedBox& box, const std::array<Vec3, 3>& box_axes, const Vec3& p0, const Vec3& p1,
                        const Vec3& p2, Vec3& point, Vec3& normal) {
    // N is unnormalised here, and the box is centred on the origin, so d is the plane's value at
    // the box centre.
    Vec3 n = Cross(p1 - p0, p2 - p1);
    const float d = -Dot(n, p1);
    Vec3 reach[3];
    for (int k = 0; k < 3; ++k) {
        // For each axis this picks the half axis whose share of n·x has the sign opposite to d, so
        // corner is the box corner reaching furthest across the plane from the centre's side.
        const bool away = std::signbit(Dot(n, box_axes[static_cast<std::size_t>(k)])) == std::signbit(d);
        reach[k] = Signed(box.half_axes[static_cast<std::size_t>(k)], away ? -1 : 1);
    }
    const Vec3 corner = reach[0] + reach[1] + reach[2];
    // If even that corner keeps d's sign, every corner does.
    if (std::signbit(Dot(n, corner) + d) == std::signbit(d)) return false;  // wholly on one side
    n = NormalizeOrKeep(n);
    // The offset is recomputed after normalising so that it matches the unit normal.
    const float offset = -Dot(n, p1);
    const TrianglePlane triangle{p0, p1, p2, n, 0, offset, true};
    int face = 0;
    std::array<std::uint32_t, 3> masks{};
    if (!BoxTriangleCrossing(box, triangle, offset, point, face, masks)) return false;
    normal = n;
    return true;
}

bool BoxTileContact(const OrientedBox& box, const Vec3& centre, const Terrain& tile, float xmin, float ymin, float xmax,
                    float ymax, ContactPoint& contact) {
    if (!tile.IsValid()) return false;
    const TerrainCell low = tile.CellAt(xmin, ymin);
    const TerrainCell high = tile.CellAt(xmax, ymax);
    const std::array<Vec3, 3> axes = box.Axes();
    // If high is below low in either index, no cells are visited.
    for (std::uint64_t cy = low.j; cy <= high.j; ++cy) {
        for (std::uint64_t cx = low.i; cx <= high.i; ++cx) {
            // The corners relative to the centre.
            const TerrainCellCorners c = CellCorners(tile, cx, cy);
            const Vec3 p00 = c.c00 - centre, p10 = c.c10 - centre, p01 = c.c01 - centre, p11 = c.c11 - centre;
            // Cells split along alternating diagonals: even cells along c00–c11 and odd cells
            // along c01–c10.
            const bool even = (cx + cy) % 2 == 0;
            const Vec3 triangles[2][3] = {{p01, p00, even ? p11 : p10},
                                          {even ? p00 : p10, even ? p10 : p11, even ? p11 : p01}};
            for (int t = 0; t < 2; ++t) {
                Vec3 point, normal;
                if (!TriangleBoxContact(box, axes, triangles[t][0], triangles[t][1], triangles[t][2], point, normal)) {
                    continue;
                }
                // The crossing was found relative to the centre, so the centre is added back;
                // normal_first faces opposite the terrain normal.
                contact.point = centre + point;
                contact.normal = normal;
                contact.normal_alt = normal;
                contact.normal_first = Negate(normal);
                contact.feature_first = -1;
                contact.feature_second = static_cast<std::int32_t>(tile.TriangleId(cx, cy, t == 1));
                return true;
            }
        }
    }
    return false;
}

bool BoxBspContact(BoxBspQuery& query, std::int32_t node, Vec3& point, int& face, Vec3& normal, std::int32_t depth) {
    const CollisionShape& shape = *query.shape;
    const auto count = static_cast<std::int64_t>(shape.bsp_nodes.size());
    // A negative or out-of-range child ends that branch, as does the depth limit, which bounds the
    // recursion even for a malformed tree.
    if (node < 0 || node >= count || depth >= BspDepthLimit(shape.bsp_nodes.size())) return false;
    const BspNode& n = shape.bsp_nodes[static_cast<std::size_t>(node)];
    if (BspNodeHasPlane(shape, node)) {
        const TrianglePlane plane = BspNodePlane(shape, node);
        for (const std::uint32_t t : n.triangles) {
            if (!ValidTriangle(shape, t)) continue;
            TrianglePlane triangle = ShapeTriangle(shape, t);
            // The triangle uses the node's plane normal and offset rather than its own.
            triangle.normal = plane.normal;
            triangle.offset = plane.offset;
            std::array<std::uint32_t, 3> masks{};
            if (BoxTriangleCrossing(query.box, triangle, plane.offset, point, face, masks)) {
                normal = plane.normal;
                return true;
            }
            // The masks are written whenever the crossing fails. This keeps the first vertex of
            // this triangle that lies strictly inside the box, and a later triangle's vertex
            // overwrites it.
            if (masks[0] == 0) {
                query.contained_vertex = triangle.p0;
            } else if (masks[1] == 0) {
                query.contained_vertex = triangle.p1;
            } else if (masks[2] == 0) {
                query.contained_vertex = triangle.p2;
            }
        }
    }
    // Short-circuiting searches the back subtree first and the front one only when the back finds
    // no crossing; contained_vertex keeps accumulating across both.
    return BoxBspContact(query, n.back, point, face, normal, depth + 1) ||
           BoxBspContact(query, n.front, point, face, normal, depth + 1);
}

bool SegmentBspHit(const CollisionShape& shape, std::int32_t node, const Vec3& p, const Vec3& q, Vec3& point,
                   Vec3& normal, std::int32_t depth) {
    const auto count = static_cast<std::int64_t>(shape.bsp_nodes.size());
    // Each iteration follows one child without recursing, so the step count, bounded by the node
    // count, ends a walk that cycles; depth counts only the recursive calls into near subtrees.
    for (std::int64_t steps = 0; steps < count; ++steps) {
        // A node without a plane ends this branch as a miss.
        if (node < 0 || node >= count || depth > BspDepthLimit(shape.bsp_nodes.size()) ||
            !BspNodeHasPlane(shape, node)) {
            return false;
        }
        const BspNode& n = shape.bsp_nodes[static_cast<std::size_t>(node)];
        const TrianglePlane plane = BspNodePlane(shape, node);
        const float e = SignedDistance(plane, p);
        const float f = SignedDistance(plane, q);
        // The near child is the side p lies on, the back when p's distance has a sign bit.
        const std::int32_t near = std::signbit(e) ? n.back : n.front;
        const std::int32_t far = std::signbit(e) ? n.front : n.back;
        // With both ends on one side, only the near subtree can hold a hit.
        if (!SignBitsDiffer(e, f)) {
            node = near;
            continue;
        }
        const Vec3 x = p + (q - p) * (e / (e - f));
        // The part of the segment before x lies in the near subtree, so a hit there is taken
        // before any at x; this node's triangles are tested at x next, and the far subtree last.
        if (SegmentBspHit(shape, near, p, q, point, normal, depth + 1)) return true;
        for (const std::uint32_t t : n.triangles) {
            if (!ValidTriangle(shape, t)) continue;
            TrianglePlane triangle = ShapeTriangle(shape, t);
            triangle.normal = plane.normal;
            if (PointInTriangle(x, triangle)) {
                point = x;
                normal = plane.normal;
                return true;
            }
        }
        node = far;
    }
    return false;
}

bool SegmentShapeHit(const BodyState& state, const CollisionShape& shape, const Vec3& start, const Vec3& end,
                     Vec3& point, Vec3& normal) {
    if (shape.bsp_nodes.empty()) return false;
    const Mat3& m = state.orientation;
    Vec3 local_point, local_normal;
    // The segment goes into the shape's frame through the transposed orientation, and the results
    // come back through the orientation itself; the normal is only rotated.
    if (!SegmentBspHit(shape, 0, m.TransformTransposed(start - state.position),
                       m.TransformTransposed(end - state.position), local_point, local_normal, 0)) {
        return false;
    }
    point = m.Transform(local_point) + state.position;
    normal = m.Transform(local_normal);
    return true;
}

bool SegmentCellHit(const Terrain& tile, const Vec3& start, const Vec3& end, std::int64_t cx, std::int64_t cy,
                    SegmentTerrainHit& hit) {
    const auto i = static_cast<std::uint64_t>(cx);
    const auto j = static_cast<std::uint64_t>(cy);
    const auto [c00, c10, c01, c11] = CellCorners(tile, i, j);
    const bool even = (i + j) % 2 == 0;
    // These are the same diagonals as in BoxTileContact, even cells along c00–c11 and odd along
    // c01–c10, with a different vertex order.
    const Vec3 triangles[2][3] = {{even ? c11 : c01, even ? c01 : c00, even ? c00 : c10},
                                  {even ? c00 : c10, even ? c10 : c11, even ? c11 : c01}};
    // As a vertex of each triangle it lies on either triangle's plane, so it fixes d for both.
    const Vec3& shared = even ? c00 : c10;  // the corner both triangles hold
    const Vec3 travel = end - start;
    for (int t = 0; t < 2; ++t) {
        const Vec3& p0 = triangles[t][0];
        const Vec3& p1 = triangles[t][1];
        const Vec3& p2 = triangles[t][2];
        // n = (p2 - p1) × (p0 - p1) in double, normalised, turned up.
        const double ux = static_cast<double>(p2.x) - p1.x, uy = static_cast<double>(p2.y) - p1.y,
                     uz = static_cast<double>(p2.z) - p1.z;
        const double vx = static_cast<double>(p0.x) - p1.x, vy = static_cast<double>(p0.y) - p1.y,
                     vz = static_cast<double>(p0.z) - p1.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = Sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0.0) nx /= length, ny /= length, nz /= length;
        // The normal is flipped so that nz ≥ 0. A degenerate triangle leaves n zero and the
        // denominator 0, so it is skipped below.
        if (nz < 0.0) nx = -nx, ny = -ny, nz = -nz;
        const auto denominator = static_cast<float>(nx * travel.x + ny * travel.y + nz * travel.z);
        // A segment parallel to the plane has no single crossing.
        if (std::fabs(denominator) < 1e-14) continue;
        const double d = -(nx * shared.x + ny * shared.y + nz * shared.z);
        // Along is the segment parameter of the plane crossing. Example: plane z = 0, start z = 2
        // and end z = −2 give along = −2 / −4 = 0.5.
        const double along = -((nx * start.x + ny * start.y + nz * start.z) + d) / denominator;
        if (!(along >= 0.0 && along <= 1.0)) continue;
        const Vec3 p{static_cast<float>(start.x + along * travel.x), static_cast<float>(start.y + along * travel.y),
                     static_cast<float>(start.z + along * travel.z)};
        const TrianglePlane triangle{p0, p1, p2, {}, static_cast<std::uint32_t>(t), 0.0f, false};
        // Of the two triangles, the first that passes the containment test wins, not the one
        // nearer along the segment.
        if (!PointInTriangleXY(p, triangle)) continue;
        hit.point = p;
        hit.normal = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)};
        hit.cell_x = cx;
        hit.cell_y = cy;
        hit.triangle_in_cell = t;
        hit.triangle_id = tile.TriangleId(i, j, t == 1);
        return true;
    }
    return false;
}

bool SegmentTileHit(const Vec3& start, const Vec3& end, const Terrain& tile, SegmentTerrainHit& hit) {
    if (!tile.IsValid()) return false;
    const TerrainCell first = tile.CellAt(start.x, start.y);
    const TerrainCell last = tile.CellAt(end.x, end.y);
    auto column = static_cast<std::int64_t>(first.i);
    auto row = static_cast<std::int64_t>(first.j);
    const auto end_column = static_cast<std::int64_t>(last.i);
    const auto end_row = static_cast<std::int64_t>(last.j);
    // The start cell is tested before any stepping.
    if (SegmentCellHit(tile, start, end, column, row, hit)) return true;
    // These are the directions toward the end cell. When the indices are already equal the step is
    // −1, and the walk returns before stepping that way.
    const int column_step = column >= end_column ? -1 : 1;
    const int row_step = row >= end_row ? -1 : 1;
    // The cell corner ahead of the walk.
    float x = tile.origin_x + static_cast<float>(column) * tile.dx;
    float y = tile.origin_y + static_cast<float>(row) * tile.dy;
    // When moving up a column or row, the corner ahead is on the cell's far border, one dx or dy
    // further on.
    if (column_step > 0) x += tile.dx;
    if (row_step > 0) y += tile.dy;
    // F(x, y) is zero on the segment's line; its sign says which cell border
    // the line leaves through.
    const float sx = start.x - end.x;
    const float sy = end.y - start.y;
    const float on_line = start.y * sx + start.x * sy;
    const bool same_way = column_step == row_step;
    while (true) {
        // F's sign at the corner ahead says whether the line passes that corner on the column side
        // or the row side, and the test flips with the direction signs. Example: unit cells from
        // origin 0 and a segment (0.5,0.5)–(2.5,0.5) give sx = −2, sy = 0, on_line = −1 and f = 1
        // at every corner. The steps differ in sign, so the walk steps x through columns 1 and 2
        // and stops at 2.
        const float f = sx * y + sy * x - on_line;
        const bool step_x = same_way ? f <= 0.0f : f > 0.0f;
        if (step_x) {
            // Being asked to step past the end cell's index ends the walk as a miss.
            if (column == end_column) return false;
            column += column_step;
            x += column_step > 0 ? tile.dx : -tile.dx;
        } else {
            if (row == end_row) return false;
            row += row_step;
            y += row_step > 0 ? tile.dy : -tile.dy;
        }
        if (SegmentCellHit(tile, start, end, column, row, hit)) return true;
    }
}

bool SweptMeshContact(const BodyState& resting_state, const CollisionShape& resting_shape, float resting_radius,
                      const BodyState& moving_end_state, const CollisionShape& moving_shape, float moving_radius,
                      const Vec3& moving_start_position, SweptContact& result) {
    const Vec3& end = moving_end_state.position;
    const Mat3& m = resting_state.orientation;
    const float reach = resting_radius + moving_radius;
    // No sign bit on reach² − distance² means the bounding spheres touch or overlap at the end
    // pose.
    if (!std::signbit(reach * reach - LengthSquared(end - resting_state.position))) {
        // The moving box is built in the resting body's frame: its centre through the transposed
        // orientation, its axes from the relative rotation, and its half extents from the moving
        // shape.
        BoxBspQuery query{
            &resting_shape,
            OrientedBox(m.TransformTransposed(end - resting_state.position),
                        Columns(RelativeRotation(m, moving_end_state.orientation)), ShapeHalfExtents(moving_shape)),
            std::nullopt};
        Vec3 point, normal;
        int face = 0;
        if (BoxBspContact(query, 0, point, face, normal, 0)) {
            // Both normals and the point go back to the world through the resting orientation.
            result.first = m.Transform(normal);
            result.second = m.Transform(query.box.face_normals[static_cast<std::size_t>(face)]);
            result.point = m.Transform(point) + resting_state.position;
            return true;
        }
        if (query.contained_vertex) {
            // With no crossing, the travel direction stands in as the moving body's normal and its
            // negation as the obstacle's.
            result.second = NormalizeOrKeep(moving_end_state.velocity);
            result.first = Negate(result.second);
            // Kept as the server has it: the transposed matrix, where every
            // other conversion here uses the resting body's matrix itself.
            result.point = m.TransformTransposed(*query.contained_vertex) + resting_state.position;
            return true;
        }
    }
    Vec3 point, normal;
    // This is reached when the spheres do not overlap, or when the box search finds neither a
    // crossing nor a contained vertex.
    if (!SegmentShapeHit(resting_state, resting_shape, moving_start_position, end, point, normal)) return false;
    result.first = normal;
    result.second = Negate(normal);
    // The hit point is used only when the travel is 0.001 or shorter; otherwise the point lies one
    // moving radius past the end.
    result.point = AheadOfEnd(moving_start_position, end, moving_radius, point);
    return true;
}

bool SweptTerrainContact(const BodyState& end_state, const Vec3& start_position, const CollisionShape& shape,
                         const Terrain& terrain, ContactPoint& contact) {
    const float r = shape.BoundingRadius();
    const Vec3& end = end_state.position;
    // The box is built around the origin, and BoxTileContact takes terrain vertices relative to
    // end, which places the body's centre there.
    const OrientedBox box({}, Columns(end_state.orientation), ShapeHalfExtents(shape));
    // The rectangle covers the bounding sphere's extent in x and y around the end position.
    const float xmin = end.x - r, ymin = end.y - r, xmax = end.x + r, ymax = end.y + r;
    for (const Terrain* tile : terrain.TilesInRect(xmin, ymin, xmax, ymax)) {
        // A null entry ends the tile list.
        if (tile == nullptr) break;
        ContactPoint found;
        if (BoxTileContact(box, end, *tile, xmin, ymin, xmax, ymax, found)) {
            SetSingleContact(contact, found);
            return true;
        }
    }
    SegmentTerrainHit hit;
    bool found = false;
    // With no tile list, the terrain itself is walked as one tile.
    if (terrain.tiles.empty()) {
        found = SegmentTileHit(start_position, end, terrain, hit);
    } else {
        const TileCoordinate from = terrain.TileCoord(start_position.x, start_position.y);
        const TileCoordinate to = terrain.TileCoord(end.x, end.y);
        const int row_step = to.row >= from.row ? 1 : -1;
        const int column_step = to.column >= from.column ? 1 : -1;
        // Tiles go row by row over the rectangle spanned by the start and end tiles, each row
        // restarting at the start column; each loop stops after its end index or on the first hit.
        for (int row = from.row; !found; row += row_step) {
            for (int column = from.column; !found; column += column_step) {
                found = SegmentTileHit(start_position, end, terrain.TileAt(column, row), hit);
                if (column == to.column) break;
            }
            if (row == to.row) break;
        }
    }
    if (!found) return false;
    ContactPoint c;
    c.point = AheadOfEnd(start_position, end, r, hit.point);
    c.normal = hit.normal;
    c.normal_alt = hit.normal;
    c.normal_first = Negate(hit.normal);
    c.feature_first = -1;
    c.feature_second = static_cast<std::int32_t>(hit.triangle_id);
    SetSingleContact(contact, c);
    return true;
}

}  // namespace quarrix::physics
