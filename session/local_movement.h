#pragma once
// The local movement sandbox: a physics world of one map's terrain and static
// geometry, built from the older game's movement tables, with one Tank as
// body 1 and optional static obstacles. The offline viewer drives it without
// a server and can record every step into a movement trace (JSON lines, see
// session/movement_trace.h).
//
// Every failure throws std::runtime_error with a fixed text; the errors of
// the movement tables, the collision shapes, the terrain and the map's
// collision pass through.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "data/world_assets.h"
#include "physics/world.h"

namespace quarrix::client {

// Where a body starts: its position and Euler angles (roll, pitch, yaw).
struct BodyPose {
    physics::Vec3 position;
    physics::Vec3 euler;
};

class LocalMovement : public physics::World {
public:
    static constexpr std::uint64_t kTankId = 1;

    // The Tank of vehicle_shape ("tank_1" or "tank_2", else "Local movement
    // currently supports tank_1 and tank_2") at the pose, hovering with jet
    // level 0.3; with lift, raised until it clears the ground ("Cannot resolve
    // Tank spawn pose" when it cannot be). "Cannot create owned Tank body"
    // when the world refuses it.
    LocalMovement(const assets::WorldAssets& world, const std::filesystem::path& data_folder,
                  std::string_view vehicle_shape, const BodyPose& spawn, bool lift);

    // A static body of the unit's collision shape at the pose; obstacles get
    // ids 2, 3, … in the order they are added. "Cannot create obstacle body".
    void AddObstacle(const std::filesystem::path& data_folder, std::string_view unit_shape, const BodyPose& pose);

    physics::Body* OwnedBody() { return FindBody(kTankId); }
    const physics::Body* OwnedBody() const { return FindBody(kTankId); }

    // Queues the input on the Tank; "Invalid local input" when the world
    // refuses it (an old or repeated sequence).
    void QueueInput(const physics::ControlInput& input);

    // Creates the path's missing folders (their file-system error passes
    // through), replaces the file ("Cannot write movement trace") and writes
    // the header. From then on the world records its contact detail events.
    void OpenTrace(const std::filesystem::path& path);

    // One physics step of duration_ms (0 allowed), written to the trace when
    // it is open (each line flushed): "Local physics step failed", "Movement trace write failed".
    void Step(std::uint32_t duration_ms);

    std::uint64_t TickCounter() const { return tick_counter_; }
    // The Tank's collision shape name, as the trace's header states it.
    const std::string& Collider() const { return collider_; }

private:
    struct Foundation;
    LocalMovement(Foundation foundation, const assets::WorldAssets& world, const std::filesystem::path& data_folder,
                  std::string_view vehicle_shape, const BodyPose& spawn, bool lift);

    std::uint64_t tick_counter_ = 0;
    std::uint64_t next_obstacle_id_ = 2;
    std::ofstream trace_;
    std::string collider_;
};

}  // namespace quarrix::client
