// The joystick driver of the Windows build: DirectInput 8, created on first
// need, devices opened background and non-exclusive on the game window.
#define DIRECTINPUT_VERSION 0x0800
#include "base/windows_win32.h"

#include <dinput.h>
#include <wrl/client.h>

#include <map>

#include "display/joystick.h"
#include "display/joystick_driver_win32.h"

namespace quarrix::client {
namespace {

using Microsoft::WRL::ComPtr;

// These asserts tie the portable constants to DirectInput's own values, so results and callback
// answers pass through unchanged and the poller's comparisons match.
static_assert(kJoystickInputLost == DIERR_INPUTLOST && kJoystickNotAcquired == DIERR_NOTACQUIRED);
static_assert(kEnumStop == DIENUM_STOP && kEnumContinue == DIENUM_CONTINUE);
// DIJOYSTATE is the layout c_dfDIJoystick reads into, and its size is what ReadState passes to
// GetDeviceState.
static_assert(sizeof(DIJOYSTATE) == 80);

class DirectInputJoystickDriver final : public JoystickDriver {
public:
    explicit DirectInputJoystickDriver(HWND window) : window_(window) {}
    // Devices are released before the interface that made them.
    ~DirectInputJoystickDriver() override {
        devices_.clear();
        input_.Reset();
    }

    std::uint64_t TickCount() override { return GetTickCount64(); }

    JoystickResult CreateInterface() override {
        // An existing interface is kept, since ReleaseAndGetAddressOf would drop it before
        // creating another.
        if (input_) return DI_OK;
        return DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(input_.ReleaseAndGetAddressOf()), nullptr);
    }
    bool HasInterface() const override { return input_ != nullptr; }

    JoystickResult EnumerateDevices(const std::function<bool(const JoystickInstance&)>& found) override {
        // Until CreateInterface has succeeded there is nothing to enumerate with.
        if (!input_) return E_POINTER;
        // The callback's address travels as the context pointer and Found casts it back. The
        // const_cast only fits the void* parameter, since Found reads it as const. It stays valid
        // because enumeration finishes within this call.
        return input_->EnumDevices(DI8DEVCLASS_GAMECTRL, &DirectInputJoystickDriver::Found,
                                   const_cast<std::function<bool(const JoystickInstance&)>*>(&found),
                                   DIEDFL_ATTACHEDONLY);
    }

