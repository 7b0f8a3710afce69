/*
 * Tests ClientPreferences against an in-memory TextStorage and a fake master volume, and once
 * against the real storage on disk. Preferences are a text file of "key value" lines; loading
 * keeps only valid values and leaves defaults otherwise. Saving goes through TextStorage::Update,
 * whose transform rewrites the file's current text instead of replacing it, so foreign lines and
 * another client's changes survive. SaveIfChanged compares against the last saved text and calls
 * Update only when they differ. The name, virtual resolution and camera scaling helpers are
 * checked at the end.
 */
#include "app/client_preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// Serialization with every setting at its default, in Serialize's own order; the written file
// sorts its keys instead, as the first test shows.
const char* const kDefaultText =
    "volume 0.8\nsensitivity 1\nvsync 1\nhud 1\nradar_ranges 0\nauto_level 1\nmouse_invert 0\n"
    "joystick_enabled 0\njoystick_invert 0\njoystick_sensitivity_x 0.7\njoystick_sensitivity_y 0.7\n"
    "mouse_x 0.178\nmouse_y 0.188\nmouse_control 1\nbrightness 0.9\nvisibility 1\nbandwidth 1\n"
    "improved_models 0\ncompass 0\ntexture_filtering 0\nrender_resolution 0\nstatic_lighting 1\n"
    "palette_shading 1\ndynamic_lighting 1\nanisotropy 0\nterrain_shading 1\nlegacy_present 0\ndynamic_sky 0\n"
    "sky_night 0\nsky_galaxy 0\nmodel_lod 1\ngraphics_version 1\naspect_ratio 0\nlobby_bezel_brightness 0.5\n"
    "frame_rate_limit 0\nterrain_seam_blending 1\nshadows 2\nskybox 1\ndisplay_mode 0\ndisplay_device \"\"\n"
    "fullscreen_width 0\nfullscreen_height 0\n";

// The audio engine's master volume: clamped to 0..1, 0.8 at start.
struct FakeVolume {
    float value = 0.8f;
    MasterVolumeControl Control() {
        // The lambdas capture this, so the FakeVolume must outlive any ClientPreferences built
        // from its Control.
        return {[this] { return value; }, [this](float v) { value = std::clamp(v, 0.0f, 1.0f); }};
    }
};

// Keeps files in memory and counts the updates.
class MemoryStorage final : public TextStorage {
public:
    std::optional<std::string> Read(const std::filesystem::path& path) override {
        const auto file = files.find(path.string());
        if (file == files.end()) return std::nullopt;
        return file->second;
    }
    // Counts every call, failed or not; when failing it throws before writing, so the stored text
    // stays as it was.
    void Update(const std::filesystem::path& path, const Transform& transform) override {
        ++updates;
        if (failUpdates) throw std::runtime_error("Settings are being saved elsewhere. Please retry.");
        // A missing file gives the transform an empty text.
        Write(path, transform(Read(path).value_or("")));
    }
    void Write(const std::filesystem::path& path, const std::string& text) override { files[path.string()] = text; }

    std::map<std::string, std::string> files;
    int updates = 0;
    bool failUpdates = false;
};

// Collects the key of each line ParsePreferenceLines finds, so the size counts parsed lines,
// including keys no setting uses and the "#" of a comment line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const auto& [key, line] : ParsePreferenceLines(text)) lines.push_back(key);
    return lines;
}

class Preferences : public testing::Test {
protected:
    // Each call overwrites prefs.txt before constructing, so a case sees only its own text; the
    // caller resets the shared volume.
    ClientPreferences Make(std::string fileText, bool vsyncFlag = true) {
        storage.files["prefs.txt"] = std::move(fileText);
        return ClientPreferences(volume.Control(), "prefs.txt", vsyncFlag, storage);
    }

    FakeVolume volume;
    MemoryStorage storage;
};

