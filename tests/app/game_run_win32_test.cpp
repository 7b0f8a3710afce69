// QuarrixClient.exe in a game against the test game server program, hidden,
// on the Direct3D 9Ex renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <thread>

#include "base/json_string.h"
#include "base/protected_text.h"
#include "data/world_assets.h"
#include "game_run_rig.h"
#include "lobby/json.h"
#include "png_pixels.h"
#include "replay_recording.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_match_missions.h"
#include "test_lines.h"
#include "ui/canvas.h"
#include "ui/client_settings.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::test {
namespace {

namespace fs = std::filesystem;

fs::path ClientProgram() {
    return (HelperProgram("app_game_run_tests").parent_path() / QUARRIX_CLIENT_PROGRAM).lexically_normal();
}

// The test game server's match on the demo map, served through the relay
// (the test relay peer beside it) as the client's built-in session provider
// expects, or without it for a client without mods, quiet or with the
// server's options (the traffic of two tanks beside the spawn, combat); its
// ports once it listens.
class MatchServer {
public:
    // `options` go to the server after the match's own.
    explicit MatchServer(const fs::path& folder, bool relay = true, const std::vector<std::string>& options = {})
        : ports_(folder / "ports"), process_(HelperProgram("test_game_server"), Arguments(relay, options)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ReadPorts(relay) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::uint32_t Port() const { return tcp_port_; }
    std::uint32_t RelayPort() const { return relay_port_; }
    std::optional<int> Wait() { return process_.Wait(std::chrono::seconds(60)); }

private:
    std::vector<std::string> Arguments(bool relay, const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = {
            ports_.string(), "--seconds",      "240", "--match-lobby", GameRunDemoData().string(),
            "--relay",       relay ? "1" : "0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    bool ReadPorts(bool relay) {
        std::ifstream in(ports_);
        return static_cast<bool>(in >> tcp_port_ >> udp_port_) && (!relay || static_cast<bool>(in >> relay_port_));
    }

    fs::path ports_;
    BackgroundProcess process_;
    std::uint32_t tcp_port_ = 0;
    std::uint32_t udp_port_ = 0;
    std::uint32_t relay_port_ = 0;
};

ProcessResult RunClient(const fs::path& folder, std::uint32_t port, std::uint32_t relayPort,
                        std::vector<std::string> arguments = {"--team", "1", "--spawn", "0", "--frames", "60"},
                        const std::string& renderer = "d3d9") {
    ProcessOptions options;
    options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
    std::vector<std::string> all = {"--data",
                                    GameRunDemoData().string(),
                                    "--renderer",
                                    renderer,
                                    "--width",
                                    "320",
                                    "--height",
                                    "240",
                                    "--connect",
                                    "127.0.0.1",
                                    "--port",
                                    std::to_string(port),
                                    "--name",
                                    "Tester",
                                    "--hidden",
                                    "--user-dir",
                                    folder.string(),
                                    "--trace",
                                    (folder / "t.jsonl").string()};
    if (relayPort != 0) all.insert(all.end(), {"--relay-port", std::to_string(relayPort)});
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(ClientProgram(), all, options);
}

std::uint64_t TimeOf(const std::string& line) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, std::regex("^\\{\"time\":([0-9]+),"))) << line;
    return std::stoull(match[1]);
}

// The rank of a frame's own line ("event" lines, in the order a frame writes
// them), or 0 for a packet line.
int EventRank(const std::string& line) {
    static const char* const kEvents[] = {"slow_frame", "refuel_rows", "projectile_samples"};
    if (line.find("\"owner\":") != std::string::npos) return 2;
    for (int i = 0; i < 3; ++i) {
        if (line.find(std::string("\"event\":\"") + kEvents[i] + "\"") != std::string::npos) return i == 0 ? 1 : i + 2;
    }
    return 0;
}

