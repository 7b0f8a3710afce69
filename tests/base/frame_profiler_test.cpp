// The frame profiler on a fake clock, a fake GPU and files in memory: the
// settings' clamps, the recording delay and the end reasons, the batch
// classification, the GPU query ring and the exact lines of the file.

#include "base/frame_profiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lobby/json.h"

namespace quarrix::client {
namespace {

using clan::Json;

// Appends each write to a string in FakePlatform's file map. It spends one write budget shared by
// every file the platform made; once the budget is zero, writes fail and append nothing, which
// simulates a disk that stops taking data.
class MemoryFile final : public ProfileFile {
public:
    // Holds references, so the platform's map entry and counter must outlive the file.
    MemoryFile(std::string& text, std::size_t& writesLeft) : text_(text), writes_left_(writesLeft) {}
    bool Write(std::string_view bytes) override {
        if (writes_left_ == 0) return false;
        --writes_left_;
        text_ += bytes;
        return true;
    }

private:
    std::string& text_;
    std::size_t& writes_left_;
};

// A counter of `frequency` ticks per second that the test moves.
class FakePlatform final : public ProfilePlatform {
public:
    std::uint64_t CounterFrequency() override { return frequency; }
    std::uint64_t Counter() override { return now; }
    std::string ProcessorName() override { return processor; }
    std::optional<bool> AcPower() override { return ac_power; }
    // Refuses any path already in the map, like an exclusive create; otherwise it adds an empty
    // entry and returns a file writing into it, so a second create of the same path fails even
    // after the first file is gone.
    std::unique_ptr<ProfileFile> CreateNewFile(const std::filesystem::path& path) override {
        if (files.contains(path.string())) return nullptr;
        return std::make_unique<MemoryFile>(files[path.string()], writes_left);
    }

    // At 1000 ticks per second one tick is one millisecond, so the tests move time in
    // milliseconds; the clock starts at 5000, not zero.
    std::uint64_t frequency = 1000;
    std::uint64_t now = 5000;
    std::string processor = "Test CPU";
    std::optional<bool> ac_power = true;
    std::map<std::string, std::string> files;
    // Unlimited unless a test lowers it to make later writes fail.
    std::size_t writes_left = std::numeric_limits<std::size_t>::max();
};

// Queries that answer as the test says: timestamps are the values written
// into `stamps` when WriteTimestamp ran (the fake clock), disjoint reads give
// `disjoint_result` with frequency 1000.
class FakeGpu final : public ProfileGpu {
public:
    // Timestamps come from the platform's clock, so GPU and CPU times follow the same fake time.
    explicit FakeGpu(FakePlatform& platform) : platform_(platform) {}
    const void* Identity() const override { return this; }
    // The post-increment lets calls succeed while fewer than create_limit were made: a limit of 0
    // fails the first call, and a limit of 40 fails the forty-first.
    bool CreateQuery(std::size_t, std::size_t) override { return created++ < create_limit; }
    void BeginDisjoint(std::size_t slot) override { begun_slots.push_back(slot); }
    void EndDisjoint(std::size_t) override {}
    void WriteTimestamp(std::size_t slot, std::size_t query) override {
        stamps[{slot, query}] = platform_.now;
        ++timestamps;
    }
    // Always reports frequency 1000, so GPU ticks also read as milliseconds; tests flip
    // disjoint_result and disjoint_flag to make slots pending or unreliable.
    ReadResult ReadDisjoint(std::size_t, std::uint64_t& frequency, bool& disjoint) override {
        frequency = 1000;
        disjoint = disjoint_flag;
        return disjoint_result;
    }
    // A timestamp never written reads as kFailed, not as not ready.
    ReadResult ReadTimestamp(std::size_t slot, std::size_t query, std::uint64_t& ticks) override {
        const auto found = stamps.find({slot, query});
        if (found == stamps.end()) return ReadResult::kFailed;
        ticks = found->second;
        return ReadResult::kReady;
    }
    std::optional<Adapter> DeviceAdapter() override { return adapter; }
    std::vector<std::optional<Adapter>> Adapters() override { return adapters; }
    bool HasMemoryQuery() override { return memory.has_value(); }
    std::optional<Memory> QueryMemory(bool local) override {
        if (!memory) return std::nullopt;
        // memory holds the local figures first and the non-local ones second.
        return local ? memory->first : memory->second;
    }

