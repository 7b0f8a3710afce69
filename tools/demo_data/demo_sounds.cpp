/*
 * Synthesises seven short sound samples with integer arithmetic only. It writes them into the file
 * set together with a text index that maps sound names to sample stems and playback settings. Each
 * sample function fills a DemoSample with interleaved 16-bit PCM built from oscillators, hashed
 * noise and linear or decaying envelopes, and Clip bounds every value. AddDemoSounds writes the
 * index and then one Ogg Vorbis file per sample, so the stems named in the index text must match
 * the stems given in the DemoSample constructors.
 */
#include "tools/demo_data/demo_sounds.h"

#include <algorithm>

#include "tools/demo_data/ogg_vorbis_writer.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {
namespace {

// Default sample rate; for example, 882 frames at this rate last 40 ms.
constexpr std::uint32_t kRate = 22050;

// A phase accumulator in 2^-32 turns; SinQ14 takes 2^-16 turns.
class Oscillator {
public:
    // The step is frequency × 2^32 / rate turns per frame. For 1800 Hz at 22050 Hz that is about
    // 0.0816 of a turn.
    Oscillator(std::uint32_t frequencyHz, std::uint32_t rate)
        : step_(static_cast<std::uint32_t>((static_cast<std::uint64_t>(frequencyHz) << 32) / rate)) {}
    int Next() {  // -16384..16384
        // The top 16 bits of the phase are the 0..65535 turn that SinQ14 takes.
        const int value = SinQ14(static_cast<int>(phase_ >> 16));
        // Unsigned overflow wraps the phase past a whole turn, so no modulo is needed.
        phase_ += step_;
        return value;
    }
    // Keeps phase_, so a frequency change mid-sample causes no jump in the wave.
    void SetFrequency(std::uint32_t frequencyHz, std::uint32_t rate) {
        step_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(frequencyHz) << 32) / rate);
    }

private:
    std::uint32_t phase_ = 0;
    std::uint32_t step_;
};

std::int16_t Clip(long long value) {
    // The range is symmetric: -32768 is never produced.
    return static_cast<std::int16_t>(std::clamp<long long>(value, -32767, 32767));
}

// White noise in -16384..16383.
int Noise(std::uint32_t i, std::uint32_t seed) {
    // The low 15 bits of the hash give 0..32767, so the same frame index and seed always give the
    // same value.
    return static_cast<int>(Hash(i, 0, seed) & 0x7FFF) - 16384;
}

// Linear fade from 1 to 0 over `frames`, in Q8.
int Fade(std::uint32_t i, std::uint32_t frames) {
    // The result goes from 256 at i = 0 down to just above 0; for example, i = 441 of 882 gives
    // 128. The frames argument must not be zero.
    return static_cast<int>(256 - 256ull * i / frames);
}

DemoSample Click() {
    DemoSample s{"click", kRate, 1, {}};
    Oscillator tone(1800, kRate);
    const std::uint32_t frames = 882;  // 40 ms
    // The factor 3/2 times a full fade gives a starting peak of about 24576.
    for (std::uint32_t i = 0; i < frames; ++i) s.pcm.push_back(Clip(tone.Next() * 3LL * Fade(i, frames) / 256 / 2));
    return s;
}

DemoSample Gun() {
    DemoSample s{"gun", kRate, 1, {}};
    const std::uint32_t frames = 3308;  // 150 ms
    int envelope = 1 << 15;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The envelope starts at 2^15, which is a gain of 2 over the 2^14 divisor, so the first
        // frames reach the clip limits.
        s.pcm.push_back(Clip(static_cast<long long>(Noise(i, 11)) * envelope / (1 << 14)));
        envelope -= envelope / 300;  // about 18 dB per 100 ms
    }
    return s;
}

DemoSample Explosion() {
    DemoSample s{"explosion", kRate, 1, {}};
    const std::uint32_t frames = 15435;  // 700 ms
    long long low = 0;                   // one-pole low pass of the noise, Q0
    Oscillator rumble(55, kRate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Moves the running value an eighth of the way towards each new noise value, which smooths
        // off the high frequencies.
        low += (Noise(i, 23) - low) / 8;
        // The filtered noise is tripled, and the 55 Hz rumble is added at half amplitude (±8192).
        const long long body = low * 3 + rumble.Next() / 2;
        s.pcm.push_back(Clip(body * Fade(i, frames) / 256));
    }
    return s;
}

// A loop: 63 whole periods of 126 Hz, so the end joins the start.
DemoSample Engine() {
    DemoSample s{"engine", kRate, 1, {}};
    Oscillator fundamental(126, kRate);
    Oscillator second(252, kRate);
    Oscillator fifth(378, kRate);
    // 11025 frames are half a second at 22050 Hz.
    for (std::uint32_t i = 0; i < 11025; ++i) {
        // The weights 6/8, 3/8 and 1/8 sum to 10/8, so the peak stays near 20480, inside the clip
        // range.
        const long long v = fundamental.Next() * 6LL / 8 + second.Next() * 3LL / 8 + fifth.Next() / 8;
        s.pcm.push_back(Clip(v));
    }
    return s;
}

