/*
 * Turns key, mouse and joystick events into eight named axes, queued command targets and a stream
 * of timestamped ControlInput samples. Every event handler first calls AdvanceTo with the event
 * time in milliseconds. AdvanceTo integrates rate bindings and smoothing over the elapsed time.
 * Then UpdateAbsoluteAxes sets the self-centring axes from held keys, mouse or joystick, and
 * RecordSample appends one sample. Bindings come from LoadKeymaps and can then be cut down with
 * the KeepOnly methods. Callers drain the queued samples, commands and camera cycles with the Take
 * methods, which leave them empty.
 */
#include "input/input_mapper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/zoom_optics.h"

namespace quarrix::client {
namespace {

// These eight names are the only keys of axes, as filled by the constructor; SetAxis ignores any
// other name and Axis throws for it.
constexpr std::string_view kMovingForward = "moving_forward";
constexpr std::string_view kMovingSideways = "moving_sideways";
constexpr std::string_view kTurning = "turning";
constexpr std::string_view kTilting = "tilting";
constexpr std::string_view kForwardThrust = "forward_thrust";
constexpr std::string_view kUpwardThrust = "upward_thrust";
constexpr std::string_view kCameraDistance = "camera_distance";
constexpr std::string_view kZoomLevel = "zoom_level";

// A path as UTF-8 text for messages.
std::string PathText(const std::filesystem::path& path) {
    // The UTF-8 code units are copied byte for byte into a plain string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The order in which rate bindings move their axes.
constexpr std::string_view kRateOrder[] = {kZoomLevel,     kCameraDistance, kForwardThrust, kUpwardThrust,
                                           kMovingForward, kMovingSideways, kTurning,       kTilting};
// ControlState slots the mapper fills; 8..21 are the weapon and action buttons.
constexpr std::size_t kSlotTurn = 1;
constexpr std::size_t kSlotForward = 2;
constexpr std::size_t kSlotSideways = 3;
constexpr std::size_t kSlotJump = 4;
constexpr std::size_t kSlotUpwardThrust = 5;
constexpr std::size_t kSlotTilt = 6;
// Slot 0 is never written here, so BuildControlState leaves it at zero.
constexpr std::size_t kSlotRoll = 7;

// These axes may go down to -1 in SetAxis, and UpdateAbsoluteAxes sets them anew on every event;
// all other axes are clamped to [0, 1].
constexpr std::string_view kSelfCentring[] = {kMovingForward, kMovingSideways, kTurning, kTilting};

bool IsSelfCentring(std::string_view axis) {
    return std::find(std::begin(kSelfCentring), std::end(kSelfCentring), axis) != std::end(kSelfCentring);
}

bool IsJoystickAxisKey(std::string_view key) {
    return key == "joyx" || key == "joyy";
}

// The binding's key without its modifier prefixes, and its modifier bits.
BindingKey KeyOf(const InputBinding& binding) {
    return ParseBindingKey(binding.key);
}

}  // namespace

// Thrusts and camera distance start part way up their [0, 1] range; the self-centring axes and
// zoom start at zero.
InputMapper::InputMapper() {
    axes = {{std::string(kMovingForward), 0.0f},  {std::string(kMovingSideways), 0.0f},
            {std::string(kTurning), 0.0f},        {std::string(kTilting), 0.0f},
            {std::string(kForwardThrust), 0.5f},  {std::string(kUpwardThrust), 0.3f},
            {std::string(kCameraDistance), 0.5f}, {std::string(kZoomLevel), 0.0f}};
}

// The common keymap is read first and the vehicle file is appended after it; a missing file throws
// after bindings was cleared, possibly leaving only the first file's entries. Any kind other than
// kVehicleScout reads the tank file.
void InputMapper::LoadKeymaps(const std::filesystem::path& folder, int vehicleKind) {
    bindings.clear();
    const char* vehicleFile = vehicleKind == kVehicleScout ? "keymap_scout" : "keymap_tank";
    for (const char* name : {"keymap", vehicleFile}) {
        const std::filesystem::path path = folder / name;
        // Binary: a carriage return is whitespace to the line reader, and a
        // Ctrl-Z inside the file must not end it early on Windows.
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("Missing original key bindings: " + PathText(path));
        ReadKeymap(in, bindings);
    }
    // The rules run once, over the bindings of both files together.
    ApplyKeymapRules(bindings, vehicleKind);
}

// A binding survives only if its target is listed and, when touchOnly is set, it is a touch
// binding. Every other binding is reset to a default InputBinding that keeps only its key, so it
// stays in place with an empty target.
void InputMapper::KeepOnlyBindings(const std::vector<std::string>& targets, bool touchOnly) {
    for (InputBinding& binding : bindings) {
        const bool listed = std::find(targets.begin(), targets.end(), binding.target) != targets.end();
        if ((!touchOnly || binding.touch) && listed) continue;
        InputBinding cleared;
        cleared.key = std::move(binding.key);
        binding = std::move(cleared);
    }
}

// The first word ends at the first space or tab; for a target such as set_axis "zoom_level" 0.5,
// that word is set_axis. A target with no whitespace is compared whole.
void InputMapper::KeepOnlyCommands(const std::vector<std::string>& words) {
    std::vector<std::string> kept;
    for (const InputBinding& binding : bindings) {
        const std::string_view target = binding.target;
        const std::string_view firstWord = target.substr(0, target.find_first_of(" \t"));
        if (std::find(words.begin(), words.end(), firstWord) != words.end()) kept.push_back(binding.target);
    }
    KeepOnlyBindings(kept, false);
}

void InputMapper::KeepOnlyTouchKeys(const std::vector<std::string>& targets) {
    KeepOnlyBindings(targets, true);
}

// The key is compared as stored, modifier prefixes included, so "ctrl+x" and "x" are different
// bindings.
bool InputMapper::HasBinding(std::string_view key, std::string_view target, bool touch) const {
    return std::any_of(bindings.begin(), bindings.end(), [&](const InputBinding& binding) {
        return binding.key == key && binding.target == target && binding.touch == touch;
    });
}

void InputMapper::AdvanceTo(std::uint64_t time) {
    if (time < lastTime) throw std::runtime_error("Input timestamps must be monotonic");
    // Times are milliseconds; an equal timestamp gives dt zero, which leaves smoothing and rate
    // bindings unchanged.
    const double dt = static_cast<double>(time - lastTime) * 0.001;  // seconds

    // Smoothing keeps the fraction smoothing/100 of the distance to the target
    // per 1/60 s.
    const float tilting = axes.find(kTilting)->second;
    if (tiltSmoothing > 0.0f) {
        // With smoothing 50 and dt of 1/60 s, factor is 1 - 0.5^1 = 0.5, so the value moves
        // halfway to the target; two such frames close three quarters of the gap. Smoothing is at
        // most 95 after SetServerInputTuning.
        const double factor = 1.0 - std::pow(static_cast<double>(tiltSmoothing) * 0.01, dt * 60.0);
        smoothedTilt += static_cast<float>((static_cast<double>(tilting) - smoothedTilt) * factor);
    } else {
        smoothedTilt = tilting;
    }
    const float turning = axes.find(kTurning)->second;
    if (turnSmoothing > 0.0f) {
        const double factor = 1.0 - std::pow(static_cast<double>(turnSmoothing) * 0.01, dt * 60.0);
        smoothedTurn += static_cast<float>((static_cast<double>(turning) - smoothedTurn) * factor);
    } else {
        smoothedTurn = turning;
    }

    for (std::string_view axis : kRateOrder) {
        // Opposite keys cancel; keys of one sign count once, the larger one.
        float smallest = 0.0f, largest = 0.0f;
        for (const InputBinding& binding : bindings) {
            if (!binding.relative || !binding.pressed || binding.axis != axis) continue;
            smallest = std::min(smallest, binding.value);
            largest = std::max(largest, binding.value);
        }
        // Values are rates per second, so the elapsed seconds scale them.
        const float keyAmount = static_cast<float>((smallest + largest) * dt);
        SetAxis(axis, axes.find(axis)->second + ScaleAxisInput(axis, keyAmount));

        // Each relative joystick binding adds its own amount after the keys, and every addition is
        // clamped on its own by SetAxis.
        for (const InputBinding& binding : bindings) {
            if (!binding.relative || binding.axis != axis || !IsJoystickAxisKey(binding.key)) continue;
            const float deflection = binding.key == "joyx" ? joystickX : joystickY;
            const float amount = static_cast<float>((deflection * binding.value) * dt);
            SetAxis(axis, axes.find(axis)->second + ScaleAxisInput(axis, amount));
        }
    }

    // lastTime moves only after the integration, so the next event measures from here.
    lastTime = time;
    UpdateAbsoluteAxes();
    RecordSample();
}

void InputMapper::SetAxis(std::string_view name, float value) {
    const auto axis = axes.find(name);
    if (axis == axes.end()) return;
    // For example, a value of 1.4 is stored as 1, and a value of -0.3 on zoom_level is stored as
    // 0.
    const float lower = IsSelfCentring(name) ? -1.0f : 0.0f;
    float stored = value;
    if (value > 1.0f) {
        stored = 1.0f;
    } else if (value < lower) {
        stored = lower;
    }
    axis->second = stored;
    // A released or reversed turn does not glide.
    if (name == kTurning && (stored == 0.0f || stored * smoothedTurn < 0.0f)) smoothedTurn = stored;
}

// Unlike SetAxis, an unknown name throws here.
float InputMapper::Axis(std::string_view name) const {
    const auto axis = axes.find(name);
    if (axis == axes.end()) throw std::out_of_range("invalid map<K, T> key");
    return axis->second;
}

bool InputMapper::IsPressed(std::string_view target) const {
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const InputBinding& binding) { return binding.pressed && binding.target == target; });
}

