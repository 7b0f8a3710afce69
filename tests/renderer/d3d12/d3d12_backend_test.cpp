// The Direct3D 12 backend's device, targets, resources, presentation and
// read-back, run against the real device (under Wine: vkd3d on Mesa's
// software Vulkan driver).
#include "renderer/d3d12/d3d12_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/renderer/d3d12/d3d12_test_support.h"

namespace ge::renderer {
namespace {

using Microsoft::WRL::ComPtr;
using test::AsD3d12;
using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::Refused;
using test::StartD3d12;

// A new backend's target and logical sizes both equal the requested 64 x 48. It holds only the
// key-0 texture and no meshes, every capability query answers true, and the target reads back
// opaque black. A white quad over the top-left 32 x 24 pixels then shows that key 0 samples white.
TEST(D3d12Backend, StartsBlackWithTheWhiteTextureAndEveryCapability) {
    std::unique_ptr<Backend> backend = StartD3d12(64, 48);
    EXPECT_EQ(backend->TargetWidth(), 64u);
    EXPECT_EQ(backend->TargetHeight(), 48u);
    EXPECT_EQ(backend->LogicalWidth(), 64u);
    EXPECT_EQ(backend->LogicalHeight(), 48u);
    EXPECT_EQ(backend->TextureCount(), 1u);  // key 0, opaque white
    EXPECT_EQ(backend->StaticMeshCount(), 0u);
    EXPECT_TRUE(backend->SupportsAtmosphere());
    EXPECT_TRUE(backend->SupportsExtendedWorldMesh());
    EXPECT_TRUE(backend->SupportsSceneShadows());
    EXPECT_TRUE(backend->SupportsSkybox());
    EXPECT_TRUE(backend->UpdateDynamicLighting(SkyCamera{}, DynamicLightingInput{}));
    EXPECT_NE(AsD3d12(*backend).CommandQueue(), nullptr);

    // ReadOrFail yields one 32-bit word per pixel in row-major order, so the size is 64 x 48 =
    // 3072.
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_EQ(pixels.front(), 0xFF000000u);
    EXPECT_EQ(pixels.back(), 0xFF000000u);

    // Key 0 draws white; the depth buffer starts at 1, so depth 0.5 passes.
    const std::vector<Vertex> quad = Quad(0, 0, 32, 24, 0xFFFFFFFFu);
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    // Row 23, column 31 is the last pixel inside the 32 x 24 quad. Row 24, column 32 lies just
    // past both of its edges and keeps the cleared black.
    EXPECT_EQ(pixels[23 * 64 + 31], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[24 * 64 + 32], 0xFF000000u);
}

TEST(D3d12Backend, TheFactoryMakesItForItsName) {
    // Registering first lets CreateBackend resolve the name within this test, whatever other tests
    // have or have not run.
    RegisterD3d12Backend();
    // "d3d12-native" is this backend; "d3d12" stays Direct3D 11 on 12.
    std::unique_ptr<Backend> backend = CreateBackend("d3d12-native", 16, 16, false);
    // The dynamic_cast checks the concrete type: a null result would mean some other backend
    // answered to the name.
    EXPECT_NE(dynamic_cast<D3d12Backend*>(backend.get()), nullptr);
}

TEST(D3d12Backend, ClearWritesRgbaWordsAndOnlyTheChosenPlanes) {
    std::unique_ptr<Backend> backend = StartD3d12(32, 16);
    test::ExpectClearWritesRgbaWordsAndOnlyTheChosenPlanes(*backend);
}

TEST(D3d12Backend, TexturesAndTheirRefusals) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    const ImageLevel red{1, 1, {0xFF0000FFu}};
    // The red one-texel texture gets key 9, beside the white key 0 that every backend starts with,
    // so the count becomes 2.
    ASSERT_TRUE(backend->CreateTexture(9, {red})) << backend->LastError();
    EXPECT_EQ(backend->TextureCount(), 2u);

