/*
 * Plays the named sounds of the sound index in the data folder's base_sound folder; Audio forwards
 * each call to Impl. A play looks up the definition, rejects a positional sound beyond its reach,
 * prunes finished and out-of-range voices, restarts a keyed sound or steals the weakest voice when
 * a limit is full, then creates, mixes and starts a voice. Samples are decoded on first use and
 * cached by stem; failed ones are remembered. Loops are keyed voices that SetLoop keeps up to
 * date. SetListener moves the listener, re-places unit-attached sounds, prunes and remixes every
 * voice. Statistics counts each outcome.
 */
#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "audio/decoded_sample.h"
#include "audio/sound_index.h"
#include "audio/zoom_sound_tracker.h"
#include "data/asset_file.h"

namespace quarrix::client {
namespace {

using Vector = Audio::Vector;

constexpr float kDistantGain = 0.05f;          // distance gain at and beyond the max distance
constexpr float kVehicleNearLimit = 10.0f;     // near distance of a vehicle sound in the world
// Its square is 0.85, the factor IsOutOfRange applies to the squared distance, so the mix's fade
// uses the same scaled distance as the cull test.
constexpr float kSqrtCullFactor = 0.9219545f;  // sqrt(0.85) in single precision
// The pitch ratio is clamped to [1/1024, 4].
constexpr float kMinRatio = 1.0f / 1024.0f;
constexpr float kMaxRatio = 4.0f;

float DistanceSquared(const AudioPosition& position, const Vector& listener) {
    const float dx = position.x - listener.x;
    const float dy = position.y - listener.y;
    const float dz = position.z - listener.z;
    return dx * dx + dy * dy + dz * dz;
}

AudioPosition Positional(const Vector& v) {
    return AudioPosition{v.x, v.y, v.z, true};
}

// 1 up to the min distance, falling linearly to 0.05 at the max distance.
float DistanceGain(float distance, const SoundDefinition& definition) {
    if (distance <= definition.min_distance) return 1.0f;
    if (distance >= definition.max_distance) return kDistantGain;
    const float gain = (definition.max_distance - distance) / (definition.max_distance - definition.min_distance);
    return std::max(gain, kDistantGain);
}

// A zero loop_key means one-shot, a zero restart_key means no restart, and a zero unit_id means
// not attached to a unit.
struct PlayRequest {
    std::string_view name;
    AudioPosition position;
    std::uint64_t loop_key = 0;
    float volume = 1.0f;
    bool world = false;
    std::int32_t restart_key = 0;
    float pitch_factor = 1.0f;
    bool strict = false;
    std::int32_t unit_id = 0;
    Vector attachment_offset;
};

}  // namespace

// A named namespace because Audio::Impl holds its voices in a vector of them.
namespace audio_voices {

struct ActiveSound {
    std::unique_ptr<AudioVoice> voice;
    std::string name;
    const SoundDefinition* definition = nullptr;  // a node of the definitions map, stable
    bool vehicle_sound = false;
    std::uint64_t loop_key = 0;
    AudioPosition position;
    std::uint32_t channels = 0;
    float volume = 1.0f;    // the caller's, 0..1
    // Fixed at start and never updated as the sound or the listener moves.
    float priority = 0.0f;  // distance gain at start x the definition's priority
    bool world = false;
    bool strict = false;
    std::int32_t restart_key = 0;
    float pan = 0.0f;
    std::int32_t unit_id = 0;
    Audio::Vector attachment_offset;
};

}  // namespace audio_voices

namespace {
using audio_voices::ActiveSound;
}  // namespace

class Audio::Impl {
public:
    Impl(const std::filesystem::path& dataFolder, std::unique_ptr<AudioOutput> output)
        : output_(std::move(output)), folder_(dataFolder / "base_sound") {
        std::string text;
        try {
            text = assets::BytesToString(assets::ReadAssetFile(folder_ / "index.qgn"));
        } catch (const std::runtime_error&) {
            throw std::runtime_error("Missing original sound index");
        }
        definitions_ = ParseSoundIndex(text);
        if (!Available()) lastError_ = "Audio output is unavailable";
    }

    // Voices are stopped before any member is destroyed.
    ~Impl() { StopAll(); }

    bool Available() const { return output_ != nullptr && output_->IsAvailable(); }

    const std::string& LastError() const { return lastError_; }
    const AudioStats& Stats() const { return stats_; }

