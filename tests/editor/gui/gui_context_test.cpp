// The kit's draw layer: batching, refusals, the clip stack, the primitives'
// geometry and number formatting.
#include "editor/gui/gui_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quarrix::client {
namespace {

// Non-finite inputs for the refusal and clip cases below; they must be turned away rather than
// produce vertices.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Texture key the context puts on untextured shapes; the line test expects its batch to carry this
// key.
constexpr std::uint64_t kSolid = 77;

// A context over arrays of the given capacities, one frame started on 800 x 600.
struct Context {
    // The default capacities are large enough that no test here fills them unless it passes
    // smaller ones.
    explicit Context(std::uint32_t vertexCapacity = 4096, std::uint32_t batchCapacity = 64)
        : vertices(vertexCapacity), batches(batchCapacity) {
        // The context keeps pointers into the two vectors, so a Context must stay where it was
        // built and must not be copied or moved.
        GuiInit(&context, vertices.data(), vertexCapacity, batches.data(), batchCapacity);
        context.solid_texture = kSolid;
        // Solid shapes all sample this one texel; the line and outline tests read 0.5 and 0.25
        // back from their vertices to show which UVs were used.
        context.solid_u = 0.5f;
        context.solid_v = 0.25f;
        // Starting the frame sets the root clip, clip_stack[0], to the whole 800 x 600 surface,
        // with no mouse input.
        GuiBeginFrame(&context, 800.0f, 600.0f, {});
    }
    std::vector<GuiVertex> vertices;
    std::vector<GuiBatch> batches;
    GuiContext context;
};

// Each call adds one quad of 6 vertices over the full UV range, so the batch counts in these tests
// are multiples of 6.
bool Rect(GuiContext& c, float x, float y, std::uint64_t key) {
    return GuiTexturedRect(&c, {x, y, 10.0f, 10.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, key, 0xFFFFFFFFu);
}

TEST(GuiBatching, ShapesWithTheSameClipAndKeyShareABatch) {
    Context c;
    ASSERT_TRUE(Rect(c.context, 0, 0, 1));
    ASSERT_TRUE(Rect(c.context, 20, 0, 1));  // extends
    ASSERT_TRUE(Rect(c.context, 40, 0, 2));  // another key
    ASSERT_TRUE(GuiPushClip(&c.context, {0, 0, 100, 100}));
    ASSERT_TRUE(Rect(c.context, 60, 0, 2));  // another clip
    GuiPopClip(&c.context);
    ASSERT_TRUE(Rect(c.context, 80, 0, 2));  // the root again, after a batch of another clip
    ASSERT_TRUE(GuiPushClip(&c.context, {0, 0, 800, 600}));
    ASSERT_TRUE(Rect(c.context, 90, 0, 2));  // a pushed clip equal to the root extends it

    // Six rectangles in four batches: both key-1 rectangles, the first key-2 one, the clipped one,
    // then the last two, because a pushed clip equal to the root matches the root's batch.
    ASSERT_EQ(c.context.batch_count, 4u);
    const std::uint32_t counts[] = {12, 6, 6, 12};
    const std::uint64_t keys[] = {1, 2, 2, 2};
    // Batches lie end to end, so each first is the sum of the earlier counts: 0, 12, 18, 24.
    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c.batches[i].count, counts[i]) << i;
        EXPECT_EQ(c.batches[i].texture, keys[i]) << i;
        EXPECT_EQ(c.batches[i].first, first) << i;
        first += counts[i];
    }
    EXPECT_EQ(c.batches[2].clip.w, 100.0f);
    EXPECT_EQ(c.context.vertex_count, 36u);
    EXPECT_EQ(c.context.error, 0);
}