    // Each case pairs a call with the LastError text it must leave. Refused checks both the false
    // result and that text.
    struct Case {
        const char* name;
        std::function<bool()> operation;
        const char* text;
    };
    // Sixteen one-texel levels are refused with the same text as no level at all.
    const std::vector<ImageLevel> sixteen(16, ImageLevel{1, 1, {0}});
    const Case cases[] = {
        {"no level", [&] { return backend->CreateTexture(9, {}); }, "Invalid DX12 mips"},
        {"sixteen levels", [&] { return backend->CreateTexture(9, sixteen); }, "Invalid DX12 mips"},
        {"pixel count", [&] { return backend->CreateTexture(9, {ImageLevel{2, 2, {1, 2, 3}}}); },
         "Invalid DX12 mip pixels"},
        {"level size",
         [&] {
             // Each level's vector matches its own sides here. The second level is 1 x 1 where
             // halving 4 x 4 would give 2 x 2, so the chain as a whole is rejected.
             return backend->CreateTexture(9, {ImageLevel{4, 4, std::vector<std::uint32_t>(16)}, ImageLevel{1, 1, {0}}});
         },
         "Invalid DX12 mip pixels"},
        {"zero side", [&] { return backend->CreateTexture(9, {ImageLevel{0, 4, {}}}); }, "Invalid DX12 mip pixels"},
        {"indexed levels", [&] { return backend->CreateIndexedTexture(9, {}); }, "Invalid DX12 indexed mips"},
        {"indexed count", [&] { return backend->CreateIndexedTexture(9, {IndexedImageLevel{2, 2, {1}}}); },
         "Invalid DX12 indexed pixels"},
        {"shade table", [&] { return backend->SetPaletteShades(std::vector<std::uint32_t>(100)); },
         "Invalid palette dimensions"},
        {"lightmap size", [&] { return backend->CreateLightmap(LightmapDesc{1, 2, {1, 2}, {}, {}}) != 0; },
         "Invalid DX12 lightmap"},
        {"unknown lightmap", [&] { return backend->UpdateLightmap(77, {}); }, "map::at"},
    };
    // "map::at" is the std::out_of_range message from std::map::at, so a lookup of an unknown
    // handle surfaces as that exception's text rather than a backend-specific message.
    for (const Case& c : cases) EXPECT_TRUE(Refused(c.operation(), *backend, c.text)) << c.name;

    // The earlier texture under key 9 still draws red; a mutable image
    // replaces it; releasing key 0 keeps the white texture.
    const std::vector<Vertex> quad = Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    // Red still reads back after all the refusals above, so none of them replaced or damaged the
    // texture under key 9.
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 9, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);
    // A mutable image under an existing key replaces the earlier texture: the next draw with key 9
    // comes out green.
    ASSERT_TRUE(backend->CreateMutableImage(9, ImageLevel{1, 1, {0xFF00FF00u}})) << backend->LastError();
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 9, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF00FF00u);
    ASSERT_TRUE(backend->CreateIndexedTexture(9, {IndexedImageLevel{1, 1, {3}}})) << backend->LastError();
    // Before the releases, the count stays 2 even though an indexed texture was just added under
    // key 9.
    EXPECT_EQ(backend->TextureCount(), 2u);  // indexed textures are not counted
    // Releasing key 0 does not remove the white texture, and the unknown key 12345 is ignored. The
    // count falls to 1 only because key 9 is gone, and drawing with key 9 then fails.
    backend->ReleaseTexture(0);
    backend->ReleaseTexture(9);
    backend->ReleaseTexture(12345);
    EXPECT_EQ(backend->TextureCount(), 1u);
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFFFFFFFFu);
    EXPECT_FALSE(backend->DrawPrimitives(quad.data(), 6, 9, DrawState{}, kPrimitiveTriangles));

    // Larger than Direct3D 11 allows.
    EXPECT_TRUE(backend->CreateTexture(10, {ImageLevel{8192, 1, std::vector<std::uint32_t>(8192)}}))
        << backend->LastError();
}