    std::size_t create_limit = std::numeric_limits<std::size_t>::max();
    std::size_t created = 0;
    std::vector<std::size_t> begun_slots;
    std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> stamps;
    std::size_t timestamps = 0;
    ReadResult disjoint_result = ReadResult::kReady;
    bool disjoint_flag = false;
    std::optional<Adapter> adapter;
    std::vector<std::optional<Adapter>> adapters;
    std::optional<std::pair<Memory, Memory>> memory;

private:
    FakePlatform& platform_;
};

// Fields go in the order enabled, seconds, delay, sample interval; by default it records 60
// seconds with no delay and a sample interval of 30.
ProfileSettings Recording(std::uint32_t delayMs = 0, std::uint32_t seconds = 60, std::uint32_t sampleEvery = 30) {
    return {true, seconds, delayMs, sampleEvery};
}

// Splits on line feeds; getline drops each terminator and gives no empty entry after a final line
// feed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Bundles a fake platform, a profiler built on it and, after Open, a non-owning pointer to the
// fake GPU the profiler owns. The profiler is declared after the platform, so it is destroyed
// first and never outlives the platform it refers to.
struct Bench {
    FakePlatform platform;
    FakeGpu* gpu = nullptr;
    std::unique_ptr<FrameProfiler> profiler = std::make_unique<FrameProfiler>(platform);

    // configure runs on the fresh GPU before Open, so that query limits and adapters already show
    // in the header; the viewport is always 640 by 480.
    bool Open(ProfileSettings settings, std::string settingsText = "{}") {
        auto device = std::make_unique<FakeGpu>(platform);
        gpu = device.get();
        configure(*gpu);
        return profiler->Open("p.jsonl", std::move(device), nullptr, settings, 640, 480, settingsText);
    }
    std::function<void(FakeGpu&)> configure = [](FakeGpu&) {};
    // One frame of `ms` milliseconds.
    void Frame(std::uint64_t ms = 10) {
        // Closes the current frame before moving the clock, so the frame that opens here lasts ms
        // milliseconds.
        profiler->EndFrame(true);
        platform.now += ms;
    }
    // at throws if the profile never created its file.
    std::vector<std::string> File() const { return Lines(platform.files.at("p.jsonl")); }
    Json Line(std::size_t index) const { return Json::Parse(File().at(index)); }
};

TEST(FrameProfiler, OpenClampsTheSettingsAndRefusesWhatItCannotRecord) {
    struct Case {
        ProfileSettings in;
        std::uint32_t seconds, delay, sample;
    };
    // Seconds are clamped to between 1 and 300, the delay to at most 120000 ms, and the sample
    // interval to between 1 and 1000; values in range pass unchanged.
    const Case cases[] = {
        {{true, 0, 0, 0}, 1, 0, 1},
        {{true, 1000, 200000, 5000}, 300, 120000, 1000},
        {{true, 15, 5000, 30}, 15, 5000, 30},
    };
    for (const Case& c : cases) {
        Bench bench;
        ASSERT_TRUE(bench.Open(c.in));
        const Json header = bench.Line(0);
        EXPECT_EQ(header.Member("duration_seconds").number, c.seconds);
        EXPECT_EQ(header.Member("delay_ms").number, c.delay);
        EXPECT_EQ(header.Member("sample_every").number, c.sample);
    }

    Bench bench;
    EXPECT_FALSE(bench.Open({false, 60, 0, 30}));                                              // not enabled
    EXPECT_FALSE(bench.profiler->Open("p.jsonl", nullptr, nullptr, Recording(), 1, 1, "{}"));  // no device
    // An existing file is never overwritten: Open fails and leaves its content as it was.
    Bench existing;
    existing.platform.files["p.jsonl"] = "keep";
    EXPECT_FALSE(existing.Open(Recording()));
    EXPECT_EQ(existing.platform.files["p.jsonl"], "keep");
    // A second Open on a profiler that is already recording fails.
    Bench twice;
    ASSERT_TRUE(twice.Open(Recording()));
    EXPECT_FALSE(twice.Open(Recording()));
    Bench noClock;
    // A counter frequency of zero is refused at Open.
    noClock.platform.frequency = 0;
    EXPECT_FALSE(noClock.Open(Recording()));
}

TEST(FrameProfiler, WritesTheHeaderAdaptersFramesAndEndExactly) {
    Bench bench;
    bench.configure = [](FakeGpu& gpu) {
        gpu.create_limit = 0;  // no GPU zones
        // In the header this name keeps its quote and backslash, escaped, but loses the control
        // byte; the processor's tab vanishes the same way.
        gpu.adapter = ProfileGpu::Adapter{"Card \"X\"\\\x01", 4318, 7, -1, 9, 1024, 2048, false};
        // The nullopt entry at index 1 writes no adapter line, but index 2 keeps its position
        // number.
        gpu.adapters = {gpu.adapter, std::nullopt, ProfileGpu::Adapter{"Soft", 5140, 140, 0, 1, 0, 64, true}};
        // These usage and budget figures reappear in the end line's memory object.
        gpu.memory = {{{100, 900}, {20, 400}}};
    };
    bench.platform.processor = "Cpu\tOne";
    bench.platform.ac_power = std::nullopt;
    ASSERT_TRUE(bench.Open(Recording(0, 60, 2), R"({"client":"quarrix"})"));

    // Frame 1 (detailed): one CPU zone of 3 ms entered twice, an upload, the
    // present's ticks; frame 2 (not detailed): a readback.
    bench.profiler->EndFrame(true);
    // Two entries of 1 and 2 ms into the same zone add up to 3 ms with a call count of 2.
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t start = bench.profiler->BeginCpuZone(CpuZone::kNetwork, false);
        bench.platform.now += i == 0 ? 1 : 2;
        bench.profiler->EndCpuZone(CpuZone::kNetwork, start);
    }
    bench.profiler->CountUpload(4096);
    // The 4 here appears as 4 ms in cpu_ms entry 14 with no call counted, and 60 as fps_limit.
    bench.profiler->SetFrameStats(0, 4, 60, true, true, false);
    // CurrentFrame gives the open frame for direct edits; far_plane prints with three decimals, as
    // 1500.250.
    bench.profiler->CurrentFrame()->scene.far_plane = 1500.25f;
    // 3 ms of zones plus 17 ms makes the first recorded frame 20 ms.
    bench.platform.now += 17;
    bench.profiler->EndFrame(false);
    bench.profiler->CountReadback();
    bench.platform.now += 10;
    bench.profiler->EndFrame(true);
    bench.platform.now += 10;  // the open third frame is not written
    bench.profiler->End("session_end");

