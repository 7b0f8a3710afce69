// The Direct3D 9Ex backend's device, targets, resources and read-back, run
// against the real device (under Wine: Mesa's software rasteriser).
#include "renderer/d3d9/d3d9_backend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderer/d3d9/d3d9_test_support.h"

namespace ge::renderer {
namespace {

using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::StartD3d9;

// Checks that a fresh backend reports the requested size as both its target and logical size,
// holds no textures or meshes, refuses each optional feature, and reads back a frame of opaque
// black.
TEST(D3d9Backend, StartsWithItsSizesAndAnswersNoToEveryCapability) {
    std::unique_ptr<Backend> backend = StartD3d9(64, 48);
    EXPECT_EQ(backend->TargetWidth(), 64u);
    EXPECT_EQ(backend->TargetHeight(), 48u);
    EXPECT_EQ(backend->LogicalWidth(), 64u);
    EXPECT_EQ(backend->LogicalHeight(), 48u);
    EXPECT_EQ(backend->TextureCount(), 0u);  // the built-in white texture is not counted
    EXPECT_EQ(backend->StaticMeshCount(), 0u);

    EXPECT_FALSE(backend->SupportsAtmosphere());
    EXPECT_FALSE(backend->SupportsExtendedWorldMesh());
    EXPECT_FALSE(backend->SupportsSceneShadows());
    EXPECT_FALSE(backend->SupportsSkybox());
    // Unlike the three calls after it, the dynamic lighting update is expected to return true
    // here, and none of the refusals that follow may leave an error text behind.
    EXPECT_TRUE(backend->UpdateDynamicLighting(SkyCamera{}, DynamicLightingInput{}));
    EXPECT_FALSE(backend->DrawAtmosphere(WorldCamera{}, 0, 0.0, 0));
    EXPECT_FALSE(backend->SetSceneLighting(nullptr));
    EXPECT_FALSE(backend->CreateSkybox(SkyboxFaces{}));
    EXPECT_STREQ(backend->LastError(), "");  // the unsupported operations leave no text

    // A new target is opaque black; the read-back has red in the low byte.
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // The read-back holds one 32-bit word per pixel, row after row, so 64 x 48 gives 3072 words.
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // 0xFF000000 is alpha 255 with red, green and blue all zero, in the layout where red sits in
    // the low byte.
    EXPECT_EQ(pixels.front(), 0xFF000000u);
    EXPECT_EQ(pixels.back(), 0xFF000000u);
}

// Passing true as the last CreateBackend argument must throw std::runtime_error with exactly this
// text; reaching FAIL means the call returned without throwing.
TEST(D3d9Backend, RefusesTheSoftwareRasteriser) {
    RegisterD3d9Backend();
    try {
        // The returned backend is discarded, because only the exception is checked.
        CreateBackend("d3d9", 64, 48, true);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "--warp is available only for DirectX 11 and 12");
    }
}

// Hands the backend to the shared clear check, so this backend is held to the same expectations as
// the others that use it.
TEST(D3d9Backend, ClearGivesRgbaWordsAndOnlyTheChosenPlanes) {
    std::unique_ptr<Backend> backend = StartD3d9(32, 16);
    test::ExpectClearWritesRgbaWordsAndOnlyTheChosenPlanes(*backend);
}

// The white clear comes first so that the read-back after a same-size resize shows whether the
// target was really rebuilt and cleared to black.
TEST(D3d9Backend, ResizeRebuildsAndClearsAndRefusesImpossibleSizes) {
    std::unique_ptr<Backend> backend = StartD3d9(32, 16);
    backend->Clear(0xFFFFFFFFu, 1.0f, true, true);
    ASSERT_TRUE(backend->ResizeTarget(32, 16)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF000000u);  // the same size is rebuilt and cleared too

    ASSERT_TRUE(backend->ResizeTarget(40, 20)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 40u);
    EXPECT_EQ(backend->LogicalHeight(), 20u);
    // A 40 x 20 target reads back as 40 x 20 = 800 words.
    EXPECT_EQ(ReadOrFail(*backend).size(), 800u);

    // A zero width is refused with a fixed text.
    EXPECT_FALSE(backend->ResizeTarget(0, 20));
    EXPECT_STREQ(backend->LastError(), "Unsupported DX9 target size");
    // 1 << 30 rows is refused as well, and the width check after it shows the 40 from the earlier
    // resize survives.
    EXPECT_FALSE(backend->ResizeTarget(40, 1u << 30));
    EXPECT_EQ(backend->TargetWidth(), 40u);  // the refused size changed nothing
}

// Aspect mode 1 cuts the 64 x 48 target to 64 x 36 (64 / 36 is 16:9) and mode 2 to 64 x 40
// (16:10); the logical size stays 64 x 48, and mode 3 is refused without touching the height.
TEST(D3d9Backend, AspectModesCutTheTargetAndReadBackAtLogicalSize) {
    std::unique_ptr<Backend> backend = StartD3d9(64, 48);
    ASSERT_TRUE(backend->SetAspectMode(1)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 64u);
    EXPECT_EQ(backend->TargetHeight(), 36u);
    EXPECT_EQ(backend->LogicalHeight(), 48u);
    ASSERT_TRUE(backend->SetAspectMode(2)) << backend->LastError();
    EXPECT_EQ(backend->TargetHeight(), 40u);
    EXPECT_FALSE(backend->SetAspectMode(3));
    EXPECT_EQ(backend->TargetHeight(), 40u);
    ASSERT_TRUE(backend->SetAspectMode(1));

    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    std::vector<std::uint32_t> letterboxed;
    // The letterboxed frame is 64 x 48 with the 36 target rows centred: (48 - 36) / 2 = 6 bar rows
    // above and 6 below, so rows 6..41 carry the green clear.
    ASSERT_TRUE(backend->ReadLetterboxedFrame(letterboxed)) << backend->LastError();
    ASSERT_EQ(letterboxed.size(), 64u * 48u);
    EXPECT_EQ(letterboxed[5 * 64 + 10], 0xFF000000u);  // rows 0..5 and 42..47 are bars
    EXPECT_EQ(letterboxed[6 * 64 + 10], 0xFF00FF00u);
    EXPECT_EQ(letterboxed[41 * 64 + 63], 0xFF00FF00u);
    EXPECT_EQ(letterboxed[42 * 64], 0xFF000000u);

    std::vector<std::uint32_t> logical;
    // The logical read-back is also 64 x 48 but has no bars: both its first and last words are the
    // green clear.
    ASSERT_TRUE(backend->ReadLogicalFrame(logical)) << backend->LastError();
    ASSERT_EQ(logical.size(), 64u * 48u);
    EXPECT_EQ(logical[0], 0xFF00FF00u);
    EXPECT_EQ(logical.back(), 0xFF00FF00u);
}

// Direct, indexed and mutable-image keys are counted separately, and a second CreateTexture under
// key 5 replaces the first instead of adding one.
TEST(D3d9Backend, TextureKeySpacesAndTheirCount) {
    std::unique_ptr<Backend> backend = StartD3d9(16, 16);
    const ImageLevel white{2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu)};
    ASSERT_TRUE(backend->CreateTexture(5, {white})) << backend->LastError();
    EXPECT_EQ(backend->TextureCount(), 1u);
    ASSERT_TRUE(backend->CreateTexture(5, {white, ImageLevel{1, 1, {0xFF0000FFu}}})) << backend->LastError();
    EXPECT_EQ(backend->TextureCount(), 1u);  // replaced under the same key
    ASSERT_TRUE(backend->CreateIndexedTexture(5, {IndexedImageLevel{2, 2, {1, 2, 3, 4}}})) << backend->LastError();
    EXPECT_EQ(backend->TextureCount(), 2u);  // the indexed key space is separate
    ASSERT_TRUE(backend->CreateMutableImage(6, white)) << backend->LastError();
    EXPECT_EQ(backend->TextureCount(), 3u);
    // Releasing key 5 drops both the direct and the indexed texture under it, leaving only the
    // mutable image under 6, so the count falls from 3 to 1.
    backend->ReleaseTexture(5);
    EXPECT_EQ(backend->TextureCount(), 1u);
    backend->ReleaseTexture(12345);  // unknown keys are ignored
    EXPECT_EQ(backend->TextureCount(), 1u);
}

