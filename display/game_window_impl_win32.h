#pragma once
// The state of a GameWindow on Windows, shared by the window's sources:
// game_window_win32.cpp (creation, messages, presentation, cursor) and
// game_window_display_win32.cpp (display list and mode switches).

#include "base/windows_win32.h"

#include <d3d11.h>
#include <d3d11on12.h>
#include <d3d12.h>
#include <dxgi1_5.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/check_hresult_win32.h"
#include "display/display_modes.h"
#include "display/game_window.h"
#include "display/joystick.h"
#include "display/window_messages.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d12/d3d12_backend.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace quarrix::client {

// The DXGI side of one entry of the display list.
struct DisplayOutput {
    Microsoft::WRL::ComPtr<IDXGIOutput> output;
    DXGI_OUTPUT_DESC description{};  // read again before each use
    DXGI_RATIONAL refresh_rate{};
};

// The refresh rate of the display with that GDI device name from the
// system's display configuration; else hz / 1, or 0 / 0 below 2 Hz.
DXGI_RATIONAL QueryRefreshRate(const std::wstring& deviceName, std::uint32_t hz);

struct GameWindow::Impl {
    template <class T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    HWND window = nullptr;
    ge::renderer::Backend* backend = nullptr;
    ge::renderer::D3d9Backend* d3d9 = nullptr;
    ge::renderer::D3d11Backend* d3d11 = nullptr;
    ge::renderer::D3d12Backend* d3d12 = nullptr;
    ComPtr<IDXGIFactory> factory;
    // Direct3D 11 presentation: the swap chain and, on 11-on-12, its
    // IDXGISwapChain3 view, the interop device, the wrapped back buffers and
    // the fence that a resize waits on.
    ComPtr<IDXGISwapChain> swap_chain;
    ComPtr<IDXGISwapChain3> swap_chain3;
    ComPtr<ID3D11On12Device> on12;
    std::vector<ComPtr<ID3D11Texture2D>> wrapped;
    ComPtr<ID3D12Fence> resize_fence;
    UINT64 fence_value = 0;
    UINT swap_flags = 0;
    DXGI_SWAP_EFFECT swap_effect = DXGI_SWAP_EFFECT_DISCARD;
    bool flip_model = false;
    bool runs_on_12 = false;
    ComPtr<ID3D11DeviceContext> immediate;
    std::vector<PlatformInput> events;
    WindowFlags flags;
    WINDOWPLACEMENT saved_placement{};
    std::uint32_t saved_client_width = 0;
    std::uint32_t saved_client_height = 0;
    DisplaySetting setting;
    std::vector<DisplayInfo> displays;
    std::vector<DisplayOutput> outputs;  // parallel to displays
    std::string display_error;
    // Made with the window (none when hidden); DirectInput itself is made on
    // the first search.
    std::unique_ptr<JoystickPoller> joystick;

    void ConfineCursor(bool want) {
        const bool confine = want && flags.focused && window != nullptr;
        if (confine == flags.cursor_confined) return;
        if (confine) {
            RECT client{};
            GetClientRect(window, &client);
            MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
            ClipCursor(&client);
            ShowCursor(FALSE);
        } else {
            ClipCursor(nullptr);
            ShowCursor(TRUE);
        }
        flags.cursor_confined = confine;
    }

