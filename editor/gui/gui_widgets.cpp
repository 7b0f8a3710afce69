/*
 * Implements the widget layer over the draw layer. Each interactive widget first runs
 * GuiButtonBehavior, which updates the shared hover, active and focus ids on the GuiContext, then
 * draws its body with GuiFrame or GuiFillRoundedRect and its text through TextInRect and GuiText,
 * which turn font glyphs into textured quads. GuiWidgetsBegin must run after GuiBeginFrame and
 * before any widget, because it clears the hover flag and tooltip and advances the clock that
 * tooltips are timed by. GuiWidgetsEnd runs last: it draws the tooltip at the root clip and
 * releases the active id. A scroll region keeps its clip pushed until GuiEndScroll and recognises
 * its dragged thumb by the address of its offset.
 */
#include "editor/gui/gui_widgets.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kWhite = GuiRgba(255, 255, 255, 255);
constexpr std::uint32_t kHoverBorder = GuiRgba(150, 150, 150, 255);
constexpr std::uint32_t kHoverText = GuiRgba(240, 240, 240, 255);
constexpr float kTooltipDelay = 0.5f;     // seconds of the kit's clock
// Caps one build's clock advance, so a step of 2.0 seconds adds only 0.25.
constexpr float kMaxTimeStep = 0.25f;     // seconds
constexpr float kWheelStep = 24.0f;       // pixels per wheel step
constexpr float kSliderThumb = 12.0f;     // pixels
constexpr float kScrollbarWidth = 12.0f;  // pixels
// Wider than the scrollbar column, so at scale 1 the content ends 4 pixels short of the 12-pixel
// column.
constexpr float kScrollGutter = 16.0f;    // pixels taken from the content width
constexpr float kMinThumb = 18.0f;        // pixels

// Corner directions of a rounded rectangle at 0, 22.5, 45, 67.5 and 90
// degrees of the first quarter; the others are these turned.
constexpr float kCos22 = 0.9238795f;
constexpr float kSin22 = 0.3826834f;
constexpr float kCos45 = 0.70710677f;
constexpr GuiPoint kQuarter[5] = {{1.0f, 0.0f}, {kCos22, kSin22}, {kCos45, kCos45}, {kSin22, kCos22}, {0.0f, 1.0f}};

// A NaN v fails both comparisons and is returned unchanged.
float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : hi < v ? hi : v;
}

float Scale(const GuiWidgets* widgets) {
    return widgets->style.scale;
}

bool Disabled(const GuiWidgets* widgets) {
    return widgets->disabled_depth > 0;
}

std::uint32_t ForState(const GuiWidgets* widgets, std::uint32_t colour) {
    return Disabled(widgets) ? GuiHalfAlpha(colour) : colour;
}

// Half-open on the right and bottom, so two abutting rectangles never both contain the mouse: x
// 10, w 20 covers 10 <= px < 30.
bool PointIn(float px, float py, const GuiRect& r) {
    return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

// Walks a text glyph by glyph: visit(glyph, pen x, pen y) for every drawn
// byte or sequence; line feeds move the pen. Returns the widest line.
template <class Visit>
float WalkText(const GuiFont& font, float scale, float x, float y, const char* text, std::size_t length,
               Visit&& visit) {
    // The line starts at x, so penX - x is the current line's width.
    float penX = x;
    float penY = y;
    float widest = 0.0f;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            widest = GuiMax(widest, penX - x);
            penX = x;
            penY += font.line_height * scale;
            continue;
        }
        // A byte of 0x80 or above also swallows the continuation bytes (10xxxxxx) after it, so a
        // two-byte sequence draws a single '?'.
        if (byte >= 0x80) {
            while (i + 1 < length && (static_cast<unsigned char>(text[i + 1]) & 0xC0u) == 0x80u) ++i;
            byte = '?';
        } else if (byte < 0x20) {
            // Every control byte but the line feed handled above draws as '?'.
            byte = '?';
        }
        // After the mapping, byte lies in 32..127, so the index stays within the 96 glyphs.
        const GuiGlyph& glyph = font.glyphs[byte - 32];
        visit(glyph, penX, penY);
        penX += glyph.advance * scale;
    }
    // The last line has no line feed after it and is measured here: for "ab\ncde" the result is
    // the wider of "ab" and "cde".
    return GuiMax(widest, penX - x);
}

