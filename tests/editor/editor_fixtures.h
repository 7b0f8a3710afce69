#pragma once
// Fixtures of the map editor's tests: small lands made in code, the demo
// data folder the build wrote (its shapes and the demo map "melee"), and an
// editor over the recording backend with a player folder and a data folder
// of its own in temporary folders.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/shape_library.h"
#include "data/world_assets.h"
#include "editor/map_editor.h"
#include "scene/scene_fixtures.h"
#include "support/process.h"
#include "support/recording_backend.h"
#include "support/temp_dir.h"

namespace quarrix::client::test {

inline std::filesystem::path EditorDemoDataFolder() {
    return (quarrix::test::HelperProgram("editor_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

// A land of nx x ny samples over width x height units, heights given row by
// row (all 0 when empty), every cell tagged 0, with `textures` terrain textures.
inline assets::LandGrid SmallLand(std::uint32_t nx, std::uint32_t ny, float width, float height,
                                  std::vector<float> heights = {}, std::size_t textures = 3) {
    assets::LandGrid land;
    land.width = nx;
    land.height = ny;
    land.extent_x = width;
    land.extent_z = height;
    land.heights = heights.empty() ? std::vector<float>(std::size_t{nx} * ny, 0.0f) : std::move(heights);
    land.cell_tags.assign(std::size_t{nx - 1} * (ny - 1), 0);
    for (std::size_t i = 0; i < textures; ++i)
        land.terrain_tags.push_back({{{"tex" + std::to_string(i), 0, {}}}, 0, 1});
    return land;
}

// The demo world "melee" with "tank_1", loaded once and copied for each use.
inline const assets::WorldAssets& DemoWorld() {
    static const assets::WorldAssets world = assets::LoadWorldAssets(EditorDemoDataFolder(), "melee", "tank_1", 1, {});
    return world;
}

// An editor over the recording backend. Its data folder is a temporary
// folder of its own (maps/<name>/ files are written there by the tests); the
// shapes come from the demo data.
struct EditorRig {
    EditorRig()
        : backend(1280, 960),
          shapes(EditorDemoDataFolder()),
          editor(std::make_unique<MapEditor>(backend, data.Path(), player.Path())) {
        editor->utc_now_ms = [this] { return clock_ms; };
        editor->open_with_shell = [this](const std::string& target) {
            opened.push_back(target);
            return shell_answer;
        };
    }
    std::filesystem::path MapFolder(const std::string& name) const { return data / "maps" / name; }

    // A flat world of nx x ny samples over 100 x 100 units at height 0.
    static assets::WorldAssets FlatWorld(std::uint32_t nx = 11, std::uint32_t ny = 11, float extent = 100.0f) {
        assets::WorldAssets world = client::test::FlatWorld(nx, ny, extent, {}, 0, 3);
        return world;
    }

    quarrix::test::RecordingBackend backend;
    quarrix::test::TempDir player;
    quarrix::test::TempDir data;
    assets::ShapeLibrary shapes;
    std::unique_ptr<MapEditor> editor;
    std::uint64_t clock_ms = 1700000000123;
    std::vector<std::string> opened;
    bool shell_answer = true;
};

}  // namespace quarrix::client::test