    const std::vector<std::string> lines = bench.File();
    // Header, two adapter lines, two frames and the end line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              R"({"event":"header","version":1,"adapter":"Card \"X\"\\","adapter_known":true,"vendor_id":4318,)"
              R"("device_id":7,"luid_high":-1,"luid_low":9,"reported_dedicated_bytes":1024,)"
              R"("reported_shared_bytes":2048,"processor":"CpuOne","ac_power":null,"pointer_bits":64,)"
              R"("shared_presentation_device":false,"width":640,"height":480,"qpc_frequency":1000,)"
              R"("gpu_queries":false,"sample_every":2,"delay_ms":0,"duration_seconds":60,"frame_limit":30000,)"
              R"("settings":{"client":"quarrix"}})");
    EXPECT_EQ(lines[1], R"({"event":"adapter","index":0,"name":"Card \"X\"\\","selected":true,"software":false,)"
                        R"("vendor_id":4318,"device_id":7,"dedicated_bytes":1024,"shared_bytes":2048})");
    EXPECT_EQ(lines[2], R"({"event":"adapter","index":2,"name":"Soft","selected":false,"software":true,)"
                        R"("vendor_id":5140,"device_id":140,"dedicated_bytes":0,"shared_bytes":64})");

    // Lists every zone name in order with a numbered placeholder, so zones() can fill chosen zones
    // and give all others a default without spelling out each name.
    const std::string zeros35 = [] {
        std::string calls;
        for (std::size_t z = 0; z < kCpuZoneCount; ++z) {
            calls += (z ? "," : "") + std::string("\"") + std::string(CpuZoneName(static_cast<CpuZone>(z))) + "\":";
            calls += "@" + std::to_string(z) + "@";
        }
        return calls;
    }();
    auto zones = [&](const std::map<std::size_t, std::string>& values, const std::string& otherwise) {
        std::string text = zeros35;
        for (std::size_t z = 0; z < kCpuZoneCount; ++z) {
            const std::string mark = "@" + std::to_string(z) + "@";
            const auto found = values.find(z);
            text.replace(text.find(mark), mark.size(), found != values.end() ? found->second : otherwise);
        }
        return text;
    };
    const std::string gpuNull = R"("gpu_ms":{"frame":null,"environment":null,"sky":null,"world":null,"effects":null,)"
                                R"("composition":null,"terrain":null,"models":null})";
    const std::string scene = [](const std::string& farPlane) {
        return R"("scene":{"entities":0,"model_triangles":0,"terrain_chunks":0,"effects":0,"world_width":0,)"
               R"("world_height":0,"far_plane":)" +
               farPlane +
               R"(,"playing":false,"hud":false,"model_instances":0,"models_rejected":0,)"
               R"("model_triangles_expanded":0,"model_mesh_uploads":0})";
    }("1500.250");
    const std::string batchOf = [](const std::string& readbacks) {
        return R"("batch":{"draws":0,"triangles":0,"single_triangle_draws":0,"strict_batches":0,)"
               R"("vertex_light_batches":0,"texture_breaks":0,"pipeline_breaks":0,"sampler_breaks":0,)"
               R"("constant_breaks":0,"lighting_breaks":0,"voxel_breaks":0,"capacity_breaks":0,"other_draws":0,)"
               R"("terrain_draws":0,"unit_draws":0,"voxel_draws":0,"resource_barriers":0,"clear_barriers":0,)"
               R"("target_barriers":0,"special_barriers":0,"readback_barriers":)" +
               readbacks + "}}";
    }("0");
    // Frame numbers count EndFrame calls since Open plus one; 20 ms frames;
    // the present's 4 ticks are time, not an entry.
    EXPECT_EQ(lines[3], R"({"event":"frame","frame":2,"seconds":0.020000,"frame_ms":20.000000,"detailed":true,)"
                        R"("presented":false,"foreground":false,"fps_limit":60,"vsync":true,"draws":0,)"
                        R"("vertices":0,"uploads":1,"upload_bytes":4096,"vertex_upload_bytes":0,"readbacks":0,)"
                        R"("cpu_ms":{)" +
                            zones({{14, "4.000000"}, {15, "3.000000"}}, "0.000000") + "}," + scene + R"(,"calls":{)" +
                            zones({{15, "2"}}, "0") + "}," + gpuNull + "," + batchOf);
    // seconds adds up across frames: 0.02 after the 20 ms first frame, 0.03 after the 10 ms second
    // one.
    const Json second = Json::Parse(lines[4]);
    EXPECT_EQ(second.Member("frame").number, 3);
    EXPECT_FALSE(second.Member("detailed").IsTrue());
    EXPECT_EQ(second.Member("seconds").number, 0.03);
    EXPECT_EQ(second.Member("readbacks").number, 1);
    EXPECT_EQ(second.Member("batch").Member("readback_barriers").number, 0);  // counted on detailed frames only
    // The GPU counters stay zero because create_limit 0 left GPU zones off.
    EXPECT_EQ(lines[5], R"({"event":"end","reason":"session_end","frames":2,"gpu_skipped":0,"gpu_disjoint":0,)"
                        R"("gpu_pending":0,"memory":{"local_usage":100,"local_peak":100,"local_budget":900,)"
                        R"("nonlocal_usage":20,"nonlocal_peak":20,"nonlocal_budget":400}})");
}

