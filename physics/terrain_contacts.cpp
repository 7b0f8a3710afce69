#include "physics/terrain_contacts.h"

#include <cmath>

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

// Visits the two body-frame triangles of every cell under the body's
// bounding circle, rows outer and columns inner, until `visit` returns true.
template <typename Visit>
bool ForEachCellTriangle(const BodyState& state, const CollisionShape& shape, const Terrain& tile, Visit&& visit) {
    const CellRange range = BodyCellRange(state, shape.BoundingRadius(), tile);
    LocalCellWalk walk(state, tile, range.first_x, range.first_y);
    for (std::int64_t cy = range.first_y; cy <= range.last_y; ++cy) {
        for (std::int64_t cx = range.first_x; cx <= range.last_x; ++cx) {
            const TerrainCellPair cell = walk.Cell(cx, cy);
            const auto i = static_cast<std::uint64_t>(cx);
            const auto j = static_cast<std::uint64_t>(cy);
            if (visit(cell.first, tile.TriangleId(i, j, false))) return true;
            if (visit(cell.second, tile.TriangleId(i, j, true))) return true;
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
