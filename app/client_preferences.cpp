/*
 * Reads and writes the player's preference file as "key value" lines. Load feeds each line to
 * ApplyLine, which checks or clamps the value and stores it in settings, in a public field or in
 * the master volume. Serialize writes every value back in a fixed order under the classic locale.
 * savedText_ holds the text as of the last load or save, so SaveIfChanged writes only when
 * Serialize differs from it. Save merges into the file through the storage's Update. ToSettings
 * and ApplySettings copy between the stored fields and one ClientSettings value.
 */
#include "app/client_preferences.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/platform.h"

namespace quarrix::client {
namespace {

// The value as a 32-bit integer when it is one exactly.
std::optional<int> WholeNumber(float value) {
    // The negated test also rejects NaN. 2147483648 is excluded, because casting it to int would
    // overflow.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::nullopt;
    const int whole = static_cast<int>(value);
    // The round trip rejects fractions: 3.0 gives 3, while 2.5 truncates to 2 and then fails.
    if (static_cast<float>(whole) != value) return std::nullopt;
    return whole;
}

std::optional<int> WholeNumberIn(float value, int low, int high) {
    const std::optional<int> whole = WholeNumber(value);
    if (!whole || *whole < low || *whole > high) return std::nullopt;
    return whole;
}

bool IsOneOf(float value, std::initializer_list<int> choices) {
    // Exact float equality, so 4.0 matches 4 and 4.5 matches nothing.
    return std::any_of(choices.begin(), choices.end(),
                       [value](int choice) { return value == static_cast<float>(choice); });
}

// Exactly 0 or 1.
void SetSwitch(bool& target, float value) {
    // Any other value, such as 0.5, leaves the target unchanged.
    if (value == 0.0f || value == 1.0f) target = value != 0.0f;
}

void SetChoice(int& target, float value, std::initializer_list<int> choices) {
    if (IsOneOf(value, choices)) target = static_cast<int>(value);
}

void SetWhole(int& target, float value, int low, int high) {
    if (const std::optional<int> whole = WholeNumberIn(value, low, high)) target = *whole;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A trailing newline adds no empty last line, and "a\n\nb" gives "a", "" and "b". Any '\r'
    // stays inside the line.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> FirstWord(std::string_view line) {
    std::istringstream in{std::string(line)};
    in.imbue(std::locale::classic());
    std::string word;
    // Blank or whitespace-only lines have no first word.
    if (!(in >> word)) return std::nullopt;
    return word;
}

}  // namespace

ClientPreferences::ClientPreferences(MasterVolumeControl volume, std::filesystem::path path, bool vsyncFlag,
                                     TextStorage& storage)
    : vsync(vsyncFlag), volume_(std::move(volume)), path_(std::move(path)), storage_(storage) {
    Load();
    // The saved text comes from Serialize, not from the file's text. Missing keys or different
    // formatting therefore do not trigger a save until a value actually changes.
    savedText_ = Serialize();
    // After the saved text: a run with vsync off on the command line stores
    // vsync 0 at its first save.
    if (!vsyncFlag) vsync = false;
}

void ClientPreferences::Load() {
    // A missing file reads as empty text and keeps the defaults.
    const std::string text = storage_.Read(path_).value_or(std::string());
    // These flags span the whole file. A newer key seen earlier then blocks its legacy key read
    // later.
    bool textureFilteringSeen = false;
    bool bezelBrightnessSeen = false;
    for (std::string_view line : SplitLines(text)) {
        ApplyLine(std::string(line), textureFilteringSeen, bezelBrightnessSeen);
    }
    // A size with only one dimension set is cleared in both, so width 1920 with height 0 becomes 0
    // by 0.
    if (settings.display.width == 0 || settings.display.height == 0) {
        settings.display.width = 0;
        settings.display.height = 0;
    }
}

void ClientPreferences::ApplyLine(const std::string& line, bool& textureFilteringSeen, bool& bezelBrightnessSeen) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string key;
    if (!(in >> key)) return;
    // The device name is read quoted, before the numeric parse, so names with spaces load whole.
    if (key == "display_device") {
        std::string name;
        if (in >> std::quoted(name)) settings.display.display_name = std::move(name);
        return;
    }
    float v = 0.0f;
    // Lines without a finite number after the key are skipped, such as "hud on" or "sensitivity
    // nan".
    if (!(in >> v) || !std::isfinite(v)) return;

