// The XAudio2 output and the engine on it, under Wine's null sound device.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output.h"
#include "demo_data_folder.h"

namespace quarrix::client {
namespace {

// Polls until the condition holds or five seconds pass.
bool WaitFor(const std::function<bool()>& condition) {
    // steady_clock is used so that changes to the system clock cannot shorten or stretch the wait.
    // The condition is tested before each deadline check, so it gets one last test after the final
    // 10 ms sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(AudioOutputWin32, VoicesPlayOutLoopAndFlush) {
    const std::unique_ptr<AudioOutput> output = CreateAudioOutput();
    ASSERT_TRUE(output->IsAvailable());

    // 2205 frames at 22050 Hz last 0.1 s. The constant value 1000 keeps the buffer audible but
    // quiet.
    const std::vector<std::int16_t> tenthOfASecond(2205, 1000);
    const std::unique_ptr<AudioVoice> once = output->CreateVoice(22050, 1);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->FrequencyRatio(), 1.0f);
    EXPECT_FALSE(once->IsPlaying());
    ASSERT_TRUE(once->Submit(tenthOfASecond, false));
    EXPECT_TRUE(once->IsPlaying());  // queued, not started yet
    once->SetVolumeAndPan(0.5f, 1.0f, 0.0f);
    EXPECT_EQ(once->Volume(), 0.5f);
    // A frequency ratio of 2 halves the playing time to about 0.05 s, well inside WaitFor's five
    // seconds.
    once->SetFrequencyRatio(2.0f);
    EXPECT_EQ(once->FrequencyRatio(), 2.0f);
    ASSERT_TRUE(once->Start());
    EXPECT_TRUE(WaitFor([&] { return !once->IsPlaying(); }));

    // 2 x 2205 interleaved values make 2205 stereo frames, which is also 0.1 s at 22050 Hz.
    const std::vector<std::int16_t> stereo(2 * 2205, 1000);
    const std::unique_ptr<AudioVoice> looping = output->CreateVoice(22050, 2);
    ASSERT_NE(looping, nullptr);
    ASSERT_TRUE(looping->Submit(stereo, true));
    looping->SetVolumeAndPan(1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(looping->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // four times its length
    EXPECT_TRUE(looping->IsPlaying());
    // Flush must end even a looping voice: after Stop and Flush, IsPlaying has to turn false
    // within the wait.
    looping->Stop();
    looping->Flush();
    EXPECT_TRUE(WaitFor([&] { return !looping->IsPlaying(); }));
}

TEST(AudioWin32, DemoSoundPlaysToItsEndAndLoopsUntilStopped) {
    Audio audio(test::DemoDataFolder());
    EXPECT_EQ(audio.LastError(), "");
    const Audio::Vector right{1.0f, 0.0f, 0.0f};

    audio.Play("CLICK_MINOR", AudioPosition{}, 1.0f);
    EXPECT_EQ(audio.Statistics().active, 1u);
    // SetListener is called on each poll so that the engine reviews its voices; the active count
    // drops only after the sound has played out.
    EXPECT_TRUE(WaitFor([&] {
        audio.SetListener({}, right, {});
        return audio.Statistics().active == 0;
    }));
    EXPECT_EQ(audio.Statistics().played, 1u);

    // The 1.5 s sleep is longer than the sample, so a count of one afterwards shows it loops.
    // Turning the loop off drops the count at once, with no wait.
    audio.SetLoop(1, "ZOOM_AMBIENT", true, AudioPosition{}, 1.0f);  // a 1 s sample
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    audio.SetListener({}, right, {});
    EXPECT_EQ(audio.Statistics().active, 1u);
    audio.SetLoop(1, "ZOOM_AMBIENT", false, AudioPosition{}, 1.0f);
    EXPECT_EQ(audio.Statistics().active, 0u);
}

}  // namespace
}  // namespace quarrix::client
