/*
 * Works out, from a settings record, which weapon slots have bits in a packed mask, and tests one
 * slot's bit in such a mask. A slot counts only when its available byte and the given byte are
 * both nonzero. Mask bits are packed by rank among counted slots, matching the reader's
 * ReadSlotMask.
 */
#include "net/protocol/state_messages.h"

#include <bit>

namespace quarrix::server::protocol {

std::uint32_t CountedWeaponSlots(const SessionSettings& settings, std::uint32_t set, WeaponSlotByte byte) {
    std::uint32_t slots = 0;
    for (std::uint32_t slot = 0; slot < kWeaponSlotCount; ++slot) {
        const WeaponSlotRow& row = settings.Slot(set, slot);
        if (row.bytes[kSlotAvailable] != 0 && row.bytes[byte] != 0) slots |= 1u << slot;
    }
    return slots;
}

bool IsWeaponSlotSelected(const std::optional<SessionSettings>& settings, std::uint32_t set, std::uint32_t slot,
                          std::uint32_t mask) {
    // An empty optional becomes nullptr, which the pointer overload answers with false.
    return IsWeaponSlotSelected(settings ? &*settings : nullptr, set, slot, mask);
}

bool IsWeaponSlotSelected(const SessionSettings* settings, std::uint32_t set, std::uint32_t slot, std::uint32_t mask) {
    // Missing settings or an out-of-range set or slot gives false instead of throwing.
    if (settings == nullptr || set >= kWeaponSetCount || slot >= kWeaponSlotCount) return false;
    const std::uint32_t counted = CountedWeaponSlots(*settings, set, kSlotInRawMask);
    if ((counted & (1u << slot)) == 0) return false;
    // The slot's bit is its rank among the counted slots below it.
    const std::uint32_t below = counted & ((1u << slot) - 1);
    const int rank = std::popcount(below);
    return (mask >> rank) & 1u;
}

}  // namespace quarrix::server::protocol
