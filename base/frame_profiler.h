#pragma once
// FrameProfiler: records whole multiplayer frames for "--profile FILE.jsonl".
//
// Per frame it measures the CPU time and entry count of 35 named zones, the
// GPU time of 8 zones through timestamp queries (a ring of 8 query slots read
// a few frames later, never waited for), draw, upload and readback counts, a
// classification of the draws into the batches a batching backend could make
// (on every sample_every-th recorded frame, the "detailed" ones) and a block
// of scene figures that the frame fills in. Frames are kept in memory and the
// file is written only when the profile ends, so recording does no file work.
//
// The file is JSON lines, each ended by a bare line feed: a header and one
// line per adapter (written by Open), one line per recorded frame and an end
// line (written by End).
//
// Measuring code everywhere reaches the recording profiler through Active()
// (null when none records) or the scopes below. The operating system and the
// GPU stay behind ProfilePlatform and ProfileGpu. Game thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpu_zones.h"

namespace quarrix::client {

inline constexpr std::size_t kCpuZoneCount = 35;
inline constexpr std::size_t kGpuZoneCount = 8;
inline constexpr std::size_t kGpuQuerySlots = 8;
inline constexpr std::size_t kProfileFrameLimit = 30000;

enum class CpuZone : std::uint32_t {
    kWorldQueue = 0,
    kSceneSnapshot,
    kTerrainScan,
    kUnitMesh,
    kLightSnapshot,
    kTriangleLight,
    kVoxelRender,
    kDrawAdapter,
    kDrawBackend,
    kTextureLoad,
    kTextureConvert,
    kTextureGpuUpload,
    kEnvironmentSubmit,
    kPace,
    kPresent,
    kNetwork,
    kInput,
    kSimulation,
    kModels,
    kTextureScan,
    kWorld,
    kEffects,
    kHudView,
    kHudRaster,
    kUiConvert,
    kUiSubmit,
    kOverlays,
    kModelClip,
    kTerrainSubmit,
    kPredictionSync,
    kPredictionPhysics,
    kPredictionAdvance,
    kReplicaAdvance,
    kSimulationExtension,
    kInputPublish,
};

enum class GpuZone : std::uint32_t {
    kFrame = 0,
    kEnvironment,
    kSky,
    kWorld,
    kEffects,
    kComposition,
    kTerrain,
    kModels,
};

std::string_view CpuZoneName(CpuZone zone);
std::string_view GpuZoneName(GpuZone zone);

enum class DrawKind : std::uint32_t { kOther = 0, kTerrain = 1, kUnit = 2, kVoxel = 3 };
enum class BarrierKind : std::uint32_t { kResource = 0, kClear = 1, kTarget = 2, kSpecial = 3, kReadback = 4 };

// A primitive type as the backends number them.
inline constexpr std::uint32_t kProfileTriangles = 4;

struct ProfileSettings {
    bool enabled = false;
    std::uint32_t duration_seconds = 60;
    std::uint32_t delay_ms = 15000;
    std::uint32_t sample_every = 30;  // every Nth recorded frame is detailed
};

// The draw state fields that the batch classification compares between two
// draws, by group. Whole numbers and floats are both held exactly as doubles;
// a NaN never equals anything, so it always breaks a batch.
struct ProfileDrawState {
    std::array<double, 11> pipeline{};   // blend, depth and rasterizer switches and enumerations
    std::array<double, 9> sampler{};     // filtering, addressing, mip bias and limits
    std::array<double, 19> constants{};  // per-draw constants: fog, alpha reference, stage set-up, colours
    std::array<double, 12> lighting{};   // lighting colours, factors and switches
    std::uint64_t voxel = 0;             // the voxel data a draw uses; 0 for none
};

struct BatchCounters {
    std::uint64_t draws = 0;
    std::uint64_t vertices = 0;  // kept, not written
    std::uint64_t triangles = 0;
    std::uint64_t single_triangle_draws = 0;
    std::uint64_t strict_batches = 0;
    std::uint64_t vertex_light_batches = 0;
    std::uint64_t texture_breaks = 0;
    std::uint64_t pipeline_breaks = 0;
    std::uint64_t sampler_breaks = 0;
    std::uint64_t constant_breaks = 0;
    std::uint64_t lighting_breaks = 0;
    std::uint64_t voxel_breaks = 0;
    std::uint64_t capacity_breaks = 0;
    std::array<std::uint64_t, 4> draws_by_kind{};     // DrawKind order
    std::array<std::uint64_t, 5> barriers_by_kind{};  // BarrierKind order

