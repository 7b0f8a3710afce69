/*
 * Checks the local movement simulation against a recorded trace of the demo map, and checks which
 * inputs and setups it refuses. A shared world is loaded once per suite. Each test builds a
 * LocalMovement on it, adds obstacles, queues inputs and steps. The trace file is then compared
 * line by line and by a digest of its bytes. Small helpers compute the CRC-32 and FNV-1a values
 * used to check it and split it into lines.
 */
#include "session/local_movement.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/map_collision_shapes.h"
#include "data/movement_tables.h"
#include "data/zip_archive.h"
#include "session_harness.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

namespace fs = std::filesystem;

// Prints lowercase hex with no leading zeros, as the trace header expects; a 32-bit value needs at
// most 8 digits plus the terminator, well inside 16.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// Seeds zlib's crc32 with 0, its starting value, so the result is the CRC of these bytes alone.
std::uint32_t ZlibCrc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// FNV-1a over the trace's bytes.
std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// getline drops each newline and yields no empty last entry for a trailing one, so the trace's
// final newline must be checked separately.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LocalMovementTest : public testing::Test {
protected:
    // The world is loaded once and shared by every test in the suite, since loading it is the
    // costly part; TearDownTestSuite frees it.
    static void SetUpTestSuite() {
        world_ = std::make_unique<assets::WorldAssets>(
            assets::LoadWorldAssets(test::SessionDemoDataFolder(), "melee", "tank_1", 1, {}));
    }
    static void TearDownTestSuite() { world_.reset(); }

    // Spawn pose at the middle of the land, one unit above the terrain height there and with no
    // rotation; the drive test checks the body really starts above the ground.
    static BodyPose MapCentre() {
        const float x = world_->land.extent_x * 0.5f;
        const float y = world_->land.extent_z * 0.5f;
        return {{x, y, world_->land.HeightAt(x, y) + 1.0f}, {0.0f, 0.0f, 0.0f}};
    }

    static fs::path Data() { return test::SessionDemoDataFolder(); }

    static std::unique_ptr<assets::WorldAssets> world_;
};

std::unique_ptr<assets::WorldAssets> LocalMovementTest::world_;

// Every scripted input keeps the jets at 0.3, so only move, turn and jump differ between them.
physics::ControlInput Input(std::uint64_t sequence, std::uint64_t time, float move, float turn, float jump = 0.0f) {
    physics::ControlInput input;
    input.sequence = sequence;
    input.time = time;
    input.move = move;
    input.turn = turn;
    input.jet = 0.3f;
    input.jump = jump;
    return input;
}