// Shift wins over ctrl when both are held; with neither, the forward_thrust axis sets the rate.
float InputMapper::RateFactor() const {
    if (heldKeys.count("shift") != 0) return 1.0f;
    if (heldKeys.count("ctrl") != 0) return 0.1f;
    return axes.find(kForwardThrust)->second;
}

float InputMapper::ScaleAxisInput(std::string_view name, float amount) const {
    const bool shift = heldKeys.count("shift") != 0;
    const bool ctrl = heldKeys.count("ctrl") != 0;
    const float zoom = axes.find(kZoomLevel)->second;
    // Tilting is first multiplied by zoomedTiltScale while zoomed in and by tiltRateScale always.
    // camera_distance and moving_forward pass through unscaled.
    if (name == kTilting) amount = amount * (zoom > 0.0f ? zoomedTiltScale : 1.0f) * tiltRateScale;
    if (name == kMovingSideways || name == kTurning || name == kTilting) {
        return ZoomInputScale(amount, zoom, shift, ctrl);
    }
    if (name == kZoomLevel || name == kForwardThrust || name == kUpwardThrust) {
        return ModifierRateScale(amount, shift, ctrl);
    }
    return amount;
}

// Pressed absolute key bindings take precedence over the mouse and joystick for each self-centring
// axis. They combine like the rate keys: the largest positive value plus the most negative one.
void InputMapper::UpdateAbsoluteAxes() {
    const float zoom = axes.find(kZoomLevel)->second;
    for (std::string_view axis : kSelfCentring) {
        bool keyPressed = false;
        float smallest = 0.0f, largest = 0.0f;
        for (const InputBinding& binding : bindings) {
            if (binding.relative || !binding.pressed || binding.axis != axis) continue;
            const float scaled = ScaleAxisInput(axis, binding.value);
            keyPressed = true;
            smallest = std::min(smallest, scaled);
            largest = std::max(largest, scaled);
        }
        if (keyPressed) {
            SetAxis(axis, smallest + largest);
            continue;
        }

        // With no key, mouse or joystick input, c stays zero, so the axis returns to centre.
        float c = 0.0f;
        if (mouseControl) {
            // try_emplace adds a zero entry for any axis the mouse has not set since its last
            // motion.
            const auto entry = mouseAxisInput.try_emplace(std::string(axis), 0.0f).first;
            c = ScaleAxisInput(axis, entry->second);
        }
        bool joystickBound = false;
        for (const InputBinding& binding : bindings) {
            if (binding.relative || binding.axis != axis || !IsJoystickAxisKey(binding.key)) continue;
            joystickBound = true;
            float m = (binding.key == "joyx" ? joystickX : joystickY) * binding.value;
            if (axis == kTilting) m = m * (zoom > 0.0f ? zoomedTiltScale : 1.0f) * tiltRateScale;
            // Among the mouse value and every joystick binding, the one of largest magnitude wins,
            // keeping its sign.
            if (std::fabs(m) > std::fabs(c)) c = m;
        }
        // Nothing drives "tilting" without a joystick binding: it holds its value.
        if (joystickBound || axis != kTilting) SetAxis(axis, c);
    }
}

