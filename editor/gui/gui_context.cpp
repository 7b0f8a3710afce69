/*
 * Core of the immediate-mode GUI kit: a context bound to caller-owned vertex and batch arrays
 * collects each frame's triangles. GuiBeginFrame resets the counts, sets the root clip to the
 * frame size and derives press and release from the held button. Drawing calls then go through
 * GuiReserveVertices, which extends the last batch when the texture and current clip match and
 * otherwise opens a new one, so each batch is one draw. Clip rectangles nest as intersections on a
 * fixed stack whose overflow is counted, so pushes and pops stay paired. Running out of vertices
 * or batches sets error and drops the request, and whatever fitted is kept.
 */
#include "editor/gui/gui_context.h"

namespace quarrix::client {
namespace {

float Magnitude(float v) {
    return v < 0.0f ? -v : v;
}

bool IsFinitePoint(GuiPoint p) {
    return GuiIsFinite(p.x) && GuiIsFinite(p.y);
}

void SetVertex(GuiVertex& vertex, GuiPoint p, float u, float v, std::uint32_t colour) {
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.u = u;
    vertex.v = v;
    vertex.colour = colour;
}

void SetSolidVertex(const GuiContext& context, GuiVertex& vertex, GuiPoint p, std::uint32_t colour) {
    SetVertex(vertex, p, context.solid_u, context.solid_v, colour);
}

// Exact comparison: batches merge only when their clip rectangles are identical, not merely
// overlapping.
bool SameRect(const GuiRect& a, const GuiRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

// The sum checks reject rectangles whose far edge overflows to infinity even though each field is
// finite.
bool GuiRectIsValid(const GuiRect& rect) {
    return GuiIsFinite(rect.x) && GuiIsFinite(rect.y) && GuiIsFinite(rect.w) && GuiIsFinite(rect.h) && rect.w > 0.0f &&
           rect.h > 0.0f && GuiIsFinite(rect.x + rect.w) && GuiIsFinite(rect.y + rect.h);
}

void GuiInit(GuiContext* context, GuiVertex* vertices, std::uint32_t vertexCapacity, GuiBatch* batches,
             std::uint32_t batchCapacity) {
    if (context == nullptr) return;
    *context = GuiContext{};
    context->vertices = vertices;
    // A null array gets zero capacity, so reservations into it fail.
    context->vertex_capacity = vertices != nullptr ? vertexCapacity : 0;
    context->batches = batches;
    context->batch_capacity = batches != nullptr ? batchCapacity : 0;
}

bool GuiBeginFrame(GuiContext* context, float width, float height, const GuiInput& input) {
    if (context == nullptr) return false;
    context->vertex_count = 0;
    context->batch_count = 0;
    context->error = 0;
    // Depth 1 leaves only the root clip, discarding any pushes left over from the previous frame.
    context->clip_depth = 1;
    context->clip_overflow = 0;
    const bool accepted = GuiIsFinite(width) && GuiIsFinite(height) && width > 0.0f && height > 0.0f;
    // A rejected size leaves a zero-sized root clip, which GuiRectIsValid refuses, so every draw
    // in this frame reserves nothing and sets no error.
    context->clip_stack[0] = accepted ? GuiRect{0.0f, 0.0f, width, height} : GuiRect{};
    context->mouse_x = input.x;
    context->mouse_y = input.y;
    context->mouse_held = input.held != 0 ? 1 : 0;
    // pressed and released hold only for the one frame in which held changes. previous_held
    // carries across frames, so this must run exactly once per frame.
    context->pressed = context->mouse_held != 0 && context->previous_held == 0 ? 1 : 0;
    context->released = context->mouse_held == 0 && context->previous_held != 0 ? 1 : 0;
    context->previous_held = context->mouse_held;
    return accepted;
}

// Returns null while a push has overflowed, so everything drawn under an overflowed push is
// dropped.
const GuiRect* GuiCurrentClip(const GuiContext* context) {
    if (context == nullptr || context->clip_depth == 0 || context->clip_depth > kGuiClipStackDepth ||
        context->clip_overflow != 0) {
        return nullptr;
    }
    return &context->clip_stack[context->clip_depth - 1];
}

GuiVertex* GuiReserveVertices(GuiContext* context, std::uint32_t count, std::uint64_t texture) {
    const GuiRect* clip = GuiCurrentClip(context);
    // A zero count or an empty clip (an element clipped away) returns null without marking error;
    // only lack of space sets error.
    if (clip == nullptr || count == 0 || !GuiRectIsValid(*clip)) return nullptr;
    // Comparing against the free space avoids overflowing vertex_count + count.
    if (context->vertices == nullptr || context->vertex_capacity - context->vertex_count < count) {
        context->error = 1;
        return nullptr;
    }
    GuiBatch* last = context->batch_count > 0 ? &context->batches[context->batch_count - 1] : nullptr;
    // The last batch always ends at vertex_count, so the new vertices continue it contiguously; a
    // batch {first 0, count 12} grows to count 18 when six more vertices share its texture and
    // clip.
    if (last != nullptr && last->texture == texture && SameRect(last->clip, *clip)) {
        last->count += count;
    } else if (context->batches != nullptr && context->batch_count < context->batch_capacity) {
        context->batches[context->batch_count++] = GuiBatch{*clip, texture, context->vertex_count, count};
    } else {
        context->error = 1;
        return nullptr;
    }
    GuiVertex* reserved = context->vertices + context->vertex_count;
    context->vertex_count += count;
    return reserved;
}

bool GuiPushClip(GuiContext* context, const GuiRect& rect) {
    if (context == nullptr || context->clip_depth == 0) return false;
    // Once the stack is full, further pushes only count overflow up. GuiPopClip counts it down
    // first, which keeps each pop matched with its push.
    if (context->clip_overflow != 0 || context->clip_depth >= kGuiClipStackDepth) {
        ++context->clip_overflow;
        context->error = 1;
        return false;
    }
    // An invalid rectangle becomes an empty one, so its contents are clipped away rather than
    // escaping the parent clip.
    const GuiRect r = GuiRectIsValid(rect) ? rect : GuiRect{};
    const GuiRect& c = context->clip_stack[context->clip_depth - 1];
    GuiRect clipped;
    // Intersects with the parent clip: parent {0, 0, 100, 100} and rect {80, 50, 40, 10} give {80,
    // 50, 20, 10}. Disjoint rectangles give zero width or height.
    clipped.x = GuiMax(c.x, r.x);
    clipped.y = GuiMax(c.y, r.y);
    clipped.w = GuiMax(0.0f, GuiMin(c.x + c.w, r.x + r.w) - clipped.x);
    clipped.h = GuiMax(0.0f, GuiMin(c.y + c.h, r.y + r.h) - clipped.y);
    context->clip_stack[context->clip_depth++] = clipped;
    return true;
}

void GuiPopClip(GuiContext* context) {
    if (context == nullptr) return;
    if (context->clip_overflow != 0) {
        --context->clip_overflow;
    } else if (context->clip_depth > 1) {
        --context->clip_depth;
    }
}

void GuiReleaseActive(GuiContext* context) {
    // active_id stays set for as long as the button is held and clears only once it is up.
    if (context != nullptr && context->mouse_held == 0) context->active_id = 0;
}

bool GuiTexturedRect(GuiContext* context, const GuiRect& p, const GuiRect& t, std::uint64_t texture,
                     std::uint32_t colour) {
    // p is the screen rectangle. t holds texture coordinates and only needs finite values, so a
    // zero-sized t such as the solid texel is allowed.
    if (context == nullptr || !GuiRectIsValid(p)) return false;
    if (!GuiIsFinite(t.x) || !GuiIsFinite(t.y) || !GuiIsFinite(t.w) || !GuiIsFinite(t.h) || !GuiIsFinite(t.x + t.w) ||
        !GuiIsFinite(t.y + t.h)) {
        return false;
    }
    GuiVertex* v = GuiReserveVertices(context, 6, texture);
    if (v == nullptr) return false;
    const float x1 = p.x + p.w;
    const float y1 = p.y + p.h;
    const float u1 = t.x + t.w;
    const float v1 = t.y + t.h;
    // Two triangles, corners 0-1-2 and 0-2-3 of the rectangle, share the diagonal from top left to
    // bottom right.
    SetVertex(v[0], {p.x, p.y}, t.x, t.y, colour);
    SetVertex(v[1], {x1, p.y}, u1, t.y, colour);
    SetVertex(v[2], {x1, y1}, u1, v1, colour);
    SetVertex(v[3], {p.x, p.y}, t.x, t.y, colour);
    SetVertex(v[4], {x1, y1}, u1, v1, colour);
    SetVertex(v[5], {p.x, y1}, t.x, v1, colour);
    return true;
}

bool GuiRectOutline(GuiContext* context, const GuiRect& r, float thickness, std::uint32_t colour) {
    if (context == nullptr || !GuiRectIsValid(r) || !GuiIsFinite(thickness) || thickness <= 0.0f) return false;
    // Thickness is capped at half the shorter side so the top and bottom bands never cross. For
    // example, a 10 x 4 rectangle with thickness 3 uses t = 2: the two bands fill it and the sides
    // are skipped.
    const float t = GuiMin(thickness, GuiMin(r.w, r.h) / 2.0f);
    const GuiRect solid{context->solid_u, context->solid_v, 0.0f, 0.0f};
    const std::uint64_t key = context->solid_texture;
    bool drawn = GuiTexturedRect(context, {r.x, r.y, r.w, t}, solid, key, colour);
    // Each call comes before && drawn, so every band is still attempted after a failed one; the
    // result is true only if all were drawn.
    drawn = GuiTexturedRect(context, {r.x, r.y + r.h - t, r.w, t}, solid, key, colour) && drawn;
    if (r.h > 2.0f * t) {
        drawn = GuiTexturedRect(context, {r.x, r.y + t, t, r.h - 2.0f * t}, solid, key, colour) && drawn;
        drawn = GuiTexturedRect(context, {r.x + r.w - t, r.y + t, t, r.h - 2.0f * t}, solid, key, colour) && drawn;
    }
    return drawn;
}

bool GuiLine(GuiContext* context, GuiPoint a, GuiPoint b, float thickness, std::uint32_t colour) {
    if (context == nullptr || !IsFinitePoint(a) || !IsFinitePoint(b) || !GuiIsFinite(thickness) || thickness <= 0.0f) {
        return false;
    }
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    if (!GuiIsFinite(dx) || !GuiIsFinite(dy)) return false;
    // Dividing by the larger coordinate difference instead of the Euclidean length avoids a square
    // root of a sum that could overflow; n then has one coordinate of magnitude 1.
    const float m = GuiMax(Magnitude(dx), Magnitude(dy));
    if (m == 0.0f) return false;
    const float nx = dx / m;
    const float ny = dy / m;
    // The length of n lies in [1, sqrt 2]: five Newton steps from (s^2 + 1) / 2
    // reach it to float precision.
    const float squared = nx * nx + ny * ny;
    float s = (squared + 1.0f) / 2.0f;
    for (int i = 0; i < 5; ++i) s = (squared / s + s) / 2.0f;
    const float half = thickness / 2.0f;
    // The offset is perpendicular to a→b, normalised by s and scaled to half the thickness. With a
    // (0,0), b (10,0) and thickness 2, n is (1,0), s is 1 and the offset is (0,1), so the quad is
    // (0,1), (10,1), (10,-1), (0,-1), with flat ends at a and b.
    const float ox = -ny / s * half;
    const float oy = nx / s * half;
    const GuiPoint p0{a.x + ox, a.y + oy};
    const GuiPoint p1{b.x + ox, b.y + oy};
    const GuiPoint p2{b.x - ox, b.y - oy};
    const GuiPoint p3{a.x - ox, a.y - oy};
    if (!IsFinitePoint(p0) || !IsFinitePoint(p1) || !IsFinitePoint(p2) || !IsFinitePoint(p3)) return false;
    GuiVertex* v = GuiReserveVertices(context, 6, context->solid_texture);
    if (v == nullptr) return false;
    SetSolidVertex(*context, v[0], p0, colour);
    SetSolidVertex(*context, v[1], p1, colour);
    SetSolidVertex(*context, v[2], p2, colour);
    SetSolidVertex(*context, v[3], p0, colour);
    SetSolidVertex(*context, v[4], p2, colour);
    SetSolidVertex(*context, v[5], p3, colour);
    return true;
}

bool GuiFillCircle(GuiContext* context, GuiPoint c, float radius, std::uint32_t segments, std::uint32_t colour) {
    if (context == nullptr || !IsFinitePoint(c) || !GuiIsFinite(radius) || radius <= 0.0f || segments < 8 ||
        segments > 128) {
        return false;
    }
    if (!GuiIsFinite(c.x + radius) || !GuiIsFinite(c.x - radius) || !GuiIsFinite(c.y + radius) ||
        !GuiIsFinite(c.y - radius)) {
        return false;
    }
    GuiVertex* v = GuiReserveVertices(context, 3 * segments, context->solid_texture);
    if (v == nullptr) return false;
    // theta is a full turn divided by the segment count. Sine and cosine come from truncated
    // Taylor series, and the 8 to 128 segment range keeps theta at most about 0.785.
    const float theta = 6.2831855f / static_cast<float>(segments);
    const float t2 = theta * theta;
    const float sine = theta * (1.0f - t2 / 6.0f + t2 * t2 / 120.0f - t2 * t2 * t2 / 5040.0f);
    const float cosine = 1.0f - t2 / 2.0f + t2 * t2 / 24.0f - t2 * t2 * t2 / 720.0f + t2 * t2 * t2 * t2 / 40320.0f;
    float ux = 1.0f;
    float uy = 0.0f;
    for (std::uint32_t i = 0; i < segments; ++i) {
        // Each step rotates the previous unit vector by theta, so no trigonometric call is needed
        // per segment.
        float nx = cosine * ux - sine * uy;
        float ny = cosine * uy + sine * ux;
        // The last edge closes onto (1, 0) exactly, so accumulated rotation error cannot leave a
        // gap or an overlap at the start.
        if (i + 1 == segments) {
            nx = 1.0f;
            ny = 0.0f;
        }
        SetSolidVertex(*context, v[3 * i], c, colour);
        SetSolidVertex(*context, v[3 * i + 1], {c.x + radius * ux, c.y + radius * uy}, colour);
        SetSolidVertex(*context, v[3 * i + 2], {c.x + radius * nx, c.y + radius * ny}, colour);
        ux = nx;
        uy = ny;
    }
    return true;
}

bool GuiFillConvexAA(GuiContext* context, const GuiPoint* inner, const GuiPoint* outer, std::uint32_t count,
                     std::uint32_t colour) {
    // At most 64 corners at 9 vertices each, so at most 576 vertices; inner[i] and outer[i] are
    // paired corners of the solid shape and its fringe.
    if (context == nullptr || inner == nullptr || outer == nullptr || count < 3 || count > 64) return false;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!IsFinitePoint(inner[i]) || !IsFinitePoint(outer[i])) return false;
        sumX += inner[i].x;
        sumY += inner[i].y;
    }
    // The average of the inner corners lies inside a convex polygon, so it serves as the fan's
    // centre.
    const GuiPoint centre{sumX / static_cast<float>(count), sumY / static_cast<float>(count)};
    if (!IsFinitePoint(centre)) return false;
    GuiVertex* v = GuiReserveVertices(context, 9 * count, context->solid_texture);
    if (v == nullptr) return false;
    // The same colour with its top (alpha) byte cleared, so the ring fades from full colour at the
    // inner edge to transparent at the outer edge.
    const std::uint32_t clear = colour & 0x00FFFFFFu;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t j = (i + 1) % count;
        GuiVertex* t = v + 9 * i;
        // For each corner i: one fan triangle from the centre over inner edge i→j, then two
        // triangles covering the quad between inner edge i→j and outer edge i→j.
        SetSolidVertex(*context, t[0], centre, colour);
        SetSolidVertex(*context, t[1], inner[i], colour);
        SetSolidVertex(*context, t[2], inner[j], colour);
        SetSolidVertex(*context, t[3], inner[i], colour);
        SetSolidVertex(*context, t[4], outer[i], clear);
        SetSolidVertex(*context, t[5], outer[j], clear);
        SetSolidVertex(*context, t[6], inner[i], colour);
        SetSolidVertex(*context, t[7], outer[j], clear);
        SetSolidVertex(*context, t[8], inner[j], colour);
    }
    return true;
}

