// The Direct3D 11 backend's device, targets, read-back, siblings and
// presentation, run against the real device (under Wine: Mesa's rasteriser).
#include "renderer/d3d11/d3d11_backend.h"

#include <d3d11.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderer/d3d11/d3d11_shader_compiler.h"
#include "renderer/d3d11/d3d11_test_support.h"

namespace ge::renderer {
namespace {

using Microsoft::WRL::ComPtr;
using test::InitD3d11;
using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::Refused;
using test::StartD3d11;

// Builds the expected last-error text, which is the step name followed by the status suffix the
// backend appends to its refusals.
std::string Invalid(const char* step) {
    return std::string(step) + " (0x80070057)";
}

// A fresh backend has a target the size of its logical surface, one texture (the built-in white
// one), no static meshes, and every optional feature. Its first read-back is opaque black.
TEST(D3d11Backend, StartsWithItsSizesTheWhiteTextureAndEveryCapability) {
    std::unique_ptr<Backend> backend = StartD3d11(64, 48);
    EXPECT_EQ(backend->TargetWidth(), 64u);
    EXPECT_EQ(backend->TargetHeight(), 48u);
    EXPECT_EQ(backend->LogicalWidth(), 64u);
    EXPECT_EQ(backend->LogicalHeight(), 48u);
    EXPECT_EQ(backend->TextureCount(), 1u);  // the built-in white texture under key 0
    EXPECT_EQ(backend->StaticMeshCount(), 0u);
    EXPECT_TRUE(backend->SupportsAtmosphere());
    EXPECT_TRUE(backend->SupportsExtendedWorldMesh());
    EXPECT_TRUE(backend->SupportsSceneShadows());
    EXPECT_TRUE(backend->SupportsSkybox());
    // Releasing key 0 neither removes the built-in texture nor sets an error.
    backend->ReleaseTexture(0);
    EXPECT_EQ(backend->TextureCount(), 1u);
    EXPECT_STREQ(backend->LastError(), "");

    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_EQ(pixels.front(), 0xFF000000u);
    EXPECT_EQ(pixels.back(), 0xFF000000u);

    // The default draw state with key 0 draws opaque diffuse-coloured triangles.
    const std::vector<Vertex> quad = Quad(8, 8, 24, 24, 0xFF2080C0u);
    // Key 0 with the default state multiplies by a white texture, so the quad shows its plain
    // diffuse colour.
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    const std::vector<std::uint32_t> drawn = ReadOrFail(*backend);
    // The ARGB diffuse 0xFF2080C0 reads back as the RGBA word 0xFFC08020. Row 7 lies above the
    // quad's top edge at 8. Column 24 lies just past its right edge, since the quad covers columns
    // 8 to 23.
    EXPECT_EQ(drawn[10 * 64 + 10], 0xFFC08020u);
    EXPECT_EQ(drawn[7 * 64 + 10], 0xFF000000u);
    EXPECT_EQ(drawn[10 * 64 + 24], 0xFF000000u);
}

// RegisterD3d11Backend installs the real maker. Names are still case-sensitive, and warp is
// accepted for d3d11 and yields a working backend.
TEST(D3d11Backend, FactoryNames) {
    RegisterD3d11Backend();
    try {
        CreateBackend("D3D11", 64, 48, false);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Renderer must be d3d9, d3d11, d3d12 or d3d12-native");
    }
    std::unique_ptr<Backend> warp = CreateBackend("d3d11", 32, 32, true);
    EXPECT_EQ(warp->TargetWidth(), 32u);
}

// "d3d12" builds a D3d11Backend whose device runs on a Direct3D 12 queue, which the non-null
// CommandQueue shows.
TEST(D3d11Backend, ElevenOnTwelveRunsOnADirect3D12Queue) {
    RegisterD3d11Backend();
    std::unique_ptr<Backend> backend;
    try {
        backend = CreateBackend("d3d12", 64, 48, false);
    } catch (const std::runtime_error& error) {
        // E_NOTIMPL: the 11-on-12 creation function exists but does nothing.
        if (std::string(error.what()) == "D3D11-on-12 device (0x80004001)") {
            // Skipped rather than failed, since the system offers no working 11-on-12 path.
            GTEST_SKIP() << "D3D11On12CreateDevice is a stub on this system: " << error.what();
        }
        FAIL() << error.what();
    }
    // The factory returns the base type, so the cast both checks the concrete class and reaches
    // CommandQueue.
    auto* d3d11 = dynamic_cast<D3d11Backend*>(backend.get());
    ASSERT_NE(d3d11, nullptr);
    EXPECT_NE(d3d11->CommandQueue(), nullptr);
    backend->Clear(0xFF336699u, 1.0f, true, true);
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF996633u);
}

// The target is the logical size times scale, with the height then cut by the aspect mode. For
// example 640×480 at scale 2, mode 2 gives 1280 × (960 × 5/6 = 800), and 960×720 mode 1 gives 720
// × 0.75 = 540. A side of 16385 at scale 1 is refused, as is 4097 at scale 4 (16388). So are
// scales 0 and 5, width 0, mode 3, and widescreen on surfaces that fail the 4:3 check.
TEST(D3d11Backend, InitialisationChecksSizesScalesModesAndSettings) {
    struct Case {
        std::uint32_t width, height, scale, aspect;
        std::uint32_t target_width, target_height;
        const char* refusal;
    };
    const Case cases[] = {
        {640, 480, 4, 0, 2560, 1920, nullptr},
        {640, 480, 2, 2, 1280, 800, nullptr},
        {960, 720, 1, 1, 960, 540, nullptr},
        {4097, 480, 4, 0, 0, 0, "target dimensions / render scale / already initialized"},
        {16385, 8, 1, 0, 0, 0, "target dimensions / render scale / already initialized"},
        {64, 48, 0, 0, 0, 0, "target dimensions / render scale / already initialized"},
        {64, 48, 5, 0, 0, 0, "target dimensions / render scale / already initialized"},
        {0, 48, 1, 0, 0, 0, "target dimensions / render scale / already initialized"},
        {64, 48, 1, 3, 0, 0, "invalid aspect ratio"},
        {640, 400, 1, 1, 0, 0, "widescreen requires a 4:3 logical surface divisible by 8x4"},
        {644, 483, 1, 2, 0, 0, "widescreen requires a 4:3 logical surface divisible by 8x4"},
    };
    for (const Case& c : cases) {
        // A new backend for each case, since a second Initialize is refused.
        D3d11Backend backend;
        const bool started = backend.Initialize(c.width, c.height, false, nullptr, c.scale, c.aspect, nullptr, false);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(started) << c.width << "x" << c.height << ": " << backend.LastError();
            EXPECT_EQ(backend.TargetWidth(), c.target_width) << c.width;
            EXPECT_EQ(backend.TargetHeight(), c.target_height) << c.width;
            EXPECT_EQ(backend.LogicalWidth(), c.width);
        } else {
            EXPECT_FALSE(started) << c.width << "x" << c.height;
            EXPECT_EQ(backend.LastError(), Invalid(c.refusal)) << c.width << "x" << c.height;
        }
    }

