#pragma once
// Rectangles and points of the interface canvases, in canvas pixels.

#include <algorithm>
#include <cstdint>

namespace quarrix::client::ui {

// Both corners inclusive: the rectangle covers x0..x1 and y0..y1, and is empty
// when x1 < x0 or y1 < y0.
struct Rect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = -1;
    std::int32_t y1 = -1;

    bool Empty() const { return x1 < x0 || y1 < y0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The point lies in the rectangle, edges included.
inline bool RectContains(const Rect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
}

// May be empty.
inline Rect IntersectRects(const Rect& a, const Rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace quarrix::client::ui