    ClientSettings& s = settings;
    // Any nonzero value turns a flag on, so "hud 2" enables the HUD.
    const bool on = v != 0.0f;
    if (key == "volume") {
        volume_.set(v);
    } else if (key == "sensitivity") {
        sensitivity = std::clamp(v, 0.1f, 4.0f);
    } else if (key == "vsync") {
        vsync = on;
    } else if (key == "hud") {
        hud = on;
    } else if (key == "radar_ranges") {
        radar_ranges = on;
    } else if (key == "auto_level") {
        auto_level = on;
    } else if (key == "mouse_invert") {
        mouse_invert = on;
    } else if (key == "joystick_enabled") {
        joystick_enabled = on;
    } else if (key == "joystick_invert") {
        joystick_invert = on;
    } else if (key == "joystick_sensitivity_x") {
        joystick_sensitivity_x = std::clamp(v, 0.0f, 2.0f);
    } else if (key == "joystick_sensitivity_y") {
        joystick_sensitivity_y = std::clamp(v, 0.0f, 2.0f);
    } else if (key == "mouse_x") {
        s.mouse_x = std::clamp(v, 0.0f, 2.0f);
    } else if (key == "mouse_y") {
        s.mouse_y = std::clamp(v, 0.0f, 2.0f);
    } else if (key == "mouse_control") {
        s.mouse_control = on;
    } else if (key == "brightness") {
        s.brightness = std::clamp(v, 0.0f, 2.0f);
    } else if (key == "visibility") {
        s.visibility = std::clamp(v, 0.0f, 1.0f);
    } else if (key == "bandwidth") {
        // Truncated, then clamped: 2.7 gives 2 and -1 gives 0.
        s.bandwidth = static_cast<int>(std::clamp(std::trunc(v), 0.0f, 4.0f));
    } else if (key == "improved_models") {
        s.improved_models = on;
    } else if (key == "compass") {
        SetSwitch(s.compass, v);
    } else if (key == "texture_filtering") {
        // texture_filtering counts as seen only when its value is valid.
        if (const std::optional<int> whole = WholeNumberIn(v, 0, 2)) {
            s.texture_filtering = *whole;
            textureFilteringSeen = true;
        }
    } else if (key == "render_resolution") {
        // Value 1 is accepted but stored as 0; only 2 survives as itself.
        if (const std::optional<int> whole = WholeNumberIn(v, 0, 2)) s.render_resolution = *whole == 2 ? 2 : 0;
    } else if (key == "static_lighting") {
        SetSwitch(s.static_lighting, v);
    } else if (key == "palette_shading") {
        SetSwitch(s.palette_shading, v);
    } else if (key == "dynamic_lighting") {
        SetSwitch(s.dynamic_lighting, v);
    } else if (key == "anisotropy") {
        SetChoice(s.anisotropy, v, {0, 1, 2, 4, 8, 16});
    } else if (key == "terrain_shading") {
        SetSwitch(s.terrain_shading, v);
    } else if (key == "legacy_present") {
        SetSwitch(s.legacy_present, v);
    } else if (key == "dynamic_sky") {
        SetSwitch(s.dynamic_sky, v);
    } else if (key == "sky_night") {
        SetSwitch(s.sky_night, v);
    } else if (key == "sky_galaxy") {
        SetSwitch(s.sky_galaxy, v);
    } else if (key == "model_lod") {
        SetChoice(s.model_lod, v, {0, 1, 2});
    } else if (key == "aspect_ratio") {
        SetWhole(s.aspect_ratio, v, 0, 2);
    } else if (key == "lobby_bezel_brightness") {
        // Out-of-range values are ignored here, not clamped.
        if (v >= 0.0f && v <= 1.0f) {
            s.lobby_bezel_brightness = v;
            bezelBrightnessSeen = true;
        }
    } else if (key == "frame_rate_limit") {
        SetChoice(s.frame_rate_limit, v, {0, 60, 120, 144, 240});
    } else if (key == "terrain_seam_blending") {
        SetSwitch(s.terrain_seam_blending, v);
    } else if (key == "shadows") {
        // Fractions truncate, so 2.9 becomes 2.
        if (v >= 0.0f && v < 4.0f) s.shadows = static_cast<int>(v);
    } else if (key == "skybox") {
        s.skybox = on;
    } else if (key == "display_mode") {
        SetWhole(s.display.mode, v, 0, 2);
    } else if (key == "fullscreen_width") {
        SetWhole(s.display.width, v, 640, 16384);
    } else if (key == "fullscreen_height") {
        SetWhole(s.display.height, v, 480, 16384);
    } else if (key == "smooth_textures") {
        // Older files: only when no texture_filtering line came first.
        if (!textureFilteringSeen) s.texture_filtering = on ? 2 : 0;
    } else if (key == "lobby_bezel") {
        // Legacy lobby_bezel 1 becomes brightness 0.5. A lobby_bezel_brightness line later in the
        // file still overrides it.
        if (!bezelBrightnessSeen && (v == 0.0f || v == 1.0f)) s.lobby_bezel_brightness = on ? 0.5f : 0.0f;
    }
}