    JoystickResult CreateDevice(const JoystickInstance& instance, JoystickHandle& device) override {
        const auto* native = static_cast<const DIDEVICEINSTANCEW*>(instance.native);
        if (!input_ || native == nullptr) return E_POINTER;
        ComPtr<IDirectInputDevice8W> created;
        const HRESULT result = input_->CreateDevice(native->guidInstance, &created, nullptr);
        if (FAILED(result)) return result;
        // Handles come from a counter starting at 1, so 0 stays free to mean no device; the map
        // holds the device's COM reference until Release erases it.
        device = next_handle_++;
        devices_[device] = created;
        return result;
    }
    JoystickResult SetJoystickFormat(JoystickHandle device) override {
        return WithDevice(device, [](IDirectInputDevice8W& d) { return d.SetDataFormat(&c_dfDIJoystick); });
    }
    JoystickResult SetCooperation(JoystickHandle device) override {
        return WithDevice(device, [this](IDirectInputDevice8W& d) {
            return d.SetCooperativeLevel(window_, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
        });
    }
    JoystickResult SetAxisRange(JoystickHandle device, std::int32_t low, std::int32_t high) override {
        return WithDevice(device, [&](IDirectInputDevice8W& d) {
            DIPROPRANGE range{};
            // SetProperty reads the size fields to know which property structure it was given, and
            // DIPH_DEVICE applies the range to the whole device.
            range.diph.dwSize = sizeof range;
            range.diph.dwHeaderSize = sizeof range.diph;
            range.diph.dwHow = DIPH_DEVICE;
            range.lMin = low;
            range.lMax = high;
            return d.SetProperty(DIPROP_RANGE, &range.diph);
        });
    }
    JoystickResult SetDeadZone(JoystickHandle device, std::uint32_t deadZone) override {
        return SetWord(device, DIPROP_DEADZONE, deadZone);
    }
    JoystickResult SetSaturation(JoystickHandle device, std::uint32_t saturation) override {
        return SetWord(device, DIPROP_SATURATION, saturation);
    }
    JoystickResult AxisCount(JoystickHandle device, std::uint32_t& axes) override {
        return WithDevice(device, [&](IDirectInputDevice8W& d) {
            DIDEVCAPS caps{};
            caps.dwSize = sizeof caps;
            const HRESULT result = d.GetCapabilities(&caps);
            // axes is written only on success, so the poller's zero stays and the device is
            // rejected.
            if (SUCCEEDED(result)) axes = caps.dwAxes;
            return result;
        });
    }
    JoystickResult Poll(JoystickHandle device) override {
        return WithDevice(device, [](IDirectInputDevice8W& d) { return d.Poll(); });
    }
    JoystickResult Acquire(JoystickHandle device) override {
        return WithDevice(device, [](IDirectInputDevice8W& d) { return d.Acquire(); });
    }
    void Unacquire(JoystickHandle device) override {
        // The result is dropped because Unacquire reports nothing to the poller.
        WithDevice(device, [](IDirectInputDevice8W& d) { return d.Unacquire(); });
    }
    JoystickResult ReadState(JoystickHandle device, JoystickRawState& state) override {
        return WithDevice(device, [&](IDirectInputDevice8W& d) {
            DIJOYSTATE read{};
            const HRESULT result = d.GetDeviceState(sizeof read, &read);
            // On failure the caller's raw state is left untouched.
            if (SUCCEEDED(result)) {
                state.x = read.lX;
                state.y = read.lY;
                // Both sides hold 32 button bytes, copied one to one so bit 7 keeps its pressed
                // meaning.
                for (std::size_t i = 0; i < state.buttons.size(); ++i) state.buttons[i] = read.rgbButtons[i];
            }
            return result;
        });
    }
    // Erasing drops the map's reference; an unknown handle erases nothing.
    void Release(JoystickHandle device) override { devices_.erase(device); }

private:
    static BOOL CALLBACK Found(const DIDEVICEINSTANCEW* instance, void* context) {
        const auto& found = *static_cast<const std::function<bool(const JoystickInstance&)>*>(context);
        JoystickInstance offered;
        // WCHAR is 16 bits on Windows, so the product name is read as UTF-16 up to its terminating
        // zero.
        offered.product_name.assign(reinterpret_cast<const char16_t*>(instance->tszProductName));
        // The poller's CreateDevice runs inside this callback, while this record is still in hand.
        offered.native = instance;
        try {
            return found(offered) ? DIENUM_CONTINUE : DIENUM_STOP;
        } catch (...) {
            return DIENUM_STOP;  // nothing may unwind through the system's enumeration
        }
    }

    template <class Step>
    JoystickResult WithDevice(JoystickHandle device, Step step) {
        const auto found = devices_.find(device);
        // Any operation on a handle not in the map returns E_HANDLE without touching DirectInput.
        if (found == devices_.end()) return E_HANDLE;
        return step(*found->second.Get());
    }

    JoystickResult SetWord(JoystickHandle device, REFGUID property, std::uint32_t value) {
        return WithDevice(device, [&](IDirectInputDevice8W& d) {
            // Dead zone and saturation share this shape: one DWORD property for the whole device.
            DIPROPDWORD word{};
            word.diph.dwSize = sizeof word;
            word.diph.dwHeaderSize = sizeof word.diph;
            word.diph.dwHow = DIPH_DEVICE;
            word.dwData = value;
            return d.SetProperty(property, &word.diph);
        });
    }

    HWND window_;
    ComPtr<IDirectInput8W> input_;
    // Owns each created device, keyed by the handle given to the poller.
    std::map<JoystickHandle, ComPtr<IDirectInputDevice8W>> devices_;
    JoystickHandle next_handle_ = 1;
};

}  // namespace

// The window travels as void* so the header needs no Windows types.
std::unique_ptr<JoystickDriver> CreateDirectInputJoystickDriver(void* window) {
    return std::make_unique<DirectInputJoystickDriver>(static_cast<HWND>(window));
}

}  // namespace quarrix::client