TEST(GameRunWindowsTest, TheClientLogsInSpawnsAndEndsAfterItsFramesAgainstTheServerProgram) {
    TempDir folder;
    MatchServer server(folder.Path());
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    ASSERT_NE(server.RelayPort(), 0u) << "the relay did not start";
    const ProcessResult result = RunClient(folder / "player", server.Port(), server.RelayPort());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(server.Wait(), 0) << "the server saw a whole game";
    // The summary goes to standard output, which the log takes over.
    const std::string log = ReadFile(folder / "player" / "client.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("60 frames, 1 spawns, 0 deaths"))) << log;
    // The built-in session provider bound the relay and released readiness.
    const std::string network = ReadFile(folder / "player" / "client-network.log");
    EXPECT_NE(network.find("Relay bound; server tick rate "), std::string::npos) << network;
    EXPECT_NE(network.find("session bootstrap ready"), std::string::npos) << network;

    // Each frame's own lines come in their fixed order at the frame's time;
    // the packets of the next frame are read later (their time is read
    // afresh, so it may pass the frame's).
    const std::vector<std::string> lines = Lines(ReadFile(folder / "player" / "t.jsonl"));
    ASSERT_GT(lines.size(), 100u);
    std::uint64_t frameTime = 0;
    int rank = 0;
    std::size_t packets = 0;
    for (const std::string& line : lines) {
        const std::uint64_t t = TimeOf(line);
        const int r = EventRank(line);
        if (r == 0) {
            ++packets;
            EXPECT_GE(t, frameTime) << line;
            continue;
        }
        EXPECT_GE(t, frameTime) << line;
        if (t == frameTime) {
            EXPECT_GT(r, rank) << line;
        }
        frameTime = t;
        rank = r;
    }
    EXPECT_GT(packets, 10u);
    EXPECT_NE(ReadFile(folder / "player" / "t.jsonl").find("\"opcode\":24,\"spawn\":1}"), std::string::npos);
}

// A frame profile of a run on Direct3D 11: its header, the adapters, a line
// per recorded frame and the end line, each one JSON object.
TEST(GameRunWindowsTest, AProfileOnDirect3D11RecordsTheRunsFrames) {
    TempDir folder;
    MatchServer server(folder.Path());
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    const fs::path profile = folder / "profiles" / "p.jsonl";
    const ProcessResult result = RunClient(
        folder / "player", server.Port(), server.RelayPort(),
        {"--team", "1", "--spawn", "0", "--frames", "5", "--profile", profile.string(), "--profile-delay-ms", "0"},
        "d3d11");
    const std::string log = ReadFile(folder / "player" / "client.log");
    // Once the world arrives, the Direct3D 11 world mesh needs a geometry
    // program, which Wine's HLSL compiler does not build.
    if (result.exit_code != 0 && log.find("TriangleStream") != std::string::npos) {
        GTEST_SKIP() << "this system's HLSL compiler builds no geometry programs";
    }
    ASSERT_EQ(result.exit_code, 0) << result.err << log;
    const std::vector<std::string> lines = Lines(ReadFile(profile));
    ASSERT_GE(lines.size(), 4u);
    std::vector<std::string> events;
    for (const std::string& line : lines) {
        try {
            events.push_back(client::clan::Json::Parse(line).StringMember("event"));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << ": " << line;
        }
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "header");
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(client::clan::Json::Parse(lines.back()).StringMember("reason"), "session_end");
    EXPECT_NE(std::find(events.begin(), events.end(), "adapter"), events.end());
    EXPECT_EQ(client::clan::Json::Parse(lines.front()).Member("settings").StringMember("renderer"), "d3d11");
    // Every recorded frame passes through the phases' zones.
    const auto frame = std::find(events.begin(), events.end(), "frame");
    ASSERT_NE(frame, events.end());
    const client::clan::Json calls =
        client::clan::Json::Parse(lines[static_cast<std::size_t>(frame - events.begin())]).Member("calls");
    for (const char* zone : {"input", "network", "simulation", "overlays"}) {
        EXPECT_GE(calls.Member(zone).number, 1.0) << zone;
    }
}

TEST(GameRunWindowsTest, WithoutAServerTheRunEndsWithTheConnectionsFailureAndExitCodeOne) {
    TempDir folder;
    const ProcessResult result = RunClient(folder / "player", 1, 38010);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::string log = ReadFile(folder / "player" / "client.log");
    EXPECT_NE(log.find("Could not connect to the server (socket 10061)"), std::string::npos) << log;
}

// The mean colour of rows [top, bottom) of an RGBA picture, and how many
// different colours they hold.
struct RegionColors {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    std::size_t distinct = 0;
};
RegionColors Colors(const std::vector<std::uint32_t>& pixels, int width, int top, int bottom) {
    RegionColors colors;
    std::set<std::uint32_t> seen;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
            colors.red += p & 0xFF;
            colors.green += (p >> 8) & 0xFF;
            colors.blue += (p >> 16) & 0xFF;
            seen.insert(p);
        }
    }
    const double count = static_cast<double>(width) * (bottom - top);
    colors.red /= count;
    colors.green /= count;
    colors.blue /= count;
    colors.distinct = seen.size();
    return colors;
}