TEST(D3d12Backend, LightmapsUpdateOnlyWhenTheirTexelsChange) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    // Lightmap handles count up from 1; a return of 0 means refusal, as the terrain cases below
    // show.
    const std::uint64_t lightmap = backend->CreateLightmap(LightmapDesc{2, 2, {0, 1, 2, 3}, {}, {}});
    ASSERT_EQ(lightmap, 1u) << backend->LastError();
    // An update with the same four texels and one with a changed texel both succeed. An update
    // whose length differs from width x height (1 against 4) is refused.
    EXPECT_TRUE(backend->UpdateLightmap(lightmap, {0, 1, 2, 3})) << backend->LastError();
    EXPECT_TRUE(backend->UpdateLightmap(lightmap, {4, 1, 2, 3})) << backend->LastError();
    EXPECT_TRUE(Refused(backend->UpdateLightmap(lightmap, {1}), *backend, "Invalid DX12 lightmap update"));
    EXPECT_TRUE(Refused(backend->SetShadowLightmap(lightmap, {1}), *backend, "Invalid DX12 shadow lightmap"));
    // The shadow lightmap needs one value per texel, so four for this 2 x 2 map.
    EXPECT_TRUE(backend->SetShadowLightmap(lightmap, {1, 1, 1, 1})) << backend->LastError();
    // A zero dimension is refused for the hill heights, while a 1 x 1 grid given two floats is
    // accepted.
    EXPECT_TRUE(Refused(backend->CreateHillHeights(lightmap, 0, 1, {}), *backend, "Invalid DX12 hill heights"));
    EXPECT_TRUE(backend->CreateHillHeights(lightmap, 1, 1, {0.5f, 1.0f})) << backend->LastError();

    // Terrain materials: 17 keys make two slices; a cell index of 17 is refused.
    for (std::uint64_t key = 100; key < 117; ++key) {
        // Seventeen indexed materials, keys 100 through 116, feed the terrain lightmap below.
        ASSERT_TRUE(backend->CreateIndexedTexture(key, {IndexedImageLevel{2, 2, {1, 2, 3, 4}}}));
    }
    // The 3 x 2 map fills all six texels with 32 << 16 = 2097152. Its two cells are material 0 and
    // the no-material marker.
    LightmapDesc desc{3, 2, std::vector<std::int32_t>(6, 32 << 16), {}, {0, LightmapDesc::kNoMaterial}};
    for (std::uint64_t key = 100; key < 117; ++key) desc.materials.push_back(key);
    EXPECT_EQ(backend->CreateLightmap(desc), 2u) << backend->LastError();
    // Cell 17 is one past the last material index 16 of the 17-entry list. The map is refused with
    // 0 and no handle is used up.
    desc.cells = {17, 0};
    EXPECT_EQ(backend->CreateLightmap(desc), 0u);
    EXPECT_STREQ(backend->LastError(), "Invalid DX12 terrain material index");
    // A single cell, where two cells were accepted above, fails the grid check rather than the
    // index check.
    desc.cells = {0};
    EXPECT_EQ(backend->CreateLightmap(desc), 0u);
    EXPECT_STREQ(backend->LastError(), "Invalid DX12 terrain material grid");
    backend->ReleaseLightmap(lightmap);
    // After release, the old handle is unknown, so updating it fails.
    EXPECT_FALSE(backend->UpdateLightmap(lightmap, {0, 1, 2, 3}));
}

TEST(D3d12Backend, AspectModesCarryThePictureOnAnySurface) {
    SKIP_WITHOUT_FULL_SCREEN_PASSES();
    std::unique_ptr<Backend> backend = StartD3d12(640, 480);
    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    // Mode 3 is refused. Mode 1 then narrows the target to 640 x 9 / 16 = 360 rows while the
    // logical height stays 480.
    EXPECT_TRUE(Refused(backend->SetAspectMode(3), *backend, "Invalid DX12 aspect ratio"));
    ASSERT_TRUE(backend->SetAspectMode(1)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 640u);
    EXPECT_EQ(backend->TargetHeight(), 360u);
    EXPECT_EQ(backend->LogicalHeight(), 480u);
    std::vector<std::uint32_t> target = ReadOrFail(*backend);
    // The 4:3 picture lands in the central 480 columns, black beside it.
    EXPECT_EQ(target[180 * 640 + 320], 0xFF00FF00u);
    EXPECT_EQ(target[180 * 640 + 10], 0xFF000000u);
    EXPECT_EQ(target[180 * 640 + 630], 0xFF000000u);

    // Clear takes 0xAARRGGBB, so this is blue, and read-back returns RGBA words, in which blue
    // appears as 0xFFFF0000.
    backend->Clear(0xFF0000FFu, 1.0f, true, true);
    std::vector<std::uint32_t> letterboxed;
    ASSERT_TRUE(backend->ReadLetterboxedFrame(letterboxed)) << backend->LastError();
    ASSERT_EQ(letterboxed.size(), 640u * 480u);
    // The letterboxed frame fits the 640 x 360 target into 640 x 480. That leaves (480 - 360) / 2
    // = 60 black rows above, picture rows 60 to 419 spanning the full width, and black again from
    // row 420.
    EXPECT_EQ(letterboxed[59 * 640 + 5], 0xFF000000u);
    EXPECT_EQ(letterboxed[60 * 640 + 5], 0xFFFF0000u);
    EXPECT_EQ(letterboxed[419 * 640 + 639], 0xFFFF0000u);
    EXPECT_EQ(letterboxed[420 * 640], 0xFF000000u);
    std::vector<std::uint32_t> logical;
    ASSERT_TRUE(backend->ReadLogicalFrame(logical)) << backend->LastError();
    ASSERT_EQ(logical.size(), 640u * 480u);
    EXPECT_EQ(logical[0], 0xFFFF0000u);

    // No 4:3 shape is needed here, unlike Direct3D 11.
    std::unique_ptr<Backend> odd = StartD3d12(644, 483);
    // With 644 x 9 / 16 = 362.25 the target becomes 362 rows tall. An odd size that is not 4:3 is
    // accepted.
    ASSERT_TRUE(odd->SetAspectMode(1)) << odd->LastError();
    EXPECT_EQ(odd->TargetHeight(), 362u);
}

