/*
 * Implements the frame profiler's GPU interface for one Direct3D 11 device. Queries are kept in
 * fixed slots: index 0 of a slot is a disjoint query that brackets the frame with Begin and End,
 * and the other indices are timestamps written with End alone. Results are read through ReadQuery,
 * which maps GetData's result to ready, not ready or failed without forcing a flush. Adapter facts
 * come from DXGI: the device's own adapter, every adapter its factory enumerates, and video memory
 * figures where the adapter supports IDXGIAdapter3.
 */
#include "renderer/d3d11/d3d11_profile_gpu.h"

#include <d3d11.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <array>
#include <string>

#include "base/utf.h"
#include "base/windows_win32.h"

namespace ge::renderer {
namespace {

using Microsoft::WRL::ComPtr;
using quarrix::client::kGpuQuerySlots;
using quarrix::client::ProfileGpu;

// Adapter names longer than this many UTF-8 bytes are cut to it.
constexpr std::size_t kMaxAdapterNameBytes = 511;

ProfileGpu::Adapter DescribeAdapter(const DXGI_ADAPTER_DESC1& desc) {
    std::u16string wide;
    // Description is a fixed array of 128 WCHARs, so the loop stops at the first NUL or at the
    // array's end, whichever comes first.
    for (const WCHAR* c = desc.Description; c < desc.Description + 128 && *c != 0; ++c) {
        wide += static_cast<char16_t>(*c);
    }
    ProfileGpu::Adapter adapter;
    adapter.name = quarrix::Utf16ToUtf8Lossy(wide);
    if (adapter.name.size() > kMaxAdapterNameBytes) adapter.name.resize(kMaxAdapterNameBytes);
    adapter.vendor_id = desc.VendorId;
    adapter.device_id = desc.DeviceId;
    adapter.luid_high = desc.AdapterLuid.HighPart;
    adapter.luid_low = desc.AdapterLuid.LowPart;
    adapter.dedicated_bytes = desc.DedicatedVideoMemory;
    adapter.shared_bytes = desc.SharedSystemMemory;
    adapter.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    return adapter;
}

ProfileGpu::ReadResult ReadQuery(ID3D11DeviceContext* context, ID3D11Query* query, void* data, UINT size) {
    if (query == nullptr) return ProfileGpu::ReadResult::kFailed;
    // DONOTFLUSH means a read never submits pending commands, so a query whose End has not reached
    // the GPU yet simply reports not ready. S_FALSE means not ready; any other failure code, such
    // as a removed device, counts as failed.
    const HRESULT hr = context->GetData(query, data, size, D3D11_ASYNC_GETDATA_DONOTFLUSH);
    if (hr == S_OK) return ProfileGpu::ReadResult::kReady;
    if (hr == S_FALSE) return ProfileGpu::ReadResult::kNotReady;
    return ProfileGpu::ReadResult::kFailed;
}

class ProfileGpuD3D11 final : public ProfileGpu {
public:
    // device_ is a raw pointer with no reference of its own, so the device must outlive this
    // object. The context and the adapters are held through ComPtr.
    explicit ProfileGpuD3D11(ID3D11Device* device) : device_(device) {
        device_->GetImmediateContext(context_.GetAddressOf());
        ComPtr<IDXGIDevice> dxgi;
        ComPtr<IDXGIAdapter> adapter;
        // If any step fails, adapter_ stays null, and then DeviceAdapter and Adapters return
        // nothing.
        if (SUCCEEDED(device_->QueryInterface(IID_PPV_ARGS(dxgi.GetAddressOf()))) &&
            SUCCEEDED(dxgi->GetAdapter(adapter.GetAddressOf()))) {
            adapter.As(&adapter_);
        }
        // adapter3_ stays null on adapters without the DXGI 1.4 interface, and HasMemoryQuery then
        // reports false.
        if (adapter_ != nullptr) adapter_.As(&adapter3_);
    }

    const void* Identity() const override { return device_; }

