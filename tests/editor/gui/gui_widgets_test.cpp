// The kit's widget layer over the editor's GUI record: clicks, disabled
// widgets, frames, sliders, scroll regions, tooltips, text and rounded
// rectangles.
#include "editor/gui/gui_widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/gui/editor_gui.h"

namespace quarrix::client {
namespace {

struct Mouse {
    float x = 0.0f;
    float y = 0.0f;
    int held = 0;
};

class GuiWidgetsTest : public ::testing::Test {
protected:
    GuiWidgetsTest() : gui_(std::make_unique<EditorGui>()) {}

    // One build with the mouse, the wheel and the editor's time step.
    void Build(Mouse mouse, const std::function<void()>& widgets, float wheel = 0.0f) {
        GuiBeginFrame(&gui_->context, 960.0f, 720.0f, {mouse.x, mouse.y, mouse.held});
        GuiWidgetsBegin(W(), {wheel, 0.016f});
        widgets();
        GuiWidgetsEnd(W());
    }
    GuiWidgets* W() { return &gui_->widgets; }
    const GuiContext& C() const { return gui_->context; }
    std::vector<GuiVertex> Vertices() const {
        return {gui_->context.vertices, gui_->context.vertices + gui_->context.vertex_count};
    }
    const GuiGlyph& Glyph(char c) const { return gui_->font.font.glyphs[c - 32]; }

