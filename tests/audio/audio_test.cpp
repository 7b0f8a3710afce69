// The audio engine against a recording output: what it starts, with which
// volume, pan and pitch, what it refuses, steals, culls and counts.
#include "audio/audio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/asset_file.h"
#include "sound_folder.h"
#include "support/recording_audio_output.h"

namespace quarrix::client {
namespace {

using Vector = Audio::Vector;
using quarrix::test::RecordedVoice;
using quarrix::test::RecordingAudioOutput;

// Equal-power centre pan: each side is about 0.7071, so left² + right² = 1.
const float kCentre = std::sqrt(0.5f);

// Every sound plays the 512-frame mono sample "tone" unless it names another.
constexpr const char* kIndex =
    "P1 tone 1 0 0 0 100 1 0\n"
    "P2 tone 1 0 0 0 100 2 0\n"
    "PAIR tone 1 2 0 0 100 1 0\n"
    "NEAR tone 0.5 0 0 10 100 1 0\n"
    "TANK_RAM tone 1 0 0 50 200 1 0\n"
    "WIDE tone 1 0 0 0 100 4 0\n"
    "LOOP_A tone 1 0 0 0 100 1 0\n"
    "LOOP_B stereo 1 0 0 0 100 1 0\n"
    "WOBBLE tone 1 0 0.5 0 100 1 0\n"
    "ZOOM_AMBIENT tone 0.5 1 0 0 0 1 0\n"
    "ZOOMIN_HEAD tone 1 1 0 0 0 1 0\n"
    "ZOOMIN_TAIL tone 1 1 0 0 0 1 0\n"
    "MISSING missing 1 0 0 0 100 1 0\n"
    "BROKEN broken 1 0 0 0 100 1 0\n";

// Builds a positioned point. When the last field is false, the engine ignores the coordinates, as
// the unpositioned play in the distance test shows.
AudioPosition At(float x, float y = 0.0f, float z = 0.0f) {
    return AudioPosition{x, y, z, true};
}

class AudioTest : public testing::Test {
protected:
    // Each test gets a fresh folder with the mono "tone", a 300-frame stereo "stereo" at 44100 Hz,
    // and "broken", whose bytes are not an Ogg stream; "missing" is deliberately left out. output_
    // is taken before ownership moves into Audio. folder_ is declared before audio_, so the engine
    // is destroyed before its folder.
    AudioTest() : folder_(kIndex) {
        folder_.WriteTone("tone");
        folder_.WriteTone("stereo", 300, 2, 44100);
        folder_.WriteSample("broken", {'n', 'o', 't', ' ', 'o', 'g', 'g'});
        auto output = std::make_unique<RecordingAudioOutput>();
        output_ = output.get();
        audio_ = std::make_unique<Audio>(folder_.Path(), std::move(output));
    }

    std::shared_ptr<RecordedVoice> Last() const { return output_->Voices().back(); }
    std::size_t Live() const { return output_->LiveVoices().size(); }