    // Initializing an already started backend gets the same combined refusal text as a bad size or
    // scale.
    std::unique_ptr<D3d11Backend> twice = InitD3d11(16, 16);
    EXPECT_TRUE(Refused(twice->Initialize(16, 16, false, nullptr, 1, 0, nullptr, false), *twice,
                        "target dimensions / render scale / already initialized (0x80070057)"));
    EnvironmentSettings settings;
    // Just past 90 degrees, which Initialize refuses as bad environment settings.
    settings.sun_elevation_degrees = 90.01f;
    D3d11Backend refused;
    EXPECT_TRUE(Refused(refused.Initialize(16, 16, false, nullptr, 1, 0, &settings, false), refused,
                        "environment settings (0x80070057)"));
    // Retention and read-back before Initialize are refused with their own texts. Clear returns
    // nothing, so the test can only show that it does not fail.
    EXPECT_TRUE(Refused(refused.SetFrameRetention(true), refused, "buffering before initialization (0x80070057)"));
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(Refused(refused.ReadFrame(pixels), refused, "readback before initialization (0x80070057)"));
    refused.Clear(0xFFFFFFFFu, 1.0f, true, true);  // nothing happens before initialisation
}

// Runs the shared Clear check from the test support header on a 32 × 16 backend.
TEST(D3d11Backend, ClearWritesRgbaWordsAndOnlyTheChosenPlanes) {
    std::unique_ptr<Backend> backend = StartD3d11(32, 16);
    test::ExpectClearWritesRgbaWordsAndOnlyTheChosenPlanes(*backend);
}