// Script rows that hold the rows after them back by `frames` frames from
// `timeMs` on: a snapshot row ends its frame's rows, so the next row runs in
// the frame after the one that drew its picture. A row that needs the game to
// have moved on waits for frames as well as for time, so that a client that
// draws a frame a second still has its tank when it drives and holds a key for
// frames, not for a part of one. The pictures go to `picture`, each over the
// one before.
std::string WaitFrames(std::uint64_t timeMs, int frames, const fs::path& picture) {
    std::string rows;
    for (int i = 0; i < frames; ++i) rows += std::to_string(timeMs) + " snapshot " + picture.string() + "\n";
    return rows;
}

// The frames a script waits at its start: for the way into the game and onto
// the team (about eight frames at any frame rate, quick ones in the lobby but
// the one that loads the world), then for its tank (asked for in the frame
// after the spawn row, there two or three frames later).
constexpr int kJoinFrames = 14;
constexpr int kSpawnFrames = 6;

// The longest a scripted run may take: a script's rows wait for frames, which
// take seconds each on a busy machine.
constexpr const char* kScriptedRunMs = "180000";

// The start of a script: team 1 and a tank at the team's pad, each after its
// wait, so that the rows after them have the tank however long the frames
// take. The spawn is asked for once the team is there, so that few of the
// frames waited for draw the world, the slow ones.
std::string JoinAndSpawn(const fs::path& picture) {
    return "0 team 1\n" + WaitFrames(0, kJoinFrames, picture) + "0 spawn auto 0\n" +
           WaitFrames(0, kSpawnFrames, picture);
}

// The run's trace holds the spawn before the first row that begins with
// `row`: the way in was over when the script went on.
void ExpectSpawnBefore(const fs::path& trace, const std::string& row) {
    std::string command = ",\"command\":" + client::JsonString(row);
    command.pop_back();  // a prefix: without the closing quote
    std::optional<std::uint64_t> spawn;
    for (const std::string& line : Lines(ReadFile(trace))) {
        if (!spawn && line.find("\"opcode\":24,") != std::string::npos) spawn = TimeOf(line);
        if (line.find(command) == std::string::npos) continue;
        ASSERT_TRUE(spawn.has_value()) << "no spawn before \"" << row << "\"";
        EXPECT_LE(*spawn, TimeOf(line)) << row;
        return;
    }
    ADD_FAILURE() << "no row \"" << row << "\"";
}

// A session script that joins team 1, spawns a tank at the team's pad,
// drives it forward for three seconds (and two frames at least), takes a
// snapshot, writes the state dump and quits.
std::string DriveScript(const fs::path& player) {
    return JoinAndSpawn(player / "wait.png") + "10000 controls 0 1 0 0.3 0 0 0\n" +
           WaitFrames(10000, 2, player / "wait.png") +
           "13000 controls 0 0 0 0.3 0 0 0\n"
           "13400 snapshot " +
           (player / "shot.png").string() + "\n13500 report " + (player / "dump.json").string() + "\n13600 quit\n";
}
constexpr std::size_t kDriveScriptRows = 9 + kJoinFrames + kSpawnFrames;

std::vector<std::string> ScriptedRun(const fs::path& folder) {
    fs::create_directories(folder / "player");
    MatchServer server(folder);
    EXPECT_NE(server.Port(), 0u) << "the server did not start";
    std::ofstream(folder / "script.txt") << DriveScript(folder / "player");
    const ProcessResult result =
        RunClient(folder / "player", server.Port(), server.RelayPort(),
                  {"--session-script", (folder / "script.txt").string(), "--duration-ms", kScriptedRunMs});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    ExpectSpawnBefore(folder / "player" / "t.jsonl", "controls 0 1 ");
    std::vector<std::string> commands;
    for (const std::string& line : Lines(ReadFile(folder / "player" / "t.jsonl"))) {
        const std::size_t at = line.find(",\"command\":");
        if (at == std::string::npos) continue;
        // The output rows name the run's own folder: compared without it.
        std::string command = line.substr(at);
        for (const char* row : {"\"report ", "\"snapshot "}) {
            const std::size_t start = command.find(row);
            if (start != std::string::npos) command.resize(start + std::strlen(row));
        }
        commands.push_back(command);
    }
    return commands;
}

// The members of a state dump that the script's rows decide (the rest
// follows the clocks of the server and the client), as "name=value" lines.
std::vector<std::string> ScriptedState(const fs::path& dumpPath) {
    const client::clan::Json dump = client::clan::Json::Parse(ReadFile(dumpPath));
    std::vector<std::string> state;
    for (const char* name : {"map", "state", "error", "ui_state", "renderer", "reconnecting"}) {
        const client::clan::Json& value = dump.Member(name);
        const std::string text =
            value.kind == client::clan::Json::kBoolean ? (value.boolean ? "true" : "false") : std::string(value.text);
        state.push_back(std::string(name) + "=" + text);
    }
    for (const char* name : {"team", "camera_mode", "zoom_level", "target", "spawns", "deaths", "connections", "worlds",
                             "health", "docked", "inventory_selection", "bandwidth_tier"}) {
        const client::clan::Json& value = dump.Member(name);
        state.push_back(std::string(name) + "=" +
                        (value.kind == client::clan::Json::kBoolean ? std::to_string(value.boolean)
                                                                    : std::to_string(value.number)));
    }
    return state;
}