// Each refused call must return false, set LastError to its fixed text and leave the red texture
// already under key 9 usable.
TEST(D3d9Backend, RefusedUploadsKeepTheirTextsAndTheEarlierObjects) {
    std::unique_ptr<Backend> backend = StartD3d9(16, 16);
    const ImageLevel red{1, 1, {0xFF0000FFu}};
    ASSERT_TRUE(backend->CreateTexture(9, {red}));

    struct Case {
        const char* name;
        std::function<bool()> operation;
        const char* text;
    };
    const Case cases[] = {
        {"no level", [&] { return backend->CreateTexture(9, {}); }, "Empty DX9 texture"},
        {"zero side",
         [&] {
             // A level with a zero width counts as empty.
             return backend->CreateTexture(9, {ImageLevel{0, 4, {}}});
         },
         "Empty DX9 texture"},
        {"pixel count",
         [&] {
             // A 2 x 2 level needs 4 pixels, but only 3 are given.
             return backend->CreateTexture(9, {ImageLevel{2, 2, {1, 2, 3}}});
         },
         "Invalid DX9 mip"},
        {"mip size",
         [&] {
             // A 1 x 1 level straight after a 4 x 4 one skips the 2 x 2 size and is refused.
             return backend->CreateTexture(9,
                                           {ImageLevel{4, 4, std::vector<std::uint32_t>(16)}, ImageLevel{1, 1, {0}}});
         },
         "Invalid DX9 mip"},
        {"indexed count",
         [&] {
             // A 2 x 2 indexed level needs 4 indices, but only one is given.
             return backend->CreateIndexedTexture(9, {IndexedImageLevel{2, 2, {1}}});
         },
         "Invalid DX9 mip"},
        {"shade table", [&] { return backend->SetPaletteShades(std::vector<std::uint32_t>(100)); },
         "DX9 palette dimensions"},
        {"unknown lightmap", [&] { return backend->UpdateLightmap(77, {}); }, "map::at"},
    };
    // All the cases run on the same backend, so each one checks that its own text replaced the
    // previous one.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.operation()) << c.name;
        EXPECT_STREQ(backend->LastError(), c.text) << c.name;
    }

    LightmapDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.texels = {1, 2, 3};
    // A 2 x 2 lightmap with three texels is refused; CreateLightmap signals this by returning
    // handle 0.
    EXPECT_EQ(backend->CreateLightmap(desc), 0u);
    EXPECT_STREQ(backend->LastError(), "Invalid DX9 lightmap");

    // The earlier texture under key 9 still draws red.
    const std::vector<Vertex> quad = Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    // Key 9 still holds the 1 x 1 red texture from the start, and 0xFF0000FF has red in the low
    // byte, so the white quad reads back pure red.
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 9, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);
}