// Mode 1 (16:9) on 640×480 keeps the width, cuts the target height to 480 × 0.75 = 360, and leaves
// the logical height at 480. Asking for the same mode again succeeds.
TEST(D3d11Backend, AspectSwitchCarriesThePictureAndReadsBackAtLogicalSize) {
    std::unique_ptr<Backend> backend = StartD3d11(640, 480);
    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    ASSERT_TRUE(backend->SetAspectMode(1)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 640u);
    EXPECT_EQ(backend->TargetHeight(), 360u);
    EXPECT_EQ(backend->LogicalHeight(), 480u);
    EXPECT_TRUE(backend->SetAspectMode(1));  // unchanged

    // The old 4:3 picture lands in the central 480 of the 640 columns.
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // The 4:3 picture is scaled by 360/480 = 0.75 to 480 columns and centred at (640 − 480) / 2 =
    // 80. So columns 80 to 559 are green, and 79 and 560 are black.
    for (std::uint32_t row : {0u, 180u, 359u}) {
        EXPECT_EQ(pixels[row * 640 + 79], 0xFF000000u) << row;
        EXPECT_EQ(pixels[row * 640 + 80], 0xFF00FF00u) << row;
        EXPECT_EQ(pixels[row * 640 + 559], 0xFF00FF00u) << row;
        EXPECT_EQ(pixels[row * 640 + 560], 0xFF000000u) << row;
    }
    std::vector<std::uint32_t> logical;
    // The logical read-back stretches the 16:9 target back to 640×480, so even the corners show
    // the green picture.
    ASSERT_TRUE(backend->ReadLogicalFrame(logical)) << backend->LastError();
    ASSERT_EQ(logical.size(), 640u * 480u);
    EXPECT_EQ(logical[0], 0xFF00FF00u);
    EXPECT_EQ(logical.back(), 0xFF00FF00u);

    backend->Clear(0xFF0000FFu, 1.0f, true, true);
    std::vector<std::uint32_t> boxed;
    // The letterboxed read-back fits the 640×360 picture into 480 rows with (480 − 360) / 2 = 60
    // black rows above and below. Rows 60 to 419 hold the blue clear, which reads as RGBA
    // 0xFFFF0000.
    ASSERT_TRUE(backend->ReadLetterboxedFrame(boxed)) << backend->LastError();
    ASSERT_EQ(boxed.size(), 640u * 480u);
    EXPECT_EQ(boxed[59 * 640 + 320], 0xFF000000u);
    EXPECT_EQ(boxed[60 * 640 + 320], 0xFFFF0000u);
    EXPECT_EQ(boxed[419 * 640 + 639], 0xFFFF0000u);
    EXPECT_EQ(boxed[420 * 640], 0xFF000000u);

    // Back to 4:3: the central part of the 16:9 picture fills the width.
    ASSERT_TRUE(backend->SetAspectMode(0)) << backend->LastError();
    EXPECT_EQ(backend->TargetHeight(), 480u);
    pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels.back(), 0xFFFF0000u);

    EXPECT_TRUE(Refused(backend->SetAspectMode(3), *backend,
                        "aspect switch before initialization / invalid ratio (0x80070057)"));
    // Surfaces that fail the widescreen check refuse mode 1 and keep their target height.
    for (auto [width, height] : {std::pair{640u, 400u}, std::pair{644u, 483u}}) {
        std::unique_ptr<Backend> odd = StartD3d11(width, height);
        EXPECT_TRUE(Refused(odd->SetAspectMode(1), *odd,
                            "aspect switch requires a 4:3 logical surface divisible by 8x4 (0x80070057)"))
            << width;
        EXPECT_EQ(odd->TargetHeight(), height);
    }
    // With mode 2 active, ResizeTarget refuses even a 4:3 size.
    ASSERT_TRUE(backend->SetAspectMode(2));
    EXPECT_TRUE(Refused(backend->ResizeTarget(320, 240), *backend, "invalid render target size (0x80070057)"));
}

