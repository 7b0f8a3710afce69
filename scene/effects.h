#pragma once
// Effects: everything transient shown and heard on top of the world, and the
// sound cues of game events.
//
//   spawning      explosions, impacts, sprites, gun-fire sounds  (effects.cpp)
//   the pass      Draw: listener, queued sounds, warps, units, loops,
//                 beams and sprites; the drawing primitives        (effects_draw.cpp)
//   weapons       the local gun simulation, tracers, muzzle flashes,
//                 lasers and scout beams                          (effects_weapons.cpp)
//   world         debris, dynamic lights, the hitbox overlay and
//                 shot traces                                     (effects_world.cpp)
//   reactions     server messages, replayed messages, the watched
//                 unit's alerts                                   (effects_reactions.cpp)
//
// The object borrows a backend and the audio engine for its whole life and
// reads the game session, its entities and the decoded messages without
// changing them (a shape handed out by the session's library may register its
// textures in the world's bitmaps, which is why the session comes in mutable).
// Game thread only.
//
// Draws are separate small DrawPrimitives calls of pre-transformed vertices;
// a refused draw or texture throws std::runtime_error with the backend's
// LastError. Times are the game clock's milliseconds.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.h"
#include "data/palette.h"
#include "data/zip_archive.h"
#include "net/protocol/packet.h"
#include "physics/collision_shape.h"
#include "physics/segment_cast.h"
#include "physics/vector_math.h"
#include "renderer/backend.h"
#include "renderer/environment.h"
#include "scene/camera.h"
#include "scene/screen_tint.h"

namespace quarrix::physics {
class World;
}  // namespace quarrix::physics

