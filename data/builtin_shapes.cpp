/*
 * Builds shapes and textures in code. BuildBuiltinShape picks the shield shape for the six shield
 * names and a placeholder box for any other name. A shield is assembled from boxes appended by
 * AddBox plus one flat field quad, and its primary mesh is then copied to the linked mesh.
 * BuildShieldBitmap computes each pixel of a 256 x 256 texture procedurally and halves the image
 * repeatedly into a full mip chain. ShieldShape lists its five texture names in the order of the
 * kShield constants used as face texture indices.
 */
#include "data/builtin_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace quarrix::client::assets {

namespace {

// The exact names IsShieldShapeName accepts; any other name, including other "shield" spellings,
// gets the placeholder box.
constexpr std::array<std::string_view, 6> kShieldShapeNames{"shield_1",        "shield_2",        "shield_1_stack2",
                                                            "shield_2_stack2", "shield_1_stack3", "shield_2_stack3"};

// Shield materials, by texture index.
constexpr std::uint16_t kShieldPanel = 0;
constexpr std::uint16_t kShieldField = 1;
constexpr std::uint16_t kShieldGlow = 2;
constexpr std::uint16_t kShieldBase = 3;
constexpr std::uint16_t kShieldRoof = 4;

// 256 halves eight times down to 1, giving the nine mip levels.
constexpr int kShieldSide = 256;

// Corner indices are relative to base, the mesh index of the box's first vertex. uv holds four u,
// v pairs in corner order.
ShapeFace Quad(std::uint16_t texture, std::uint32_t base, std::array<std::uint32_t, 4> corners,
               std::array<float, 8> uv) {
    ShapeFace face;
    face.texture_index = texture;
    for (std::size_t i = 0; i < 4; ++i) {
        face.corners.push_back(ShapeCorner{static_cast<std::uint16_t>(base + corners[i]), uv[2 * i], uv[2 * i + 1]});
    }
    return face;
}

// In corner order, the corners map to (0,1), (1,1), (1,0) and (0,0).
constexpr std::array<float, 8> kQuadUv{0, 1, 1, 1, 1, 0, 0, 0};

// A cube of side 8 centred on the origin with one texture. Every face uses texture 0, and every
// corner has UV (0,0).
Shape PlaceholderBox(std::string_view name) {
    Shape shape;
    shape.name = std::string(name);
    shape.texture_names = {"Tile Zero"};
    ShapeMesh& mesh = shape.primary_mesh;
    mesh.vertices = {{-4, -4, -4}, {4, -4, -4}, {4, 4, -4}, {-4, 4, -4},
                     {-4, -4, 4},  {4, -4, 4},  {4, 4, 4},  {-4, 4, 4}};
    // The corner orders of the older client's box, kept as they were.
    constexpr std::array<std::array<std::uint32_t, 4>, 6> kFaces{
        {{0, 3, 1, 2}, {0, 1, 5, 4}, {4, 5, 6, 7}, {6, 2, 5, 7}, {5, 1, 2, 6}, {4, 0, 5, 7}}};
    // Base 0 because these eight vertices are the mesh's only ones.
    for (const auto& corners : kFaces) mesh.faces.push_back(Quad(0, 0, corners, {0, 0, 0, 0, 0, 0, 0, 0}));
    shape.linked_mesh = shape.primary_mesh;
    return shape;
}

Shape ShieldShape(std::string_view name) {
    Shape shape;
    shape.name = std::string(name);
    // "shield_1" forms get "p2sqrfront" and "shield_2" forms get "p2sqrfrontR"; the other four
    // names are shared.
    shape.texture_names = {name.starts_with("shield_1") ? "p2sqrfront" : "p2sqrfrontR", "@shield/field", "@shield/glow",
                           "metal", "p2rooffrnt"};
    // For example, "shield_2_stack3" gives 3 stacks and unit 8 x 3 - 4 = 20; a name with no stack
    // suffix gives unit 4.
    const int stacks = name.find("_stack3") != name.npos ? 3 : name.find("_stack2") != name.npos ? 2 : 1;
    const float unit = static_cast<float>(8 * stacks - 4);  // the field's height

    for (int k = 0; k < 4; ++k) {
        // Four tapered footing blocks at y = -12, -4, 4 and 12, each 6.4 x 7.92 wide and 1.25
        // high, ending at z = -2.75. Texture 0 gives them the shield materials.
        AddBox(shape, {0, static_cast<float>(8 * k - 12), -4, 3.2f, 3.96f, 1.25f, 0, 0.95f});
    }
    for (const float side : {-1.0f, 1.0f}) {
        // Two posts at y = -14.6 and 14.6. Each has a footing, then a pillar from z = -1.5 up to z
        // = unit, then one pair of glow strips per stack at x = -2.64 and 2.64, each starting 8
        // higher than the last.
        const float y = 14.6f * side;
        AddBox(shape, {0, y, -4, 4.0f, 1.4f, 2.5f, 0, 0.82f});
        AddBox(shape, {0, y, -1.5f, 2.6f, 1.14f, unit + 1.5f, 0, 0.8f});
        for (int j = 0; j < stacks; ++j) {
            const float z = static_cast<float>(8 * j) - 2.3f;
            AddBox(shape, {-2.64f, y, z, 0.08f, 0.22f, 2.5f, kShieldGlow, 1.0f});
            AddBox(shape, {2.64f, y, z, 0.08f, 0.22f, 2.5f, kShieldGlow, 1.0f});
        }
    }
    ShapeMesh& mesh = shape.primary_mesh;
    // base is the index the next vertex receives, so Quad's corners 0 to 3 name the four vertices
    // pushed just below.
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    // The field is a flat quad in the x = 0 plane, spanning y from -13.6 to 13.6 and z from -2.75
    // to unit - 0.18; with one stack, that is up to 3.82.
    mesh.vertices.push_back({0, -13.6f, -2.75f});
    mesh.vertices.push_back({0, 13.6f, -2.75f});
    mesh.vertices.push_back({0, 13.6f, unit - 0.18f});
    mesh.vertices.push_back({0, -13.6f, unit - 0.18f});
    mesh.faces.push_back(Quad(kShieldField, base, {0, 1, 2, 3}, kQuadUv));
    // Glow strips along the field's bottom and top edges, then along its two side edges. The side
    // strips are unit + 2.57 high from -2.75, so they end at unit - 0.18, the field's top.
    AddBox(shape, {0, 0, -2.78f, 0.07f, 13.6f, 0.1f, kShieldGlow, 1.0f});
    AddBox(shape, {0, 0, unit - 0.23f, 0.07f, 13.6f, 0.1f, kShieldGlow, 1.0f});
    for (const float side : {-1.0f, 1.0f}) {
        AddBox(shape, {0, 13.6f * side, -2.75f, 0.07f, 0.055f, unit + 2.57f, kShieldGlow, 1.0f});
    }
    // Copied only after every box and the field are in place, so both meshes are identical.
    shape.linked_mesh = shape.primary_mesh;
    return shape;
}

struct Rgba {
    float red, green, blue, alpha;
};

// Distance-based hexagon grid. Rows are 0.104 apart, columns 0.12 apart, and odd rows are shifted
// half a column. Each cell's hexagon measure is compared against radius 0.052, and nearest keeps
// the smallest distance to any outline. Indices from -1 to 10 cover the unit square with a margin,
// so hexagons cut by the border still count.
Rgba FieldTexel(float u, float v, float edge) {
    float nearest = 1.0f;
    for (int j = -1; j <= 10; ++j) {
        const float dy = std::fabs(v - 0.104f * static_cast<float>(j));
        const bool odd = (j & 1) != 0;  // -1 counts as odd
        for (int k = -1; k <= 10; ++k) {
            const float cx = odd ? 0.12f * static_cast<float>(k) + 0.06f : 0.12f * static_cast<float>(k);
            const float hexagon = std::max(dy, 0.8660254f * std::fabs(u - cx) + 0.5f * dy);
            nearest = std::min(nearest, std::fabs(hexagon - 0.052f));
        }
    }
    // rim is 1 at the border and falls to about 0.15 at edge 0.01. line is bright only within a
    // few thousandths of an outline. Away from both, alpha is 0.14, so the field is mostly
    // see-through.
    const float rim = std::exp(-190.0f * edge);
    const float line = 0.12f * std::exp(-700.0f * nearest);
    return {0.04f + 0.25f * rim, 0.35f + 0.45f * rim + line, 0.85f + 0.15f * rim, 0.14f + 0.55f * rim + line};
}

Rgba PanelTexel(std::string_view name, std::uint32_t row, std::uint32_t column, float u, float v, float edge) {
    // Grain is a fixed pseudo-random value in [0, 28/29] from row and column, so the texture is
    // the same on every run.
    const float grain = static_cast<float>((73 * row + (row * column % 101) + 37 * column) % 29) / 29.0f;
    float w = 0.035f * std::sin(8.0f * v) + (0.065f * grain + 0.23f);
    // In pixels, edge < 0.025 lightens a border six pixels wide on each side: column 5 has u = 5.5
    // / 256 ≈ 0.0215, and column 6 has 0.0254.
    if (edge < 0.025f) w += 0.19f;
    if ((row & 62) == 0) w *= 0.6f;  // dark bands at rows 0, 1, 64, 65, 128, 129, 192, 193
    Rgba color{w, 1.03f * w, 1.07f * w, 1.0f};
    // The inner rectangle is tinted: blue by default, or orange or cyan for the two named panels.
    if (u > 0.18f && u < 0.82f && v > 0.22f && v < 0.83f) {
        std::array<float, 3> tint{0.4f, 0.62f, 1.25f};
        if (name == "@shield/red") tint = {1.15f, 0.62f, 0.4f};
        if (name == "@shield/neutral") tint = {0.4f, 0.9f, 1.25f};
        color = {tint[0] * w, tint[1] * (1.03f * w), tint[2] * (1.07f * w), 1.0f};
    }
    // Four grey rivets near the corners, each of radius 0.016 in UV, about 4 pixels.
    for (const auto& [rx, ry] : {std::pair{0.07f, 0.07f}, {0.93f, 0.07f}, {0.07f, 0.93f}, {0.93f, 0.93f}}) {
        const float dx = u - rx, dy = v - ry;
        if (std::sqrt(dx * dx + dy * dy) < 0.016f) color = {0.58f, 0.58f, 0.58f, 1.0f};
    }
    return color;
}

std::uint32_t ToByte(float component) {
    // Clamps, then truncates: 1.0 gives 255 and 0.5 gives 127.
    return static_cast<std::uint32_t>(std::clamp(component, 0.0f, 1.0f) * 255.0f);
}

// Averages each 2 x 2 block into one pixel. The sides here are powers of two, so every block is
// complete.
BitmapLevel HalveColors(const BitmapLevel& level) {
    BitmapLevel half{level.width / 2, level.height / 2, {}};
    half.pixels.resize(std::size_t{half.width} * half.height);
    for (std::uint32_t y = 0; y < half.height; ++y) {
        for (std::uint32_t x = 0; x < half.width; ++x) {
            const std::uint32_t block[4] = {
                level.pixels[(2 * y) * level.width + 2 * x], level.pixels[(2 * y) * level.width + 2 * x + 1],
                level.pixels[(2 * y + 1) * level.width + 2 * x], level.pixels[(2 * y + 1) * level.width + 2 * x + 1]};
            std::uint32_t color = 0;
            // Each 8-bit channel is summed and divided on its own, so sums up to 1020 never carry
            // into the next channel; the division by 4 floors.
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint32_t sum = 0;
                for (std::uint32_t pixel : block) sum += (pixel >> shift) & 0xFF;
                color |= (sum >> 2) << shift;
            }
            half.pixels[y * half.width + x] = color;
        }
    }
    return half;
}

}  // namespace

