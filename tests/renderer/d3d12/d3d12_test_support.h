#pragma once
// Shared pieces of the Direct3D 12 backend tests, beside the helpers of every
// backend test: a backend on a small surface, the reason to skip where this
// system has no Direct3D 12 device, and a read-back of any texture of the
// backend's device.

#include "base/windows_win32.h"
// Windows first: it sets the lean Windows headers that the Direct3D ones pull in.
#include <d3d12.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/backend_factory.h"
#include "renderer/d3d12/d3d12_backend.h"
#include "tests/renderer/backend_test_support.h"

namespace ge::renderer::test {

// A backend made by the factory; null with the reason in *reason when this
// system makes no Direct3D 12 device.
inline std::unique_ptr<Backend> StartD3d12(std::uint32_t width, std::uint32_t height) {
    RegisterD3d12Backend();
    return CreateBackend("d3d12-native", width, height, false);
}

// The reason to skip a test that draws a full-screen pass (the blit behind
// presentation, aspect switches and the tint, the sky, the atmosphere) under
// Wine, whose Vulkan path aborts the process while it builds those pipelines;
// null elsewhere.
inline const char* NoFullScreenPasses() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return wine ? "Wine's Vulkan path aborts while it builds the pipelines of full-screen passes" : nullptr;
}

#define SKIP_WITHOUT_FULL_SCREEN_PASSES()                                       \
    do {                                                                        \
        if (const char* reason = ::ge::renderer::test::NoFullScreenPasses()) {  \
            GTEST_SKIP() << reason;                                             \
        }                                                                       \
    } while (false)

inline D3d12Backend& AsD3d12(Backend& backend) {
    return static_cast<D3d12Backend&>(backend);
}

// The pixels of a 2-D RGBA texture of the backend's device, copied through a
// command list of the test's own on the backend's queue. The texture must be
// in state; it is left in it.
inline std::vector<std::uint32_t> ReadTexture12(D3d12Backend& backend, ID3D12Resource& texture,
                                                D3D12_RESOURCE_STATES state) {
    using Microsoft::WRL::ComPtr;
    ID3D12CommandQueue& queue = *backend.CommandQueue();
    ComPtr<ID3D12Device> device;
    EXPECT_HRESULT_SUCCEEDED(queue.GetDevice(IID_PPV_ARGS(&device)));
    const D3D12_RESOURCE_DESC desc = texture.GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC buffer_desc{};
    buffer_desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    buffer_desc.Width = total;
    buffer_desc.Height = 1;
    buffer_desc.DepthOrArraySize = 1;
    buffer_desc.MipLevels = 1;
    buffer_desc.SampleDesc.Count = 1;
    buffer_desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ComPtr<ID3D12Resource> buffer;
    EXPECT_HRESULT_SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer_desc,
                                                             D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                             IID_PPV_ARGS(&buffer)));
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    EXPECT_HRESULT_SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)));
    EXPECT_HRESULT_SUCCEEDED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                                       IID_PPV_ARGS(&list)));
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = &texture;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = state;
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
    list->ResourceBarrier(1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = buffer.Get();
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = &texture;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
    list->ResourceBarrier(1, &barrier);
    EXPECT_HRESULT_SUCCEEDED(list->Close());
    ID3D12CommandList* lists[] = {list.Get()};
    queue.ExecuteCommandLists(1, lists);
    EXPECT_TRUE(backend.WaitForGpu()) << backend.LastError();
    void* mapped = nullptr;
    EXPECT_HRESULT_SUCCEEDED(buffer->Map(0, nullptr, &mapped));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(desc.Width) * desc.Height);
    for (UINT row = 0; row < desc.Height; ++row) {
        std::memcpy(pixels.data() + std::size_t{row} * desc.Width,
                    static_cast<const char*>(mapped) + footprint.Offset + std::uint64_t{row} * footprint.Footprint.RowPitch,
                    static_cast<std::size_t>(desc.Width) * 4);
    }
    buffer->Unmap(0, nullptr);
    return pixels;
}

}  // namespace ge::renderer::test