TEST(D3d12Backend, ResizeAlwaysRebuildsAndClears) {
    std::unique_ptr<Backend> backend = StartD3d12(32, 16);
    backend->Clear(0xFFFFFFFFu, 1.0f, true, true);
    // A resize to the unchanged 32 x 16 still rebuilds the target, so the white clear is gone and
    // pixel 0 reads black.
    ASSERT_TRUE(backend->ResizeTarget(32, 16)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF000000u);
    if (!test::NoFullScreenPasses()) {
        ASSERT_TRUE(backend->SetAspectMode(1));  // reset to 0 by the resize
    }
    ASSERT_TRUE(backend->ResizeTarget(40, 20)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 40u);
    EXPECT_EQ(backend->TargetHeight(), 20u);
    // Had mode 1 survived the resize, the height would be 40 x 9 / 16 = 22.5, not 20. Target and
    // logical heights equal to the requested 20 show the mode went back to 0.
    EXPECT_EQ(backend->LogicalHeight(), 20u);
    // Zero and 16385 are both out of range. The refused calls leave the 40-wide target in place.
    EXPECT_TRUE(Refused(backend->ResizeTarget(0, 20), *backend, "Invalid DX12 target dimensions"));
    EXPECT_TRUE(Refused(backend->ResizeTarget(40, 16385), *backend, "Invalid DX12 target dimensions"));
    EXPECT_EQ(backend->TargetWidth(), 40u);
}

TEST(D3d12Backend, RetentionKeepsThePreviousFrameReadable) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    // With retention on, EndFrame alternates between two targets, so each read sees the target not
    // drawn in the frame just ended.
    ASSERT_TRUE(backend->SetFrameRetention(true)) << backend->LastError();
    backend->Clear(0xFFFF0000u, 1.0f, true, true);
    backend->EndFrame();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF000000u);  // the second target starts opaque black
    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    backend->EndFrame();
    // After the second EndFrame the first target, still holding the red clear (0xFF0000FF as an
    // RGBA word), is current again.
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);  // the red frame again
    ASSERT_TRUE(backend->SetFrameRetention(false));
    backend->EndFrame();
    // Switching retention off and ending a frame still reads the same red, so EndFrame does not
    // clear or swap the target afterwards.
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);
}