TEST(FrameProfiler, TheDelayAndTheLimitsEndTheProfile) {
    // Ended during the delay: header and end only.
    Bench delayed;
    ASSERT_TRUE(delayed.Open(Recording(100)));
    // Each Frame ends the frame before adding 10 ms, so the tenth EndFrame runs 90 ms after Open,
    // still within the delay.
    for (int i = 0; i < 10; ++i) delayed.Frame();
    EXPECT_EQ(delayed.profiler->CurrentFrame(), nullptr);
    delayed.Frame();  // at 100 ms the first frame opens
    EXPECT_NE(delayed.profiler->CurrentFrame(), nullptr);
    delayed.profiler->End("session_end");
    ASSERT_EQ(delayed.File().size(), 2u);
    // frames counts only closed recorded frames, none here.
    EXPECT_EQ(delayed.Line(1).Member("frames").number, 0);

    // The duration counts from the first recorded frame's start.
    Bench timed;
    // Ten frames reach the one-second duration without ending; the next EndFrame, 1000 ms after
    // the first frame's start, closes the tenth frame and ends the profile.
    ASSERT_TRUE(timed.Open(Recording(0, 1)));
    for (int i = 0; i < 10; ++i) timed.Frame(100);
    EXPECT_FALSE(timed.profiler->Ended());
    timed.Frame(100);
    EXPECT_TRUE(timed.profiler->Ended());
    EXPECT_EQ(timed.Line(timed.File().size() - 1).StringMember("reason"), "duration_limit");
    EXPECT_EQ(timed.Line(timed.File().size() - 1).Member("frames").number, 10);

    // 30000 closed frames end the profile at the next boundary; later frame
    // boundaries do nothing. (Only the header reaches the file, so that the
    // test does not format 30000 lines.)
    Bench full;
    full.platform.writes_left = 1;
    ASSERT_TRUE(full.Open(Recording(0, 300)));
    // These calls close one frame fewer than the limit, since the first call only opens a frame;
    // the next call closes the last one and ends the profile.
    for (std::size_t i = 0; i < kProfileFrameLimit; ++i) full.Frame(1);
    EXPECT_FALSE(full.profiler->Ended());
    full.Frame(1);
    EXPECT_TRUE(full.profiler->Ended());
    EXPECT_EQ(full.profiler->EndReason(), "frame_limit");
    EXPECT_EQ(full.profiler->Frames().size(), kProfileFrameLimit);
    full.Frame(1);
    EXPECT_EQ(full.profiler->Frames().size(), kProfileFrameLimit);
    // After the end no frame is open, and the extra call changed nothing.
    EXPECT_EQ(full.profiler->CurrentFrame(), nullptr);

    // A profiler destroyed while recording ends with "device_released" and
    // leaves no active profiler behind.
    Bench dropped;
    ASSERT_TRUE(dropped.Open(Recording()));
    // SetActive registers the profiler globally; destroying it must clear that registration.
    FrameProfiler::SetActive(dropped.profiler.get());
    dropped.Frame();
    dropped.profiler.reset();
    EXPECT_EQ(FrameProfiler::Active(), nullptr);
    // The single Frame only opened a frame, so the file holds the header and the end line.
    EXPECT_EQ(Lines(dropped.platform.files["p.jsonl"]).size(), 2u);
    EXPECT_EQ(Json::Parse(Lines(dropped.platform.files["p.jsonl"]).back()).StringMember("reason"), "device_released");
}