void TextInRect(GuiWidgets* widgets, const GuiRect& r, float x, const char* text, std::size_t length,
                std::uint32_t colour) {
    if (widgets->font == nullptr || text == nullptr) return;
    // Centres one line vertically: r.y 10, r.h 24 and line height 16 at scale 1 give y = 10 + 4 =
    // 14.
    const float y = r.y + (r.h - widgets->font->line_height * Scale(widgets)) / 2.0f;
    // The clip cuts text that overflows the rectangle. A push refused on a full stack is counted,
    // so the pop below still balances.
    GuiPushClip(widgets->context, r);
    GuiText(widgets, x, y, text, length, colour);
    GuiPopClip(widgets->context);
}

}  // namespace

GuiStyle GuiDefaultStyle() {
    GuiStyle style;
    style.background = GuiRgba(27, 27, 27, 255);
    style.border = GuiRgba(60, 60, 60, 255);
    style.text = GuiRgba(180, 180, 180, 255);
    style.muted_text = GuiRgba(140, 140, 140, 255);
    style.fill = GuiRgba(60, 60, 60, 255);
    style.hover = GuiRgba(70, 70, 70, 255);
    style.active = GuiRgba(55, 55, 55, 255);
    style.accent = GuiRgba(0, 92, 128, 255);
    style.track = GuiRgba(10, 10, 10, 255);
    style.scale = 1.0f;
    style.radius = 2.0f;
    style.row_height = 18.0f;
    style.spacing = 3.0f;
    return style;
}

void GuiWidgetsInit(GuiWidgets* widgets, GuiContext* context, const GuiFont* font) {
    if (widgets == nullptr) return;
    *widgets = GuiWidgets{};
    widgets->context = context;
    widgets->font = font;
    widgets->style = GuiDefaultStyle();
}

void GuiWidgetsBegin(GuiWidgets* widgets, const GuiWidgetInput& input) {
    if (widgets == nullptr) return;
    widgets->wheel = input.wheel;
    widgets->time_step = input.time_step;
    // Widgets set this flag during the build, and GuiWidgetsEnd reads it. hovered_id itself is
    // kept so that hover_start survives between builds.
    widgets->hovered_this_frame = 0;
    widgets->tooltip = nullptr;
    widgets->tooltip_length = 0;
    const float scale = widgets->style.scale;
    // The scale is repaired in the style itself, so every later read this build sees 1.
    if (!GuiIsFinite(scale) || scale < 0.5f || scale > 4.0f) widgets->style.scale = 1.0f;
    // A step that is not finite is skipped; a negative step clamps to 0.
    if (GuiIsFinite(input.time_step)) widgets->clock += Clamp(input.time_step, 0.0f, kMaxTimeStep);
}

