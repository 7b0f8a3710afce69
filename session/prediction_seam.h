#pragma once
// Where the session hands a loaded world to the prediction of the own
// vehicle. The session builds one per world once both the world and the
// physics session record are there, and destroys it with the world; the
// factory is installed by whoever provides the prediction.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "data/world_assets.h"
#include "physics/physics_session_record.h"

namespace quarrix::physics {
class Terrain;
}

namespace quarrix::client {

// Speed, height, radius, range, acceleration, strafe, thrust, drag.
using BomberTuning = std::array<float, 8>;
// Tank, scout.
using CoastTuning = std::array<float, 2>;

// The local physics world of the own vehicle.
class Prediction {
public:
    // Where the predicted own vehicle stands now (world units, Euler angles).
    struct Pose {
        std::array<float, 3> position{};
        std::array<float, 3> orientation{};
    };

    virtual ~Prediction() = default;
    // Empty while the prediction has no body for the own vehicle.
    virtual std::optional<Pose> OwnerPose() const { return std::nullopt; }
    // The land of the prediction's world, which the chase cameras stay above.
    virtual const physics::Terrain* WorldTerrain() const { return nullptr; }
};

struct PredictionSetup {
    const assets::WorldAssets& world;
    const std::filesystem::path& data_folder;
    const net::PhysicsSessionRecord& record;
    bool mod_world_active = false;
    BomberTuning bomber_tuning{};
    CoastTuning coast_tuning{};
};

using PredictionFactory = std::function<std::unique_ptr<Prediction>(const PredictionSetup&)>;

}  // namespace quarrix::client
