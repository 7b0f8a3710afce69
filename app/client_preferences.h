#pragma once
// The player's graphics, display, input and sound preferences, kept in
// "client-preferences.txt" in the player folder: one "key value" line each.
//
// Saving merges into the file as it is on disk at that moment, under the
// storage's lock: lines with keys this client does not know survive in place,
// and a preference this process did not change keeps whatever another client
// process wrote meanwhile. Changed preferences move to the end of the file,
// sorted by key. Game thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/text_storage.h"
#include "display/display_setting.h"
#include "scene/camera.h"
#include "ui/client_settings.h"

namespace quarrix::client {

// The audio engine's master volume, which the preferences store and restore.
struct MasterVolumeControl {
    std::function<float()> get;
    std::function<void(float)> set;  // clamps to 0..1
};

class ClientPreferences {
public:
    // Sets the defaults and loads the file; the text it would write now becomes
    // the saved text. A false vsync flag (command line) then forces vsync off.
    ClientPreferences(MasterVolumeControl volume, std::filesystem::path path, bool vsyncFlag, TextStorage& storage);

    // Applies the file's lines; no file leaves the values as they are.
    // Malformed, unknown and out-of-range lines are ignored.
    void Load();
    // The 42-line file text of the current values.
    std::string Serialize() const;
    // Merges the current values into the file under the storage's lock. Throws
    // what TextStorage::Update throws; the saved text then stays.
    void Save();
    void SaveIfChanged();

    ClientSettings ToSettings() const;
    void ApplySettings(const ClientSettings& settings);

    const std::filesystem::path& Path() const { return path_; }
    const std::string& SavedText() const { return savedText_; }

    ClientSettings settings;
    bool vsync;
    bool hud = true;
    bool radar_ranges = false;
    bool auto_level = true;
    bool mouse_invert = false;
    bool joystick_enabled = false;
    bool joystick_invert = false;
    float sensitivity = 1.0f;
    float joystick_sensitivity_x = 0.7f;
    float joystick_sensitivity_y = 0.7f;

private:
    void ApplyLine(const std::string& line, bool& textureFilteringSeen, bool& bezelBrightnessSeen);

    MasterVolumeControl volume_;
    std::filesystem::path path_;
    TextStorage& storage_;
    std::string savedText_;
};

// Key to whole line, for the lines of a preferences text that have a first
// word; a later line with the same key replaces the earlier one.
std::map<std::string, std::string> ParsePreferenceLines(std::string_view text);

// The names the program shows; other values give the name of 0.
std::string AspectRatioName(int aspectRatio);
std::string TextureFilterName(int textureFiltering);
std::string ShadowQualityName(int shadows);

struct RenderSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const RenderSize&, const RenderSize&) = default;
};

// The window's own size, unless render_resolution is 2: then 854x480 (aspect
// 1), 768x480 (aspect 2) or 640x480.
RenderSize VirtualResolution(int width, int height, int renderResolution, int aspectRatio);

// A camera laid out for the 640x480 interface screen, scaled onto a viewport:
// focal length and vertical centre times height / 480, the horizontal centre
// kept at the same offset from the viewport's middle.
Camera ScaleCameraToViewport(const Camera& camera, int width, int height);

}  // namespace quarrix::client
