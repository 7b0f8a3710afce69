/*
 * Derives what readers of an entity need from its stored fields: the stack count from a tagged
 * stack value or else from the health, the drawn pose from the replica track once the track has
 * started, and the shape name with its stack suffix.
 */
#include "session/entity.h"

#include <algorithm>

#include "session/unit_kinds.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kStackTag = 0x5300;
constexpr std::uint32_t kPositionGroupIndex = 1;

}  // namespace

std::int32_t EntityFields::StackCount() const {
    const auto value = static_cast<std::uint32_t>(stack_value);
    if (value >> 16 == kStackTag) {
        const std::uint32_t low = value & 0xFFFF;
        // A low half of 0 gives 0, 1 to 1000 give 1, 1001 gives 2, and anything above 2000 gives
        // 3.
        return static_cast<std::int32_t>(std::min<std::uint32_t>(low + 999, 3999) / 1000);
    }
    const float clamped = std::clamp(health, 0.0f, 1.0f);
    const auto c = static_cast<std::int32_t>(clamped * 1000.0f);
    // Rounds up in thousandths: a health of 0.0005 truncates to 0 and counts 0, while 0.002 counts
    // 1.
    return (c + 999) / 1000;
}

Vec3 Entity::PositionAt(double) const {
    return HasTrack() ? track.Position() : position;
}

Vec3 Entity::OrientationAt(double) const {
    return HasTrack() ? track.Pose().orientation : orientation;
}

Vec3 Entity::PositionForUpdate(std::uint32_t sequence) const {
    if (Present() && group_sequences[kPositionGroupIndex] == sequence) return position;
    return PositionAt(0.0);
}

std::string EntityShapeName(const EntityFields& entity) {
    std::string name = UnitShapeName(entity.unit_kind, entity.definition_team);
    const std::int32_t stack = entity.StackCount();
    if (entity.unit_kind == kUnitShield && stack > 1) name += "_stack" + std::to_string(stack);
    return name;
}

}  // namespace quarrix::client
