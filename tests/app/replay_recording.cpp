/*
 * Builds the replay file for the replay viewer's tests. A checkpoint frame first names each tank's
 * player and vehicle and gives the start positions. A frame follows every 500 ms that moves all
 * three tanks, with a kill message at each of the two mark times. Every message is encoded with
 * the test message writer, and ReplayStream wraps the frames after a new-world header before the
 * stream is written into the folder.
 */
#include "replay_recording.h"

#include <string>
#include <string_view>
#include <vector>

#include "support/replay_writer.h"
#include "support/server_message_writer.h"
#include "support/temp_dir.h"

namespace quarrix::test {
namespace {

struct RecordedTank {
    std::uint32_t player;
    std::uint32_t entity;
    std::uint32_t team;
    const char* name;
    float y;  // the lane it drives along +x
};

constexpr RecordedTank kTanks[] = {
    {1, 41, 1, "crimson1", 1320.0f}, {2, 42, 1, "crimson2", 1340.0f}, {3, 43, 2, "azure1", 1400.0f}};

ReplayData TanksAt(std::uint32_t sequence, float seconds) {
    protocol::Update update;
    update.sequence = sequence;
    for (const RecordedTank& tank : kTanks) {
        protocol::EntityRecord& record = update.entities.emplace_back();
        record.id = tank.entity;
        record.field_mask = 0x2B;  // definition, position, orientation, health
        record.unit_kind = 0;
        record.definition_team = static_cast<std::int32_t>(tank.team);
        record.team = static_cast<std::int32_t>(tank.team);
        // x is 360 + 10 × seconds, so it is 430 at 7 s, and it is quantized in steps of 0.25
        // units.
        record.position = protocol::QuantizedVector{{360.0f + 10.0f * seconds, tank.y, 30.0f}, {0.25f, 0.25f, 0.25f}};
        record.orientation = protocol::QuantizedVector{{0.0f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.001f}};
        record.health = 1.0f;
    }
    return WriteServerMessage(update, protocol::DefaultQuantizerTable(), nullptr);
}

ReplayData Kill(const RecordedTank& tank) {
    protocol::PlayerUpdate update;
    update.player_id = tank.player;
    update.team = tank.team;
    update.kills = 1;
    update.current_kills = 1;
    return WriteServerMessage(update);
}

}  // namespace

std::filesystem::path WriteDemoRecording(const std::filesystem::path& folder) {
    std::vector<RecordedFrame> frames;
    RecordedFrame& start = frames.emplace_back();
    start.checkpoint = true;
    for (const RecordedTank& tank : kTanks) {
        protocol::PlayerInfo info;
        info.player_id = tank.player;
        info.team = tank.team;
        info.name = tank.name;
        start.packets.push_back(WriteServerMessage(info));
        start.packets.push_back(WriteServerMessage(protocol::PlayerVehicle{tank.player, tank.entity}));
    }
    start.packets.push_back(TanksAt(10, 0.0f));
    // Sequence numbers continue from the checkpoint's 10, one per half second: 500 ms gives 11 and
    // 12000 ms gives 34.
    for (std::uint64_t time = 500; time <= kRecordingDurationMs; time += 500) {
        RecordedFrame& frame = frames.emplace_back();
        frame.time = time;
        frame.packets.push_back(
            TanksAt(10 + static_cast<std::uint32_t>(time / 500), static_cast<float>(time) / 1000.0f));
        // A kill lands only on a frame whose time equals a mark exactly. Both marks are multiples
        // of 500, so each one matches a single frame: the first tank dies at 4 s and the third at
        // 8 s.
        if (time == kRecordingMarksMs[0]) frame.packets.push_back(Kill(kTanks[0]));
        if (time == kRecordingMarksMs[1]) frame.packets.push_back(Kill(kTanks[2]));
    }
    // Terrain id 0: the recording names no land to check against.
    const ReplayData stream = ReplayStream(0, {WriteServerMessage(protocol::NewWorld{"melee", 6, 6, 1.0f})}, frames);
    const std::filesystem::path path = folder / "melee.qxreplay";
    // The bytes are viewed as chars only to hand WriteFile a string_view of the whole stream.
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
    return path;
}

}  // namespace quarrix::test