void GuiWidgetsEnd(GuiWidgets* widgets) {
    if (widgets == nullptr) return;
    // Forgetting the id means that returning to the same widget restarts its hover time.
    if (widgets->hovered_this_frame == 0) widgets->hovered_id = 0;
    GuiContext* context = widgets->context;
    if (context == nullptr) return;
    // The depth and overflow are saved here and restored after the tooltip. A depth of 0 means no
    // frame has begun, so nothing is drawn.
    const std::uint32_t depth = context->clip_depth;
    const std::uint32_t overflow = context->clip_overflow;
    if (depth > 0) {
        // Drops back to the root clip for the tooltip, so neither a region left open nor an
        // overflow can clip or block it.
        context->clip_depth = 1;
        context->clip_overflow = 0;
    }
    if (widgets->tooltip != nullptr && depth > 0) {
        const float s = Scale(widgets);
        // Offset 12 and 18 pixels from the cursor; 6 pixels of padding on each side of the text;
        // 26 pixels tall, all scaled.
        const GuiRect box{context->mouse_x + 12.0f * s, context->mouse_y + 18.0f * s,
                          GuiTextWidth(widgets, widgets->tooltip, widgets->tooltip_length) + 12.0f * s, 26.0f * s};
        GuiFillRoundedRect(widgets, box, 6.0f * s, widgets->style.border);
        // Inset by one unscaled pixel, so the border colour shows as a ring around the background.
        GuiFillRoundedRect(widgets, {box.x + 1.0f, box.y + 1.0f, box.w - 2.0f, box.h - 2.0f}, 5.0f * s,
                           widgets->style.background);
        const float lineHeight = widgets->font != nullptr ? widgets->font->line_height * s : 0.0f;
        GuiText(widgets, box.x + 6.0f * s, box.y + (box.h - lineHeight) / 2.0f, widgets->tooltip,
                widgets->tooltip_length, widgets->style.text);
    }
    context->clip_depth = depth;
    context->clip_overflow = overflow;
    // Runs last, so every widget this build still saw the release with its active id set, which
    // GuiButtonBehavior's click test needs.
    GuiReleaseActive(context);
}

void GuiPushDisabled(GuiWidgets* widgets) {
    if (widgets != nullptr) ++widgets->disabled_depth;
}

void GuiPopDisabled(GuiWidgets* widgets) {
    // Extra pops are ignored, so the depth never goes below 0.
    if (widgets != nullptr && widgets->disabled_depth > 0) --widgets->disabled_depth;
}

bool GuiIsDisabled(const GuiWidgets* widgets) {
    return widgets != nullptr && Disabled(widgets);
}

bool GuiMouseOver(GuiWidgets* widgets, const GuiRect& rect) {
    if (widgets == nullptr || Disabled(widgets)) return false;
    const GuiContext* context = widgets->context;
    const GuiRect* clip = GuiCurrentClip(context);
    if (clip == nullptr) return false;
    // Requiring the clip as well keeps a widget that is scrolled out of a region from being
    // hovered.
    return PointIn(context->mouse_x, context->mouse_y, rect) && PointIn(context->mouse_x, context->mouse_y, *clip);
}

bool GuiButtonBehavior(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect) {
    if (widgets == nullptr || widgets->context == nullptr) return false;
    const bool hover = GuiMouseOver(widgets, rect);
    // Id 0 is no widget: it never hovers, activates or clicks.
    if (id == 0 || Disabled(widgets)) return false;
    GuiContext* context = widgets->context;
    if (hover) {
        widgets->hovered_this_frame = 1;
        // hover_start changes only when the hovered id changes, so continuous hover keeps
        // accumulating clock time for the tooltip.
        if (widgets->hovered_id != id) {
            widgets->hover_start = widgets->clock;
            widgets->hovered_id = id;
        }
    }
    // Only when nothing is active. The first widget in drawing order under the mouse takes the
    // press, and a scrollbar drag holding -2 blocks the widgets drawn after it.
    if (context->pressed != 0 && hover && context->active_id == 0) {
        context->active_id = id;
        context->focus_id = id;
    }
    // A press on one widget that is released over another clicks neither.
    return context->released != 0 && context->active_id == id && hover;
}

// The state is chosen in the order active, then hovered, then focused. While disabled, the body
// uses fill with no border.
std::uint32_t GuiFrame(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, bool draw) {
    if (widgets == nullptr || widgets->context == nullptr) return 0;
    const GuiStyle& style = widgets->style;
    const float s = Scale(widgets);
    float radius = style.radius * s;
    std::uint32_t body = style.fill;
    std::uint32_t border = 0;
    bool hasBorder = false;
    std::uint32_t text = style.text;
    if (!Disabled(widgets)) {
        if (widgets->context->active_id == id) {
            body = style.active;
            border = kWhite;
            hasBorder = true;
            text = kWhite;
        } else if (GuiMouseOver(widgets, rect)) {
            body = style.hover;
            border = kHoverBorder;
            hasBorder = true;
            text = kHoverText;
            // A hovered body takes a fixed radius of 3 scaled pixels in place of the style radius.
            radius = 3.0f * s;
        } else if (widgets->context->focus_id == id) {
            border = style.accent;
            hasBorder = true;
        }
    }
    if (draw) {
        if (hasBorder) {
            GuiFillRoundedRect(widgets, rect, radius, border);
            // The full rectangle in the border colour, then the body inset by s on each side,
            // leaves a border ring s wide.
            GuiFillRoundedRect(widgets, {rect.x + s, rect.y + s, rect.w - 2.0f * s, rect.h - 2.0f * s}, radius, body);
        } else {
            GuiFillRoundedRect(widgets, rect, radius, body);
        }
    }
    // The text colour is returned even when draw is false.
    return text;
}