TEST(GuiBatching, FullTablesSetTheErrorFlagAndAnEmptyClipDoesNot) {
    struct Case {
        const char* name;
        std::uint32_t vertexCapacity;
        std::uint32_t batchCapacity;
        bool emptyClip;
        int drawn;
        int error;
    };
    // Capacity 6 fits only the first quad, and a batch capacity of 1 leaves no room for the second
    // key. The third clip misses the 800 x 600 root, so both rectangles are refused without
    // counting as an error.
    const Case cases[] = {
        {"room for one", 6, 4, false, 1, 1},
        {"one batch for two keys", 100, 1, false, 1, 1},
        {"clip outside the root", 100, 4, true, 0, 0},
    };
    for (const Case& k : cases) {
        Context c(k.vertexCapacity, k.batchCapacity);
        if (k.emptyClip) GuiPushClip(&c.context, {900, 900, 10, 10});
        int drawn = Rect(c.context, 0, 0, 1) ? 1 : 0;
        drawn += Rect(c.context, 0, 0, 2) ? 1 : 0;
        EXPECT_EQ(drawn, k.drawn) << k.name;
        EXPECT_EQ(c.context.error, k.error) << k.name;
    }
    // A new frame clears the flag and the arrays.
    Context c(6, 4);
    Rect(c.context, 0, 0, 1);
    Rect(c.context, 0, 0, 1);
    ASSERT_EQ(c.context.error, 1);
    EXPECT_TRUE(GuiBeginFrame(&c.context, 10, 10, {}));
    EXPECT_EQ(c.context.error, 0);
    EXPECT_EQ(c.context.vertex_count, 0u);
    EXPECT_EQ(c.context.batch_count, 0u);
}

TEST(GuiClipStack, FifteenPushesFitAndTheSixteenthOverflowsBalanced) {
    Context c;
    // The root takes depth 1, so 15 pushes fill all 16 slots. Each push is intersected with the
    // root, which keeps x = i and w = 700.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(GuiPushClip(&c.context, {float(i), 0, 700, 500})) << i;
    EXPECT_EQ(c.context.clip_depth, 16u);
    EXPECT_FALSE(GuiPushClip(&c.context, {0, 0, 10, 10}));
    EXPECT_EQ(c.context.error, 1);
    // The refused push is counted in clip_overflow instead of being stored, so the matching pop
    // stays balanced.
    EXPECT_EQ(c.context.clip_overflow, 1u);
    EXPECT_FALSE(Rect(c.context, 0, 0, 1));  // nothing draws while overflowed
    // This pop only undoes the overflow count; the depth drops with the next one.
    GuiPopClip(&c.context);
    EXPECT_EQ(c.context.clip_overflow, 0u);
    EXPECT_EQ(c.context.clip_depth, 16u);
    GuiPopClip(&c.context);
    EXPECT_EQ(c.context.clip_depth, 15u);
    EXPECT_EQ(c.context.clip_stack[14].x, 13.0f);  // the fourteenth push (x = 13) is on top now
    // Pops beyond the root are ignored.
    for (int i = 0; i < 20; ++i) GuiPopClip(&c.context);
    EXPECT_EQ(c.context.clip_depth, 1u);  // the root stays
}

TEST(GuiClipStack, PushesIntersectWithTheCurrentClip) {
    struct Case {
        GuiRect pushed;
        GuiRect expected;
    };
    // Worked case: {-20, -30, 50, 40} spans x -20..30 and y -30..10, which the parent clips to
    // 0..30 and 0..10. A push outside the parent keeps its origin, and its size clamps to 0.
    const Case cases[] = {
        {{50, 60, 100, 100}, {50, 60, 50, 40}},  // overlaps the corner of {0, 0, 100, 100}
        {{-20, -30, 50, 40}, {0, 0, 30, 10}},   {{200, 200, 10, 10}, {200, 200, 0, 0}},  // outside: empty
        {{10, 10, kNaN, 5}, {0, 0, 0, 0}},     // invalid: taken as {0, 0, 0, 0}
        {{1e38f, 0, 3e38f, 5}, {0, 0, 0, 0}},  // x + w overflows: invalid
    };
    for (const Case& k : cases) {
        Context c;
        ASSERT_TRUE(GuiPushClip(&c.context, {0, 0, 100, 100}));
        ASSERT_TRUE(GuiPushClip(&c.context, k.pushed));
        // Index 2 is the pushed case, above the root and the 100 x 100 clip.
        const GuiRect& top = c.context.clip_stack[2];
        EXPECT_EQ(top.x, k.expected.x);
        EXPECT_EQ(top.y, k.expected.y);
        EXPECT_EQ(top.w, k.expected.w);
        EXPECT_EQ(top.h, k.expected.h);
    }
}

