// The presenter, the entry screen's pictures and previews, and the model
// insets on the Direct3D 9Ex backend: what reaches the window's target. The
// demo map's three pictures and a preview are written as PNG files beside
// the test program (entry_screen_pictures/) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/windows_win32.h"

#include <objbase.h>
#include "data/shape_library.h"
#include "data/world_assets.h"
#include "display/png_writer.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "support/process.h"
#include "ui/canvas.h"
#include "ui/entry_screen_renderer.h"
#include "ui/hud_snapshot.h"
#include "ui/model_inset.h"
#include "ui/presenter.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

namespace gr = ge::renderer;

// COM is initialised multithreaded once for the whole test program before any test runs, and torn
// down after the last one.
class ComEnvironment : public testing::Environment {
public:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};
// The pointer is kept only so the registration runs during static initialisation. Google Test owns
// and deletes the environment.
const testing::Environment* const kCom = testing::AddGlobalTestEnvironment(new ComEnvironment);

// Registers the Direct3D 9 backend and creates it by its name, "d3d9", at the given size. If
// creation gives nothing, it throws so the test fails with a clear message instead of
// dereferencing null.
std::unique_ptr<gr::Backend> D3d9(std::uint32_t width, std::uint32_t height) {
    gr::RegisterD3d9Backend();
    std::unique_ptr<gr::Backend> backend = gr::CreateBackend("d3d9", width, height, false);
    if (backend == nullptr) throw std::runtime_error("no Direct3D 9Ex backend");
    return backend;
}

// Reads the backend's current frame into a vector of 32-bit pixels. On failure it throws the
// backend's own error text.
std::vector<std::uint32_t> ReadFrame(gr::Backend& backend) {
    std::vector<std::uint32_t> pixels;
    if (!backend.ReadFrame(pixels)) throw std::runtime_error(backend.LastError());
    return pixels;
}

// The pictures go into entry_screen_pictures beside the directory of the program path that
// HelperProgram returns.
std::filesystem::path PictureFolder() {
    return quarrix::test::HelperProgram(".").parent_path() / "entry_screen_pictures";
}

// Drops the top byte, so comparisons look only at the three colour channels.
std::uint32_t Rgb(std::uint32_t pixel) { return pixel & 0x00FFFFFFu; }

// At 800 x 600 with aspect 0, the interface scales by 600 / 480 = 1.25 from x 0. At 1280 x 720
// with aspect 1 it scales by 1.5 into a 960-wide box, whose left edge is at (1280 - 960) / 2 =
// 160.
TEST(PresenterD3d9, CanvasesAndTitleBarsLandAtTheirMappedPixels) {
    struct Case {
        std::uint32_t width, height;
        AspectMode aspect;
        std::int32_t contentX;  // where interface x = 0 lands
        float scale;            // window pixels per interface pixel
    };
    UiResources resources(test::DemoDataFolder());
    const std::uint8_t mainColor = RampColor(11, 0.6);
    const std::uint8_t overlayColor = RampColor(15, 0.8);
    for (const Case c : {Case{800, 600, 0, 0, 1.25f}, Case{1280, 720, 1, 160, 1.5f}}) {
        auto backend = D3d9(c.width, c.height);
        Presenter presenter(*backend);
        presenter.SetAspectMode(c.aspect);
        Canvas main(resources.Palette(), 640, 480, false);
        main.Clear(0);
        main.FillRect({0, 0, 319, 479}, mainColor);
        Canvas overlay(resources.Palette(), 640, 480, true);
        overlay.Clear(0);
        overlay.FillRect({400, 100, 499, 199}, overlayColor);
        presenter.PresentMain(main);
        presenter.PresentOverlay(overlay);
        presenter.DrawTitleBars(resources, c.aspect, 0.5f);
        const std::vector<std::uint32_t> frame = ReadFrame(*backend);
        ASSERT_EQ(frame.size(), std::size_t{c.width} * c.height);
        WritePng(PictureFolder() / ("presented_" + std::to_string(c.width) + ".png"), c.width, c.height, frame);
        // Turns an interface point into a window pixel. At 1280 x 720, point (100, 240) becomes x
        // 160 + 150 = 310, y 360.
        const auto at = [&](float x, float y) {
            const auto px = static_cast<std::size_t>(c.contentX + x * c.scale);
            const auto py = static_cast<std::size_t>(y * c.scale);
            return Rgb(frame[py * c.width + px]);
        };
        EXPECT_EQ(at(100, 240), Rgb(resources.Palette().colors[mainColor])) << c.width;
        EXPECT_EQ(at(450, 150), Rgb(resources.Palette().colors[overlayColor])) << c.width;
        // At (450, 300) the overlay is index 0 and the main canvas is cleared to 0 right of x 319,
        // so palette colour 0 shows.
        EXPECT_EQ(at(450, 300), Rgb(resources.Palette().colors[0])) << c.width;  // overlay transparent there
        if (c.contentX > 0) {
            // The side bars show the title picture at half brightness.
            std::set<std::uint32_t> left, right;
            for (std::uint32_t y = 0; y < c.height; y += 8) {
                left.insert(Rgb(frame[y * c.width + 40]));
                right.insert(Rgb(frame[y * c.width + c.width - 40]));
            }
            EXPECT_GT(left.size(), 4u);
            EXPECT_GT(right.size(), 4u);
            // At brightness 0.5 the low byte of every sampled bar pixel stays at or below 128.
            for (const std::uint32_t pixel : left) EXPECT_LE(pixel & 0xFFu, 128u);
        }
    }
}

