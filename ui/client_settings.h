#pragma once
// The run-time settings record: what the game menu edits and the player's
// preferences store (app/client_preferences.h). It sits here, below the game
// frame, so that the menu can edit it.

#include "display/display_setting.h"

namespace quarrix::client {

// A plain copy of the preference values that the in-game menu edits. The menu's
// own values (not stored in the file) sit beside them; the "menu copy" fields
// mirror values whose authoritative copy is a ClientPreferences member or the
// audio engine.
struct ClientSettings {
    int game_level = 0;   // menu: a slider 0..3, shown in thirds
    int game_switch = 1;  // menu: "On" / "Off"
    int bandwidth = 1;
    bool game_confirm = true;   // menu: "Yes" / "No"
    bool auto_level = true;     // menu copy
    int texture_filtering = 0;  // 0 "Sharp", 1 "Classic", 2 "Smooth"
    bool static_lighting = true;
    bool palette_shading = true;
    bool dynamic_lighting = true;
    bool terrain_shading = true;
    bool legacy_present = false;
    int shadows = 2;  // 0 "Off", 1 "Simple", 2 "Standard", 3 "Full"
    bool skybox = true;
    bool improved_models = false;
    bool compass = false;
    bool dynamic_sky = false;
    bool sky_night = false;
    bool sky_galaxy = false;
    int model_lod = 1;
    int anisotropy = 0;
    int render_resolution = 0;  // 2: the fixed virtual resolution; 0: the window's size
    int aspect_ratio = 0;       // 0 "4:3 (Classic)", 1 "16:9", 2 "16:10"
    float lobby_bezel_brightness = 0.5f;
    bool vsync = true;  // menu copy
    bool terrain_seam_blending = true;
    int frame_rate_limit = 0;
    DisplaySetting display;
    float brightness = 0.9f;
    float visibility = 1.0f;
    float volume = 0.84f;              // menu copy of the audio engine's master volume
    float sound_second_volume = 1.0f;  // menu: a second volume slider
    float sound_vad_level = 0.84f;     // menu: level slider, 0 shown as "NO VAD"
    float sound_ava_level = 0.0f;      // menu: level slider, 0 shown as "NO AVA"
    int sound_switch = 0;              // menu: "On" / "Off"
    int speaker_layout = 2;            // menu: "Mono", "Stereo", "Headphones", "Quad", ..., "Surround"
    int sound_hidden_value = 0;        // menu: not shown
    int sound_override = 1;            // menu: the "Override" choice 0..3
    bool sound_debug = false;          // menu: "Debug", "Enabled" / "Disabled"
    bool mouse_control = true;
    bool mouse_invert = false;      // menu copy
    bool joystick_enabled = false;  // menu copy
    bool joystick_invert = false;   // menu copy
    float mouse_x = 0.178f;
    float mouse_y = 0.188f;
    float joystick_sensitivity_x = 0.7f;  // menu copy
    float joystick_sensitivity_y = 0.7f;  // menu copy
};

}  // namespace quarrix::client