    bool CreateQuery(std::size_t slot, std::size_t query) override {
        D3D11_QUERY_DESC desc{};
        // Index 0 of each slot is the disjoint query; every other index is a timestamp.
        desc.Query = query == 0 ? D3D11_QUERY_TIMESTAMP_DISJOINT : D3D11_QUERY_TIMESTAMP;
        return SUCCEEDED(device_->CreateQuery(&desc, queries_[slot][query].ReleaseAndGetAddressOf()));
    }
    void BeginDisjoint(std::size_t slot) override { context_->Begin(queries_[slot][0].Get()); }
    void EndDisjoint(std::size_t slot) override { context_->End(queries_[slot][0].Get()); }
    // A timestamp query has no Begin; End alone records the time.
    void WriteTimestamp(std::size_t slot, std::size_t query) override { context_->End(queries_[slot][query].Get()); }

    ReadResult ReadDisjoint(std::size_t slot, std::uint64_t& frequency, bool& disjoint) override {
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT data{};
        const ReadResult result = ReadQuery(context_.Get(), queries_[slot][0].Get(), &data, sizeof data);
        // Both outputs are written whatever the result. On a not-ready or failed read they keep
        // the zeroed defaults, so callers should trust them only on kReady.
        frequency = data.Frequency;
        disjoint = data.Disjoint != FALSE;
        return result;
    }
    ReadResult ReadTimestamp(std::size_t slot, std::size_t query, std::uint64_t& ticks) override {
        UINT64 value = 0;
        const ReadResult result = ReadQuery(context_.Get(), queries_[slot][query].Get(), &value, sizeof value);
        ticks = value;
        return result;
    }

    std::optional<Adapter> DeviceAdapter() override {
        DXGI_ADAPTER_DESC1 desc{};
        if (adapter_ == nullptr || FAILED(adapter_->GetDesc1(&desc))) return std::nullopt;
        return DescribeAdapter(desc);
    }
    std::vector<std::optional<Adapter>> Adapters() override {
        std::vector<std::optional<Adapter>> adapters;
        ComPtr<IDXGIFactory1> factory;
        if (adapter_ == nullptr || FAILED(adapter_->GetParent(IID_PPV_ARGS(factory.GetAddressOf())))) return adapters;
        ComPtr<IDXGIAdapter1> each;
        // EnumAdapters1 fails once the index passes the last adapter, which ends the loop. An
        // adapter whose description cannot be read still gets an empty entry, so positions in the
        // result match enumeration indices.
        for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, each.ReleaseAndGetAddressOf())); ++i) {
            DXGI_ADAPTER_DESC1 desc{};
            if (SUCCEEDED(each->GetDesc1(&desc))) {
                adapters.push_back(DescribeAdapter(desc));
            } else {
                adapters.push_back(std::nullopt);
            }
        }
        return adapters;
    }
    bool HasMemoryQuery() override { return adapter3_ != nullptr; }
    std::optional<Memory> QueryMemory(bool local) override {
        DXGI_QUERY_VIDEO_MEMORY_INFO info{};
        const DXGI_MEMORY_SEGMENT_GROUP group =
            local ? DXGI_MEMORY_SEGMENT_GROUP_LOCAL : DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL;
        // Node 0 is queried. Local is the adapter's own memory and non-local is system memory it
        // can reach.
        if (adapter3_ == nullptr || FAILED(adapter3_->QueryVideoMemoryInfo(0, group, &info))) return std::nullopt;
        return Memory{info.CurrentUsage, info.Budget};
    }

private:
    ID3D11Device* device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<IDXGIAdapter1> adapter_;
    ComPtr<IDXGIAdapter3> adapter3_;
    std::array<std::array<ComPtr<ID3D11Query>, kQueriesPerSlot>, kGpuQuerySlots> queries_;
};

}  // namespace

std::unique_ptr<quarrix::client::ProfileGpu> CreateProfileGpuD3D11(ID3D11Device* device) {
    if (device == nullptr) return nullptr;
    return std::make_unique<ProfileGpuD3D11>(device);
}

}  // namespace ge::renderer
