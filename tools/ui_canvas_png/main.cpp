// ui_canvas_png: draws the interface's reference pictures from a data folder
// and writes them as PNG files.
//
//   ui_canvas_png DATA_FOLDER OUTPUT.png [SCENE]   one scene (default: showcase)
//   ui_canvas_png DATA_FOLDER OUTPUT_FOLDER        every scene, as SCENE.png
//
// Scenes: showcase, message-panel, command-dialogue, the lobby pages
// (squads-..., ranked-...), and network-graphs and
// observer-overlay in a build with the tests (they use the test game server
// and transport).

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "renderer/records.h"
#include "tools/ui_canvas_png/reference_scenes.h"
#if defined(QUARRIX_LOBBY_SCENES)
#include "tools/ui_canvas_png/lobby_scenes.h"
#endif
#if defined(QUARRIX_UI_NETWORK_SCENE)
#include "tools/ui_canvas_png/network_scene.h"
#include "tools/ui_canvas_png/observer_scene.h"
#endif

namespace {

namespace ui = quarrix::client::ui;

std::vector<quarrix::tools::ReferenceScene> Scenes() {
    std::vector<quarrix::tools::ReferenceScene> scenes = quarrix::tools::ReferenceScenes();
#if defined(QUARRIX_LOBBY_SCENES)
    for (const auto& scene : quarrix::tools::LobbyScenes()) scenes.push_back(scene);
#endif
#if defined(QUARRIX_UI_NETWORK_SCENE)
    scenes.push_back({"network-graphs", quarrix::tools::DrawNetworkGraphsScene});
    scenes.push_back({"observer-overlay", quarrix::tools::DrawObserverOverlayScene});
#endif
    return scenes;
}

bool WriteScene(const quarrix::tools::ReferenceScene& scene, ui::UiResources& resources,
                const std::filesystem::path& output) {
    ui::Canvas canvas(resources.Palette(), scene.width, 480, false);
    scene.draw(canvas, resources);
    ge::renderer::ImageLevel image;
    canvas.ToRgba(image, false);
    // Pixels are stored red, green, blue, alpha in memory: stb's 4-channel layout.
    if (stbi_write_png(output.string().c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                       image.pixels.data(), static_cast<int>(image.width * 4)) == 0) {
        std::cerr << "ui_canvas_png: cannot write " << output.string() << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: ui_canvas_png DATA_FOLDER OUTPUT.png [SCENE]\n"
                     "       ui_canvas_png DATA_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    try {
        ui::UiResources resources(argv[1]);
        const std::filesystem::path output = argv[2];
        if (argc == 3 && std::filesystem::is_directory(output)) {
            for (const auto& scene : Scenes()) {
                if (!WriteScene(scene, resources, output / (std::string(scene.name) + ".png"))) return 1;
            }
            return 0;
        }
        const std::string name = argc == 4 ? argv[3] : "showcase";
        for (const auto& scene : Scenes()) {
            if (scene.name == name) return WriteScene(scene, resources, output) ? 0 : 1;
        }
        std::cerr << "ui_canvas_png: unknown scene " << name << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "ui_canvas_png: " << error.what() << '\n';
        return 1;
    }
}