// Lightmap and mesh handles come from one counter that starts at 1, so the first mesh created
// after the first lightmap gets 2.
TEST(D3d9Backend, LightmapsAndMeshesShareOneHandleCounter) {
    std::unique_ptr<Backend> backend = StartD3d9(16, 16);
    LightmapDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.texels = {0, 1 << 16, 2 << 16, 3 << 16};
    const std::uint64_t lightmap = backend->CreateLightmap(desc);
    EXPECT_EQ(lightmap, 1u);
    Vertex vertex;
    // Three vertices with an empty index list are accepted.
    const std::uint64_t mesh = backend->CreateStaticMesh({vertex, vertex, vertex}, {});
    EXPECT_EQ(mesh, 2u);
    EXPECT_EQ(backend->StaticMeshCount(), 1u);
    EXPECT_TRUE(backend->UpdateLightmap(lightmap, {4, 5, 6, 7})) << backend->LastError();
    // A 2 x 2 lightmap needs four texels on update as well; two are refused with the same text
    // that a bad create gives.
    EXPECT_FALSE(backend->UpdateLightmap(lightmap, {4, 5}));
    EXPECT_STREQ(backend->LastError(), "Invalid DX9 lightmap");
    backend->ReleaseLightmap(lightmap);
    // Once released, the handle is unknown, and the refusal text is "map::at".
    EXPECT_FALSE(backend->UpdateLightmap(lightmap, {4, 5, 6, 7}));
    EXPECT_STREQ(backend->LastError(), "map::at");

    // Index 3 is past the three vertices, so creation returns 0 and reports the mesh index text.
    EXPECT_EQ(backend->CreateStaticMesh({vertex, vertex, vertex}, {0, 1, 3}), 0u);
    EXPECT_STREQ(backend->LastError(), "DX9 mesh index");
    backend->ReleaseStaticMesh(mesh);
    // Releasing a handle that was never made is ignored.
    backend->ReleaseStaticMesh(999);
    EXPECT_EQ(backend->StaticMeshCount(), 0u);
}

