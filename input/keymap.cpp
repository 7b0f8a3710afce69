/*
 * Parses keymap file lines into bindings and applies the vehicle rules to the finished list.
 * ReadKeymap splits each line into quoted fields under the classic locale and picks an axis,
 * weapon or action binding by the first field. It drops any action binding whose key, target and
 * touch flag it has already seen. Weapon names are matched through the WeaponNames table; the one
 * row without a plain name gets its name from the protected text store. ApplyKeymapRules changes
 * and adds bindings in place, so it expects the complete list.
 */
#include "input/keymap.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "base/protected_text.h"

namespace quarrix::client {
namespace {

// WeaponNames marks its plain rows with WeaponName's id and RowNameEquals hands that id to
// LookupOrPlain, so the two constants must agree; the build stops if they differ.
static_assert(WeaponName::kPlainTextId == ProtectedText::kPlainTextId);

constexpr std::uint32_t kWeaponNineTextId = 99;

// Weapon 9's name is a protected text; the others are plain.
bool RowNameEquals(const WeaponName& row, std::string_view text) {
    ProtectedTextBuffer name;
    return name.LookupOrPlain(row.textId, row.plainName) == text;
}

using BindingIdentity = std::tuple<std::string, std::string, bool>;

// Only key, target and touch identify an action binding; axis and weapon fields take no part. The
// tuple gives std::set its ordering.
BindingIdentity IdentityOf(const InputBinding& binding) {
    return {binding.key, binding.target, binding.touch};
}

}  // namespace

bool IsInputAxis(std::string_view name) {
    for (std::string_view axis : kInputAxisNames) {
        if (axis == name) return true;
    }
    return false;
}

// The scan restarts after every stripped prefix, so prefixes may come in any order. For
// "ctrl-shift-f1" it strips ctrl (2), then shift (1), then finds none, giving {"f1", 3}. A bare
// "shift-" gives an empty base key with modifier 1.
BindingKey ParseBindingKey(std::string_view key) {
    static constexpr std::pair<std::string_view, std::uint32_t> kPrefixes[] = {
        {"shift-", kModifierShift}, {"ctrl-", kModifierCtrl}, {"alt-", kModifierAlt}};
    BindingKey result;
    bool stripped = true;
    while (stripped) {
        stripped = false;
        for (const auto& [prefix, bit] : kPrefixes) {
            // substr clamps its count, so a key shorter than the prefix just fails to match.
            if (key.substr(0, prefix.size()) == prefix) {
                key.remove_prefix(prefix.size());
                result.modifiers |= bit;
                stripped = true;
                break;
            }
        }
    }
    result.baseKey = std::string(key);
    return result;
}

std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Only the bytes A..Z change; bytes of multibyte characters lie outside that range and
        // stay.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

const std::vector<WeaponName>& WeaponNames() {
    // Built once on first use. FindWeaponName returns the first matching row, so row order decides
    // between equal names. The row with a null plainName takes its name from the protected store.
    static const std::vector<WeaponName> names = {
        {WeaponName::kPlainTextId, "autocannon", 8},
        {WeaponName::kPlainTextId, "machine gun", 8},
        {kWeaponNineTextId, nullptr, 9},
        {WeaponName::kPlainTextId, "pulse shell", 12},
        {WeaponName::kPlainTextId, "piercer", 13},
        {WeaponName::kPlainTextId, "thumper", 14},
        {WeaponName::kPlainTextId, "caltrop", 15},
        {WeaponName::kPlainTextId, "hunter", 16},
        {WeaponName::kPlainTextId, "mine", 17},
        {WeaponName::kPlainTextId, "flare", 18},
        {WeaponName::kPlainTextId, "maser", 19},
    };
    return names;
}

std::optional<WeaponName> FindWeaponName(std::string_view text) {
    for (const WeaponName& row : WeaponNames()) {
        if (RowNameEquals(row, text)) return row;
    }
    return std::nullopt;
}

void ReadKeymap(std::istream& in, std::vector<InputBinding>& bindings) {
    // Action bindings already present, so that a repeated line adds nothing
    // (kept as a set: a long file must not cost a scan per line).
    std::set<BindingIdentity> present;
    // Only action bindings (non-empty target) are tracked; axis and weapon bindings may repeat.
    for (const InputBinding& binding : bindings) {
        if (!binding.target.empty()) present.insert(IdentityOf(binding));
    }

    std::string line;
    while (std::getline(in, line)) {
        // Dropping a trailing carriage return lets CRLF files parse like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        // With the classic locale the axis value always reads with a '.' decimal point, whatever
        // the global locale is.
        fields.imbue(std::locale::classic());
        std::string kind, unused, keyField, target;
        // std::quoted also reads unquoted words. A line that yields fewer than four fields, a
        // blank line included, is skipped.
        if (!(fields >> kind >> std::quoted(unused) >> std::quoted(keyField) >> std::quoted(target))) continue;

        InputBinding binding;
        // Keys are stored lower case to match HandleKey, which lower-cases the names it receives.
        binding.key = LowerCaseAscii(keyField);
        if (kind == "axis_key" || kind == "axis") {
            // A line naming an unknown axis is skipped before its mode is checked, so it never
            // throws.
            if (!IsInputAxis(target)) continue;
            std::string mode;
            float value = 0.0f;
            // A missing mode or value, or a NaN or infinite value, throws. Bindings pushed for
            // earlier lines stay in the vector.
            if (!(fields >> mode >> value) || !std::isfinite(value)) {
                throw std::runtime_error("Invalid original axis binding: " + line);
            }
            if (mode != "absolute" && mode != "relative") throw std::runtime_error("Unknown axis binding mode");
            binding.axis = target;
            binding.value = value;
            binding.relative = mode == "relative";
        } else if (kind == "weapon_key") {
            const std::optional<WeaponName> weapon = FindWeaponName(target);
            if (!weapon) continue;
            binding.weaponIndex = weapon->weaponIndex;
        } else if (kind == "bind" || kind == "action_key" || kind == "touchkey") {
            binding.target = target;
            binding.touch = kind == "touchkey";
        } else {
            continue;
        }

        // insert fails when the identity is already present, whether it came in before the call or
        // from an earlier line.
        if (!binding.target.empty() && !present.insert(IdentityOf(binding)).second) continue;
        bindings.push_back(std::move(binding));
    }
}

void ApplyKeymapRules(std::vector<InputBinding>& bindings, int vehicleKind) {
    if (vehicleKind == kVehicleBomber) {
        // The bomber keeps its gun, piercer, thumper and hunter, has no jump
        // jets, and drops bombs with the right mouse button.
        for (InputBinding& binding : bindings) {
            const std::uint32_t w = binding.weaponIndex;
            // Index 0 means no weapon, so this unbinds every other weapon; bindings without a
            // weapon already hold 0.
            if (w != 8 && w != 13 && w != 14 && w != 16) binding.weaponIndex = 0;
            if (binding.target == "jumpjet") binding.target.clear();
            // Any existing right-button binding is emptied, so the bomb binding added below is the
            // only thing the key does.
            if (binding.key == "mouse3") {
                binding.weaponIndex = 0;
                binding.target.clear();
                binding.axis.clear();
            }
        }
        InputBinding bomb;
        bomb.key = "mouse3";
        bomb.target = "bomber_bomb";
        bindings.push_back(std::move(bomb));
    }

    // ctrl-end opens the command prompt; older keymaps bound it to suicide.
    bool hasCtrlEnd = false;
    // Every ctrl-end binding is visited. Suicide targets are renamed and other targets stay as
    // they are.
    for (InputBinding& binding : bindings) {
        if (binding.key != "ctrl-end") continue;
        hasCtrlEnd = true;
        if (binding.target == "suicide") binding.target = "command_dialogue";
    }
    // The prompt binding is added only when no ctrl-end binding exists at all, whatever its
    // target.
    if (!hasCtrlEnd) {
        InputBinding prompt;
        prompt.key = "ctrl-end";
        prompt.target = "command_dialogue";
        bindings.push_back(std::move(prompt));
    }
}

}  // namespace quarrix::client
