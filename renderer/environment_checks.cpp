/*
 * Stateless argument checks for the environment operations, each returning null on success or a
 * fixed refusal text, with the first failing test deciding the text. Count and size limits are
 * tested before any per-element loop, and sizes are multiplied in std::size_t. RowsFinite is also
 * used by the world camera check of the draw checks.
 */
#include "renderer/environment_checks.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace ge::renderer {

bool RowsFinite(const Rows3x4& rows) {
    for (const auto& row : rows) {
        for (float value : row) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

const char* SceneLightingFailure(const SceneLightingDesc& lighting) {
    constexpr const char* kBounds = "scene lighting bounds";
    // Counts are tested first, so an oversized list is refused before any of its elements is read.
    if (lighting.lights.size() > SceneLightingDesc::kMaxLights || lighting.blobs.size() > SceneLightingDesc::kMaxBlobs ||
        lighting.cascade_count > SceneLightingDesc::kMaxCascades) {
        return kBounds;
    }
    if (!IsFinite(lighting.to_light) || !IsFinite(lighting.fade_origin) || !IsFinite(lighting.fade_axis))
        return kBounds;
    for (float value : {lighting.unit_shadow_keep, lighting.unit_ambient, lighting.unit_direct, lighting.light_scale,
                        lighting.depth_bias[0], lighting.depth_bias[1], lighting.normal_offset[0],
                        lighting.normal_offset[1], lighting.terrain_shade_keep, lighting.blob_darkening,
                        lighting.hill_softness, lighting.hill_bias, lighting.hill_mapping[0], lighting.hill_mapping[1],
                        lighting.hill_mapping[2], lighting.hill_mapping[3], lighting.fade_start, lighting.fade_end}) {
        if (!std::isfinite(value)) return kBounds;
    }
    // hill_softness must be above 0 even when hills is false, and a fade_start equal to fade_end
    // fails.
    if (!(lighting.fade_start < lighting.fade_end) || !(lighting.hill_softness > 0.0f)) return kBounds;
    for (const SceneLight& light : lighting.lights) {
        // The first invalid light ends the check. Lights are checked before blobs, so a desc with
        // a bad light and a bad blob reports "scene light bounds".
        if (!light.IsValid()) return "scene light bounds";
    }
    for (const ShadowBlob& blob : lighting.blobs) {
        if (!blob.IsValid()) return "shadow blob bounds";
    }
    return nullptr;
}

const char* ShadowGeometryFailure(const DynamicLightingInput& input) {
    const std::size_t terrain = input.terrain_shadow_vertices.size();
    const std::size_t units = input.unit_shadow_vertices.size();
    // Empty lists pass, since 0 is a multiple of 3; 12,000,001 terrain vertices fail on the limit.
    if (terrain > DynamicLightingInput::kMaxTerrainShadowVertices ||
        units > DynamicLightingInput::kMaxUnitShadowVertices || terrain % 3 != 0 || units % 3 != 0) {
        return "shadow geometry bounds";
    }
    return nullptr;
}

const char* TerrainNormalFieldFailure(const DynamicLightingInput& input) {
    // An empty field passes whatever the width, height, origin and extent hold.
    if (input.normal_texels.empty()) return nullptr;
    const auto side_valid = [](std::uint32_t side) {
        return side >= DynamicLightingInput::kMinNormalSide && side <= DynamicLightingInput::kMaxNormalSide;
    };
    // The sides are tested before the size_t product, and a 4 x 3 field needs exactly 12 texels.
    const bool valid = side_valid(input.normal_width) && side_valid(input.normal_height) &&
                       input.normal_texels.size() == std::size_t{input.normal_width} * input.normal_height &&
                       std::isfinite(input.normal_origin[0]) && std::isfinite(input.normal_origin[1]) &&
                       std::isfinite(input.normal_extent[0]) && std::isfinite(input.normal_extent[1]) &&
                       input.normal_extent[0] > 0.0f && input.normal_extent[1] > 0.0f;
    return valid ? nullptr : "terrain normal field bounds";
}

const char* PointLightsFailure(const DynamicLightingInput& input) {
    // The count is tested first, so at most 4096 lights are walked.
    if (input.lights.size() > DynamicLightingInput::kMaxLights) return "dynamic light bounds";
    for (const PointLight& light : input.lights) {
        if (!light.IsValid()) return "dynamic light bounds";
    }
    return nullptr;
}

const char* LightmapDescFailure(const LightmapDesc& lightmap) {
    // The size_t product keeps large sides from wrapping. In 32-bit arithmetic, 65536 x 65536
    // would wrap to 0 and match an empty texel vector.
    if (lightmap.width < 2 || lightmap.height < 2 ||
        lightmap.texels.size() != std::size_t{lightmap.width} * lightmap.height) {
        return "lightmap dimensions";
    }
    // Without materials the cell grid is never read, even when cells is not empty.
    if (lightmap.materials.empty()) return nullptr;
    constexpr const char* kGrid = "terrain material grid dimensions or index";
    // width - 1 cannot wrap because both sides are at least 2 here, and a 3 x 3 lightmap needs 4
    // cells.
    if (lightmap.cells.size() != std::size_t{lightmap.width - 1} * (lightmap.height - 1)) return kGrid;
    for (std::uint32_t cell : lightmap.cells) {
        // kNoMaterial marks a cell with no material. With three materials, cells 0..2 pass and 3
        // fails.
        if (cell != LightmapDesc::kNoMaterial && cell >= lightmap.materials.size()) return kGrid;
    }
    return nullptr;
}

const char* HillHeightsFailure(std::uint32_t width, std::uint32_t height, const std::vector<float>& values) {
    // The grid holds two floats per texel, so a 4 x 4 grid needs 32 values.
    if (width < kMinHillSide || width > kMaxHillSide || height < kMinHillSide || height > kMaxHillSide ||
        values.size() != std::size_t{width} * height * 2) {
        return "hill height dimensions";
    }
    for (float value : values) {
        if (!std::isfinite(value)) return "hill height values";
    }
    return nullptr;
}

const char* ShadowCascadeFailure(std::uint32_t cascade, std::uint32_t map_size, const Rows3x4& projection) {
    // map_size & (map_size - 1) clears the lowest set bit, so the result is 0 only for powers of
    // two. 1024 passes; 768 leaves 512 and fails; zero is excluded before the test.
    const bool power_of_two = map_size != 0 && (map_size & (map_size - 1)) == 0;
    if (cascade > 1 || !power_of_two || map_size < kMinShadowMapSize || map_size > kMaxShadowMapSize) {
        return "scene shadow map size";
    }
    // The projection is read only once the cascade index and map size have passed.
    if (!RowsFinite(projection)) return "scene shadow projection";
    return nullptr;
}

}  // namespace ge::renderer