// The update tolerance: one position step of the default quantiser table on
// each axis.
const double kUpdateTolerance = std::sqrt(3.0) * 16384.0 / 65534.0;

const client::clan::Json& OwnEntity(const client::clan::Json& dump) {
    const double owner = dump.Member("owner").number;
    for (const client::clan::Json& entity : dump.Member("entities").items) {
        if (entity.Member("id").number == owner) return entity;
    }
    static const client::clan::Json kNone;
    ADD_FAILURE() << "no own vehicle";
    return kNone;
}

TEST(GameRunWindowsTest, ASessionScriptDrivesTheTankWritesTheDumpAndQuitsTheSameWayTwice) {
    TempDir folder;
    const std::vector<std::string> first = ScriptedRun(folder / "first");
    ASSERT_EQ(first.size(), kDriveScriptRows);
    EXPECT_EQ(first.back(), ",\"command\":\"quit\"}");
    EXPECT_EQ(ScriptedRun(folder / "second"), first);
    const std::vector<std::string> state = ScriptedState(folder / "first" / "player" / "dump.json");
    EXPECT_EQ(ScriptedState(folder / "second" / "player" / "dump.json"), state);
    EXPECT_NE(std::find(state.begin(), state.end(), "spawns=1.000000"), state.end());

    // The tank left its spawn point (360, 1320), and not far: three seconds of
    // driving, however fast the frames came.
    const client::clan::Json dump = client::clan::Json::Parse(ReadFile(folder / "first" / "player" / "dump.json"));
    EXPECT_EQ(dump.StringMember("map"), "melee");
    EXPECT_EQ(dump.Member("team").number, 1.0);
    ASSERT_NE(dump.Member("owner").number, 0.0);
    const std::span<const client::clan::Json> position = OwnEntity(dump).Member("position").items;
    ASSERT_EQ(position.size(), 3u);
    const double moved = std::hypot(position[0].number - 360.0, position[1].number - 1320.0);
    EXPECT_GT(moved, 5.0) << position[0].number << " " << position[1].number;
    EXPECT_LT(moved, 400.0) << position[0].number << " " << position[1].number;

    // The snapshot is the game view: the sky's blue above the horizon, the
    // cockpit panel along the bottom quarter, and neither one flat colour.
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = DecodePng(folder / "first" / "player" / "shot.png", width, height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    const RegionColors sky = Colors(pixels, width, 40, 90);
    const RegionColors cockpit = Colors(pixels, width, 185, 240);
    EXPECT_GT(sky.blue, sky.red + 20.0) << sky.red << " " << sky.green << " " << sky.blue;
    EXPECT_GT(sky.distinct, 8u);
    EXPECT_GT(cockpit.distinct, 8u);
    EXPECT_GT(std::abs(cockpit.blue - sky.blue) + std::abs(cockpit.red - sky.red), 40.0);
}

// The red, green and blue of a palette index as the interface's canvases
// show it, at the brightness of the run's pictures (the preference's default).
std::array<double, 3> InterfaceColor(const client::ui::UiResources& resources, std::uint8_t index) {
    client::ui::Canvas canvas(resources.Palette(), 1, 1, false);
    canvas.SetPixel({0, 0}, index);
    ge::renderer::ImageLevel level;
    canvas.ToRgba(level, false);
    const std::uint32_t rgba = level.pixels.at(0);
    const double brightness = client::ClientSettings{}.brightness;
    return {(rgba & 0xFF) * brightness, ((rgba >> 8) & 0xFF) * brightness, ((rgba >> 16) & 0xFF) * brightness};
}

// How many pixels of the picture in [x0, x1) x [y0, y1) have one of the
// colours, give or take the rounding of the brightness.
std::size_t CountColors(const std::vector<std::uint32_t>& pixels, int width,
                        const std::vector<std::array<double, 3>>& colors, int x0, int y0, int x1, int y1) {
    std::size_t count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
            count += std::any_of(colors.begin(), colors.end(), [p](const std::array<double, 3>& c) {
                for (int i = 0; i < 3; ++i) {
                    if (std::abs(static_cast<double>((p >> (8 * i)) & 0xFF) - c[i]) > 1.5) return false;
                }
                return true;
            });
        }
    }
    return count;
}