std::size_t GuiFormatNumber(char* buffer, std::size_t capacity, double value, int decimals) {
    if (buffer == nullptr || capacity == 0) return 0;
    std::size_t written = 0;
    const auto put = [&](char c) {
        // One byte is always kept for the terminator, so the output is cut short without notice
        // when capacity is small.
        if (written + 1 < capacity) buffer[written++] = c;
    };
    const double magnitude = value < 0.0 ? -value : value;
    // Values beyond 1e12 print as "?"; the limit also keeps the value, once scaled by up to 10^4,
    // within uint64 range.
    if (!GuiIsFinite(value) || magnitude > 1e12) {
        put('?');
        buffer[written] = '\0';
        return written;
    }
    // Decimals are clamped to the range 0..4.
    const int places = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
    if (value < 0.0 && capacity >= 2) put('-');
    double scaled = magnitude;
    for (int i = 0; i < places; ++i) scaled *= 10.0;
    // Rounds half up on the magnitude, then emits digits least significant first. At least places
    // + 1 digits are produced, so fractions get a leading zero.
    auto digits = static_cast<std::uint64_t>(scaled + 0.5);
    char reversed[24];
    int count = 0;
    while (digits != 0 || count < places + 1) {
        reversed[count++] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    // Example: -3.14159 with 2 decimals scales to 314, giving reversed digits "413" and output
    // "-3.14", with the point placed after the digit at index places. 0.05 with 2 decimals gives
    // reversed "500" and prints "0.05".
    for (int i = count - 1; i >= 0; --i) {
        put(reversed[i]);
        if (i == places && places > 0) put('.');
    }
    buffer[written] = '\0';
    return written;
}

}  // namespace quarrix::client
