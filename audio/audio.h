#pragma once
// The audio engine: plays the game's named sounds, as the older game's sound
// index ("base_sound/index.qgn" in the data folder) defines them, from Ogg
// Vorbis samples decoded on first use and kept for the engine's life.
//
// At most 96 sounds play at once. Positional sounds are attenuated and panned
// against a listener; a sound may limit its own instances; when the voices run
// out the least important sound gives way. Loops live under 64-bit keys, sounds
// attached to units follow them, and the zoom ambience plays with its head and
// tail sounds. Everything runs on the game thread.
//
// Play operations never throw for a sample that cannot be read or decoded: the
// sound stays silent, LastError holds the reason, the failure is counted and
// the sample is not tried again by later plays.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/audio_output.h"
#include "audio/sound_catalogue.h"
#include "renderer/math3d.h"

namespace quarrix::client {

struct AudioPosition {
    float x = 0.0f;  // world units
    float y = 0.0f;
    float z = 0.0f;
    // False: full gain, centred, never refused or culled for distance.
    bool positional = false;
};

struct AudioStats {
    std::uint64_t played = 0;             // sounds started
    std::uint64_t limited = 0;            // dropped: no voice could be given to them
    std::uint64_t decoded_values = 0;     // 16-bit values decoded into the sample cache
    std::uint64_t restarted = 0;          // restarted under a restart key
    std::uint64_t distance_rejected = 0;  // refused for being too far away
    std::uint64_t stolen = 0;             // playing sounds replaced by a more important one
    std::uint64_t culled = 0;             // playing sounds removed for going out of range
    std::uint32_t active = 0;             // sounds in the voice list
    std::uint32_t world_active = 0;       // of those, world sounds
    std::uint32_t samples = 0;            // samples in the cache
    std::uint64_t sample_failures = 0;    // samples that could not be read or decoded by a play
};

class Audio {
public:
    using Vector = ge::renderer::environment::Vector;
    // Where an attached sound is now, given its unit and the offset it was
    // started with; nothing when the unit is gone.
    using UnitLocator = std::function<std::optional<Vector>(std::int32_t unitId, const Vector& offset)>;

    inline static constexpr std::size_t kMaxVoices = 96;
    inline static constexpr std::uint64_t kZoomAmbientLoopKey = 0x4000000000000000;

    // Reads the sound index of the data folder and plays through output (null:
    // nothing can play). Throws std::runtime_error "Missing original sound
    // index" when the index cannot be read, and the index reader's errors.
    explicit Audio(const std::filesystem::path& dataFolder, std::unique_ptr<AudioOutput> output = CreateAudioOutput());
    // Stops every sound, then frees the samples; the output goes last.
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Empty, "Audio output is unavailable", or why a sample last failed.
    const std::string& LastError() const;
    AudioStats Statistics() const;

    // An interface sound: not a world sound, pitch factor 1.
    void Play(std::string_view name, const AudioPosition& position, float volume);
    // A world sound.
    void PlayWorld(std::string_view name, const AudioPosition& position, float volume, float pitchFactor);
    // A world sound at position, volume 1, that SetListener moves with the unit.
    void PlayAttached(std::string_view name, std::int32_t unitId, const Vector& attachmentOffset,
                      const Vector& position, float pitchFactor);
    // A positional world sound at volume 1 that a later play under the same key
    // and name restarts instead of playing twice.
    void PlayRestartable(std::int32_t restartKey, std::string_view name, const Vector& position);
    // Starts, moves or stops the looping world sound of a key. A running loop of
    // the same name is moved, never restarted; another name replaces it. Throws
    // std::invalid_argument "Audio loop key must be nonzero" for key 0.
    void SetLoop(std::uint64_t loopKey, std::string_view name, bool on, const AudioPosition& position, float volume);

    void StopUnitSounds(std::int32_t unitId);
    // Stops every world sound and resets the zoom tracker.
    void StopWorldSounds();
    void StopAll();

    // Once per frame: moves the listener and the attached sounds (locate may be
    // empty), drops finished and out-of-range sounds and re-mixes the rest.
    void SetListener(const Vector& position, const Vector& rightAxis, const UnitLocator& locate);
    // volumes: the ambience's, then the zoom gear sounds'.
    void UpdateZoomAmbient(float zoom, bool zoomOn, std::pair<float, float> volumes);

    // Decodes the sample of every definition in name order; the first failure
    // throws and keeps what was loaded before it.
    void PreloadAll();

    // Clamped to 0..1; playing sounds take it on at their next mix.
    void SetMasterVolume(float volume);
    float MasterVolume() const;

    // The catalogue name of an id, "" outside 0..110.
    static std::string_view SoundName(SoundId id);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarrix::client
