#pragma once
// The values of the game settings record (opcode 36) that the interface reads
// under names of its own. The wire layout leaves most of the record's values
// unnamed; which of them carry the interface's values is decided here, once,
// for every reader (HUD, radar, target panel, load-out selection) and for the
// writers of test servers:
//
//   value                                   where it sits in SessionSettings
//   pulse threshold (a charge fraction)     real_list[0]
//   energy supply radius                    real_list[1]
//   energy advice range                     real_list[2]
//   energy cost factor                      real_list[3]
//   flak turret inner and outer range       real_list[4], real_list[5]
//   gun turret range                        real_list[6]
//   missile launcher inner and outer range  real_list[7], real_list[8]
//   load capacity of vehicle class c (Mu)   first_integers[c]
//   loadable flag of class c, slot s        weapon slot row (set c, slot s): integers[1] != 0
//   base Mu of class c, slot s              the same row's integers[2]
//   Mu per unit of class c, slot s          the same row's integers[3]
//   global enable flag of slot s            weapon slot row (set 0, slot s): integers[4] != 0
//   full hit points of unit kind k          unit-kind row k (0..38)
//
// Vehicle class 0 is the tank (and the bomber), class 1 the scout; their
// weapon sets are 0 and 1. Ranges and radii are world units.

#include <cstdint>

#include "net/protocol/state_messages.h"

namespace quarrix::server::protocol {

inline constexpr std::uint32_t kLoadoutClassCount = 2;

struct ServerRanges {
    float pulse_threshold = 0.0f;
    float energy_radius = 0.0f;
    float energy_advice_range = 0.0f;
    float energy_cost_factor = 0.0f;
    float flak_range_inner = 0.0f;
    float flak_range_outer = 0.0f;
    float gun_range = 0.0f;
    float launcher_range_inner = 0.0f;
    float launcher_range_outer = 0.0f;
    bool operator==(const ServerRanges&) const = default;
};

struct LoadoutSlotSettings {
    bool loadable = false;
    std::int32_t base_mu = 0;
    std::int32_t unit_mu = 0;
    bool operator==(const LoadoutSlotSettings&) const = default;
};

ServerRanges ReadServerRanges(const SessionSettings& settings);
void WriteServerRanges(SessionSettings& settings, const ServerRanges& ranges);

// Full hit points of unit kind 0..38; -1 for any other kind.
std::int32_t FullHitPoints(const SessionSettings& settings, std::int32_t unitKind);

// Class 0 or 1 and slot 0..12; anything else throws std::out_of_range
// "Load-out class or slot".
std::int32_t LoadCapacity(const SessionSettings& settings, std::uint32_t vehicleClass);
LoadoutSlotSettings ReadLoadoutSlot(const SessionSettings& settings, std::uint32_t vehicleClass, std::uint32_t slot);
bool IsSlotGloballyEnabled(const SessionSettings& settings, std::uint32_t slot);

void SetLoadCapacity(SessionSettings& settings, std::uint32_t vehicleClass, std::int32_t capacityMu);
void WriteLoadoutSlot(SessionSettings& settings, std::uint32_t vehicleClass, std::uint32_t slot,
                      const LoadoutSlotSettings& values);
void SetSlotGloballyEnabled(SessionSettings& settings, std::uint32_t slot, bool enabled);

}  // namespace quarrix::server::protocol