// The game view as a player sees it with a target: the friendly tank 22 of
// the server's traffic turns on the spot behind the spawn and to its right.
// Targeted from the cockpit, it gets the overlay's pointer on the right of
// the view; seen through a view from beside the own tank that looks at it,
// its brackets stand round the view's centre, where it is. Neither picture
// has the pointer straight up that a view without the game's camera gives.
// "=" shows the debug text; both pictures are opaque.
TEST(GameRunWindowsTest, TheTargetOverlayPointsAtATargetBehindAndBracketsOneInView) {
    TempDir folder;
    const fs::path player = folder / "player";
    fs::create_directories(player);
    MatchServer server(folder.Path(), true, {"--traffic", "1"});
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    // The team's pad, under the spawn and the friend, is level.
    const client::assets::WorldAssets world =
        client::assets::LoadWorldAssets(GameRunDemoData(), "melee", "tank_2", 1, {});
    const float ground = world.land.HeightAt(330.0f, 1290.0f);
    std::ofstream(folder / "script.txt") << JoinAndSpawn(player / "wait.png")
                                         << "10000 target 22\n"
                                            "10000 key = 1\n"
                                            "10000 key = 0\n"
                                            "10500 snapshot "
                                         << (player / "behind.png").string() << "\n10500 view 360 1300 "
                                         << ground + 6.0f << " 330 1290 " << ground + 1.5f << "\n11000 snapshot "
                                         << (player / "seen.png").string() << "\n11000 quit\n";
    const ProcessResult result = RunClient(player, server.Port(), server.RelayPort(),
                                           {"--width", "640", "--height", "480", "--session-script",
                                            (folder / "script.txt").string(), "--duration-ms", kScriptedRunMs});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ExpectSpawnBefore(player / "t.jsonl", "target 22");

    const client::ui::UiResources resources(GameRunDemoData());
    // A friendly target's brackets and pointer: with or without line of sight.
    const std::vector<std::array<double, 3>> bracket = {InterfaceColor(resources, 192), InterfaceColor(resources, 197)};
    const std::vector<std::array<double, 3>> debugText = {InterfaceColor(resources, client::ui::RampColor(6, 1.0))};
    for (const char* name : {"behind.png", "seen.png"}) {
        SCOPED_TRACE(name);
        // Kept beside the test program for a person to look at.
        fs::copy_file(player / name,
                      HelperProgram("app_game_run_tests").parent_path() / ("target_overlay_" + std::string(name)),
                      fs::copy_options::overwrite_existing);
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> pixels = DecodePng(player / name, width, height);
        ASSERT_EQ(width, 640);
        ASSERT_EQ(height, 480);
        EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) != 0xFF; }), 0);
        EXPECT_GE(CountColors(pixels, width, debugText, 30, 30, 130, 40), 5u) << "the debug text's first line";
        EXPECT_EQ(CountColors(pixels, width, bracket, 316, 0, 325, 60), 0u) << "no pointer straight up";
        if (std::string(name) == "behind.png") {
            EXPECT_GE(CountColors(pixels, width, bracket, 440, 0, 640, 360), 20u) << "the pointer on the right";
        } else {
            EXPECT_GE(CountColors(pixels, width, bracket, 256, 116, 385, 245), 16u) << "the brackets at the centre";
        }
    }
}