// At scale 2 the 32×24 surface has a 64×48 target, and the full-surface quad maps each target
// pixel to its own texel, so the read-back equals the texture. The logical read-back averages each
// 2×2 block of two white and two black pixels. A scaled backend refuses ResizeTarget.
TEST(D3d11Backend, ScaledTargetsReadBackAveragedToTheLogicalSize) {
    std::unique_ptr<D3d11Backend> backend = InitD3d11(32, 24, 2);
    ASSERT_EQ(backend->TargetWidth(), 64u);
    // A 64 x 48 checkerboard texture over the whole surface: each target pixel
    // samples its own texel.
    ImageLevel checker{64, 48, std::vector<std::uint32_t>(64 * 48)};
    for (std::uint32_t i = 0; i < checker.pixels.size(); ++i) {
        // The parity of column plus row alternates texels along both rows and columns.
        checker.pixels[i] = ((i % 64 + i / 64) % 2) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    ASSERT_TRUE(backend->CreateTexture(3, {checker})) << backend->LastError();
    const std::vector<Vertex> quad = Quad(0, 0, 32, 24, 0xFFFFFFFFu);
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 3, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend), checker.pixels);
    std::vector<std::uint32_t> logical;
    ASSERT_TRUE(backend->ReadLogicalFrame(logical)) << backend->LastError();
    EXPECT_EQ(logical, std::vector<std::uint32_t>(32 * 24, 0xFF808080u));  // (0 + 255 + 255 + 0 + 2) / 4 = 128
    EXPECT_TRUE(Refused(backend->ResizeTarget(16, 16), *backend, "invalid render target size (0x80070057)"));
}

// Resizing to the current size leaves the picture alone. A new size rebuilds the targets cleared
// to opaque black and moves the logical size with them. Zero or 16385 is refused, and the size
// stays as it was.
TEST(D3d11Backend, ResizeRebuildsTheTargetsAndClearsThem) {
    std::unique_ptr<Backend> backend = StartD3d11(32, 16);
    backend->Clear(0xFFFFFFFFu, 1.0f, true, true);
    ASSERT_TRUE(backend->ResizeTarget(32, 16));
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFFFFFFFFu);  // unchanged size: nothing done
    ASSERT_TRUE(backend->ResizeTarget(40, 20)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 40u);
    EXPECT_EQ(backend->LogicalHeight(), 20u);
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    ASSERT_EQ(pixels.size(), 800u);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    for (auto [width, height] : {std::pair{0u, 20u}, std::pair{40u, 16385u}}) {
        EXPECT_TRUE(Refused(backend->ResizeTarget(width, height), *backend, "invalid render target size (0x80070057)"));
    }
    EXPECT_EQ(backend->TargetWidth(), 40u);
}

