// The editor's font, the GUI record and the render step into the recording
// backend: textures per backend, clipped triangles, the half-pixel offset,
// exchanged colour bytes, skipped batches, oversized batches and the pointer.
#include "editor/gui/editor_gui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "editor/gui/test_panel.h"
#include "support/recording_backend.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;
using quarrix::test::RecordingBackend;

// Glyphs are indexed by character code minus 32, each in a 16 x 20 cell of a 256 x 128 one-byte
// atlas, 16 cells to a row.
TEST(EditorFont, TheFaceKeepsItsMetricsAndCells) {
    const EditorFont f = BuildEditorFont();
    EXPECT_EQ(f.font.texture, 0x4D454701u);
    EXPECT_EQ(f.font.line_height, 17.0f);
    struct Case {
        char c;
        float width, height, advance, x, y;
    };
    const Case cases[] = {
        {' ', 0, 0, 3.192f, 0, 0},    {'A', 9, 10, 8.974f, 0, 3}, {'a', 6, 7, 7.126f, 0, 6},
        {'W', 13, 10, 12.894f, 0, 3}, {'_', 8, 1, 6.6f, -1, 15},
    };
    for (const Case& k : cases) {
        const GuiGlyph& g = f.font.glyphs[k.c - 32];
        EXPECT_EQ(g.width, k.width) << k.c;
        EXPECT_EQ(g.height, k.height) << k.c;
        EXPECT_EQ(g.advance, k.advance) << k.c;
        EXPECT_EQ(g.x_offset, k.x) << k.c;
        EXPECT_EQ(g.y_offset, k.y) << k.c;
    }
    // Every glyph in its cell, within the face's limits, and the atlas empty
    // outside the boxes.
    std::vector<bool> inBox(f.atlas.size(), false);
    for (std::uint32_t i = 0; i < kGuiGlyphCount; ++i) {
        const GuiGlyph& g = f.font.glyphs[i];
        EXPECT_LE(g.width, 13.0f) << i;
        EXPECT_LE(g.height, 14.0f) << i;
        EXPECT_GE(g.x_offset, -1.0f) << i;
        EXPECT_LE(g.x_offset, 3.0f) << i;
        EXPECT_GE(g.y_offset, 0.0f) << i;
        EXPECT_LE(g.y_offset + g.height, 17.0f) << i;
        // The cell corner in texture units: 'A' is glyph 33, column 1 row 2, giving u = 16 / 256 =
        // 0.0625 and v = 40 / 128 = 0.3125.
        EXPECT_EQ(g.u, 16.0f * static_cast<float>(i % 16) / 256.0f) << i;
        EXPECT_EQ(g.v, 20.0f * static_cast<float>(i / 16) / 128.0f) << i;
        EXPECT_EQ(g.du, g.width / 256.0f) << i;
        EXPECT_EQ(g.dv, g.height / 128.0f) << i;
        int ink = 0;
        for (int y = 0; y < static_cast<int>(g.height); ++y) {
            for (int x = 0; x < static_cast<int>(g.width); ++x) {
                // Atlas rows are 256 bytes apart.
                const std::size_t at = (20 * (i / 16) + y) * 256 + 16 * (i % 16) + x;
                inBox[at] = true;
                ink += f.atlas[at];
            }
        }
        // Glyph 0, the space, is the only blank one.
        EXPECT_EQ(ink > 0, i != 0) << "glyph " << i << " has ink only inside its box";
    }
    for (std::size_t at = 0; at < f.atlas.size(); ++at) {
        if (!inBox[at]) {
            ASSERT_EQ(f.atlas[at], 0) << at;
        }
    }
    // A one-pixel vertical stroke covers its pixels fully: "l" is the column 0
    // from row 2 to 12.
    const GuiGlyph& l = f.font.glyphs['l' - 32];
    EXPECT_EQ(l.width, 1.0f);
    EXPECT_EQ(l.height, 11.0f);
    // 'l' is glyph 76, column 12 row 4, so its cell starts at row 80, byte 192.
    const std::size_t lCell = (20 * (('l' - 32) / 16)) * 256 + 16 * (('l' - 32) % 16);
    for (int y = 0; y < 11; ++y) EXPECT_EQ(f.atlas[lCell + y * 256], 255) << y;
}