// "key" rows drive the tank through the game's input mapper, as a player's
// keys would: "w" straight on, then "w" with "e" turning. The server moves
// its tank by the control states the mapper built (the dump's entities are
// where the server's updates put them), and the prediction agrees with it.
TEST(GameRunWindowsTest, KeyRowsDriveTheTankAndThePredictionAgreesWithTheServer) {
    TempDir folder;
    const fs::path player = folder / "player";
    fs::create_directories(player);
    // Without mods the client predicts the tank itself, so each update of the
    // server is held against the prediction.
    MatchServer server(folder.Path(), false);
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    // Each key is held for two frames at least.
    const fs::path wait = player / "wait.png";
    std::ofstream(folder / "script.txt") << JoinAndSpawn(wait) << "8000 key w 1\n"
                                         << WaitFrames(8000, 2, wait) << "10000 report "
                                         << (player / "straight.json").string() << "\n"
                                         << "10000 key e 1\n"
                                         << WaitFrames(10000, 2, wait) << "11000 key w 0\n11000 key e 0\n"
                                         << "11500 report " << (player / "end.json").string() << "\n11500 quit\n";
    const ProcessResult result =
        RunClient(player, server.Port(), 0,
                  {"--no-mods", "--session-script", (folder / "script.txt").string(), "--duration-ms", kScriptedRunMs});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ExpectSpawnBefore(player / "t.jsonl", "key w 1");

    // Straight on along +x from the spawn at (360, 1320), then round.
    const client::clan::Json straight = client::clan::Json::Parse(ReadFile(player / "straight.json"));
    const client::clan::Json end = client::clan::Json::Parse(ReadFile(player / "end.json"));
    ASSERT_EQ(straight.Member("spawns").number, 1.0);
    const std::span<const client::clan::Json> before = OwnEntity(straight).Member("position").items;
    const std::span<const client::clan::Json> after = OwnEntity(end).Member("position").items;
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(before[0].number, 370.0);
    EXPECT_NEAR(before[1].number, 1320.0, 1.0);
    EXPECT_GT(after[0].number, before[0].number);
    EXPECT_GT(std::abs(after[1].number - before[1].number), 1.0) << "the tank turned";

    // The server's updates met the prediction where it had put the tank. The
    // first ones after the spawn may be off (until the server acknowledges a
    // control, the prediction cannot know at which server tick its controls
    // take effect), so the last one, after seconds of driving and turning by
    // the keys, is held to the tolerance.
    const client::clan::Json& prediction = end.Member("prediction");
    EXPECT_GE(prediction.Member("corrections").number, 10.0);
    EXPECT_EQ(prediction.Member("hard_syncs").number, 0.0);
    EXPECT_LE(prediction.Member("last_position_error").number, kUpdateTolerance);
}

// A recording written by the test replay writer plays in the client; the
// session script runs on the replay's clock: at 1.5 s it seeks back to the
// start ("j"), 5 s on ("."), to the next mark at 8 s ("k"), pauses ("p"),
// opens the team panel ("f1"), writes the dump and quits.
TEST(GameRunWindowsTest, ARecordingPlaysAndAScriptSeeksPausesAndQuitsOnItsClock) {
    TempDir folder;
    const fs::path player = folder / "player";
    fs::create_directories(player);
    const fs::path recording = WriteDemoRecording(folder.Path());
    std::string script;
    for (const char* key : {"j", ".", "k", "p", "f1"}) {
        script += std::string("1500 key ") + key + " 1\n1500 key " + key + " 0\n";
    }
    script += "1500 report " + (player / "dump.json").string() + "\n1500 quit\n";
    std::ofstream(folder / "script.txt") << script;
    ProcessOptions options;
    options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
    const ProcessResult result = RunProgram(
        ClientProgram(),
        {"--replay", recording.string(), "--data", GameRunDemoData().string(), "--renderer", "d3d9", "--width", "320",
         "--height", "240", "--hidden", "--user-dir", player.string(), "--trace", (player / "t.jsonl").string(),
         "--session-script", (folder / "script.txt").string(), "--duration-ms", kScriptedRunMs},
        options);
    ASSERT_EQ(result.exit_code, 0) << result.err << ReadFile(player / "client.log");

    const client::clan::Json dump = client::clan::Json::Parse(ReadFile(player / "dump.json"));
    const client::clan::Json& replay = dump.Member("replay");
    EXPECT_EQ(replay.Member("time").number, 8000.0);
    EXPECT_EQ(replay.Member("duration").number, static_cast<double>(kRecordingDurationMs));
    EXPECT_TRUE(replay.Member("paused").boolean);
    EXPECT_EQ(replay.Member("speed").number, 1.0);
    EXPECT_TRUE(replay.Member("teams").boolean);
    EXPECT_EQ(dump.StringMember("map"), "melee");
    // The world as recorded at 8 s: the tanks 80 units along, both kills in.
    bool found = false;
    for (const client::clan::Json& entity : dump.Member("entities").items) {
        if (entity.Member("id").number != 41.0) continue;
        found = true;
        EXPECT_NEAR(entity.Member("position").items[0].number, 440.0, 0.5);
    }
    EXPECT_TRUE(found);
    double kills = 0.0;
    for (const client::clan::Json& entry : dump.Member("players").items) kills += entry.Member("kills").number;
    EXPECT_EQ(kills, 2.0);
    // Every row ran once and left its line.
    std::size_t rows = 0;
    for (const std::string& line : Lines(ReadFile(player / "t.jsonl"))) {
        if (line.find(",\"command\":") != std::string::npos) ++rows;
    }
    EXPECT_EQ(rows, 12u);
}

// The glowing pixels (near white) of a 320 x 240 picture around the middle
// of the view, below the clouds and above the cockpit: where the enemy ahead
// of the spawn stands.
std::size_t GlowingPixels(const std::vector<std::uint32_t>& pixels, int width) {
    std::size_t count = 0;
    for (int y = 70; y < 130; ++y) {
        for (int x = 100; x < 220; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
            if ((p & 0xFF) >= 0xD0 && ((p >> 8) & 0xFF) >= 0xD0 && ((p >> 16) & 0xFF) >= 0xA0) ++count;
        }
    }
    return count;
}