// With retention on, EndFrame alternates between two targets. The read after the first EndFrame
// sees the fresh second target, and after the second it sees the red frame again (RGBA
// 0xFF0000FF).
TEST(D3d11Backend, RetentionKeepsThePreviousFrameReadable) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    ASSERT_TRUE(backend->SetFrameRetention(true)) << backend->LastError();
    backend->Clear(0xFFFF0000u, 1.0f, true, true);
    backend->EndFrame();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF000000u);  // the second target starts opaque black
    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    backend->EndFrame();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);  // the red frame again
    // Once retention is off, EndFrame no longer switches, so the last picture stays readable.
    ASSERT_TRUE(backend->SetFrameRetention(false));
    backend->EndFrame();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);  // without a second target nothing alternates
}

// CreateCompatible makes a sibling that can trade targets with the main backend. Exchanging with
// itself succeeds as a no-op. Exchanging with the sibling swaps both pictures and sizes, so
// drawing on main afterwards fills the sibling's former target.
TEST(D3d11Backend, ExchangeTargetsWithACompatibleSiblingAndBack) {
    std::unique_ptr<Backend> main = StartD3d11(64, 48);
    main->Clear(0xFFFF0000u, 1.0f, true, true);
    std::unique_ptr<Backend> capture = main->CreateCompatible(32, 16);
    capture->Clear(0xFF0000FFu, 1.0f, true, true);

    EXPECT_TRUE(main->ExchangeTargets(*main));
    ASSERT_TRUE(main->ExchangeTargets(*capture)) << main->LastError();
    EXPECT_EQ(main->TargetWidth(), 32u);
    EXPECT_EQ(main->LogicalHeight(), 16u);
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFFFF0000u);  // blue, as RGBA words
    EXPECT_EQ(ReadOrFail(*capture).size(), 64u * 48u);
    // Drawing on the main backend now fills the capture target.
    const std::vector<Vertex> quad = Quad(0, 0, 32, 16, 0xFF00FF00u);
    ASSERT_TRUE(main->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << main->LastError();
    ASSERT_TRUE(main->ExchangeTargets(*capture));
    EXPECT_EQ(main->TargetWidth(), 64u);
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFF0000FFu);
    EXPECT_EQ(ReadOrFail(*capture)[0], 0xFF00FF00u);

    std::unique_ptr<D3d11Backend> scaled = InitD3d11(32, 16, 2);
    // A separately initialised scaled backend and an uninitialised one are both refused with the
    // same text.
    EXPECT_TRUE(Refused(main->ExchangeTargets(*scaled), *main, "incompatible capture targets (0x80070057)"));
    D3d11Backend uninitialised;
    EXPECT_TRUE(Refused(main->ExchangeTargets(uninitialised), *main, "incompatible capture targets (0x80070057)"));
}

// AttachSharedImage registers the sibling's current target as a texture under key 7, raising the
// count to 2. Because it is a view, later clears of the sibling show through on the next draw.
TEST(D3d11Backend, SharedImagesShowTheSiblingsCurrentTarget) {
    std::unique_ptr<Backend> main = StartD3d11(16, 16);
    std::unique_ptr<Backend> preview = main->CreateCompatible(8, 8);
    preview->Clear(0xFF0000FFu, 1.0f, true, true);
    ASSERT_TRUE(main->AttachSharedImage(7, *preview)) << main->LastError();
    EXPECT_EQ(main->TextureCount(), 2u);
    const std::vector<Vertex> quad = Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    ASSERT_TRUE(main->DrawPrimitives(quad.data(), 6, 7, DrawState{}, kPrimitiveTriangles)) << main->LastError();
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFFFF0000u);
    // A view, not a copy: the preview's next picture shows through.
    preview->Clear(0xFF00FF00u, 1.0f, true, true);
    ASSERT_TRUE(main->DrawPrimitives(quad.data(), 6, 7, DrawState{}, kPrimitiveTriangles)) << main->LastError();
    EXPECT_EQ(ReadOrFail(*main)[0], 0xFF00FF00u);
    // An upload under the key replaces the view and leaves the preview alone.
    ASSERT_TRUE(main->CreateMutableImage(7, ImageLevel{8, 8, std::vector<std::uint32_t>(64, 0xFF123456u)}));
    EXPECT_EQ(ReadOrFail(*preview)[0], 0xFF00FF00u);

    // Key 0, which holds the built-in white texture, is refused. So is a target from a backend
    // started on its own device.
    EXPECT_TRUE(Refused(main->AttachSharedImage(0, *preview), *main, "missing shared image view (0x80070057)"));
    std::unique_ptr<Backend> elsewhere = StartD3d11(8, 8);
    EXPECT_TRUE(Refused(main->AttachSharedImage(9, *elsewhere), *main,
                        "shared image belongs to another device (0x80070057)"));
}

