/*
 * Turns one build of the GUI kit's batches into renderer draws. Each batch's triangles are clipped
 * on the CPU to the batch's clip rectangle, one edge at a time, then fanned back into triangles,
 * scaled to the viewport and sent as one draw per batch. The mouse pointer is drawn last, on top
 * of everything. PrepareEditorGuiTextures must first create the font and solid textures on the
 * same backend whose keys RenderEditorGui draws with. The EditorGui constructor wires the kit's
 * context, font and widgets together.
 */
#include "editor/gui/editor_gui.h"

#include <algorithm>
#include <stdexcept>

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

constexpr std::uint32_t kPointerOutline = 0xFF111822u;  // ARGB
constexpr std::uint32_t kPointerBody = 0xFFE5EBF4u;     // ARGB
constexpr float kInterfaceLines = 480.0f;

// A triangle clipped by four edges keeps at most seven corners.
constexpr int kMaxClippedCorners = 7;

struct ClipPolygon {
    GuiVertex corners[kMaxClippedCorners + 2];
    int count = 0;
};

std::uint32_t LerpColour(std::uint32_t p, std::uint32_t q, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float cp = static_cast<float>((p >> shift) & 0xFFu);
        const float cq = static_cast<float>((q >> shift) & 0xFFu);
        const float value = std::clamp(cp + (cq - cp) * t, 0.0f, 255.0f);
        out |= static_cast<std::uint32_t>(value + 0.5f) << shift;
    }
    return out;
}

GuiVertex Crossing(const GuiVertex& p, const GuiVertex& q, float dp, float dq) {
    // Callers pass distances of opposite sign, so t lies strictly between 0 and 1. For example, dp
    // = 2 and dq = -6 give t = 0.25, a quarter of the way from p to q, and the texture coordinates
    // and colour are interpolated the same way.
    const float t = dp / (dp - dq);
    GuiVertex v;
    v.x = p.x + (q.x - p.x) * t;
    v.y = p.y + (q.y - p.y) * t;
    v.u = p.u + (q.u - p.u) * t;
    v.v = p.v + (q.v - p.v) * t;
    v.colour = LerpColour(p.colour, q.colour, t);
    return v;
}

// Signed distance to edge 0..3 (x >= left, x <= right, y >= top, y <= bottom);
// negative is outside.
float EdgeDistance(const GuiVertex& v, const GuiRect& clip, int edge) {
    switch (edge) {
        case 0:
            return v.x - clip.x;
        case 1:
            return clip.x + clip.w - v.x;
        case 2:
            return v.y - clip.y;
        default:
            return clip.y + clip.h - v.y;
    }
}

// One pass of Sutherland–Hodgman clipping. Each edge p→q keeps p when it is inside and adds the
// crossing point when the edge changes side, so a convex polygon stays convex and gains at most
// one corner per clip edge.
void ClipAgainstEdge(const ClipPolygon& in, const GuiRect& clip, int edge, ClipPolygon& out) {
    out.count = 0;
    for (int i = 0; i < in.count; ++i) {
        const GuiVertex& p = in.corners[i];
        const GuiVertex& q = in.corners[(i + 1) % in.count];
        const float dp = EdgeDistance(p, clip, edge);
        const float dq = EdgeDistance(q, clip, edge);
        if (dp >= 0.0f) out.corners[out.count++] = p;
        // A corner on the edge is kept once: only a strict change of side crosses.
        if ((dp < 0.0f && dq > 0.0f) || (dp > 0.0f && dq < 0.0f)) out.corners[out.count++] = Crossing(p, q, dp, dq);
    }
}

gr::Vertex ToRendererVertex(const GuiVertex& v, float sx, float sy, const ui::Viewport& viewport) {
    gr::Vertex out;
    // Logical coordinates become viewport pixels; z 0 with rhw 1 gives a flat screen-space vertex.
    out.x = v.x * sx + static_cast<float>(viewport.x) - 0.5f;
    out.y = v.y * sy + static_cast<float>(viewport.y) - 0.5f;
    out.z = 0.0f;
    out.rhw = 1.0f;
    // The kit's colours are 0xAABBGGRR while the renderer takes 0xAARRGGBB, hence the swap of the
    // red and blue bytes.
    out.diffuse = gr::SwapRedBlue(v.colour);
    out.specular = 0;
    out.u = v.u;
    out.v = v.v;
    return out;
}

[[noreturn]] void ThrowBackendError(const gr::Backend& backend) {
    throw std::runtime_error(backend.LastError());
}

}  // namespace

GuiStyle EditorGuiStyle() {
    GuiStyle style = GuiDefaultStyle();
    style.background = GuiRgba(22, 27, 36, 252);
    style.border = GuiRgba(48, 59, 75, 255);
    style.text = GuiRgba(229, 235, 244, 255);
    style.muted_text = GuiRgba(151, 165, 185, 255);
    style.fill = GuiRgba(38, 47, 62, 255);
    style.hover = GuiRgba(57, 77, 101, 255);
    style.active = GuiRgba(48, 89, 124, 255);
    style.accent = GuiRgba(39, 80, 114, 255);
    style.track = GuiRgba(16, 21, 29, 255);
    style.scale = 1.0f;
    style.radius = 4.0f;
    style.row_height = 24.0f;
    style.spacing = 4.0f;
    return style;
}

// storage is declared before context and font, so it already exists when the body binds the
// context to its arrays. The widgets keep the addresses of context and font.font, which is why
// copying an EditorGui is deleted.
EditorGui::EditorGui() : storage(std::make_unique<EditorGuiStorage>()), font(BuildEditorFont()) {
    GuiInit(&context, storage->vertices, kEditorGuiVertexCapacity, storage->batches, kEditorGuiBatchCapacity);
    context.solid_texture = kEditorGuiSolidTexture;
    context.solid_u = 0.5f;
    context.solid_v = 0.5f;
    GuiWidgetsInit(&widgets, &context, &font.font);
    widgets.style = EditorGuiStyle();
}

