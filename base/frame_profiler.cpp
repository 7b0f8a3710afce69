/*
 * Records per-frame CPU zone times, GPU timestamp zones, upload and draw counters, and batching
 * statistics, then writes them to a file as one JSON object per line. Open clamps the settings,
 * creates GPU timestamp queries for every slot and writes the header and adapter lines. EndFrame
 * closes the current record and, after the start delay, begins the next one. The scope classes
 * find the profiler through FrameProfiler::Active() and feed it timings and counts. GPU results
 * come back later from a ring of query slots, and End writes every buffered frame plus an end line
 * before closing the file.
 */
#include "base/frame_profiler.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "base/number_text.h"

namespace quarrix::client {

// Cleared by End and by the destructor when it points to this profiler. Each scope reads it once,
// when the scope is constructed.
FrameProfiler* FrameProfiler::active_ = nullptr;

namespace {

// Indexed by the CpuZone value, both in CpuZoneName and when End writes keys in array order. The
// names become JSON keys in the cpu_ms and calls objects.
constexpr std::array<std::string_view, kCpuZoneCount> kCpuZoneNames{
    "world_queue",
    "scene_snapshot",
    "terrain_scan",
    "unit_mesh",
    "light_snapshot",
    "triangle_light",
    "voxel_render",
    "draw_adapter",
    "draw_backend",
    "texture_load",
    "texture_convert",
    "texture_gpu_upload",
    "environment_submit",
    "pace",
    "present",
    "network",
    "input",
    "simulation",
    "models",
    "texture_scan",
    "world",
    "effects",
    "hud_view",
    "hud_raster",
    "ui_convert",
    "ui_submit",
    "overlays",
    "model_clip",
    "terrain_submit",
    "prediction_sync",
    "prediction_physics",
    "prediction_advance",
    "replica_advance",
    "simulation_extension",
    "input_publish",
};
// Index 0, "frame", is the whole-frame zone that BeginGpuZone opens first and CloseGpuSlot closes
// by index.
constexpr std::array<std::string_view, kGpuZoneCount> kGpuZoneNames{
    "frame", "environment", "sky", "world", "effects", "composition", "terrain", "models",
};

// Open clamps the settings to these limits, for example a duration of 9999 seconds becomes 300.
constexpr std::uint32_t kMaxDurationSeconds = 300;
constexpr std::uint32_t kMaxDelayMs = 120000;
constexpr std::uint32_t kMaxSampleEvery = 1000;

// Zone z uses timestamp queries 1+2z and 2+2z within its slot. For example, zone 2 uses queries 5
// and 6, and no zone uses query 0.
std::size_t BeginQuery(std::size_t zone) {
    return 1 + 2 * zone;
}
std::size_t EndQuery(std::size_t zone) {
    return 2 + 2 * zone;
}

// The JSON line of one event, written key by key in order.
class EventLine {
public:
    // The line starts with the event key, so every key added later needs a leading comma. The
    // 2048-byte reserve covers a full frame line without regrowth.
    explicit EventLine(std::string_view event) {
        text_.reserve(2048);
        text_ = "{\"event\":\"";
        text_ += event;
        text_ += '"';
    }
    EventLine& Key(std::string_view key) {
        // A comma is added unless the text ends in '{'. So Open("cpu_ms") followed by
        // Fixed("world_queue", ...) gives "cpu_ms":{"world_queue":... with no comma inside the new
        // object.
        if (text_.back() != '{') text_ += ',';
        text_ += '"';
        text_ += key;
        text_ += "\":";
        return *this;
    }
    EventLine& Unsigned(std::string_view key, std::uint64_t value) {
        Key(key).Number(value);
        return *this;
    }
    EventLine& Signed(std::string_view key, std::int64_t value) {
        Key(key).Number(value);
        return *this;
    }
    EventLine& Bool(std::string_view key, bool value) {
        Key(key).text_ += value ? "true" : "false";
        return *this;
    }
    EventLine& Fixed(std::string_view key, double value, int decimals) {
        AppendDoubleFixed(Key(key).text_, value, decimals);
        return *this;
    }
    // The value is written unquoted-escaped between quotes, so callers must pass text already run
    // through EscapeProfileText.
    EventLine& String(std::string_view key, std::string_view escaped) {
        Key(key).text_ += '"';
        text_ += escaped;
        text_ += '"';
        return *this;
    }
    // Inserts the value verbatim, as used for null, for the ac_power literal and for the caller's
    // pre-formed settings JSON.
    EventLine& Raw(std::string_view key, std::string_view json) {
        Key(key).text_ += json;
        return *this;
    }
    EventLine& Open(std::string_view key) {
        Key(key).text_ += '{';
        return *this;
    }
    EventLine& Close() {
        text_ += '}';
        return *this;
    }
    // Closes the outermost object and ends the line. The text is moved out, so the object is spent
    // after this call.
    std::string Finish() {
        text_ += "}\n";
        return std::move(text_);
    }

private:
    template <class Integer>
    void Number(Integer value) {
        // 24 characters hold any 64-bit integer (at most 20 digits plus a sign), so to_chars
        // cannot fail here and its error code goes unread.
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, end);
    }