TEST_F(Preferences, MissingFileGivesDefaultsAndWritesNothingUntilAChange) {
    // Built without Make, so prefs.txt does not exist in storage.
    ClientPreferences preferences(volume.Control(), "prefs.txt", true, storage);
    EXPECT_EQ(preferences.Serialize(), kDefaultText);
    EXPECT_EQ(preferences.SavedText(), kDefaultText);
    preferences.SaveIfChanged();
    // The defaults count as the saved text, so with nothing changed there is no Update.
    EXPECT_EQ(storage.updates, 0);

    preferences.settings.brightness = 1.25f;
    preferences.SaveIfChanged();
    const std::string written = storage.files.at("prefs.txt");
    std::vector<std::string> keys;
    // Splits the written text at each newline and takes the word before the first space; this
    // relies on the text ending in a newline.
    for (std::string_view rest = written; !rest.empty(); rest.remove_prefix(rest.find('\n') + 1)) {
        keys.emplace_back(rest.substr(0, rest.find(' ')));
    }
    // The same 42 keys as kDefaultText, now in sorted order.
    ASSERT_EQ(keys.size(), 42u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), "anisotropy");
    EXPECT_EQ(keys.back(), "vsync");
    EXPECT_NE(written.find("brightness 1.25\n"), std::string::npos);
    // Nothing changed since the last save, so updates stays at 1.
    preferences.SaveIfChanged();
    EXPECT_EQ(storage.updates, 1);
}

