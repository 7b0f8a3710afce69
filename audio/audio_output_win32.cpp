// The sound output on XAudio2 2.9, loaded at run time from the system folder.
// Every source voice feeds the one stereo mastering voice; XAudio2 mixes on its
// own thread and reads the submitted buffers until their voice is destroyed.
#include "audio/audio_output.h"

// clang-format off
#include "base/windows_win32.h"
#include <xaudio2.h>
// clang-format on

namespace quarrix::client {
namespace {

using CreateWithVersionInfoFn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR, DWORD);
using CreateFn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);

// Passed as the version argument of XAudio2CreateWithVersionInfo; the older XAudio2Create entry
// point takes no such argument.
constexpr DWORD kNtddiWindows10Release = 0x0A000012;
constexpr auto kDefaultProcessor = static_cast<XAUDIO2_PROCESSOR>(1);  // the first processor
constexpr UINT32 kMasteringChannels = 2;
constexpr UINT32 kMasteringRate = 48000;
// The highest speed ratio each source voice is created to allow, so it bounds what
// SetFrequencyRatio can later give it.
constexpr float kMaxFrequencyRatio = 4.0f;

// Looked up once a load succeeds and kept for the life of the process: the
// library is never unloaded, since voices may outlive any one output's users.
struct XAudio2Library {
    HMODULE module = nullptr;
    CreateWithVersionInfoFn createWithVersionInfo = nullptr;
    CreateFn create = nullptr;
};

HRESULT LastErrorResult() {
    return HRESULT_FROM_WIN32(GetLastError());
}

// Loads the library only while no module is held, so later outputs reuse it.
// XAudio2CreateWithVersionInfo is preferred, and XAudio2Create is looked up only when that export
// is absent.
HRESULT LoadXAudio2(XAudio2Library& library) {
    if (library.module == nullptr) {
        HMODULE module = LoadLibraryExW(L"xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // The library stays empty on failure, so the next output construction tries the load
        // again.
        if (module == nullptr) return LastErrorResult();
        library.module = module;
        library.createWithVersionInfo = reinterpret_cast<CreateWithVersionInfoFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "XAudio2CreateWithVersionInfo")));
        if (library.createWithVersionInfo == nullptr) {
            library.create =
                reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(module, "XAudio2Create")));
        }
    }
    // When neither export was found, the module stays loaded but every call reports failure.
    if (library.createWithVersionInfo == nullptr && library.create == nullptr) return LastErrorResult();
    return S_OK;
}