std::string ClientPreferences::Serialize() const {
    std::ostringstream out;
    // Writing under the classic locale matches the classic-locale reading, so decimals always use
    // '.'.
    out.imbue(std::locale::classic());
    const ClientSettings& s = settings;
    const auto line = [&out](const char* key, const auto& value) { out << key << ' ' << value << '\n'; };
    const auto flag = [&line](const char* key, bool value) { line(key, value ? 1 : 0); };
    line("volume", volume_.get());
    line("sensitivity", sensitivity);
    flag("vsync", vsync);
    flag("hud", hud);
    flag("radar_ranges", radar_ranges);
    flag("auto_level", auto_level);
    flag("mouse_invert", mouse_invert);
    flag("joystick_enabled", joystick_enabled);
    flag("joystick_invert", joystick_invert);
    line("joystick_sensitivity_x", joystick_sensitivity_x);
    line("joystick_sensitivity_y", joystick_sensitivity_y);
    line("mouse_x", s.mouse_x);
    line("mouse_y", s.mouse_y);
    flag("mouse_control", s.mouse_control);
    line("brightness", s.brightness);
    line("visibility", s.visibility);
    line("bandwidth", s.bandwidth);
    flag("improved_models", s.improved_models);
    flag("compass", s.compass);
    line("texture_filtering", s.texture_filtering);
    line("render_resolution", s.render_resolution);
    flag("static_lighting", s.static_lighting);
    flag("palette_shading", s.palette_shading);
    flag("dynamic_lighting", s.dynamic_lighting);
    line("anisotropy", s.anisotropy);
    flag("terrain_shading", s.terrain_shading);
    flag("legacy_present", s.legacy_present);
    flag("dynamic_sky", s.dynamic_sky);
    flag("sky_night", s.sky_night);
    flag("sky_galaxy", s.sky_galaxy);
    line("model_lod", s.model_lod);
    // graphics_version is always written as 1; ApplyLine has no branch for it.
    line("graphics_version", 1);
    line("aspect_ratio", s.aspect_ratio);
    line("lobby_bezel_brightness", s.lobby_bezel_brightness);
    line("frame_rate_limit", s.frame_rate_limit);
    flag("terrain_seam_blending", s.terrain_seam_blending);
    line("shadows", s.shadows);
    flag("skybox", s.skybox);
    line("display_mode", s.display.mode);
    // std::quoted adds quotes and escapes, which the quoted read in ApplyLine undoes.
    line("display_device", std::quoted(s.display.display_name));
    line("fullscreen_width", s.display.width);
    line("fullscreen_height", s.display.height);
    // A failed stream throws rather than returning partial text.
    if (!out) throw std::runtime_error("Cannot save client settings to " + PathToUtf8(path_));
    return std::move(out).str();
}

