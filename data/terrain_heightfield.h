#pragma once
// The land grid as the physics' terrain.

#include <string>

#include "data/land_grid.h"
#include "physics/terrain.h"

namespace quarrix::client::assets {

// The physics terrain of the land's samples (transposed to the physics'
// column-major order; cell sizes extent / (samples - 1)) with its eight border
// tiles. Each caller names its terrain. Passes on the physics' refusal of an
// invalid grid ("Invalid border source terrain"), which a parsed grid never is.
physics::Terrain BuildTerrainHeightfield(const LandGrid& land, std::string name);

}  // namespace quarrix::client::assets