namespace quarrix::client {

class GameSession;
class Scene;
struct Entity;

namespace assets {
struct WorldAssets;
}  // namespace assets

using EffectVector = physics::Vec3;

// One tumbling wreck of a destroyed vehicle.
struct DebrisPiece {
    std::int32_t unit_id = 0;
    std::int32_t unit_kind = 0;
    std::int32_t definition_team = 0;
    std::int32_t team = 0;
    std::int32_t cause = 0;      // the removal reason
    std::uint32_t sequence = 0;  // of the removal message
    EffectVector position;
    EffectVector orientation;  // Euler angles
    EffectVector velocity;     // units per second
    EffectVector spin;         // angle rates per second
    std::uint64_t start = 0;
    std::uint64_t simulated_until = 0;
    std::uint64_t next_smoke = 0;
};

// One billboard in flight.
struct Sprite {
    EffectVector position;
    EffectVector velocity;  // units per second
    std::string texture;
    float size = 0.0f;  // world units
    std::uint64_t start = 0;
    std::uint64_t lifetime = 0;         // ms
    std::uint32_t color = 0xFFFFFFFFu;  // ARGB
    bool grow = false;                  // the size grows to double over the lifetime
    std::uint32_t frame_count = 0;      // 0: a still sprite
    std::uint32_t frame_duration = 0;   // ms
    bool ballistic = false;             // moves under gravity with drag
    std::uint64_t last_update = 0;
    float rotation = 0.0f;  // radians
};

struct LightFlash {
    EffectVector position;
    std::uint64_t start = 0;
    std::uint64_t lifetime = 0;
};

struct DelayedSound {
    SoundId sound = 0;
    AudioPosition position;
    std::uint64_t due = 0;
};

struct WarpCloud {
    EffectVector position;  // on the ground at the cell's centre
    float radius = 0.0f;
    std::uint64_t start = 0;
    bool flag = false;
};

struct WarpFlash {
    EffectVector position;
    float radius = 0.0f;
    std::uint64_t end_time = 0;
    bool pushed = false;  // the cloud ended with a ship warping in
};

// A missile homing on the watched unit.
struct IncomingSlot {
    std::int32_t unit_id = -1;  // -1: free
    float distance = 0.0f;
    std::uint64_t last_beep = 0;
};

// The visible part of a beam runs from the grown-from to the grown-to
// fraction of start -> end.
struct BeamSegment {
    EffectVector start;
    EffectVector direction;  // unit length
    EffectVector end;
    std::int32_t target = -1;  // -1: none
    double grown_from = 0.0;
    double grown_to = 0.0;
    bool released = false;
};

// The beams of one scout.
struct BeamState {
    std::int32_t team = 0;
    BeamSegment current;
    bool released = false;
    bool active = false;
    std::vector<BeamSegment> released_beams;  // oldest first
};

// Counters for diagnostics; the state dump writes them under the names given.
struct EffectsStatistics {
    std::uint64_t effect_events = 0;  // "effect_events"
    std::uint64_t explosions = 0;     // "explosions"
    std::uint64_t weapon_fires = 0;   // "weapon_fires"
    std::uint64_t effect_quads = 0;   // "effect_quads": effect draw calls
    std::uint64_t warp_pushes = 0;    // "warp_pushes"
    std::uint64_t queued_powerdowns_played = 0;
    std::uint64_t queued_powerdowns_audible = 0;
    std::uint32_t sprite_count = 0;   // after the last sprite pass
    std::int32_t warp_clouds = 0;     // "warp_clouds": flashes and clouds at the last Draw
    std::int32_t hitbox_objects = 0;  // "hitbox_objects" of the last hitbox pass
    std::int32_t hitbox_edges = 0;    // "hitbox_edges"
};

// Where an effect sees a unit: position and Euler angles.
struct EffectPose {
    EffectVector position;
    EffectVector orientation;
};

// One streak of a shot's tracer: two world points and the texture's u at each.
struct TracerStreak {
    EffectVector from;
    EffectVector to;
    float u_from = 0.0f;
    float u_to = 1.0f;
};

// The edges of a collision shape for the hitbox overlay: its vertices (in the
// unit's frame) and each distinct side of its triangles as a pair of vertex
// indices, smaller first, in ascending order.
struct HitboxOutline {
    std::vector<EffectVector> vertices;
    std::vector<std::array<std::uint32_t, 2>> edges;
};

// The name followed by n in decimal with at least three digits: ("warp", 7)
// gives "warp007".
std::string FrameSpriteName(std::string_view name, std::uint32_t n);

class Effects {
public:
    static constexpr std::size_t kMaxSprites = 2048;
    static constexpr std::size_t kSpritesDroppedAtLimit = 256;
    static constexpr std::size_t kMaxDebris = 64;
    static constexpr std::size_t kIncomingSlots = 10;
    static constexpr std::uint64_t kFirstTextureKey = 0x200000000ull;
    // Loop keys of unit sounds: unit id x 256 + slot.
    static constexpr std::uint64_t kEngineLoop = 0;
    static constexpr std::uint64_t kFlightLoop = 1;
    static constexpr std::uint64_t kAmbienceLoop = 2;
    static constexpr std::uint64_t kBeamLoop = 3;
    // Loops the server asks for: 2^32 + the sound id.
    static constexpr std::uint64_t kServerLoopBase = 0x100000000ull;

    // Opens "bitmaps/base.zip" and reads "palette0" of the data folder; the
    // readers' errors propagate. Inactive, first person, nothing in flight.
    Effects(ge::renderer::Backend* backend, Audio* audio, std::filesystem::path dataFolder);
    // Releases every texture it created.
    ~Effects();
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    // --- Lifecycle -----------------------------------------------------------
    // Drops everything of the current world, the trace world and the warps
    // included, and stops every sound. Textures, caches, the palette, the
    // generator and the counters other than the sprite and warp counts stay.
    void Reset();
    // Off (from on) clears the transient effects and stops the world sounds;
    // warps, the trace world and the caches stay.
    void SetActive(bool active);
    bool Active() const { return active_; }
    void SetImprovedModels(bool on) { improved_models_ = on; }
    bool ImprovedModels() const { return improved_models_; }
    // 0 Sharp, 1 Classic, 2 Smooth (the texture_filtering preference).
    void SetTextureFilter(std::uint32_t mode) { texture_filter_ = mode; }
    std::uint32_t TextureFilter() const { return texture_filter_; }