void AddBox(Shape& shape, const BoxOutline& box) {
    ShapeMesh& mesh = shape.primary_mesh;
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    const float topZ = box.bottom_z + box.height;
    const float topX = box.half_x * box.top_scale;
    const float topY = box.half_y * box.top_scale;
    mesh.vertices.push_back({box.center_x - box.half_x, box.center_y - box.half_y, box.bottom_z});
    mesh.vertices.push_back({box.center_x + box.half_x, box.center_y - box.half_y, box.bottom_z});
    mesh.vertices.push_back({box.center_x + box.half_x, box.center_y + box.half_y, box.bottom_z});
    mesh.vertices.push_back({box.center_x - box.half_x, box.center_y + box.half_y, box.bottom_z});
    mesh.vertices.push_back({box.center_x - topX, box.center_y - topY, topZ});
    mesh.vertices.push_back({box.center_x + topX, box.center_y - topY, topZ});
    mesh.vertices.push_back({box.center_x + topX, box.center_y + topY, topZ});
    mesh.vertices.push_back({box.center_x - topX, box.center_y + topY, topZ});

    // Texture 0 selects the shield's mixed materials, so kShieldPanel cannot be requested for
    // every face of a box; glow strips pass 2 and get it on all faces.
    const bool materials = box.texture == 0;
    const std::uint16_t bottom = materials ? kShieldBase : box.texture;
    const std::uint16_t top = materials ? kShieldRoof : box.texture;
    const std::uint16_t sides = materials ? kShieldPanel : box.texture;
    // The bottom ring's corners run the opposite way round from the top's, so the two faces point
    // in opposite directions; each side goes bottom edge, then top edge.
    mesh.faces.push_back(Quad(bottom, base, {0, 3, 2, 1}, kQuadUv));
    mesh.faces.push_back(Quad(top, base, {4, 5, 6, 7}, kQuadUv));
    mesh.faces.push_back(Quad(sides, base, {0, 1, 5, 4}, kQuadUv));
    mesh.faces.push_back(Quad(sides, base, {1, 2, 6, 5}, kQuadUv));
    mesh.faces.push_back(Quad(sides, base, {2, 3, 7, 6}, kQuadUv));
    mesh.faces.push_back(Quad(sides, base, {3, 0, 4, 7}, kQuadUv));
}

