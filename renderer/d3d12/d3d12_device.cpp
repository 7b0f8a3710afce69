// The Direct3D 12 backend's foundation: the shared device with its queue and
// fence, command recording and the flush rule, the upload arena, descriptor
// slots, textures with tracked states, targets, the backend's lifetime and
// the factory's maker.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "renderer/backend_factory.h"
#include "renderer/d3d12/d3d12_context.h"
// After the context, which includes Windows the lean way.
#include <d3d12sdklayers.h>
#include "renderer/shader_compile_cache.h"

namespace ge::renderer {
namespace {

// Only the variable's presence matters: with a zero-size buffer the call returns the size it would
// need when the variable exists and 0 when it does not. Flush asks again on every call, so the
// info-queue check follows the environment at run time.
bool DebugRequested() {
    return GetEnvironmentVariableW(L"QUARRIX_DX12_DEBUG", nullptr, 0) != 0;
}

// Properties for a single-node device: node mask 1 picks the first and only node. The CPU page
// property and memory pool stay zero, so the heap type alone decides them.
D3D12_HEAP_PROPERTIES HeapOf(D3D12_HEAP_TYPE type) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = type;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    return heap;
}

// A function-local static, so it is built once, on first use, with thread-safe initialisation.
// Every backend in the process shares it, so a compatible backend reuses programs already
// compiled.
ShaderCompileCache<ComPtr<ID3DBlob>>& Cache12() {
    static ShaderCompileCache<ComPtr<ID3DBlob>> cache;
    return cache;
}

// Throws the first error or corruption message the debug layer stored.
void CheckInfoQueue(ID3D12Device& device) {
    // When the debug layer is off the device has no info queue, the query fails and the check does
    // nothing.
    ComPtr<ID3D12InfoQueue> queue;
    if (FAILED(device.QueryInterface(IID_PPV_ARGS(&queue)))) return;
    std::string first;
    const UINT64 count = queue->GetNumStoredMessagesAllowedByRetrievalFilter();
    // The loop stops at the first error or corruption message; warnings and lesser messages are
    // passed over.
    for (UINT64 i = 0; i < count && first.empty(); ++i) {
        SIZE_T size = 0;
        // The first GetMessage call only reports the size, and the second fills a buffer of that
        // size. A message whose size cannot be read is skipped.
        if (FAILED(queue->GetMessage(i, nullptr, &size)) || size == 0) continue;
        std::vector<char> bytes(size);
        auto* message = reinterpret_cast<D3D12_MESSAGE*>(bytes.data());
        if (FAILED(queue->GetMessage(i, message, &size))) continue;
        if (message->Severity == D3D12_MESSAGE_SEVERITY_CORRUPTION || message->Severity == D3D12_MESSAGE_SEVERITY_ERROR) {
            // The length is bounded by DescriptionByteLength, so a description without a
            // terminator cannot be read past its end.
            first.assign(message->pDescription, strnlen(message->pDescription, message->DescriptionByteLength));
        }
    }
    // Cleared whether or not an error was found, so the next flush judges only messages stored
    // after this one.
    queue->ClearStoredMessages();
    if (!first.empty()) throw std::runtime_error(first);
}

}  // namespace

void ThrowIfFailed12(HRESULT hr, const char* step) {
    // The HRESULT is cast to unsigned so that failure codes, which are negative, print as eight
    // hex digits after the step.
    if (FAILED(hr)) throw std::runtime_error(FormatFailure(step, static_cast<std::uint32_t>(hr)));
}

void Fail12(const char* text) {
    throw std::runtime_error(text);
}

