/*
 * Paints the scene's sky-box triangles onto the six faces of a cube map and draws them through the
 * backend. BuildSkyboxFaces takes the bounding box of the sky triangles and sorts each triangle
 * lying flat on one of its sides into one of six plane lists, with data precomputed for
 * barycentric lookup. For each texel it casts a ray from an eye inside the box to the first side
 * the ray meets, finds the triangle under the hit, samples its texture bilinearly, and finally
 * builds a box-filtered mip chain per face. DrawSceneSkybox rebuilds and uploads the faces only
 * when its SkyboxKey changes, then draws with the camera's axes.
 */
#include "scene/skybox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "renderer/math3d.h"
#include "scene/scene_renderer.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// A sky triangle expressed in the two axes of the box side it lies on. Storing inverse lets each
// texel solve for barycentric weights with multiplications only; a null image means hits keep the
// background colour.
struct PlaneTriangle {
    float a0 = 0.0f, b0 = 0.0f;    // corner 0 on the plane's two axes
    float e1a = 0.0f, e1b = 0.0f;  // corner 1 - corner 0
    float e2a = 0.0f, e2b = 0.0f;  // corner 2 - corner 0
    float inverse = 0.0f;          // 1 / determinant
    std::array<std::array<float, 2>, 3> uvs{};
    const assets::BitmapLevel* image = nullptr;
};

// Component 0 is x, 1 is y, and anything else is z.
float Axis(const Vec3f& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Rounds to nearest and clamps to 0..255, e.g. 254.6 → 255.
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

}  // namespace

// Texel centres sit at half-integers. With width 4, u = 0.5 gives x = 1.5, x0 = 1, x1 = 2 and fx =
// 0.5. Output channel c is byte c counted from the low end, and alpha is always 255. The level
// must have a nonzero width and height; BuildSkyboxFaces only passes such levels.
std::array<float, 4> SampleBilinear(const assets::BitmapLevel& level, float u, float v) {
    const float w = static_cast<float>(level.width);
    const float h = static_cast<float>(level.height);
    const float x = std::clamp(w * u - 0.5f, 0.0f, w - 1.0f);
    const float y = std::clamp(h * v - 0.5f, 0.0f, h - 1.0f);
    const auto x0 = static_cast<std::uint32_t>(x);
    const auto y0 = static_cast<std::uint32_t>(y);
    // On the last row or column the neighbour is the texel itself, which clamps sampling to the
    // edge.
    const std::uint32_t x1 = std::min(x0 + 1, level.width - 1);
    const std::uint32_t y1 = std::min(y0 + 1, level.height - 1);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const auto texel = [&](std::uint32_t column, std::uint32_t row) {
        return level.pixels[std::size_t{row} * level.width + column];
    };
    std::array<float, 4> out{0, 0, 0, 255.0f};
    for (int c = 0; c < 3; ++c) {
        const auto byte = [c](std::uint32_t p) { return static_cast<float>((p >> (8 * c)) & 0xFFu); };
        out[static_cast<std::size_t>(c)] = byte(texel(x0, y0)) * (1 - fx) * (1 - fy) + byte(texel(x1, y0)) * fx * (1 - fy) +
                                           byte(texel(x0, y1)) * (1 - fx) * fy + byte(texel(x1, y1)) * fx * fy;
    }
    return out;
}