TEST_F(Preferences, LoadAcceptsOnlyValidValues) {
    struct Case {
        const char* text;
        std::function<bool(const ClientPreferences&)> holds;
    };
    // Each case loads one text and checks one field. Booleans accept only 0 or 1, so vsync -3 and
    // compass 2 keep their defaults. shadows truncates 3.9 to 3 but rejects 4 and -0.5. bandwidth
    // clamps to 0..4, so 9 and 1e30 give 4. anisotropy, frame_rate_limit, render_resolution and
    // aspect_ratio take only certain values. Floats clamp; for example sensitivity clamps to
    // 0.1..4, and volume 3 reaches the control, which clamps it to 1. nan, inf and overflowing
    // numbers keep the default.
    const Case cases[] = {
        {"vsync -3", [](const auto& p) { return p.vsync; }},
        {"vsync 0", [](const auto& p) { return !p.vsync; }},
        {"compass 2", [](const auto& p) { return !p.settings.compass; }},
        {"compass 1", [](const auto& p) { return p.settings.compass; }},
        {"shadows 3.9", [](const auto& p) { return p.settings.shadows == 3; }},
        {"shadows 4", [](const auto& p) { return p.settings.shadows == 2; }},
        {"shadows -0.5", [](const auto& p) { return p.settings.shadows == 2; }},
        {"bandwidth 9", [](const auto& p) { return p.settings.bandwidth == 4; }},
        {"bandwidth -2", [](const auto& p) { return p.settings.bandwidth == 0; }},
        {"bandwidth 2.7", [](const auto& p) { return p.settings.bandwidth == 2; }},
        {"bandwidth 1e30", [](const auto& p) { return p.settings.bandwidth == 4; }},
        {"anisotropy 3", [](const auto& p) { return p.settings.anisotropy == 0; }},
        {"anisotropy 16", [](const auto& p) { return p.settings.anisotropy == 16; }},
        {"frame_rate_limit 75", [](const auto& p) { return p.settings.frame_rate_limit == 0; }},
        {"frame_rate_limit 144", [](const auto& p) { return p.settings.frame_rate_limit == 144; }},
        {"render_resolution 1", [](const auto& p) { return p.settings.render_resolution == 0; }},
        {"render_resolution 2", [](const auto& p) { return p.settings.render_resolution == 2; }},
        {"texture_filtering 1.5", [](const auto& p) { return p.settings.texture_filtering == 0; }},
        {"aspect_ratio 2", [](const auto& p) { return p.settings.aspect_ratio == 2; }},
        {"aspect_ratio 3", [](const auto& p) { return p.settings.aspect_ratio == 0; }},
        {"sensitivity 9", [](const auto& p) { return p.sensitivity == 4.0f; }},
        {"sensitivity 0", [](const auto& p) { return p.sensitivity == 0.1f; }},
        {"mouse_x 5", [](const auto& p) { return p.settings.mouse_x == 2.0f; }},
        {"visibility 1.5", [](const auto& p) { return p.settings.visibility == 1.0f; }},
        {"joystick_sensitivity_y -1", [](const auto& p) { return p.joystick_sensitivity_y == 0.0f; }},
        {"volume 3", [](const auto& p) { return p.ToSettings().volume == 1.0f; }},
        {"brightness nan", [](const auto& p) { return p.settings.brightness == 0.9f; }},
        {"brightness inf", [](const auto& p) { return p.settings.brightness == 0.9f; }},
        {"brightness 1e999", [](const auto& p) { return p.settings.brightness == 0.9f; }},
        {"brightness 1.5 trailing words", [](const auto& p) { return p.settings.brightness == 1.5f; }},
        {"brightness", [](const auto& p) { return p.settings.brightness == 0.9f; }},
        {"Brightness 1.5", [](const auto& p) { return p.settings.brightness == 0.9f; }},
        {"   hud 0\r", [](const auto& p) { return !p.hud; }},
        {"hud 0\nhud 1\nhud x", [](const auto& p) { return p.hud; }},
        {"texture_filtering 1\nsmooth_textures 1", [](const auto& p) { return p.settings.texture_filtering == 1; }},
        {"smooth_textures 1", [](const auto& p) { return p.settings.texture_filtering == 2; }},
        {"texture_filtering 7\nsmooth_textures 0.5", [](const auto& p) { return p.settings.texture_filtering == 2; }},
        {"lobby_bezel 1", [](const auto& p) { return p.settings.lobby_bezel_brightness == 0.5f; }},
        {"lobby_bezel 0", [](const auto& p) { return p.settings.lobby_bezel_brightness == 0.0f; }},
        {"lobby_bezel_brightness 0.25\nlobby_bezel 0",
         [](const auto& p) { return p.settings.lobby_bezel_brightness == 0.25f; }},
        {"lobby_bezel_brightness 1.5", [](const auto& p) { return p.settings.lobby_bezel_brightness == 0.5f; }},
        {"fullscreen_width 1920", [](const auto& p) { return p.settings.display.width == 0; }},
        {"fullscreen_width 1920\nfullscreen_height 1080",
         [](const auto& p) { return p.settings.display.width == 1920 && p.settings.display.height == 1080; }},
        {"fullscreen_width 639\nfullscreen_height 1080", [](const auto& p) { return p.settings.display.height == 0; }},
        {"display_mode 2", [](const auto& p) { return p.settings.display.mode == 2; }},
        {"display_mode 3", [](const auto& p) { return p.settings.display.mode == 0; }},
        {"display_device \"Dell U2412M (2)\"",
         [](const auto& p) { return p.settings.display.display_name == "Dell U2412M (2)"; }},
        {"display_device \\\\.\\DISPLAY2",
         [](const auto& p) { return p.settings.display.display_name == "\\\\.\\DISPLAY2"; }},
        {"display_device", [](const auto& p) { return p.settings.display.display_name.empty(); }},
        {"graphics_version 7", [](const auto& p) { return p.Serialize() == kDefaultText; }},
    };
    // The later cases show the line rules: text after the value and leading spaces or a trailing
    // CR are ignored, keys are case-sensitive, and the last valid line wins. The old keys
    // smooth_textures and lobby_bezel count only when the current key is missing or invalid.
    // fullscreen_width and fullscreen_height apply only as a valid pair. graphics_version is not
    // kept from the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every Make shares the fixture's volume, which an earlier case may have changed (volume 3
        // sets it to 1), so it is reset first.
        volume.value = 0.8f;
        EXPECT_TRUE(c.holds(Make(c.text)));
    }
}

TEST_F(Preferences, DisplayNameRoundTripsQuoted) {
    // Inner quotes are escaped with backslashes in the file; loading removes the escapes and
    // saving puts them back.
    ClientPreferences preferences = Make("display_device \"My \\\"Big\\\" Screen\"\n");
    EXPECT_EQ(preferences.settings.display.display_name, "My \"Big\" Screen");
    EXPECT_NE(preferences.Serialize().find("display_device \"My \\\"Big\\\" Screen\"\n"), std::string::npos);
}

TEST_F(Preferences, VsyncFlagOfTheCommandLineIsSavedAtTheFirstSave) {
    // The command-line flag false overrides vsync 1 from the file, and the first SaveIfChanged
    // writes it although nothing changed after construction.
    ClientPreferences preferences = Make("vsync 1\n", false);
    EXPECT_FALSE(preferences.vsync);
    preferences.SaveIfChanged();
    EXPECT_NE(storage.files.at("prefs.txt").find("vsync 0\n"), std::string::npos);
}