    void Play(const PlayRequest& request) {
        if (!Available()) return;
        const auto found = definitions_.find(request.name);
        if (found == definitions_.end()) return;
        const SoundDefinition& definition = found->second;

        float distanceSquared = 0.0f;
        if (request.position.positional) {
            distanceSquared = DistanceSquared(request.position, listener_);
            // The reach is squared: with max distance 100, a strict sound is rejected beyond 100
            // and a non-strict one beyond about 141.4 (sqrt of 20000). A NaN distance fails the
            // finiteness test and is rejected too.
            const float reach = definition.max_distance * definition.max_distance * (request.strict ? 1.0f : 2.0f);
            if (!std::isfinite(distanceSquared) || distanceSquared > reach) {
                ++stats_.distance_rejected;
                return;
            }
        }
        // Pruning first lets finished voices free their slots before the limits are checked.
        Prune();

        if (request.restart_key != 0 && Restart(request, definition)) return;

        // A non-positional sound has distance 0, so its priority is just the definition's
        // priority.
        const float priority = DistanceGain(std::sqrt(distanceSquared), definition) * definition.priority;
        std::optional<std::size_t> victim;
        if (NeedsVictim(request.name, definition)) {
            // The victim is only chosen here and erased after the new voice has started. A failed
            // start therefore leaves every old voice playing, and the index stays valid because
            // voices_ does not change in between.
            victim = ChooseVictim(request.name, definition, priority);
            if (!victim) {
                ++stats_.limited;
                return;
            }
        }

        const DecodedSample* sample = SampleForPlay(definition.sample);
        if (sample == nullptr) return;

        ActiveSound entry;
        entry.name = std::string(request.name);
        entry.definition = &definition;
        entry.vehicle_sound = IsVehicleSound(request.name);
        entry.loop_key = request.loop_key;
        entry.position = request.position;
        entry.channels = sample->channels;
        entry.volume = std::clamp(request.volume, 0.0f, 1.0f);
        entry.priority = priority;
        entry.world = request.world;
        entry.strict = request.strict;
        entry.restart_key = request.restart_key;
        entry.unit_id = request.unit_id;
        entry.attachment_offset = request.attachment_offset;

        entry.voice = output_->CreateVoice(sample->sample_rate, sample->channels);
        if (!entry.voice) return;
        // Only keyed sounds loop.
        if (!entry.voice->Submit(sample->values, request.loop_key != 0)) return;
        entry.voice->SetFrequencyRatio(DrawFrequencyRatio(definition.pitch_variance, request.pitch_factor));
        // The mix is set before Start so the first samples already have the right gain and pan.
        ApplyMix(entry);
        if (!entry.voice->Start()) return;

        if (victim) {
            voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(*victim));
            ++stats_.stolen;
        }
        // Appending keeps voices_ in start order, which ChooseVictim relies on to pick the
        // earliest among equal priorities.
        voices_.push_back(std::move(entry));
        ++stats_.played;
        Recount();
    }

    void SetLoop(std::uint64_t loopKey, std::string_view name, bool on, const AudioPosition& position, float volume) {
        // Zero is the one-shot marker, so it cannot name a loop.
        if (loopKey == 0) throw std::invalid_argument("Audio loop key must be nonzero");
        const auto found = std::find_if(voices_.begin(), voices_.end(),
                                        [&](const ActiveSound& entry) { return entry.loop_key == loopKey; });
        if (found != voices_.end()) {
            // Same key and same name: the running loop is only moved and remixed, or culled when
            // it has left its range.
            if (on && found->name == name) {
                found->position = position;
                found->volume = std::clamp(volume, 0.0f, 1.0f);
                if (IsOutOfRange(*found)) {
                    voices_.erase(found);
                    ++stats_.culled;
                    Recount();
                } else {
                    ApplyMix(*found);
                }
                return;
            }
            // A loop switched off, or replaced by a different sound under the same key, is dropped
            // without counting as culled.
            voices_.erase(found);
            Recount();
        }
        if (!on) return;
        PlayRequest request;
        request.name = name;
        request.position = position;
        request.loop_key = loopKey;
        request.volume = volume;
        request.world = true;
        // A loop that Play rejected, for example as too far away, has no voice, so each later call
        // with on set tries to start it again.
        request.strict = position.positional;
        Play(request);
    }

    void StopUnitSounds(std::int32_t unitId) {
        // Zero means unattached, so it never matches a unit.
        if (unitId == 0) return;
        std::erase_if(voices_, [&](const ActiveSound& entry) { return entry.unit_id == unitId; });
        Recount();
    }

