#pragma once
// The client's command line and config files.
//
// ParseOptions fills two records: CommandLineOptions, everything the offline
// viewer needs, and its GameOptions block, everything a game run (multiplayer or
// replay) needs. Arguments are matched whole and in order against the option
// table; later options overwrite earlier ones, lists append. "--config FILE"
// splices the options of FILE in its place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "net/connection_settings.h"
#include "scene/camera.h"

namespace quarrix::client {

struct ObstaclePlacement {
    std::string shape;
    float x = 0, y = 0, z = 0;
    float roll = 0, pitch = 0, yaw = 0;  // radians
};

struct PointLight {
    float x = 0, y = 0, z = 0;
    float intensity = 0;
    float inner_radius = 10.0f;
    float outer_radius = 120.0f;
};

struct GameOptions {
    std::filesystem::path data_dir;
    std::filesystem::path screenshot_path;
    std::filesystem::path report_path;
    std::filesystem::path trace_path;
    std::filesystem::path session_script_path;
    std::filesystem::path profile_path;
    std::filesystem::path replay_path;
    std::filesystem::path user_dir;
    std::filesystem::path keymaps_dir;
    std::string renderer = "d3d11";
    std::string launcher_token;  // launcher sign-in token (a secret)
    net::ConnectionSettings connect;
    std::filesystem::path mods_dir;
    std::filesystem::path mods_config;
    std::filesystem::path mods_log;
    std::string session_mod;
    int relay_port = 0;
    std::uint8_t no_mods = 0;
    int width = 960;
    int height = 720;
    int frames = 0;
    int duration_ms = 0;
    int frame_ms = 0;
    int camera_mode = 0;
    int team = 0;
    int spawn_unit = 0;
    int profile_delay_ms = 5000;
    int profile_seconds = 15;
    std::uint8_t hidden = 0;
    std::uint8_t warp = 0;
    std::uint8_t auto_connect = 0;
    std::uint8_t spawn_set = 0;
    std::uint8_t vsync = 1;
    std::uint8_t legacy_present = 0;
    std::uint8_t adaptive_camouflage = 1;
    int fullscreen = -1;  // -1 not given, 0 windowed, 1 full screen
    std::uint8_t server_from_connect_ini = 0;
};

struct CommandLineOptions {
    std::filesystem::path data_dir;
    std::filesystem::path screenshot_path;
    std::filesystem::path report_path;
    std::filesystem::path trace_path;
    std::filesystem::path input_script_path;
    std::string map = "melee";
    std::string shape = "tank_1";
    int width = 960;
    int height = 720;
    int frames = 0;  // 0: no limit
    std::uint32_t seed = 1;
    std::uint8_t hidden = 0;
    std::uint8_t warp = 0;
    std::uint8_t help = 0;
    std::uint8_t vehicle_set = 0;
    std::uint8_t camera_set = 0;
    std::uint8_t look_at_set = 0;
    std::uint8_t matrix_set = 0;
    std::uint8_t focal_set = 0;
    std::uint8_t center_set = 0;
    std::uint8_t static_scene = 0;
    std::uint8_t camouflage_preview = 0;
    std::uint8_t multiplayer = 1;
    GameOptions game;
    int step_ms = 0;  // 0: real time
    int camera_mode = 0;
    std::vector<ObstaclePlacement> obstacles;
    std::vector<bool> ground_obstacle;  // one per obstacle
    int shadows = 0;
    std::uint8_t skybox = 0;
    std::uint8_t terrain_shading = 1;
    std::vector<PointLight> lights;
    float vehicle_position[3] = {0, 0, 0};
    float vehicle_euler[3] = {0, 0, 0};  // roll, pitch, yaw, radians
    float camera_position[3] = {0, 0, 0};
    float look_at[3] = {0, 0, 0};
    Camera camera;
};

// Parses the arguments (program name excluded) into options. Throws
// std::runtime_error, std::invalid_argument or std::out_of_range at the first
// bad argument, with the option's name in the message.
void ParseOptions(CommandLineOptions& options, const std::vector<std::string>& arguments);

// The help text, 30 lines each ended by a line feed.
const std::string& HelpText();

// A path from an option's UTF-8 text (the platform's conversion; it throws on
// text that does not convert).
std::filesystem::path PathFromUtf8(const std::string& text);

// Reads a config file's lines into the argument list they stand for.
// Throws "Recursive config is unsupported" for a "config" line and for a
// "--config" item anywhere on a line. Nothing read is left in freed memory.
std::vector<std::string> ConfigFileArguments(std::istream& file);

}  // namespace quarrix::client