    // A swap chain of the backend's target size on target (a device or a
    // command queue): with try_flip and a factory that has
    // CreateSwapChainForHwnd the flip model (FLIP_DISCARD, else
    // FLIP_SEQUENTIAL, with the tearing flag where the factory offers it),
    // else the legacy chain with legacy_effect.
    void CreateSwapChain(IUnknown* target, bool try_flip, DXGI_SWAP_EFFECT legacy_effect) {
        const auto width = static_cast<UINT>(backend->TargetWidth());
        const auto height = static_cast<UINT>(backend->TargetHeight());
        swap_flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

        ComPtr<IDXGIFactory2> factory2;
        if (try_flip && SUCCEEDED(factory.As(&factory2))) {
            ComPtr<IDXGIFactory5> factory5;
            BOOL tearing = FALSE;
            if (SUCCEEDED(factory.As(&factory5)) &&
                SUCCEEDED(
                    factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing)) &&
                tearing) {
                swap_flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
            }
            DXGI_SWAP_CHAIN_DESC1 desc{};
            desc.Width = width;
            desc.Height = height;
            desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.Stereo = FALSE;
            desc.SampleDesc = {1, 0};
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = 2;
            desc.Scaling = DXGI_SCALING_STRETCH;
            desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
            desc.Flags = swap_flags;
            for (const DXGI_SWAP_EFFECT effect : {DXGI_SWAP_EFFECT_FLIP_DISCARD, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL}) {
                desc.SwapEffect = effect;
                ComPtr<IDXGISwapChain1> chain;
                if (FAILED(factory2->CreateSwapChainForHwnd(target, window, &desc, nullptr, nullptr, &chain))) {
                    continue;
                }
                CheckHResult(chain.As(&swap_chain), "Flip swap chain");
                swap_effect = effect;
                flip_model = true;
                break;
            }
        }
        if (!swap_chain) {
            swap_flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
            DXGI_SWAP_CHAIN_DESC desc{};
            desc.BufferDesc.Width = width;
            desc.BufferDesc.Height = height;
            desc.BufferDesc.RefreshRate = {0, 0};
            desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
            desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
            desc.SampleDesc = {1, 0};
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = 2;
            desc.OutputWindow = window;
            desc.Windowed = TRUE;
            desc.SwapEffect = legacy_effect;
            desc.Flags = swap_flags;
            CheckHResult(factory->CreateSwapChain(target, &desc, &swap_chain), "Swap chain creation");
            swap_effect = desc.SwapEffect;
            flip_model = legacy_effect != DXGI_SWAP_EFFECT_DISCARD;
        }
    }

    // Native Direct3D 12: a factory of its own and a chain on the backend's
    // queue, always tried in the flip model.
    void CreateD3d12SwapChain() {
        ComPtr<IDXGIFactory1> factory1;
        CheckHResult(CreateDXGIFactory1(IID_PPV_ARGS(&factory1)), "Native DX12 DXGI factory");
        factory = factory1;
        ID3D12CommandQueue* queue = d3d12->CommandQueue();
        if (queue == nullptr) throw std::runtime_error("DX12 presentation requires its command queue");
        CreateSwapChain(queue, true, DXGI_SWAP_EFFECT_FLIP_DISCARD);
    }

    // The native Direct3D 12 frame: the backend blits its target scaled by
    // the brightness into the current back buffer and flushes; then Present.
    bool PresentD3d12(bool vsync, float brightness) {
        ComPtr<IDXGISwapChain3> chain3;
        CheckHResult(swap_chain.As(&chain3), "Native DX12 swap chain");
        ComPtr<ID3D12Resource> buffer;
        CheckHResult(chain3->GetBuffer(chain3->GetCurrentBackBufferIndex(), IID_PPV_ARGS(&buffer)),
                     "Native DX12 back buffer");
        if (!d3d12->PresentTo(buffer.Get(), brightness)) throw std::runtime_error(d3d12->LastError());
        BOOL fullscreen = FALSE;
        CheckHResult(swap_chain->GetFullscreenState(&fullscreen, nullptr), "Native DX12 fullscreen state");
        const UINT present_flags =
            !vsync && !fullscreen && (swap_flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0 ? DXGI_PRESENT_ALLOW_TEARING
                                                                                           : 0;
        const HRESULT result = swap_chain->Present(vsync ? 1 : 0, present_flags);
        CheckHResult(result, "Native DX12 present");
        return result == S_OK;
    }

    // The DXGI factory of the device's adapter and a swap chain of the
    // backend's target size: flip model (FLIP_DISCARD, else FLIP_SEQUENTIAL)
    // when the factory has CreateSwapChainForHwnd, else the legacy chain.
    // legacy asks plain Direct3D 11 for the legacy chain; the kinds on
    // Direct3D 12 ignore it.
    void CreateD3d11SwapChain(bool legacy) {
        ID3D11Device* device = d3d11->Device();
        ComPtr<IDXGIDevice> dxgi_device;
        CheckHResult(device->QueryInterface(IID_PPV_ARGS(&dxgi_device)), "DXGI device");
        ComPtr<IDXGIAdapter> adapter;
        CheckHResult(dxgi_device->GetAdapter(&adapter), "DXGI adapter");
        CheckHResult(adapter->GetParent(IID_PPV_ARGS(&factory)), "DXGI factory");
        runs_on_12 = SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(&on12)));
        device->GetImmediateContext(&immediate);

        IUnknown* target = device;
        if (runs_on_12) {
            target = d3d11->CommandQueue();
            if (target == nullptr) throw std::runtime_error("DX12 presentation requires its command queue");
        }
        CreateSwapChain(target, runs_on_12 || !legacy,
                        runs_on_12 ? DXGI_SWAP_EFFECT_FLIP_DISCARD : DXGI_SWAP_EFFECT_DISCARD);
        if (!runs_on_12 && flip_model) {
            ComPtr<IDXGIDevice1> device1;
            if (SUCCEEDED(dxgi_device.As(&device1))) {
                CheckHResult(device1->SetMaximumFrameLatency(1), "Presentation queue limit");
            }
        }
    }

    // The Direct3D 11 kinds' frame: the backend's target scaled by the
    // brightness into the back buffer, then DXGI's Present.
    bool PresentD3d11(bool vsync, float brightness) {
        ComPtr<ID3D11Texture2D> buffer;
        if (runs_on_12) {
            const UINT index = swap_chain3->GetCurrentBackBufferIndex();
            buffer = wrapped.at(index);
            ID3D11Resource* resource = buffer.Get();
            on12->AcquireWrappedResources(&resource, 1);
            const bool presented = d3d11->PresentTo(buffer.Get(), {brightness, brightness, brightness});
            on12->ReleaseWrappedResources(&resource, 1);
            if (!presented) throw std::runtime_error(d3d11->LastError());
        } else {
            CheckHResult(swap_chain->GetBuffer(0, IID_PPV_ARGS(&buffer)), "Swap chain buffer");
            if (!d3d11->PresentTo(buffer.Get(), {brightness, brightness, brightness})) {
                throw std::runtime_error(d3d11->LastError());
            }
        }
        UINT present_flags = 0;
        if (!vsync && (swap_flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0) {
            BOOL fullscreen = FALSE;
            CheckHResult(swap_chain->GetFullscreenState(&fullscreen, nullptr), "Read fullscreen state");
            if (!fullscreen) present_flags = DXGI_PRESENT_ALLOW_TEARING;
        }
        if (runs_on_12) immediate->Flush();
        const HRESULT result = swap_chain->Present(vsync ? 1 : 0, present_flags);
        CheckHResult(result, "Present");
        return result == S_OK;
    }

    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
        flags.windowed = setting.mode == 0;
        flags.exclusive_fullscreen = setting.mode == 2;
        RawMouseInput raw;
        const RawMouseInput* raw_read = nullptr;
        if (WantsRawInput(flags, message)) {
            RAWINPUT input{};
            UINT size = sizeof input;
            const UINT read =
                GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER));
            if (read != static_cast<UINT>(-1) && input.header.dwType == RIM_TYPEMOUSE) {
                raw.absolute = (input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0;
                raw.last_x = input.data.mouse.lLastX;
                raw.last_y = input.data.mouse.lLastY;
                raw.wheel = (input.data.mouse.usButtonFlags & RI_MOUSE_WHEEL) != 0;
                raw.wheel_delta = static_cast<std::int16_t>(input.data.mouse.usButtonData);
                raw_read = &raw;
            }
        }
        const WindowMessage routed{message, static_cast<std::uint64_t>(wparam), static_cast<std::int64_t>(lparam),
                                   static_cast<std::uint32_t>(GetMessageTime())};
        const MessageOutcome outcome = RouteWindowMessage(flags, routed, raw_read, events);

        if (outcome.release_cursor) ConfineCursor(false);
        if (outcome.post_quit) PostQuitMessage(0);
        if (outcome.move_to_suggested_rect) {
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (outcome.set_min_track_size) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            limits->ptMinTrackSize.x = 320;
            limits->ptMinTrackSize.y = 240;
        }
        if (outcome.cursor == CursorShape::Hidden) SetCursor(nullptr);
        if (outcome.cursor == CursorShape::Arrow) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (outcome.destroy_window) DestroyWindow(window);
        if (outcome.call_default) return DefWindowProcW(window, message, wparam, lparam);
        return outcome.result;
    }
};

}  // namespace quarrix::client
