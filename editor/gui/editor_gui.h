#pragma once
// EditorGui: the map editor's GUI record. It owns the kit's storage (131,072
// vertices and 2,048 batches, 32-byte aligned, allocated once with it), the
// kit's context, the editor's font and the widgets with the editor's style;
// the panels keep their state in it too. The render step hands one build's
// batches to a ge::renderer::Backend:
//
//   each batch: its triangles clipped to the batch's clip on the CPU, scaled
//   from logical pixels to the UI viewport, shifted by half a pixel, colours
//   turned from 0xAABBGGRR into the renderer's 0xAARRGGBB; one DrawPrimitives
//   per batch that keeps a vertex; then the mouse pointer.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/gui/editor_font.h"
#include "editor/gui/gui_context.h"
#include "editor/gui/gui_widgets.h"
#include "renderer/backend.h"
#include "ui/viewport.h"

namespace quarrix::client {

inline constexpr std::uint32_t kEditorGuiVertexCapacity = 131072;
inline constexpr std::uint32_t kEditorGuiBatchCapacity = 2048;
inline constexpr std::uint64_t kEditorGuiSolidTexture = 0x4D454702;
// The editor's own pictures (terrain palette tiles) are 0x4D450000 + index.
inline constexpr std::uint64_t kEditorPaletteTextureBase = 0x4D450000;

struct EditorGuiStorage {
    alignas(32) GuiVertex vertices[kEditorGuiVertexCapacity];
    alignas(32) GuiBatch batches[kEditorGuiBatchCapacity];
};

struct EditorGui {
    // Binds the context to the storage (zero-filled) with the solid texture
    // at texel (0.5, 0.5), builds the font and sets the editor's style.
    EditorGui();
    EditorGui(const EditorGui&) = delete;
    EditorGui& operator=(const EditorGui&) = delete;

    std::unique_ptr<EditorGuiStorage> storage;
    GuiContext context;
    EditorFont font;
    GuiWidgets widgets;
    float logical_width = 960.0f;
    float logical_height = 720.0f;

    // The panels' state, kept between builds.
    float dock_x = 12.0f;  // top left corner of the dock
    float dock_y = 12.0f;
    float dock_grab_x = 0.0f;  // pointer offset from the corner when a dock drag began
    float dock_grab_y = 0.0f;
    bool expanded = false;          // all four sections shown at once
    bool pointer_held = false;      // the primary button went down over the GUI and is held
    bool pointer_captured = false;  // the current press began over the GUI
    std::int32_t open_section = 0;  // -1 none, 0..3 beside the tab bar
    std::int32_t browser = 0;       // 0 none, 1 texture palette, 2 saved drafts
    float palette_scroll = 0.0f;
    float drafts_scroll = 0.0f;
    std::string palette_map;                   // the map whose palette textures are held
    std::set<std::uint32_t> palette_textures;  // terrain texture indexes held on the backend
    std::vector<GuiRect> panel_rects;          // this build's panels, for the over-GUI test

    // The backend the font and solid textures were last created on; none at first.
    const ge::renderer::Backend* texture_backend = nullptr;
    // Scratch of the render step, kept between frames.
    std::vector<ge::renderer::Vertex> render_vertices;
};

// The editor's style over the kit's defaults.
GuiStyle EditorGuiStyle();

// The renderer state of every GUI draw: no depth test or writes, alpha
// blending, no perspective, clamped linear sampling without mip levels.
ge::renderer::DrawState EditorGuiDrawState();

// Creates the font texture (256 x 128, white with the coverage as alpha)
// and the 1 x 1 white solid texture when the backend is not the recorded
// one. Throws std::runtime_error with the backend's last error.
void PrepareEditorGuiTextures(EditorGui& gui, ge::renderer::Backend& backend);

// Draws the batches of the last build into the viewport, then the pointer,
// whose tip is at pointerX, pointerY in interface units (a screen 480 high).
// Throws std::runtime_error with the backend's last error when a draw fails
// (a batch that keeps more than 65,535 vertices among them).
void RenderEditorGui(EditorGui& gui, ge::renderer::Backend& backend, const ui::Viewport& viewport, float pointerX,
                     float pointerY);

}  // namespace quarrix::client