ComPtr<ID3DBlob> CompileShader12(const char* source, const char* entry, const char* target,
                                 const std::vector<D3D_SHADER_MACRO>& macros) {
    // D3DCompile expects the macro array to end with a pair of nulls; the caller's list has no
    // terminator.
    std::vector<D3D_SHADER_MACRO> terminated(macros);
    terminated.push_back({nullptr, nullptr});
    // The key covers the source, entry, target, flags and macros. The entry name is passed in the
    // source-name position too, matching the D3DCompile call below.
    const std::string key = ShaderCacheKey(source, entry, entry, target, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0,
                                           reinterpret_cast<const ShaderMacroText*>(terminated.data()));
    ComPtr<ID3DBlob> blob;
    ComPtr<ID3DBlob> messages;
    bool from_cache = false;
    // The lambda compiles with exactly the inputs that went into the key. messages is captured by
    // reference so the compiler's text survives past the call.
    const HRESULT hr = Cache12().Find(key, blob, from_cache, [&](ComPtr<ID3DBlob>& out) {
        return static_cast<std::int32_t>(D3DCompile(source, std::strlen(source), entry, terminated.data(), nullptr,
                                                    entry, target, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &out,
                                                    &messages));
    });
    // A success without a blob is still treated as a failure.
    if (SUCCEEDED(hr) && blob) return blob;
    // The compiler's own message takes precedence. It is cut at its buffer size in case it lacks a
    // terminator.
    if (messages && messages->GetBufferSize() > 0) {
        const auto* text = static_cast<const char*>(messages->GetBufferPointer());
        throw std::runtime_error(std::string(text, strnlen(text, messages->GetBufferSize())));
    }
    // E_FAIL stands in when the call reported success but produced no blob, so the text always
    // carries a failure code.
    throw std::runtime_error(FormatFailure("DX12 shader compile", static_cast<std::uint32_t>(FAILED(hr) ? hr : E_FAIL)));
}

std::size_t CompiledShaderCount12() {
    return Cache12().Size();
}

// The event is closed first. The fence and queue are then released before the device that created
// them.
Device12::~Device12() {
    if (event != nullptr) CloseHandle(event);
    fence.Reset();
    queue.Reset();
    device.Reset();
}

// The Device12 record is shared by compatible backends, so fence_value rises across all of them
// and each call waits for every submission made to the queue so far. The wait is skipped when the
// GPU has already passed the new value. A wait longer than 30000 ms throws. A removed or hung
// device makes GetDeviceRemovedReason fail, and that throws "DX12 device health".
void Device12::SignalAndWait() {
    if (!queue || !fence || event == nullptr) return;
    ++fence_value;
    ThrowIfFailed12(queue->Signal(fence.Get(), fence_value), "DX12 queue signal");
    if (fence->GetCompletedValue() < fence_value) {
        ThrowIfFailed12(fence->SetEventOnCompletion(fence_value, event), "DX12 fence event");
        if (WaitForSingleObject(event, 30000) != WAIT_OBJECT_0) Fail12("DX12 GPU fence timeout");
    }
    ThrowIfFailed12(device->GetDeviceRemovedReason(), "DX12 device health");
}

std::uint32_t CpuDescriptors::Take() {
    // Freed slots are reused last in, first out. For example, with slots 0 to 4 handed out and
    // slot 2 freed, Take returns 2 and then 5.
    if (!free_slots.empty()) {
        const std::uint32_t slot = free_slots.back();
        free_slots.pop_back();
        return slot;
    }
    // handed_out never exceeds kCpuViewSlots12, so free_slots, whose capacity Initialize reserves
    // at that count, never has to grow.
    if (handed_out >= kCpuViewSlots12) Fail12("DX12 texture descriptor capacity exceeded");
    return handed_out++;
}

Texture12::~Texture12() {
    // Only the slot number goes back; its old view stays in the heap until the next owner writes
    // over it. The shared owner keeps the heap alive even when the texture outlives its Impl.
    if (owner) owner->free_slots.push_back(slot);
    owner.reset();
    resource.Reset();
}

DrawState FullScreenState12(bool linear, bool mip_linear) {
    // Starts from DrawState's defaults, so blending and every field not set below keep their
    // default values.
    DrawState state;
    state.depth_enable = 0;
    state.depth_write = 0;
    state.address_u = kAddressClamp;
    state.address_v = kAddressClamp;
    state.min_linear = linear ? 1 : 0;
    state.mag_linear = linear ? 1 : 0;
    state.mip_linear = mip_linear ? 1 : 0;
    return state;
}

// Impl: recording and flushing.

void D3d12Backend::Impl::BeginCommands() {
    // Reopening is safe only because Flush waits until the GPU is idle. Resetting an allocator
    // whose commands are still executing is invalid. The list starts with no pipeline state bound.
    if (list_open) return;
    ThrowIfFailed12(allocator->Reset(), "DX12 allocator reset");
    ThrowIfFailed12(list->Reset(allocator.Get(), nullptr), "DX12 list reset");
    list_open = true;
}