    friend bool operator==(const BatchCounters&, const BatchCounters&) = default;
};

// Which draws a batching backend could merge: a strict batch needs the same
// texture and the same pipeline, sampler, constant and lighting state and no
// voxel data; a vertex-lit batch may change its lighting. Either holds at most
// 65535 vertices.
class BatchStats {
public:
    static constexpr std::uint32_t kBatchVertexCapacity = 65535;

    void Reset();
    void Classify(std::uint32_t vertexCount, std::uint64_t textureKey, const ProfileDrawState& state,
                  std::uint32_t primitiveType, DrawKind kind);
    // A barrier ends the open batch (counted only when one was open).
    void CountBarrier(BarrierKind kind);

    BatchCounters counters;

private:
    ProfileDrawState previous_;
    std::uint64_t previous_texture_ = 0;
    std::uint32_t strict_vertices_ = 0;
    std::uint32_t light_vertices_ = 0;
    bool open_ = false;
};

struct ProfileSceneBlock {
    std::uint32_t entities = 0;
    std::uint32_t model_triangles = 0;
    std::uint32_t terrain_chunks = 0;
    std::uint32_t effects = 0;
    std::uint32_t world_width = 0;
    std::uint32_t world_height = 0;
    float far_plane = 0.0f;
    bool playing = false;
    bool hud = false;
    std::uint32_t model_instances = 0;
    std::uint32_t models_rejected = 0;
    std::uint32_t model_triangles_expanded = 0;
    std::uint32_t model_mesh_uploads = 0;
};

struct ProfileFrame {
    std::uint64_t frame = 0;
    std::uint64_t start = 0;     // counter ticks from the first recorded frame's start to this frame's end
    std::uint64_t duration = 0;  // counter ticks of this frame
    bool detailed = false;
    bool presented = false;
    bool foreground = false;
    std::uint32_t fps_limit = 0;
    bool vsync = false;
    std::array<std::uint64_t, kCpuZoneCount> cpu_ticks{};
    std::array<std::uint64_t, kCpuZoneCount> cpu_calls{};
    std::array<double, kGpuZoneCount> gpu_ms{};  // -1.0: not measured
    std::uint64_t uploads = 0;
    std::uint64_t upload_bytes = 0;
    std::uint64_t vertex_upload_bytes = 0;
    std::uint64_t readbacks = 0;
    std::uint64_t draws = 0;
    std::uint64_t vertices = 0;
    BatchCounters batch;
    ProfileSceneBlock scene;
};

// A file the profile is written to: created new, shared for reading.
class ProfileFile {
public:
    virtual ~ProfileFile() = default;
    // False on a failed or short write.
    virtual bool Write(std::string_view bytes) = 0;
};

// The machine: the performance counter, the processor's name, the power
// line, new files. SystemProfilePlatform() is the real one.
class ProfilePlatform {
public:
    virtual ~ProfilePlatform() = default;
    // Ticks per second; 0 when unknown.
    virtual std::uint64_t CounterFrequency() = 0;
    virtual std::uint64_t Counter() = 0;
    // Empty when unknown; trailing spaces removed.
    virtual std::string ProcessorName() = 0;
    // True on mains power, false on battery, none when unknown.
    virtual std::optional<bool> AcPower() = 0;
    // Null when the file exists or cannot be made.
    virtual std::unique_ptr<ProfileFile> CreateNewFile(const std::filesystem::path& path) = 0;
};
ProfilePlatform& SystemProfilePlatform();

// The profiled device: its timestamp queries, its adapter and the video
// memory figures. Query q of a slot is 0 for the slot's disjoint query and
// 1 + 2 × zone (begin) or 2 + 2 × zone (end) for a zone's timestamps.
class ProfileGpu {
public:
    enum class ReadResult { kReady, kNotReady, kFailed };
    struct Adapter {
        std::string name;  // UTF-8
        std::uint32_t vendor_id = 0;
        std::uint32_t device_id = 0;
        std::int32_t luid_high = 0;
        std::uint32_t luid_low = 0;
        std::uint64_t dedicated_bytes = 0;
        std::uint64_t shared_bytes = 0;
        bool software = false;
    };
    struct Memory {
        std::uint64_t usage = 0;
        std::uint64_t budget = 0;
    };

