// The shared recording backend against the Backend contract: what later tests
// of the scene, the effects and the interface rely on when they check a draw.
#include "support/recording_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarrix::test {
namespace {

using testing::ElementsAre;
namespace gr = ge::renderer;

// Two triangles sharing the diagonal from (x0, y0) to (x1, y1), at depth 0 and rhw 1, with texture
// coordinates running 0 to 1 across the quad.
std::array<gr::Vertex, 6> Quad(float x0, float y0, float x1, float y1, std::uint32_t argb) {
    auto corner = [&](float x, float y, float u, float v) { return gr::Vertex{x, y, 0.0f, 1.0f, argb, 0, u, v}; };
    return {corner(x0, y0, 0, 0), corner(x1, y0, 1, 0), corner(x1, y1, 1, 1),
            corner(x0, y0, 0, 0), corner(x1, y1, 1, 1), corner(x0, y1, 0, 1)};
}

// A frame as the interface presenter draws one: clear, upload the canvas,
// draw it as a blended quad, tint, read back.
void DrawCanvasFrame(gr::Backend& backend, std::vector<std::uint32_t>& picture) {
    // The clear colour is ARGB. It is read back as RGBA 0xFF604020, as checked below.
    backend.Clear(0xFF204060u, 1.0f, true, true);
    gr::ImageLevel canvas{2, 1, {0xFF0000FFu, 0xFF00FF00u}};
    // Throwing carries the backend's own failure text into the test output.
    if (!backend.CreateMutableImage(0x100, canvas)) throw std::runtime_error(backend.LastError());
    gr::DrawState state;
    // Depth off and blending on with clamped addressing, so the canvas overlays whatever the clear
    // left.
    state.depth_enable = state.depth_write = 0;
    state.blend_enable = 1;
    state.address_u = state.address_v = gr::kAddressClamp;
    // The far corner is 639, 479 on the 640 x 480 surface.
    const auto quad = Quad(0, 0, 639, 479, 0xFFFFFFFFu);
    if (!backend.DrawPrimitives(quad.data(), 6, 0x100, state, gr::kPrimitiveTriangles)) {
        throw std::runtime_error(backend.LastError());
    }
    // The first vector scales the frame colour and the second is added to it.
    backend.TintFrame({1.0f, 0.5f, 0.5f}, {0.1f, 0.0f, 0.0f});
    backend.ReadFrame(picture);
}

TEST(RecordingBackend, RecordsTheDrawSequenceOfAFrameWithItsArguments) {
    RecordingBackend backend(640, 480);
    std::vector<std::uint32_t> picture;
    DrawCanvasFrame(backend, picture);

    EXPECT_THAT(backend.CallNames(),
                ElementsAre("Clear", "CreateMutableImage", "DrawPrimitives", "TintFrame", "ReadFrame"));
    // CallsOf returns pointers to the journal entries of one call type, in recorded order.
    const auto draws = backend.CallsOf<DrawPrimitivesCall>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->texture_key, 0x100u);
    EXPECT_EQ(draws[0]->kind, gr::kPrimitiveTriangles);
    ASSERT_EQ(draws[0]->vertices.size(), 6u);
    EXPECT_EQ(draws[0]->vertices[2].x, 639.0f);
    EXPECT_EQ(draws[0]->state.blend_enable, 1);
    EXPECT_EQ(draws[0]->state.address_u, gr::kAddressClamp);
    EXPECT_EQ(backend.CallsOf<TintFrameCall>()[0]->scale, (gr::environment::Vector{1.0f, 0.5f, 0.5f}));
    EXPECT_EQ(backend.CallsOf<CreateMutableImageCall>()[0]->image.pixels[1], 0xFF00FF00u);
    // Clear filled the frame; the readback is RGBA with red in the low byte.
    ASSERT_EQ(picture.size(), 640u * 480u);
    EXPECT_EQ(picture[0], 0xFF604020u);
    // The built-in white texture exists before any upload, so one upload gives two.
    EXPECT_EQ(backend.TextureCount(), 2u);  // the built-in white texture and the canvas
}