Controls InputMapper::CurrentControls() const {
    Controls c;
    const float rate = RateFactor();
    // Turn and strafe are negated here, and BuildControlState negates them back. Move and strafe
    // follow RateFactor, and turn and tilt use their smoothed values only while smoothing is above
    // zero.
    c.turn = -(turnSmoothing > 0.0f ? smoothedTurn : axes.find(kTurning)->second);
    c.move = axes.find(kMovingForward)->second * rate;
    c.strafe = -(axes.find(kMovingSideways)->second * rate);
    c.jet = axes.find(kUpwardThrust)->second;
    c.tilt = tiltSmoothing > 0.0f ? smoothedTilt : axes.find(kTilting)->second;
    c.roll = 0.0f;
    // Jump is read from the pressed state of any "jumpjet" binding, which FireTarget never queues
    // as a command.
    c.jump = IsPressed("jumpjet") ? 1.0f : 0.0f;
    return c;
}

void InputMapper::RecordSample() {
    Controls c = CurrentControls();
    // Taking off from rest, or cutting the jets, levels the aim.
    if (autoLevel && (c.jet == 0.0f || (previousControls.move == 0.0f && c.move > 0.2f))) {
        SetAxis(kTilting, 0.0f);
        smoothedTilt = 0.0f;
        c = CurrentControls();
    }
    previousControls = c;
    // The sequence is raised before the push, so the first sample carries 1.
    ++sampleSequence;
    samples.push_back(
        ControlInput{sampleSequence, 0, lastTime, c.turn, c.move, c.strafe, c.jet, c.tilt, c.roll, c.jump});
}

