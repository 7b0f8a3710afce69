/*
 * Builds and drives a physics world with one local Tank. The public constructor first makes the
 * terrain heightfield and the movement tables. It passes them through the private constructor,
 * because the World base must be built from them before any body exists. The Tank becomes body
 * kTankId, then the map's collision is added, then the Tank is lifted if asked; obstacles are
 * static bodies numbered from next_obstacle_id_. Step copies the Tank's state, advances the tick
 * and the world, and takes the events; once OpenTrace has written the header, it appends one
 * flushed trace line per step.
 */
#include "session/local_movement.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "data/collision_shape_pack.h"
#include "data/map_collision_shapes.h"
#include "data/movement_tables.h"
#include "data/terrain_heightfield.h"
#include "physics/support_jets.h"
#include "physics/vector_math.h"
#include "session/movement_trace.h"

namespace quarrix::client {

// What the world is built from, made in this order: the terrain, then the
// movement tables.
struct LocalMovement::Foundation {
    physics::Terrain terrain;
    physics::VehicleDefaults definition;
};

namespace {

// Set as both the body's jet level and its jet control, so the two agree at spawn.
constexpr float kSpawnJetLevel = 0.3f;

// The orientation matrix is derived from the same Euler angles, so the pose's fields and its
// matrix agree; every other field keeps its BodyState default.
physics::BodyState PosedState(const BodyPose& pose) {
    physics::BodyState state;
    state.position = pose.position;
    state.euler = pose.euler;
    state.orientation = physics::EulerToMatrix(pose.euler);
    return state;
}

}  // namespace

// A base class is initialised before any constructor body runs, so the lambda builds the terrain
// and the tables first and hands them to the private constructor for World.
LocalMovement::LocalMovement(const assets::WorldAssets& world, const std::filesystem::path& data_folder,
                             std::string_view vehicle_shape, const BodyPose& spawn, bool lift)
    : LocalMovement(
          [&] {
              physics::Terrain terrain = assets::BuildTerrainHeightfield(world.land, "original land");
              return Foundation{std::move(terrain), LoadLegacyMovementTables(data_folder)};
          }(),
          world, data_folder, vehicle_shape, spawn, lift) {}

LocalMovement::LocalMovement(Foundation foundation, const assets::WorldAssets& world,
                             const std::filesystem::path& data_folder, std::string_view vehicle_shape,
                             const BodyPose& spawn, bool lift)
    : World(std::move(foundation.definition), std::move(foundation.terrain)) {
    physics::BodyDescription tank;
    // The shape is loaded before the name check, so a shape that fails to load reports its own
    // error before the unsupported-vehicle error can be thrown.
    tank.shape = LoadCollisionShapes(data_folder, vehicle_shape);
    collider_ = tank.shape.name;
    if (vehicle_shape != "tank_1" && vehicle_shape != "tank_2") {
        throw std::runtime_error("Local movement currently supports tank_1 and tank_2");
    }
    const physics::VehicleTuning& tuning = TankParameters().tuning;
    // The mass properties come from the shape's box, with the tank tuning's density, friction and
    // drags.
    tank.base_mass_properties = physics::BoxMassProperties(tank.shape, tuning.density, tuning.friction,
                                                           tuning.linear_drag, tuning.angular_drag);
    // Only tank_1 and tank_2 get past the check, so every shape other than tank_2 that reaches
    // this line gets the tank 1 jets.
    tank.support_jets = vehicle_shape == "tank_2" ? physics::SupportJetsTank2() : physics::SupportJetsTank1();
    tank.state = PosedState(spawn);
    tank.jet_level = kSpawnJetLevel;
    tank.controls.jet = kSpawnJetLevel;
    tank.id = kTankId;
    tank.vehicle_kind = physics::kTankBody;
    if (!AddBody(std::move(tank))) throw std::runtime_error("Cannot create owned Tank body");
    // The lift runs after this, once the map's collision is in the world.
    AddMapCollision(*this, world);
    if (lift && !LiftAboveGround(kTankId).has_value()) throw std::runtime_error("Cannot resolve Tank spawn pose");
}

void LocalMovement::AddObstacle(const std::filesystem::path& data_folder, std::string_view unit_shape,
                                const BodyPose& pose) {
    physics::BodyDescription obstacle;
    // Post-increment: the first obstacle gets 2 and the next 3, so id 1 stays with the Tank.
    obstacle.id = next_obstacle_id_++;
    obstacle.shape = LoadCollisionShapes(data_folder, unit_shape);
    obstacle.is_static = true;
    obstacle.state = PosedState(pose);
    if (!AddBody(std::move(obstacle))) throw std::runtime_error("Cannot create obstacle body");
}

void LocalMovement::QueueInput(const physics::ControlInput& input) {
    if (!World::QueueInput(kTankId, input)) throw std::runtime_error("Invalid local input");
}

void LocalMovement::OpenTrace(const std::filesystem::path& path) {
    // A bare file name has no parent path, so nothing is created; create_directories throws
    // std::filesystem::filesystem_error when it fails.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    trace_.open(path, std::ios::binary | std::ios::trunc);
    if (!trace_.good()) throw std::runtime_error("Cannot write movement trace");
    WriteMovementTraceHeader(trace_, ParameterSetId(), collider_, PhysicsVersion());
    // The header is flushed before the fail check, so a write error on it shows here rather than
    // on a later step.
    trace_.flush();
    if (trace_.fail()) throw std::runtime_error("Movement trace write failed");
    // Detailed trace events are switched on only after the header has been written.
    SetDetailedTrace(true);
}

void LocalMovement::Step(std::uint32_t duration_ms) {
    // A copy, not a reference, because the step below rewrites the body's state.
    const physics::BodyState pre = OwnedBody()->state;
    // Counted before the step, so the first step is tick 1; a failed step still uses up its tick.
    ++tick_counter_;
    if (!World::Step(tick_counter_, duration_ms)) throw std::runtime_error("Local physics step failed");
    // Events are taken on every step, whether or not a trace is open.
    const std::vector<physics::Event> events = TakeEvents();
    if (!trace_.is_open()) return;
    WriteMovementTraceStep(trace_, tick_counter_, TimeMs(), duration_ms, pre, OwnedBody()->state, events);
    // Each line reaches the file with its step, so a run that ends badly
    // leaves the steps up to its end and a full disk shows at once.
    trace_.flush();
    if (trace_.fail()) throw std::runtime_error("Movement trace write failed");
}

}  // namespace quarrix::client