TEST(GuiPrimitives, RefusedArgumentsDrawNothing) {
    const GuiPoint triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
    // A polygon with too many points, refused like the 2-point one.
    const std::vector<GuiPoint> many(65, GuiPoint{1, 1});
    using Draw = std::function<bool(GuiContext&)>;
    const std::pair<const char*, Draw> cases[] = {
        {"circle of 7 segments",
         [](GuiContext& c) {
             // 7 and 129 segments are refused; the circle test below draws with 8.
             return GuiFillCircle(&c, {50, 50}, 5, 7, 1);
         }},
        {"circle of 129 segments",
         [](GuiContext& c) {
             return GuiFillCircle(&c, {50, 50}, 5, 129, 1);
         }},
        {"circle of radius 0",
         [](GuiContext& c) {
             return GuiFillCircle(&c, {50, 50}, 0, 8, 1);
         }},
        {"circle reaching infinity",
         [](GuiContext& c) {
             // The edge at x = 3e38 + 1e38 exceeds the float maximum of about 3.4e38.
             return GuiFillCircle(&c, {3e38f, 0}, 1e38f, 8, 1);
         }},
        {"polygon of 2 points", [&](GuiContext& c) { return GuiFillConvexAA(&c, triangle, triangle, 2, 1); }},
        {"polygon of 65 points", [&](GuiContext& c) { return GuiFillConvexAA(&c, many.data(), many.data(), 65, 1); }},
        {"polygon without outer points", [&](GuiContext& c) { return GuiFillConvexAA(&c, triangle, nullptr, 3, 1); }},
        {"line with coincident ends",
         [](GuiContext& c) {
             return GuiLine(&c, {5, 5}, {5, 5}, 1, 1);
         }},
        {"line of thickness 0",
         [](GuiContext& c) {
             return GuiLine(&c, {5, 5}, {9, 5}, 0, 1);
         }},
        {"line to infinity",
         [](GuiContext& c) {
             return GuiLine(&c, {5, 5}, {kInf, 5}, 1, 1);
         }},
        {"line longer than a float",
         [](GuiContext& c) {
             // The length, 6e38, cannot be held in a float.
             return GuiLine(&c, {-3e38f, 0}, {3e38f, 0}, 1, 1);
         }},
        {"rectangle of width 0",
         [](GuiContext& c) {
             return GuiTexturedRect(&c, {0, 0, 0, 5}, {}, 1, 1);
         }},
        {"rectangle with NaN",
         [](GuiContext& c) {
             return GuiTexturedRect(&c, {0, kNaN, 5, 5}, {}, 1, 1);
         }},
        {"UV rectangle reaching infinity",
         [](GuiContext& c) {
             return GuiTexturedRect(&c, {0, 0, 5, 5}, {3e38f, 0, 3e38f, 1}, 1, 1);
         }},
        {"outline of thickness NaN",
         [](GuiContext& c) {
             return GuiRectOutline(&c, {0, 0, 5, 5}, kNaN, 1);
         }},
    };
    // Unlike a full table, a refusal writes nothing and leaves the error flag at 0.
    for (const auto& [name, draw] : cases) {
        Context c;
        EXPECT_FALSE(draw(c.context)) << name;
        EXPECT_EQ(c.context.vertex_count, 0u) << name;
        EXPECT_EQ(c.context.error, 0) << name;
    }
    // A null context is refused as well.
    EXPECT_FALSE(GuiTexturedRect(nullptr, {0, 0, 5, 5}, {}, 1, 1));
}