void D3d12Backend::Impl::Reserve(std::uint64_t room) {
    // Besides room bytes of upload arena, each operation is given a headroom of 32 shader-visible
    // view slots and 8 sampler slots. For example, with 8 MB minus 10 KB of the arena already
    // used, a request of kOperationRoom12 (64 KB) flushes first. After a flush every counter is
    // zero, so the operation then fits.
    if (arena_used + room > kArenaBytes12 || view_slots_used + 32 > kShaderViewSlots12 ||
        sampler_slots_used + 8 > kSamplerSlots12) {
        Flush();
    }
    BeginCommands();
}

void D3d12Backend::Impl::Flush() {
    // With nothing recorded since the last flush there is nothing to submit, and no fence is
    // signalled.
    if (!list_open) return;
    ThrowIfFailed12(list->Close(), "DX12 list close");
    ID3D12CommandList* lists[] = {list.Get()};
    device->queue->ExecuteCommandLists(1, lists);
    // The list is marked closed before waiting, so even if the wait throws, the next BeginCommands
    // resets it rather than recording into a closed list.
    list_open = false;
    device->SignalAndWait();
    if (DebugRequested()) CheckInfoQueue(*device->device.Get());
    // The objects and textures that the submitted commands used are released only once the GPU is
    // idle, never while it might still read them.
    keep_alive.clear();
    keep_alive_textures.clear();
    view_slots_used = 0;
    sampler_slots_used = 0;
    arena_used = 0;
    // Cached sampler sets point into the sampler heap, which the next batch refills from slot 0,
    // so the cache is invalid after a flush.
    sampler_sets.clear();
}

D3D12_GPU_VIRTUAL_ADDRESS D3d12Backend::Impl::PushUpload(const void* data, std::uint64_t size) {
    // Rounds up to the 256-byte alignment that D3D12 requires of constant-buffer addresses: 100
    // becomes 256, 256 stays 256, and 257 becomes 512. A size of 0 takes no space and returns the
    // current address.
    const std::uint64_t rounded = (size + 255u) & ~std::uint64_t{255u};
    // Overflow throws instead of flushing, because a flush here would drop addresses already
    // recorded in the open batch. Callers reserve room first.
    if (arena_used + rounded > kArenaBytes12) Fail12("DX12 upload batch overflow");
    if (size > 0) std::memcpy(arena_cpu + arena_used, data, static_cast<std::size_t>(size));
    const D3D12_GPU_VIRTUAL_ADDRESS address = arena->GetGPUVirtualAddress() + arena_used;
    arena_used += rounded;
    return address;
}

ComPtr<ID3D12Resource> D3d12Backend::Impl::CreateBuffer(std::uint64_t size, D3D12_HEAP_TYPE heap_type) {
    const D3D12_HEAP_PROPERTIES heap = HeapOf(heap_type);
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // D3D12 requires readback buffers to start in COPY_DEST and upload buffers in GENERIC_READ.
    // Every other heap type here also starts in GENERIC_READ.
    const D3D12_RESOURCE_STATES state =
        heap_type == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_GENERIC_READ;
    ComPtr<ID3D12Resource> buffer;
    ThrowIfFailed12(device->device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                            IID_PPV_ARGS(&buffer)),
                    "DX12 buffer");
    return buffer;
}

ComPtr<ID3D12DescriptorHeap> D3d12Backend::Impl::CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE type,
                                                                      std::uint32_t count, bool shader_visible) {
    // The step text names the heap's numeric type and count, so a failure shows which of the five
    // heaps could not be made.
    char step[100];
    std::snprintf(step, sizeof step, "DX12 descriptor heap type %u count %u", static_cast<unsigned>(type),
                  static_cast<unsigned>(count));
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = count;
    desc.Flags = shader_visible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    ComPtr<ID3D12DescriptorHeap> heap;
    ThrowIfFailed12(device->device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)), step);
    return heap;
}

