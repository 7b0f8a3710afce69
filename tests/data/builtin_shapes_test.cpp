#include "data/builtin_shapes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quarrix::client::assets {
namespace {

using ::testing::ElementsAre;

float MaxZ(const ShapeMesh& mesh) {
    float top = -1e9f;
    for (const Vec3f& vertex : mesh.vertices) top = std::max(top, vertex.z);
    return top;
}

TEST(BuiltinShapesTest, ShieldsByStackHeight) {
    struct Case {
        const char* name;
        std::size_t boxes;  // 4 + 2 (2 + 2S) + 4
        float height;       // H = 8S - 4
        const char* panel;
    };
    for (const Case& c : {Case{"shield_2", 16, 4, "p2sqrfrontR"}, Case{"shield_1_stack2", 20, 12, "p2sqrfront"},
                          Case{"shield_1_stack3", 24, 20, "p2sqrfront"}}) {
        SCOPED_TRACE(c.name);
        const Shape shape = BuildBuiltinShape(c.name);
        EXPECT_EQ(shape.name, c.name);
        EXPECT_THAT(shape.texture_names, ElementsAre(c.panel, "@shield/field", "@shield/glow", "metal", "p2rooffrnt"));
        const ShapeMesh& mesh = shape.primary_mesh;
        ASSERT_EQ(mesh.vertices.size(), 8 * c.boxes + 4);
        ASSERT_EQ(mesh.faces.size(), 6 * c.boxes + 1);
        // The field plane follows the towers' boxes; the end posts come last.
        const std::size_t field = 6 * (c.boxes - 4);
        EXPECT_EQ(mesh.faces[field].texture_index, 1);
        EXPECT_EQ(mesh.vertices[mesh.faces[field].corners[2].vertex_index].z, c.height - 0.18f);
        EXPECT_EQ(mesh.vertices.back().z, -2.75f + (c.height + 2.57f));
        EXPECT_EQ(MaxZ(mesh), c.height);  // the towers
        EXPECT_EQ(shape.linked_mesh.vertices.size(), mesh.vertices.size());
        EXPECT_EQ(shape.hierarchy_node_count, 0u);
        EXPECT_TRUE(mesh.points.empty());
    }
    EXPECT_FLOAT_EQ(BuildBuiltinShape("shield_1_stack3").primary_mesh.vertices.back().z, 19.82f);
}

TEST(BuiltinShapesTest, OtherNamesGetThePlaceholderBox) {
    EXPECT_FALSE(IsShieldShapeName("shield_3"));
    const Shape box = BuildBuiltinShape("shield_3");
    EXPECT_EQ(box.name, "shield_3");
    EXPECT_THAT(box.texture_names, ElementsAre("Tile Zero"));
    ASSERT_EQ(box.primary_mesh.vertices.size(), 8u);
    EXPECT_EQ(box.primary_mesh.vertices[6].x, 4.0f);
    ASSERT_EQ(box.primary_mesh.faces.size(), 6u);
    std::vector<int> order;
    for (const ShapeCorner& corner : box.primary_mesh.faces[3].corners) order.push_back(corner.vertex_index);
    EXPECT_THAT(order, ElementsAre(6, 2, 5, 7));
    EXPECT_EQ(box.linked_mesh.faces.size(), 6u);
}

TEST(BuiltinShapesTest, BoxesTakeTheShieldMaterialsOrOneTexture) {
    Shape shape;
    AddBox(shape, {1, 2, 3, 1, 2, 4, 0, 0.5f});
    AddBox(shape, {0, 0, 0, 1, 1, 1, 7, 1});
    const ShapeMesh& mesh = shape.primary_mesh;
    ASSERT_EQ(mesh.vertices.size(), 16u);
    EXPECT_EQ(mesh.vertices[0].x, 0.0f);
    EXPECT_EQ(mesh.vertices[0].y, 0.0f);
    EXPECT_EQ(mesh.vertices[0].z, 3.0f);
    EXPECT_EQ(mesh.vertices[6].x, 1.5f);  // top ring at half width
    EXPECT_EQ(mesh.vertices[6].y, 3.0f);
    EXPECT_EQ(mesh.vertices[6].z, 7.0f);
    std::vector<int> textures;
    for (const ShapeFace& face : mesh.faces) textures.push_back(face.texture_index);
    EXPECT_THAT(textures, ElementsAre(3, 4, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7));
    const ShapeFace& bottom = mesh.faces[6];
    EXPECT_EQ(bottom.corners[1].vertex_index, 8 + 3);
    EXPECT_EQ(bottom.corners[0].v, 1.0f);
    EXPECT_EQ(bottom.corners[1].u, 1.0f);
    EXPECT_EQ(bottom.corners[3].u, 0.0f);
    EXPECT_EQ(bottom.corners[3].v, 0.0f);
}

std::array<std::uint32_t, 4> Bytes4(std::uint32_t color) {
    return {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, color >> 24};
}

TEST(BuiltinShapesTest, ShieldTextures) {
    const Bitmap glow = BuildShieldBitmap("@shield/glow");
    ASSERT_EQ(glow.levels.size(), 9u);
    EXPECT_EQ(glow.levels[0].width, 256u);
    EXPECT_EQ(glow.levels[8].width, 1u);
    EXPECT_TRUE(glow.index_levels.empty());
    EXPECT_FALSE(glow.transparent);
    EXPECT_EQ(Bytes4(glow.levels[8].pixels[0]), (std::array<std::uint32_t, 4>{56, 204, 255, 255}));

    const Bitmap field = BuildShieldBitmap("@shield/field");
    EXPECT_TRUE(field.transparent);
    EXPECT_EQ(field.source_crc32, 0u);
    const auto& top = field.levels[0].pixels;
    // The rim glows evenly along the outer ring and has faded by the seventh pixel.
    const auto alpha = [&](std::size_t row, std::size_t column) { return Bytes4(top[row * 256 + column])[3]; };
    const auto red = [&](std::size_t row, std::size_t column) { return Bytes4(top[row * 256 + column])[0]; };
    EXPECT_EQ(red(0, 0), red(0, 128));
    EXPECT_EQ(red(0, 0), red(255, 77));
    EXPECT_EQ(red(128, 0), red(0, 0));
    EXPECT_GT(alpha(128, 0), alpha(128, 6));
    EXPECT_EQ(red(128, 6), red(128, 60));  // 0.04 + 0.25 E with E below 0.01 rounds alike

    const Bitmap red1 = BuildShieldBitmap("@shield/red");
    const Bitmap blue1 = BuildShieldBitmap("@shield/blue");
    EXPECT_FALSE(red1.transparent);
    // Inside the window the red panel is red-tinted and the blue one blue-tinted.
    const auto inside = [](const Bitmap& b) { return Bytes4(b.levels[0].pixels[128 * 256 + 128]); };
    EXPECT_GT(inside(red1)[0], inside(red1)[2]);
    EXPECT_LT(inside(blue1)[0], inside(blue1)[2]);
    // Dark rows: 0, 1, 64, 65, ... at 0.6 of their neighbours.
    const auto panelRed = [&](std::size_t row) { return Bytes4(blue1.levels[0].pixels[row * 256 + 100])[0]; };
    EXPECT_LT(panelRed(64), panelRed(66));
    EXPECT_LT(panelRed(129), panelRed(130));
    EXPECT_EQ(BuildShieldBitmap("@shield/neutral").levels[0].pixels,
              BuildShieldBitmap("@shield/neutral").levels[0].pixels);
}

TEST(BuiltinShapesTest, NeutralPanelPixelsWorkedOutByHand) {
    // w = 0.035 sin(8v) + (0.065 n + 0.23), n = ((73r + (rc mod 101) + 37c) mod 29) / 29;
    // + 0.19 near the edge, x 0.6 on dark rows; in the window the neutral tint
    // (0.4, 0.9, 1.25) times (w, 1.03 w, 1.07 w); rivets 0.58; bytes truncated.
    struct Case {
        std::size_t row, column;
        std::array<std::uint32_t, 4> rgba;
    };
    const Case cases[] = {
        {130, 128, {21, 50, 72, 255}},   // window: n = 5/29, w = 0.213014
        {64, 128, {19, 44, 64, 255}},    // window on a dark row: n = 23/29, w = 0.187887
        {200, 30, {60, 62, 65, 255}},    // outside the window: n = 4/29, w = 0.238351
        {20, 5, {115, 118, 123, 255}},   // within 0.025 of the edge: w = 0.452126
        {1, 100, {69, 72, 74, 255}},     // edge and dark row: w = 0.274501
        {18, 18, {147, 147, 147, 255}},  // a rivet: 0.58 x 255 = 147.9
    };
    const Bitmap neutral = BuildShieldBitmap("@shield/neutral");
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes4(neutral.levels[0].pixels[c.row * 256 + c.column]), c.rgba) << c.row << "," << c.column;
    }
}

}  // namespace
}  // namespace quarrix::client::assets
