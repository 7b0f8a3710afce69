/*
 * Maps each of the 38 unit kinds to a fixed row holding the base shape name, the way a team suffix
 * is added to it, and either a plain display string or a protected text id. UnitShapeName builds a
 * team-specific shape name from the row, and UnitDisplayName returns the plain string or resolves
 * the id through ProtectedTextString. Both check the kind with Known before they index the table,
 * so any value outside 0..37 gets the fallback instead of a row.
 */
#include "session/unit_kinds.h"

#include <array>

#include "base/protected_text.h"

namespace quarrix::client {
namespace {

// Tells UnitShapeName what to append: Numbered adds "_1" or "_2", Colour adds "blue" or "red" with
// no underscore, and None adds nothing.
enum class TeamSuffix { None, Numbered, Colour };

struct UnitKindRow {
    const char* shape;
    TeamSuffix suffix;
    std::uint32_t display_id;  // ProtectedText::kPlainTextId: display_plain
    // Rows that carry a text id leave this null; UnitDisplayName reads it only when display_id is
    // kPlain.
    const char* display_plain;
};

constexpr std::uint32_t kPlain = ProtectedText::kPlainTextId;
constexpr std::uint32_t kUnknownUnitText = 397;

// The kind is the array index, so the row order must follow the kind numbers in the trailing
// comments. Several kinds share a shape, such as 3 and 4 both drawing "bomber", yet keep their own
// display names. Kinds 23 and 24 have no shape.
constexpr std::array<UnitKindRow, kUnitKindCount> kUnitKinds{{
    {"tank", TeamSuffix::Numbered, kPlain, "Tank"},            // 0
    {"scout", TeamSuffix::Numbered, kPlain, "Scout"},          // 1
    {"refuel", TeamSuffix::Numbered, 378, nullptr},            // 2
    {"bomber", TeamSuffix::None, kPlain, "Bomber"},            // 3
    {"bomber", TeamSuffix::None, kPlain, "Transport"},         // 4
    {"flak_shell", TeamSuffix::None, 379, nullptr},            // 5
    {"pulse_shell", TeamSuffix::None, 380, nullptr},           // 6
    {"s_missile", TeamSuffix::Numbered, 381, nullptr},         // 7
    {"missile", TeamSuffix::Numbered, kPlain, "Hunter"},       // 8
    {"heavy_missile", TeamSuffix::Numbered, 382, nullptr},     // 9
    {"mine", TeamSuffix::None, kPlain, "Mine"},                // 10
    {"p_rocket", TeamSuffix::Numbered, kPlain, "Piercer"},     // 11
    {"rocket", TeamSuffix::Numbered, kPlain, "Thumper"},       // 12
    {"caltrop", TeamSuffix::Numbered, kPlain, "Caltrop"},      // 13
    {"flak_shell", TeamSuffix::None, 383, nullptr},            // 14
    {"heavy_missile", TeamSuffix::Numbered, 384, nullptr},     // 15
    {"flak_shell", TeamSuffix::None, 385, nullptr},            // 16
    {"flak_shell", TeamSuffix::None, kPlain, "Flare"},         // 17
    {"flak_shell", TeamSuffix::None, 386, nullptr},            // 18
    {"cargo", TeamSuffix::None, kPlain, "Cargo"},              // 19
    {"uplink", TeamSuffix::Colour, kPlain, "Uplink"},          // 20
    {"spaceship", TeamSuffix::Numbered, 387, nullptr},         // 21
    {"torpedo", TeamSuffix::None, kPlain, "Torpedo"},          // 22
    {"", TeamSuffix::None, 388, nullptr},                      // 23
    {"", TeamSuffix::None, 389, nullptr},                      // 24
    {"energy", TeamSuffix::Numbered, 390, nullptr},            // 25
    {"refuel", TeamSuffix::Numbered, 391, nullptr},            // 26
    {"repair", TeamSuffix::Numbered, 392, nullptr},            // 27
    {"shield", TeamSuffix::Numbered, kPlain, "Shield"},        // 28
    {"flak_turret", TeamSuffix::Numbered, 393, nullptr},       // 29
    {"gun_turret", TeamSuffix::Numbered, 394, nullptr},        // 30
    {"heavy_silo", TeamSuffix::Numbered, 395, nullptr},        // 31
    {"missile_launcher", TeamSuffix::Numbered, 396, nullptr},  // 32
    {"skypump", TeamSuffix::Numbered, kPlain, "Skypump"},      // 33
    {"portal", TeamSuffix::Numbered, kPlain, "Portal"},        // 34
    {"darklight", TeamSuffix::Numbered, kPlain, "Darklight"},  // 35
    {"bug", TeamSuffix::Numbered, kPlain, "Spy bug"},          // 36
    {"unit_box", TeamSuffix::None, kPlain, "Decoration"},      // 37
}};

// Rejects negative kinds and kinds of 38 or more before either lookup indexes kUnitKinds.
bool Known(std::int32_t kind) {
    return kind >= 0 && kind < kUnitKindCount;
}

}  // namespace

std::string UnitShapeName(std::int32_t kind, std::int32_t team) {
    if (!Known(kind)) return {};
    const UnitKindRow& row = kUnitKinds[static_cast<std::size_t>(kind)];
    std::string name = row.shape;
    // The shapeless rows return here before any suffix is added, so they stay empty for every
    // team.
    if (name.empty()) return name;
    switch (row.suffix) {
        case TeamSuffix::Numbered:
            // Only team 2 gets "_1"; every other value, including 0, 1 or unknown teams, gets
            // "_2". For example, kind 0 with team 2 gives "tank_1", and kind 20 with team 1 gives
            // "uplinkred".
            name += team == 2 ? "_1" : "_2";
            break;
        case TeamSuffix::Colour:
            name += team == 2 ? "blue" : "red";
            break;
        case TeamSuffix::None:
            break;
    }
    return name;
}

std::string UnitDisplayName(std::int32_t kind) {
    if (!Known(kind)) return ProtectedTextString(kUnknownUnitText);
    const UnitKindRow& row = kUnitKinds[static_cast<std::size_t>(kind)];
    // A plain row builds the string from its literal; any other row is looked up by its id.
    return row.display_id == kPlain ? std::string(row.display_plain) : ProtectedTextString(row.display_id);
}

}  // namespace quarrix::client
