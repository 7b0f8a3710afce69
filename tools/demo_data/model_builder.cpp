/*
 * Builds one shape mesh step by step. Texture and Vertex turn names and positions into indices,
 * and Polygon and Quad append faces that use those indices. Block, Box, Prism and CylinderX break
 * solids into quads and cap polygons. Angles come from integer sine and cosine, so the geometry is
 * the same with every compiler. Finish copies the primary mesh into the linked mesh and moves the
 * shape out, so it is called once, after all faces and points are added.
 */
#include "tools/demo_data/model_builder.h"

#include <stdexcept>

#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {

using client::assets::ShapeCorner;
using client::assets::ShapeFace;

// numerator * 65536 / denominator turns a fraction of a turn into a 16-bit angle, and the result
// is divided by 16384. For example, SinTurn(1, 4) passes 16384. The division truncates, so 1/3
// passes 21845. The product must fit an int, which keeps the numerator below 32768.
float SinTurn(int numerator, int denominator) {
    return static_cast<float>(SinQ14(numerator * 65536 / denominator)) / 16384.0f;
}

float CosTurn(int numerator, int denominator) {
    return static_cast<float>(CosQ14(numerator * 65536 / denominator)) / 16384.0f;
}

ModelBuilder::ModelBuilder(std::string name) {
    shape_.name = std::move(name);
}

// A name already seen returns its old index. A new name gets the next index, in the order names
// appear in texture_names.
std::uint16_t ModelBuilder::Texture(std::string_view name) {
    const auto found = textures_.find(name);
    if (found != textures_.end()) return found->second;
    const auto index = static_cast<std::uint16_t>(shape_.texture_names.size());
    shape_.texture_names.emplace_back(name);
    textures_.emplace(std::string(name), index);
    return index;
}

// Two positions merge only when all three floats compare equal, so positions that differ by
// rounding become separate vertices. The check throws once 65535 vertices exist, which keeps every
// index below 0xFFFF.
std::uint16_t ModelBuilder::Vertex(Vec3f position) {
    const std::array<float, 3> key{position.x, position.y, position.z};
    const auto found = vertices_.find(key);
    if (found != vertices_.end()) return found->second;
    if (shape_.primary_mesh.vertices.size() == 0xFFFF) throw std::length_error("too many vertices");
    const auto index = static_cast<std::uint16_t>(shape_.primary_mesh.vertices.size());
    shape_.primary_mesh.vertices.push_back(position);
    vertices_.emplace(key, index);
    return index;
}

// uv needs at least as many entries as corners, and corner i uses uv[i]. Each corner goes through
// Vertex, so a repeated position reuses its index.
void ModelBuilder::Polygon(std::string_view texture, const std::vector<Vec3f>& corners, const std::vector<Uv>& uv) {
    ShapeFace face;
    face.texture_index = Texture(texture);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        face.corners.push_back(ShapeCorner{Vertex(corners[i]), uv[i].u, uv[i].v});
    }
    shape_.primary_mesh.faces.push_back(std::move(face));
}

void ModelBuilder::Quad(std::string_view texture, Vec3f a, Vec3f b, Vec3f c, Vec3f d, const std::array<Uv, 4>& uv) {
    Polygon(texture, {a, b, c, d}, {uv.begin(), uv.end()});
}

// The bottom ring is walked backwards (0, 3, 2, 1), so it runs counter-clockwise seen from below.
// Each side runs along its bottom edge and then back along its top edge. For example, the right
// side is b0, b1, t1, t0, from rear right to front right.
void ModelBuilder::Block(const BlockTextures& textures, const std::array<Vec3f, 4>& b, const std::array<Vec3f, 4>& t) {
    Quad(textures.bottom, b[0], b[3], b[2], b[1]);
    Quad(textures.top, t[0], t[1], t[2], t[3]);
    Quad(textures.right, b[0], b[1], t[1], t[0]);
    Quad(textures.front, b[1], b[2], t[2], t[1]);
    Quad(textures.left, b[2], b[3], t[3], t[2]);
    Quad(textures.rear, b[3], b[0], t[0], t[3]);
}