// Reads a texture of the device through a staging copy.
std::vector<std::uint32_t> ReadTexture(ID3D11Device& device, ID3D11Texture2D& texture) {
    // Copies the description but makes it a CPU-readable staging texture with no bindings, because
    // a render target cannot be mapped directly.
    D3D11_TEXTURE2D_DESC desc{};
    texture.GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    EXPECT_HRESULT_SUCCEEDED(device.CreateTexture2D(&desc, nullptr, &staging));
    ComPtr<ID3D11DeviceContext> context;
    device.GetImmediateContext(&context);
    context->CopyResource(staging.Get(), &texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_HRESULT_SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    // Mapped rows can be longer than Width × 4 bytes, so each row is copied separately using
    // RowPitch.
    std::vector<std::uint32_t> pixels(std::size_t{desc.Width} * desc.Height);
    for (UINT row = 0; row < desc.Height; ++row) {
        std::memcpy(pixels.data() + std::size_t{row} * desc.Width,
                    static_cast<const char*>(mapped.pData) + std::size_t{row} * mapped.RowPitch, desc.Width * 4);
    }
    context->Unmap(staging.Get(), 0);
    return pixels;
}

// A single-sample RGBA8 render-target texture, standing in for a swap-chain back buffer as a
// PresentTo destination.
ComPtr<ID3D11Texture2D> SwapChainLikeBuffer(ID3D11Device& device, UINT width, UINT height) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_HRESULT_SUCCEEDED(device.CreateTexture2D(&desc, nullptr, &texture));
    return texture;
}

// PresentTo writes the frame into the destination with each colour channel multiplied by the given
// scale. At 0.5, red 200→100 (0x64), green 100→50 (0x32) and blue 50→25 (0x19) give 0xFF193264,
// with ±1 allowed for rounding. The backend's own frame is unchanged. A NaN scale, a null
// destination, or one smaller than the frame is refused.
TEST(D3d11Backend, PresentToCopiesOrScalesIntoTheDestination) {
    std::unique_ptr<D3d11Backend> backend = InitD3d11(16, 8);
    backend->Clear(0xFFC86432u, 1.0f, true, true);  // red 200, green 100, blue 50
    ID3D11Device& device = *backend->Device();
    ComPtr<ID3D11Texture2D> buffer = SwapChainLikeBuffer(device, 16, 8);
    ASSERT_TRUE(backend->PresentTo(buffer.Get(), {1.0f, 1.0f, 1.0f})) << backend->LastError();
    EXPECT_EQ(ReadTexture(device, *buffer.Get()), std::vector<std::uint32_t>(16 * 8, 0xFF3264C8u));
    ASSERT_TRUE(backend->PresentTo(buffer.Get(), {0.5f, 0.5f, 0.5f})) << backend->LastError();
    const std::vector<std::uint32_t> halved = ReadTexture(device, *buffer.Get());
    EXPECT_TRUE(PixelNear(halved[0], 0xFF193264u, 1));
    EXPECT_TRUE(PixelNear(halved.back(), 0xFF193264u, 1));
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF3264C8u);  // the frame itself is untouched

    EXPECT_TRUE(Refused(backend->PresentTo(buffer.Get(), {std::nanf(""), 1.0f, 1.0f}), *backend,
                        "invalid presentation target or scale (0x80070057)"));
    EXPECT_TRUE(Refused(backend->PresentTo(nullptr, {1.0f, 1.0f, 1.0f}), *backend,
                        "invalid presentation target or scale (0x80070057)"));
    ComPtr<ID3D11Texture2D> small = SwapChainLikeBuffer(device, 8, 8);
    EXPECT_TRUE(Refused(backend->PresentTo(small.Get(), {1.0f, 1.0f, 1.0f}), *backend,
                        "presentation target size (0x80070057)"));
}

