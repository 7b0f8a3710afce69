/*
 * Builds the four built-in jet sets from integers passed through FixedToFloat. Each set is
 * mirrored in y and uses one front x, one rear x and one height shared by all four rows.
 */
#include "physics/support_jets.h"

namespace quarrix::physics {
namespace {

SupportJetSet MakeSet(int x_front, int x_rear, int abs_y, int z) {
    const float front = FixedToFloat(x_front), rear = FixedToFloat(x_rear), side = FixedToFloat(abs_y),
                height = FixedToFloat(z);
    SupportJetSet set;
    // The rows follow the header's order, and direction and flag keep their defaults.
    set[0].position = {front, -side, height};
    set[1].position = {front, side, height};
    set[2].position = {rear, -side, height};
    set[3].position = {rear, side, height};
    return set;
}

}  // namespace

SupportJetSet SupportJetsTank2() {
    return MakeSet(218530, -301760, 170295, -85623);
}
SupportJetSet SupportJetsTank1() {
    return MakeSet(189137, -298975, 162300, -75366);
}
SupportJetSet SupportJetsScout2() {
    return MakeSet(121794, -135712, 271426, -93956);
}
SupportJetSet SupportJetsScout1() {
    return MakeSet(76926, -363648, 255252, -80422);
}

}  // namespace quarrix::physics