void ClientPreferences::Save() {
    const std::string newText = Serialize();
    const std::map<std::string, std::string> saved = ParsePreferenceLines(savedText_);
    const std::map<std::string, std::string> changed = ParsePreferenceLines(newText);

    // Update hands the lambda the file's current text, and the returned text becomes the file.
    storage_.Update(path_, [&saved, &changed](const std::string& current) {
        const std::map<std::string, std::string> onDisk = ParsePreferenceLines(current);
        std::map<std::string, std::string> toWrite = changed;
        for (const auto& [key, line] : changed) {
            // Unchanged here since the last load or save, and in the file:
            // the file's line (perhaps another process's) stays.
            const auto before = saved.find(key);
            // A key is rewritten only if it changed since the last load or save, or if it is
            // missing from the file.
            if (before != saved.end() && before->second == line && onDisk.count(key) != 0) toWrite.erase(key);
        }
        std::string merged;
        // Lines whose key is rewritten are removed from their place. All others, including unknown
        // keys and blank lines, stay in order with a newline each. The rewritten lines follow,
        // sorted by key in map order.
        for (std::string_view line : SplitLines(current)) {
            const std::optional<std::string> key = FirstWord(line);
            if (key && toWrite.count(*key) != 0) continue;
            merged.append(line).push_back('\n');
        }
        for (const auto& [key, line] : toWrite) merged.append(line).push_back('\n');
        return merged;
    });
    // Reached only after Update succeeds, so a throw keeps the old saved text and the next check
    // tries again.
    savedText_ = newText;
}

void ClientPreferences::SaveIfChanged() {
    // Serializes on every call, so callers throttle it.
    if (Serialize() != savedText_) Save();
}

ClientSettings ClientPreferences::ToSettings() const {
    ClientSettings copy = settings;
    // Values held outside settings are copied in, and the volume is read from the audio engine.
    copy.vsync = vsync;
    copy.auto_level = auto_level;
    copy.mouse_invert = mouse_invert;
    copy.joystick_enabled = joystick_enabled;
    copy.joystick_invert = joystick_invert;
    copy.joystick_sensitivity_x = joystick_sensitivity_x;
    copy.joystick_sensitivity_y = joystick_sensitivity_y;
    copy.volume = volume_.get();
    return copy;
}

void ClientPreferences::ApplySettings(const ClientSettings& applied) {
    // The reverse of ToSettings: the separately held fields and the engine volume take the applied
    // values.
    settings = applied;
    vsync = applied.vsync;
    auto_level = applied.auto_level;
    mouse_invert = applied.mouse_invert;
    joystick_enabled = applied.joystick_enabled;
    joystick_invert = applied.joystick_invert;
    joystick_sensitivity_x = applied.joystick_sensitivity_x;
    joystick_sensitivity_y = applied.joystick_sensitivity_y;
    volume_.set(applied.volume);
}

std::map<std::string, std::string> ParsePreferenceLines(std::string_view text) {
    std::map<std::string, std::string> lines;
    for (std::string_view line : SplitLines(text)) {
        // Lines without a first word are left out, and a later duplicate key replaces the earlier
        // line.
        if (std::optional<std::string> key = FirstWord(line)) lines[std::move(*key)] = std::string(line);
    }
    return lines;
}

std::string AspectRatioName(int aspectRatio) {
    switch (aspectRatio) {
        case 1:
            return "16:9";
        case 2:
            return "16:10";
        default:
            return "4:3 (Classic)";
    }
}

std::string TextureFilterName(int textureFiltering) {
    switch (textureFiltering) {
        case 1:
            return "Classic";
        case 2:
            return "Smooth";
        default:
            return "Sharp";
    }
}

std::string ShadowQualityName(int shadows) {
    switch (shadows) {
        case 1:
            return "Simple";
        case 2:
            return "Standard";
        case 3:
            return "Full";
        default:
            return "Off";
    }
}

RenderSize VirtualResolution(int width, int height, int renderResolution, int aspectRatio) {
    // At render_resolution 2 the height is fixed at 480 and the width follows the aspect ratio:
    // 854 is 480 × 16/9 rounded up from 853.3, 768 is 480 × 1.6 and 640 is 480 × 4/3.
    if (renderResolution != 2) return {width, height};
    switch (aspectRatio) {
        case 1:
            return {854, 480};
        case 2:
            return {768, 480};
        default:
            return {640, 480};
    }
}

Camera ScaleCameraToViewport(const Camera& camera, int width, int height) {
    Camera scaled = camera;
    const double scale = static_cast<double>(height) / 480.0;
    scaled.focal = camera.focal * scale;
    scaled.center_y = camera.center_y * scale;
    // At 1920 by 1080 the scale is 2.25, so a centre x of 330 maps to 10 × 2.25 + 960 = 982.5.
    scaled.center_x = (camera.center_x - 320.0) * scale + static_cast<double>(width) / 2.0;
    return scaled;
}

}  // namespace quarrix::client