// The top ring shares the bottom's centre, with its half extents scaled. For example, lo (0,0,0),
// hi (4,2,1) and topScaleX 0.5 give cx 2 and hx 1, so the top runs from x 1 to 3.
void ModelBuilder::Box(const BlockTextures& textures, Vec3f lo, Vec3f hi, float topScaleX, float topScaleY) {
    const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    const float hx = (hi.x - lo.x) / 2 * topScaleX, hy = (hi.y - lo.y) / 2 * topScaleY;
    Block(textures, {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}},
          {{{cx - hx, cy - hy, hi.z}, {cx + hx, cy - hy, hi.z}, {cx + hx, cy + hy, hi.z}, {cx - hx, cy + hy, hi.z}}});
}

void ModelBuilder::Prism(std::string_view sideTexture, std::string_view capTexture, float x, float y, float z0,
                         float z1, float r0, float r1, int segments, int startTurn) {
    // Twice the segments as the turn's denominator, so startTurn 1 is half a segment.
    const int turns = 2 * segments;
    // Corner i sits at (2i + startTurn) / (2 * segments) of a turn. With segments 4 and startTurn
    // 1, the corners are at 1/8, 3/8, 5/8 and 7/8 of a turn, a square turned 45 degrees.
    const auto ring = [&](int i, float radius, float z) {
        const int at = 2 * i + startTurn;
        return Vec3f{x + radius * CosTurn(at, turns), y + radius * SinTurn(at, turns), z};
    };
    std::vector<Vec3f> cap;
    std::vector<Uv> capUv;
    for (int i = 0; i < segments; ++i) {
        const Uv left{static_cast<float>(i) / static_cast<float>(segments), 1};
        const Uv right{static_cast<float>(i + 1) / static_cast<float>(segments), 1};
        Quad(sideTexture, ring(i, r0, z0), ring(i + 1, r0, z0), ring(i + 1, r1, z1), ring(i, r1, z1),
             {{left, right, {right.u, 0}, {left.u, 0}}});
        // Only the top ring (r1 at z1) is capped, and no bottom face is made. The cap uv maps the
        // circle into the unit square, with v flipped so +y is up.
        cap.push_back(ring(i, r1, z1));
        const int at = 2 * i + startTurn;
        capUv.push_back({0.5f + 0.5f * CosTurn(at, turns), 0.5f - 0.5f * SinTurn(at, turns)});
    }
    if (!capTexture.empty()) Polygon(capTexture, cap, capUv);
}

void ModelBuilder::CylinderX(std::string_view sideTexture, std::string_view rearCap, std::string_view frontCap,
                             float x0, float x1, float y, float z, float radius, int segments) {
    // Ring point i sits at angle i / segments of a turn from +y towards +z.
    const auto ring = [&](int i, float x) {
        return Vec3f{x, y + radius * CosTurn(i, segments), z + radius * SinTurn(i, segments)};
    };
    std::vector<Vec3f> rear, front;
    std::vector<Uv> rearUv, frontUv;
    for (int i = 0; i < segments; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(segments);
        const float b = static_cast<float>(i + 1) / static_cast<float>(segments);
        // Along the side, u runs 0 to 1 from x0 to x1, and v follows the fraction of the ring.
        Quad(sideTexture, ring(i, x0), ring(i + 1, x0), ring(i + 1, x1), ring(i, x1),
             {{{0, a}, {0, b}, {1, b}, {1, a}}});
        // Seen from behind, +y is on the viewer's left; from the front, on the right.
        const int back = segments - i;
        // The rear cap takes ring points in reverse order (segments - i), so it winds
        // counter-clockwise seen from -x.
        rear.push_back(ring(back, x0));
        rearUv.push_back({0.5f - 0.5f * CosTurn(back, segments), 0.5f - 0.5f * SinTurn(back, segments)});
        front.push_back(ring(i, x1));
        frontUv.push_back({0.5f + 0.5f * CosTurn(i, segments), 0.5f - 0.5f * SinTurn(i, segments)});
    }
    if (!rearCap.empty()) Polygon(rearCap, rear, rearUv);
    if (!frontCap.empty()) Polygon(frontCap, front, frontUv);
}

// Points are never merged. Because they are stored on the primary mesh, Finish copies them into
// the linked mesh too.
void ModelBuilder::Point(std::string name, Vec3f position) {
    shape_.primary_mesh.points.push_back({std::move(name), position.x, position.y, position.z});
}

client::assets::Shape ModelBuilder::Finish() {
    shape_.linked_mesh = shape_.primary_mesh;
    return std::move(shape_);
}

}  // namespace quarrix::demo_data