    // --- Spawning --------------------------------------------------------------
    void SpawnExplosion(const EffectVector& position, std::int32_t kind, std::int32_t cause, std::uint64_t now,
                        const EffectVector& velocity, bool withDebris);
    void SpawnImpact(const EffectVector& position, bool hit, std::uint64_t now, GameSession& session);
    void PlayGunFire(GameSession& session, const Entity& entity, const EffectVector& muzzle, std::uint64_t now);
    void AddSprite(const EffectVector& position, std::string_view texture, float size, std::uint64_t now,
                   std::uint64_t lifetime, std::uint32_t color, bool grow, const EffectVector& velocity);
    void AddAnimatedSprite(const EffectVector& position, std::string_view texture, std::uint32_t frameCount,
                           std::uint32_t frameDuration, float size, std::uint64_t now, const EffectVector& velocity,
                           bool ballistic);

    // --- Unit geometry ----------------------------------------------------------
    // The muzzle in the unit's own frame.
    EffectVector MuzzleOffset(GameSession& session, const Entity& entity) const;
    EffectVector MuzzlePosition(GameSession& session, const Entity& entity) const;
    // The own vehicle as presented while its prediction body exists, every
    // other unit where the render clock draws it.
    EffectPose UnitPose(const GameSession& session, const Entity& entity, std::uint64_t now) const;

    // --- The per-frame pass ------------------------------------------------------
    // firstPerson: the cockpit view of the watched unit; physicsDebug: the
    // "physics" debug switch (support-jet markers).
    void Draw(GameSession& session, const Camera& camera, std::uint64_t now, bool firstPerson, bool physicsDebug);
    // The backend handle of an effect texture, created on first use.
    std::uint64_t Texture(const std::string& name);
    void DrawBillboard(const Camera& camera, const EffectVector& position, float size, const std::string& texture,
                       std::uint32_t color, float rotation, bool alphaBlended);
    void DrawQuad(const Camera& camera, const std::array<EffectVector, 4>& corners,
                  const std::array<std::array<float, 2>, 4>& uvs, const std::string& texture, std::uint32_t color);
    void DrawBeam(const Camera& camera, const EffectVector& from, const EffectVector& to, float halfWidth,
                  const std::string& texture, float uFrom, float uTo, float minimumPixelHalfWidth);
    void KeepLoop(std::set<std::uint64_t>& frameKeys, std::uint64_t loopKey, std::string_view sound,
                  const AudioPosition& position);
    void DrawSprites(const Camera& camera, std::uint64_t now, float gravity);

    // --- Weapons -------------------------------------------------------------------
    // The muzzle flash of one shot from the unit's pose at now.
    void DrawGunBlast(GameSession& session, const Entity& entity, const Camera& camera, bool firstPerson,
                      std::uint64_t now);
    // Up to five streaks along start -> end; draws from the generator.
    std::vector<TracerStreak> RandomTracers(const EffectVector& start, const EffectVector& end, bool firstPerson);
    void DrawLaser(GameSession& session, const Entity& entity, const Camera& camera, std::uint64_t now);
    void DrawShotSegment(const Camera& camera, const EffectVector& from, const EffectVector& to, std::int32_t team);
    void DrawBeams(GameSession& session, const Camera& camera, std::uint64_t now,
                   const server::protocol::SessionSettings& settings);
    void BeamFreeEnd(GameSession& session, BeamSegment& beam, const server::protocol::SessionSettings& settings,
                     std::int32_t scoutId);
    void DrawShockBeam(const Camera& camera, const BeamSegment& beam, std::int32_t team);

