/*
 * Builds the four scatter decorations in code and decides their kind and pose. Models() holds two
 * jagged double cones and two sets of crossed blades in a function-local static made on the first
 * call. ScatterModel hands them out by mutable reference so a scene can attach shared geometry.
 * BuildScatterTexture paints the matching 64 x 64 textures texel by texel from hash noise or blade
 * distances. ScatterKind picks a kind from slope and hash bits, and GroundPose tilts and lifts a
 * pose to the terrain around it.
 */
#include "scene/scatter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace quarrix::client {
namespace {

// One degree in radians; whole-degree angles are turned into radians by this factor.
constexpr float kDegree = 0.017453292f;
constexpr std::uint32_t kTextureSide = 64;

// Trigonometry in double, rounded to float, so both builds' maths libraries
// give the same models and textures.
float Cos(float a) {
    return static_cast<float>(std::cos(static_cast<double>(a)));
}
float Sin(float a) {
    return static_cast<float>(std::sin(static_cast<double>(a)));
}

void AddFace(assets::ShapeMesh& mesh, std::initializer_list<assets::ShapeCorner> corners) {
    mesh.faces.push_back({0, std::vector<assets::ShapeCorner>(corners)});
}

// Three crossed, double-sided upright quads of half width `half` and height `top`.
assets::Shape Blades(std::string name, std::string_view texture, float half, float top) {
    assets::Shape shape;
    shape.name = std::move(name);
    shape.texture_names = {std::string(texture)};
    assets::ShapeMesh& mesh = shape.primary_mesh;
    for (int k = 0; k < 3; ++k) {
        // Blades stand at 0, 60 and 120 degrees. Each gets four vertices, the bottom pair then the
        // top pair, numbered from b, so the shape has 12 vertices and 12 faces.
        const float a = static_cast<float>(k * 60) * kDegree;
        const float p = half * Cos(a);
        const float q = half * Sin(a);
        const auto b = static_cast<std::uint16_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), {{-p, -q, 0}, {p, q, 0}, {-p, -q, top}, {p, q, top}});
        const auto v = [b](int i) { return static_cast<std::uint16_t>(b + i); };
        // The last two triangles repeat the first two with reversed winding, so each blade shows
        // from both sides; v is 1 at the bottom corners and 0 at the top.
        AddFace(mesh, {{v(0), 0, 1}, {v(1), 1, 1}, {v(2), 0, 0}});
        AddFace(mesh, {{v(1), 1, 1}, {v(3), 1, 0}, {v(2), 0, 0}});
        AddFace(mesh, {{v(2), 0, 0}, {v(1), 1, 1}, {v(0), 0, 1}});
        AddFace(mesh, {{v(2), 0, 0}, {v(3), 1, 0}, {v(1), 1, 1}});
    }
    return shape;
}

struct ConeRecipe {
    const char* name;
    std::string_view texture;
    assets::Vec3f top, bottom;
    int rim;                                         // rim points, evenly turned
    float (*radius)(int i);
    float (*height)(int i);
    float u_start, u_step, v_top, v_bottom;
};

// A flat double cone: a top and a bottom point joined to a jagged rim.
assets::Shape Cone(const ConeRecipe& r) {
    assets::Shape shape;
    shape.name = r.name;
    shape.texture_names = {std::string(r.texture)};
    assets::ShapeMesh& mesh = shape.primary_mesh;
    // Vertex 0 is the top point and vertex 1 the bottom one, so rim point i sits at index i + 2,
    // as rimIndex assumes.
    mesh.vertices = {r.top, r.bottom};
    // Rim angles step in whole degrees: 60 for the pebble's 6 points and 45 for the boulder's 8.
    const int step = 360 / r.rim;
    for (int i = 0; i < r.rim; ++i) {
        const float a = static_cast<float>(i * step) * kDegree;
        const float radius = r.radius(i);
        mesh.vertices.push_back({radius * Cos(a), radius * Sin(a), r.height(i)});
    }
    for (int k = 0; k < r.rim; ++k) {
        // m wraps the last edge back to rim point 0, but um keeps counting, so the pebble's last
        // edge runs u from 0.85 to 1.0. Each edge joins an upper face to the top point and an
        // oppositely wound lower face to the bottom point; both points take texture coordinate
        // (0.5, 0.5).
        const int m = (k + 1) % r.rim;
        const float uk = r.u_step * static_cast<float>(k) + r.u_start;
        const float um = r.u_step * static_cast<float>(k + 1) + r.u_start;
        const auto rimIndex = [](int i) { return static_cast<std::uint16_t>(i + 2); };
        AddFace(mesh, {{0, 0.5f, 0.5f}, {rimIndex(k), uk, r.v_top}, {rimIndex(m), um, r.v_top}});
        AddFace(mesh, {{1, 0.5f, 0.5f}, {rimIndex(m), um, r.v_bottom}, {rimIndex(k), uk, r.v_bottom}});
    }
    return shape;
}