TextureRef12 D3d12Backend::Impl::CreateTextureResource(const D3D12_RESOURCE_DESC& desc,
                                                       D3D12_RESOURCE_STATES initial, bool cube, bool array) {
    auto texture = std::make_shared<Texture12>();
    texture->format = desc.Format;
    texture->width = static_cast<std::uint32_t>(desc.Width);
    texture->height = desc.Height;
    texture->mip_levels = desc.MipLevels;
    texture->array_size = desc.DepthOrArraySize;
    texture->state = initial;

    // The optimised clear value matches what clears use: depth 1.0 as D32_FLOAT for depth targets,
    // and opaque black (alpha 1, other channels 0) in the resource's own format for colour
    // targets. Textures that are neither get none.
    D3D12_CLEAR_VALUE clear{};
    const D3D12_CLEAR_VALUE* clear_value = nullptr;
    if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) != 0) {
        clear.Format = DXGI_FORMAT_D32_FLOAT;
        clear.DepthStencil.Depth = 1.0f;
        clear_value = &clear;
    } else if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0) {
        clear.Format = desc.Format;
        clear.Color[3] = 1.0f;
        clear_value = &clear;
    }
    const D3D12_HEAP_PROPERTIES heap = HeapOf(D3D12_HEAP_TYPE_DEFAULT);
    ThrowIfFailed12(device->device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, initial, clear_value,
                                                            IID_PPV_ARGS(&texture->resource)),
                    "DX12 texture");

    // The slot is taken only after the resource exists, so a failed creation uses no descriptor.
    // Setting owner straight after makes the destructor return the slot.
    texture->slot = cpu_views->Take();
    texture->owner = cpu_views;
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    // A typeless depth resource cannot be viewed as such; reading it as R32_FLOAT lets shaders
    // sample the depth values.
    view.Format = desc.Format == DXGI_FORMAT_R32_TYPELESS ? DXGI_FORMAT_R32_FLOAT : desc.Format;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // A cube view takes precedence. Otherwise the array flag forces an array view even for a
    // single layer, and a texture with more than one layer always gets one.
    if (cube) {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        view.TextureCube.MipLevels = desc.MipLevels;
    } else if (desc.DepthOrArraySize > 1 || array) {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        view.Texture2DArray.MipLevels = desc.MipLevels;
        view.Texture2DArray.ArraySize = desc.DepthOrArraySize;
    } else {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MipLevels = desc.MipLevels;
    }
    device->device->CreateShaderResourceView(texture->resource.Get(), &view, cpu_views->Handle(texture->slot));
    return texture;
}