TEST(D3d12Backend, SiblingsExchangeTargetsAndShareImages) {
    std::unique_ptr<Backend> main = StartD3d12(32, 24);
    main->Clear(0xFF0000FFu, 1.0f, true, true);  // blue
    // The sibling shares the main backend's command queue but has its own texture table, holding
    // only key 0.
    std::unique_ptr<Backend> capture = main->CreateCompatible(8, 4);
    EXPECT_EQ(capture->TargetWidth(), 8u);
    EXPECT_EQ(capture->TextureCount(), 1u);
    EXPECT_EQ(AsD3d12(*capture).CommandQueue(), AsD3d12(*main).CommandQueue());

    // An exchange swaps the whole target, logical size included. The red clear lands in the 8 x 4
    // target, read as 32 words.
    ASSERT_TRUE(main->ExchangeTargets(*capture)) << main->LastError();
    EXPECT_EQ(main->TargetWidth(), 8u);
    EXPECT_EQ(main->LogicalHeight(), 4u);
    main->Clear(0xFFFF0000u, 1.0f, true, true);  // red, into the small target
    EXPECT_EQ(ReadOrFail(*main).size(), 32u);
    ASSERT_TRUE(main->ExchangeTargets(*capture));
    // Swapping back restores main's blue target, read as 0xFFFF0000. The 8 x 4 target holding red
    // returns to the sibling.
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFFFF0000u);  // blue is back (RGBA words)
    // Exchanging a backend with itself succeeds.
    EXPECT_TRUE(main->ExchangeTargets(*main));

    // The sibling's target through a key of the main backend, a view and not a copy.
    ASSERT_TRUE(main->AttachSharedImage(40, *capture)) << main->LastError();
    EXPECT_EQ(main->TextureCount(), 2u);
    const std::vector<Vertex> quad = Quad(0, 0, 32, 24, 0xFFFFFFFFu);
    ASSERT_TRUE(main->DrawPrimitives(quad.data(), 6, 40, DrawState{}, kPrimitiveTriangles)) << main->LastError();
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFF0000FFu);
    capture->Clear(0xFF00FF00u, 1.0f, true, true);
    // Waiting on the sibling lets its green clear finish before main samples the shared image. The
    // green result shows the key views live contents rather than a snapshot.
    ASSERT_TRUE(AsD3d12(*capture).WaitForGpu());
    ASSERT_TRUE(main->DrawPrimitives(quad.data(), 6, 40, DrawState{}, kPrimitiveTriangles)) << main->LastError();
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFF00FF00u);

    // A backend's own target cannot be attached, and neither can a separately started backend's.
    // An exchange with that backend is refused as well.
    EXPECT_TRUE(Refused(main->AttachSharedImage(41, *main), *main, "DX12 shared frame device mismatch"));
    std::unique_ptr<Backend> stranger = StartD3d12(8, 8);
    EXPECT_TRUE(Refused(main->AttachSharedImage(41, *stranger), *main, "DX12 shared frame device mismatch"));
    EXPECT_TRUE(Refused(main->ExchangeTargets(*stranger), *main, "DX12 target device mismatch"));
}

ComPtr<ID3D12Resource> SwapChainLikeBuffer(D3d12Backend& backend, UINT width, UINT height) {
    ComPtr<ID3D12Device> device;
    // The device is taken from the backend's queue so the buffer lives on the same device that
    // PresentTo records on.
    EXPECT_HRESULT_SUCCEEDED(backend.CommandQueue()->GetDevice(IID_PPV_ARGS(&device)));
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ComPtr<ID3D12Resource> buffer;
    // The buffer starts in PRESENT state, the state ReadTexture12 is told below. A failed creation
    // only marks the test failed and returns a null pointer.
    EXPECT_HRESULT_SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                             D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                             IID_PPV_ARGS(&buffer)));
    return buffer;
}

TEST(D3d12Backend, PresentToScalesTheColoursIntoTheBuffer) {
    SKIP_WITHOUT_FULL_SCREEN_PASSES();
    std::unique_ptr<Backend> started = StartD3d12(16, 8);
    D3d12Backend& backend = AsD3d12(*started);
    // PresentTo with scale 1 copies the frame unchanged: every one of the 16 x 8 = 128 words reads
    // 0xFF3264C8, the RGBA form of the cleared colour.
    backend.Clear(0xFFC86432u, 1.0f, true, true);  // red 200, green 100, blue 50
    ComPtr<ID3D12Resource> buffer = SwapChainLikeBuffer(backend, 16, 8);
    ASSERT_TRUE(backend.PresentTo(buffer.Get(), 1.0f)) << backend.LastError();
    EXPECT_EQ(test::ReadTexture12(backend, *buffer.Get(), D3D12_RESOURCE_STATE_PRESENT),
              std::vector<std::uint32_t>(16 * 8, 0xFF3264C8u));
    // Scale 0.5 halves each colour channel and keeps alpha: 200 -> 100 (0x64), 100 -> 50 (0x32),
    // 50 -> 25 (0x19). The result is 0xFF193264, within one step per channel.
    ASSERT_TRUE(backend.PresentTo(buffer.Get(), 0.5f)) << backend.LastError();
    const std::vector<std::uint32_t> halved = test::ReadTexture12(backend, *buffer.Get(), D3D12_RESOURCE_STATE_PRESENT);
    EXPECT_TRUE(PixelNear(halved[0], 0xFF193264u, 1));
    EXPECT_TRUE(PixelNear(halved.back(), 0xFF193264u, 1));
    EXPECT_EQ(ReadOrFail(backend)[0], 0xFF3264C8u);  // the frame itself is untouched
    EXPECT_TRUE(Refused(backend.PresentTo(nullptr, 1.0f), backend, "Missing DX12 back buffer"));
    // Waiting lets the queued presents finish before the buffer and backend go out of scope.
    EXPECT_TRUE(backend.WaitForGpu()) << backend.LastError();
}

}  // namespace
}  // namespace ge::renderer