struct ScatterModels {
    assets::Shape pebble;
    assets::Shape boulder;
    assets::Shape tuft;
    assets::Shape shrub;
};

ScatterModels& Models() {
    // The lambdas jitter each rim point by its index. Pebble point 1 gets radius (0.07 + 0.85) *
    // 0.55 = 0.506 and height (3 - 10) * 0.005 = -0.035, and boulder point 1 gets radius 0.83 *
    // 2.4 = 1.992 and height 0.02. The order must match ScatterModels: pebble, boulder, tuft,
    // shrub.
    static ScatterModels models{
        Cone({"scatter_pebble", kPebbleTexture, {0, 0, 0.35f}, {0, 0, -0.0875f}, 6,
              [](int i) { return (static_cast<float>((37 * i) % 30) * 0.01f + 0.85f) * 0.55f; },
              [](int i) { return static_cast<float>((23 * i) % 20 - 10) * 0.005f; }, 0.1f, 0.15f, 0.9f, 0.1f}),
        Cone({"scatter_boulder", kRockTexture, {0.2f, -0.1f, 1.8f}, {-0.1f, 0.1f, -0.63f}, 8,
              [](int i) { return (static_cast<float>((43 * i) % 40) * 0.01f + 0.8f) * 2.4f; },
              [](int i) { return static_cast<float>((17 * i) % 30 - 15) * 0.01f; }, 0.05f, 0.11f, 0.95f, 0.05f}),
        Blades("scatter_grass", kTuftTexture, 1.2f, 2.0f),
        Blades("scatter_shrub", kShrubTexture, 1.0f, 1.6f),
    };
    return models;
}

std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    // Red goes in the low byte and alpha in the high one, so Rgba(1, 2, 3, 255) is 0xFF030201;
    // each channel is masked to eight bits first.
    return (r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16 | (a & 0xFFu) << 24;
}

// A plant's texel: opaque where the nearest of three blades is close enough.
std::uint32_t PlantTexel(float s, float t, bool shrub) {
    float d;
    bool inside;
    if (shrub) {
        // d is the scaled distance from s to the nearest of the shrub's blade centres at 0.5, 0.3
        // and 0.7. A texel is inside while d is under a half-width that narrows from 0.32 at t = 0
        // to 0.128 at t = 1; outside texels are 0, fully transparent.
        d = std::min({std::fabs(s - 0.5f) * 2.2f, std::fabs(s - 0.3f) * 2.8f, std::fabs(s - 0.7f) * 2.8f});
        inside = (1.0f - 0.6f * t) * 0.32f > d;
        if (!inside) return 0;
        return Rgba(static_cast<std::uint32_t>((1.0f - t) * 25.0f + 55.0f),
                    static_cast<std::uint32_t>((1.0f - t) * 40.0f + 125.0f),
                    static_cast<std::uint32_t>((1.0f - t) * 50.0f + 145.0f), 255);
    }
    // The tuft's blades sit at 0.5, 0.25 and 0.75, and its half-width narrows from 0.35 at t = 0
    // to 0.105 at t = 1. Its green runs from 215 at t = 0 to 120 at t = 1.
    d = std::min({std::fabs(s - 0.5f) * 2.0f, std::fabs(s - 0.25f) * 3.0f, std::fabs(s - 0.75f) * 3.0f});
    inside = (1.0f - 0.7f * t) * 0.35f > d;
    if (!inside) return 0;
    return Rgba(static_cast<std::uint32_t>((1.0f - t) * 30.0f + 35.0f),
                static_cast<std::uint32_t>((1.0f - t) * 95.0f + 120.0f),
                static_cast<std::uint32_t>((1.0f - t) * 50.0f + 45.0f), 255);
}