    std::string text_;
};

}  // namespace

// at() throws std::out_of_range for a value past the table.
std::string_view CpuZoneName(CpuZone zone) {
    return kCpuZoneNames.at(static_cast<std::size_t>(zone));
}
std::string_view GpuZoneName(GpuZone zone) {
    return kGpuZoneNames.at(static_cast<std::size_t>(zone));
}

// Control bytes below 32 are dropped rather than escaped, quotes and backslashes gain a backslash,
// and bytes of 128 and above pass through unchanged. For example, a"b followed by a newline
// becomes a\"b.
std::string EscapeProfileText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) continue;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// --- BatchStats ------------------------------------------------------------------

void BatchStats::Reset() {
    *this = BatchStats{};
}

// Models batching two ways. A strict batch splits on any texture, pipeline, sampler, constant,
// voxel or lighting change. A vertex-light batch ignores lighting changes. Both also split when
// adding the draw would push the batch past kBatchVertexCapacity vertices.
void BatchStats::Classify(std::uint32_t vertexCount, std::uint64_t textureKey, const ProfileDrawState& state,
                          std::uint32_t primitiveType, DrawKind kind) {
    ++counters.draws;
    counters.vertices += vertexCount;
    ++counters.draws_by_kind.at(static_cast<std::size_t>(kind));
    // A non-triangle draw counts as a batch of its own in both models and closes the run, so the
    // next triangle draw always starts fresh.
    if (primitiveType != kProfileTriangles) {
        ++counters.strict_batches;
        ++counters.vertex_light_batches;
        open_ = false;
        strict_vertices_ = light_vertices_ = 0;
        return;
    }
    counters.triangles += vertexCount / 3;
    if (vertexCount == 3) ++counters.single_triangle_draws;

    bool textureBreak = false, pipelineBreak = false, samplerBreak = false, constantBreak = false,
         lightingBreak = false, voxelBreak = false;
    if (open_) {
        textureBreak = textureKey != previous_texture_;
        pipelineBreak = state.pipeline != previous_.pipeline;
        samplerBreak = state.sampler != previous_.sampler;
        constantBreak = state.constants != previous_.constants;
        lightingBreak = state.lighting != previous_.lighting;
        // The check is true whenever either draw is voxel, so voxel draws never merge with a
        // neighbour.
        voxelBreak = previous_.voxel != 0 || state.voxel != 0;
        counters.texture_breaks += textureBreak;
        counters.pipeline_breaks += pipelineBreak;
        counters.sampler_breaks += samplerBreak;
        counters.constant_breaks += constantBreak;
        counters.lighting_breaks += lightingBreak;
        counters.voxel_breaks += voxelBreak;
    }
    const bool newStrict = !open_ || textureBreak || pipelineBreak || samplerBreak || constantBreak || voxelBreak;
    // The sum is done in 64 bits so it cannot wrap. If strict_vertices_ is capacity minus 2 and
    // the draw has 3 vertices, strictFull is set, a new strict batch is counted and the total
    // restarts at 3.
    const bool strictFull = std::uint64_t{strict_vertices_} + vertexCount > kBatchVertexCapacity;
    const bool lightFull = std::uint64_t{light_vertices_} + vertexCount > kBatchVertexCapacity;
    // Counted once per draw even when both models overflow.
    if (open_ && (strictFull || lightFull)) ++counters.capacity_breaks;
    // A lighting break alone starts only a new strict batch; the vertex-light batch continues.
    if (newStrict || lightingBreak || strictFull) {
        ++counters.strict_batches;
        strict_vertices_ = 0;
    }
    if (newStrict || lightFull) {
        ++counters.vertex_light_batches;
        light_vertices_ = 0;
    }
    strict_vertices_ += vertexCount;
    light_vertices_ += vertexCount;
    previous_ = state;
    previous_texture_ = textureKey;
    open_ = true;
}