TEST(EditorGuiRecord, StorageStyleAndSolidTexel) {
    EditorGui gui;
    // Vertex and batch storage both start on 32-byte boundaries.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(gui.context.vertices) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(gui.context.batches) % 32, 0u);
    EXPECT_EQ(gui.context.vertex_capacity, 131072u);
    EXPECT_EQ(gui.context.batch_capacity, 2048u);
    EXPECT_EQ(gui.context.solid_texture, 0x4D454702u);
    EXPECT_EQ(gui.context.solid_u, 0.5f);
    EXPECT_EQ(gui.widgets.style.background, GuiRgba(22, 27, 36, 252));
    EXPECT_EQ(gui.widgets.style.radius, 4.0f);
    EXPECT_EQ(gui.widgets.style.row_height, 24.0f);
    EXPECT_EQ(gui.widgets.font, &gui.font.font);
    EXPECT_EQ(gui.logical_width, 960.0f);
    EXPECT_EQ(gui.logical_height, 720.0f);
    EXPECT_EQ(gui.texture_backend, nullptr);
}

TEST(EditorGuiTextures, CreatedOncePerBackend) {
    EditorGui gui;
    RecordingBackend first(640, 480);
    // A second call on the same backend creates nothing: only two textures, the font atlas and the
    // one-texel solid texture.
    PrepareEditorGuiTextures(gui, first);
    PrepareEditorGuiTextures(gui, first);
    const auto created = first.CallsOf<quarrix::test::CreateTextureCall>();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]->texture_key, 0x4D454701u);
    ASSERT_EQ(created[0]->mip_chain.size(), 1u);
    const gr::ImageLevel& atlas = created[0]->mip_chain[0];
    EXPECT_EQ(atlas.width, 256u);
    EXPECT_EQ(atlas.height, 128u);
    for (std::size_t i = 0; i < gui.font.atlas.size(); ++i) {
        // Each atlas byte becomes the alpha of a white texel: 0x80 gives 0x80FFFFFF.
        ASSERT_EQ(atlas.pixels[i], (std::uint32_t{gui.font.atlas[i]} << 24) | 0x00FFFFFFu) << i;
    }
    EXPECT_EQ(created[1]->texture_key, 0x4D454702u);
    EXPECT_EQ(created[1]->mip_chain[0].pixels, std::vector<std::uint32_t>{0xFFFFFFFFu});

    RecordingBackend second(640, 480);
    // The first texture creation fails, and its text reaches the caller unchanged through the
    // rethrow.
    second.Fail<quarrix::test::CreateTextureCall>("out of video memory");
    EXPECT_THROW(
        {
            try {
                PrepareEditorGuiTextures(gui, second);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "out of video memory");
                throw;
            }
        },
        std::runtime_error);
    second.ClearFailures();
    PrepareEditorGuiTextures(gui, second);
    // The failed call left the gui unbound to second, so the next call created both textures again
    // rather than skipping them.
    EXPECT_EQ(second.CountOf<quarrix::test::CreateTextureCall>(), 3u);  // the failed one, then both
    EXPECT_EQ(gui.texture_backend, &second);
}