    void StopWorldSounds() {
        zoom_ = ZoomSoundTracker{};
        // Only world sounds stop; sounds started by Play keep playing.
        std::erase_if(voices_, [](const ActiveSound& entry) { return entry.world; });
        Recount();
    }

    void StopAll() {
        voices_.clear();
        Recount();
        zoom_ = ZoomSoundTracker{};
    }

    void SetListener(const Vector& position, const Vector& rightAxis, const UnitLocator& locate) {
        listener_ = position;
        listenerRight_ = rightAxis;
        // Without a locator, attached sounds keep their last position.
        if (locate) {
            std::erase_if(voices_, [&](ActiveSound& entry) {
                if (entry.unit_id == 0) return false;
                const std::optional<Vector> where = locate(entry.unit_id, entry.attachment_offset);
                if (!where) return true;  // the unit is gone: not counted as culled
                entry.position = Positional(*where);
                return false;
            });
        }
        Prune();
        for (ActiveSound& entry : voices_) ApplyMix(entry);
    }

    // volumes.first is the ambient loop's volume, and volumes.second the volume of the one-shot
    // zoom sounds.
    void UpdateZoomAmbient(float zoom, bool zoomOn, std::pair<float, float> volumes) {
        const bool ambience = zoomOn && zoom != 0.0f;  // NaN counts as not 0
        SetLoop(kZoomAmbientLoopKey, "ZOOM_AMBIENT", ambience, AudioPosition{}, volumes.first);
        if (!zoomOn) {
            // Switching zoom off resets the tracker, so the next switch-on starts from a fresh
            // state.
            zoom_ = ZoomSoundTracker{};
            return;
        }
        const SoundId sound = zoom_.Update(zoom);
        // A negative id means the tracker has no sound to play for this zoom value.
        if (sound < 0) return;
        PlayRequest request;
        request.name = SoundCatalogueName(sound);
        request.volume = volumes.second;
        request.world = true;
        Play(request);
    }

    // Load errors propagate here, unlike during plays. A sample that loads is removed from the
    // failed set so later plays use it; a throw leaves the set as it was.
    void PreloadAll() {
        for (const auto& [name, definition] : definitions_) {
            LoadSample(definition.sample);
            failedSamples_.erase(definition.sample);
        }
    }

    // Only later mixes use the new volume: running voices change when SetListener or SetLoop
    // remixes them.
    void SetMasterVolume(float volume) { masterVolume_ = std::clamp(volume, 0.0f, 1.0f); }
    float MasterVolume() const { return masterVolume_; }

private:
    // Restarts the first sound of the same restart key and name; false when
    // there is none.
    bool Restart(const PlayRequest& request, const SoundDefinition& definition) {
        const auto found = std::find_if(voices_.begin(), voices_.end(), [&](const ActiveSound& entry) {
            return entry.restart_key == request.restart_key && entry.name == request.name;
        });
        if (found == voices_.end()) return false;
        const DecodedSample* sample = SampleForPlay(definition.sample);
        // Both failure paths return true, so no second voice starts for a key that is already in
        // use.
        if (sample == nullptr) return true;
        found->voice->Stop();
        found->voice->Flush();
        // The restarted sound is resubmitted as non-looping and keeps its old volume and priority;
        // only its position is updated.
        if (!found->voice->Submit(sample->values, false)) return true;
        found->position = request.position;
        ApplyMix(*found);
        found->voice->Start();
        ++stats_.restarted;
        return true;
    }

    bool NeedsVictim(std::string_view name, const SoundDefinition& definition) const {
        return InstanceLimitReached(name, definition) || voices_.size() >= kMaxVoices;
    }

    bool InstanceLimitReached(std::string_view name, const SoundDefinition& definition) const {
        // A max_instances below 1 means no per-sound limit.
        if (definition.max_instances < 1) return false;
        const auto instances =
            std::count_if(voices_.begin(), voices_.end(), [&](const ActiveSound& entry) { return entry.name == name; });
        return instances >= definition.max_instances;
    }

    // The weakest candidate strictly below the new sound's priority, the
    // earliest among equals: only the sound's own instances when its limit is
    // reached, else any sound.
    std::optional<std::size_t> ChooseVictim(std::string_view name, const SoundDefinition& definition,
                                            float priority) const {
        const bool ownOnly = InstanceLimitReached(name, definition);
        std::optional<std::size_t> victim;
        for (std::size_t i = 0; i < voices_.size(); ++i) {
            const ActiveSound& entry = voices_[i];
            if (ownOnly && entry.name != name) continue;
            if (!(entry.priority < priority)) continue;
            if (!victim || entry.priority < voices_[*victim].priority) victim = i;
        }
        return victim;
    }

