// The presenter on the recording backend: what it uploads, when, at which
// size, and the quads it draws for each image.
#include "ui/presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_backend.h"
#include "ui/canvas.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

using quarrix::test::CreateMutableImageCall;
using quarrix::test::CreateTextureCall;
using quarrix::test::DrawPrimitivesCall;
using quarrix::test::RecordingBackend;
namespace gr = ge::renderer;

// Texture keys are kPresenterKeyBase plus an image index. In these tests 0 is the main canvas, 2
// the shared frames, 3 the title bars, 4 the full-screen canvas and 5 the full-screen overlay. Key
// 1, the overlay, is the remaining one.
constexpr std::uint64_t Key(int n) { return kPresenterKeyBase + static_cast<std::uint64_t>(n); }

// Returns a 640 x 480 canvas on the demo shaded palette, cleared to 0, with one filled box.
// withMask is passed for the canvases shown as overlays.
Canvas MakeCanvas(std::uint8_t fill, bool withMask = false) {
    Canvas canvas(test::DemoShadedPalette(), 640, 480, withMask);
    canvas.Clear(0);
    canvas.FillRect({10, 10, 99, 49}, fill);
    return canvas;
}

// Keeps the recorded draw calls that used the given texture key, in the order they were made.
std::vector<const DrawPrimitivesCall*> DrawsOf(const RecordingBackend& backend, std::uint64_t key) {
    std::vector<const DrawPrimitivesCall*> draws;
    for (const auto* draw : backend.CallsOf<DrawPrimitivesCall>()) {
        if (draw->texture_key == key) draws.push_back(draw);
    }
    return draws;
}

// Every case presents the same canvas twice, and only the first present uploads. With sharp
// filtering, a content height of 960 doubles the canvas once to 1280 x 960 and 961 doubles it
// twice to 2560 x 1920. Classic and smooth upload the canvas at 640 x 480 whatever the window.
TEST(PresenterTest, MainScreenUploadsOnlyChangesAtTheScaleOfTheFilterMode) {
    struct Case {
        TextureFiltering mode;
        std::uint32_t windowWidth, windowHeight;
        std::uint32_t uploadWidth, uploadHeight;
    };
    const Case cases[] = {
        {kFilteringSharp, 1280, 960, 1280, 960},    // content height 960: Scale2x once
        {kFilteringSharp, 1300, 961, 2560, 1920},   // 961: twice
        {kFilteringClassic, 1300, 961, 640, 480},   // never upscaled
        {kFilteringSmooth, 2560, 1920, 640, 480},
    };
    for (const Case& c : cases) {
        RecordingBackend backend(c.windowWidth, c.windowHeight);
        Presenter presenter(backend);
        presenter.SetTextureFiltering(c.mode);
        const Canvas canvas = MakeCanvas(40);
        presenter.PresentMain(canvas);
        // The second present has identical pixels and the same scale, so it draws the kept texture
        // without uploading again.
        presenter.PresentMain(canvas);
        const auto uploads = backend.CallsOf<CreateMutableImageCall>();
        ASSERT_EQ(uploads.size(), 1u) << c.windowHeight;
        EXPECT_EQ(uploads[0]->texture_key, Key(0));
        EXPECT_EQ(uploads[0]->image.width, c.uploadWidth);
        EXPECT_EQ(uploads[0]->image.height, c.uploadHeight);
        // Each present clears the window and draws the picture.
        EXPECT_EQ(backend.CountOf<quarrix::test::ClearCall>(), 2u);
        EXPECT_EQ(DrawsOf(backend, Key(0)).size(), 2u);
    }
}

// The pixels stay the same, but growing the window from height 960 to 961 changes the sharp scale
// from one doubling to two. That forces a second upload, 1280 and then 2560 wide.
TEST(PresenterTest, MainScreenUploadsEqualPixelsAgainWhenTheScaleChanges) {
    RecordingBackend backend(1300, 960);
    Presenter presenter(backend);
    presenter.SetTextureFiltering(kFilteringSharp);
    const Canvas canvas = MakeCanvas(40);
    presenter.PresentMain(canvas);
    ASSERT_TRUE(backend.ResizeTarget(1300, 961));
    presenter.PresentMain(canvas);
    const auto uploads = backend.CallsOf<CreateMutableImageCall>();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0]->image.width, 1280u);
    EXPECT_EQ(uploads[1]->image.width, 2560u);
}