class Voice final : public AudioVoice {
public:
    Voice(IXAudio2SourceVoice* source, IXAudio2MasteringVoice* master, std::uint32_t channels)
        : source_(source), master_(master), channels_(channels) {}
    // Destroying the source voice ends playback; XAudio2 then stops reading the submitted buffer,
    // which is what lets the caller free it afterwards.
    ~Voice() override { source_->DestroyVoice(); }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    bool Submit(std::span<const std::int16_t> samples, bool loop) override {
        XAUDIO2_BUFFER buffer{};
        // The one buffer is marked as the end of the stream, so a non-looping voice drops to zero
        // queued buffers once it has played out, which IsPlaying relies on.
        buffer.Flags = XAUDIO2_END_OF_STREAM;
        // Counted in bytes, not values: for example, 1000 stereo frames are 2000 values, which is
        // 4000 bytes.
        buffer.AudioBytes = static_cast<UINT32>(samples.size_bytes());
        buffer.pAudioData = reinterpret_cast<const BYTE*>(samples.data());
        buffer.LoopCount = loop ? XAUDIO2_LOOP_INFINITE : 0;
        return SUCCEEDED(source_->SubmitSourceBuffer(&buffer, nullptr));
    }
    void Stop() override { source_->Stop(0, XAUDIO2_COMMIT_NOW); }
    void Flush() override { source_->FlushSourceBuffers(); }
    bool Start() override { return SUCCEEDED(source_->Start(0, XAUDIO2_COMMIT_NOW)); }
    bool IsPlaying() override {
        XAUDIO2_VOICE_STATE state{};
        // The sample count is not needed and is skipped; only BuffersQueued is read, so a stopped
        // voice that still holds its buffer counts as playing.
        source_->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
        return state.BuffersQueued > 0;
    }
    void SetVolumeAndPan(float volume, float left, float right) override {
        source_->SetVolume(volume, XAUDIO2_COMMIT_NOW);
        // For mono, only the first two entries are read, sending the source to left and right; for
        // stereo, left=0.8 and right=0.5 give {0.8,0,0,0.5}, so each side scales only its own
        // output.
        const std::array<float, 4> matrix = StereoOutputMatrix(channels_, left, right);
        source_->SetOutputMatrix(master_, channels_, kMasteringChannels, matrix.data(), XAUDIO2_COMMIT_NOW);
    }
    float FrequencyRatio() override {
        float ratio = 1.0f;
        source_->GetFrequencyRatio(&ratio);
        return ratio;
    }
    void SetFrequencyRatio(float ratio) override { source_->SetFrequencyRatio(ratio, XAUDIO2_COMMIT_NOW); }
    float Volume() override {
        float volume = 0.0f;
        source_->GetVolume(&volume);
        return volume;
    }

private:
    IXAudio2SourceVoice* source_;
    // The Voice does not release the mastering voice, so every Voice must be destroyed before the
    // Output that created it.
    IXAudio2MasteringVoice* master_;  // owned by the output
    std::uint32_t channels_;
};

class Output final : public AudioOutput {
public:
    Output() {
        // Shared by every Output and never freed; each construction retries the load until one
        // succeeds.
        static XAudio2Library library;
        HRESULT result = LoadXAudio2(library);
        if (SUCCEEDED(result)) {
            result = library.createWithVersionInfo != nullptr
                         ? library.createWithVersionInfo(&engine_, 0, kDefaultProcessor, kNtddiWindows10Release)
                         : library.create(&engine_, 0, kDefaultProcessor);
        }
        if (SUCCEEDED(result)) {
            // One stereo 48000 Hz mastering voice on the default device, in the game-effects
            // category; every source voice sends to it.
            result = engine_->CreateMasteringVoice(&master_, kMasteringChannels, kMasteringRate, 0, nullptr, nullptr,
                                                   AudioCategory_GameEffects);
        }
        // Any failed step releases a created engine and leaves both pointers null, so IsAvailable
        // reports false and CreateVoice returns null.
        if (FAILED(result)) {
            if (engine_ != nullptr) engine_->Release();
            engine_ = nullptr;
            master_ = nullptr;
        }
    }
    ~Output() override {
        // The mastering voice is destroyed before the engine that owns it is released.
        if (master_ != nullptr) master_->DestroyVoice();
        if (engine_ != nullptr) engine_->Release();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool IsAvailable() override { return engine_ != nullptr; }

    std::unique_ptr<AudioVoice> CreateVoice(std::uint32_t sampleRate, std::uint32_t channels) override {
        if (engine_ == nullptr) return nullptr;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(channels);
        format.nSamplesPerSec = sampleRate;
        format.wBitsPerSample = 16;
        // Bytes per frame, for example 4 for stereo; 22050 Hz stereo then gives 88200 bytes per
        // second.
        format.nBlockAlign = static_cast<WORD>(channels * 2);
        format.nAvgBytesPerSec = sampleRate * channels * 2;
        format.cbSize = 0;
        IXAudio2SourceVoice* source = nullptr;
        if (FAILED(engine_->CreateSourceVoice(&source, &format, 0, kMaxFrequencyRatio, nullptr, nullptr, nullptr))) {
            return nullptr;
        }
        return std::make_unique<Voice>(source, master_, channels);
    }

private:
    IXAudio2* engine_ = nullptr;
    IXAudio2MasteringVoice* master_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> CreateAudioOutput() {
    return std::make_unique<Output>();
}

}  // namespace quarrix::client
