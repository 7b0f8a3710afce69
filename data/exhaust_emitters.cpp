/*
 * Places exhaust emitters on the five vehicle shapes by mapping fixed texel spots of named
 * textures back onto the primary mesh. BuildExhaustEmitters passes each face whose texture matches
 * a spot to SearchFace. SearchFace solves for the spot's barycentric place in the face's texture
 * coordinates and carries it into model space. EmitterCache keeps each result under its requested
 * name, so the search runs once per name. Its returned references stay valid as later names are
 * added, because inserting into a std::map does not move existing elements.
 */
#include "data/exhaust_emitters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "data/shape_library.h"

namespace quarrix::client::assets {

namespace {

// A spot on a texture: u, v and the two sizes in texels of a 128 x 128
// texture, the rotation in degrees.
struct EmitterSpot {
    std::string_view texture;
    float u, v, size_a, size_b, rotation;
};

// Several spots share a texture, so one face can yield several emitters, but at most one per spot.
constexpr std::array<EmitterSpot, 14> kEmitterSpots{{
    {"qvblu_exhast", 34, 57, 11, 20, 35},
    {"qvblu_exhast", 94, 57, 11, 20, -35},
    {"qvblu_exhast", 64, 105, 19, 10, 0},
    {"qvblu_wingbottommid", 73, 53, 5, 6, 0},
    {"qvblu_wingbottommid", 92, 45, 5, 6, 0},
    {"qvblu_wingbottommid", 111, 39, 5, 6, 0},
    {"qvrt_backpart", 100, 44, 20, 21, 0},
    {"qvrt_sides", 24, 22, 14, 4, 0},
    {"qvrt_sides", 60, 22, 13, 4, 0},
    {"qvrt_sides", 98, 22, 14, 4, 0},
    {"SC2wingbtmback", 110, 63, 12, 42, 0},
    {"SC2wingbtmback", 31, 80, 12, 10, 0},
    {"SC1jets", 64, 41, 36, 17, 0},
    {"blb2", 31, 64, 16, 35, 0},
}};

constexpr std::array<std::string_view, 5> kVehicleShapes{"tank_1", "tank_2", "scout_1", "scout_2", "bomber"};

Vec3f operator+(Vec3f a, Vec3f b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3f operator-(Vec3f a, Vec3f b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3f operator*(Vec3f a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec3f operator/(Vec3f a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}
Vec3f Cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3f a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Looks for the spot on one face, triangle by triangle; at most one emitter.
void SearchFace(const ShapeMesh& mesh, const ShapeFace& face, const EmitterSpot& spot,
                std::vector<ExhaustEmitter>& emitters) {
    // Spot coordinates are in texels of a 128-wide texture, and the corners' u and v are in 0..1;
    // u = 64 becomes su = 0.5.
    const float su = spot.u / 128.0f;
    const float sv = spot.v / 128.0f;
    if (face.corners.size() < 3) return;
    const ShapeCorner& a = face.corners[0];
    // Fans the polygon from corner 0, so a quad is searched as triangles (0,1,2) and (0,2,3).
    for (std::size_t i = 1; i + 1 < face.corners.size(); ++i) {
        const ShapeCorner& b = face.corners[i];
        const ShapeCorner& c = face.corners[i + 1];
        if (a.vertex_index >= mesh.vertices.size() || b.vertex_index >= mesh.vertices.size() ||
            c.vertex_index >= mesh.vertices.size()) {
            // A bad vertex index abandons the whole face, not just this triangle.
            return;
        }
        const float du1 = b.u - a.u, dv1 = b.v - a.v;
        const float du2 = c.u - a.u, dv2 = c.v - a.v;
        // det is twice the signed area of the triangle in texture space. Near zero, the UV mapping
        // cannot be inverted, so the triangle is skipped.
        const float det = dv2 * du1 - du2 * dv1;
        if (std::fabs(det) < 0.000001f) continue;

        // The spot's barycentric place in texture space.
        const float da = su - a.u, db = sv - a.v;
        // Cramer's rule on da = s*du1 + t*du2 and db = s*dv1 + t*dv2.
        const float s = (da * dv2 - db * du2) / det;
        const float t = (db * du1 - da * dv1) / det;
        // The small tolerances let a spot lying exactly on a shared edge still match.
        if (!(s >= -0.0001f && t >= -0.0001f && s + t <= 1.0001f)) continue;

        const Vec3f pa = mesh.vertices[a.vertex_index];
        const Vec3f e1 = mesh.vertices[b.vertex_index] - pa;
        const Vec3f e2 = mesh.vertices[c.vertex_index] - pa;
        Vec3f normal = Cross(e1, e2);
        const float length = Length(normal);
        if (length < 0.000001f) continue;

        const Vec3f position = pa + e1 * s + e2 * t;
        if (!(position.x < -1.0f)) continue;  // the rear of the vehicle only
        // Normalises the normal and points it toward negative x whatever the triangle's winding.
        normal = normal * (normal.x > 0 ? -1.0f / length : 1.0f / length);
        // Keeps only faces that look backward by at least 0.15 of their normal; sideways-facing or
        // forward-facing triangles are skipped.
        if (!(normal.x <= -0.15f)) continue;

        // A spot on an edge shared with another triangle or face is found twice. A hit within
        // 0.025 of an earlier emitter is therefore dropped, and the face search ends.
        for (const ExhaustEmitter& earlier : emitters) {
            if (Length(earlier.position - position) < 0.025f) return;
        }
        // The inverse of the UV mapping: the model-space step per unit of u and per unit of v.
        // This lets a texel-sized extent be turned into lengths on the face.
        const Vec3f alongU = (e1 * dv2 - e2 * dv1) / det;
        const Vec3f alongV = (e2 * du1 - e1 * du2) / det;
        // Degrees to radians.
        const float angle = spot.rotation * 0.017453292f;
        const float sine = std::sin(angle), cosine = std::cos(angle);
        ExhaustEmitter emitter;
        emitter.position = position;
        emitter.normal = normal;
        // Rotates the texture axes by the spot's angle. Dividing by 128 turns the texel sizes into
        // texture units before they are scaled into model space.
        emitter.axis_a = (alongV * sine + alongU * cosine) * spot.size_a / 128.0f;
        emitter.axis_b = (alongV * cosine - alongU * sine) * spot.size_b / 128.0f;
        emitter.size = std::min(Length(emitter.axis_b), Length(emitter.axis_a));
        emitters.push_back(emitter);
        return;
    }
}

}  // namespace

std::vector<ExhaustEmitter> BuildExhaustEmitters(const Shape& shape) {
    std::vector<ExhaustEmitter> emitters;
    // Matches on the shape's own name, not the name the cache was asked for.
    if (std::find(kVehicleShapes.begin(), kVehicleShapes.end(), shape.name) == kVehicleShapes.end()) return emitters;
    for (const ShapeFace& face : shape.primary_mesh.faces) {
        if (face.texture_index >= shape.texture_names.size()) continue;
        std::string_view texture = shape.texture_names[face.texture_index];
        // "@bomber/red/x" matches the spots of x.
        if (const std::size_t slash = texture.rfind('/'); slash != texture.npos) texture.remove_prefix(slash + 1);
        for (const EmitterSpot& spot : kEmitterSpots) {
            if (spot.texture == texture) SearchFace(shape.primary_mesh, face, spot, emitters);
        }
    }
    return emitters;
}

const std::vector<ExhaustEmitter>& EmitterCache::Get(ShapeLibrary& shapes, std::string_view name,
                                                     const Palette& palette, BitmapLibrary& bitmaps) {
    // An empty list is cached too, so shapes without emitters are not searched again.
    if (const auto found = emitters_.find(name); found != emitters_.end()) return found->second;
    std::vector<ExhaustEmitter> emitters = BuildExhaustEmitters(shapes.Get(name, palette, bitmaps));
    // std::less<> lets the string_view lookup above run without building a std::string; a
    // std::string is built only on insertion.
    return emitters_.emplace(std::string(name), std::move(emitters)).first->second;
}

const std::vector<ExhaustEmitter>& EmitterCache::Get(std::string_view name, WorldAssets& world) {
    // Uses the library that owns this cache, with the world's palette and bitmaps.
    return Get(owner_, name, world.palette, world.bitmaps);
}

}  // namespace quarrix::client::assets
