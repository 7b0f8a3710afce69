#pragma once
// Builds the demo models face by face: textures by name, vertices shared by
// position, and a few solids (blocks, prisms, cylinders) with outward faces
// whose corners run counter-clockwise seen from outside.
//
// Model space: x forward, y to the left, z up.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "data/shape.h"

namespace quarrix::demo_data {

using client::assets::Vec3f;

struct Uv {
    float u = 0;
    float v = 0;
};

// Corners of a quad face in the order given; by default the whole texture,
// (0, 1) at the first corner (bottom left seen from outside) to (0, 0) at the
// fourth (top left).
inline constexpr std::array<Uv, 4> kFullQuad{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};

// The six textures of a block, by side.
struct BlockTextures {
    std::string_view bottom, top, right, front, left, rear;  // right: -y, left: +y, front: +x, rear: -x

    static BlockTextures All(std::string_view texture) {
        return {texture, texture, texture, texture, texture, texture};
    }
};

class ModelBuilder {
public:
    explicit ModelBuilder(std::string name);

    std::uint16_t Texture(std::string_view name);
    std::uint16_t Vertex(Vec3f position);

    void Quad(std::string_view texture, Vec3f a, Vec3f b, Vec3f c, Vec3f d, const std::array<Uv, 4>& uv = kFullQuad);
    void Polygon(std::string_view texture, const std::vector<Vec3f>& corners, const std::vector<Uv>& uv);

    // A six-sided solid from its bottom ring and top ring, each listed
    // counter-clockwise seen from above starting at the rear right corner
    // (-x, -y).
    void Block(const BlockTextures& textures, const std::array<Vec3f, 4>& bottom, const std::array<Vec3f, 4>& top);
    // An axis-aligned box, its top ring scaled about the centre by topScale.
    void Box(const BlockTextures& textures, Vec3f minimum, Vec3f maximum, float topScaleX = 1, float topScaleY = 1);
    // An upright n-sided frustum about (x, y) from z0 to z1 with radii r0, r1;
    // the top cap when capTexture is not empty.
    void Prism(std::string_view sideTexture, std::string_view capTexture, float x, float y, float z0, float z1,
               float r0, float r1, int segments, int startTurn = 0);
    // A cylinder along x from x0 to x1 about (y, z), with caps at both ends.
    void CylinderX(std::string_view sideTexture, std::string_view rearCap, std::string_view frontCap, float x0,
                   float x1, float y, float z, float radius, int segments);

    void Point(std::string name, Vec3f position);

    // The shape, its linked mesh a copy of the primary.
    client::assets::Shape Finish();

private:
    client::assets::Shape shape_;
    std::map<std::string, std::uint16_t, std::less<>> textures_;
    std::map<std::array<float, 3>, std::uint16_t> vertices_;
};

// sin and cos of numerator / denominator of a full turn, from integer arithmetic
// so that the models come out the same with every compiler.
float SinTurn(int numerator, int denominator);
float CosTurn(int numerator, int denominator);

}  // namespace quarrix::demo_data