bool GuiButton(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, const char* text, std::size_t length) {
    if (widgets == nullptr || widgets->context == nullptr) return false;
    const bool clicked = GuiButtonBehavior(widgets, id, rect);
    const std::uint32_t colour = GuiFrame(widgets, id, rect, true);
    if (widgets->font != nullptr && text != nullptr) {
        const float width = GuiTextWidth(widgets, text, length);
        // Horizontally centred. Text wider than the rectangle gets a start left of rect.x and is
        // clipped on both sides.
        TextInRect(widgets, rect, rect.x + (rect.w - width) / 2.0f, text, length, colour);
    }
    return clicked;
}

void GuiLabel(GuiWidgets* widgets, const GuiRect& rect, const char* text, std::size_t length) {
    if (widgets == nullptr || widgets->context == nullptr) return;
    TextInRect(widgets, rect, rect.x, text, length, widgets->style.text);
}

bool GuiSelectable(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, const char* text, std::size_t length,
                   bool selected) {
    if (widgets == nullptr || widgets->context == nullptr) return false;
    const bool clicked = GuiButtonBehavior(widgets, id, rect);
    const float s = Scale(widgets);
    // Selection takes precedence over hover.
    if (selected) {
        GuiFillRoundedRect(widgets, rect, 2.0f * s, widgets->style.accent);
    } else if (GuiMouseOver(widgets, rect)) {
        GuiFillRoundedRect(widgets, rect, 2.0f * s, widgets->style.hover);
    }
    TextInRect(widgets, rect, rect.x + 4.0f * s, text, length, widgets->style.text);
    return clicked;
}

void GuiSeparator(GuiWidgets* widgets, const GuiRect& rect) {
    if (widgets == nullptr || widgets->context == nullptr) return;
    const float y = rect.y + rect.h / 2.0f;
    GuiLine(widgets->context, {rect.x, y}, {rect.x + rect.w, y}, Scale(widgets),
            ForState(widgets, widgets->style.border));
}

bool GuiSlider(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, float minimum, float maximum, float* value) {
    if (widgets == nullptr || widgets->context == nullptr || value == nullptr) return false;
    // The span must itself be finite, so a range of -3e38 to 3e38 is rejected.
    if (!GuiIsFinite(minimum) || !GuiIsFinite(maximum) || !(minimum < maximum) || !GuiIsFinite(maximum - minimum)) {
        return false;
    }
    const float s = Scale(widgets);
    const float thumb = kSliderThumb * s;
    // This keeps the travel rect.w - thumb positive for the divisions below.
    if (!(rect.w > thumb)) return false;
    const float given = *value;
    // A NaN value becomes the minimum, which also makes the slider report a change.
    float v = GuiIsFinite(given) ? Clamp(given, minimum, maximum) : minimum;
    GuiButtonBehavior(widgets, id, rect);
    const GuiContext* context = widgets->context;
    if (!Disabled(widgets) && context->active_id == id && context->mouse_held != 0) {
        // The thumb's centre follows the mouse: with rect.x 0, w 112 and thumb 12, mouse x 56
        // gives (56 - 6) / 100 = 0.5, the middle of the range.
        const float t = Clamp((context->mouse_x - rect.x - thumb / 2.0f) / (rect.w - thumb), 0.0f, 1.0f);
        v = minimum + (maximum - minimum) * t;
    }
    GuiFillRoundedRect(widgets, {rect.x, rect.y + (rect.h - 8.0f * s) / 2.0f, rect.w, 8.0f * s}, 4.0f * s,
                       widgets->style.track);
    const GuiRect knob{rect.x + (rect.w - thumb) * (v - minimum) / (maximum - minimum), rect.y, thumb, rect.h};
    GuiFrame(widgets, id, knob, true);
    *value = v;
    // The value is reported as changed when it was clamped, dragged or NaN, since NaN never
    // compares equal.
    return !(v == given);
}