std::uint32_t InputMapper::HeldModifiers() const {
    std::uint32_t mask = 0;
    if (heldKeys.count("shift") != 0) mask |= kModifierShift;
    if (heldKeys.count("ctrl") != 0) mask |= kModifierCtrl;
    if (heldKeys.count("alt") != 0) mask |= kModifierAlt;
    return mask;
}

void InputMapper::FireTarget(const std::string& target) {
    if (target == "cycle_camera_type") {
        ++cameraCycles;
        return;
    }
    if (target == "mouse_control") {
        mouseControl = !mouseControl;
        return;
    }
    std::istringstream words(target);
    words.imbue(std::locale::classic());
    std::string first;
    // The classic locale makes the value parse with a decimal point regardless of the user's
    // locale. A malformed or non-finite set_axis falls through and is queued like any other
    // command.
    if (words >> first && first == "set_axis") {
        std::string name;
        float value = 0.0f;
        if (words >> std::quoted(name) >> value && std::isfinite(value)) {
            SetAxis(name, value);  // an unknown axis name does nothing
            return;
        }
    }
    if (target != "jumpjet") commands.push_back(target);
}

void InputMapper::HandleKey(std::string_view name, bool down, std::uint64_t time) {
    // Time advances with the old pressed states first, so the interval before the key change is
    // integrated as it was held.
    AdvanceTo(time);
    const std::string key = LowerCaseAscii(name);
    if (!down) {
        // Releasing a key unpresses every binding with that base key, whatever its modifiers.
        // Releasing a modifier only removes it from heldKeys and leaves "shift+x" style bindings
        // pressed.
        heldKeys.erase(key);
        for (InputBinding& binding : bindings) {
            if (KeyOf(binding).baseKey == key) binding.pressed = false;
        }
    } else {
        // A repeated down event has already advanced time above but records no sample.
        if (heldKeys.count(key) != 0) return;  // auto-repeat
        heldKeys.insert(key);
        const std::uint32_t held = HeldModifiers();

        // The bindings of this key with the most modifiers, all held, win;
        // bindings cleared by a keep list take part too.
        int best = -1;
        // With ctrl held and bindings "x" and "ctrl+x", best is 1 and only ctrl+x is pressed. If
        // none match, best stays -1, which no popcount equals, so every binding of this key is
        // unpressed.
        for (const InputBinding& binding : bindings) {
            const BindingKey parsed = KeyOf(binding);
            if (parsed.baseKey != key || (parsed.modifiers & ~held) != 0) continue;
            best = std::max(best, std::popcount(parsed.modifiers));
        }
        std::vector<std::string> fired;
        for (InputBinding& binding : bindings) {
            const BindingKey parsed = KeyOf(binding);
            if (parsed.baseKey != key) continue;
            binding.pressed = (parsed.modifiers & ~held) == 0 && std::popcount(parsed.modifiers) == best;
            // A cleared binding can still win and keep a less modified binding unpressed, but its
            // empty target fires nothing. All pressed flags are settled before any target runs.
            if (binding.pressed && !binding.touch && !binding.target.empty()) fired.push_back(binding.target);
        }
        for (const std::string& target : fired) FireTarget(target);
    }
    UpdateAbsoluteAxes();
    RecordSample();
}