    // --- Debris, lights, hitboxes, traces ----------------------------------------------
    void DrawDebris(GameSession& session, Scene& scene, std::uint64_t now);
    // enabled: the dynamic_lighting and terrain_shading preferences are both on.
    std::vector<ge::renderer::SceneLight> CollectLights(GameSession& session, std::uint64_t now, bool enabled);
    void DrawHitboxes(GameSession& session, const Camera& camera, std::uint64_t now, bool show);
    // The nearest hit of the terrain and the session's units, skipping a unit.
    physics::SegmentHit CastSegment(GameSession& session, const EffectVector& from, const EffectVector& to,
                                    std::int32_t skipUnit);

    // --- Reactions --------------------------------------------------------------------
    // Before the session applies the message.
    void OnPacket(const net::Packet& packet, GameSession& session, std::uint64_t now);
    // A recorded message: reseeded from the opcode and time, muted unless audible.
    void ReplayPacket(const net::Packet& packet, GameSession& session, std::uint64_t now, bool audible);
    void PlayAlerts(GameSession& session, std::uint64_t now);
    void UpdateIncomingWarning(GameSession& session, const Entity& watched, std::uint64_t now);

    // --- What the owner and the tests read ------------------------------------------------
    const EffectsStatistics& Statistics() const { return statistics_; }
    ScreenTint& Tint() { return screen_tint_; }
    const ScreenTint& Tint() const { return screen_tint_; }
    bool FirstPerson() const { return first_person_; }
    const std::vector<Sprite>& Sprites() const { return sprites_; }
    const std::vector<DebrisPiece>& Debris() const { return debris_; }
    const std::vector<LightFlash>& Flashes() const { return flashes_; }
    const std::vector<DelayedSound>& DelayedSounds() const { return delayed_sounds_; }
    const std::map<std::uint32_t, WarpCloud>& WarpClouds() const { return warp_clouds_; }
    const std::vector<WarpFlash>& WarpFlashes() const { return warp_flashes_; }
    const std::map<std::int32_t, BeamState>& Beams() const { return beams_; }
    const std::map<std::int32_t, std::uint64_t>& NextShots() const { return next_shot_; }
    const std::set<std::int32_t>& FiringUnits() const { return firing_units_; }
    const std::set<std::uint64_t>& ActiveLoops() const { return active_loops_; }
    const std::array<IncomingSlot, kIncomingSlots>& Incoming() const { return incoming_; }
    std::int32_t WatchedUnit() const { return watched_unit_; }
    std::int32_t BeamFrame() const { return beam_frame_; }
    std::uint32_t BeamFrameCountdown() const { return beam_frame_countdown_; }
    const std::map<std::string, std::uint64_t, std::less<>>& Textures() const { return textures_; }
    bool HasTraceWorld() const { return trace_world_ != nullptr; }
    const physics::World* TraceWorld() const { return trace_world_.get(); }
    std::mt19937& Random() { return random_; }

private:
    // The connection's settings record; during playback, which never fills
    // the connection's, the last one the recording showed.
    const server::protocol::SessionSettings* Settings(const GameSession& session) const;
    void ClearTransient();
    ge::renderer::DrawState EffectState(bool alphaBlended, bool clampAddress) const;
    void Submit(const std::vector<ge::renderer::Vertex>& vertices, const std::string& texture,
                const ge::renderer::DrawState& state);
    void PlayQueuedSounds(std::uint64_t now);
    void DrawWarps(std::uint64_t now, const Camera& camera);
    void DrawUnit(GameSession& session, const Entity& entity, const Camera& camera, std::uint64_t now,
                  bool physicsDebug, std::set<std::uint64_t>& frameLoops);
    void DrawThrusters(GameSession& session, const Entity& entity, const EffectPose& pose, const Camera& camera,
                       std::uint64_t now, bool landed);
    void SimulateGun(GameSession& session, const Entity& entity, const EffectPose& pose, const Camera& camera,
                     std::uint64_t now);
    void QueueSound(SoundId sound, const AudioPosition& position, std::uint64_t due);
    void PlayWorldSound(std::string_view name, const AudioPosition& position);
    void UpdateTint(GameSession& session, std::uint64_t now);
    // Reactions, one per message kind.
    void OnWarpCells(const server::protocol::WarpFlags& cells, GameSession& session, std::uint64_t now);
    void OnLandingStatus(const server::protocol::DockStatus& status, GameSession& session, std::uint64_t now);
    void OnCargoSlot(const server::protocol::TeamRecord& slot, GameSession& session);
    void OnEntityStates(const server::protocol::Update& update, GameSession& session, std::uint64_t now);
    void OnRemovals(const server::protocol::EntitiesRemoved& removals, GameSession& session, std::uint64_t now);
    void OnEvents(const server::protocol::EntityList& events, GameSession& session, std::uint64_t now);
    void FreeIncomingSlots();
    const physics::CollisionShape& CachedCollisionShape(const std::string& shapeName);
    const HitboxOutline& HitboxEdges(const std::string& shapeName);