TEST(GuiPrimitives, LineCornersStandHalfTheThicknessOffTheAxis) {
    struct Case {
        GuiPoint a, b;
        float thickness;
        GuiPoint p0;  // a + offset: (-ny, nx) / |n| x thickness / 2
    };
    // Third case: from (4, 4) to (0, 0) the direction is (-4, -4), and its perpendicular (4, -4)
    // normalised to (0.7071, -0.7071) times 1 gives p0 = (4.7071, 3.2929).
    const Case cases[] = {
        {{0, 0}, {10, 0}, 2, {0, 1}},
        {{0, 0}, {3, 4}, 2, {-0.8f, 0.6f}},  // n = (0.75, 1), |n| = 1.25
        {{4, 4}, {0, 0}, 2, {4.70710678f, 3.29289322f}},
    };
    for (const Case& k : cases) {
        Context c;
        ASSERT_TRUE(GuiLine(&c.context, k.a, k.b, k.thickness, 0xFF00FF00u));
        // The quad is the two triangles (p0, p1, p2) and (p0, p2, p3), so v3 repeats v0 and v5 is
        // p3.
        ASSERT_EQ(c.context.vertex_count, 6u);
        const GuiVertex* v = c.vertices.data();
        EXPECT_NEAR(v[0].x, k.p0.x, 1e-5);
        EXPECT_NEAR(v[0].y, k.p0.y, 1e-5);
        // p2 = b - offset, p3 = a - offset
        EXPECT_NEAR(v[2].x, k.b.x - (k.p0.x - k.a.x), 1e-5);
        EXPECT_NEAR(v[5].y, k.a.y - (k.p0.y - k.a.y), 1e-5);
        EXPECT_EQ(v[3].x, v[0].x);
        // Line vertices carry the solid texel's UV set on the context.
        EXPECT_EQ(v[1].u, 0.5f);
        EXPECT_EQ(v[1].v, 0.25f);
        EXPECT_EQ(c.batches[0].texture, kSolid);
    }
}

TEST(GuiPrimitives, CircleSegmentsFollowTheUnitCircleAndCloseExactly) {
    Context c;
    ASSERT_TRUE(GuiFillCircle(&c.context, {100, 50}, 10, 8, 7));
    ASSERT_EQ(c.context.vertex_count, 24u);
    for (int i = 0; i < 8; ++i) {
        // Each segment is its own triangle (centre, edge point i, edge point i + 1), 3 vertices
        // apiece.
        const GuiVertex* t = &c.vertices[3 * i];
        EXPECT_EQ(t[0].x, 100.0f);
        EXPECT_EQ(t[0].y, 50.0f);
        // Segment i's second edge point lies at (i + 1) x 2pi / 8.
        const double angle = (i + 1) * std::acos(-1.0) / 4.0;
        EXPECT_NEAR(t[2].x, 100 + 10 * std::cos(angle), 1e-4) << i;
        EXPECT_NEAR(t[2].y, 50 + 10 * std::sin(angle), 1e-4) << i;
    }
    // The first edge point is at angle 0: the centre plus the radius along x.
    EXPECT_EQ(c.vertices[1].x, 110.0f);
    EXPECT_EQ(c.vertices[23].x, 110.0f);  // the last segment ends exactly at (1, 0)
    EXPECT_EQ(c.vertices[23].y, 50.0f);
}

TEST(GuiPrimitives, ConvexFillFadesToTheOuterRing) {
    const GuiPoint inner[3] = {{0, 0}, {6, 0}, {0, 6}};
    const GuiPoint outer[3] = {{-1, -1}, {8, -1}, {-1, 8}};
    Context c;
    ASSERT_TRUE(GuiFillConvexAA(&c.context, inner, outer, 3, 0x80112233u));
    // Each of the 3 edges emits 9 vertices, a fan triangle from the centre and then a 6-vertex
    // quad out to the outer ring: 3 x 9 = 27.
    ASSERT_EQ(c.context.vertex_count, 27u);
    EXPECT_EQ(c.vertices[0].x, 2.0f);  // the inner points' mean
    EXPECT_EQ(c.vertices[0].y, 2.0f);
    // Vertices 18 to 26 belong to edge 2: the fan triangle at full colour, then the quad ordered
    // inner, outer, outer, inner, outer, inner. The outer vertices keep the RGB and drop the alpha
    // to 0.
    const std::uint32_t colours[9] = {0x80112233u, 0x80112233u, 0x80112233u, 0x80112233u, 0x00112233u,
                                      0x00112233u, 0x80112233u, 0x00112233u, 0x80112233u};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(c.vertices[18 + k].colour, colours[k]) << k;
    EXPECT_EQ(c.vertices[18 + 5].x, -1.0f);  // point 2's neighbour is point 0
}