void InputMapper::HandleMouseMotion(float dx, float dy, float dz, std::uint64_t time) {
    AdvanceTo(time);
    // Absolute mouse input lasts only for this motion; the next event of any kind sees none unless
    // it is a motion that sets it again.
    mouseAxisInput.clear();
    if (mouseControl) {
        for (const InputBinding& binding : bindings) {
            if (binding.axis.empty()) continue;
            float d = 0.0f;
            if (binding.key == "mousex") {
                d = dx;
            } else if (binding.key == "mousey") {
                // Screen y grows downward, so it is negated to make upward motion positive.
                d = -dy;
            } else if (binding.key == "mousez") {
                d = dz;
            } else {
                continue;
            }
            const float f = d * binding.value;
            if (binding.relative) {
                // Relative mouse bindings add straight to the axis with no time factor. Absolute
                // ones keep, per axis, the value of largest magnitude for UpdateAbsoluteAxes.
                SetAxis(binding.axis, axes.find(binding.axis)->second + ScaleAxisInput(binding.axis, f));
            } else {
                float& entry = mouseAxisInput[binding.axis];
                if (std::fabs(f) > std::fabs(entry)) entry = f;
            }
        }
    }
    UpdateAbsoluteAxes();
    RecordSample();
}

void InputMapper::SetJoystick(float x, float y, std::uint64_t time) {
    // The check comes before AdvanceTo, so a refused call leaves time and state untouched.
    if (!std::isfinite(x) || !std::isfinite(y)) throw std::invalid_argument("Joystick axes must be finite");
    AdvanceTo(time);
    joystickX = x;
    joystickY = y;
    UpdateAbsoluteAxes();
    RecordSample();
}

void InputMapper::ReleaseAllKeys(std::uint64_t time) {
    // An earlier timestamp is raised to lastTime instead of throwing.
    AdvanceTo(std::max(time, lastTime));
    heldKeys.clear();
    mouseAxisInput.clear();
    joystickX = 0.0f;
    joystickY = 0.0f;
    for (InputBinding& binding : bindings) binding.pressed = false;
    // Tilt smoothing restarts from the current tilt instead of gliding from an old value.
    smoothedTilt = axes.find(kTilting)->second;
    UpdateAbsoluteAxes();
    RecordSample();
}

ControlState InputMapper::BuildControlState() const {
    const Controls c = CurrentControls();
    ControlState state{};
    state[kSlotTurn] = -c.turn;
    state[kSlotForward] = c.move;
    state[kSlotSideways] = -c.strafe;
    state[kSlotJump] = c.jump;
    state[kSlotUpwardThrust] = c.jet;
    state[kSlotTilt] = c.tilt;
    state[kSlotRoll] = c.roll;
    // Weapon indices outside 1 to kControlValueCount - 1 are ignored.
    for (const InputBinding& binding : bindings) {
        if (binding.pressed && binding.weaponIndex != 0 && binding.weaponIndex < kControlValueCount) {
            state[binding.weaponIndex] = 1.0f;
        }
    }
    return state;
}

void InputMapper::EnsureHoverThrust(bool active) {
    if (!active) return;
    const Controls c = CurrentControls();
    // Moving or strafing with upward thrust below 0.1 raises it to 0.1, and the change gets its
    // own sample.
    if ((c.move != 0.0f || c.strafe != 0.0f) && axes.find(kUpwardThrust)->second < 0.1f) {
        SetAxis(kUpwardThrust, 0.1f);
        RecordSample();
    }
}

void InputMapper::SetServerInputTuning(float newTiltRateScale, float newZoomedTiltScale, float newTiltSmoothing,
                                       float newTurnSmoothing) {
    const auto within = [](float value, float low, float high) {
        return std::isfinite(value) && value >= low && value <= high;
    };
    // Every value is checked before any is stored, so one bad value leaves all four as they were.
    if (!within(newTiltRateScale, 0.1f, 5.0f) || !within(newZoomedTiltScale, 0.1f, 5.0f) ||
        !within(newTiltSmoothing, 0.0f, 95.0f) || !within(newTurnSmoothing, 0.0f, 95.0f)) {
        throw std::invalid_argument("Invalid server input tuning");
    }
    // When a setting changes, the smoothed value restarts at the current axis value, so no glide
    // carries over from the old tuning.
    if (newTiltRateScale != tiltRateScale || newZoomedTiltScale != zoomedTiltScale ||
        newTiltSmoothing != tiltSmoothing) {
        smoothedTilt = axes.find(kTilting)->second;
    }
    if (newTurnSmoothing != turnSmoothing) smoothedTurn = axes.find(kTurning)->second;
    tiltRateScale = newTiltRateScale;
    zoomedTiltScale = newZoomedTiltScale;
    tiltSmoothing = newTiltSmoothing;
    turnSmoothing = newTurnSmoothing;
}

std::vector<ControlInput> InputMapper::TakeSamples() {
    return std::exchange(samples, {});
}

std::vector<std::string> InputMapper::TakeCommands() {
    return std::exchange(commands, {});
}

std::int32_t InputMapper::TakeCameraCycles() {
    return std::exchange(cameraCycles, 0);
}

}  // namespace quarrix::client
