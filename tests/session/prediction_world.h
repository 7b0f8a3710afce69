#pragma once
// What the prediction tests build their worlds from: open flat land and a
// physics record with the built-in vehicle parameters and 40 ms steps.

#include <cstddef>

#include "data/world_assets.h"
#include "physics/physics_session_record.h"
#include "physics/support_jets.h"

namespace quarrix::test {

// Flat land at height 0 over [0, 400]², and no map geometry.
inline client::assets::WorldAssets FlatLand() {
    client::assets::WorldAssets world;
    world.land.width = 5;
    world.land.height = 5;
    world.land.extent_x = 400;
    world.land.extent_z = 400;
    world.land.heights.assign(25, 0.0f);
    world.land.cell_tags.assign(16, 0);
    return world;
}

inline client::net::PhysicsSessionRecord PredictionRecord() {
    client::net::PhysicsSessionRecord record;
    record.defaults = physics::BuiltInVehicleDefaults();
    const physics::SupportJetSet rows[4] = {physics::SupportJetsTank2(), physics::SupportJetsTank1(),
                                            physics::SupportJetsScout2(), physics::SupportJetsScout1()};
    for (std::size_t i = 0; i < 16; ++i) record.support_jets[i] = rows[i / 4][i % 4];
    return record;
}

}  // namespace quarrix::test