    static constexpr std::size_t kQueriesPerSlot = 1 + 2 * kGpuZoneCount;

    virtual ~ProfileGpu() = default;
    // The device object, compared with the presentation device.
    virtual const void* Identity() const = 0;
    virtual bool CreateQuery(std::size_t slot, std::size_t query) = 0;
    virtual void BeginDisjoint(std::size_t slot) = 0;
    virtual void EndDisjoint(std::size_t slot) = 0;
    virtual void WriteTimestamp(std::size_t slot, std::size_t query) = 0;
    // Reads without flushing.
    virtual ReadResult ReadDisjoint(std::size_t slot, std::uint64_t& frequency, bool& disjoint) = 0;
    virtual ReadResult ReadTimestamp(std::size_t slot, std::size_t query, std::uint64_t& ticks) = 0;
    // The profiled device's adapter; none when it cannot be described.
    virtual std::optional<Adapter> DeviceAdapter() = 0;
    // Every adapter of that adapter's factory in order; none for one whose
    // description cannot be read.
    virtual std::vector<std::optional<Adapter>> Adapters() = 0;
    virtual bool HasMemoryQuery() = 0;
    // Node 0's local (true) or non-local segment group; none on failure.
    virtual std::optional<Memory> QueryMemory(bool local) = 0;
};

class FrameProfiler {
public:
    explicit FrameProfiler(ProfilePlatform& platform = SystemProfilePlatform());
    // Ends a profile still running with "device_released".
    ~FrameProfiler();
    FrameProfiler(const FrameProfiler&) = delete;
    FrameProfiler& operator=(const FrameProfiler&) = delete;

    // The profiler that records, or null.
    static FrameProfiler* Active() { return active_; }
    static void SetActive(FrameProfiler* profiler) { active_ = profiler; }

    // --- Owner side ------------------------------------------------------------
    // Writes the header and the adapter lines to a new file. False when the
    // settings are not enabled, there is no device, the profile was opened
    // before, the counter has no frequency, the file exists or cannot be
    // created or written. presentationDevice: the device that presents the
    // window (null for a hidden one); settingsText: a JSON value, copied into
    // the header as it is.
    bool Open(const std::filesystem::path& path, std::unique_ptr<ProfileGpu> gpu, const void* presentationDevice,
              ProfileSettings settings, std::uint32_t width, std::uint32_t height, std::string_view settingsText);
    // The frame boundary, at the start of every frame: closes the open record
    // and opens the next unless the profile is still waiting out its delay.
    void EndFrame(bool presentedCounts);
    void SetFrameStats(std::uint64_t paceTicks, std::uint64_t presentTicks, std::uint32_t fpsLimit, bool vsync,
                       bool presented, bool foreground);
    ProfileFrame* CurrentFrame() { return frame_; }
    // Writes the frames and the end line and closes the file; once only.
    void End(std::string_view reason);

    // --- Measuring side ----------------------------------------------------------
    // The counter at entry, or 0 when nothing is measured (no open frame, or a
    // detailed-only zone on an ordinary frame).
    std::uint64_t BeginCpuZone(CpuZone zone, bool detailedOnly);
    void EndCpuZone(CpuZone zone, std::uint64_t start);
    void BeginGpuZone(GpuZone zone);
    void EndGpuZone(GpuZone zone);
    // Closes the frame's GPU query slot after its GPU work.
    void EndGpuFrame();
    // One draw; makeState() gives its ProfileDrawState and is called on
    // detailed frames only.
    template <class MakeState>
    void CountDraw(std::uint32_t vertexCount, std::uint64_t textureKey, std::uint32_t primitiveType,
                   MakeState&& makeState) {
        if (frame_ == nullptr) return;
        ++frame_->draws;
        frame_->vertices += vertexCount;
        if (frame_->detailed) batch_.Classify(vertexCount, textureKey, makeState(), primitiveType, draw_kind_);
    }
    void CountVertexUpload(std::uint64_t bytes) {
        if (frame_ != nullptr) frame_->vertex_upload_bytes += bytes;
    }
    void CountUpload(std::uint64_t bytes);
    void CountBarrier(BarrierKind kind);
    void CountReadback();
    // Returns the previous kind.
    DrawKind SetDrawKind(DrawKind kind);

