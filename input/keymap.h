#pragma once
// Key bindings and the older game's keymap files.
//
// A keymap file binds one key per line:
//
//   <kind> <unused> <key> <target> [<mode> <value>]
//
// kind is "axis"/"axis_key" (target is an axis, followed by "absolute" or
// "relative" and a number), "weapon_key" (target is a weapon name),
// "bind"/"action_key" (target is a command text) or "touchkey" (a key whose
// pressed state is read by name). Fields may be double-quoted with backslash
// escapes; lines of other kinds or with fewer than four fields are skipped.
// Keys carry modifier prefixes: "ctrl-shift-f1".

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client {

struct InputBinding {
    std::string key;     // lower case, with optional "shift-", "ctrl-", "alt-" prefixes
    std::string axis;    // axis bindings: the axis name
    std::string target;  // action bindings: the command or action text
    float value = 0.0f;  // axis bindings: value while pressed (absolute) or change per second (relative)
    bool relative = false;
    bool pressed = false;           // kept by the input mapper
    bool touch = false;             // never fires; its pressed state is read by name
    std::uint32_t weaponIndex = 0;  // weapon bindings: the ControlState slot it presses

    friend bool operator==(const InputBinding&, const InputBinding&) = default;
};

// The eight axes of the input mapper. The first four are self-centring (-1..1),
// the others levers (0..1).
inline constexpr std::array<std::string_view, 8> kInputAxisNames = {
    "moving_forward", "moving_sideways", "turning",         "tilting",
    "forward_thrust", "upward_thrust",   "camera_distance", "zoom_level"};
bool IsInputAxis(std::string_view name);

// Modifier bits of a binding key and of the held keys.
inline constexpr std::uint32_t kModifierShift = 1;
inline constexpr std::uint32_t kModifierCtrl = 2;
inline constexpr std::uint32_t kModifierAlt = 4;

struct BindingKey {
    std::string baseKey;
    std::uint32_t modifiers = 0;
};

// Strips "shift-", "ctrl-" and "alt-" prefixes in any order ("ctrl-shift-f1"
// gives {"f1", 3}); a repeated prefix counts once.
BindingKey ParseBindingKey(std::string_view key);

// "A".."Z" become "a".."z"; every other byte stays.
std::string LowerCaseAscii(std::string_view text);

// One row of the weapon names a "weapon_key" line may give. A row whose textId
// is kPlainTextId carries its name in plainName; the other takes its name from
// the protected text store.
struct WeaponName {
    static constexpr std::uint32_t kPlainTextId = 516;  // as ProtectedText::kPlainTextId
    std::uint32_t textId = kPlainTextId;
    const char* plainName = nullptr;
    std::uint32_t weaponIndex = 0;
};

// The weapon names in table order.
const std::vector<WeaponName>& WeaponNames();
// The first row whose name equals the text exactly (case matters).
std::optional<WeaponName> FindWeaponName(std::string_view text);

// The vehicle kinds that choose keymap files and rules; any kind other than
// scout and bomber takes the tank file.
inline constexpr int kVehicleTank = 0;
inline constexpr int kVehicleScout = 1;
inline constexpr int kVehicleBomber = 3;

// Reads one keymap file's lines and appends their bindings. An action binding
// whose key, target and touch flag are already present is not added again.
// Throws std::runtime_error "Invalid original axis binding: <line>" or "Unknown
// axis binding mode" at a bad axis line; the bindings before it stay appended.
void ReadKeymap(std::istream& in, std::vector<InputBinding>& bindings);

// The rules applied after the files are read: the bomber's weapon, jump-jet and
// right-button rules (kind 3), then the command-prompt key for every kind.
void ApplyKeymapRules(std::vector<InputBinding>& bindings, int vehicleKind);

}  // namespace quarrix::client
