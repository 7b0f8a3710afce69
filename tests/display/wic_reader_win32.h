/*
 * Opens the file with a WIC decoder, takes its first frame, converts it to 32bpp RGBA and copies
 * the rows into one uint32 per pixel, reporting the size through width and height. Each failed
 * HRESULT is recorded as a non-fatal test failure. When no decoder could be made it returns an
 * empty vector and leaves width and height as they were.
 */
#pragma once
// Reads a picture file back through WIC's decoders as RGBA pixels (red in the
// low byte), for the tests of the PNG writer.

#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/windows_win32.h"

namespace quarrix::test {

inline std::vector<std::uint32_t> DecodeWithWic(const std::filesystem::path& path, UINT& width, UINT& height) {
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory;
    EXPECT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)));
    Microsoft::WRL::ComPtr<IWICBitmapDecoder> decoder;
    EXPECT_HRESULT_SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                                WICDecodeMetadataCacheOnDemand, &decoder));
    // Every later call goes through the decoder, so the function stops here; the EXPECT above has
    // already recorded why.
    if (!decoder) return {};
    Microsoft::WRL::ComPtr<IWICBitmapFrameDecode> frame;
    EXPECT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
    Microsoft::WRL::ComPtr<IWICFormatConverter> converter;
    EXPECT_HRESULT_SUCCEEDED(factory->CreateFormatConverter(&converter));
    EXPECT_HRESULT_SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                                   nullptr, 0.0, WICBitmapPaletteTypeCustom));
    converter->GetSize(&width, &height);
    // The product is taken in size_t so a large frame cannot wrap around in 32-bit UINT
    // arithmetic.
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    // The stride is width * 4 because each RGBA pixel is four bytes with no row padding (width 3
    // gives 12), and the buffer size is given in bytes, not pixels.
    EXPECT_HRESULT_SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size() * 4),
                                                   reinterpret_cast<BYTE*>(pixels.data())));
    return pixels;
}

}  // namespace quarrix::test