// A scripted drive on the demo map: the tank rests for 0.4 s, drives
// forward into a refuelling pad, turns away, jumps and stops; one step of
// 0 ms and one of 17 ms among the 40 ms ones. The trace's bytes are the same
// on every build (the Windows build runs this under Wine).
TEST_F(LocalMovementTest, GoldenTraceOfADemoDrive) {
    const test::TempDir temp;
    const fs::path trace_path = temp / "traces/run/drive.jsonl";
    LocalMovement movement(*world_, Data(), "tank_1", MapCentre(), true);
    const physics::Vec3 start = movement.OwnedBody()->state.position;
    EXPECT_GT(start.z, movement.GetTerrain().Sample(start.x, start.y).height);

    // Obstacles are placed with their base on the sampled terrain surface, not at the spawn
    // height.
    const auto ground = [&](float x, float y) -> BodyPose {
        return {{x, y, movement.GetTerrain().Sample(x, y).height}, {0, 0, 0}};
    };
    movement.AddObstacle(Data(), "refuel_1", ground(start.x + 45.0f, start.y));
    // An unknown unit is still added, with a fallback box shape whose name is checked just below.
    movement.AddObstacle(Data(), "no_such_unit", ground(start.x - 60.0f, start.y + 60.0f));
    ASSERT_NE(movement.FindBody(2), nullptr);
    ASSERT_NE(movement.FindBody(3), nullptr);
    EXPECT_TRUE(movement.FindBody(2)->is_static);
    EXPECT_EQ(movement.FindBody(3)->shape.name, "no_such_unit:missing-shape-box-v1");
    std::size_t map_bodies = 0;
    // The bool adds 0 or 1, so this counts the bodies in the map's id range, one per static
    // geometry instance.
    for (const auto& [id, body] : movement.Bodies()) map_bodies += id >= kMapBodyIdBase;
    EXPECT_EQ(map_bodies, world_->static_geometry.instances.size());
    EXPECT_GT(map_bodies, 0u);

    movement.OpenTrace(trace_path);
    for (const physics::ControlInput& input : {Input(1, 400, 1, 0), Input(2, 2400, 1, 0.6f), Input(3, 3200, 1, 0, 1),
                                               Input(4, 3280, 1, 0), Input(5, 4000, 0, 0)}) {
        movement.QueueInput(input);
    }
    // A second input with sequence 5 is refused; the inner catch checks the message and rethrows
    // so EXPECT_THROW still sees the exception.
    EXPECT_THROW(
        try { movement.QueueInput(Input(5, 4100, 0, 0)); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid local input");
            throw;
        },
        std::runtime_error);

    std::vector<std::uint32_t> steps(110, 40);
    // Index 3 is the fourth step, which the trace shows as tick 4 at 120 ms with duration 0.
    steps[3] = 0;
    steps[50] = 17;
    for (const std::uint32_t duration : steps) movement.Step(duration);
    EXPECT_EQ(movement.TickCounter(), steps.size());
    // 108 steps of 40 ms, one of 0 and one of 17 give 4320 + 17 = 4337 ms, the same as 109 × 40 −
    // 40 + 17.
    EXPECT_EQ(movement.TimeMs(), 109u * 40u - 40u + 17u);

    const std::string trace = test::ReadFile(trace_path);
    const std::vector<std::string> lines = Lines(trace);
    // One header line plus one line per step: 111 lines.
    ASSERT_EQ(lines.size(), steps.size() + 1);
    EXPECT_EQ(trace.back(), '\n');

    // The header names the eight tables with the CRC-32 of their bytes and the
    // tank's collision shape with that of its pack entry.
    std::string configuration = "tables";
    for (const std::string_view file : kMovementTableFiles) {
        configuration += ":" + std::string(file) + "=" + Hex(ZlibCrc(test::ReadFile(Data() / "tables" / file)));
    }
    const auto entry = assets::ZipArchive(Data() / "shapes.zip").Read("tank_1");
    const std::string collider = "tank_1:crc32=" + Hex(ZlibCrc(std::string(entry.begin(), entry.end())));
    EXPECT_EQ(lines[0], "{\"metadata\":{\"configuration\":\"" + configuration + "\",\"collider\":\"" + collider +
                            "\",\"physics_version\":\"0.7.0-dev\"}}");
    EXPECT_EQ(movement.Collider(), collider);

    // Resting before the drive, each line still holds the step's begin, the
    // tank's controls and its end.
    EXPECT_EQ(lines[1].rfind("{\"tick\":1,\"time_ms\":40,\"duration_ms\":40,\"pre\":{\"position\":", 0), 0u);
    EXPECT_NE(lines[1].find(",\"events\":[{\"type\":0,"), std::string::npos);
    EXPECT_NE(lines[1].find("{\"type\":1,"), std::string::npos);
    EXPECT_NE(lines[1].find("{\"type\":7,"), std::string::npos);
    EXPECT_EQ(lines[4].rfind("{\"tick\":4,\"time_ms\":120,\"duration_ms\":0,", 0), 0u);

    // The tank ran into the pad (a contact with body 2) and jumped.
    EXPECT_NE(trace.find("\"other\":2,"), std::string::npos);
    EXPECT_NE(trace.find("{\"type\":9,"), std::string::npos);
    const physics::Vec3 end = movement.OwnedBody()->state.position;
    // A squared horizontal distance over 100 means the tank ended more than 10 units from where it
    // started.
    EXPECT_GT((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y), 100.0f);

    // The digest pins every byte of the trace, so any change to its format or to the physics
    // changes it; the streamed hex prints the actual value when it fails.
    EXPECT_EQ(Fnv1a(trace), 0xdf352fe41ded5d2cULL) << std::hex << Fnv1a(trace);
}

TEST_F(LocalMovementTest, Refusals) {
    try {
        // The constructor itself refuses a unit other than the two tanks.
        LocalMovement scout(*world_, Data(), "scout_1", MapCentre(), true);
        FAIL() << "a scout was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Local movement currently supports tank_1 and tank_2");
    }

    LocalMovement movement(*world_, Data(), "tank_2", MapCentre(), false);
    EXPECT_EQ(movement.OwnedBody()->jet_level, 0.3f);
    EXPECT_EQ(movement.OwnedBody()->controls.jet, 0.3f);

    const test::TempDir temp;
    test::WriteFile(temp / "file", "x");
    // A regular file used as a parent folder makes opening the trace throw a filesystem error, not
    // the runtime error below.
    EXPECT_THROW(movement.OpenTrace(temp / "file" / "trace.jsonl"), fs::filesystem_error);
    fs::create_directories(temp / "folder");
    try {
        movement.OpenTrace(temp / "folder");
        FAIL() << "a folder was opened as the trace";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot write movement trace");
    }
    // Untraced steps still count.
    movement.Step(40);
    EXPECT_EQ(movement.TickCounter(), 1u);
}

}  // namespace
}  // namespace quarrix::client
