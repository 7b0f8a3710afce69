// The preferences file is player-edited text: loading it, writing it back and
// merging a save into it must end in preferences or a storage exception, never
// worse, and a save keeps every line that has no key the client writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/client_preferences.h"

namespace {

class OneFile final : public quarrix::client::TextStorage {
public:
    explicit OneFile(std::string text) : text_(std::move(text)) {}
    std::optional<std::string> Read(const std::filesystem::path&) override { return text_; }
    void Update(const std::filesystem::path& path, const Transform& transform) override {
        Write(path, transform(text_));
    }
    void Write(const std::filesystem::path&, const std::string& text) override { text_ = text; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client;
    const std::string text(reinterpret_cast<const char*>(data), size);
    OneFile storage(text);
    float volume = 0.8f;
    MasterVolumeControl control{[&volume] { return volume; },
                                [&volume](float v) { volume = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }};
    ClientPreferences preferences(control, "client-preferences.txt", true, storage);
    preferences.hud = !preferences.hud;
    preferences.Save();

    // Lines whose key the client does not write survive the save.
    const auto before = ParsePreferenceLines(text);
    const auto after = ParsePreferenceLines(storage.Text());
    const auto written = ParsePreferenceLines(preferences.Serialize());
    for (const auto& [key, line] : before) {
        if (written.count(key) == 0 && after.count(key) == 0) std::abort();
    }
    return 0;
}