TEST(RecordingBackend, RefusesDrawsAsABackendDoes) {
    RecordingBackend backend;
    const auto quad = Quad(0, 0, 10, 10, 0xFF000000u);
    // One vertex more than the point limit; 65535 of them are accepted at the end of this test.
    std::vector<gr::Vertex> many(65536, quad[0]);
    auto rhw_zero = quad;
    rhw_zero[4].rhw = 0.0f;
    auto nan_x = quad;
    nan_x[1].x = std::numeric_limits<float>::quiet_NaN();
    gr::DrawState bad_state;
    bad_state.cull_mode = 4;
    struct Case {
        const gr::Vertex* vertices;
        std::uint32_t count;
        std::uint64_t texture;
        gr::DrawState state;
        std::uint32_t kind;
        const char* error;
    };
    // Every refusal is formatted with the invalid-argument code 0x80070057. A kind of 3 is
    // refused, and so are 4 triangle vertices, which are not a multiple of 3. A null vertex
    // pointer is refused as well.
    const Case cases[] = {
        {many.data(), 65536, 0, {}, gr::kPrimitivePoints, "primitive vertex count (0x80070057)"},
        {quad.data(), 3, 0, {}, 3, "primitive vertex count (0x80070057)"},
        {quad.data(), 4, 0, {}, gr::kPrimitiveTriangles, "primitive vertex count (0x80070057)"},
        {nullptr, 3, 0, {}, gr::kPrimitiveTriangles, "primitive vertex count (0x80070057)"},
        {rhw_zero.data(), 6, 0, {}, gr::kPrimitiveTriangles, "invalid vertex (0x80070057)"},
        {nan_x.data(), 6, 0, {}, gr::kPrimitiveTriangles, "invalid vertex (0x80070057)"},
        {quad.data(), 6, 0, bad_state, gr::kPrimitiveTriangles, "unsupported state (0x80070057)"},
        {quad.data(), 6, 77, {}, gr::kPrimitiveTriangles, "missing texture / target (0x80070057)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(backend.DrawPrimitives(c.vertices, c.count, c.texture, c.state, c.kind)) << c.error;
        EXPECT_STREQ(backend.LastError(), c.error);
    }
    EXPECT_TRUE(backend.DrawPrimitives(many.data(), 65535, 0, {}, gr::kPrimitivePoints));
    // Refused draws are still journaled with succeeded false; only the final 65535-point draw
    // succeeded.
    for (const RecordedCall& call : backend.Calls()) EXPECT_EQ(call.succeeded, &call == &backend.Calls().back());

    // Static meshes: handles from 1, the world camera only after the first
    // mesh, element ranges checked.
    EXPECT_FALSE(backend.SetWorldCamera({}));
    EXPECT_STREQ(backend.LastError(), "world camera without mesh (0x80070057)");
    const std::vector<gr::Vertex> triangle(quad.begin(), quad.begin() + 3);
    // Mesh handles start at 1, and indices may repeat vertices.
    EXPECT_EQ(backend.CreateStaticMesh(triangle, {0, 1, 2, 2, 1, 0}), 1u);
    // A failed creation returns 0 and uses no handle, so the next mesh still gets 2. An empty
    // index list is accepted.
    EXPECT_EQ(backend.CreateStaticMesh(triangle, {0, 1, 3}), 0u);
    EXPECT_STREQ(backend.LastError(), "static mesh index out of range (0x80070057)");
    EXPECT_EQ(backend.CreateStaticMesh(triangle, {}), 2u);
    EXPECT_TRUE(backend.SetWorldCamera({}));
    EXPECT_TRUE(backend.DrawStaticMesh(1, 0, 6, 0, {}));
    // Starting at index 1, six indices run past the six stored.
    EXPECT_FALSE(backend.DrawStaticMesh(1, 1, 6, 0, {}));
    EXPECT_STREQ(backend.LastError(), "invalid mesh range (0x80070057)");
    backend.ReleaseStaticMesh(2);
    EXPECT_EQ(backend.StaticMeshCount(), 1u);
}

TEST(RecordingBackend, KeepsTargetSizesThroughAspectSwitchesAndResizes) {
    RecordingBackend backend(640, 480);
    EXPECT_TRUE(backend.SetAspectMode(gr::kAspect16x9));
    EXPECT_EQ(backend.TargetWidth(), 640u);
    EXPECT_EQ(backend.TargetHeight(), 360u);
    EXPECT_EQ(backend.LogicalHeight(), 480u);
    EXPECT_FALSE(backend.ResizeTarget(800, 600));  // only in mode 0
    EXPECT_STREQ(backend.LastError(), "invalid render target size (0x80070057)");
    EXPECT_TRUE(backend.SetAspectMode(gr::kAspect4x3));
    // Back in mode 0 the target may be resized. At 640 x 400, however, the surface is no longer
    // 4:3, so the 16:10 switch below is refused.
    EXPECT_TRUE(backend.ResizeTarget(640, 400));
    EXPECT_FALSE(backend.SetAspectMode(gr::kAspect16x10));
    EXPECT_STREQ(backend.LastError(), "aspect switch requires a 4:3 logical surface divisible by 8x4 (0x80070057)");
    // Asking for the current mode succeeds and leaves the 400-row target as it was.
    EXPECT_TRUE(backend.SetAspectMode(gr::kAspect4x3));  // unchanged
    EXPECT_EQ(backend.TargetHeight(), 400u);

    // Key 0 is the built-in white texture and survives a release.
    backend.ReleaseTexture(0);
    EXPECT_EQ(backend.TextureCount(), 1u);
    EXPECT_TRUE(backend.HasTexture(0));
}

TEST(RecordingBackend, JournalsAnOffscreenCaptureThroughASibling) {
    RecordingBackend backend(640, 480);
    backend.Clear(0xFF0000FFu, 1.0f, true, true);
    // The sibling backend owns its own 128 x 96 target. ExchangeTargets swaps it in, so later
    // calls on the main backend draw there until a second exchange swaps it back.
    std::unique_ptr<gr::Backend> capture = backend.CreateCompatible(128, 96);
    ASSERT_TRUE(backend.ExchangeTargets(*capture));
    EXPECT_EQ(backend.TargetWidth(), 128u);  // now draws into the capture target
    backend.Clear(0xFFFF0000u, 1.0f, true, true);
    std::vector<std::uint32_t> picture;
    ASSERT_TRUE(backend.ReadFrame(picture));
    ASSERT_TRUE(backend.ExchangeTargets(*capture));
    EXPECT_EQ(backend.TargetWidth(), 640u);
    capture.reset();

    EXPECT_EQ(picture.size(), 128u * 96u);
    // 0xFFFF0000 is red in ARGB and reads back as RGBA 0xFF0000FF. The main frame's blue clear
    // comes back the other way round.
    EXPECT_EQ(picture[0], 0xFF0000FFu);  // red, stored red first
    std::vector<std::uint32_t> main_picture;
    backend.ReadFrame(main_picture);
    EXPECT_EQ(main_picture[0], 0xFFFF0000u);  // the main frame's blue clear was kept
    EXPECT_THAT(backend.CallNames(), ElementsAre("Clear", "CreateCompatible", "ExchangeTargets", "Clear", "ReadFrame",
                                                 "ExchangeTargets", "ReadFrame"));
    // Siblings share the main backend's journal and are numbered from 1 after it; the second
    // sibling below is 2.
    EXPECT_EQ(backend.CallsOf<CreateCompatibleCall>()[0]->created_id, 1u);

    // Exchanging with itself changes nothing; a sibling in a widescreen mode is incompatible.
    EXPECT_TRUE(backend.ExchangeTargets(backend));
    auto wide = backend.CreateCompatible(640, 480);
    ASSERT_TRUE(wide->SetAspectMode(gr::kAspect16x9));
    EXPECT_FALSE(backend.ExchangeTargets(*wide));
    EXPECT_STREQ(backend.LastError(), "incompatible capture targets (0x80070057)");
    // The refused exchange is journaled under the main backend, 0, right after the sibling's
    // aspect switch under id 2.
    EXPECT_EQ(backend.Calls().back().backend_id, 0u);
    EXPECT_EQ(backend.Calls()[backend.Calls().size() - 2].backend_id, 2u);  // the sibling's SetAspectMode
}

TEST(RecordingBackend, FailsScriptedOperationsAndReportsConfiguredCapabilities) {
    RecordingBackend backend;
    // Fail scripts the next calls of one type to fail with the given text.
    backend.Fail<CreateTextureCall>("upload texture (0x887a0005)");
    backend.Fail<DrawSkyboxCall>("");  // unsupported: false without a text
    backend.Fail<CreateCompatibleCall>("create device (0x887a0004)");
    EXPECT_FALSE(backend.CreateTexture(5, {gr::ImageLevel{1, 1, {0xFFFFFFFFu}}}));
    EXPECT_STREQ(backend.LastError(), "upload texture (0x887a0005)");
    EXPECT_FALSE(backend.HasTexture(5));
    EXPECT_FALSE(backend.DrawSkybox({}, true));
    // A failure scripted with empty text returns false and leaves the previous error text in
    // place.
    EXPECT_STREQ(backend.LastError(), "upload texture (0x887a0005)");
    EXPECT_THROW(
        {
            try {
                // A scripted CreateCompatible failure is thrown as runtime_error carrying the
                // text, not returned.
                backend.CreateCompatible(64, 64);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "create device (0x887a0004)");
                throw;
            }
        },
        std::runtime_error);
    // ClearFailures removes every scripted failure, so the same upload now succeeds.
    backend.ClearFailures();
    EXPECT_TRUE(backend.CreateTexture(5, {gr::ImageLevel{1, 1, {0xFFFFFFFFu}}}));
    EXPECT_EQ(backend.CreateLightmap({}), 1u);

    EXPECT_TRUE(backend.SupportsSkybox());
    backend.SetCapabilities({false, false, false, false});
    EXPECT_FALSE(backend.SupportsAtmosphere() || backend.SupportsExtendedWorldMesh() ||
                 backend.SupportsSceneShadows() || backend.SupportsSkybox());
    // Capability queries and the failure and capability setters are absent from the journal;
    // failed calls are present.
    EXPECT_THAT(backend.CallNames(), ElementsAre("CreateTexture", "DrawSkybox", "CreateCompatible", "CreateTexture",
                                                 "CreateLightmap"));
}

}  // namespace
}  // namespace quarrix::test