TextureRef12 D3d12Backend::Impl::CreateTextureFromLevels(std::uint32_t width, std::uint32_t height,
                                                         DXGI_FORMAT format,
                                                         const std::vector<Subresource12>& subresources,
                                                         std::uint32_t mips, std::uint32_t array_size, bool cube) {
    // Subresources follow D3D12's order, index = mip + slice × mips, so their count must be
    // exactly mips × array_size. For example, a cube with 6 faces and 3 mips needs 18 entries.
    if (width < 1 || width > kMaxTargetSide || height < 1 || height > kMaxTargetSide || mips < 1 ||
        subresources.size() != std::size_t{mips} * array_size) {
        Fail12("Invalid DX12 image dimensions");
    }
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = static_cast<UINT16>(array_size);
    desc.MipLevels = static_cast<UINT16>(mips);
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    TextureRef12 texture = CreateTextureResource(desc, D3D12_RESOURCE_STATE_COPY_DEST, cube, false);

    const UINT count = static_cast<UINT>(subresources.size());
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(count);
    std::vector<UINT> rows(count);
    std::vector<UINT64> row_sizes(count);
    UINT64 total = 0;
    const D3D12_RESOURCE_DESC actual = texture->resource->GetDesc();
    // The footprints come from the description the device actually built. Each row pitch there is
    // padded to the copy alignment, which can differ from the caller's row_pitch.
    device->device->GetCopyableFootprints(&actual, 0, count, 0, layouts.data(), rows.data(), row_sizes.data(), &total);

    ComPtr<ID3D12Resource> upload = CreateBuffer(total, D3D12_HEAP_TYPE_UPLOAD);
    void* mapped = nullptr;
    const D3D12_RANGE nothing{0, 0};
    // The empty read range declares that the CPU will not read the mapped memory.
    ThrowIfFailed12(upload->Map(0, &nothing, &mapped), "DX12 texture upload map");
    for (UINT i = 0; i < count; ++i) {
        const auto* source = static_cast<const std::uint8_t*>(subresources[i].data);
        auto* destination = static_cast<std::uint8_t*>(mapped) + layouts[i].Offset;
        // Rows are copied one by one, row_sizes[i] unpadded bytes each, from the caller's pitch
        // into the footprint's pitch.
        for (UINT row = 0; row < rows[i]; ++row) {
            std::memcpy(destination + std::uint64_t{row} * layouts[i].Footprint.RowPitch,
                        source + std::uint64_t{row} * subresources[i].row_pitch, static_cast<std::size_t>(row_sizes[i]));
        }
    }
    upload->Unmap(0, nullptr);

    // The copies only take place when the batch is flushed. They use their own upload buffer, not
    // the arena, so their size is not bounded by the 8 MB arena. Keep holds that buffer until the
    // flush.
    BeginCommands();
    Keep(upload.Get());
    for (UINT i = 0; i < count; ++i) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = texture->resource.Get();
        to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        to.SubresourceIndex = i;
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = upload.Get();
        from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        from.PlacedFootprint = layouts[i];
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    Transition(texture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    return texture;
}

void D3d12Backend::Impl::Transition(const TextureRef12& texture, D3D12_RESOURCE_STATES wanted) {
    // A null texture is allowed and does nothing.
    if (!texture) return;
    BeginCommands();
    // Held for every call, even when no barrier is needed, so that every texture the batch touches
    // lives until the flush.
    keep_alive_textures.push_back(texture);
    // A transition is skipped when the current state already contains every bit wanted, as a
    // combined read state does for one of its read states. COMMON, and PRESENT, which shares its
    // value, is zero and would pass that bit test from any state, hence the wanted != 0 guard.
    // State is tracked for the whole resource, not per subresource.
    if (texture->state == wanted || (wanted != 0 && (texture->state & wanted) == wanted)) return;
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = texture->resource.Get();
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = texture->state;
    barrier.Transition.StateAfter = wanted;
    list->ResourceBarrier(1, &barrier);
    texture->state = wanted;
}

void D3d12Backend::Impl::BindTargets(const TextureRef12& color_target, const TextureRef12& depth_target,
                                     std::uint32_t rtv_slot) {
    // A render-target view is written into rtv_slot on every bind. The single DSV slot 0 is
    // rewritten likewise. OMSetRenderTargets reads the descriptors when it is recorded, so the
    // slots can be rewritten later in the same batch.
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_heap->GetCPUDescriptorHandleForHeapStart();
    rtv.ptr += static_cast<SIZE_T>(rtv_slot) * rtv_increment;
    const D3D12_CPU_DESCRIPTOR_HANDLE dsv = dsv_heap->GetCPUDescriptorHandleForHeapStart();
    if (color_target) {
        Transition(color_target, D3D12_RESOURCE_STATE_RENDER_TARGET);
        device->device->CreateRenderTargetView(color_target->resource.Get(), nullptr, rtv);
    }
    if (depth_target) {
        Transition(depth_target, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        D3D12_DEPTH_STENCIL_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_D32_FLOAT;
        view.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
        device->device->CreateDepthStencilView(depth_target->resource.Get(), &view, dsv);
    }
    list->OMSetRenderTargets(color_target ? 1 : 0, color_target ? &rtv : nullptr, FALSE,
                             depth_target ? &dsv : nullptr);
    // A custom viewport replaces the full-target one, whatever the target's size.
    if (custom_viewport) {
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        return;
    }
    // The colour target sets the size when present, else the depth target; one of the two must be
    // given.
    const Texture12& sized = color_target ? *color_target : *depth_target;
    const D3D12_VIEWPORT whole{0.0f, 0.0f, static_cast<float>(sized.width), static_cast<float>(sized.height), 0.0f,
                               1.0f};
    const D3D12_RECT rect{0, 0, static_cast<LONG>(sized.width), static_cast<LONG>(sized.height)};
    list->RSSetViewports(1, &whole);
    list->RSSetScissorRects(1, &rect);
}

TextureRef12 D3d12Backend::Impl::MakeColorTarget(std::uint32_t width, std::uint32_t height) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // New colour targets start in RENDER_TARGET, ready to be drawn to without a barrier.
    return CreateTextureResource(desc, D3D12_RESOURCE_STATE_RENDER_TARGET, false, false);
}

void D3d12Backend::Impl::CreateTargets(std::uint32_t width, std::uint32_t height) {
    // The sizes are checked before any flush, so a refused size changes nothing.
    if (width < 1 || width > kMaxTargetSide || height < 1 || height > kMaxTargetSide) {
        Fail12("Invalid DX12 target dimensions");
    }
    Flush();
    TextureRef12 new_color = MakeColorTarget(width, height);
    // Retained is remade only while frame retention keeps one.
    TextureRef12 new_retained = retained ? MakeColorTarget(width, height) : nullptr;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    // The depth target is typeless R32, so the same memory can be bound as a D32_FLOAT depth view
    // and sampled as R32_FLOAT.
    desc.Format = DXGI_FORMAT_R32_TYPELESS;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    TextureRef12 new_depth = CreateTextureResource(desc, D3D12_RESOURCE_STATE_DEPTH_WRITE, false, false);
    // All three new targets exist before any old one is replaced, so a creation failure leaves the
    // old targets and sizes untouched.
    color = std::move(new_color);
    retained = std::move(new_retained);
    depth = std::move(new_depth);
    target_width = width;
    target_height = height;
}

void D3d12Backend::Impl::ClearDepth(float value) {
    // Binding depth alone rewrites DSV slot 0, which the clear then uses.
    Reserve(kOperationRoom12);
    BindTargets(nullptr, depth, 0);
    list->ClearDepthStencilView(dsv_heap->GetCPUDescriptorHandleForHeapStart(), D3D12_CLEAR_FLAG_DEPTH, value, 0, 0,
                                nullptr);
}

// The backend object.

D3d12Backend::D3d12Backend() : impl_(std::make_unique<Impl>()) {}

D3d12Backend::~D3d12Backend() {
    // A destructor cannot throw, so RunGuarded keeps any failure in last_error. The second
    // SignalAndWait also waits for work that compatible backends have submitted to the shared
    // queue.
    Impl& self = *impl_;
    if (self.device && self.list) {
        self.RunGuarded([&] {
            self.Flush();
            self.device->SignalAndWait();
        });
    }
    // The arena stays mapped for the backend's whole life and is unmapped only here.
    if (self.arena && self.arena_cpu != nullptr) self.arena->Unmap(0, nullptr);
    // Members go in reverse order of declaration, the device record last.
}

bool D3d12Backend::Initialize(std::uint32_t width, std::uint32_t height, bool warp, D3d12Backend* share_with) {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        // A sharing backend reuses the device, queue, fence and event. Its warp flag then has no
        // effect.
        if (share_with != nullptr && share_with->impl_->device) {
            self.device = share_with->impl_->device;
        } else {
            // The debug layer must be enabled before any device is created, or it does not apply
            // to it.
            if (DebugRequested()) {
                ComPtr<ID3D12Debug> debug;
                ThrowIfFailed12(D3D12GetDebugInterface(IID_PPV_ARGS(&debug)), "DX12 debug layer");
                debug->EnableDebugLayer();
            }
            auto record = std::make_shared<Device12>();
            ComPtr<IDXGIFactory4> factory;
            ThrowIfFailed12(CreateDXGIFactory1(IID_PPV_ARGS(&factory)), "DX12 factory");
            if (warp) {
                ComPtr<IDXGIAdapter> adapter;
                ThrowIfFailed12(factory->EnumWarpAdapter(IID_PPV_ARGS(&adapter)), "DX12 WARP adapter");
                ThrowIfFailed12(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&record->device)),
                                "DX12 WARP device");
            } else {
                // Adapters are tried in enumeration order, skipping software adapters and any
                // whose description fails. The first that makes a feature level 11_0 device is
                // used.
                for (UINT index = 0;; ++index) {
                    ComPtr<IDXGIAdapter1> adapter;
                    if (factory->EnumAdapters1(index, &adapter) == DXGI_ERROR_NOT_FOUND) break;
                    DXGI_ADAPTER_DESC1 desc{};
                    if (FAILED(adapter->GetDesc1(&desc)) || (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0) continue;
                    if (SUCCEEDED(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0,
                                                    IID_PPV_ARGS(&record->device)))) {
                        break;
                    }
                }
                if (!record->device) Fail12("No native DX12 adapter; select DX11");
            }
            D3D12_COMMAND_QUEUE_DESC queue{};
            queue.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
            ThrowIfFailed12(record->device->CreateCommandQueue(&queue, IID_PPV_ARGS(&record->queue)), "DX12 queue");
            ThrowIfFailed12(record->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&record->fence)),
                            "DX12 fence");
            // The event auto-resets, so each wait in SignalAndWait re-arms it.
            record->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (record->event == nullptr) Fail12("DX12 fence event creation");
            // The record is installed only after the queue, fence and event all exist; on a
            // failure the partial record is destroyed.
            self.device = std::move(record);
        }
        ID3D12Device& device = *self.device->device.Get();
        ThrowIfFailed12(device.CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&self.allocator)),
                        "DX12 allocator");
        // A new command list is created open, which the line after records.
        ThrowIfFailed12(device.CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, self.allocator.Get(), nullptr,
                                                 IID_PPV_ARGS(&self.list)),
                        "DX12 command list");
        self.list_open = true;

        auto views = std::make_shared<CpuDescriptors>();
        // Reserving the full slot count means Texture12 destructors returning slots never
        // reallocate the free list.
        views->free_slots.reserve(kCpuViewSlots12);
        // The CPU heap is held through a shared pointer, so textures kept elsewhere can still
        // return their slots after this backend is gone.
        views->heap = self.CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kCpuViewSlots12, false);
        views->increment = device.GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        self.cpu_views = std::move(views);
        self.view_heap = self.CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kShaderViewSlots12, true);
        self.sampler_heap = self.CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kSamplerSlots12, true);
        self.rtv_heap = self.CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4, false);
        self.dsv_heap = self.CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1, false);
        self.view_increment = device.GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        self.sampler_increment = device.GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        self.rtv_increment = device.GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);

        // The arena is mapped once, with an empty read range, and PushUpload writes into it
        // directly.
        self.arena = self.CreateBuffer(kArenaBytes12, D3D12_HEAP_TYPE_UPLOAD);
        const D3D12_RANGE nothing{0, 0};
        void* mapped = nullptr;
        ThrowIfFailed12(self.arena->Map(0, &nothing, &mapped), "DX12 upload arena");
        self.arena_cpu = static_cast<std::uint8_t*>(mapped);

        self.CreateRootSignature();
        self.CompileMainPrograms();

        // The target starts at the logical size. CreateTargets flushes the list that is still
        // open.
        self.logical_width = width;
        self.logical_height = height;
        self.CreateTargets(width, height);
        // Key 0 becomes a 1×1 white texture. CreateTexture reports through last_error, so its text
        // is rethrown for RunGuarded.
        if (!CreateTexture(0, {ImageLevel{1, 1, {0xFFFFFFFFu}}})) throw std::runtime_error(self.last_error.Text());
        // Opaque black colour and a depth of 1, submitted at once, so the first frame starts from
        // defined contents.
        Clear(0xFF000000u, 1.0f, true, true);
        self.Flush();
    });
}