// CompiledShaderCount counts programs actually compiled in this process. A second backend, a
// sibling, and a second lit backend add none, because identical source and macros are compiled
// once.
TEST(D3d11Backend, ProgramsAreCompiledOncePerProcess) {
    std::unique_ptr<Backend> first = StartD3d11(16, 16);
    const std::size_t compiled = CompiledShaderCount();
    std::unique_ptr<Backend> second = StartD3d11(32, 32);
    std::unique_ptr<Backend> sibling = first->CreateCompatible(8, 8);
    EXPECT_EQ(CompiledShaderCount(), compiled);
    // Lit backends use other macros; their programs too are compiled once
    // (other tests of this program may have compiled them already).
    EnvironmentSettings settings;
    settings.environment_lighting = true;
    std::unique_ptr<D3d11Backend> lit = InitD3d11(16, 16, 1, 0, &settings);
    const std::size_t with_lit = CompiledShaderCount();
    EXPECT_GE(with_lit, compiled);
    std::unique_ptr<D3d11Backend> lit_again = InitD3d11(8, 8, 1, 0, &settings);
    EXPECT_EQ(CompiledShaderCount(), with_lit);

    // A call with an include handler is never cached.
    static const char kSource[] = "float4 main() : SV_Target { return 1; }";
    struct NoIncludes : ID3DInclude {
        // Every include fails; the inline source has none, so compilation still succeeds.
        HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, LPCSTR, LPCVOID, LPCVOID*, UINT*) override { return E_FAIL; }
        HRESULT STDMETHODCALLTYPE Close(LPCVOID) override { return S_OK; }
    } includes;
    const std::size_t before = CompiledShaderCount();
    ComPtr<ID3DBlob> code;
    // Passing an include handler bypasses the cache, so the count stays put. The same call without
    // a handler adds one program.
    ASSERT_HRESULT_SUCCEEDED(CompileShader(kSource, std::strlen(kSource), "inline", nullptr, &includes, "main",
                                           "ps_5_0", 0, 0, &code, nullptr));
    EXPECT_EQ(CompiledShaderCount(), before);
    code.Reset();
    ASSERT_HRESULT_SUCCEEDED(
        CompileShader(kSource, std::strlen(kSource), "inline", nullptr, nullptr, "main", "ps_5_0", 0, 0, &code, nullptr));
    EXPECT_EQ(CompiledShaderCount(), before + 1);

    // The same source with a macro is another program.
    const D3D_SHADER_MACRO macros[] = {{"ENVIRONMENT", "1"}, {nullptr, nullptr}};
    code.Reset();
    ASSERT_HRESULT_SUCCEEDED(
        CompileShader(kSource, std::strlen(kSource), "inline", macros, nullptr, "main", "ps_5_0", 0, 0, &code, nullptr));
    EXPECT_EQ(CompiledShaderCount(), before + 2);
    code.Reset();
    ASSERT_HRESULT_SUCCEEDED(
        CompileShader(kSource, std::strlen(kSource), "inline", macros, nullptr, "main", "ps_5_0", 0, 0, &code, nullptr));
    EXPECT_EQ(CompiledShaderCount(), before + 2);
}

}  // namespace
}  // namespace ge::renderer
