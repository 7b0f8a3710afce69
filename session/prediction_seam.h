#pragma once
// Where the session hands a loaded world to the prediction of the own
// vehicle. The session builds one per world once both the world and the
// physics session record are there, and destroys it with the world; the
// client installs MakePrediction as the factory (tests may leave it out).

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "data/world_assets.h"
#include "physics/physics_session_record.h"
#include "session/prediction.h"

namespace quarrix::client {

struct PredictionSetup {
    const assets::WorldAssets& world;
    const std::filesystem::path& data_folder;
    const net::PhysicsSessionRecord& record;
    bool mod_world_active = false;
    BomberTuning bomber_tuning{};
    CoastTuning coast_tuning{};
};

using PredictionFactory = std::function<std::unique_ptr<Prediction>(const PredictionSetup&)>;

// The prediction of the setup.
std::unique_ptr<Prediction> MakePrediction(const PredictionSetup& setup);

}  // namespace quarrix::client