void GuiBeginScroll(GuiWidgets* widgets, const GuiRect& view, float contentHeight, float* scroll,
                    GuiScrollLayout* layout) {
    if (widgets == nullptr || widgets->context == nullptr) return;
    GuiContext* context = widgets->context;
    const float s = Scale(widgets);
    float unused = 0.0f;
    // Without a scroll pointer the region works on a local offset that does not persist between
    // builds.
    float& offset = scroll != nullptr ? *scroll : unused;
    const float maximum = GuiIsFinite(contentHeight) ? GuiMax(0.0f, contentHeight - view.h) : 0.0f;
    if (!GuiIsFinite(offset)) offset = 0.0f;
    if (!Disabled(widgets) && GuiMouseOver(widgets, view)) {
        // A positive wheel reduces the offset by 24 scaled pixels per step. Zeroing the wheel
        // keeps any later region from scrolling on the same input.
        offset -= kWheelStep * s * widgets->wheel;
        widgets->wheel = 0.0f;
    }
    offset = Clamp(offset, 0.0f, maximum);
    // A drag ends on any build where the button is up.
    if (context->mouse_held == 0) widgets->scroll_drag = nullptr;
    if (maximum > 0.0f) {
        const GuiRect column{view.x + view.w - kScrollbarWidth * s, view.y, kScrollbarWidth * s, view.h};
        // The thumb is proportional to the visible share of the content: a 200-pixel view of 800
        // gives 50. maximum > 0 guarantees contentHeight > view.h, so the division is by a
        // positive value.
        const float thumb = GuiMin(view.h, GuiMax(kMinThumb * s, view.h * view.h / contentHeight));
        const float track = view.h - thumb;
        float top = view.y + track * offset / maximum;
        // The region is recognised by the address of its offset, so that variable must keep its
        // address across builds. A press off the thumb grabs its middle, so the thumb jumps there.
        if (context->pressed != 0 && !Disabled(widgets) && context->active_id == 0 && GuiMouseOver(widgets, column)) {
            widgets->scroll_drag = &offset;
            const bool onThumb = top <= context->mouse_y && context->mouse_y < top + thumb;
            widgets->scroll_grab = onThumb ? context->mouse_y - top : thumb / 2.0f;
            // Holding -2 as the active id stops later widgets from taking this press until
            // GuiWidgetsEnd releases it.
            context->active_id = kGuiScrollDragId;
        }
        // view.h > thumb keeps the track length positive for the division.
        if (widgets->scroll_drag == &offset && context->mouse_held != 0 && view.h > thumb) {
            offset = maximum * Clamp((context->mouse_y - view.y - widgets->scroll_grab) / track, 0.0f, 1.0f);
            top = view.y + track * offset / maximum;
        }
        GuiFillRoundedRect(widgets, {column.x, top, kScrollbarWidth * s, thumb}, 2.0f * s, widgets->style.hover);
    }
    // Pushed whether or not a scrollbar is shown, and popped by GuiEndScroll.
    GuiPushClip(context, view);
    if (layout != nullptr) {
        *layout = GuiScrollLayout{view.x, view.y - offset, view.w - kScrollGutter * s, widgets->style.row_height * s,
                                  widgets->style.spacing * s};
    }
}

void GuiEndScroll(GuiWidgets* widgets) {
    if (widgets != nullptr) GuiPopClip(widgets->context);
}