TEST(FrameProfiler, ALongSettingsTextIsWrittenWhole) {
    // A script path of 5000 characters in the settings: the header line is
    // complete and valid, never cut.
    const std::string path(5000, 'p');
    Bench bench;
    ASSERT_TRUE(bench.Open(Recording(), R"({"script":")" + path + R"("})"));
    bench.Frame();
    bench.Frame();
    bench.profiler->End("session_end");
    EXPECT_EQ(bench.Line(0).Member("settings").StringMember("script"), path);
    // Header, the one closed frame and the end line.
    EXPECT_EQ(bench.File().size(), 3u);
}

TEST(FrameProfiler, AFailedWriteStopsTheFile) {
    Bench bench;
    bench.platform.writes_left = 2;  // the header and one frame
    ASSERT_TRUE(bench.Open(Recording()));
    // Three frames close, but only the first fits the budget; later frames and the end line find
    // it spent.
    for (int i = 0; i < 4; ++i) bench.Frame();
    bench.profiler->End("session_end");
    const std::vector<std::string> lines = bench.File();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(bench.Line(1).StringMember("event"), "frame");

    Bench header;
    header.platform.writes_left = 0;
    // If even the header cannot be written, Open fails.
    EXPECT_FALSE(header.Open(Recording()));
}

// Each draw starts from a default draw state; a case's change function alters single fields to
// cause one kind of break.
ProfileDrawState State() {
    return {};
}

