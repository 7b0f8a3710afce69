#pragma once
// The widget layer of the editor's GUI kit: buttons, labels, selectable rows,
// separators, sliders, scroll regions and tooltips over a GuiContext, with
// the hover, active and focus rules that make them interactive.
//
// One build is one kit frame, calling the widgets from scratch in drawing
// order:
//
//   GuiBeginFrame(&context, width, height, mouse);
//   GuiWidgetsBegin(&widgets, {wheel, 0.016f});
//   if (GuiButton(&widgets, 101, {10, 10, 120, 24}, "Save", 4)) Save();
//   GuiWidgetsEnd(&widgets);   // tooltip, then the active id is released
//
// A widget id is a signed 32-bit value, 0 for none; -2 is the kit's
// scrollbar drag. The hovered id, the clock, the scroll drag, and the
// context's previous held state, active id and focus id carry over between
// builds. A press activates the widget under the mouse; it clicks when the
// button is released over that same widget. Texts are byte strings with an
// explicit length; bytes of 0x80 and above form one "?" per UTF-8 sequence
// and control bytes show as "?". Like the draw layer, nothing here
// allocates, throws or calls a library function.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/gui/gui_context.h"

namespace quarrix::client {

struct GuiGlyph {
    float u = 0.0f;  // atlas UV rectangle
    float v = 0.0f;
    float du = 0.0f;
    float dv = 0.0f;
    float width = 0.0f;  // pixel box
    float height = 0.0f;
    float advance = 0.0f;
    float x_offset = 0.0f;  // box position from the pen (the line's top left)
    float y_offset = 0.0f;
};

inline constexpr std::uint32_t kGuiGlyphCount = 96;  // bytes 32 to 127

struct GuiFont {
    std::uint64_t texture = 0;
    float line_height = 0.0f;
    GuiGlyph glyphs[kGuiGlyphCount]{};  // glyph of byte b at b - 32
};

struct GuiStyle {
    std::uint32_t background = 0;  // panel and tooltip fill
    std::uint32_t border = 0;      // panel and tooltip outline, separators
    std::uint32_t text = 0;
    std::uint32_t muted_text = 0;  // hints
    std::uint32_t fill = 0;        // widget body
    std::uint32_t hover = 0;       // body under the mouse, hovered rows, scroll thumb
    std::uint32_t active = 0;      // body while pressed
    std::uint32_t accent = 0;      // selected rows, focus border, highlighted buttons
    std::uint32_t track = 0;       // slider track
    float scale = 1.0f;            // multiplies every metric and the font
    float radius = 0.0f;           // widget corner radius
    float row_height = 0.0f;       // reported by scroll regions
    float spacing = 0.0f;
};

// Per build: the wheel steps (as the window reports them) and seconds passed.
struct GuiWidgetInput {
    float wheel = 0.0f;
    float time_step = 0.0f;
};

// What a scroll region gives its content.
struct GuiScrollLayout {
    float x = 0.0f;
    float y = 0.0f;      // the view's top minus the scroll offset
    float width = 0.0f;  // the view's width minus the scrollbar column
    float row_height = 0.0f;
    float spacing = 0.0f;
};

struct GuiWidgets {
    GuiContext* context = nullptr;
    const GuiFont* font = nullptr;  // null: text is neither drawn nor measured
    GuiStyle style;
    float wheel = 0.0f;  // this build's; the first scroll region under the mouse consumes it
    float time_step = 0.0f;
    std::int32_t disabled_depth = 0;
    std::int32_t hovered_id = 0;  // kept while it stays hovered
    std::int32_t hovered_this_frame = 0;
    float clock = 0.0f;             // seconds
    float hover_start = 0.0f;       // clock when the hovered id last changed
    float* scroll_drag = nullptr;   // the scroll offset whose thumb is dragged
    float scroll_grab = 0.0f;       // thumb top to mouse at the grab
    const char* tooltip = nullptr;  // drawn at the end of this build
    std::size_t tooltip_length = 0;
};

// The kit's default style.
GuiStyle GuiDefaultStyle();

// Binds the layers and sets the default style; the rest starts at zero.
void GuiWidgetsInit(GuiWidgets* widgets, GuiContext* context, const GuiFont* font);
// Takes the input, forgets last build's hover flag and tooltip, resets a
// scale outside [0.5, 4] to 1 and advances the clock by the step (0..0.25).
void GuiWidgetsBegin(GuiWidgets* widgets, const GuiWidgetInput& input);
// Drops the hovered id when nothing was hovered, draws the tooltip over
// everything and releases the active id when the button is up.
void GuiWidgetsEnd(GuiWidgets* widgets);
// While the depth is above 0, widgets neither hover nor click and draw at
// half alpha. Frames do not reset it.
void GuiPushDisabled(GuiWidgets* widgets);
void GuiPopDisabled(GuiWidgets* widgets);
bool GuiIsDisabled(const GuiWidgets* widgets);

// The mouse lies in the rectangle and the current clip (never while disabled).
bool GuiMouseOver(GuiWidgets* widgets, const GuiRect& rect);
// The interaction every widget shares: hover, activation on press, a click
// on a release over the rectangle by the active widget.
bool GuiButtonBehavior(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect);
// Draws (when asked) the widget body for its state and returns the colour
// its text takes.
std::uint32_t GuiFrame(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, bool draw);

bool GuiButton(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, const char* text, std::size_t length);
inline bool GuiButton(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, std::string_view text) {
    return GuiButton(widgets, id, rect, text.data(), text.size());
}
void GuiLabel(GuiWidgets* widgets, const GuiRect& rect, const char* text, std::size_t length);
inline void GuiLabel(GuiWidgets* widgets, const GuiRect& rect, std::string_view text) {
    GuiLabel(widgets, rect, text.data(), text.size());
}
bool GuiSelectable(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, const char* text, std::size_t length,
                   bool selected);
void GuiSeparator(GuiWidgets* widgets, const GuiRect& rect);
// true when the value changed (a clamp into the range counts).
bool GuiSlider(GuiWidgets* widgets, std::int32_t id, const GuiRect& rect, float minimum, float maximum, float* value);
// Opens a scroll region over the view; its content draws clipped to it at
// the layout's position until GuiEndScroll.
void GuiBeginScroll(GuiWidgets* widgets, const GuiRect& view, float contentHeight, float* scroll,
                    GuiScrollLayout* layout);
void GuiEndScroll(GuiWidgets* widgets);
// The text becomes this build's tooltip once the widget has been hovered for
// half a second of the kit's clock.
void GuiTooltip(GuiWidgets* widgets, std::int32_t id, const char* text, std::size_t length);
// A filled rectangle with corners of the radius (kept within 0.5 and half
// the smaller side) and a one-pixel faded edge.
bool GuiFillRoundedRect(GuiWidgets* widgets, const GuiRect& rect, float radius, std::uint32_t colour);
bool GuiRoundedRect(GuiWidgets* widgets, const GuiRect& rect, float radius, std::uint32_t colour);
// Text from its top left corner; a line feed starts the next line.
void GuiText(GuiWidgets* widgets, float x, float y, const char* text, std::size_t length, std::uint32_t colour);
// The width of the widest line.
float GuiTextWidth(const GuiWidgets* widgets, const char* text, std::size_t length);

}  // namespace quarrix::client