    float DrawFrequencyRatio(float pitchVariance, float pitchFactor) {
        // The top 24 bits scaled by 2^-24 are exact in a float and stay below 1. With the fixed
        // seed, every run draws the same sequence.
        const float u = static_cast<float>(generator_() >> 8) * 0x1.0p-24f;  // uniform in [0, 1)
        // Variance 0.2 with u = 0.75 gives 1.05; a pitch factor of 2 then makes 2.1.
        const float ratio = (1.0f + pitchVariance * (u - 0.5f)) * pitchFactor;
        if (std::isnan(ratio)) return 1.0f;
        return std::clamp(ratio, kMinRatio, kMaxRatio);
    }

    bool IsOutOfRange(const ActiveSound& entry) const {
        if (!entry.position.positional) return false;
        const float d2 = DistanceSquared(entry.position, listener_);
        const float maxDistance = entry.definition->max_distance;
        // A non-strict sound is dropped beyond about 1.534 times its max distance: 153.4 for max
        // 100. That is farther than its start reach of 141.4, so a sound started near the edge is
        // not culled at once.
        if (0.85f * d2 > 2.0f * maxDistance * maxDistance) return true;
        const float strictReach = maxDistance + 20.0f;
        // A strict sound is also dropped beyond its max distance plus 20, for example 120 for max
        // 100.
        return entry.strict && d2 > strictReach * strictReach;
    }

    // Drops finished sounds and those out of range (counted as culled).
    void Prune() {
        std::erase_if(voices_, [&](ActiveSound& entry) {
            if (IsOutOfRange(entry)) {
                ++stats_.culled;
                return true;
            }
            return !entry.voice->IsPlaying();
        });
        Recount();
    }

    void ApplyMix(ActiveSound& entry) const {
        const SoundDefinition& definition = *entry.definition;
        // The gain is the product of the definition's volume, the master volume and the caller's
        // volume.
        const float base = definition.volume * masterVolume_ * entry.volume;
        float gain = base;
        float pan = 0.0f;
        if (entry.position.positional) {
            const Vector offset{entry.position.x - listener_.x, entry.position.y - listener_.y,
                                entry.position.z - listener_.z};
            const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
            float nearDistance = definition.min_distance;
            // A vehicle sound in the world starts its rolloff within 10 units; the 0.0001 floors
            // keep the divisions below away from zero.
            if (entry.world && entry.vehicle_sound) nearDistance = std::min(nearDistance, kVehicleNearLimit);
            nearDistance = std::max(nearDistance, 0.0001f);
            const float span = std::max(definition.max_distance - nearDistance, 0.0001f);
            // Example: near distance 10, max distance 110 and d 30 give a rolloff of 10 / 20 = 0.5
            // and a fade of 1 - 0.5 x 0.1766 = 0.9117, so the gain is about 0.456 of the base.
            const float rolloff = nearDistance / (nearDistance + 0.5f * std::max(d - nearDistance, 0.0f));
            const float fade = 1.0f - 0.5f * std::clamp((kSqrtCullFactor * d - nearDistance) / span, 0.0f, 1.0f);
            gain = base * rolloff * fade;
            // A sound within 0.01 of the listener stays centred, which avoids dividing by a
            // near-zero distance.
            if (d > 0.01f) {
                const float along =
                    listenerRight_.x * offset.x + listenerRight_.y * offset.y + listenerRight_.z * offset.z;
                pan = std::clamp(along / d, -1.0f, 1.0f);
            }
        }
        entry.pan = pan;
        // Constant power: left^2 + right^2 = 1.
        entry.voice->SetVolumeAndPan(gain, std::sqrt(0.5f * (1.0f - pan)), std::sqrt(0.5f * (1.0f + pan)));
    }

    void Recount() {
        stats_.active = static_cast<std::uint32_t>(voices_.size());
        stats_.world_active = static_cast<std::uint32_t>(
            std::count_if(voices_.begin(), voices_.end(), [](const ActiveSound& entry) { return entry.world; }));
    }

    // Decode and read errors propagate to the caller. Cached entries are std::map nodes, so the
    // returned reference stays valid as more samples are added.
    const DecodedSample& LoadSample(const std::string& stem) {
        const auto cached = samples_.find(stem);
        if (cached != samples_.end()) return cached->second;
        const assets::Bytes file = assets::ReadAssetFile(folder_ / assets::PathFromUtf8(stem + ".ogg"));
        DecodedSample decoded = DecodeSoundSample(file, stem);
        stats_.decoded_values += decoded.values.size();
        ++stats_.samples;
        return samples_.emplace(stem, std::move(decoded)).first->second;
    }