gr::DrawState EditorGuiDrawState() {
    gr::DrawState state;
    state.depth_enable = 0;
    state.depth_write = 0;
    state.blend_enable = 1;
    state.perspective = 0;
    state.address_u = gr::kAddressClamp;
    state.address_v = gr::kAddressClamp;
    state.min_linear = 1;
    state.mag_linear = 1;
    state.mip_enabled = 0;
    return state;
}

void PrepareEditorGuiTextures(EditorGui& gui, gr::Backend& backend) {
    // Textures are created once per backend, and a different backend object triggers creation
    // again. texture_backend is set only after both creations succeed, so a failure that throws is
    // retried on the next call.
    if (gui.texture_backend == &backend) return;
    gr::ImageLevel atlas;
    atlas.width = kEditorFontAtlasWidth;
    atlas.height = kEditorFontAtlasHeight;
    atlas.pixels.resize(gui.font.atlas.size());
    for (std::size_t i = 0; i < gui.font.atlas.size(); ++i) {
        // Coverage becomes alpha over white, so the vertex colour tints the text and the blend
        // state fades its edges.
        atlas.pixels[i] = (std::uint32_t{gui.font.atlas[i]} << 24) | 0x00FFFFFFu;
    }
    if (!backend.CreateTexture(kEditorFontTexture, {atlas})) ThrowBackendError(backend);
    gr::ImageLevel solid;
    solid.width = 1;
    solid.height = 1;
    solid.pixels = {0xFFFFFFFFu};
    if (!backend.CreateTexture(kEditorGuiSolidTexture, {solid})) ThrowBackendError(backend);
    gui.texture_backend = &backend;
}

void RenderEditorGui(EditorGui& gui, gr::Backend& backend, const ui::Viewport& viewport, float pointerX,
                     float pointerY) {
    // Scale factors from logical to viewport pixels; a 1920 x 1080 viewport with the default 960 x
    // 720 logical size gives sx = 2 and sy = 1.5.
    const float sx = static_cast<float>(viewport.width) / gui.logical_width;
    const float sy = static_cast<float>(viewport.height) / gui.logical_height;
    const gr::DrawState state = EditorGuiDrawState();
    const GuiContext& context = gui.context;
    std::vector<gr::Vertex>& out = gui.render_vertices;
    for (std::uint32_t b = 0; b < context.batch_count; ++b) {
        const GuiBatch& batch = context.batches[b];
        out.clear();
        // Vertices are taken three at a time, and one or two left over at the end of a batch are
        // ignored.
        for (std::uint32_t i = 0; i + 2 < batch.count; i += 3) {
            ClipPolygon polygon;
            polygon.count = 3;
            for (int k = 0; k < 3; ++k)
                polygon.corners[k] = context.vertices[batch.first + i + static_cast<std::uint32_t>(k)];
            ClipPolygon other;
            // Clipping stops once fewer than three corners remain, which means the triangle lay
            // wholly outside the clip.
            for (int edge = 0; edge < 4 && polygon.count >= 3; ++edge) {
                ClipAgainstEdge(polygon, batch.clip, edge, other);
                polygon = other;
            }
            // Fans the clipped convex polygon from its first corner: n corners give n - 2
            // triangles, so a pentagon yields 3 triangles and 9 vertices.
            for (int k = 1; k + 1 < polygon.count; ++k) {
                out.push_back(ToRendererVertex(polygon.corners[0], sx, sy, viewport));
                out.push_back(ToRendererVertex(polygon.corners[k], sx, sy, viewport));
                out.push_back(ToRendererVertex(polygon.corners[k + 1], sx, sy, viewport));
            }
        }
        // A batch that was clipped away entirely issues no draw.
        if (out.empty()) continue;
        if (!backend.DrawPrimitives(out.data(),
                                    static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), UINT32_MAX)),
                                    batch.texture, state, gr::kPrimitiveTriangles)) {
            ThrowBackendError(backend);
        }
    }

    // The pointer, its tip at the mouse; its shape keeps its window-pixel size
    // times the viewport's scale.
    const float toLogical = gui.logical_height / kInterfaceLines;
    const float tipX = pointerX * toLogical * sx + static_cast<float>(viewport.x) - 0.5f;
    const float tipY = pointerY * toLogical * sy + static_cast<float>(viewport.y) - 0.5f;
    struct Corner {
        float a, b;
    };
    // Corners 0–2 form the dark outline triangle and corners 3–5 a smaller light triangle inside
    // it; drawn in that order, the body covers the outline's middle and leaves a dark rim.
    const Corner shape[6] = {{0, 0}, {0, 20}, {14, 14}, {2, 4}, {2, 16}, {10, 12}};
    gr::Vertex pointer[6];
    for (int k = 0; k < 6; ++k) {
        pointer[k].x = tipX + shape[k].a * sx;
        pointer[k].y = tipY + shape[k].b * sy;
        pointer[k].z = 0.0f;
        pointer[k].rhw = 1.0f;
        // These constants are already in the renderer's ARGB order, so no red–blue swap is
        // applied.
        pointer[k].diffuse = k < 3 ? kPointerOutline : kPointerBody;
        // Texel (0.5, 0.5) of the white solid texture leaves the vertex colour unchanged.
        pointer[k].u = 0.5f;
        pointer[k].v = 0.5f;
    }
    if (!backend.DrawPrimitives(pointer, 6, kEditorGuiSolidTexture, state, gr::kPrimitiveTriangles)) {
        ThrowBackendError(backend);
    }
}

}  // namespace quarrix::client
