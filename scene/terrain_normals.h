#pragma once
// The terrain shape measures that the terrain lighting and the sun shading
// share: quad and vertex normals of a height grid and its cavity term. All in
// double precision from float heights.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarrix::client {

struct Normal3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    double Dot(const Normal3& o) const { return x * o.x + y * o.y + z * o.z; }
    double Length() const { return std::sqrt(Dot(*this)); }
    Normal3 Scaled(double k) const { return {x * k, y * k, z * k}; }
};

// Heights of a width x height grid stored row by row; indices outside the
// grid are clamped to its edge.
struct HeightSampler {
    const float* heights = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    double operator()(std::int64_t column, std::int64_t row) const {
        const std::int64_t c = std::clamp<std::int64_t>(column, 0, std::int64_t{width} - 1);
        const std::int64_t r = std::clamp<std::int64_t>(row, 0, std::int64_t{height} - 1);
        return heights[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c)];
    }
};

// The low sun of the base terrain shading: (2, 3, 0.4) normalised.
inline Normal3 LowSunDirection() {
    const double length = std::sqrt(13.16);
    return {2.0 / length, 3.0 / length, 0.4 / length};
}

// The normal of the cell whose first corner is (c, r), unnormalised; cx, cy
// are the cell sizes.
inline Normal3 QuadNormal(const HeightSampler& h, std::int64_t c, std::int64_t r, double cx, double cy) {
    return {cy * ((h(c, r + 1) - h(c + 1, r + 1)) + (h(c, r) - h(c + 1, r))),
            cx * ((h(c + 1, r) - h(c + 1, r + 1)) + (h(c, r) - h(c, r + 1))), 2.0 * cx * cy};
}

// The sum of the quad normals of the four cells around vertex (c, r).
inline Normal3 VertexNormalSum(const HeightSampler& h, std::int64_t c, std::int64_t r, double cx, double cy) {
    const Normal3 a = QuadNormal(h, c - 1, r, cx, cy);
    const Normal3 b = QuadNormal(h, c, r, cx, cy);
    const Normal3 d = QuadNormal(h, c - 1, r - 1, cx, cy);
    const Normal3 e = QuadNormal(h, c, r - 1, cx, cy);
    return {a.x + b.x + d.x + e.x, a.y + b.y + d.y + e.y, a.z + b.z + d.z + e.z};
}

// How far the vertex stands above its eight neighbours, scaled by the cell
// width: 1 on flat ground, clamped to 0..1.2.
inline double Cavity(const HeightSampler& h, std::int64_t c, std::int64_t r, double cx) {
    double sum = 0.0;
    for (std::int64_t dr = -1; dr <= 1; ++dr) {
        for (std::int64_t dc = -1; dc <= 1; ++dc) {
            if (dr != 0 || dc != 0) sum += h(c + dc, r + dr);
        }
    }
    return std::clamp((h(c, r) - sum / 8.0) / (cx * 0.55) + 1.0, 0.0, 1.2);
}

}  // namespace quarrix::client