class EditorGuiRender : public ::testing::Test {
protected:
    // The backend is twice the 960 x 720 logical size; ClearCalls drops the texture creations so
    // Draws sees only render calls.
    EditorGuiRender() : gui_(std::make_unique<EditorGui>()), backend_(1920, 1440) {
        PrepareEditorGuiTextures(*gui_, backend_);
        backend_.ClearCalls();
        GuiBeginFrame(&gui_->context, 960, 720, {});
    }
    // Three vertices (x, y, u, colour) in a new batch under the clip.
    void Triangle(const GuiRect& clip, const GuiVertex (&corners)[3], std::uint64_t key = kEditorGuiSolidTexture) {
        // Pushing a clip before reserving starts a new batch under that clip.
        GuiPushClip(&gui_->context, clip);
        GuiVertex* v = GuiReserveVertices(&gui_->context, 3, key);
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 3; ++i) v[i] = corners[i];
        GuiPopClip(&gui_->context);
    }
    std::vector<const quarrix::test::DrawPrimitivesCall*> Draws() const {
        return backend_.CallsOf<quarrix::test::DrawPrimitivesCall>();
    }

    std::unique_ptr<EditorGui> gui_;
    RecordingBackend backend_;
    const ui::Viewport viewport_{10, 20, 1920, 1440};  // twice the logical size
};

TEST_F(EditorGuiRender, TrianglesAreClippedScaledShiftedAndTheirColoursExchanged) {
    // Red at the left corners, green at the right one; the clip cuts at x = 50.
    Triangle({0, 0, 50, 200}, {{0, 0, 0, 0, 0xFF0000FFu}, {100, 0, 1, 0, 0xFF00FF00u}, {0, 100, 0, 1, 0xFF0000FFu}});
    RenderEditorGui(*gui_, backend_, viewport_, 0, 0);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);  // the batch, then the pointer
    const std::vector<gr::Vertex>& v = draws[0]->vertices;
    ASSERT_EQ(v.size(), 6u);  // the quad (0,0) (50,0) (50,50) (0,100) as a fan
    struct Corner {
        float x, y, u, v;
        std::uint32_t diffuse;
    };
    // Each corner is doubled, shifted half a pixel back and moved by the viewport origin: (50, 0)
    // becomes 100 - 0.5 + 10 = 109.5. At x = 50 u is halfway, 0.5, the colour is half red and half
    // green, each rounding to 0x80, and the first and third colour bytes are exchanged.
    const Corner expected[6] = {
        {-0.5f + 10, -0.5f + 20, 0, 0, 0xFFFF0000u},       {99.5f + 10, -0.5f + 20, 0.5f, 0, 0xFF808000u},
        {99.5f + 10, 99.5f + 20, 0.5f, 0.5f, 0xFF808000u}, {-0.5f + 10, -0.5f + 20, 0, 0, 0xFFFF0000u},
        {99.5f + 10, 99.5f + 20, 0.5f, 0.5f, 0xFF808000u}, {-0.5f + 10, 199.5f + 20, 0, 1, 0xFFFF0000u},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v) << i;
        EXPECT_EQ(v[i].diffuse, expected[i].diffuse) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].specular, 0u);
    }
    EXPECT_EQ(draws[0]->texture_key, kEditorGuiSolidTexture);
    EXPECT_EQ(draws[0]->kind, gr::kPrimitiveTriangles);
    const gr::DrawState& s = draws[0]->state;
    // GUI draws use no depth, source-alpha blending and clamped linear sampling without mips.
    EXPECT_EQ(s.depth_enable, 0);
    EXPECT_EQ(s.depth_write, 0);
    EXPECT_EQ(s.blend_enable, 1);
    EXPECT_EQ(s.src_blend, gr::kBlendSourceAlpha);
    EXPECT_EQ(s.dest_blend, gr::kBlendInverseSourceAlpha);
    EXPECT_EQ(s.address_u, gr::kAddressClamp);
    EXPECT_EQ(s.address_v, gr::kAddressClamp);
    EXPECT_EQ(s.min_linear, 1);
    EXPECT_EQ(s.mag_linear, 1);
    EXPECT_EQ(s.mip_enabled, 0);
}