    // The sample for a play, or null when it cannot be had: plays run inside
    // packet handling and drawing, so a bad file must not throw out of them.
    // A failed sample is remembered and not read again by later plays.
    const DecodedSample* SampleForPlay(const std::string& stem) {
        if (failedSamples_.contains(stem)) return nullptr;
        try {
            return &LoadSample(stem);
        } catch (const std::exception& error) {
            lastError_ = error.what();
            ++stats_.sample_failures;
            failedSamples_.insert(stem);
            return nullptr;
        }
    }

    // Members in the order of their lifetimes: the voices (which read the
    // samples) are destroyed before the samples, the output last.
    std::unique_ptr<AudioOutput> output_;
    std::filesystem::path folder_;
    SoundDefinitions definitions_;
    std::map<std::string, DecodedSample, std::less<>> samples_;
    std::set<std::string, std::less<>> failedSamples_;
    std::vector<ActiveSound> voices_;  // start order, oldest first
    // The fixed seed makes the pitch draws repeat from run to run.
    std::mt19937 generator_{1};
    std::string lastError_;
    Vector listener_{};
    // Pointing the right axis along +x gives panning a direction before the first SetListener.
    Vector listenerRight_{1.0f, 0.0f, 0.0f};
    float masterVolume_ = 0.8f;
    AudioStats stats_;
    ZoomSoundTracker zoom_;
};

Audio::Audio(const std::filesystem::path& dataFolder, std::unique_ptr<AudioOutput> output)
    : impl_(std::make_unique<Impl>(dataFolder, std::move(output))) {}

Audio::~Audio() = default;

const std::string& Audio::LastError() const {
    return impl_->LastError();
}

AudioStats Audio::Statistics() const {
    return impl_->Stats();
}

// A plain play is neither world nor strict, so StopWorldSounds leaves it running.
void Audio::Play(std::string_view name, const AudioPosition& position, float volume) {
    PlayRequest request;
    request.name = name;
    request.position = position;
    request.volume = volume;
    impl_->Play(request);
}

void Audio::PlayWorld(std::string_view name, const AudioPosition& position, float volume, float pitchFactor) {
    PlayRequest request;
    request.name = name;
    request.position = position;
    request.volume = volume;
    request.world = true;
    request.pitch_factor = pitchFactor;
    impl_->Play(request);
}

// The position is only where the sound starts; each SetListener with a locator moves it onto the
// unit plus the offset, or drops it when the unit is gone.
void Audio::PlayAttached(std::string_view name, std::int32_t unitId, const Vector& attachmentOffset,
                         const Vector& position, float pitchFactor) {
    PlayRequest request;
    request.name = name;
    request.position = Positional(position);
    request.world = true;
    request.pitch_factor = pitchFactor;
    request.unit_id = unitId;
    request.attachment_offset = attachmentOffset;
    impl_->Play(request);
}

// With restart key 0 this is an ordinary world play at the position.
void Audio::PlayRestartable(std::int32_t restartKey, std::string_view name, const Vector& position) {
    PlayRequest request;
    request.name = name;
    request.position = Positional(position);
    request.world = true;
    request.restart_key = restartKey;
    impl_->Play(request);
}

void Audio::SetLoop(std::uint64_t loopKey, std::string_view name, bool on, const AudioPosition& position,
                    float volume) {
    impl_->SetLoop(loopKey, name, on, position, volume);
}

void Audio::StopUnitSounds(std::int32_t unitId) {
    impl_->StopUnitSounds(unitId);
}

void Audio::StopWorldSounds() {
    impl_->StopWorldSounds();
}

void Audio::StopAll() {
    impl_->StopAll();
}

void Audio::SetListener(const Vector& position, const Vector& rightAxis, const UnitLocator& locate) {
    impl_->SetListener(position, rightAxis, locate);
}

void Audio::UpdateZoomAmbient(float zoom, bool zoomOn, std::pair<float, float> volumes) {
    impl_->UpdateZoomAmbient(zoom, zoomOn, volumes);
}

void Audio::PreloadAll() {
    impl_->PreloadAll();
}

void Audio::SetMasterVolume(float volume) {
    impl_->SetMasterVolume(volume);
}

float Audio::MasterVolume() const {
    return impl_->MasterVolume();
}

std::string_view Audio::SoundName(SoundId id) {
    return SoundCatalogueName(id);
}

}  // namespace quarrix::client
