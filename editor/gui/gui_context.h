#pragma once
// The draw layer of the editor's immediate-mode GUI kit: a GuiContext turns
// rectangles, lines, circles and convex shapes into coloured, textured
// triangles in a caller-owned vertex array, grouped into batches that share
// one clip rectangle and one texture key.
//
//   vertices  [ t0 t0 t0 | t1 t1 t1 | ... ]   plain triangle lists, no indices
//   batches   { clip, texture, first, count } consecutive shapes with the same
//                                             clip and key extend the last one
//
// Coordinates are GUI logical pixels (origin top left, y down); colours are
// 0xAABBGGRR (red in the low byte). The kit is plain procedural code over
// records with public fields: it allocates nothing, throws nothing and calls
// no library function (its square roots and trigonometry are inline series).
// Every drawing function checks its arguments (null records, values that are
// not finite, sizes that are not positive, sums that overflow to infinity)
// and returns false without drawing when one fails.

#include <cstddef>
#include <cstdint>

namespace quarrix::client {

inline constexpr std::uint32_t kGuiClipStackDepth = 16;
// The widget id a scrollbar drag holds as the active id.
inline constexpr std::int32_t kGuiScrollDragId = -2;

struct GuiPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct GuiRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

struct GuiVertex {
    float x = 0.0f;  // logical pixels
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t colour = 0;  // 0xAABBGGRR, multiplied with the texture sample
};
static_assert(sizeof(GuiVertex) == 20);

struct GuiBatch {
    GuiRect clip;               // the clip in force when the batch was opened
    std::uint64_t texture = 0;  // passed to the renderer unchanged
    std::uint32_t first = 0;    // index of the first vertex
    std::uint32_t count = 0;    // vertices, a multiple of 3
};

// The mouse as one build sees it.
struct GuiInput {
    float x = 0.0f;  // logical pixels
    float y = 0.0f;
    std::int32_t held = 0;  // non-zero while the primary button is held
};

struct GuiContext {
    GuiVertex* vertices = nullptr;
    std::uint32_t vertex_capacity = 0;
    GuiBatch* batches = nullptr;
    std::uint32_t batch_capacity = 0;
    std::uint32_t vertex_count = 0;  // used this frame
    std::uint32_t batch_count = 0;
    // A vertex or batch reservation failed or the clip stack overflowed;
    // cleared by GuiBeginFrame.
    std::int32_t error = 0;
    std::uint32_t clip_depth = 0;              // entries, the root included (1 after GuiBeginFrame)
    std::uint32_t clip_overflow = 0;           // refused pushes still to be popped
    GuiRect clip_stack[kGuiClipStackDepth]{};  // entry 0: {0, 0, frame width, frame height}
    float mouse_x = 0.0f;
    float mouse_y = 0.0f;
    std::int32_t mouse_held = 0;
    std::int32_t previous_held = 0;   // the held state of the previous frame
    std::int32_t pressed = 0;         // the button went down since the previous frame
    std::int32_t released = 0;        // ... or up
    std::int32_t active_id = 0;       // the widget that took the press; 0 none
    std::int32_t focus_id = 0;        // the last widget pressed
    std::uint64_t solid_texture = 0;  // the key every untextured shape uses
    float solid_u = 0.0f;             // the texel of it that they sample
    float solid_v = 0.0f;
};

// Finite for every value but the infinities and NaN (no library call).
constexpr bool GuiIsFinite(float value) {
    return value - value == 0.0f;
}
constexpr bool GuiIsFinite(double value) {
    return value - value == 0.0;
}

// The smaller and the larger of two values (the first when they are unordered).
constexpr float GuiMin(float a, float b) {
    return b < a ? b : a;
}
constexpr float GuiMax(float a, float b) {
    return a < b ? b : a;
}

// All four values finite, w and h above 0, x + w and y + h finite.
bool GuiRectIsValid(const GuiRect& rect);
// Packs four bytes into 0xAABBGGRR.
constexpr std::uint32_t GuiRgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}
// The colour with its alpha halved.
constexpr std::uint32_t GuiHalfAlpha(std::uint32_t colour) {
    return ((colour >> 1) & 0x7F000000u) | (colour & 0x00FFFFFFu);
}

// Zeroes the context and binds the two arrays (a capacity counts as 0 when
// its array is null). The owner sets the solid texture and texel afterwards.
void GuiInit(GuiContext* context, GuiVertex* vertices, std::uint32_t vertexCapacity, GuiBatch* batches,
             std::uint32_t batchCapacity);
// Starts a frame: empties the arrays, clears the error, leaves the root clip
// {0, 0, width, height} alone on the stack and takes the mouse, from which
// it derives the pressed and released edges. False (and a root clip of zero
// size, so that nothing draws) when the size is not finite and positive.
bool GuiBeginFrame(GuiContext* context, float width, float height, const GuiInput& input);
// count writable vertices in the current batch, extending it when its clip
// and key match, else in a new one. Null, without touching the error flag,
// when there is no usable clip (no stack, an overflow, an empty clip); null
// with the error flag set when the vertices or batches run out.
GuiVertex* GuiReserveVertices(GuiContext* context, std::uint32_t count, std::uint64_t texture);
// Pushes the intersection of the rectangle (an invalid one counts as empty)
// with the current clip. A push on a full stack is refused, sets the error
// flag and is counted, so that its matching pop stays balanced.
bool GuiPushClip(GuiContext* context, const GuiRect& rect);
// Undoes the last push; the root is never popped.
void GuiPopClip(GuiContext* context);
// The current clip, or none when the stack is empty or overflowed.
const GuiRect* GuiCurrentClip(const GuiContext* context);
// Clears the active id unless the button is held.
void GuiReleaseActive(GuiContext* context);

// Two triangles over the position rectangle with the UV rectangle (which may
// have zero or negative size but must be finite).
bool GuiTexturedRect(GuiContext* context, const GuiRect& position, const GuiRect& uv, std::uint64_t texture,
                     std::uint32_t colour);
// Four solid bands of the thickness (at most half the smaller side) along
// the rectangle's edges; the side bands only when they have height.
bool GuiRectOutline(GuiContext* context, const GuiRect& rect, float thickness, std::uint32_t colour);
// A band of the thickness from a to b.
bool GuiLine(GuiContext* context, GuiPoint a, GuiPoint b, float thickness, std::uint32_t colour);
// A fan of 8 to 128 segments.
bool GuiFillCircle(GuiContext* context, GuiPoint centre, float radius, std::uint32_t segments, std::uint32_t colour);
// A convex polygon of 3 to 64 points filled in the colour, fading to alpha 0
// over the ring between the inner and the outer points.
bool GuiFillConvexAA(GuiContext* context, const GuiPoint* inner, const GuiPoint* outer, std::uint32_t count,
                     std::uint32_t colour);

// Writes the value with 0 to 4 decimals, rounded half up on its magnitude
// ("-" first when negative, a 0 before the point), or "?" when it is not
// finite or its magnitude exceeds 1e12. Writes only what fits before the
// terminator, always terminates, and returns the characters written (0
// without a buffer or capacity).
std::size_t GuiFormatNumber(char* buffer, std::size_t capacity, double value, int decimals);

}  // namespace quarrix::client