bool IsShieldShapeName(std::string_view name) {
    return std::find(kShieldShapeNames.begin(), kShieldShapeNames.end(), name) != kShieldShapeNames.end();
}

Shape BuildBuiltinShape(std::string_view name) {
    return IsShieldShapeName(name) ? ShieldShape(name) : PlaceholderBox(name);
}

Bitmap BuildShieldBitmap(std::string_view name) {
    // Only these two exact names pick the field or the glow; any other name renders a panel.
    const bool field = name == "@shield/field";
    const bool glow = name == "@shield/glow";
    BitmapLevel level{kShieldSide, kShieldSide, std::vector<std::uint32_t>(kShieldSide * kShieldSide)};
    for (std::uint32_t row = 0; row < kShieldSide; ++row) {
        for (std::uint32_t column = 0; column < kShieldSide; ++column) {
            // Pixel centres: column 0 gives u = 0.5 / 256, and column 255 gives 255.5 / 256.
            const float u = (static_cast<float>(column) + 0.5f) / 256.0f;
            const float v = (static_cast<float>(row) + 0.5f) / 256.0f;
            // edge is the UV distance to the nearest border of the texture.
            const float edge = std::min({u, v, 1.0f - u, 1.0f - v});
            const Rgba color = field  ? FieldTexel(u, v, edge)
                               : glow ? Rgba{0.22f, 0.8f, 1.0f, 1.0f}
                                      : PanelTexel(name, row, column, u, v, edge);
            level.pixels[row * kShieldSide + column] =
                ToByte(color.red) | ToByte(color.green) << 8 | ToByte(color.blue) << 16 | ToByte(color.alpha) << 24;
        }
    }
    Bitmap bitmap;
    // The flag is set only for the field. No index levels exist, so it changes no pixel here; the
    // field's alpha is already in its colours.
    bitmap.transparent = field;
    bitmap.levels.push_back(std::move(level));
    while (bitmap.levels.back().width >= 2) bitmap.levels.push_back(HalveColors(bitmap.levels.back()));
    return bitmap;
}

}  // namespace quarrix::client::assets