// A loop at 11,025 Hz: 220.5 Hz has a period of exactly 50 frames.
DemoSample ZoomHum() {
    const std::uint32_t rate = 11025;
    DemoSample s{"zoom_hum", rate, 1, {}};
    // One second at this rate.
    for (std::uint32_t i = 0; i < rate; ++i) {
        // The turn is taken directly from i % 50, so every 50 frames repeat exactly; for example,
        // i = 25 gives a half turn, 32768.
        const int turn = static_cast<int>((i % 50) * 65536 / 50);
        // The fundamental at half amplitude plus its third harmonic at an eighth.
        s.pcm.push_back(Clip(SinQ14(turn) / 2 + SinQ14(turn * 3) / 8));
    }
    return s;
}

DemoSample ZoomGear() {
    DemoSample s{"zoom_gear", kRate, 1, {}};
    Oscillator tone(400, kRate);
    const std::uint32_t frames = 2646;  // 120 ms, rising from 400 to 1,200 Hz
    for (std::uint32_t i = 0; i < frames; ++i) {
        // For example, i = 1323 gives 400 + 800·1323/2646 = 800 Hz.
        tone.SetFrequency(400 + 800 * i / frames, kRate);
        s.pcm.push_back(Clip(tone.Next() * 1LL * Fade(i, frames) / 256));
    }
    return s;
}

// Stereo at 44,100 Hz: 880 Hz on the left, 660 Hz on the right, in turns of 75 ms.
DemoSample Alarm() {
    const std::uint32_t rate = 44100;
    DemoSample s{"alarm", rate, 2, {}};
    Oscillator left(880, rate);
    Oscillator right(660, rate);
    // 13230 frames are 300 ms at 44100 Hz.
    for (std::uint32_t i = 0; i < 13230; ++i) {  // 300 ms
        // The turn flips every 3307 frames (about 75 ms), starting with the left side.
        const bool leftTurn = (i / 3307) % 2 == 0;
        const int l = left.Next();
        const int r = right.Next();
        // Each frame pushes the left value and then the right one, giving interleaved stereo. The
        // side whose turn it is not plays at one eighth.
        s.pcm.push_back(Clip(leftTurn ? l : l / 8));
        s.pcm.push_back(Clip(leftTurn ? r / 8 : r));
    }
    return s;
}

}  // namespace

std::vector<DemoSample> DemoSoundSamples() {
    // The samples are encoded and written in this order.
    return {Click(), Gun(), Explosion(), Engine(), ZoomHum(), ZoomGear(), Alarm()};
}

std::string DemoSoundIndex() {
    // Each entry line gives the name and the sample stem, then the fields listed in the header
    // line. Blank lines and lines starting with '#' separate or describe the groups.
    return "# Demo sound index\n"
           "# name sample volume max_instances pitch_variance min_distance max_distance priority flag\n"
           "CLICK_MINOR click 0.6 2 0 0 0 5 0\n"
           "CLICK_MAJOR click 0.8 2 0 0 0 5 0\n"
           "CLICK_ERR click 0.8 2 0.3 0 0 5 0\n"
           "KEY_PRESS click 0.5 2 0 0 0 5 0\n"
           "SELECT_ITEM_UP click 0.5 2 0.1 0 0 5 0\n"
           "SELECT_ITEM_DOWN click 0.5 2 0.1 0 0 5 0\n"
           "SELECT_MENU click 0.7 2 0 0 0 5 0\n"
           "SELECT_SUBMENU click 0.6 2 0 0 0 5 0\n"
           "\n"
           "GUN_FIRE gun 0.9 8 0.1 20 600 2 0\n"
           "SCOUT_GUN_FIRE gun 0.8 8 0.15 20 600 2 0\n"
           "BULLET_HIT gun 0.6 6 0.2 10 300 1 0\n"
           "UNIT_EXPLOSION explosion 1 6 0.1 50 1500 4 0\n"
           "TANK_EXPLOSION explosion 1 4 0.05 60 1800 4 0\n"
           "MISSILE_EXPLOSION explosion 0.9 6 0.2 40 1200 3 0\n"
           "GENERIC_EXPLOSION explosion 0.8 6 0.2 40 1200 2 0\n"
           "\n"
           "TANK engine 0.7 -1 0 30 400 3 0\n"
           "SCOUT engine 0.6 -1 0.1 25 350 3 0\n"
           "TANK_INTERNAL engine 0.5 1 0 0 0 6 0\n"
           "ZOOM_AMBIENT zoom_hum 0.4 1 0 0 0 6 0\n"
           "ZOOMIN_HEAD zoom_gear 0.5 1 0 0 0 6 0\n"
           "ZOOMIN_TAIL zoom_gear 0.4 1 0 0 0 6 0\n"
           "ZOOMOUT_HEAD zoom_gear 0.5 1 0 0 0 6 0\n"
           "ZOOMOUT_TAIL zoom_gear 0.4 1 0 0 0 6 0\n"
           "HEALTH_WARNING alarm 0.8 1 0 0 0 8 1\n";
}

void AddDemoSounds(FileSet& files) {
    const std::string index = DemoSoundIndex();
    // The index is stored as its raw characters, with no terminator.
    files["base_sound/index.qgn"] = Bytes(index.begin(), index.end());
    for (const DemoSample& sample : DemoSoundSamples()) {
        // The encoder receives the interleaved PCM with its channel count and rate.
        files["base_sound/" + sample.stem + ".ogg"] = EncodeOggVorbis(sample.pcm, sample.channels, sample.sample_rate);
    }
}

}  // namespace quarrix::demo_data