// The sibling box 100..199 by 100..179 scales by 1.25 to window pixels 125..249 by 125..224.
// Window pixel (190, 175) is interface (152, 140), inside it.
TEST(PresenterD3d9, SiblingFramesAreCompositedAndTheBandCovered) {
    auto backend = D3d9(800, 600);
    auto sibling = backend->CreateCompatible(64, 48);
    sibling->Clear(0xFF00FF00u, 1.0f, true, true);
    Presenter presenter(*backend);
    backend->Clear(0xFF0000FFu, 1.0f, true, true);
    presenter.CompositeShared(sibling.get(), {100, 100, 199, 179}, 1.0f);
    std::vector<std::uint32_t> frame = ReadFrame(*backend);
    EXPECT_EQ(Rgb(frame[175 * 800 + 190]), 0x00FF00u);  // interface (152, 140)
    EXPECT_EQ(Rgb(frame[50 * 800 + 50]), 0xFF0000u);    // the blue clear (red low byte)

    // The band starts at interface row 360, which is window row 450, so rows 460 and 599 come out
    // black over the green frame.
    presenter.CompositeSharedFull(sibling.get(), true);
    frame = ReadFrame(*backend);
    EXPECT_EQ(Rgb(frame[100 * 800 + 400]), 0x00FF00u);
    EXPECT_EQ(Rgb(frame[460 * 800 + 400]), 0u);  // the cockpit band
    EXPECT_EQ(Rgb(frame[599 * 800 + 10]), 0u);
}

// The entry screen builds three map pictures from the melee map with tank_1. Each must use more
// than three palette indices, and the terrain picture carries 10 levels.
TEST(EntryScreenD3d9, TheDemoMapsPicturesAndATankPreview) {
    UiResources resources(test::DemoDataFolder());
    auto backend = D3d9(640, 480);
    assets::WorldAssets world = assets::LoadWorldAssets(test::DemoDataFolder(), "melee", "tank_1", 1, {});
    const Scene scene(world, {});
    SceneRenderer sceneRenderer(backend.get());
    sceneRenderer.Upload(world, scene, true, false);
    EntryScreenRenderer renderer(*backend, resources);
    renderer.SetSceneSetting(kFilteringSmooth);
    renderer.BuildMapImage(world, scene, sceneRenderer);

    const char* names[] = {"map.png", "elevation.png", "slope.png"};
    for (std::int32_t type = 0; type < 3; ++type) {
        const assets::Bitmap* image = renderer.MapImage(type);
        ASSERT_NE(image, nullptr) << type;
        const assets::BitmapLevel& level = image->levels[0];
        WritePng(PictureFolder() / names[type], level.width, level.height, level.pixels);
        const std::set<std::uint8_t> colors(image->index_levels[0].begin(), image->index_levels[0].end());
        EXPECT_GT(colors.size(), 3u) << type;
    }
    EXPECT_EQ(renderer.MapImage(kMapImageTerrain)->levels.size(), 10u);

    gr::Backend& preview = renderer.RenderPreview(world, world.shape, 1, 1000, 170, 87, "entry_grid", 0, 0);
    const std::vector<std::uint32_t> picture = ReadFrame(preview);
    ASSERT_EQ(picture.size(), 170u * 87u);
    WritePng(PictureFolder() / "preview.png", 170, 87, picture);
    // The grid alone has few colours; the lit, textured tank adds many in the middle.
    std::set<std::uint32_t> middle;
    for (std::uint32_t y = 20; y < 67; ++y) {
        for (std::uint32_t x = 50; x < 120; ++x) middle.insert(Rgb(picture[y * 170 + x]));
    }
    std::set<std::uint32_t> grid;
    for (const std::uint32_t pixel : resources.GetBitmap("entry_grid").levels[0].pixels) grid.insert(Rgb(pixel));
    std::size_t fresh = 0;
    for (const std::uint32_t pixel : middle) fresh += grid.count(pixel) == 0 ? 1 : 0;
    EXPECT_GT(fresh, 10u);
}

// The tank-shaped cargo inset for team 1 is drawn over a black clear at 1280 x 720.
TEST(ModelInsetD3d9, TheCargoInsetLandsUnderItsAnchorInAWideWindow) {
    auto backend = D3d9(1280, 720);
    assets::WorldAssets world = assets::LoadWorldAssets(test::DemoDataFolder(), "melee", "tank_1", 1, {});
    assets::ShapeLibrary shapes(test::DemoDataFolder());
    SceneRenderer sceneRenderer(backend.get());
    backend->Clear(0xFF000000u, 1.0f, true, true);
    HudSnapshot snapshot;
    snapshot.cargoKind = 0;  // a tank, whose shape the demo data has
    snapshot.cargoTeam = 1;
    DrawHudModelInsets(sceneRenderer, *backend, world, shapes, snapshot, 0);
    const std::vector<std::uint32_t> frame = ReadFrame(*backend);
    // The model's origin is at (109, 30 + 27) of the interface, times 720 / 480.
    const auto lit = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        std::size_t count = 0;
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) count += Rgb(frame[y * 1280 + x]) != 0 ? 1 : 0;
        }
        return count;
    };
    // 109 x 1.5 = 163.5 and 57 x 1.5 = 85.5. So an 80-pixel box around (163, 85) must hold more
    // than 200 lit pixels, while a box far from the anchor holds none.
    EXPECT_GT(lit(163 - 40, 85 - 40, 163 + 40, 85 + 40), 200u);
    EXPECT_EQ(lit(600, 300, 700, 400), 0u);
    WritePng(PictureFolder() / "inset.png", 1280, 720, frame);
}

}  // namespace
}  // namespace quarrix::client::ui