// Six empty chains are returned when there are no sky triangles or size is 0.
gr::SkyboxFaces BuildSkyboxFaces(const assets::WorldAssets& world, const Scene& scene, std::uint32_t size) {
    gr::SkyboxFaces faces;
    if (scene.sky_triangles.empty() || size == 0) return faces;

    // The sides of this bounding box are the six planes the sky tiles are sorted onto.
    Vec3f lo = scene.sky_triangles[0].positions[0];
    Vec3f hi = lo;
    for (const SceneTriangle& t : scene.sky_triangles) {
        for (const Vec3f& p : t.positions) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    // Plane 2k is the low side on axis k and plane 2k + 1 the high side, which matches the index
    // the ray loop computes below.
    std::array<std::vector<PlaneTriangle>, 6> planes;
    for (const SceneTriangle& t : scene.sky_triangles) {
        for (int k = 0; k < 3; ++k) {
            const float v = Axis(t.positions[0], k);
            // Only a triangle whose three corners share coordinate k, and whose shared value is a
            // box side, is kept for axis k.
            if (v != Axis(t.positions[1], k) || v != Axis(t.positions[2], k)) continue;
            if (v != Axis(lo, k) && v != Axis(hi, k)) continue;
            const int a = (k + 1) % 3;
            const int b = (k + 2) % 3;
            PlaneTriangle p;
            p.a0 = Axis(t.positions[0], a);
            p.b0 = Axis(t.positions[0], b);
            p.e1a = Axis(t.positions[1], a) - p.a0;
            p.e1b = Axis(t.positions[1], b) - p.b0;
            p.e2a = Axis(t.positions[2], a) - p.a0;
            p.e2b = Axis(t.positions[2], b) - p.b0;
            const float d = p.e1a * p.e2b - p.e2a * p.e1b;
            // A triangle with zero projected area is dropped; a triangle that is flat on two axes
            // has no area, so no other axis is tried.
            if (d == 0.0f) break;
            p.inverse = 1.0f / d;
            p.uvs = t.uvs;
            // The texture is kept only if its top level exists and has a nonzero size; otherwise
            // hits on this triangle show the background.
            const assets::Bitmap* bitmap = world.bitmaps.Find(t.texture);
            if (bitmap != nullptr && !bitmap->levels.empty() && bitmap->levels[0].width != 0 &&
                bitmap->levels[0].height != 0) {
                p.image = &bitmap->levels[0];
            }
            // If the box is flat on axis k, v equals both lo and hi and the triangle goes to the
            // low side.
            planes[static_cast<std::size_t>(v == Axis(lo, k) ? 2 * k : 2 * k + 1)].push_back(p);
            break;
        }
    }

    // The eye is at the box centre horizontally, at the land's mean height held one unit inside
    // the box. With lo.z = 0, hi.z = 100 and a mean of 300, eye z is 99. The max keeps clamp's
    // upper bound at or above its lower bound when the box is under two units tall.
    double heightSum = 0.0;
    for (float h : world.land.heights) heightSum += h;
    const float meanHeight =
        world.land.heights.empty() ? 0.0f : static_cast<float>(heightSum / static_cast<double>(world.land.heights.size()));
    const Vec3f eye{(lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f,
                    std::clamp(meanHeight, lo.z + 1.0f, std::max(hi.z - 1.0f, lo.z + 1.0f))};
    // The fog colour's red, green and blue go into channels 0, 1 and 2, the same order the sampled
    // texels use.
    const std::uint32_t sky = world.fog_color;
    const std::array<float, 4> background{static_cast<float>((sky >> 16) & 0xFF), static_cast<float>((sky >> 8) & 0xFF),
                                          static_cast<float>(sky & 0xFF), 255.0f};

    // start[plane] holds the last triangle hit on each plane. Neighbouring texels usually hit the
    // same triangle, so each search begins there.
    std::array<std::size_t, 6> start{};
    const float largest = std::numeric_limits<float>::max();
    for (std::uint32_t f = 0; f < 6; ++f) {
        gr::ImageLevel level{size, size, std::vector<std::uint32_t>(std::size_t{size} * size)};
        for (std::uint32_t i = 0; i < size; ++i) {
            for (std::uint32_t j = 0; j < size; ++j) {
                // Texel centres map to -1..1 across the face; column j gives the first face
                // coordinate and row i the second.
                const gr::environment::Vector n = gr::CubeFaceDirection(
                    f, (static_cast<float>(j) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f,
                    (static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f);
                const float dir[3] = {n.x, n.y, n.z};
                int plane = -1;
                float t = largest;
                // For each axis the ray points along, t is the distance to the box side ahead; the
                // smallest t is the first side the ray meets.
                for (int k = 0; k < 3; ++k) {
                    if (dir[k] == 0.0f) continue;
                    const float target = dir[k] > 0.0f ? Axis(hi, k) : Axis(lo, k);
                    const float candidate = (target - Axis(eye, k)) / dir[k];
                    if (candidate < t) {
                        t = candidate;
                        plane = 2 * k + (dir[k] > 0.0f ? 1 : 0);
                    }
                }
                std::array<float, 4> colour = background;
                // A ray that hits a side with no triangles keeps the background.
                if (plane >= 0 && !planes[static_cast<std::size_t>(plane)].empty()) {
                    const int k = plane / 2;
                    const int a = (k + 1) % 3;
                    const int b = (k + 2) % 3;
                    const float ha = Axis(eye, a) + t * dir[a];
                    const float hb = Axis(eye, b) + t * dir[b];
                    std::vector<PlaneTriangle>& list = planes[static_cast<std::size_t>(plane)];
                    std::size_t& first = start[static_cast<std::size_t>(plane)];
                    for (std::size_t tried = 0; tried < list.size(); ++tried) {
                        const std::size_t index = (first + tried) % list.size();
                        const PlaneTriangle& p = list[index];
                        const float w = ha - p.a0;
                        const float q = hb - p.b0;
                        // Cramer's rule gives the weights of corners 1 and 2. With corner 0 at (0,
                        // 0), e1 = (10, 0), e2 = (0, 10) and a hit at (3, 4), inverse is 0.01, so
                        // s1 = 0.3 and s2 = 0.4. The 1e-4 tolerance lets hits exactly on shared
                        // edges match.
                        const float s1 = (w * p.e2b - q * p.e2a) * p.inverse;
                        const float s2 = (q * p.e1a - w * p.e1b) * p.inverse;
                        if (s1 < -0.0001f || s2 < -0.0001f || s1 + s2 > 1.0001f) continue;
                        first = index;
                        // A hit on an untextured triangle still ends the search and keeps the
                        // background.
                        if (p.image != nullptr) {
                            const float u = p.uvs[0][0] + (p.uvs[1][0] - p.uvs[0][0]) * s1 + (p.uvs[2][0] - p.uvs[0][0]) * s2;
                            const float v = p.uvs[0][1] + (p.uvs[1][1] - p.uvs[0][1]) * s1 + (p.uvs[2][1] - p.uvs[0][1]) * s2;
                            colour = SampleBilinear(*p.image, u, v);
                        }
                        break;
                    }
                }
                // Channel 0 goes into the low byte and alpha is opaque.
                level.pixels[std::size_t{i} * size + j] = ToByte(colour[0]) | std::uint32_t{ToByte(colour[1])} << 8 |
                                                          std::uint32_t{ToByte(colour[2])} << 16 | 0xFF000000u;
            }
        }
        std::vector<gr::ImageLevel>& chain = faces[f];
        chain.push_back(std::move(level));
        // Halves until width 1; for size 512 that is 10 levels. Each texel is the rounded mean of
        // a 2x2 block, with coordinates clamped at odd edges. Only the width is tested because
        // faces are square.
        while (chain.back().width > 1) {
            // above refers into chain and is used only before the push_back that may reallocate
            // it.
            const gr::ImageLevel& above = chain.back();
            gr::ImageLevel next{std::max(1u, above.width / 2), std::max(1u, above.height / 2), {}};
            next.pixels.resize(std::size_t{next.width} * next.height);
            for (std::uint32_t y = 0; y < next.height; ++y) {
                for (std::uint32_t x = 0; x < next.width; ++x) {
                    std::uint32_t sums[3] = {0, 0, 0};
                    for (std::uint32_t dy = 0; dy < 2; ++dy) {
                        for (std::uint32_t dx = 0; dx < 2; ++dx) {
                            const std::uint32_t sx = std::min(2 * x + dx, above.width - 1);
                            const std::uint32_t sy = std::min(2 * y + dy, above.height - 1);
                            const std::uint32_t p = above.pixels[std::size_t{sy} * above.width + sx];
                            for (int c = 0; c < 3; ++c) sums[c] += (p >> (8 * c)) & 0xFFu;
                        }
                    }
                    next.pixels[std::size_t{y} * next.width + x] =
                        (sums[0] + 2) / 4 | ((sums[1] + 2) / 4) << 8 | ((sums[2] + 2) / 4) << 16 | 0xFF000000u;
                }
            }
            chain.push_back(std::move(next));
        }
    }
    return faces;
}

// Returns false without drawing when the skybox option is 0, the scene has no sky triangles, or
// the backend has no skybox support. Otherwise it returns the backend's draw result.
bool SceneRenderer::DrawSceneSkybox(const assets::WorldAssets& world, const Scene& scene, const Camera& camera) {
    if (skybox == 0 || scene.sky_triangles.empty() || !backend_->SupportsSkybox()) return false;
    SkyboxKey key{scene.sky_triangles.size(), world.fog_color, world.land.extent_x, world.land.extent_z,
                  world.bitmaps.GenerationId(), world.sky_name};
    // Faces are rebuilt only when the triangle count, fog colour, land extents, bitmap generation
    // or sky name differ from the cached key.
    const bool same = key.sky_triangles == skybox_key.sky_triangles && key.sky_color == skybox_key.sky_color &&
                      key.extent_x == skybox_key.extent_x && key.extent_y == skybox_key.extent_y &&
                      key.generation_id == skybox_key.generation_id && key.sky_name == skybox_key.sky_name;
    if (!same) {
        const bool created = backend_->CreateSkybox(BuildSkyboxFaces(world, scene, kSkyboxFaceSize));
        // The key is stored only after a successful upload, so a failed create throws and is
        // attempted again on the next call.
        if (!created) ThrowBackendError();
        skybox_key = std::move(key);
    }
    gr::SkyCamera sky;
    sky.right = {static_cast<float>(camera.right[0]), static_cast<float>(camera.right[1]),
                 static_cast<float>(camera.right[2])};
    sky.forward = {static_cast<float>(camera.forward[0]), static_cast<float>(camera.forward[1]),
                   static_cast<float>(camera.forward[2])};
    sky.up = {static_cast<float>(camera.up[0]), static_cast<float>(camera.up[1]), static_cast<float>(camera.up[2])};
    sky.focal = static_cast<float>(camera.focal);
    sky.center_x = static_cast<float>(camera.center_x);
    sky.center_y = static_cast<float>(camera.center_y);
    // Filtering is requested unless texture_filter is 1.
    return backend_->DrawSkybox(sky, texture_filter != 1);
}

}  // namespace quarrix::client
