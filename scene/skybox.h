#pragma once
// The skybox cube: the scene's sky box painted onto the six faces of a cube
// map by casting a ray from the middle of the sky box, at the land's mean
// height, through every texel to the sky tile it meets. Uploaded once and
// drawn at an infinite distance on backends that support a skybox; painted
// again only when the sky, the map size or the world's textures change
// (SceneRenderer::DrawSceneSkybox).

#include <array>
#include <cstdint>

#include "data/world_assets.h"
#include "renderer/environment.h"
#include "scene/scene.h"

namespace quarrix::client {

inline constexpr std::uint32_t kSkyboxFaceSize = 512;

// Six face mip chains in cube-face order (+x, -x, +y, -y, +z, -z), size x
// size down to 1 x 1; texels that meet no tile take the world's sky colour.
// Empty chains for a scene without sky triangles or a size of 0.
ge::renderer::SkyboxFaces BuildSkyboxFaces(const assets::WorldAssets& world, const Scene& scene, std::uint32_t size);

// Red, green and blue of the level blended bilinearly at (u, v), clamped to
// the edges, then 255.
std::array<float, 4> SampleBilinear(const assets::BitmapLevel& level, float u, float v);

}  // namespace quarrix::client