TEST(FrameProfiler, ClassifiesDrawsIntoBatches) {
    // Defaults: texture 1, a triangle list, no state change and kind kOther.
    struct Draw {
        std::uint32_t vertices;
        std::uint64_t texture = 1;
        std::uint32_t primitive = kProfileTriangles;
        void (*change)(ProfileDrawState&) = nullptr;
        DrawKind kind = DrawKind::kOther;
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        BatchCounters expected;
    };
    auto counters = [](std::uint64_t draws, std::uint64_t triangles, std::uint64_t strict, std::uint64_t light) {
        BatchCounters c;
        c.draws = draws;
        c.triangles = triangles;
        c.strict_batches = strict;
        c.vertex_light_batches = light;
        return c;
    };
    std::vector<Case> cases;
    {
        // 30000 vertices each: the third does not fit in 65535.
        BatchCounters c = counters(3, 30000, 2, 2);
        // Two strict and two vertex-light batches: the first two draws share one at 60000
        // vertices, and the third opens another.
        c.vertices = 90000;
        c.capacity_breaks = 1;
        c.draws_by_kind[0] = 3;
        cases.push_back({"capacity", {{30000}, {30000}, {30000}}, c});
    }
    {
        // A lighting change breaks the strict batch (two) but not the vertex-light one (one), and
        // each 3-vertex draw is a single-triangle draw.
        BatchCounters c = counters(2, 2, 2, 1);
        c.vertices = 6;
        c.single_triangle_draws = 2;
        c.lighting_breaks = 1;
        c.draws_by_kind[0] = 2;
        cases.push_back(
            {"lighting", {{3}, {3, 1, kProfileTriangles, [](ProfileDrawState& s) { s.lighting[4] = 2; }}}, c});
    }
    {
        // Lines and points count a batch each and close the open one.
        BatchCounters c = counters(3, 2, 3, 3);
        // 3 + 2 + 3 vertices; triangles count only the two triangle draws.
        c.vertices = 8;
        c.draws_by_kind[2] = 3;
        cases.push_back({"non-triangles",
                         {{3, 1, kProfileTriangles, nullptr, DrawKind::kUnit},
                          {2, 1, 2, nullptr, DrawKind::kUnit},
                          {3, 1, kProfileTriangles, nullptr, DrawKind::kUnit}},
                         c});
        cases.back().expected.single_triangle_draws = 2;
    }
    {
        // Five terrain draws of two triangles each. The second changes texture and the third
        // changes pipeline. The fourth changes sampler and constants and counts both breaks, and
        // the fifth repeats that state yet breaks again on the NaN constant.
        BatchCounters c = counters(5, 10, 5, 5);
        c.vertices = 30;
        c.texture_breaks = 1;
        c.pipeline_breaks = 1;
        c.sampler_breaks = 1;
        c.constant_breaks = 2;  // a NaN never equals itself
        c.draws_by_kind[1] = 5;
        const auto terrain = DrawKind::kTerrain;
        cases.push_back({"breaks",
                         {{6, 1, kProfileTriangles, nullptr, terrain},
                          {6, 2, kProfileTriangles, nullptr, terrain},
                          {6, 2, kProfileTriangles, [](ProfileDrawState& s) { s.pipeline[0] = 1; }, terrain},
                          {6, 2, kProfileTriangles,
                           [](ProfileDrawState& s) {
                               s.pipeline[0] = 1;
                               s.sampler[3] = 0.5;
                               s.constants[1] = std::numeric_limits<double>::quiet_NaN();
                           },
                           terrain},
                          {6, 2, kProfileTriangles,
                           [](ProfileDrawState& s) {
                               s.pipeline[0] = 1;
                               s.sampler[3] = 0.5;
                               s.constants[1] = std::numeric_limits<double>::quiet_NaN();
                           },
                           terrain}},
                         c});
    }
    {
        // A change of the voxel value counts a voxel break and ends both kinds of batch.
        BatchCounters c = counters(2, 2, 2, 2);
        c.vertices = 6;
        c.voxel_breaks = 1;
        c.single_triangle_draws = 2;
        c.draws_by_kind[3] = 2;
        cases.push_back({"voxel",
                         {{3, 1, kProfileTriangles, nullptr, DrawKind::kVoxel},
                          {3, 1, kProfileTriangles, [](ProfileDrawState& s) { s.voxel = 7; }, DrawKind::kVoxel}},
                         c});
    }
    for (const Case& c : cases) {
        BatchStats stats;
        for (const Draw& draw : c.draws) {
            ProfileDrawState state = State();
            if (draw.change) draw.change(state);
            stats.Classify(draw.vertices, draw.texture, state, draw.primitive, draw.kind);
        }
        EXPECT_EQ(stats.counters, c.expected) << c.name;
    }

    // A barrier ends the batch, and counts only when one was open.
    BatchStats stats;
    stats.CountBarrier(BarrierKind::kClear);
    stats.Classify(3, 1, State(), kProfileTriangles, DrawKind::kOther);
    stats.CountBarrier(BarrierKind::kTarget);
    stats.Classify(3, 1, State(), kProfileTriangles, DrawKind::kOther);
    // Only the target barrier counts, in slot 2, since no batch was open at the clear; it still
    // ends the first batch, hence two strict batches.
    EXPECT_EQ(stats.counters.barriers_by_kind, (std::array<std::uint64_t, 5>{0, 0, 1, 0, 0}));
    EXPECT_EQ(stats.counters.strict_batches, 2u);
}

