/*
 * Maps the interface's named values onto fixed positions in a SessionSettings record, reading them
 * out or writing them back in place. The range values sit at fixed real_list indices, load
 * capacity sits in first_integers by class, and slot flags and Mu costs sit in the weapon slot
 * rows. Readers and writers share the same index enums, so a value stored by a Write or Set call
 * comes back unchanged from the matching Read call. The load-out accessors validate class and slot
 * and throw std::out_of_range, while FullHitPoints returns -1 instead.
 */
#include "net/protocol/settings_readings.h"

#include <stdexcept>

namespace quarrix::server::protocol {
namespace {

// Indices into real_list.
enum RangeReal : std::size_t {
    kPulseThreshold = 0,
    kEnergyRadius = 1,
    kEnergyAdviceRange = 2,
    kEnergyCostFactor = 3,
    kFlakRangeInner = 4,
    kFlakRangeOuter = 5,
    kGunRange = 6,
    kLauncherRangeInner = 7,
    kLauncherRangeOuter = 8,
};

// Indices into a weapon slot row's integers.
enum LoadoutInteger : std::size_t {
    kLoadable = 1,
    kBaseMu = 2,
    kUnitMu = 3,
    kGloballyEnabled = 4,  // of weapon set 0's rows
};

// Every load-out accessor runs this before indexing, so a bad class or slot throws instead of
// reading past first_integers or weapon_slots.
void CheckClassAndSlot(std::uint32_t vehicleClass, std::uint32_t slot) {
    if (vehicleClass >= kLoadoutClassCount || slot >= kWeaponSlotCount) {
        throw std::out_of_range("Load-out class or slot");
    }
}

// Templated on Settings so one body serves const and mutable records, with auto& giving back a row
// of matching constness. Rows are class-major: class c, slot s is row c * kWeaponSlotCount + s, so
// class 1 starts right after all of class 0's slots.
template <typename Settings>
auto& Row(Settings& settings, std::uint32_t vehicleClass, std::uint32_t slot) {
    CheckClassAndSlot(vehicleClass, slot);
    return settings.weapon_slots[vehicleClass * kWeaponSlotCount + slot];
}

}  // namespace

ServerRanges ReadServerRanges(const SessionSettings& settings) {
    const auto& r = settings.real_list;
    // Aggregate initialisation is positional, so this order must match ServerRanges' member order;
    // reordering the struct would silently swap values.
    return {r[kPulseThreshold], r[kEnergyRadius], r[kEnergyAdviceRange],  r[kEnergyCostFactor],  r[kFlakRangeInner],
            r[kFlakRangeOuter], r[kGunRange],     r[kLauncherRangeInner], r[kLauncherRangeOuter]};
}

void WriteServerRanges(SessionSettings& settings, const ServerRanges& ranges) {
    auto& r = settings.real_list;
    r[kPulseThreshold] = ranges.pulse_threshold;
    r[kEnergyRadius] = ranges.energy_radius;
    r[kEnergyAdviceRange] = ranges.energy_advice_range;
    r[kEnergyCostFactor] = ranges.energy_cost_factor;
    r[kFlakRangeInner] = ranges.flak_range_inner;
    r[kFlakRangeOuter] = ranges.flak_range_outer;
    r[kGunRange] = ranges.gun_range;
    r[kLauncherRangeInner] = ranges.launcher_range_inner;
    r[kLauncherRangeOuter] = ranges.launcher_range_outer;
}

std::int32_t FullHitPoints(const SessionSettings& settings, std::int32_t unitKind) {
    // The signed check comes before the cast so a negative kind returns -1 instead of wrapping to
    // a huge index.
    if (unitKind < 0 || unitKind >= static_cast<std::int32_t>(kSettingsUnitKindCount)) return -1;
    return settings.unit_kinds[static_cast<std::size_t>(unitKind)].hit_points;
}

std::int32_t LoadCapacity(const SessionSettings& settings, std::uint32_t vehicleClass) {
    // Slot 0 is always valid, so this only checks the class.
    CheckClassAndSlot(vehicleClass, 0);
    return settings.first_integers[vehicleClass];
}

LoadoutSlotSettings ReadLoadoutSlot(const SessionSettings& settings, std::uint32_t vehicleClass, std::uint32_t slot) {
    const WeaponSlotRow& row = Row(settings, vehicleClass, slot);
    // Any nonzero integer reads as loadable, while WriteLoadoutSlot stores exactly 1 or 0.
    return {row.integers[kLoadable] != 0, row.integers[kBaseMu], row.integers[kUnitMu]};
}

bool IsSlotGloballyEnabled(const SessionSettings& settings, std::uint32_t slot) {
    // The flag is always taken from class 0's row for the slot, whatever class is loading, so only
    // the slot is validated.
    return Row(settings, 0, slot).integers[kGloballyEnabled] != 0;
}

void SetLoadCapacity(SessionSettings& settings, std::uint32_t vehicleClass, std::int32_t capacityMu) {
    CheckClassAndSlot(vehicleClass, 0);
    settings.first_integers[vehicleClass] = capacityMu;
}

void WriteLoadoutSlot(SessionSettings& settings, std::uint32_t vehicleClass, std::uint32_t slot,
                      const LoadoutSlotSettings& values) {
    WeaponSlotRow& row = Row(settings, vehicleClass, slot);
    row.integers[kLoadable] = values.loadable ? 1 : 0;
    row.integers[kBaseMu] = values.base_mu;
    row.integers[kUnitMu] = values.unit_mu;
}

void SetSlotGloballyEnabled(SessionSettings& settings, std::uint32_t slot, bool enabled) {
    // Only set 0's row is changed; class 1's row keeps its own integers[kGloballyEnabled], which
    // no reader here consults.
    Row(settings, 0, slot).integers[kGloballyEnabled] = enabled ? 1 : 0;
}

}  // namespace quarrix::server::protocol