void GuiTooltip(GuiWidgets* widgets, std::int32_t id, const char* text, std::size_t length) {
    if (widgets == nullptr || text == nullptr) return;
    // Needs the hover flag set this build, so the call must come after the widget's behaviour.
    // When several calls qualify, the last one wins.
    if (widgets->hovered_this_frame != 0 && widgets->hovered_id == id &&
        widgets->clock - widgets->hover_start >= kTooltipDelay) {
        widgets->tooltip = text;
        widgets->tooltip_length = length;
    }
}

bool GuiFillRoundedRect(GuiWidgets* widgets, const GuiRect& r, float radius, std::uint32_t colour) {
    // radius != radius rejects NaN. An infinite radius is reduced by the clamp below.
    if (widgets == nullptr || widgets->context == nullptr || !GuiRectIsValid(r) || radius != radius) return false;
    // A 100 x 20 rectangle with radius 50 gets 10; a radius of 0 gets 0.5.
    const float rho = GuiMax(0.5f, GuiMin(radius, GuiMin(r.w, r.h) / 2.0f));
    // The inner and outer rings lie half a pixel either side of the nominal edge, so the fade is
    // one pixel wide.
    const float innerRadius = GuiMax(0.0f, rho - 0.5f);
    const float outerRadius = rho + 0.5f;
    // Ordered bottom right, bottom left, top left, top right, matching successive quarter turns,
    // so the 20 points run around the shape in one direction.
    const GuiPoint centres[4] = {{r.x + r.w - rho, r.y + r.h - rho},
                                 {r.x + rho, r.y + r.h - rho},
                                 {r.x + rho, r.y + rho},
                                 {r.x + r.w - rho, r.y + rho}};
    GuiPoint inner[20];
    GuiPoint outer[20];
    for (int corner = 0; corner < 4; ++corner) {
        for (int k = 0; k < 5; ++k) {
            // Turn the first quarter's direction by corner quarters: (x, y) -> (-y, x).
            GuiPoint d = kQuarter[k];
            for (int turn = 0; turn < corner; ++turn) d = {-d.y, d.x};
            const GuiPoint c = centres[corner];
            inner[corner * 5 + k] = {c.x + innerRadius * d.x, c.y + innerRadius * d.y};
            outer[corner * 5 + k] = {c.x + outerRadius * d.x, c.y + outerRadius * d.y};
        }
    }
    // Twenty points lie within the fill's range of 3 to 64.
    return GuiFillConvexAA(widgets->context, inner, outer, 20, ForState(widgets, colour));
}

bool GuiRoundedRect(GuiWidgets* widgets, const GuiRect& rect, float radius, std::uint32_t colour) {
    return GuiFillRoundedRect(widgets, rect, radius, colour);
}

void GuiText(GuiWidgets* widgets, float x, float y, const char* text, std::size_t length, std::uint32_t colour) {
    if (widgets == nullptr || widgets->context == nullptr || widgets->font == nullptr || text == nullptr) return;
    const GuiFont& font = *widgets->font;
    const float s = Scale(widgets);
    const std::uint32_t drawn = ForState(widgets, colour);
    GuiContext* context = widgets->context;
    WalkText(font, s, x, y, text, length, [&](const GuiGlyph& glyph, float penX, float penY) {
        const float w = glyph.width * s;
        const float h = glyph.height * s;
        // Glyphs with an empty box, such as a space, only advance the pen.
        if (!(w > 0.0f) || !(h > 0.0f)) return;
        GuiTexturedRect(context, {penX + glyph.x_offset * s, penY + glyph.y_offset * s, w, h},
                        {glyph.u, glyph.v, glyph.du, glyph.dv}, font.texture, drawn);
    });
}

float GuiTextWidth(const GuiWidgets* widgets, const char* text, std::size_t length) {
    if (widgets == nullptr || widgets->font == nullptr || text == nullptr) return 0.0f;
    // A visitor that does nothing makes WalkText a pure measurement.
    return WalkText(*widgets->font, widgets->style.scale, 0.0f, 0.0f, text, length,
                    [](const GuiGlyph&, float, float) {});
}

}  // namespace quarrix::client