    std::vector<DebrisPiece> debris_;
    ge::renderer::Backend* backend_;
    std::uint32_t texture_filter_ = 0;
    bool active_ = false;
    bool first_person_ = true;
    bool improved_models_ = false;
    Audio* audio_;
    assets::ZipArchive bitmap_archive_;
    std::filesystem::path data_folder_;
    // The loaded world a trace world was built for: the generation of its
    // bitmap library, which no later world shares (an address can be reused),
    // and the session's terrain revision, which the map editor raises.
    struct TraceWorldKey {
        std::uint64_t world_generation = 0;
        std::uint64_t terrain_revision = 0;
        bool operator==(const TraceWorldKey&) const = default;
    };
    std::unique_ptr<physics::World> trace_world_;
    std::optional<TraceWorldKey> trace_world_key_;
    std::map<std::string, physics::CollisionShape, std::less<>> collision_shapes_;
    std::map<std::string, HitboxOutline, std::less<>> hitbox_edges_;
    // The overlay's vertices, kept between frames so that their storage is reused.
    std::vector<ge::renderer::Vertex> hitbox_vertices_;
    assets::Palette palette_;
    std::map<std::string, std::uint64_t, std::less<>> textures_;
    std::vector<Sprite> sprites_;
    std::vector<LightFlash> flashes_;
    std::vector<DelayedSound> delayed_sounds_;
    std::map<std::int32_t, std::uint64_t> next_shot_;
    std::map<std::int32_t, std::uint64_t> last_gun_sound_;
    std::set<std::int32_t> firing_units_;
    std::mt19937 random_{1};
    std::set<std::uint64_t> active_loops_;
    std::map<std::int32_t, std::pair<EffectVector, std::uint64_t>> contrail_points_;
    std::map<std::int32_t, BeamState> beams_;
    ScreenTint screen_tint_;
    std::uint64_t beam_clock_ = 0;
    bool beam_clock_set_ = false;
    std::int32_t beam_frame_ = 1;
    std::uint32_t beam_frame_countdown_ = 50;
    std::map<std::uint32_t, WarpCloud> warp_clouds_;
    std::vector<WarpFlash> warp_flashes_;
    std::int32_t watched_unit_ = 0;
    std::optional<std::uint64_t> last_powerdown_;
    std::optional<std::uint64_t> last_touchdown_;
    float watched_health_ = 0.0f;
    std::uint64_t last_health_warning_ = 0;
    std::array<IncomingSlot, kIncomingSlots> incoming_{};
    std::optional<server::protocol::SessionSettings> replay_settings_;
    EffectsStatistics statistics_;
};

}  // namespace quarrix::client
