// The map editor's 2-D interface: building its panels with the widget kit,
// drawing them, and letting them take pointer events first.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "editor/map_editor.h"

namespace quarrix::client {
namespace {

constexpr float kMinLogicalHeight = 720.0f;
constexpr float kMaxLogicalHeight = 1440.0f;
constexpr float kInterfaceLines = 480.0f;
constexpr float kTimeStep = 0.016f;  // seconds per build, whatever the frame rate

constexpr std::uint32_t kStatusBackground = GuiRgba(8, 12, 18, 235);
constexpr const char* kKeyHelp =
    "RMB look  |  WASD fly  |  Q/V down/up  |  Wheel speed  |  Shift fast/fine  |  [ ] rotate  |  F9 exit";

void Label(GuiWidgets* w, const GuiRect& r, const std::string& text) {
    GuiLabel(w, r, text.data(), text.size());
}

}  // namespace

void MapEditor::BuildGui(float wheel) {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    const float width = g.logical_width;
    const float height = g.logical_height;
    const float toLogical = height / kInterfaceLines;
    GuiBeginFrame(
        &g.context, width, height,
        {static_cast<float>(pointer_x) * toLogical, static_cast<float>(pointer_y) * toLogical, g.pointer_held ? 1 : 0});
    GuiWidgetsBegin(w, {wheel, kTimeStep});
    g.panel_rects.clear();

    const GuiRect bar{8, height - 52, width - 16, 44};
    g.panel_rects.push_back(bar);
    GuiFillRoundedRect(w, bar, 6, kStatusBackground);
    Label(w, {18, height - 49, width - 36, 20}, status);
    GuiLabel(w, {18, height - 28, width - 36, 20}, kKeyHelp, std::strlen(kKeyHelp));

    GuiWidgetsEnd(w);
    if (g.context.error != 0) throw std::runtime_error("Editor GUI geometry capacity exceeded");
}

void MapEditor::DrawGui(ge::renderer::Backend& backend, const ui::Viewport& viewport) {
    EditorGui& g = *gui;
    const float viewportHeight = static_cast<float>(viewport.height);
    g.logical_height = std::clamp(viewportHeight, kMinLogicalHeight, kMaxLogicalHeight);
    g.logical_width = viewportHeight > 0.0f ? static_cast<float>(viewport.width) * g.logical_height / viewportHeight
                                            : g.logical_width;
    BuildGui(0.0f);
    PrepareEditorGuiTextures(g, backend);
    RenderEditorGui(g, backend, viewport, static_cast<float>(pointer_x), static_cast<float>(pointer_y));
}

bool MapEditor::HandleGuiInput(const PlatformInput& event, std::int32_t x, std::int32_t y) {
    EditorGui& g = *gui;
    pointer_x = x;
    pointer_y = y;
    const bool over = IsPointerOverGui(x, y);
    if (event.kind == kInputKey) {
        if (g.browser != 0 && event.key == "escape" && event.down) {
            g.browser = 0;
            return true;
        }
        if (event.key == "mouse1") {
            if (event.down) {
                g.pointer_captured = over;
                g.pointer_held = over;
            } else {
                g.pointer_held = false;
            }
            BuildGui(0.0f);
            const bool captured = g.pointer_captured;
            if (!event.down) g.pointer_captured = false;
            return captured;
        }
        return event.key == "mouse3" && event.down && over;
    }
    if (event.kind == kInputMouseMove) {
        BuildGui(0.0f);
        return g.pointer_captured;
    }
    if (event.kind == kInputMotion && event.wheel != 0.0f && over) {
        BuildGui(event.wheel);
        return true;
    }
    return false;
}

}  // namespace quarrix::client