TEST(GuiPrimitives, OutlineBandsKeepToTheRectangle) {
    struct Case {
        GuiRect r;
        float thickness;
        std::uint32_t vertices;
        float band;  // the thickness used
    };
    // The band is clamped to half the rectangle's smaller side: height 4 gives 2, and min(40, 20)
    // / 2 gives 10. When the top and bottom bands meet, the sides have no height, so only two
    // quads (12 vertices) are drawn.
    const Case cases[] = {
        {{10, 10, 40, 20}, 2, 24, 2},
        {{10, 10, 40, 4}, 3, 12, 2},  // half the height; no side bands
        {{10, 10, 40, 20}, 50, 12, 10},
    };
    for (const Case& k : cases) {
        Context c;
        EXPECT_TRUE(GuiRectOutline(&c.context, k.r, k.thickness, 1));
        ASSERT_EQ(c.context.vertex_count, k.vertices);
        // Vertex 2 lies on the top quad's lower edge; vertex 6 starts the bottom quad.
        EXPECT_EQ(c.vertices[2].y, k.r.y + k.band);          // top band
        EXPECT_EQ(c.vertices[6].y, k.r.y + k.r.h - k.band);  // bottom band
        EXPECT_EQ(c.vertices[0].u, 0.5f);
        EXPECT_EQ(c.vertices[2].u, 0.5f);  // a zero-size UV rectangle
    }
}

TEST(GuiFrames, PressAndReleaseEdgesFollowTheHeldState) {
    Context c;
    // pressed is set only when held goes from 0 to 1 since the previous frame, and released only
    // when it goes from 1 to 0. Frame 0 compares with the constructor's frame, where held was 0.
    const int held[] = {0, 1, 1, 0, 0, 1};
    const int pressed[] = {0, 1, 0, 0, 0, 1};
    const int released[] = {0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        // The input is {x, y, held}.
        GuiBeginFrame(&c.context, 100, 100, {1, 2, held[i]});
        EXPECT_EQ(c.context.pressed, pressed[i]) << i;
        EXPECT_EQ(c.context.released, released[i]) << i;
    }
    // A zero-width frame returns false and collapses the root clip, so later drawing is refused
    // without setting the error flag.
    EXPECT_FALSE(GuiBeginFrame(&c.context, 0, 100, {}));
    EXPECT_EQ(c.context.clip_stack[0].w, 0.0f);
    EXPECT_FALSE(Rect(c.context, 0, 0, 1));
    EXPECT_EQ(c.context.error, 0);
}

TEST(GuiFormatNumber, WritesRoundedDigitsWithinTheCapacity) {
    struct Case {
        std::size_t capacity;
        double value;
        int decimals;
        const char* text;
    };
    // -1.25 rounds away from zero to -1.3, and decimals are clamped to 0 to 4. 1e13, -1e13 and NaN
    // print "?". The capacity counts the terminator: capacity 1 holds only the terminator, and
    // capacity 3 keeps "-0" of "-0.3".
    const Case cases[] = {
        {32, 0.05, 2, "0.05"},
        {32, -1.25, 1, "-1.3"},
        {32, 70, 1, "70.0"},
        {32, 0, 0, "0"},
        {32, 3.14159, 9, "3.1416"},  // at most 4 decimals
        {32, 2.5, -3, "3"},
        {32, 1e12, 0, "1000000000000"},
        {32, 1e13, 1, "?"},
        {32, -1e13, 1, "?"},
        {32, std::numeric_limits<double>::quiet_NaN(), 1, "?"},
        {2, 1e13, 1, "?"},
        {1, 1e13, 1, ""},
        {1, 5, 0, ""},
        {4, 123.456, 2, "123"},  // only what fits before the terminator
        {2, -7, 0, "-"},
        {3, -0.25, 1, "-0"},
    };
    for (const Case& k : cases) {
        char buffer[40];
        // The 'x' fill exposes any byte written past the capacity and proves the output is
        // terminated within it.
        std::fill(buffer, buffer + 40, 'x');
        const std::size_t n = GuiFormatNumber(buffer, k.capacity, k.value, k.decimals);
        EXPECT_EQ(std::string(buffer), k.text) << k.value << " " << k.decimals << " " << k.capacity;
        // The returned count is the text's length without the terminator.
        EXPECT_EQ(n, std::string(k.text).size());
        EXPECT_EQ(buffer[k.capacity], 'x');  // nothing beyond the capacity
    }
    // A null buffer writes nothing and returns 0.
    EXPECT_EQ(GuiFormatNumber(nullptr, 8, 1.0, 0), 0u);
}

}  // namespace
}  // namespace quarrix::client