// The glow of the pictures whose sky is blue: those the enemy's hits did not
// tint red (none: no such picture).
std::optional<std::size_t> UntintedGlow(const fs::path& folder, const std::string& name, int pictures) {
    std::optional<std::size_t> glow;
    for (int i = 0; i < pictures; ++i) {
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> pixels =
            DecodePng(folder / (name + std::to_string(i) + ".png"), width, height);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        if (width != 320 || height != 240) return std::nullopt;
        const RegionColors sky = Colors(pixels, width, 40, 60);
        if (sky.blue < sky.red + 30.0) continue;
        glow = std::max(glow.value_or(0), GlowingPixels(pixels, width));
    }
    return glow;
}

// A fight under Wine: the script aims at the enemy tank ahead and fires. The
// pictures taken while the gun is on show the impacts glowing on the enemy
// (or, from two seconds on, its explosion and burning wreck), which the
// pictures before the shots do not; the server's hits then destroy it, and
// the dump counts the shots, the events and the explosion. The enemies hold
// their fire, whose flashes would glow on the pictures before the shots, whose
// hits would tint frames red and which could destroy the tank of a slow run
// before it fires; the pictures are still compared where the sky is blue.
TEST(GameRunWindowsTest, TheTanksShotsShowTheirImpactsOnTheEnemyAheadAndDestroyIt) {
    TempDir folder;
    const fs::path player = folder / "player";
    fs::create_directories(player);
    MatchServer server(folder.Path(), true, {"--combat", "1", "--hold-fire", "1"});
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    // Each snapshot row waits for the picture before it: frames in a row.
    std::string script = JoinAndSpawn(player / "wait.png");
    for (int i = 0; i < 3; ++i)
        script += "9000 snapshot " + (player / ("before" + std::to_string(i) + ".png")).string() + "\n";
    script += "9500 target enemy\n9500 fire 8 1\n";
    for (int i = 0; i < 5; ++i)
        script += "10100 snapshot " + (player / ("fire" + std::to_string(i) + ".png")).string() + "\n";
    script += "15000 fire 8 0\n15000 report " + (player / "dump.json").string() + "\n15100 quit\n";
    std::ofstream(folder / "script.txt") << script;
    const ProcessResult result =
        RunClient(player, server.Port(), server.RelayPort(),
                  {"--session-script", (folder / "script.txt").string(), "--duration-ms", kScriptedRunMs});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ExpectSpawnBefore(player / "t.jsonl", "snapshot " + (player / "before0.png").string());

    const client::clan::Json dump = client::clan::Json::Parse(ReadFile(player / "dump.json"));
    EXPECT_GT(dump.Member("weapon_fires").number, 0.0);
    EXPECT_GE(dump.Member("explosions").number, 1.0);
    EXPECT_GE(dump.Member("effect_events").number, 11.0) << "ten hits and the explosion";

    const std::optional<std::size_t> calm = UntintedGlow(player, "before", 3);
    const std::optional<std::size_t> glowing = UntintedGlow(player, "fire", 5);
    ASSERT_TRUE(calm.has_value()) << "every picture before the shots was tinted";
    ASSERT_TRUE(glowing.has_value()) << "every picture of the shots was tinted";
    EXPECT_GT(*glowing, *calm + 100) << *calm << " " << *glowing;
}

TEST(GameRunWindowsTest, AMalformedScriptRowEndsTheRunBeforeItStartsWithItsLineNumber) {
    TempDir folder;
    std::ofstream(folder / "script.txt") << "0 team 1\n  # not a comment\n";
    const ProcessResult result =
        RunClient(folder / "player", 1, 38010, {"--session-script", (folder / "script.txt").string()});
    EXPECT_EQ(result.exit_code, 1);
    // The fatal error's report reaches the log, which takes the standard streams over.
    const std::string log = ReadFile(folder / "player" / "client.log");
    EXPECT_NE(log.find(client::ProtectedTextString(228) + "2"), std::string::npos) << log << result.err;
}