// The overlay and the title picture are uploaded once and kept across repeated presents. Setting
// classic, the starting mode, uploads nothing. Switching to sharp uploads both again: the overlay
// doubled once for the 600-high window, and the title doubled to 1280.
TEST(PresenterTest, ChangingTheFilterModeUploadsEveryImageAgainAndTheSameModeNothing) {
    RecordingBackend backend(1024, 600);
    UiResources resources(test::DemoDataFolder());
    Presenter presenter(backend);
    presenter.SetAspectMode(1);
    const Canvas overlay = MakeCanvas(40, true);
    presenter.PresentOverlay(overlay);
    presenter.DrawTitleBars(resources, 1, 1.0f);
    presenter.PresentOverlay(overlay);
    presenter.DrawTitleBars(resources, 1, 1.0f);
    EXPECT_EQ(backend.CountOf<CreateMutableImageCall>(), 1u);
    EXPECT_EQ(backend.CountOf<CreateTextureCall>(), 1u);

    presenter.SetTextureFiltering(kFilteringClassic);  // the mode it starts with
    presenter.PresentOverlay(overlay);
    presenter.DrawTitleBars(resources, 1, 1.0f);
    EXPECT_EQ(backend.CountOf<CreateMutableImageCall>(), 1u);
    EXPECT_EQ(backend.CountOf<CreateTextureCall>(), 1u);

    presenter.SetTextureFiltering(kFilteringSharp);
    presenter.PresentOverlay(overlay);
    presenter.DrawTitleBars(resources, 1, 1.0f);
    const auto uploads = backend.CallsOf<CreateMutableImageCall>();
    const auto titles = backend.CallsOf<CreateTextureCall>();
    ASSERT_EQ(uploads.size(), 2u);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(uploads[1]->image.width, 1280u);
    EXPECT_EQ(titles[0]->mip_chain.at(0).width, 640u);
    EXPECT_EQ(titles[1]->mip_chain.at(0).width, 1280u);  // Catmull-Rom doubled
}

// In every mode each of the six images is drawn. Sampling is linear except in classic mode and for
// keys 2 and 4, which stay point sampled. Blending is on only for keys 1, 4 and 5. Clamped
// addressing, no mips and no depth test hold for all of them.
TEST(PresenterTest, SamplingFollowsTheFilterModeExceptForSharedFramesAndTheFullScreenCanvas) {
    UiResources resources(test::DemoDataFolder());
    for (const TextureFiltering mode : {kFilteringSharp, kFilteringClassic, kFilteringSmooth}) {
        RecordingBackend backend(1280, 720);
        // A 320 x 240 target compatible with the backend is the source of the shared frames.
        auto sibling = backend.CreateCompatible(320, 240);
        Presenter presenter(backend);
        presenter.SetTextureFiltering(mode);
        presenter.SetAspectMode(1);
        const Canvas canvas = MakeCanvas(40, true);
        Canvas wide(test::DemoShadedPalette(), 854, 480, true);
        presenter.PresentMain(canvas);
        presenter.PresentOverlay(canvas);
        presenter.CompositeShared(sibling.get(), {10, 10, 109, 89}, 1.0f);
        presenter.DrawTitleBars(resources, 1, 1.0f);
        presenter.PresentFullScreen(wide);
        presenter.PresentFullOverlay(wide);
        for (int n = 0; n < kPresenterImageCount; ++n) {
            const auto draws = DrawsOf(backend, Key(n));
            ASSERT_FALSE(draws.empty()) << n;
            const bool linear = mode != kFilteringClassic && n != 2 && n != 4;
            for (const auto* draw : draws) {
                EXPECT_EQ(draw->state.min_linear, linear ? 1 : 0) << "mode " << mode << " image " << n;
                EXPECT_EQ(draw->state.mag_linear, linear ? 1 : 0) << "mode " << mode << " image " << n;
                EXPECT_EQ(draw->state.address_u, gr::kAddressClamp);
                EXPECT_EQ(draw->state.mip_enabled, 0);
                EXPECT_EQ(draw->state.depth_enable, 0);
                EXPECT_EQ(draw->state.blend_enable, n == 1 || n == 4 || n == 5 ? 1 : 0) << n;
            }
        }
        // The full-screen canvas is never upscaled.
        for (const auto* upload : backend.CallsOf<CreateMutableImageCall>()) {
            if (upload->texture_key == Key(4)) {
                EXPECT_EQ(upload->image.width, 854u);
            }
            if (upload->texture_key == Key(5)) {
                EXPECT_EQ(upload->image.width, mode == kFilteringSharp ? 1708u : 854u);
            }
        }
    }
}