TEST_F(EditorGuiRender, ABatchClippedAwayMakesNoCallAndTheRestKeepTheirOrder) {
    const GuiVertex inside[3] = {{10, 10, 0, 0, 0xFFFFFFFFu}, {20, 10, 0, 0, 0xFFFFFFFFu}, {10, 20, 0, 0, 0xFFFFFFFFu}};
    // These vertices lie wholly beyond the clip's right edge at x = 100.
    const GuiVertex outside[3] = {{300, 10, 0, 0, 1}, {310, 10, 0, 0, 1}, {300, 20, 0, 0, 1}};
    Triangle({0, 0, 100, 100}, outside);
    Triangle({0, 0, 100, 100}, inside, kEditorFontTexture);
    Triangle({0, 0, 100, 100}, outside, kEditorGuiSolidTexture);
    ASSERT_EQ(gui_->context.batch_count, 3u);
    RenderEditorGui(*gui_, backend_, viewport_, 0, 0);
    const auto draws = Draws();
    // Three batches were recorded, but the two clipped away make no call, leaving the font batch
    // and the pointer.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->texture_key, kEditorFontTexture);
    EXPECT_EQ(draws[0]->vertices.size(), 3u);  // entirely inside: unchanged
}

TEST_F(EditorGuiRender, APointerFollowsTheMouseInInterfaceUnits) {
    // The mouse is given in 480-line units: (240, 120) scales by 720 / 480 to (360, 180) on the
    // GUI, then doubles into the viewport.
    RenderEditorGui(*gui_, backend_, viewport_, 240, 120);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<gr::Vertex>& v = draws[0]->vertices;
    ASSERT_EQ(v.size(), 6u);
    // (240, 120) of 480 lines is (360, 180) on the 720-line GUI: twice that in the viewport.
    const float tipX = 720 + 10 - 0.5f;
    const float tipY = 360 + 20 - 0.5f;
    // GUI units from the tip: the first three vertices draw the dark outline triangle, the next
    // three the light inner one over it.
    const float shape[6][2] = {{0, 0}, {0, 20}, {14, 14}, {2, 4}, {2, 16}, {10, 12}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, tipX + 2 * shape[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, tipY + 2 * shape[i][1]) << i;
        EXPECT_EQ(v[i].diffuse, i < 3 ? 0xFF111822u : 0xFFE5EBF4u) << i;
    }
    EXPECT_EQ(draws[0]->texture_key, kEditorGuiSolidTexture);
}

TEST_F(EditorGuiRender, ABatchOfMoreThan65535VerticesFailsWithTheBackendsText) {
    // Rectangles of the same texture under the same clip merge into one batch, and 11000 of them
    // pass 65535 vertices.
    for (int i = 0; i < 11000; ++i) {
        ASSERT_TRUE(GuiTexturedRect(&gui_->context, {1, 1, 5, 5}, {0, 0, 0, 0}, kEditorGuiSolidTexture, 0xFFFFFFFFu));
    }
    ASSERT_EQ(gui_->context.batch_count, 1u);
    try {
        RenderEditorGui(*gui_, backend_, viewport_, 0, 0);
        FAIL() << "rendered";
    } catch (const std::runtime_error& e) {
        // The thrown text is the backend's own LastError text, unchanged.
        EXPECT_STREQ(e.what(), backend_.LastError());
        EXPECT_NE(std::string(e.what()).find("primitive vertex count"), std::string::npos);
    }
}

TEST_F(EditorGuiRender, TheTestPanelDrawsInAFewBatches) {
    quarrix::test::TestPanel panel;
    quarrix::test::BuildTestPanelPicture(*gui_, panel);
    ASSERT_EQ(gui_->context.error, 0);
    EXPECT_EQ(gui_->widgets.tooltip != nullptr, true);
    // 101 is the panel's "Save" button, which keeps the press after the panel is built.
    EXPECT_EQ(gui_->context.active_id, 101);  // "Save" keeps the press
    RenderEditorGui(*gui_, backend_, viewport_, 100, 100);
    const auto draws = Draws();
    // The whole panel needs between 4 and 64 draw calls, each with either the solid or the font
    // texture.
    EXPECT_GE(draws.size(), 4u);
    EXPECT_LE(draws.size(), 64u);
    for (const auto* draw : draws)
        EXPECT_TRUE(draw->texture_key == kEditorGuiSolidTexture || draw->texture_key == kEditorFontTexture);
}

}  // namespace
}  // namespace quarrix::client