TEST(FrameProfiler, DrawsAreClassifiedOnDetailedFramesOnly) {
    Bench bench;
    ASSERT_TRUE(bench.Open(Recording(0, 60, 2)));
    // Counts calls of the state callback, showing it runs only for draws that are classified.
    int made = 0;
    auto state = [&] {
        ++made;
        return State();
    };
    for (int frame = 0; frame < 2; ++frame) {
        // With a sample interval of 2 only the first recorded frame is detailed, so the callback
        // runs for its two draws alone.
        bench.profiler->EndFrame(true);
        // SetDrawKind returns the previous kind so the caller can restore it.
        const DrawKind previous = bench.profiler->SetDrawKind(DrawKind::kTerrain);
        bench.profiler->CountDraw(6, 1, kProfileTriangles, state);
        bench.profiler->SetDrawKind(previous);
        bench.profiler->CountDraw(3, 1, kProfileTriangles, state);
        bench.profiler->CountBarrier(BarrierKind::kSpecial);
        bench.platform.now += 10;
    }
    bench.profiler->EndFrame(true);
    EXPECT_EQ(made, 2);
    const std::vector<ProfileFrame>& frames = bench.profiler->Frames();
    EXPECT_EQ(frames[0].draws, 2u);
    EXPECT_EQ(frames[0].vertices, 9u);
    // Index 0 counts kOther and index 1 kTerrain, one draw each; barrier slot 3 holds the special
    // barrier.
    EXPECT_EQ(frames[0].batch.draws_by_kind, (std::array<std::uint64_t, 4>{1, 1, 0, 0}));
    EXPECT_EQ(frames[0].batch.barriers_by_kind[3], 1u);
    EXPECT_EQ(frames[1].draws, 2u);
    // The second frame still counts draws and vertices but classifies none.
    EXPECT_EQ(frames[1].batch.draws, 0u);
    // Open alone does not make a profiler active.
    EXPECT_EQ(bench.profiler->Active(), nullptr);
}

TEST(FrameProfiler, GpuZonesGoThroughARingOfEightSlots) {
    Bench bench;
    ASSERT_TRUE(bench.Open(Recording()));
    FakeGpu& gpu = *bench.gpu;

    // Frame A: world 2 ms inside a 5 ms frame; effects begun twice: invalid.
    bench.profiler->EndFrame(true);
    bench.profiler->BeginGpuZone(GpuZone::kWorld);  // begins "frame" too
    bench.platform.now += 2;
    bench.profiler->EndGpuZone(GpuZone::kWorld);
    bench.profiler->BeginGpuZone(GpuZone::kEffects);
    bench.profiler->EndGpuZone(GpuZone::kEffects);
    // Effects begun again without an end leaves that zone invalid, stored as -1.
    bench.profiler->BeginGpuZone(GpuZone::kEffects);
    bench.platform.now += 3;
    // EndGpuFrame closes frame A's timing 5 ms after its start.
    bench.profiler->EndGpuFrame();
    // Frame B: results not ready yet, then frame C reads both.
    gpu.disjoint_result = ProfileGpu::ReadResult::kNotReady;
    bench.profiler->EndFrame(true);
    bench.profiler->BeginGpuZone(GpuZone::kSky);
    bench.platform.now += 1;
    bench.profiler->EndGpuZone(GpuZone::kSky);
    bench.platform.now += 1;
    gpu.disjoint_result = ProfileGpu::ReadResult::kReady;
    bench.profiler->EndFrame(true);  // closes B's slot, collects A and B
    const std::vector<ProfileFrame>& frames = bench.profiler->Frames();
    // One slot per frame, handed out from 0.
    EXPECT_EQ(gpu.begun_slots, (std::vector<std::size_t>{0, 1}));
    // gpu_ms follows the order frame, environment, sky, world, effects, so frame A shows a 5 ms
    // frame, 2 ms of world and an invalid effects zone.
    EXPECT_EQ(frames[0].gpu_ms[0], 5.0);
    EXPECT_EQ(frames[0].gpu_ms[3], 2.0);
    EXPECT_EQ(frames[0].gpu_ms[4], -1.0);
    // Frame B's slot closed at its EndFrame, 2 ms after its start, with sky at 1 ms.
    EXPECT_EQ(frames[1].gpu_ms[0], 2.0);
    EXPECT_EQ(frames[1].gpu_ms[2], 1.0);

    // All eight slots pending: the frame is skipped once, however many zones
    // it opens; a disjoint slot is dropped and counted.
    gpu.disjoint_result = ProfileGpu::ReadResult::kNotReady;
    // Nine frames against eight slots while nothing is collected: the ninth finds no free slot and
    // counts one skip despite opening two zones.
    for (int i = 0; i < 9; ++i) {
        bench.profiler->BeginGpuZone(GpuZone::kWorld);
        bench.profiler->BeginGpuZone(GpuZone::kModels);
        bench.Frame();
    }
    EXPECT_EQ(bench.profiler->GpuSkipped(), 1u);
    gpu.disjoint_result = ProfileGpu::ReadResult::kReady;
    gpu.disjoint_flag = true;
    // Now every pending slot reads ready but disjoint, so all eight are dropped and counted, and
    // none stays pending.
    bench.Frame();
    bench.profiler->End("session_end");
    const Json end = bench.Line(bench.File().size() - 1);
    EXPECT_EQ(end.Member("gpu_skipped").number, 1);
    EXPECT_EQ(end.Member("gpu_disjoint").number, 8);
    EXPECT_EQ(end.Member("gpu_pending").number, 0);
    // No memory query was configured, so memory is null.
    EXPECT_EQ(end.Member("memory").kind, Json::kNull);
    const Json first = bench.Line(1);
    EXPECT_EQ(first.Member("gpu_ms").Member("frame").number, 5.0);
    // The invalid effects zone of the first frame line, stored as -1, is written as null.
    EXPECT_EQ(first.Member("gpu_ms").Member("effects").kind, Json::kNull);

    // A failed query creation turns the GPU zones off.
    Bench off;
    // Creation fails on the forty-first query during Open, so no timestamp is ever written and the
    // header reports gpu_queries false.
    off.configure = [](FakeGpu& gpu) { gpu.create_limit = 40; };
    ASSERT_TRUE(off.Open(Recording()));
    off.profiler->EndFrame(true);
    off.profiler->BeginGpuZone(GpuZone::kWorld);
    EXPECT_EQ(off.gpu->timestamps, 0u);
    EXPECT_FALSE(off.Line(0).Member("gpu_queries").IsTrue());
}