// A barrier is counted only when it interrupts an open run, so the second of two back-to-back
// barriers is not counted. The run is always closed.
void BatchStats::CountBarrier(BarrierKind kind) {
    if (open_) ++counters.barriers_by_kind.at(static_cast<std::size_t>(kind));
    open_ = false;
    strict_vertices_ = light_vertices_ = 0;
}

// --- FrameProfiler: owner side ------------------------------------------------------

FrameProfiler::FrameProfiler(ProfilePlatform& platform) : platform_(platform) {}

// active_ is cleared first so that scopes created later do not reach this profiler. End does
// nothing if the profiler has already ended.
FrameProfiler::~FrameProfiler() {
    if (active_ == this) active_ = nullptr;
    End("device_released");
}

// Works only once per profiler: opened_ stays set even when this returns false. Clamping maps a
// duration of 0 to 1 and a sample_every of 0 to 1.
bool FrameProfiler::Open(const std::filesystem::path& path, std::unique_ptr<ProfileGpu> gpu,
                         const void* presentationDevice, ProfileSettings settings, std::uint32_t width,
                         std::uint32_t height, std::string_view settingsText) {
    if (!settings.enabled || gpu == nullptr || opened_) return false;
    opened_ = true;
    try {
        settings.duration_seconds = std::clamp(settings.duration_seconds, 1u, kMaxDurationSeconds);
        settings.delay_ms = std::min(settings.delay_ms, kMaxDelayMs);
        settings.sample_every = std::clamp(settings.sample_every, 1u, kMaxSampleEvery);
        settings_ = settings;
        gpu_ = std::move(gpu);

        frequency_ = platform_.CounterFrequency();
        // With a zero frequency no file is opened, and EndFrame returns early from then on because
        // file_ is null.
        if (frequency_ == 0) return false;
        open_time_ = platform_.Counter();
        frames_.reserve(kProfileFrameLimit);

        queries_created_ = true;
        // All or nothing: one failed CreateQuery turns GPU queries off for every slot. The outer
        // loop condition then ends the search.
        for (std::size_t slot = 0; slot < kGpuQuerySlots && queries_created_; ++slot) {
            for (std::size_t query = 0; query < ProfileGpu::kQueriesPerSlot; ++query) {
                if (!gpu_->CreateQuery(slot, query)) {
                    queries_created_ = false;
                    break;
                }
            }
        }

        const std::optional<ProfileGpu::Adapter> adapter = gpu_->DeviceAdapter();
        memory_query_ = adapter.has_value() && gpu_->HasMemoryQuery();
        const std::optional<bool> acPower = platform_.AcPower();
        // Compares the two device identities by pointer value only.
        const bool sharedPresentation = presentationDevice != nullptr && presentationDevice == gpu_->Identity();

        file_ = platform_.CreateNewFile(path);
        // Without a file, EndFrame and End write nothing.
        if (file_ == nullptr) return false;

        const ProfileGpu::Adapter known = adapter.value_or(ProfileGpu::Adapter{});
        EventLine header("header");
        header.Unsigned("version", 1)
            .String("adapter", EscapeProfileText(known.name))
            .Bool("adapter_known", adapter.has_value())
            .Unsigned("vendor_id", known.vendor_id)
            .Unsigned("device_id", known.device_id)
            .Signed("luid_high", known.luid_high)
            .Unsigned("luid_low", known.luid_low)
            .Unsigned("reported_dedicated_bytes", known.dedicated_bytes)
            .Unsigned("reported_shared_bytes", known.shared_bytes)
            .String("processor", EscapeProfileText(platform_.ProcessorName()))
            .Raw("ac_power", acPower ? (*acPower ? "true" : "false") : "null")
            .Unsigned("pointer_bits", 64)
            .Bool("shared_presentation_device", sharedPresentation)
            .Unsigned("width", width)
            .Unsigned("height", height)
            .Unsigned("qpc_frequency", frequency_)
            .Bool("gpu_queries", queries_created_)
            .Unsigned("sample_every", settings_.sample_every)
            .Unsigned("delay_ms", settings_.delay_ms)
            .Unsigned("duration_seconds", settings_.duration_seconds)
            .Unsigned("frame_limit", kProfileFrameLimit)
            .Raw("settings", settingsText);
        // A failed write has already closed the file through WriteLine.
        if (!WriteLine(header.Finish())) return false;

        if (adapter) {
            // Empty entries are skipped but keep their index, so index matches the adapter's
            // position in the list. The selected adapter is matched by its LUID.
            const std::vector<std::optional<ProfileGpu::Adapter>> adapters = gpu_->Adapters();
            for (std::size_t i = 0; i < adapters.size(); ++i) {
                if (!adapters[i]) continue;
                const ProfileGpu::Adapter& entry = *adapters[i];
                EventLine line("adapter");
                line.Unsigned("index", i)
                    .String("name", EscapeProfileText(entry.name))
                    .Bool("selected", entry.luid_high == adapter->luid_high && entry.luid_low == adapter->luid_low)
                    .Bool("software", entry.software)
                    .Unsigned("vendor_id", entry.vendor_id)
                    .Unsigned("device_id", entry.device_id)
                    .Unsigned("dedicated_bytes", entry.dedicated_bytes)
                    .Unsigned("shared_bytes", entry.shared_bytes);
                if (!WriteLine(line.Finish())) return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        End("initialization_failed");
        return false;
    }
}

// Closes the current record with times taken relative to the first recorded frame, collects ready
// GPU results and checks the limits. Once the delay has passed it starts a new record numbered
// end_frame_calls_ + 1.
void FrameProfiler::EndFrame(bool presentedCounts) {
    if (file_ == nullptr || ended_) return;
    ++end_frame_calls_;
    const std::uint64_t now = platform_.Counter();
    if (frame_ != nullptr) {
        EndGpuFrame();
        frame_->start = now - first_start_;
        frame_->duration = now - frame_start_;
        frame_->presented = frame_->presented && presentedCounts;
        frame_->batch = batch_.counters;
        frame_ = nullptr;
        CollectGpuResults();
        if (frames_.size() >= kProfileFrameLimit) {
            End("frame_limit");
            return;
        }
        // For example, 300 seconds at 10,000,000 ticks per second ends the profile after
        // 3,000,000,000 ticks.
        if (now - first_start_ >= std::uint64_t{settings_.duration_seconds} * frequency_) {
            End("duration_limit");
            return;
        }
    }
    // With a delay of 500 ms at 10,000,000 ticks per second, recording starts once 5,000,000 ticks
    // have passed since Open.
    if (now - open_time_ < std::uint64_t{settings_.delay_ms} * frequency_ / 1000) return;
    if (frames_.empty()) first_start_ = now;
    frame_start_ = now;
    slot_sought_ = false;

    // frames_ was reserved to kProfileFrameLimit and End runs before it would grow beyond that, so
    // the frame_ pointer into it stays valid.
    ProfileFrame& record = frames_.emplace_back();
    record.gpu_ms.fill(-1.0);
    record.frame = end_frame_calls_ + 1;
    // Counted from the first recorded frame: with sample_every 4, records 0, 4 and 8 are detailed.
    record.detailed = (frames_.size() - 1) % settings_.sample_every == 0;
    frame_ = &record;
    if (record.detailed) SampleMemory();
    batch_.Reset();
}

// Pace and present ticks add to any zone time already recorded. presented is later ANDed with
// EndFrame's flag.
void FrameProfiler::SetFrameStats(std::uint64_t paceTicks, std::uint64_t presentTicks, std::uint32_t fpsLimit,
                                  bool vsync, bool presented, bool foreground) {
    if (frame_ == nullptr) return;
    frame_->cpu_ticks[static_cast<std::size_t>(CpuZone::kPace)] += paceTicks;
    frame_->cpu_ticks[static_cast<std::size_t>(CpuZone::kPresent)] += presentTicks;
    frame_->fps_limit = fpsLimit;
    frame_->vsync = vsync;
    frame_->presented = presented;
    frame_->foreground = foreground;
}

// Runs only once. It closes an open GPU slot, drops the unfinished current frame and does a last
// collection. Only then does it write every buffered frame and the end line, since frame lines are
// written nowhere else.
void FrameProfiler::End(std::string_view reason) {
    if (ended_) return;
    if (current_slot_ >= 0) CloseGpuSlot();
    ended_ = true;
    end_reason_ = reason;
    if (active_ == this) active_ = nullptr;
    if (frame_ != nullptr) {
        const std::size_t open = frames_.size() - 1;
        for (QuerySlot& slot : slots_) {
            // The dropped frame's slot is no longer pending, so it is neither counted in
            // gpu_pending nor read later.
            if (slot.frame_index == open) slot.pending = false;
        }
        frames_.pop_back();
        frame_ = nullptr;
    }
    CollectGpuResults();
    if (file_ == nullptr) return;

    for (const ProfileFrame& record : frames_) {
        // At 10,000,000 ticks per second this is 0.0001 ms per tick, so 166,667 ticks is written
        // as 16.666700.
        const double perMs = 1000.0 / static_cast<double>(frequency_);
        EventLine line("frame");
        line.Unsigned("frame", record.frame)
            .Fixed("seconds", static_cast<double>(record.start) / static_cast<double>(frequency_), 6)
            .Fixed("frame_ms", static_cast<double>(record.duration) * perMs, 6)
            .Bool("detailed", record.detailed)
            .Bool("presented", record.presented)
            .Bool("foreground", record.foreground)
            .Unsigned("fps_limit", record.fps_limit)
            .Bool("vsync", record.vsync)
            .Unsigned("draws", record.draws)
            .Unsigned("vertices", record.vertices)
            .Unsigned("uploads", record.uploads)
            .Unsigned("upload_bytes", record.upload_bytes)
            .Unsigned("vertex_upload_bytes", record.vertex_upload_bytes)
            .Unsigned("readbacks", record.readbacks);
        line.Open("cpu_ms");
        for (std::size_t z = 0; z < kCpuZoneCount; ++z) {
            line.Fixed(kCpuZoneNames[z], static_cast<double>(record.cpu_ticks[z]) * perMs, 6);
        }
        const ProfileSceneBlock& scene = record.scene;
        line.Close()
            .Open("scene")
            .Unsigned("entities", scene.entities)
            .Unsigned("model_triangles", scene.model_triangles)
            .Unsigned("terrain_chunks", scene.terrain_chunks)
            .Unsigned("effects", scene.effects)
            .Unsigned("world_width", scene.world_width)
            .Unsigned("world_height", scene.world_height)
            .Fixed("far_plane", scene.far_plane, 3)
            .Bool("playing", scene.playing)
            .Bool("hud", scene.hud)
            .Unsigned("model_instances", scene.model_instances)
            .Unsigned("models_rejected", scene.models_rejected)
            .Unsigned("model_triangles_expanded", scene.model_triangles_expanded)
            .Unsigned("model_mesh_uploads", scene.model_mesh_uploads)
            .Close()
            .Open("calls");
        for (std::size_t z = 0; z < kCpuZoneCount; ++z) line.Unsigned(kCpuZoneNames[z], record.cpu_calls[z]);
        line.Close().Open("gpu_ms");
        for (std::size_t z = 0; z < kGpuZoneCount; ++z) {
            // A negative value, left from the -1 fill, means no GPU result arrived for that zone.
            if (record.gpu_ms[z] < 0.0) {
                line.Raw(kGpuZoneNames[z], "null");
            } else {
                line.Fixed(kGpuZoneNames[z], record.gpu_ms[z], 6);
            }
        }
        const BatchCounters& batch = record.batch;
        line.Close()
            .Open("batch")
            .Unsigned("draws", batch.draws)
            .Unsigned("triangles", batch.triangles)
            .Unsigned("single_triangle_draws", batch.single_triangle_draws)
            .Unsigned("strict_batches", batch.strict_batches)
            .Unsigned("vertex_light_batches", batch.vertex_light_batches)
            .Unsigned("texture_breaks", batch.texture_breaks)
            .Unsigned("pipeline_breaks", batch.pipeline_breaks)
            .Unsigned("sampler_breaks", batch.sampler_breaks)
            .Unsigned("constant_breaks", batch.constant_breaks)
            .Unsigned("lighting_breaks", batch.lighting_breaks)
            .Unsigned("voxel_breaks", batch.voxel_breaks)
            .Unsigned("capacity_breaks", batch.capacity_breaks)
            .Unsigned("other_draws", batch.draws_by_kind[0])
            .Unsigned("terrain_draws", batch.draws_by_kind[1])
            .Unsigned("unit_draws", batch.draws_by_kind[2])
            .Unsigned("voxel_draws", batch.draws_by_kind[3])
            .Unsigned("resource_barriers", batch.barriers_by_kind[0])
            .Unsigned("clear_barriers", batch.barriers_by_kind[1])
            .Unsigned("target_barriers", batch.barriers_by_kind[2])
            .Unsigned("special_barriers", batch.barriers_by_kind[3])
            .Unsigned("readback_barriers", batch.barriers_by_kind[4])
            .Close();
        // A failed write has closed the file, so the remaining frames and the end line are
        // skipped.
        if (!WriteLine(line.Finish())) return;
    }

    std::uint64_t pending = 0;
    for (const QuerySlot& slot : slots_) pending += slot.pending;
    EventLine line("end");
    // The reason is quoted but not escaped; the reasons passed in this file are plain literals.
    line.Raw("reason", "\"" + std::string(reason) + "\"")
        .Unsigned("frames", frames_.size())
        .Unsigned("gpu_skipped", gpu_skipped_)
        .Unsigned("gpu_disjoint", gpu_disjoint_)
        .Unsigned("gpu_pending", pending);
    std::optional<ProfileGpu::Memory> local, nonlocal;
    if (memory_query_) {
        local = gpu_->QueryMemory(true);
        nonlocal = gpu_->QueryMemory(false);
    }
    // The memory object is written only when both queries succeed, and the peaks then include
    // these final readings.
    if (local && nonlocal) {
        local_peak_ = std::max(local_peak_, local->usage);
        nonlocal_peak_ = std::max(nonlocal_peak_, nonlocal->usage);
        line.Open("memory")
            .Unsigned("local_usage", local->usage)
            .Unsigned("local_peak", local_peak_)
            .Unsigned("local_budget", local->budget)
            .Unsigned("nonlocal_usage", nonlocal->usage)
            .Unsigned("nonlocal_peak", nonlocal_peak_)
            .Unsigned("nonlocal_budget", nonlocal->budget)
            .Close();
    } else {
        line.Raw("memory", "null");
    }
    WriteLine(line.Finish());
    CloseFile();
}

// Any failed write closes the file, so every later call returns false at once.
bool FrameProfiler::WriteLine(const std::string& line) {
    if (file_ == nullptr) return false;
    if (file_->Write(line)) return true;
    CloseFile();
    return false;
}

void FrameProfiler::SampleMemory() {
    if (!memory_query_) return;
    if (const auto local = gpu_->QueryMemory(true)) local_peak_ = std::max(local_peak_, local->usage);
    if (const auto nonlocal = gpu_->QueryMemory(false)) nonlocal_peak_ = std::max(nonlocal_peak_, nonlocal->usage);
}

// --- FrameProfiler: measuring side ------------------------------------------------

std::uint64_t FrameProfiler::BeginCpuZone(CpuZone zone, bool detailedOnly) {
    // Returns 0 to mean the zone is not timed; EndCpuZone ignores a start of 0. A call is counted
    // only when the zone is timed.
    if (frame_ == nullptr || (detailedOnly && !frame_->detailed)) return 0;
    ++frame_->cpu_calls[static_cast<std::size_t>(zone)];
    return platform_.Counter();
}

void FrameProfiler::EndCpuZone(CpuZone zone, std::uint64_t start) {
    if (frame_ == nullptr || start == 0) return;
    frame_->cpu_ticks[static_cast<std::size_t>(zone)] += platform_.Counter() - start;
}

// Any zone first makes sure the frame zone is open; kFrame itself does not recurse. A free slot is
// sought only once per frame, so a frame with no free slot adds one to gpu_skipped_. Slot state
// per zone is 0 unused, 1 begun, 2 ended and 3 entered twice. Only state 2 is read back.
void FrameProfiler::BeginGpuZone(GpuZone zone) {
    if (frame_ == nullptr || !queries_created_) return;
    if (zone != GpuZone::kFrame) BeginGpuZone(GpuZone::kFrame);
    if (current_slot_ < 0) {
        if (slot_sought_) return;
        slot_sought_ = true;
        const auto free = std::find_if(slots_.begin(), slots_.end(), [](const QuerySlot& s) { return !s.pending; });
        if (free == slots_.end()) {
            ++gpu_skipped_;
            return;
        }
        free->state.fill(0);
        free->frame_index = frames_.size() - 1;
        current_slot_ = static_cast<std::int32_t>(free - slots_.begin());
        // Each use of a slot is bracketed by BeginDisjoint here and EndDisjoint in CloseGpuSlot.
        gpu_->BeginDisjoint(static_cast<std::size_t>(current_slot_));
    }
    QuerySlot& slot = slots_[static_cast<std::size_t>(current_slot_)];
    const auto z = static_cast<std::size_t>(zone);
    if (slot.state[z] != 0) {
        if (zone != GpuZone::kFrame) slot.state[z] = 3;  // entered twice in one frame
        return;
    }
    gpu_->WriteTimestamp(static_cast<std::size_t>(current_slot_), BeginQuery(z));
    slot.state[z] = 1;
}

void FrameProfiler::EndGpuZone(GpuZone zone) {
    if (current_slot_ < 0) return;
    QuerySlot& slot = slots_[static_cast<std::size_t>(current_slot_)];
    const auto z = static_cast<std::size_t>(zone);
    // An end with no matching begin, or a second end, writes nothing.
    if (slot.state[z] != 1) return;
    gpu_->WriteTimestamp(static_cast<std::size_t>(current_slot_), EndQuery(z));
    slot.state[z] = 2;
}

void FrameProfiler::EndGpuFrame() {
    if (current_slot_ >= 0) CloseGpuSlot();
}

// Requires an open slot. It ends the frame zone if it is still open, closes the disjoint query and
// leaves the slot pending for CollectGpuResults.
void FrameProfiler::CloseGpuSlot() {
    const auto index = static_cast<std::size_t>(current_slot_);
    QuerySlot& slot = slots_[index];
    if (slot.state[0] == 1) {
        gpu_->WriteTimestamp(index, EndQuery(0));
        slot.state[0] = 2;
    }
    gpu_->EndDisjoint(index);
    slot.pending = true;
    current_slot_ = -1;
}

// Polls the pending slots without waiting; a slot that is not ready stays pending for a later
// call. A failed or disjoint read, or a zero frequency, drops the slot and counts it in
// gpu_disjoint_. If any timestamp is not ready, the whole slot is retried later. For example,
// 2,500,000 ticks at 1,000,000,000 Hz is 2.5 ms.
void FrameProfiler::CollectGpuResults() {
    if (!queries_created_) return;
    for (std::size_t index = 0; index < slots_.size(); ++index) {
        QuerySlot& slot = slots_[index];
        if (!slot.pending) continue;
        std::uint64_t frequency = 0;
        bool disjoint = false;
        const ProfileGpu::ReadResult read = gpu_->ReadDisjoint(index, frequency, disjoint);
        if (read == ProfileGpu::ReadResult::kNotReady) continue;
        if (read == ProfileGpu::ReadResult::kFailed || disjoint || frequency == 0) {
            ++gpu_disjoint_;
            slot.pending = false;
            continue;
        }
        std::array<double, kGpuZoneCount> times;
        times.fill(-1.0);
        bool ready = true;
        for (std::size_t z = 0; z < kGpuZoneCount && ready; ++z) {
            if (slot.state[z] != 2) continue;
            std::uint64_t begin = 0, end = 0;
            const ProfileGpu::ReadResult first = gpu_->ReadTimestamp(index, BeginQuery(z), begin);
            const ProfileGpu::ReadResult second = gpu_->ReadTimestamp(index, EndQuery(z), end);
            if (first == ProfileGpu::ReadResult::kNotReady || second == ProfileGpu::ReadResult::kNotReady) {
                ready = false;
            } else if (first == ProfileGpu::ReadResult::kReady && second == ProfileGpu::ReadResult::kReady &&
                       end >= begin) {
                times[z] = static_cast<double>(end - begin) * 1000.0 / static_cast<double>(frequency);
            }
        }
        if (!ready) continue;
        // The frame may be gone by now, dropped by End, so only an index still within frames_ is
        // written.
        if (slot.frame_index < frames_.size()) frames_[slot.frame_index].gpu_ms = times;
        slot.pending = false;
    }
}

// Uploads are counted on every recorded frame, not only detailed ones.
void FrameProfiler::CountUpload(std::uint64_t bytes) {
    if (frame_ == nullptr) return;
    ++frame_->uploads;
    frame_->upload_bytes += bytes;
}

// Barriers feed the batch statistics only on detailed frames.
void FrameProfiler::CountBarrier(BarrierKind kind) {
    if (frame_ != nullptr && frame_->detailed) batch_.CountBarrier(kind);
}

void FrameProfiler::CountReadback() {
    if (frame_ == nullptr) return;
    ++frame_->readbacks;
    if (frame_->detailed) batch_.CountBarrier(BarrierKind::kReadback);
}

// Returns the old kind so DrawKindScope can restore it, which lets scopes nest.
DrawKind FrameProfiler::SetDrawKind(DrawKind kind) {
    return std::exchange(draw_kind_, kind);
}

// --- Scopes --------------------------------------------------------------------------

ProfileScope::ProfileScope(CpuZone zone, bool detailedOnly) : profiler_(FrameProfiler::Active()), zone_(zone) {
    // The profiler is captured at construction, so the end time goes to that profiler even if the
    // active one changes before the scope ends.
    if (profiler_ != nullptr) start_ = profiler_->BeginCpuZone(zone, detailedOnly);
}

ProfileScope::~ProfileScope() {
    if (profiler_ != nullptr && start_ != 0) profiler_->EndCpuZone(zone_, start_);
}

// The new zone is always begun with detailedOnly false, so it is timed whenever a frame is open.
void ProfileScope::Switch(CpuZone zone) {
    if (profiler_ == nullptr) return;
    if (start_ != 0) profiler_->EndCpuZone(zone_, start_);
    zone_ = zone;
    start_ = profiler_->BeginCpuZone(zone, false);
}

namespace {

// Adapts integer zone numbers. The active profiler is looked up on every call, and a negative or
// out-of-range zone is not timed, with Begin returning 0.
class ActiveProfilerZoneTimer final : public CpuZoneTimer {
public:
    std::uint64_t BeginCpuZone(std::int32_t zone) override {
        FrameProfiler* profiler = FrameProfiler::Active();
        if (profiler == nullptr || zone < 0 || static_cast<std::size_t>(zone) >= kCpuZoneCount) return 0;
        return profiler->BeginCpuZone(static_cast<CpuZone>(zone), false);
    }
    void EndCpuZone(std::int32_t zone, std::uint64_t start) override {
        FrameProfiler* profiler = FrameProfiler::Active();
        if (profiler == nullptr || start == 0 || zone < 0 || static_cast<std::size_t>(zone) >= kCpuZoneCount) return;
        profiler->EndCpuZone(static_cast<CpuZone>(zone), start);
    }
};

}  // namespace

// One shared, stateless instance is returned to every caller.
CpuZoneTimer& ActiveProfilerZones() {
    static ActiveProfilerZoneTimer timer;
    return timer;
}

// As with ProfileScope, the profiler is captured at construction and the zone is ended on that
// same profiler.
GpuProfileScope::GpuProfileScope(GpuZone zone) : profiler_(FrameProfiler::Active()), zone_(zone) {
    if (profiler_ != nullptr) profiler_->BeginGpuZone(zone);
}

GpuProfileScope::~GpuProfileScope() {
    if (profiler_ != nullptr) profiler_->EndGpuZone(zone_);
}

DrawKindScope::DrawKindScope(DrawKind kind) : profiler_(FrameProfiler::Active()) {
    if (profiler_ != nullptr) previous_ = profiler_->SetDrawKind(kind);
}

DrawKindScope::~DrawKindScope() {
    if (profiler_ != nullptr) profiler_->SetDrawKind(previous_);
}

}  // namespace quarrix::client