    test::SoundFolder folder_;
    RecordingAudioOutput* output_ = nullptr;
    std::unique_ptr<Audio> audio_;
};

// The expected volume 0.5 x 0.8 x 0.5 = 0.2 also shows that the master volume starts at 0.8.
TEST_F(AudioTest, InterfaceSoundPlaysWholeSampleCentredAtItsVolume) {
    audio_->Play("NEAR", AudioPosition{}, 0.5f);
    ASSERT_EQ(output_->Voices().size(), 1u);
    const RecordedVoice& voice = *Last();
    EXPECT_EQ(voice.sample_rate, 22050u);
    EXPECT_EQ(voice.channels, 1u);
    EXPECT_EQ(voice.samples.size(), 512u);
    EXPECT_FALSE(voice.loop);
    EXPECT_TRUE(voice.started);
    EXPECT_FLOAT_EQ(voice.volume, 0.5f * 0.8f * 0.5f);  // definition x master x caller
    EXPECT_EQ(voice.left, kCentre);
    EXPECT_EQ(voice.right, kCentre);
    EXPECT_EQ(voice.frequency_ratio, 1.0f);

    // An unknown name creates no voice, counts as no play and leaves LastError empty.
    audio_->Play("UNKNOWN", AudioPosition{}, 1.0f);
    const AudioStats stats = audio_->Statistics();
    EXPECT_EQ(stats.played, 1u);
    EXPECT_EQ(stats.active, 1u);
    EXPECT_EQ(stats.world_active, 0u);
    // One cached sample of 512 decoded values: the mono tone's 512 frames.
    EXPECT_EQ(stats.samples, 1u);
    EXPECT_EQ(stats.decoded_values, 512u);
    EXPECT_EQ(stats.limited + stats.distance_rejected + stats.sample_failures, 0u);
    EXPECT_EQ(audio_->LastError(), "");
}

// 96 voices is the cap. A 97th of equal priority is dropped and counted as limited. A priority-2
// sound instead replaces the oldest priority-1 voice, so the count stays at 96.
TEST_F(AudioTest, FullListDropsEqualPriorityAndStealsTheOldestWeaker) {
    for (int i = 0; i < 96; ++i) audio_->PlayWorld("P1", AudioPosition{}, 1.0f, 1.0f);
    ASSERT_EQ(audio_->Statistics().active, 96u);
    const auto oldest = output_->Voices().front();

    audio_->PlayWorld("P1", AudioPosition{}, 1.0f, 1.0f);
    EXPECT_EQ(audio_->Statistics().limited, 1u);
    EXPECT_EQ(output_->Voices().size(), 96u);

    audio_->PlayWorld("P2", AudioPosition{}, 1.0f, 1.0f);
    const AudioStats stats = audio_->Statistics();
    EXPECT_EQ(stats.stolen, 1u);
    EXPECT_EQ(stats.active, 96u);
    EXPECT_EQ(stats.world_active, 96u);
    EXPECT_TRUE(oldest->destroyed);
    EXPECT_EQ(Live(), 96u);
}

// PAIR allows two instances at once. Priority is the definition priority times the distance gain 1
// - d / 100: 0.5 at 50, 0.8 at 20, 0.4 at 60 and 0.7 at 30. A new instance must be strictly above
// the weakest one to replace it.
TEST_F(AudioTest, InstanceLimitReplacesOnlyAWeakerInstanceOfTheSameSound) {
    audio_->Play("P1", AudioPosition{}, 1.0f);    // priority 1, older than the pair
    audio_->Play("PAIR", At(50.0f), 1.0f);        // distance gain 0.5: priority 0.5
    audio_->Play("PAIR", At(0.0f, 20.0f), 1.0f);  // gain 0.8: priority 0.8
    const auto weaker = output_->Voices()[1];

    audio_->Play("PAIR", At(0.0f, 0.0f, 60.0f), 1.0f);  // priority 0.4: not above either
    EXPECT_EQ(audio_->Statistics().limited, 1u);
    EXPECT_FALSE(weaker->destroyed);

    audio_->Play("PAIR", At(0.0f, 30.0f), 1.0f);  // priority 0.7: replaces the 0.5 one
    EXPECT_EQ(audio_->Statistics().stolen, 1u);
    EXPECT_TRUE(weaker->destroyed);
    EXPECT_FALSE(output_->Voices()[0]->destroyed);  // P1 is never a candidate
    EXPECT_EQ(audio_->Statistics().active, 3u);
}

// For non-strict sounds the gain falls to a floor priority of 0.05, and sounds are admitted out to
// 100 x sqrt(2) ≈ 141.4. So 140 and 141 are admitted and 150 is refused.
TEST_F(AudioTest, DistanceAdmissionAndItsPriority) {
    // Non-strict: admitted to sqrt(2) x max distance, at the distant priority 0.05.
    audio_->PlayWorld("PAIR", At(140.0f), 1.0f, 1.0f);
    EXPECT_EQ(audio_->Statistics().played, 1u);
    audio_->PlayWorld("PAIR", At(150.0f), 1.0f, 1.0f);
    EXPECT_EQ(audio_->Statistics().distance_rejected, 1u);
    // The pair's second instance at the same distance, then a third at 0.05:
    // equal priority, so no replacement; at priority 0.06 it replaces one.
    audio_->PlayWorld("PAIR", At(-140.0f), 1.0f, 1.0f);
    // At 141, just inside 141.4, the sound is admitted but only ties the two 0.05 instances, so it
    // is limited. At 94, 1 - 94 / 100 = 0.06 is higher than 0.05, so it replaces one.
    audio_->PlayWorld("PAIR", At(0.0f, 141.0f), 1.0f, 1.0f);
    EXPECT_EQ(audio_->Statistics().limited, 1u);
    audio_->PlayWorld("PAIR", At(0.0f, 94.0f), 1.0f, 1.0f);
    EXPECT_EQ(audio_->Statistics().stolen, 1u);

    // Strict (a positional loop): refused just past the max distance.
    audio_->SetLoop(1, "P1", true, At(100.0f), 1.0f);
    // A loop at exactly 100 plays and one at 100.01 does not. The plays so far are 140, -140, 94
    // and this loop; the refusals are 150 and 100.01.
    audio_->SetLoop(2, "P1", true, At(0.0f, 100.01f), 1.0f);
    EXPECT_EQ(audio_->Statistics().distance_rejected, 2u);
    EXPECT_EQ(audio_->Statistics().played, 4u);

    // Unpositioned: never refused, whatever its coordinates.
    audio_->Play("P1", AudioPosition{1e30f, 0.0f, 0.0f, false}, 1.0f);
    EXPECT_EQ(audio_->Statistics().played, 5u);
    // The volume is the definition's 1 x master 0.8 x caller 1, centred despite the huge x.
    EXPECT_EQ(Last()->volume, 0.8f);
    EXPECT_EQ(Last()->left, kCentre);
}

// Culling is checked on listener moves. A strict loop goes once it is more than max + 20 = 120
// away; the non-strict world sound survives at 153 and goes at 154. The unpositioned sound is
// never culled.
TEST_F(AudioTest, MovingListenerCullsOutOfRangeSounds) {
    audio_->PlayWorld("P1", At(100.0f), 1.0f, 1.0f);
    audio_->SetLoop(7, "P1", true, At(-100.0f), 1.0f);  // strict
    audio_->Play("P1", AudioPosition{}, 1.0f);          // unpositioned
    ASSERT_EQ(audio_->Statistics().active, 3u);

    // At 115 from the loop: within max + 20. The world sound at 85.
    audio_->SetListener({15.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(audio_->Statistics().active, 3u);
    // Loop at 120.5 is culled; the world sound stays up to ~153.4.
    audio_->SetListener({20.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(audio_->Statistics().culled, 1u);
    audio_->SetListener({-53.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(audio_->Statistics().active, 2u);
    audio_->SetListener({-54.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(audio_->Statistics().culled, 2u);
    EXPECT_EQ(audio_->Statistics().active, 1u);

    // A finished sound goes without being counted as culled.
    output_->PlayOutAll();
    audio_->SetListener({}, {1.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(audio_->Statistics().active, 0u);
    EXPECT_EQ(audio_->Statistics().culled, 2u);
}

TEST_F(AudioTest, PositionalMixAttenuatesAndPans) {
    struct Case {
        const char* name;
        bool world;
        AudioPosition at;
        float gain;  // worked out by hand from the rolloff and fade rules
        float left, right;
    };
    const float base = 0.5f * 0.8f;  // NEAR's volume x master
    // The rolloff terms follow near / (near + (d - near) / 2). At d = 50 with near 10 this is 10 /
    // (10 + 20) = 10 / 30. For TANK_RAM at 60 it is 10 / 35 in the world and 50 / 55 from the
    // interface. Pan is fully right on +x and fully left on -x under the default listener.
    const Case cases[] = {
        // d = 50, near 10, span 90: rolloff 10 / 30; fade 1 - 0.5 x (46.097725 - 10) / 90.
        {"NEAR", false, At(50.0f), base * (1.0f / 3.0f) * 0.79945708f, 0.0f, 1.0f},
        {"NEAR", false, At(-50.0f), base * (1.0f / 3.0f) * 0.79945708f, 1.0f, 0.0f},
        // Within the near distance: full gain; straight ahead, centred.
        {"NEAR", false, At(0.0f, 5.0f), base, kCentre, kCentre},
        // A vehicle sound in the world mixes with near 10 instead of 50:
        // d = 60: rolloff 10 / 35; fade 1 - 0.5 x (55.31727 - 10) / 190.
        {"TANK_RAM", true, At(0.0f, 60.0f), 0.8f * (10.0f / 35.0f) * 0.88074403f, kCentre, kCentre},
        // The same sound from the interface keeps near 50: rolloff 50 / 55; fade 1 - 0.5 x 5.31727 / 150.
        {"TANK_RAM", false, At(0.0f, 60.0f), 0.8f * (50.0f / 55.0f) * 0.98227577f, kCentre, kCentre},
    };
    // world selects PlayWorld over Play, and each case is checked on the voice it has just
    // created, to within 1e-6.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.at.x << ", " << c.at.y);
        if (c.world) {
            audio_->PlayWorld(c.name, c.at, 1.0f, 1.0f);
        } else {
            audio_->Play(c.name, c.at, 1.0f);
        }
        EXPECT_NEAR(Last()->volume, c.gain, 1e-6f);
        EXPECT_NEAR(Last()->left, c.left, 1e-6f);
        EXPECT_NEAR(Last()->right, c.right, 1e-6f);
    }
}

// A listener update re-mixes live voices: with the right axis on +y, the sound at (0, 10) is fully
// right. SetMasterVolume clamps to 0..1, so 2 becomes 1 and -1 becomes 0. The new value reaches a
// voice only at the next SetListener.
TEST_F(AudioTest, ListenerTurnAndMasterVolumeTakeEffectAtTheNextMix) {
    audio_->PlayWorld("P1", At(0.0f, 10.0f), 1.0f, 1.0f);
    // Right axis along +y: the sound is now fully right.
    audio_->SetListener({}, {0.0f, 1.0f, 0.0f}, {});
    EXPECT_NEAR(Last()->left, 0.0f, 1e-6f);
    EXPECT_NEAR(Last()->right, 1.0f, 1e-6f);

    audio_->SetMasterVolume(2.0f);
    EXPECT_EQ(audio_->MasterVolume(), 1.0f);
    audio_->SetListener({}, {0.0f, 1.0f, 0.0f}, {});
    const float atMaster1 = Last()->volume;
    audio_->SetMasterVolume(-1.0f);
    EXPECT_EQ(audio_->MasterVolume(), 0.0f);
    audio_->SetListener({}, {0.0f, 1.0f, 0.0f}, {});
    EXPECT_GT(atMaster1, 0.0f);
    EXPECT_EQ(Last()->volume, 0.0f);
}

// The same key with the same name updates the existing voice in place: pan and volume change, but
// there is one submit and one start. A different name under the key destroys the old voice and
// starts the new sample. Passing false stops it, and key 0 throws invalid_argument.
TEST_F(AudioTest, KeyedLoopsMoveRestartAndStop) {
    audio_->SetLoop(5, "LOOP_A", true, AudioPosition{}, 0.5f);
    ASSERT_EQ(output_->Voices().size(), 1u);
    const auto first = Last();
    EXPECT_TRUE(first->loop);
    output_->PlayOutAll();  // a loop never runs out

    audio_->SetLoop(5, "LOOP_A", true, At(10.0f), 1.0f);
    // At x = 10 the loop is fully right under the default listener, whose right axis is +x as in
    // the other tests.
    EXPECT_NEAR(first->right, 1.0f, 1e-6f);
    audio_->SetLoop(5, "LOOP_A", true, AudioPosition{}, 2.0f);
    EXPECT_EQ(first->volume, 0.8f);  // the caller's volume clamped to 1
    EXPECT_EQ(output_->Voices().size(), 1u);
    EXPECT_EQ(first->submits, 1);
    EXPECT_EQ(first->starts, 1);

    audio_->SetLoop(5, "LOOP_B", true, AudioPosition{}, 1.0f);
    EXPECT_TRUE(first->destroyed);
    EXPECT_EQ(Last()->channels, 2u);
    EXPECT_EQ(Last()->sample_rate, 44100u);
    EXPECT_EQ(audio_->Statistics().active, 1u);

    audio_->SetLoop(5, "LOOP_B", false, AudioPosition{}, 1.0f);
    EXPECT_EQ(Live(), 0u);
    EXPECT_EQ(audio_->Statistics().active, 0u);

    try {
        audio_->SetLoop(0, "LOOP_A", true, AudioPosition{}, 1.0f);
        ADD_FAILURE() << "key 0 accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Audio loop key must be nonzero");
    }
}

// While the voice is still queued, the same key and name resubmit and restart that voice at the
// new position (-10, so fully left). This counts as restarted, not played. A new key, or a
// different name under key 3, each make a new voice, giving 3 active.
TEST_F(AudioTest, RestartKeyRestartsTheSameSoundInsteadOfPlayingTwice) {
    audio_->PlayRestartable(3, "P1", {10.0f, 0.0f, 0.0f});
    const auto voice = Last();
    output_->PlayOutAll();
    voice->queued = true;  // still playing when the restart comes
    audio_->PlayRestartable(3, "P1", {-10.0f, 0.0f, 0.0f});
    EXPECT_EQ(output_->Voices().size(), 1u);
    EXPECT_EQ(voice->submits, 2);
    EXPECT_EQ(voice->starts, 2);
    EXPECT_NEAR(voice->left, 1.0f, 1e-6f);
    EXPECT_EQ(audio_->Statistics().restarted, 1u);
    EXPECT_EQ(audio_->Statistics().played, 1u);

    audio_->PlayRestartable(4, "P1", {});
    audio_->PlayRestartable(3, "P2", {});
    EXPECT_EQ(audio_->Statistics().active, 3u);
}

// Each listener update calls the callback once per attached unit, in play order, with the stored
// offset. Unit 7 placed at -20 is heard fully left. An empty result ends unit 8's sound without
// counting it as culled. StopUnitSounds(7) leaves only the unattached P1.
TEST_F(AudioTest, AttachedSoundsFollowTheirUnitAndEndWithIt) {
    audio_->PlayAttached("P1", 7, {1.0f, 2.0f, 3.0f}, {0.0f, 10.0f, 0.0f}, 1.0f);
    audio_->PlayAttached("P1", 8, {}, {0.0f, 10.0f, 0.0f}, 1.0f);
    audio_->Play("P1", AudioPosition{}, 1.0f);
    const auto seven = output_->Voices()[0];
    std::vector<std::int32_t> asked;
    Vector offsetSeen;
    audio_->SetListener({}, {1.0f, 0.0f, 0.0f}, [&](std::int32_t unit, const Vector& offset) -> std::optional<Vector> {
        asked.push_back(unit);
        if (unit == 7) offsetSeen = offset;
        if (unit == 8) return std::nullopt;
        return Vector{-20.0f, 0.0f, 0.0f};
    });
    EXPECT_THAT(asked, testing::ElementsAre(7, 8));
    EXPECT_EQ(offsetSeen, (Vector{1.0f, 2.0f, 3.0f}));
    EXPECT_NEAR(seven->left, 1.0f, 1e-6f);
    EXPECT_TRUE(output_->Voices()[1]->destroyed);
    EXPECT_EQ(audio_->Statistics().culled, 0u);

    audio_->StopUnitSounds(7);
    EXPECT_TRUE(seven->destroyed);
    EXPECT_EQ(audio_->Statistics().active, 1u);
}

// StopWorldSounds ends the world sound and the keyed loop but keeps the interface voice. StopAll
// destroys every voice.
TEST_F(AudioTest, StopsEndWorldSoundsOrEverything) {
    audio_->Play("P1", AudioPosition{}, 1.0f);
    audio_->PlayWorld("P1", AudioPosition{}, 1.0f, 1.0f);
    audio_->SetLoop(9, "LOOP_A", true, AudioPosition{}, 1.0f);
    audio_->StopWorldSounds();
    EXPECT_EQ(audio_->Statistics().active, 1u);
    EXPECT_EQ(audio_->Statistics().world_active, 0u);
    EXPECT_FALSE(output_->Voices()[0]->destroyed);
    audio_->StopAll();
    EXPECT_EQ(Live(), 0u);
    EXPECT_EQ(audio_->Statistics().active, 0u);
}

// Each started sound takes one draw u = (output >> 8) / 2^24 from an mt19937 seeded with 1. Its
// ratio is 1 + variance x (u - 0.5), times the caller's pitch. The refused far WOBBLE and the loop
// update draw nothing, while the new loop draws even with variance 0, so the second WOBBLE uses
// the third output.
TEST_F(AudioTest, PitchDrawsOncePerStartedSound) {
    // The first and third outputs of mt19937 seeded with 1.
    const float u1 = static_cast<float>(1791095845u >> 8) / 16777216.0f;

    audio_->PlayWorld("WOBBLE", AudioPosition{}, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(Last()->frequency_ratio, 1.0f + 0.5f * (u1 - 0.5f));
    // A restart and a loop update make no draw, nor does a refused sound.
    audio_->PlayWorld("WOBBLE", At(1000.0f), 1.0f, 1.0f);
    audio_->SetLoop(1, "LOOP_A", true, AudioPosition{}, 1.0f);  // variance 0: a draw
    audio_->SetLoop(1, "LOOP_A", true, AudioPosition{}, 0.5f);
    audio_->PlayWorld("WOBBLE", AudioPosition{}, 1.0f, 2.0f);
    const float u3 = static_cast<float>(3093770124u >> 8) / 16777216.0f;
    EXPECT_EQ(output_->Voices()[1]->frequency_ratio, 1.0f);  // LOOP_A took the second draw
    EXPECT_FLOAT_EQ(Last()->frequency_ratio, (1.0f + 0.5f * (u3 - 0.5f)) * 2.0f);

    // Clamped to 2^-10..4.
    audio_->PlayWorld("P1", AudioPosition{}, 1.0f, 100.0f);
    EXPECT_EQ(Last()->frequency_ratio, 4.0f);
    audio_->PlayWorld("P1", AudioPosition{}, 1.0f, 0.0f);
    EXPECT_EQ(Last()->frequency_ratio, 1.0f / 1024.0f);
}

// The first call starts the looping ambience and ZOOMIN_HEAD, and both count as world sounds.
// Repeating the same zoom plays ZOOMIN_TAIL and leaves the ambience's single submit. Zoom 0
// destroys the ambience, and a disabled zoom plays nothing.
TEST_F(AudioTest, ZoomAmbienceWithHeadAndTailSounds) {
    audio_->UpdateZoomAmbient(0.5f, true, {0.25f, 0.75f});
    ASSERT_EQ(output_->Voices().size(), 2u);
    EXPECT_TRUE(output_->Voices()[0]->loop);
    EXPECT_FLOAT_EQ(output_->Voices()[0]->volume, 0.5f * 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(output_->Voices()[1]->volume, 0.8f * 0.75f);  // ZOOMIN_HEAD
    EXPECT_EQ(audio_->Statistics().world_active, 2u);

    audio_->UpdateZoomAmbient(0.5f, true, {0.25f, 0.75f});  // stopped moving: ZOOMIN_TAIL
    EXPECT_EQ(output_->Voices().size(), 3u);
    EXPECT_EQ(output_->Voices()[0]->submits, 1);  // the ambience keeps running

    audio_->UpdateZoomAmbient(0.0f, true, {0.25f, 0.75f});  // zoom 0: ambience off
    EXPECT_TRUE(output_->Voices()[0]->destroyed);
    audio_->UpdateZoomAmbient(0.3f, false, {0.25f, 0.75f});  // zoom off: no sounds
    EXPECT_EQ(output_->Voices().size(), 3u);
}

// Plays swallow sample failures: LastError keeps the text and each failure is counted. A failed
// sample is remembered, so Play does not read it again even after the file is repaired.
TEST_F(AudioTest, BadSampleFailsTheSoundQuietlyAndIsNotReadAgain) {
    EXPECT_NO_THROW(audio_->PlayWorld("MISSING", AudioPosition{}, 1.0f, 1.0f));
    const std::string missingPath = assets::PathToUtf8(folder_.SoundPath() / "missing.ogg");
    EXPECT_EQ(audio_->LastError(), "Cannot open asset: " + missingPath);
    EXPECT_NO_THROW(audio_->Play("BROKEN", AudioPosition{}, 1.0f));
    EXPECT_EQ(audio_->LastError(), "Cannot decode original sound: broken");
    EXPECT_EQ(audio_->Statistics().sample_failures, 2u);
    EXPECT_TRUE(output_->Voices().empty());

    // Repaired on disk, it still stays silent for plays: it is not read again.
    folder_.WriteTone("missing");
    audio_->Play("MISSING", AudioPosition{}, 1.0f);
    EXPECT_EQ(audio_->Statistics().sample_failures, 2u);
    EXPECT_EQ(audio_->Statistics().played, 0u);

    // Preloading reads every sample and throws at the first failure, in name order.
    try {
        // PreloadAll does retry remembered failures. Here "missing" was repaired, so "broken" is
        // the first to throw.
        audio_->PreloadAll();
        ADD_FAILURE() << "preloaded a broken sample";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot decode original sound: broken");
    }
    folder_.WriteTone("broken");
    audio_->PreloadAll();
    // The four samples are tone, stereo, missing and broken. After this, MISSING finally plays.
    EXPECT_EQ(audio_->Statistics().samples, 4u);
    audio_->Play("MISSING", AudioPosition{}, 1.0f);
    EXPECT_EQ(audio_->Statistics().played, 1u);
}

// A voice that fails at create, submit or start counts as neither played nor active, and none
// stays alive.
TEST_F(AudioTest, FailingVoicesAreDroppedWithoutCounting) {
    output_->fail_create = true;
    audio_->Play("P1", AudioPosition{}, 1.0f);
    output_->fail_create = false;
    output_->fail_submit = true;
    audio_->Play("P1", AudioPosition{}, 1.0f);
    output_->fail_submit = false;
    output_->fail_start = true;
    audio_->Play("P1", AudioPosition{}, 1.0f);
    EXPECT_EQ(audio_->Statistics().played, 0u);
    EXPECT_EQ(audio_->Statistics().active, 0u);
    EXPECT_EQ(Live(), 0u);
}

// With an unavailable output, whether flagged or null, the constructor sets LastError and every
// later call creates nothing.
TEST(AudioConstruction, IndexAndOutputFailures) {
    test::SoundFolder folder("P1 tone 1 0 0 0 100 1 0\n");
    folder.WriteTone("tone");
    auto unavailable = std::make_unique<RecordingAudioOutput>();
    unavailable->available = false;
    // The reference is kept before the move so that the output can be inspected while Audio owns
    // it.
    RecordingAudioOutput& output = *unavailable;
    Audio audio(folder.Path(), std::move(unavailable));
    EXPECT_EQ(audio.LastError(), "Audio output is unavailable");
    audio.Play("P1", AudioPosition{}, 1.0f);
    audio.SetLoop(1, "P1", true, AudioPosition{}, 1.0f);
    audio.PlayRestartable(1, "P1", {});
    audio.SetListener({}, {1.0f, 0.0f, 0.0f}, {});
    audio.StopAll();
    EXPECT_TRUE(output.Voices().empty());
    EXPECT_EQ(audio.Statistics().played, 0u);

    EXPECT_EQ(Audio(folder.Path(), nullptr).LastError(), "Audio output is unavailable");

    std::filesystem::remove(folder.SoundPath() / "index.qgn");
    // The inner try checks the message and then rethrows, so EXPECT_THROW still checks the
    // exception type.
    EXPECT_THROW(
        {
            try {
                Audio missing(folder.Path(), std::make_unique<RecordingAudioOutput>());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Missing original sound index");
                throw;
            }
        },
        std::runtime_error);

    // A record with only a name and a sample is rejected, and the message names the record.
    test::SoundFolder bad("P1 tone\n");
    try {
        Audio audioBad(bad.Path(), std::make_unique<RecordingAudioOutput>());
        ADD_FAILURE() << "a short record was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid original sound index record: P1");
    }
}

}  // namespace
}  // namespace quarrix::client
