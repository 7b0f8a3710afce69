/*
 * Encodes a buffer of 32-bit pixels into a PNG file through WIC, and moves a finished file over
 * another path. EncodePngFile builds a factory, a file stream, a PNG encoder and a single frame,
 * in that order. CheckHResult checks each step, so the first failure ends the chain. MoveIntoPlace
 * replaces the destination in one call and does not return until the move has been written
 * through.
 */
#include <wincodec.h>
#include <wrl/client.h>

#include <stdexcept>

#include "base/windows_win32.h"
#include "display/check_hresult_win32.h"
#include "display/png_writer.h"
#include "renderer/records.h"

namespace quarrix::client::png_io {
using Microsoft::WRL::ComPtr;

void EncodePngFile(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   const std::vector<std::uint32_t>& pixels) {
    ComPtr<IWICImagingFactory> factory;
    CheckHResult(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
                 "WIC factory");
    ComPtr<IWICStream> stream;
    CheckHResult(factory->CreateStream(&stream), "PNG stream");
    CheckHResult(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "PNG file");
    ComPtr<IWICBitmapEncoder> encoder;
    CheckHResult(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "PNG encoder");
    CheckHResult(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "PNG initialization");
    ComPtr<IWICBitmapFrameEncode> frame;
    CheckHResult(encoder->CreateNewFrame(&frame, nullptr), "PNG frame");
    CheckHResult(frame->Initialize(nullptr), "PNG frame initialization");
    CheckHResult(frame->SetSize(width, height), "PNG size");
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    CheckHResult(frame->SetPixelFormat(&format), "PNG format");
    // SetPixelFormat may change the format to the nearest one the encoder supports, so anything
    // other than BGRA is refused before pixels are written in the wrong layout.
    if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) throw std::runtime_error("PNG encoder rejected BGRA");

    // Red and blue are swapped into a separate copy, which leaves the caller's vector untouched.
    std::vector<std::uint32_t> bgra(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) bgra[i] = ge::renderer::SwapRedBlue(pixels[i]);
    // The stride is 4 bytes per row pixel and the size is the whole copy in bytes; for a 640 x 480
    // image holding 307200 pixels these are 2560 and 1228800.
    CheckHResult(
        frame->WritePixels(height, width * 4, static_cast<UINT>(bgra.size() * 4), reinterpret_cast<BYTE*>(bgra.data())),
        "PNG pixels");
    // The frame must be committed before the encoder, which then finishes the file.
    CheckHResult(frame->Commit(), "PNG frame commit");
    CheckHResult(encoder->Commit(), "PNG commit");
}

void MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The Win32 error is turned into an HRESULT so that a failed move is reported through the
        // same CheckHResult path as the encoder steps.
        CheckHResult(HRESULT_FROM_WIN32(GetLastError()), "PNG replace");
    }
}

}  // namespace quarrix::client::png_io