// The combat match's missions in the client program: before the drive a
// missile of the other team is locked on the tank and its arrow is on the
// cockpit; driven on, the tank picks up the cargo and reaches the load-out
// pad 45 units on, where it docks, the selection opens and "right" loads a
// piercer that the server puts on the tank. The pad docks the tank as it
// arrives (--dock-on-arrival): the script lets go of the drive by time, and a
// client whose frames come a second apart would stop anywhere within a
// second's drive, some 40 units. The enemy tanks hold their fire, which
// would tint pictures and could destroy the tank of a slow run.
TEST(GameRunWindowsTest, InTheCombatMatchAMissileWarnsTheCargoIsCarriedAndThePadLoadsAPiercer) {
    constexpr int kWarnedFrames = 6;
    TempDir folder;
    const fs::path player = folder / "player";
    fs::create_directories(player);
    MatchServer server(folder.Path(), false, {"--combat", "1", "--hold-fire", "1", "--dock-on-arrival", "1"});
    ASSERT_NE(server.Port(), 0u) << "the server did not start";
    const fs::path wait = player / "wait.png";
    const std::string warned = (player / "warned").string();
    const std::string pad = (player / "pad").string();
    // The dump and picture of frames in a row before the drive, some of them
    // while the missile is still far (between two missiles the launcher
    // waits two seconds, after one has closed in for three). The drive takes
    // two frames at least, to be on the pad; the load-out and the server's
    // answer a frame each.
    std::string script = JoinAndSpawn(wait);
    for (int i = 0; i < kWarnedFrames; ++i) {
        const std::string name = warned + std::to_string(i);
        script += "9500 report " + name + ".json\n9500 snapshot " + name + ".png\n";
    }
    script += "10000 controls 0 1 0 0.3 0 0 0\n" + WaitFrames(10000, 2, wait) + "12000 controls 0 0 0 0.3 0 0 0\n" +
              WaitFrames(12000, 1, wait) + "16000 key right 1\n16000 key right 0\n" + WaitFrames(16000, 1, wait) +
              "17000 snapshot " + pad + ".png\n17000 report " + pad + ".json\n17100 quit\n";
    std::ofstream(folder / "script.txt") << script;
    const ProcessResult result =
        RunClient(player, server.Port(), 0,
                  {"--no-mods", "--session-script", (folder / "script.txt").string(), "--duration-ms", kScriptedRunMs});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ExpectSpawnBefore(player / "t.jsonl", "report " + warned + "0");

    // Before the drive: the missile in flight. While it is still far its
    // arrow is on the left border of the view (the launcher stands behind
    // the tank's left), where the sky is otherwise blue; closer in, the arrow
    // slides down to the lower left corner.
    int far = 0;
    for (int i = 0; i < kWarnedFrames; ++i) {
        const std::string name = warned + std::to_string(i);
        SCOPED_TRACE(name);
        const client::clan::Json before = client::clan::Json::Parse(ReadFile(name + ".json"));
        ASSERT_EQ(before.Member("spawns").number, 1.0);
        const std::span<const client::clan::Json> own = OwnEntity(before).Member("position").items;
        ASSERT_EQ(own.size(), 3u);
        std::optional<double> distance;
        for (const client::clan::Json& entity : before.Member("entities").items) {
            if (entity.Member("unit").number != kMissileKind || entity.Member("team").number != 2.0) continue;
            const std::span<const client::clan::Json> at = entity.Member("position").items;
            distance = std::hypot(at[0].number - own[0].number, at[1].number - own[1].number);
        }
        if (!distance || *distance < 40.0) continue;
        ++far;
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> shot = DecodePng(name + ".png", width, height);
        ASSERT_EQ(width, 320);
        std::size_t arrow = 0;
        for (int y = 60; y < 100; ++y) {
            for (int x = 5; x < 35; ++x) {
                const std::uint32_t p = shot[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
                const int red = p & 0xFF;
                const int blue = (p >> 16) & 0xFF;
                if (red > 150 && red > blue + 60) ++arrow;
            }
        }
        EXPECT_GT(arrow, 20u) << "the missile's arrow, " << *distance << " units off";
    }
    EXPECT_GE(far, 1) << "no frame with the missile far in flight";

    // At the pad: docked, carrying the cargo, the selection on the piercer
    // and one piercer loaded by the server.
    const client::clan::Json after = client::clan::Json::Parse(ReadFile(pad + ".json"));
    EXPECT_TRUE(after.Member("docked").boolean);
    EXPECT_EQ(after.Member("dock_target").number, kLoadoutPadId);
    EXPECT_EQ(after.Member("inventory_selection").number, kPiercerSlot);
    EXPECT_EQ(after.Member("weapon_load_mu").number, 15.0) << "10 Mu for the slot and 5 for the piercer";
    EXPECT_EQ(OwnEntity(after).Member("quantities").items[kPiercerSlot].number, 1.0);
    ASSERT_EQ(after.Member("cargo").items.size(), 1u);
    EXPECT_TRUE(after.Member("cargo").items[0].Member("carrying").boolean);
    EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace quarrix::test