    bool Ended() const { return ended_; }
    // The reason End was given; empty before.
    const std::string& EndReason() const { return end_reason_; }
    bool Detailed() const { return frame_ != nullptr && frame_->detailed; }
    const std::vector<ProfileFrame>& Frames() const { return frames_; }
    const ProfileSettings& Settings() const { return settings_; }
    std::uint32_t GpuSkipped() const { return gpu_skipped_; }
    std::uint32_t GpuDisjoint() const { return gpu_disjoint_; }

private:
    struct QuerySlot {
        std::array<std::uint8_t, kGpuZoneCount> state{};  // 0 not begun, 1 begun, 2 ended, 3 invalid
        std::size_t frame_index = 0;
        bool pending = false;
    };

    void CloseGpuSlot();
    void CollectGpuResults();
    void SampleMemory();
    bool WriteLine(const std::string& line);
    void CloseFile() { file_.reset(); }

    static FrameProfiler* active_;

    ProfilePlatform& platform_;
    DrawKind draw_kind_ = DrawKind::kOther;
    ProfileFrame* frame_ = nullptr;
    BatchStats batch_;
    std::unique_ptr<ProfileFile> file_;
    std::unique_ptr<ProfileGpu> gpu_;
    ProfileSettings settings_;
    std::array<QuerySlot, kGpuQuerySlots> slots_{};
    std::int32_t current_slot_ = -1;
    std::vector<ProfileFrame> frames_;
    std::uint64_t frequency_ = 0;
    std::uint64_t open_time_ = 0;
    std::uint64_t first_start_ = 0;
    std::uint64_t frame_start_ = 0;
    std::uint64_t end_frame_calls_ = 0;
    std::uint32_t gpu_skipped_ = 0;
    std::uint32_t gpu_disjoint_ = 0;
    bool queries_created_ = false;
    bool slot_sought_ = false;
    bool opened_ = false;
    bool ended_ = false;
    std::string end_reason_;
    bool memory_query_ = false;
    std::uint64_t local_peak_ = 0;
    std::uint64_t nonlocal_peak_ = 0;
};

// A CPU zone for the life of the scope (nothing without a recording profiler).
class ProfileScope {
public:
    explicit ProfileScope(CpuZone zone, bool detailedOnly = false);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    // Ends the current zone and begins another in the same scope.
    void Switch(CpuZone zone);

private:
    FrameProfiler* profiler_;
    CpuZone zone_;
    std::uint64_t start_ = 0;
};

class GpuProfileScope {
public:
    explicit GpuProfileScope(GpuZone zone);
    ~GpuProfileScope();
    GpuProfileScope(const GpuProfileScope&) = delete;
    GpuProfileScope& operator=(const GpuProfileScope&) = delete;

private:
    FrameProfiler* profiler_;
    GpuZone zone_;
};

// The draw kind for the life of the scope, restoring the previous one.
class DrawKindScope {
public:
    explicit DrawKindScope(DrawKind kind);
    ~DrawKindScope();
    DrawKindScope(const DrawKindScope&) = delete;
    DrawKindScope& operator=(const DrawKindScope&) = delete;

private:
    FrameProfiler* profiler_;
    DrawKind previous_ = DrawKind::kOther;
};

// The zone timer that the HUD and its snapshot time their zones through:
// zone numbers are CpuZone values, measured by the recording profiler when
// there is one.
CpuZoneTimer& ActiveProfilerZones();

// Backslash before each double quote and backslash; bytes 1..31 dropped.
std::string EscapeProfileText(std::string_view text);

}  // namespace quarrix::client
