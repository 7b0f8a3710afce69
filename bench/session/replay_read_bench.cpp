// Reading and validating a recorded match of ten minutes with 64 vehicles: two
// parts of five minutes, an update of every vehicle each 50 ms and a full
// definition of all of them at a checkpoint every 10 s, written by the tests'
// independent replay writer. The recording format is the client's own, so no
// other reader exists to compare with; the same run reads the file's bytes
// into memory as the floor any reader pays ("ReadFileBytes"), and both report
// MB/s of the file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"
#include "session/replay_file.h"
#include "support/replay_writer.h"
#include "support/server_message_writer.h"
#include "support/temp_dir.h"

namespace {

namespace protocol = quarrix::server::protocol;
using quarrix::test::ReplayData;

constexpr std::uint32_t kVehicles = 64;
constexpr std::uint64_t kPartMs = 5 * 60 * 1000;
constexpr std::uint64_t kRecordedFrameMs = 50;
constexpr std::uint64_t kCheckpointMs = 10000;

ReplayData UpdateOfAll(std::uint32_t sequence, bool define) {
    protocol::Update update;
    update.sequence = sequence;
    for (std::uint32_t i = 0; i < kVehicles; ++i) {
        protocol::EntityRecord& record = update.entities.emplace_back();
        record.id = 100 + static_cast<std::int32_t>(i);
        record.field_mask = define ? 0xBFu : 0xBEu;  // with or without the definition group
        record.unit_kind = static_cast<std::int32_t>(i % 2);
        record.definition_team = 1 + static_cast<std::int32_t>(i % 2);
        record.team = record.definition_team;
        const float t = static_cast<float>(sequence) * 0.001f;
        const float x = 50.0f + 10.0f * static_cast<float>(i) + 8.0f * t;
        record.position = protocol::QuantizedVector{{x, 200.0f + 3.0f * t, 30.0f}, {0.25f, 0.25f, 0.25f}};
        record.velocity = protocol::QuantizedVector{{8.0f, 3.0f, 0.0f}, {0.03f, 0.03f, 0.03f}};
        record.orientation = protocol::QuantizedVector{{0.0f, 0.1f, 0.35f}, {0.001f, 0.001f, 0.001f}};
        record.spin = protocol::QuantizedVector{{0.0f, 0.0f, 0.02f}, {0.01f, 0.01f, 0.01f}};
        record.health = 1.0f - static_cast<float>(i % 10) * 0.05f;
        record.energy = 0.5f;
    }
    return quarrix::test::WriteServerMessage(update, protocol::DefaultQuantizerTable(), nullptr);
}

ReplayData Part(std::uint32_t firstSequence) {
    std::vector<ReplayData> header{quarrix::test::WriteServerMessage(protocol::NewWorld{"demo", 6, 6, 1.0f})};
    for (std::uint32_t i = 0; i < kVehicles; ++i) {
        protocol::PlayerInfo player;
        player.player_id = 1 + i;
        player.team = 1 + i % 2;
        player.name = "pilot" + std::to_string(i);
        header.push_back(quarrix::test::WriteServerMessage(player));
    }
    std::vector<quarrix::test::RecordedFrame> frames;
    for (std::uint64_t t = 0; t <= kPartMs; t += kRecordedFrameMs) {
        const bool checkpoint = t % kCheckpointMs == 0;
        frames.push_back({t, checkpoint, {UpdateOfAll(firstSequence + static_cast<std::uint32_t>(t), checkpoint)}});
    }
    return quarrix::test::ReplayStream(0, header, frames);
}

// Made once for every benchmark of the run.
const std::filesystem::path& MatchPath() {
    static quarrix::test::TempDir folder;
    static const std::filesystem::path path = [] {
        const ReplayData file = quarrix::test::MatchFile({{kPartMs, Part(1)}, {kPartMs, Part(1 + kPartMs)}});
        const std::filesystem::path target = folder / "ten_minutes.qxreplay";
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out) throw std::runtime_error("cannot write the benchmark's match");
        return target;
    }();
    return path;
}

void BM_ReadAndValidateTenMinuteMatch(benchmark::State& state) {
    const std::filesystem::path& path = MatchPath();
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    std::size_t frames = 0;
    for (auto _ : state) {
        const quarrix::client::ReplayMatch match = quarrix::client::ReadReplayMatch(path);
        if (match.duration != 2 * kPartMs) state.SkipWithError("the match read differently");
        frames = match.first_part.frames.size();
        benchmark::DoNotOptimize(match);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_mb"] = static_cast<double>(bytes) / 1e6;
    state.counters["part_frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_ReadAndValidateTenMinuteMatch)->Unit(benchmark::kMillisecond);

void BM_ReadFileBytes(benchmark::State& state) {
    const std::filesystem::path& path = MatchPath();
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> data(static_cast<std::size_t>(bytes));
        in.read(data.data(), bytes);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