TEST(FrameProfiler, ScopesMeasureOnlyWhileAProfilerRecords) {
    {
        ProfileScope idle(CpuZone::kInput);  // no profiler: nothing happens
        idle.Switch(CpuZone::kNetwork);
    }
    Bench bench;
    ASSERT_TRUE(bench.Open(Recording()));
    FrameProfiler::SetActive(bench.profiler.get());
    bench.profiler->EndFrame(true);
    {
        ProfileScope scope(CpuZone::kInput);
        bench.platform.now += 2;
        scope.Switch(CpuZone::kSimulation);
        bench.platform.now += 3;
        ProfileScope detail(CpuZone::kDrawBackend, true);  // detailed frame: measured
        // DrawKindScope sets the kind for its lifetime, so setting kUnit inside returns kUnit as
        // the previous value, and kOther is back after the block.
        DrawKindScope kind(DrawKind::kUnit);
        EXPECT_EQ(bench.profiler->SetDrawKind(DrawKind::kUnit), DrawKind::kUnit);
    }
    {
        // The interface's zone timer measures through the same profiler.
        const CpuZoneScope hud(&ActiveProfilerZones(), static_cast<std::int32_t>(CpuZone::kHudRaster));
        bench.platform.now += 4;
    }
    { const CpuZoneScope outOfRange(&ActiveProfilerZones(), static_cast<std::int32_t>(kCpuZoneCount)); }
    EXPECT_EQ(bench.profiler->SetDrawKind(DrawKind::kOther), DrawKind::kOther);
    const ProfileFrame& frame = *bench.profiler->CurrentFrame();
    // Input gets the 2 ms before Switch and Simulation the 3 ms after it.
    EXPECT_EQ(frame.cpu_ticks[static_cast<std::size_t>(CpuZone::kInput)], 2u);
    EXPECT_EQ(frame.cpu_ticks[static_cast<std::size_t>(CpuZone::kSimulation)], 3u);
    EXPECT_EQ(frame.cpu_calls[static_cast<std::size_t>(CpuZone::kDrawBackend)], 1u);
    EXPECT_EQ(frame.cpu_ticks[static_cast<std::size_t>(CpuZone::kHudRaster)], 4u);
    bench.profiler->End("session_end");
    // End clears the active profiler as well.
    EXPECT_EQ(FrameProfiler::Active(), nullptr);
}

TEST(FrameProfiler, EscapesQuotesAndBackslashesAndDropsControlBytes) {
    // Quote and backslash are escaped; bytes below 0x20, line feed included, are dropped; 0x7f and
    // UTF-8 bytes pass unchanged.
    EXPECT_EQ(EscapeProfileText(std::string("a\"b\\c\x01\x1f\nd\x7f\xc3\xa9", 12)), "a\\\"b\\\\cd\x7f\xc3\xa9");
}

}  // namespace
}  // namespace quarrix::client
