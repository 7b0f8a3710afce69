// The map editor's 3-D view: its scene kept in line with the edited map, the
// per-frame instances, and the brush outline on the interface canvas.
#include <chrono>
#include <cmath>

#include "editor/map_editor.h"
#include "scene/scatter.h"
#include "ui/shaded_palette.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kSelectedTint = 0xFF80FFFFu;  // ARGB
constexpr std::uint32_t kGhostTint = 0x8855FF99u;
constexpr std::uint32_t kGhostOutsideTint = 0x88FF5555u;
constexpr int kOutlinePoints = 160;
constexpr int kOutlineRamp = 17;
constexpr float kOutlineLift = 0.5f;  // units above the terrain

ScenePose PoseOf(const MapObject& object) {
    return {object.x, object.y, object.z, object.roll, object.pitch, object.yaw};
}

}  // namespace

void MapEditor::SetRenderSettings(bool staticLighting, bool paletteShading, bool dynamicLighting,
                                  std::int32_t anisotropy, bool terrainShading, std::int32_t modelLod,
                                  std::int32_t shadows, bool skybox) {
    scene_renderer.SetShadingSwitches(staticLighting, paletteShading, dynamicLighting, anisotropy);
    scene_renderer.SetLightingEnabled(terrainShading);
    scene_renderer.model_lod = static_cast<std::uint32_t>(modelLod) > 2u ? 2 : modelLod;
    scene_renderer.shadows = shadows;
    scene_renderer.skybox = skybox ? 1 : 0;
}

void MapEditor::RebuildScene() {
    if (!map_copy) return;
    map_copy->land = map.land;
    if (scene.terrain_triangle_count == 0) {
        Scene built(*map_copy, ScenePose{});
        // Only the static content stays: the terrain, sky and map geometry;
        // the world's vehicle and its scatter give way to the editor's own.
        built.triangles.resize(built.terrain_triangle_count);
        built.shape_triangle_count = 0;
        built.instances.clear();
        scene = std::move(built);
        scene_renderer.Upload(*map_copy, scene, true, false);
    } else if (terrain_dirty) {
        scene.RebuildTerrain(*map_copy);
        scene_renderer.UpdateAfterEdit(*map_copy, scene);
    }
    if (geometry_dirty) {
        map_copy->static_geometry = map.geometry;
        map_copy->render_cache_key.clear();
        map_copy->render_cache_geometries.reset();
        scene.BuildMapGeometry(*map_copy);
        geometry_dirty = false;
    }
    terrain_dirty = false;
}

SceneDrawStats MapEditor::DrawScene(const Camera& view, SceneDrawOptions options, std::int32_t shadingMode) {
    if (!map_copy) return {};
    if (terrain_dirty || geometry_dirty) RebuildScene();
    scene.instances = scene.map_geometry_instances;

    const auto addTinted = [&](assets::Shape& model, const ScenePose& pose, std::int32_t team, bool unit,
                               std::uint32_t tint) {
        scene.AddModelInstance(model, pose, team, unit, true);
        scene.instances.back().tint = tint;
    };
    if (shapes != nullptr) {
        addTinted(shapes->Find("tank_1", *map_copy), PoseOf(live_player), live_player.team, true,
                  live_player_selected ? kSelectedTint : 0);
    }
    for (std::size_t i = 0; i < map.objects.size(); ++i) {
        MapObject object = map.objects[i];
        const bool selected = static_cast<std::int32_t>(i) == selected_object;
        assets::Shape& model = ObjectModel(object);
        if (moving && selected && pick.hit) {
            object.x = pick.x;
            object.y = pick.y;
            object.z = pick.z;
            object.Ground(map.land, model);
        }
        addTinted(model, PoseOf(object), object.team, true, selected ? kSelectedTint : 0);
    }
    if (brush.tool == kToolPlace && pick.hit && !looking && !IsPointerOverGui(pointer_x, pointer_y)) {
        assets::Shape& model = ObjectModel(ghost);
        scene.AddModelInstance(model, PoseOf(ghost), ghost.team, true, true);
        const bool inside = ghost.Ground(map.land, model);
        scene.instances.back().tint = inside ? kGhostTint : kGhostOutsideTint;
    }
    for (std::size_t i = 0; i < map.decorations.size(); ++i) {
        const FoliageTuft& tuft = map.decorations[i];
        addTinted(ScatterModel(tuft.kind), {tuft.x, tuft.y, tuft.z, 0.0f, 0.0f, tuft.yaw}, -1, false,
                  static_cast<std::int32_t>(i) == selected_tuft ? kSelectedTint : 0);
    }

    options.dynamic_sky = true;
    options.sky_night = sky_style == 1;
    options.sky_galaxy = sky_style == 2;
    if (!(options.sky_time > 0.0)) {
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        options.sky_time = static_cast<double>(now.count()) / 1000.0;
    }
    scene_renderer.SetLightingEnabled(shadingMode != 0);
    scene_renderer.Upload(*map_copy, scene, false, false);
    return scene_renderer.Draw(*map_copy, scene, view, true, options);
}

void MapEditor::DrawBrushOutline(ui::Canvas& canvas, const Camera& view) const {
    const std::uint8_t colour = ui::RampColor(kOutlineRamp, 1.0);
    if (!pick.hit || looking || IsPointerOverGui(pointer_x, pointer_y) || !IsTerrainTool(brush.tool)) return;
    const float width = map.land.extent_x;
    const float height = map.land.extent_z;
    for (int i = 0; i < kOutlinePoints; ++i) {
        const float a = static_cast<float>(i) * 6.2831855f / static_cast<float>(kOutlinePoints);
        const float c = std::cos(a);
        const float s = std::sin(a);
        float f = std::hypot(c, s);
        if (brush.shape == kBrushSquare) f = std::max(std::abs(s), std::abs(c));
        if (brush.shape == kBrushDiamond) f = std::abs(s) + std::abs(c);
        const float r = brush.radius / f;
        const float x = pick.x + r * c;
        const float y = pick.y + r * s;
        if (x < 0.0f || x > width || y < 0.0f || y > height) continue;
        const ProjectedPoint p = Camera::Project({x, y, map.land.HeightAt(x, y) + kOutlineLift}, view);
        if (!(p.depth > view.near_plane)) continue;
        if (p.screen_x < 0.0f || p.screen_y < 0.0f || p.screen_x >= static_cast<float>(canvas.Width()) ||
            p.screen_y >= static_cast<float>(canvas.Height())) {
            continue;
        }
        canvas.SetPixel({static_cast<std::int32_t>(p.screen_x), static_cast<std::int32_t>(p.screen_y)}, colour);
    }
}

}  // namespace quarrix::client