TEST_F(Preferences, SaveKeepsForeignLinesInPlaceAndMovesChangesToTheEnd) {
    ClientPreferences preferences = Make("# my settings\nhud 1\nfavourite_colour green\n\nbrightness 0.5\n");
    preferences.hud = false;
    preferences.Save();
    const std::string text = storage.files.at("prefs.txt");
    // Every other written key is missing from the file, so it is added too.
    ASSERT_EQ(text.rfind("# my settings\nfavourite_colour green\n\nbrightness 0.5\n", 0), 0u) << text;
    // A second "\nbrightness" would mean the unchanged line had been moved or duplicated.
    EXPECT_EQ(text.find("\nbrightness", text.find("\nbrightness") + 1), std::string::npos)
        << "unchanged brightness stays in place";
    EXPECT_NE(text.find("hud 0\n"), std::string::npos);
    EXPECT_EQ(text.find("hud 1"), std::string::npos);

    // A second change moves only that line.
    preferences.settings.compass = true;
    preferences.Save();
    const std::string again = storage.files.at("prefs.txt");
    // "compass 1\n" is 10 characters, so the changed line is now the file's last.
    EXPECT_EQ(again.substr(again.size() - 10), "compass 1\n");
    EXPECT_EQ(Lines(again).size(), 44u);  // 42 keys, the comment's "#" and favourite_colour
}

TEST_F(Preferences, FailedSaveKeepsTheSavedTextAndRetries) {
    // An empty stored file, so every setting loads at its default.
    ClientPreferences preferences = Make("");
    preferences.settings.brightness = 1.5f;
    storage.failUpdates = true;
    EXPECT_THROW(preferences.Save(), std::runtime_error);
    // SavedText still holds the defaults after the throw, so the change still counts as unsaved.
    EXPECT_EQ(preferences.SavedText(), kDefaultText);
    EXPECT_EQ(storage.files.at("prefs.txt"), "");
    storage.failUpdates = false;
    // The retry writes because SaveIfChanged compares with SavedText, which the failed save left
    // alone.
    preferences.SaveIfChanged();
    EXPECT_NE(storage.files.at("prefs.txt").find("brightness 1.5\n"), std::string::npos);
}

TEST_F(Preferences, SettingsCopyRoundTrip) {
    ClientPreferences preferences = Make("vsync 0\nauto_level 0\njoystick_sensitivity_x 1.5\nvolume 0.25\n");
    // ToSettings gathers the fields kept on ClientPreferences itself and reads the volume from the
    // control.
    ClientSettings settings = preferences.ToSettings();
    EXPECT_FALSE(settings.vsync);
    EXPECT_FALSE(settings.auto_level);
    EXPECT_EQ(settings.joystick_sensitivity_x, 1.5f);
    EXPECT_EQ(settings.volume, 0.25f);

    settings.vsync = true;
    settings.mouse_invert = true;
    settings.joystick_enabled = true;
    settings.joystick_invert = true;
    settings.joystick_sensitivity_y = 0.2f;
    settings.volume = 0.5f;
    settings.shadows = 3;
    settings.game_level = 2;
    // ApplySettings spreads the copy back over those fields and sets the volume through the
    // control, where ToSettings reads it again.
    preferences.ApplySettings(settings);
    EXPECT_TRUE(preferences.vsync);
    EXPECT_TRUE(preferences.mouse_invert);
    EXPECT_TRUE(preferences.joystick_enabled);
    EXPECT_TRUE(preferences.joystick_invert);
    EXPECT_EQ(preferences.joystick_sensitivity_y, 0.2f);
    EXPECT_EQ(volume.value, 0.5f);
    EXPECT_EQ(preferences.settings.shadows, 3);
    EXPECT_EQ(preferences.settings.game_level, 2);
    EXPECT_EQ(preferences.ToSettings().volume, 0.5f);
}