    std::unique_ptr<EditorGui> gui_;
};

constexpr GuiRect kButton{100, 100, 80, 24};

TEST_F(GuiWidgetsTest, AButtonClicksWhenPressAndReleaseAreBothOverIt) {
    struct Case {
        const char* name;
        std::vector<Mouse> frames;  // the last one releases
        bool clicked;
    };
    const Mouse in{110, 110, 0};
    const Mouse out{300, 300, 0};
    const auto held = [](Mouse m) { return Mouse{m.x, m.y, 1}; };
    const Case cases[] = {
        {"press and release over it", {in, held(in), in}, true},
        {"released elsewhere", {in, held(in), held(out), out}, false},
        {"pressed elsewhere", {out, held(out), held(in), in}, false},
        {"dragged out and back", {in, held(in), held(out), held(in), in}, true},
    };
    for (const Case& k : cases) {
        gui_ = std::make_unique<EditorGui>();
        std::vector<bool> clicks;
        for (const Mouse& m : k.frames) Build(m, [&] { clicks.push_back(GuiButton(W(), 7, kButton, "OK", 2)); });
        for (std::size_t i = 0; i + 1 < clicks.size(); ++i) EXPECT_FALSE(clicks[i]) << k.name << " frame " << i;
        EXPECT_EQ(clicks.back(), k.clicked) << k.name;
        EXPECT_EQ(C().active_id, 0) << k.name;  // released with the button up
    }
}

TEST_F(GuiWidgetsTest, AButtonShowsHoverPressAndFocus) {
    const GuiStyle& style = W()->style;
    // Rounded rectangles fill through a centre fan: the first vertex carries the colour.
    const auto firstColour = [&] { return C().vertices[0].colour; };
    const auto bodyColour = [&] { return C().vertices[180].colour; };  // the body after a 180-vertex border
    Build({300, 300, 0}, [&] { GuiButton(W(), 7, kButton, "OK", 2); });
    EXPECT_EQ(firstColour(), style.fill);
    Build({110, 110, 0}, [&] { GuiButton(W(), 7, kButton, "OK", 2); });
    EXPECT_EQ(firstColour(), GuiRgba(150, 150, 150, 255));
    EXPECT_EQ(bodyColour(), style.hover);
    EXPECT_EQ(W()->hovered_id, 7);
    Build({110, 110, 1}, [&] { GuiButton(W(), 7, kButton, "OK", 2); });
    EXPECT_EQ(firstColour(), GuiRgba(255, 255, 255, 255));
    EXPECT_EQ(bodyColour(), style.active);
    Build({300, 300, 0}, [&] { GuiButton(W(), 7, kButton, "OK", 2); });
    EXPECT_EQ(firstColour(), GuiRgba(255, 255, 255, 255));  // the releasing build still sees it active
    Build({300, 300, 0}, [&] { GuiButton(W(), 7, kButton, "OK", 2); });
    EXPECT_EQ(firstColour(), style.accent);  // then the focus border
    EXPECT_EQ(C().focus_id, 7);
    EXPECT_EQ(W()->hovered_id, 0);
}

TEST_F(GuiWidgetsTest, DisabledWidgetsNeitherHoverNorClickAndDrawAtHalfAlpha) {
    bool clicked = false;
    for (int held : {0, 1, 0}) {
        Build({110, 110, held}, [&] {
            GuiPushDisabled(W());
            clicked = GuiButton(W(), 7, kButton, "OK", 2) || clicked;
            GuiPopDisabled(W());
        });
        EXPECT_EQ(W()->hovered_id, 0);
        EXPECT_EQ(C().active_id, 0);
    }
    EXPECT_FALSE(clicked);
    ASSERT_GT(C().vertex_count, 180u);
    for (const GuiVertex& v : Vertices()) {
        const std::uint32_t alpha = v.colour >> 24;
        EXPECT_TRUE(alpha == 0x7F || alpha == 0) << std::hex << v.colour;  // body, text, faded edge
    }
    GuiPopDisabled(W());  // never below zero
    EXPECT_EQ(W()->disabled_depth, 0);
}

TEST_F(GuiWidgetsTest, SliderRules) {
    struct Case {
        const char* name;
        GuiRect rect;
        float lo, hi, value;
        Mouse mouse;
        bool changed;
        float after;
        bool drawn;
    };
    constexpr GuiRect r{100, 100, 112, 20};  // track 100 wide for the thumb's centre
    const Case cases[] = {
        {"lo = hi", r, 5, 5, 3, {}, false, 3, false},
        {"no wider than the thumb", {100, 100, 12, 20}, 0, 1, 0.5f, {}, false, 0.5f, false},
        {"infinite range", r, -3e38f, 3e38f, 0, {}, false, 0, false},
        {"untouched", r, 0, 10, 4, {}, false, 4, true},
        {"clamped into range", r, 0, 10, 12, {}, true, 10, true},
        {"NaN becomes lo", r, 2, 10, std::numeric_limits<float>::quiet_NaN(), {}, true, 2, true},
        {"press jumps to the mouse", r, 0, 100, 0, {131, 110, 1}, true, 25, true},
        {"press past the end", r, 0, 100, 0, {500, 110, 1}, false, 0, true},  // outside: no activation
    };
    for (const Case& k : cases) {
        gui_ = std::make_unique<EditorGui>();
        float value = k.value;
        bool changed = false;
        Build({k.mouse.x, k.mouse.y, 0}, [] {});
        Build(k.mouse, [&] { changed = GuiSlider(W(), 700, k.rect, k.lo, k.hi, &value); });
        EXPECT_EQ(changed, k.changed) << k.name;
        EXPECT_FLOAT_EQ(value, k.after) << k.name;
        EXPECT_EQ(C().vertex_count > 0, k.drawn) << k.name;
    }
}

TEST_F(GuiWidgetsTest, ASliderKeepsFollowingTheMouseOutsideItWhileHeld) {
    float value = 0.0f;
    const GuiRect r{100, 100, 112, 20};
    Build({150, 110, 0}, [] {});
    Build({150, 110, 1}, [&] { GuiSlider(W(), 700, r, 0, 1, &value); });
    Build({900, 400, 1}, [&] { GuiSlider(W(), 700, r, 0, 1, &value); });
    EXPECT_EQ(value, 1.0f);
    Build({900, 400, 0}, [&] { GuiSlider(W(), 700, r, 0, 1, &value); });
    Build({0, 400, 0}, [&] { GuiSlider(W(), 700, r, 0, 1, &value); });
    EXPECT_EQ(value, 1.0f);  // released: it stays
}

TEST_F(GuiWidgetsTest, ScrollRegionsClampTakeTheWheelOnceAndDragTheirThumb) {
    const GuiRect first{100, 100, 200, 100};
    const GuiRect second{100, 100, 200, 100};  // the same place: both under the mouse
    float a = 50.0f;
    float b = 50.0f;
    GuiScrollLayout layout;
    const auto regions = [&] {
        GuiBeginScroll(W(), first, 400, &a, &layout);
        GuiEndScroll(W());
        GuiBeginScroll(W(), second, 400, &b, nullptr);
        GuiEndScroll(W());
    };
    Build({150, 150, 0}, regions, 1.0f);
    EXPECT_EQ(a, 26.0f);  // a wheel step of +1 scrolls 24 towards the top
    EXPECT_EQ(b, 50.0f);  // not seen by the second region
    EXPECT_EQ(layout.y, 100.0f - 26.0f);
    EXPECT_EQ(layout.width, 184.0f);
    EXPECT_EQ(layout.row_height, 24.0f);
    EXPECT_EQ(layout.spacing, 4.0f);
    EXPECT_EQ(C().clip_depth, 1u);

    Build({150, 150, 0}, regions, -100.0f);
    EXPECT_EQ(a, 300.0f);  // content 400 in a view of 100

    // The thumb (25 high of the 100) is grabbed at its top and dragged to the bottom.
    a = 0.0f;
    Build({295, 101, 0}, regions);
    Build({295, 101, 1}, regions);
    EXPECT_EQ(C().active_id, kGuiScrollDragId);
    Build({295, 400, 1}, regions);
    EXPECT_EQ(a, 300.0f);
    Build({295, 400, 0}, regions);
    EXPECT_EQ(W()->scroll_drag, nullptr);

    // Content that fits: no scrollbar, the offset forced to 0.
    float fits = 80.0f;
    Build({150, 150, 0}, [&] {
        GuiBeginScroll(W(), first, 90, &fits, &layout);
        GuiEndScroll(W());
    });
    EXPECT_EQ(fits, 0.0f);
    EXPECT_EQ(C().vertex_count, 0u);
}

TEST_F(GuiWidgetsTest, ATooltipShowsOnThe32ndBuildAfterTheHoverBegan) {
    const char* text = "Terrain & brush";
    int shownAt = -1;
    for (int build = 0; build <= 40 && shownAt < 0; ++build) {
        Build({110, 110, 0}, [&] {
            GuiSelectable(W(), 920, kButton, nullptr, 0, false);
            GuiTooltip(W(), 920, text, std::strlen(text));
            if (W()->tooltip != nullptr) shownAt = build;
        });
    }
    EXPECT_EQ(shownAt, 32);
    // Moving off forgets the hover; coming back starts the delay again.
    Build({500, 500, 0}, [&] { GuiSelectable(W(), 920, kButton, nullptr, 0, false); });
    Build({110, 110, 0}, [&] {
        GuiSelectable(W(), 920, kButton, nullptr, 0, false);
        GuiTooltip(W(), 920, text, std::strlen(text));
    });
    EXPECT_EQ(W()->tooltip, nullptr);
}

TEST_F(GuiWidgetsTest, TextDrawsOneGlyphPerCharacterAndLineFeedsMoveDown) {
    struct Case {
        std::string_view text;
        std::vector<char> glyphs;  // the glyphs drawn, in order
    };
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9t\xC3", {'?', 't', '?'}},  // a two-byte sequence and a lone lead byte
        {"a\x01 b", {'a', '?', 'b'}},        // a control byte; the blank draws nothing
        {"\xE2\x82\xAC\x80", {'?'}},         // a three-byte sequence swallows the stray continuation
    };
    for (const Case& k : cases) {
        Build({}, [&] { GuiText(W(), 10, 20, k.text.data(), k.text.size(), 0xFFFFFFFFu); });
        ASSERT_EQ(C().vertex_count, 6 * k.glyphs.size()) << k.text;
        for (std::size_t i = 0; i < k.glyphs.size(); ++i) {
            EXPECT_EQ(C().vertices[6 * i].u, Glyph(k.glyphs[i]).u) << k.text << " " << i;
            EXPECT_EQ(C().vertices[6 * i].v, Glyph(k.glyphs[i]).v) << k.text << " " << i;
        }
    }
    Build({}, [&] { GuiText(W(), 10, 20, "A\nA", 3, 0xFFFFFFFFu); });
    EXPECT_EQ(C().vertices[0].x, 10.0f);
    EXPECT_EQ(C().vertices[6].x, 10.0f);
    EXPECT_EQ(C().vertices[6].y - C().vertices[0].y, 17.0f);
    EXPECT_FLOAT_EQ(GuiTextWidth(W(), "A\nAA\nA", 6), 2 * 8.974f);