// CreateCompatible makes an 8 x 4 sibling with its own empty texture table, and ExchangeTargets
// swaps the two targets, so clears on main land in the small target until the targets are swapped
// back.
TEST(D3d9Backend, CompatibleSiblingsCaptureThroughExchangedTargetsAndSharedImages) {
    std::unique_ptr<Backend> main = StartD3d9(32, 24);
    main->Clear(0xFF0000FFu, 1.0f, true, true);  // blue
    std::unique_ptr<Backend> capture = main->CreateCompatible(8, 4);
    EXPECT_EQ(capture->TargetWidth(), 8u);
    EXPECT_EQ(capture->TextureCount(), 0u);

    ASSERT_TRUE(main->ExchangeTargets(*capture));
    EXPECT_EQ(main->TargetWidth(), 8u);
    EXPECT_EQ(main->LogicalHeight(), 4u);
    main->Clear(0xFFFF0000u, 1.0f, true, true);  // red, into the small target
    std::vector<std::uint32_t> picture = ReadOrFail(*main);
    ASSERT_EQ(picture.size(), 32u);
    // Clear takes alpha, red, green, blue from the high byte down, while the read-back has red in
    // the low byte: the red clear 0xFFFF0000 reads back as 0xFF0000FF.
    EXPECT_EQ(picture[0], 0xFF0000FFu);
    ASSERT_TRUE(main->ExchangeTargets(*capture));
    EXPECT_EQ(main->TargetWidth(), 32u);
    // The blue clear 0xFF0000FF reads back as 0xFFFF0000.
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFFFF0000u);  // the blue frame is back
    // Exchanging targets with itself is accepted.
    EXPECT_TRUE(main->ExchangeTargets(*main));

    // The sibling's target shown through a key of the main backend.
    ASSERT_TRUE(main->AttachSharedImage(40, *capture));
    // The sibling's target under key 40 counts as one texture of main, and it still holds the red
    // picture, so the full quad reads back red.
    EXPECT_EQ(main->TextureCount(), 1u);
    const std::vector<Vertex> quad = Quad(0, 0, 32, 24, 0xFFFFFFFFu);
    ASSERT_TRUE(main->DrawPrimitives(quad.data(), 6, 40, DrawState{}, kPrimitiveTriangles)) << main->LastError();
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFF0000FFu);

    // A backend on another device is not a sibling.
    std::unique_ptr<Backend> stranger = StartD3d9(8, 8);
    // A separately started backend is refused both as an exchange partner and as a source for a
    // shared image.
    EXPECT_FALSE(main->ExchangeTargets(*stranger));
    EXPECT_FALSE(main->AttachSharedImage(41, *stranger));
}

// Only green is ever read back: the red clear made after retention is switched on does not appear
// in any read-back.
TEST(D3d9Backend, FrameRetentionKeepsThePreviousFrameReadable) {
    std::unique_ptr<Backend> backend = StartD3d9(8, 8);
    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    ASSERT_TRUE(backend->SetFrameRetention(true)) << backend->LastError();
    backend->EndFrame();  // now drawing into the copy
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF00FF00u);
    backend->Clear(0xFFFF0000u, 1.0f, true, true);
    backend->EndFrame();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF00FF00u);  // the earlier frame
    ASSERT_TRUE(backend->SetFrameRetention(false));
    backend->EndFrame();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF00FF00u);  // without retention EndFrame keeps the target
}

TEST(D3d9Backend, PresentsIntoAWindowAndSkipsAMinimisedOne) {
    // The factory returns a Backend, so it is cast to D3d9Backend to reach Present, which takes a
    // window handle and a vsync flag.
    auto backend = std::unique_ptr<D3d9Backend>(static_cast<D3d9Backend*>(StartD3d9(32, 24).release()));
    HWND window = CreateWindowExW(0, L"STATIC", L"present test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    backend->Clear(0xFF808080u, 1.0f, true, true);
    EXPECT_TRUE(backend->Present(window, false)) << backend->LastError();
    EXPECT_TRUE(backend->Present(window, true)) << backend->LastError();  // a new chain for vsync
    ShowWindow(window, SW_MINIMIZE);
    // Presenting while minimised must still report success, and so must presenting again after the
    // window is restored.
    EXPECT_TRUE(backend->Present(window, false)) << backend->LastError();
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(backend->Present(window, false)) << backend->LastError();
    DestroyWindow(window);
}

}  // namespace
}  // namespace ge::renderer