std::unique_ptr<Backend> D3d12Backend::CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) {
    auto backend = std::make_unique<D3d12Backend>();
    // Failure throws with the new backend's error instead of returning an empty pointer.
    if (!backend->Initialize(logical_width, logical_height, false, this)) {
        throw std::runtime_error(backend->LastError());
    }
    return backend;
}

ID3D12CommandQueue* D3d12Backend::CommandQueue() const {
    return impl_->device ? impl_->device->queue.Get() : nullptr;
}

bool D3d12Backend::WaitForGpu() {
    Impl& self = *impl_;
    return self.RunGuarded([&] {
        // Before initialisation this is a no-op that reports success.
        if (!self.Ready()) return;
        self.Flush();
        // Runs even when Flush had nothing to submit, so it also waits for work that other
        // backends sharing the queue have submitted.
        self.device->SignalAndWait();
    });
}

const char* D3d12Backend::LastError() const {
    return impl_->last_error.Text();
}
std::uint32_t D3d12Backend::TargetWidth() const {
    return impl_->target_width;
}
std::uint32_t D3d12Backend::TargetHeight() const {
    return impl_->target_height;
}
std::uint32_t D3d12Backend::LogicalWidth() const {
    return impl_->logical_width;
}
std::uint32_t D3d12Backend::LogicalHeight() const {
    return impl_->logical_height;
}

namespace {

BackendStart MakeD3d12Backend(const BackendRequest& request) {
    auto backend = std::make_unique<D3d12Backend>();
    // The backend is returned even when initialisation failed, with the flag, so the caller can
    // still read its LastError.
    const bool initialized = backend->Initialize(request.logical_width, request.logical_height, request.warp, nullptr);
    return {std::move(backend), initialized};
}

}  // namespace

void RegisterD3d12Backend() {
    RegisterBackendMaker(BackendKind::D3d12Native, MakeD3d12Backend);
}

}  // namespace ge::renderer