// Two clients in one player folder, on the real storage.
TEST(PreferencesOnDisk, TwoClientsKeepEachOthersChanges) {
    test::TempDir folder;
    const std::filesystem::path path = folder / "client-preferences.txt";
    // CRLF line ends; after a save the same lines are expected with LF ends.
    test::WriteFile(path, "# hand-written\r\nbrightness 0.5\r\nfuture_option 7\r\n");
    FakeVolume volumeA, volumeB;
    ClientPreferences a(volumeA.Control(), path, true, TextStorage::Instance());
    // Both load the same text before either saves, so b never sees a's brightness change.
    ClientPreferences b(volumeB.Control(), path, true, TextStorage::Instance());

    a.settings.brightness = 1.5f;
    a.Save();
    b.hud = false;
    // b's Update transforms the text a wrote, so a's brightness survives although b never loaded
    // it.
    b.Save();
    const std::string text = test::ReadFile(path);
    // The comment and the unknown key stay first, now with LF ends, and the old brightness 0.5
    // line is gone from that prefix.
    EXPECT_EQ(text.rfind("# hand-written\nfuture_option 7\n", 0), 0u) << text;
    EXPECT_NE(text.find("brightness 1.5\n"), std::string::npos);
    EXPECT_NE(text.find("hud 0\n"), std::string::npos);

    // A save that cannot write its temporary file leaves the file whole.
    std::filesystem::create_directory(folder / "client-preferences.txt.tmp");
    a.settings.compass = true;
    try {
        a.SaveIfChanged();
        FAIL();
    } catch (const std::runtime_error& error) {
        // The storage reports this fixed message rather than the system error.
        EXPECT_STREQ(error.what(), "Cannot save client preferences");
    }
    EXPECT_EQ(test::ReadFile(path), text);
    std::filesystem::remove(folder / "client-preferences.txt.tmp");
    // With the folder gone the retry succeeds, and b's hud 0 is still there because Update merges
    // into the current file.
    a.SaveIfChanged();
    EXPECT_NE(test::ReadFile(path).find("compass 1\n"), std::string::npos);
    EXPECT_NE(test::ReadFile(path).find("hud 0\n"), std::string::npos);
}

TEST(PreferenceHelpers, NamesAndSizes) {
    // Values outside the ranges loading accepts fall back: aspect 7 gives 4:3 (Classic), filter -1
    // gives Sharp and shadow 4 gives Off.
    EXPECT_EQ(AspectRatioName(1), "16:9");
    EXPECT_EQ(AspectRatioName(2), "16:10");
    EXPECT_EQ(AspectRatioName(7), "4:3 (Classic)");
    EXPECT_EQ(TextureFilterName(1), "Classic");
    EXPECT_EQ(TextureFilterName(2), "Smooth");
    EXPECT_EQ(TextureFilterName(-1), "Sharp");
    EXPECT_EQ(ShadowQualityName(1), "Simple");
    EXPECT_EQ(ShadowQualityName(3), "Full");
    EXPECT_EQ(ShadowQualityName(4), "Off");

    // With a third argument of 2 the height becomes 480 and the fourth picks the width: 1 gives
    // 854 (480×16/9 is 853.3), 2 gives 768 and 0 gives 640; a third argument of 0 keeps the screen
    // size.
    EXPECT_EQ(VirtualResolution(1920, 1080, 2, 1), (RenderSize{854, 480}));
    EXPECT_EQ(VirtualResolution(1920, 1080, 2, 2), (RenderSize{768, 480}));
    EXPECT_EQ(VirtualResolution(1920, 1080, 2, 0), (RenderSize{640, 480}));
    EXPECT_EQ(VirtualResolution(1920, 1080, 0, 1), (RenderSize{1920, 1080}));

    Camera camera;
    camera.right = {1, 2, 3, 4};
    camera.far_plane = 500.0f;
    // In both cases shown the focal length equals the viewport height and the center is its
    // middle, while the other fields are copied: 1280×960 gives focal 960 and center (640, 480).
    const Camera scaled = ScaleCameraToViewport(camera, 1280, 960);
    EXPECT_EQ(scaled.focal, 960.0);
    EXPECT_EQ(scaled.center_x, 640.0);
    EXPECT_EQ(scaled.center_y, 480.0);
    EXPECT_EQ(scaled.right, camera.right);
    EXPECT_EQ(scaled.far_plane, 500.0f);
    const Camera wide = ScaleCameraToViewport(camera, 1920, 480);
    EXPECT_EQ(wide.center_x, 960.0);
    EXPECT_EQ(wide.focal, 480.0);
}

}  // namespace
}  // namespace quarrix::client