    GuiWidgets noFont = *W();
    noFont.font = nullptr;
    EXPECT_EQ(GuiTextWidth(&noFont, "A", 1), 0.0f);
}

TEST_F(GuiWidgetsTest, RoundedRectanglesClampTheirRadius) {
    struct Case {
        GuiRect r;
        float radius;
        GuiPoint firstInner;  // 0 degrees of the lower right corner
        GuiPoint firstOuter;
    };
    const Case cases[] = {
        {{0, 0, 40, 20}, 4, {39.5f, 16}, {40.5f, 16}},        // inner radius 3.5, corner centre (36, 16)
        {{0, 0, 40, 20}, 100, {39.5f, 10}, {40.5f, 10}},      // half the smaller side: 10
        {{0, 0, 40, 20}, 0, {39.5f, 19.5f}, {40.5f, 19.5f}},  // 0.5: the inner ring is the corner centres
    };
    for (const Case& k : cases) {
        Build({}, [&] { EXPECT_TRUE(GuiFillRoundedRect(W(), k.r, k.radius, 0xFF0000FFu)); });
        ASSERT_EQ(C().vertex_count, 180u);
        // Fan segment 0 is (centre, inner[0], inner[1]); its ring quad starts at vertex 3.
        EXPECT_FLOAT_EQ(C().vertices[1].x, k.firstInner.x);
        EXPECT_FLOAT_EQ(C().vertices[1].y, k.firstInner.y);
        EXPECT_FLOAT_EQ(C().vertices[4].x, k.firstOuter.x);
        EXPECT_FLOAT_EQ(C().vertices[4].y, k.firstOuter.y);
    }
    Build({}, [&] {
        EXPECT_FALSE(GuiFillRoundedRect(W(), {0, 0, 0, 20}, 4, 1));
        EXPECT_FALSE(GuiFillRoundedRect(W(), {0, 0, 20, 0}, 4, 1));
    });
    EXPECT_EQ(C().vertex_count, 0u);
}

}  // namespace
}  // namespace quarrix::client