// In a 1280 x 720 window with aspect mode 1, the 640 x 480 overlay fills a 960 x 720 box centred
// at x 160. The full-screen overlay and, after SetFullWidth(true), the plain overlay cover the
// whole window.
TEST(PresenterTest, QuadsMapTheInterfaceIntoTheContentAndAspectViewports) {
    RecordingBackend backend(1280, 720);
    Presenter presenter(backend);
    presenter.SetAspectMode(1);
    const Canvas canvas = MakeCanvas(40, true);
    presenter.PresentOverlay(canvas);  // the 4:3 box 960 x 720 at x = 160
    Canvas wide(test::DemoShadedPalette(), 854, 480, true);
    presenter.PresentFullOverlay(wide);  // the whole 16:9 viewport
    presenter.SetFullWidth(true);
    presenter.PresentOverlay(canvas);
    EXPECT_EQ(presenter.ContentViewport(), (Viewport{0, 0, 1280, 720}));

    const auto draws = backend.CallsOf<DrawPrimitivesCall>();
    ASSERT_EQ(draws.size(), 3u);
    // Vertex 0 is the top-left and vertex 2 the bottom-right corner. Every edge is shifted by
    // -0.5, so 160 becomes 159.5 and 1120 becomes 1119.5.
    const auto corners = [](const DrawPrimitivesCall* draw) {
        return std::vector<float>{draw->vertices[0].x, draw->vertices[0].y, draw->vertices[2].x, draw->vertices[2].y};
    };
    EXPECT_EQ(corners(draws[0]), (std::vector<float>{159.5f, -0.5f, 1119.5f, 719.5f}));
    EXPECT_EQ(corners(draws[1]), (std::vector<float>{-0.5f, -0.5f, 1279.5f, 719.5f}));
    EXPECT_EQ(corners(draws[2]), (std::vector<float>{-0.5f, -0.5f, 1279.5f, 719.5f}));
    // Vertex 5 of the two-triangle list is the bottom-left corner, texture (0, 1), at depth 0 with
    // rhw 1 and a white diffuse colour that leaves the texture unchanged.
    const gr::Vertex& v = draws[0]->vertices[5];
    EXPECT_EQ(std::vector<float>({v.u, v.v, v.z, v.rhw}), std::vector<float>({0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(draws[0]->kind, gr::kPrimitiveTriangles);
}

// No bars are drawn when bars are disabled (0), in full-width mode, or at a brightness of 0 or
// below. Brightness 0.5 gives a diffuse of 0x80 per colour channel. Brightness 2.0 is limited to
// white, and the value 2 for enabled still draws.
TEST(PresenterTest, TitleBarsFillTheSidesAtTheGivenBrightness) {
    struct Case {
        std::int32_t enabled;
        bool fullWidth;
        float brightness;
        std::size_t bars;
        std::uint32_t color;
    };
    const Case cases[] = {
        {0, false, 1.0f, 0, 0},  {1, true, 1.0f, 0, 0},           {1, false, 0.0f, 0, 0},
        {1, false, -1.0f, 0, 0}, {1, false, 0.5f, 2, 0xFF808080u}, {2, false, 2.0f, 2, 0xFFFFFFFFu},
    };
    UiResources resources(test::DemoDataFolder());
    for (const Case& c : cases) {
        RecordingBackend backend(1280, 720);
        Presenter presenter(backend);
        presenter.SetAspectMode(1);
        presenter.SetFullWidth(c.fullWidth);
        presenter.DrawTitleBars(resources, c.enabled, c.brightness);
        const auto bars = DrawsOf(backend, Key(3));
        ASSERT_EQ(bars.size(), c.bars) << c.enabled << " " << c.brightness;
        if (bars.empty()) continue;
        // Two bars of 160 pixels: the picture's left part on the left, its right part on the right.
        EXPECT_EQ(bars[0]->vertices[0].x, -0.5f);
        EXPECT_EQ(bars[0]->vertices[2].x, 159.5f);
        EXPECT_EQ(bars[1]->vertices[0].x, 1119.5f);
        EXPECT_EQ(bars[1]->vertices[2].x, 1279.5f);
        EXPECT_EQ(bars[0]->vertices[0].u, 0.0f);
        EXPECT_EQ(bars[1]->vertices[2].u, 1.0f);
        // 720 / 480 = 1.5 covers the height; half the 640-wide picture at 1.5 is wider than the bar.
        EXPECT_FLOAT_EQ(bars[0]->vertices[2].u, 160.0f / (1.5f * 640.0f));
        EXPECT_FLOAT_EQ(bars[0]->vertices[0].v, 0.0f);
        EXPECT_FLOAT_EQ(bars[0]->vertices[2].v, 1.0f);
        // The brightness reaches the picture only through the diffuse colour that multiplies each
        // bar.
        for (const auto* bar : bars) EXPECT_EQ(bar->vertices[0].diffuse, c.color);
    }
    // A 4:3 window leaves no side bars.
    RecordingBackend square(800, 600);
    Presenter presenter(square);
    presenter.SetAspectMode(1);
    presenter.SetFullWidth(false);
    presenter.SetAspectMode(0);
    presenter.DrawTitleBars(resources, 1, 1.0f);
    EXPECT_TRUE(DrawsOf(square, Key(3)).empty());
}

// The full composite with the band flag set draws the whole frame in white, then the band in
// black. The rectangle composite attaches the sibling again, so two attaches and three draws are
// recorded.
TEST(PresenterTest, SharedFramesAreAttachedAndTheCockpitBandIsCoveredInBlack) {
    RecordingBackend backend(800, 600);
    auto sibling = backend.CreateCompatible(800, 600);
    Presenter presenter(backend);
    presenter.CompositeSharedFull(sibling.get(), true);
    presenter.CompositeShared(sibling.get(), {22, 112, 191, 198}, 1.0f);
    EXPECT_EQ(backend.CountOf<quarrix::test::AttachSharedImageCall>(), 2u);
    const auto draws = DrawsOf(backend, Key(2));
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]->vertices[0].diffuse, 0xFFFFFFFFu);
    // Rows 360..479 of the interface are 450..599 of the window, drawn multiplied by black.
    EXPECT_EQ(draws[1]->vertices[0].diffuse, 0xFF000000u);
    EXPECT_EQ(draws[1]->vertices[0].y, 449.5f);
    EXPECT_EQ(draws[1]->vertices[2].y, 599.5f);
    // With blending off, the black-multiplied quad overwrites the band instead of mixing with the
    // frame beneath.
    EXPECT_EQ(draws[1]->state.blend_enable, 0);
    // 800 / 640 gives a scale of 1.25. Interface x 22 lands at 27.5 - 0.5 = 27. The inclusive
    // bottom row 198 ends at edge 199, which is 248.75 - 0.5 = 248.25.
    EXPECT_EQ(draws[2]->vertices[0].x, 22 * 1.25f - 0.5f);
    EXPECT_EQ(draws[2]->vertices[2].y, 199 * 1.25f - 0.5f);
}

// A null sibling gets the presenter's own message. An attach failure with an empty message is
// reported as a failed share, and a non-empty backend message passes through unchanged, as does an
// upload failure's.
TEST(PresenterTest, FailuresSayWhatFailed) {
    RecordingBackend backend(640, 480);
    auto sibling = backend.CreateCompatible(64, 48);
    Presenter presenter(backend);
    // Returns the runtime_error's text, or "no error" when the call did not throw.
    const auto message = [](const auto& call) {
        try {
            call();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { presenter.CompositeSharedFull(nullptr, false); }), "No off-screen view to show");
    backend.Fail<quarrix::test::AttachSharedImageCall>("");
    EXPECT_EQ(message([&] { presenter.CompositeShared(sibling.get(), {0, 0, 9, 9}, 1.0f); }),
              "The renderer did not share the off-screen view");
    backend.Fail<quarrix::test::AttachSharedImageCall>("missing shared image view");
    EXPECT_EQ(message([&] { presenter.CompositeShared(sibling.get(), {0, 0, 9, 9}, 1.0f); }),
              "missing shared image view");
    backend.Fail<CreateMutableImageCall>("mutable image dimensions / data");
    EXPECT_EQ(message([&] { presenter.PresentMain(MakeCanvas(3)); }), "mutable image dimensions / data");
    // A failed upload leaves nothing remembered: the next present tries again.
    backend.ClearFailures();
    presenter.PresentMain(MakeCanvas(3));
    EXPECT_EQ(backend.CallsOf<CreateMutableImageCall>().back()->texture_key, Key(0));
}

// Only the main canvas was presented, yet destruction releases all six keys in index order.
TEST(PresenterTest, DestructionReleasesAllSixKeys) {
    RecordingBackend backend(640, 480);
    {
        Presenter presenter(backend);
        presenter.PresentMain(MakeCanvas(3));
    }
    std::vector<std::uint64_t> released;
    for (const auto* call : backend.CallsOf<quarrix::test::ReleaseTextureCall>()) released.push_back(call->texture_key);
    EXPECT_EQ(released, (std::vector<std::uint64_t>{Key(0), Key(1), Key(2), Key(3), Key(4), Key(5)}));
}

}  // namespace
}  // namespace quarrix::client::ui