std::uint32_t StoneTexel(std::uint32_t i, std::uint32_t j, bool rock) {
    float w;
    if (rock) {
        // Per-texel hash noise: the folded hash modulo 100, shifted by -0.5 and scaled, moves the
        // grey about ±17.5 around 85, and a ripple along the row index i is added.
        const std::uint32_t g = (i * 950727u) ^ (j * 48271u);
        w = (static_cast<float>((g ^ (g >> 15)) % 100u) / 100.0f - 0.5f) * 35.0f + 85.0f +
            Sin(0.25f * static_cast<float>(i)) * 15.0f;
        // Clamping keeps every tinted channel within a byte; rock peaks at 150 * 1.05 = 157.5.
        w = std::clamp(w, 45.0f, 150.0f);
    } else {
        const std::uint32_t g = (i * 668265263u) ^ (j * 374761393u);
        w = (static_cast<float>((g ^ (g >> 13)) % 100u) / 100.0f - 0.5f) * 40.0f + 115.0f +
            Sin(static_cast<float>(2 * i + j) * 0.15f) * 0.15f * 30.0f;
        w = std::clamp(w, 60.0f, 180.0f);
    }
    const auto f = static_cast<float>(static_cast<std::int32_t>(w));
    if (rock) {
        return Rgba(static_cast<std::uint32_t>(f * 0.92f), static_cast<std::uint32_t>(f * 0.98f),
                    static_cast<std::uint32_t>(f * 1.05f), 255);
    }
    return Rgba(static_cast<std::uint32_t>(f * 0.88f), static_cast<std::uint32_t>(f * 0.94f),
                static_cast<std::uint32_t>(f), 255);
}

}  // namespace

assets::Shape& ScatterModel(std::string_view kind) {
    ScatterModels& models = Models();  // built once; static initialisation is thread-safe
    if (kind == "pebble") return models.pebble;
    if (kind == "boulder") return models.boulder;
    if (kind == "shrub") return models.shrub;
    // Any other kind, including ScatterKind's "grass_tuft", falls through to the tuft.
    return models.tuft;
}

assets::Bitmap BuildScatterTexture(std::string_view name) {
    // Only the pebble and rock names give opaque stone. Any other name, known or not, is painted
    // as a plant, and as the shrub only when it equals kShrubTexture.
    const bool stone = name == kPebbleTexture || name == kRockTexture;
    assets::Bitmap bitmap;
    bitmap.transparent = !stone;
    assets::BitmapLevel level{kTextureSide, kTextureSide, {}};
    level.pixels.reserve(kTextureSide * kTextureSide);
    for (std::uint32_t i = 0; i < kTextureSide; ++i) {
        // Dividing by 63, one less than the side, makes t and s run from exactly 0 to exactly 1.
        // Pixels are stored row by row, with i as the row.
        const float t = static_cast<float>(i) / 63.0f;
        for (std::uint32_t j = 0; j < kTextureSide; ++j) {
            const float s = static_cast<float>(j) / 63.0f;
            level.pixels.push_back(stone ? StoneTexel(i, j, name == kRockTexture)
                                         : PlantTexel(s, t, name == kShrubTexture));
        }
    }
    bitmap.levels.push_back(std::move(level));
    return bitmap;
}

std::string_view ScatterKind(float slope, std::uint32_t n) {
    // n splits by thresholds. On flat ground (slope under 0.35), 0..64 gives a tuft, 65..84 a
    // pebble and the rest a shrub. At slope 0.5, n = 60 gives a boulder. From 0.65 on only
    // boulders and pebbles occur.
    if (slope < 0.35f) return n < 65 ? "grass_tuft" : n < 85 ? "pebble" : "shrub";
    if (slope < 0.65f) return n < 50 ? "pebble" : n < 75 ? "boulder" : "shrub";
    return n < 55 ? "boulder" : "pebble";
}

ScenePose GroundPose(const assets::LandGrid& land, ScenePose& pose) {
    const float c = Cos(pose.yaw);
    const float s = Sin(pose.yaw);
    const float x = pose.x;
    const float y = pose.y;
    const float h1 = land.HeightAt(x + 4 * c - 16 * s, y + 4 * s + 16 * c);  // right, ahead
    const float h2 = land.HeightAt(x + 4 * c + 16 * s, y + 4 * s - 16 * c);  // right, behind
    const float h3 = land.HeightAt(x - 4 * c - 16 * s, y - 4 * s + 16 * c);  // left, ahead
    const float h4 = land.HeightAt(x - 4 * c + 16 * s, y - 4 * s - 16 * c);  // left, behind
    // side divides the right-minus-left sum by 16 (two pairs 8 units apart), and along divides the
    // ahead-minus-behind sum by 64 (two pairs 32 apart); both are height per unit.
    const float side = (h1 + h2 - h3 - h4) * 0.0625f;
    const float along = (h1 + h3 - h2 - h4) * 0.015625f;
    pose.roll = static_cast<float>(std::atan2(static_cast<double>(along), std::sqrt(double{side} * side + 1.0)));
    pose.pitch = static_cast<float>(-std::atan(static_cast<double>(side)));
    // On flat ground tilt is 1 and the origin sits 4 above the ground; at tilt 0.5 it sits 8
    // above. The 0.01 floor caps the lift at 400.
    const float tilt = std::max(0.01f, Cos(pose.roll) * Cos(pose.pitch));
    pose.z = land.HeightAt(x, y) + 4.0f / tilt;
    return pose;
}

}  // namespace quarrix::client
