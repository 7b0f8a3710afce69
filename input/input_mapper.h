#pragma once
// InputMapper: turns key presses, pointer motion and joystick deflection into
// the game's controls.
//
// It holds the key bindings of the keymap files, eight named axes whose values
// persist between events, the held keys, a queue of fired command texts, a queue
// of time-stamped control samples and a count of camera-cycle requests. Every
// event first advances the mapper to the event's time (smoothing and the axes
// that bindings change at a rate), then applies the event, re-derives the
// self-centring axes and records a control sample.
//
// Times are milliseconds of the caller's clock and must not decrease from one
// event to the next. Game thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/keymap.h"
#include "base/control_state.h"
#include "physics/control_input.h"

namespace quarrix::client {

// One recorded control sample is the physics' queued control input (tick
// always 0 here).
using ControlInput = physics::ControlInput;

// The seven controls in ControlInput order.
using Controls = physics::ControlValues;

class InputMapper {
public:
    InputMapper();

    // Replaces the bindings by those of "keymap" and "keymap_tank" or
    // "keymap_scout" in the folder, then applies the vehicle rules. Axes, held
    // keys and queues stay. Throws std::runtime_error "Missing original key
    // bindings: <path>" and the axis-line errors of ReadKeymap; the bindings
    // read before the failure stay.
    void LoadKeymaps(const std::filesystem::path& folder, int vehicleKind);
    // Bindings whose target is not in the list (or, with touchOnly, that are
    // not touch keys) keep only their key.
    void KeepOnlyBindings(const std::vector<std::string>& targets, bool touchOnly);
    // Keeps the bindings whose target's first word is one of the words.
    void KeepOnlyCommands(const std::vector<std::string>& words);
    void KeepOnlyTouchKeys(const std::vector<std::string>& targets);
    bool HasBinding(std::string_view key, std::string_view target, bool touch) const;

    // A key press (down) or release. Upper-case ASCII letters are lower-cased.
    // A press of a held key (auto-repeat) only advances the time.
    void HandleKey(std::string_view name, bool down, std::uint64_t time);
    // One batch of pointer motion: x and y in the caller's units, z in wheel steps.
    void HandleMouseMotion(float dx, float dy, float dz, std::uint64_t time);
    // The joystick deflection, nominally -1..1; throws std::invalid_argument
    // "Joystick axes must be finite" (nothing changes).
    void SetJoystick(float x, float y, std::uint64_t time);
    // Drops every held key and all pointer and joystick input. A time before the
    // latest event's counts as the latest event's (callers release at the
    // previous frame's time after newer events were seen).
    void ReleaseAllKeys(std::uint64_t time);

    // Clamps and stores an axis value; an unknown name is ignored.
    void SetAxis(std::string_view name, float value);
    // Throws std::out_of_range "invalid map<K, T> key" for an unknown name.
    float Axis(std::string_view name) const;
    // True when a binding with exactly this target is pressed.
    bool IsPressed(std::string_view target) const;
    // 1 with shift held, else 0.1 with ctrl held, else the "forward_thrust" axis.
    float RateFactor() const;
    float ScaleAxisInput(std::string_view name, float amount) const;
    Controls CurrentControls() const;
    ControlState BuildControlState() const;
    // While active and moving, keeps "upward_thrust" at 0.1 or more.
    void EnsureHoverThrust(bool active);
    // Rate scales 0.1..5, smoothing percentages 0..95, all finite; else
    // std::invalid_argument "Invalid server input tuning" and nothing changes.
    void SetServerInputTuning(float tiltRateScale, float zoomedTiltScale, float tiltSmoothing, float turnSmoothing);
    // Re-derives the self-centring axes from the pressed absolute bindings, the
    // pointer and the joystick.
    void UpdateAbsoluteAxes();

    std::vector<ControlInput> TakeSamples();
    std::vector<std::string> TakeCommands();
    std::int32_t TakeCameraCycles();

    const std::vector<InputBinding>& Bindings() const { return bindings; }
    const std::set<std::string>& HeldKeys() const { return heldKeys; }
    float JoystickX() const { return joystickX; }
    float JoystickY() const { return joystickY; }
    std::uint64_t LastTime() const { return lastTime; }
    std::uint64_t SampleSequence() const { return sampleSequence; }
    float TiltRateScale() const { return tiltRateScale; }
    float ZoomedTiltScale() const { return zoomedTiltScale; }
    float TiltSmoothing() const { return tiltSmoothing; }
    float TurnSmoothing() const { return turnSmoothing; }
    float SmoothedTilt() const { return smoothedTilt; }
    float SmoothedTurn() const { return smoothedTurn; }

    // Pointer motion drives the axes; the "mouse_control" action flips it.
    bool mouseControl = true;
    // The player's auto-level preference, copied in by the frame.
    bool autoLevel = false;

private:
    void AdvanceTo(std::uint64_t time);
    void RecordSample();
    void FireTarget(const std::string& target);
    std::uint32_t HeldModifiers() const;

    std::vector<InputBinding> bindings;
    std::map<std::string, float, std::less<>> axes;
    std::map<std::string, float, std::less<>> mouseAxisInput;
    float joystickX = 0.0f;
    float joystickY = 0.0f;
    std::set<std::string> heldKeys;
    std::vector<ControlInput> samples;
    std::vector<std::string> commands;
    std::uint64_t lastTime = 0;
    std::uint64_t sampleSequence = 0;
    std::int32_t cameraCycles = 0;
    float tiltRateScale = 1.0f;
    float zoomedTiltScale = 1.0f;
    float tiltSmoothing = 0.0f;
    float smoothedTilt = 0.0f;
    float turnSmoothing = 0.0f;
    float smoothedTurn = 0.0f;
    Controls previousControls;
};

}  // namespace quarrix::client
