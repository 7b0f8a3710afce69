/*
 * Turns the client's argument list into a CommandLineOptions record by matching each argument
 * against a table of option names. Each entry's handler pulls its own values through one shared
 * ArgumentReader, which walks the list by index. All numbers go through one parser that demands
 * the whole text be a finite number; the integer and float readers then narrow and range-check it.
 * "--config" reads a file into an argument list with ConfigFileArguments and runs ParseOptions on
 * it into the same record, so the file's options take effect exactly where the splice stood.
 */
#include "app/options.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "app/launcher_ticket.h"
#include "base/number_text.h"
#include "base/secret_text.h"
#include "base/secure_wipe.h"

namespace quarrix::client {
namespace {

// Walks the argument list; each reader takes the values of the current option.
class ArgumentReader {
public:
    // Holds a reference, not a copy, so the vector must outlive the reader; SpliceConfig's local
    // list does, since it lives until after ParseOptions returns.
    ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool AtEnd() const { return index_ >= arguments_.size(); }
    // Does not check the end itself; ParseOptions calls AtEnd before each call.
    const std::string& TakeOptionName() { return arguments_[index_++]; }

    // The returned reference points into the argument list, so a handler that keeps the text must
    // copy it, as the table's assignments do.
    const std::string& NextText(const std::string& option) {
        if (AtEnd()) throw std::runtime_error("Missing value for " + option);
        return arguments_[index_++];
    }

    // Example: "12abc" parses 2 of 5 characters, so consumed != size and it throws "Invalid number
    // for" the option. A text that parses to infinity or NaN fails the isfinite check.
    double NextNumber(const std::string& option) {
        const std::string& text = NextText(option);
        const DoubleParse parsed = ParseDoubleC(text);
        // These two texts are the ones the standard string-to-double conversion
        // reports; callers and players have seen them, so they are kept as they are.
        if (parsed.status == DoubleParse::Status::NoConversion) {
            throw std::invalid_argument("invalid stod argument");
        }
        if (parsed.status == DoubleParse::Status::OutOfRange) {
            throw std::out_of_range("stod argument out of range");
        }
        if (parsed.consumed != text.size() || !std::isfinite(parsed.value)) {
            throw std::runtime_error("Invalid number for " + option);
        }
        return parsed.value;
    }

    // Bounds are inclusive and compared as doubles, so "4096.0" and "1e3" are accepted as whole
    // numbers, while "64.5" fails the trunc check. The int64 result holds hi up to 4294967295,
    // which --seed needs.
    std::int64_t NextInteger(const std::string& option, std::uint32_t lo, std::uint32_t hi) {
        const double value = NextNumber(option);
        if (value < static_cast<double>(lo) || value > static_cast<double>(hi) ||
            value != std::trunc(value)) {
            throw std::runtime_error("Value out of range for " + option);
        }
        return static_cast<std::int64_t>(value);
    }

    // A value inside double range but beyond float range becomes infinity on the cast. Example:
    // 1e39 passes NextNumber and then throws here.
    float NextFloat(const std::string& option) {
        const float value = static_cast<float>(NextNumber(option));
        if (std::isinf(value)) throw std::runtime_error("Value out of float range for " + option);
        return value;
    }

    // Routed through PathFromUtf8 so the option text is read as UTF-8 whatever the platform's
    // narrow code page is.
    std::filesystem::path NextPath(const std::string& option) { return PathFromUtf8(NextText(option)); }

private:
    const std::vector<std::string>& arguments_;
    // Index of the next unread argument. Each handler advances it past its own values before
    // ParseOptions takes the next name.
    std::size_t index_ = 0;
};

using Handler = std::function<void(CommandLineOptions&, ArgumentReader&, const std::string&)>;

// The name views a string literal, so it lives as long as the program.
struct OptionEntry {
    std::string_view name;
    Handler apply;
};

// Callers pass only values that NextInteger has already bounded to fit in an int.
int Int(std::int64_t value) { return static_cast<int>(value); }

// Reads in order and throws at the first bad value, which leaves out partly written; parsing then
// stops with that exception.
void ReadFloats(ArgumentReader& reader, const std::string& option, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = reader.NextFloat(option);
}

// Options from the file overwrite those given before "--config", and options given after it
// overwrite the file's.
void SpliceConfig(CommandLineOptions& options, ArgumentReader& reader, const std::string& option) {
    const std::filesystem::path path = reader.NextPath(option);
    // A config file may hold a password. The stream reads through this buffer
    // rather than one of its own, so that the file's bytes can be wiped when
    // it is closed; the arguments are wiped however parsing ends.
    std::vector<std::string> arguments;
    // The stream uses this stack buffer, so every byte of the file it reads passes through memory
    // that the Wipe below clears.
    char buffer[4096];
    // Declared after arguments and buffer, so its destructor runs before they are destroyed. It
    // runs on return and on any exception from opening, reading or ParseOptions.
    struct Wipe {
        std::vector<std::string>& texts;
        char* buffer;
        std::size_t size;
        ~Wipe() {
            SecureWipe(texts);
            SecureWipe(buffer, size);
        }
    } wipe{arguments, buffer, sizeof buffer};
    {
        // Scoped to this block so the stream is closed, and no longer using buffer, before the
        // spliced options are parsed.
        std::ifstream file;
        // Installed before open so the stream never reads through a buffer of its own.
        file.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        file.open(path);
        if (!file) throw std::runtime_error("Cannot open client config");
        arguments = ConfigFileArguments(file);
    }
    // Recursion stops at one level: ConfigFileArguments throws on any config item, so a file
    // cannot splice another.
    ParseOptions(options, arguments);
}

// Built once, as a function-local static, on first use. Order within the table does not matter,
// since names are matched whole.
const std::vector<OptionEntry>& OptionTable() {
    using O = CommandLineOptions;
    using R = ArgumentReader;
    using S = const std::string&;
    static const std::vector<OptionEntry> table = {
        {"--data", [](O& o, R& r, S n) { o.data_dir = r.NextPath(n); }},
        {"--replay", [](O& o, R& r, S n) { o.game.replay_path = r.NextPath(n); o.multiplayer = 1; }},
        {"--map", [](O& o, R& r, S n) { o.map = r.NextText(n); }},
        {"--shape", [](O& o, R& r, S n) { o.shape = r.NextText(n); }},
        {"--width", [](O& o, R& r, S n) { o.width = Int(r.NextInteger(n, 64, 4096)); }},
        {"--height", [](O& o, R& r, S n) { o.height = Int(r.NextInteger(n, 64, 4096)); }},
        {"--frames", [](O& o, R& r, S n) { o.frames = Int(r.NextInteger(n, 1, 1000000)); }},
        {"--seed", [](O& o, R& r, S n) { o.seed = static_cast<std::uint32_t>(r.NextInteger(n, 0, 4294967295u)); }},
        {"--static", [](O& o, R&, S) { o.static_scene = 1; o.multiplayer = 0; }},
        {"--adaptive-camouflage", [](O& o, R&, S) { o.game.adaptive_camouflage = 1; }},
        {"--no-adaptive-camouflage", [](O& o, R&, S) { o.game.adaptive_camouflage = 0; }},
        {"--camouflage-preview", [](O& o, R&, S) {
             // Forces the static, offline scene with camouflage on. Because later options win, a
             // following --no-adaptive-camouflage or --multiplayer still undoes its part.
             o.static_scene = 1;
             o.camouflage_preview = 1;
             o.multiplayer = 0;
             o.game.adaptive_camouflage = 1;
         }},
        {"--local", [](O& o, R&, S) { o.multiplayer = 0; }},
        {"--multiplayer", [](O& o, R&, S) { o.multiplayer = 1; }},
        {"--connect", [](O& o, R& r, S n) {
             // Switches to multiplayer with automatic login; the host text is stored as given.
             o.multiplayer = 1;
             o.game.auto_connect = 1;
             o.game.connect.host = r.NextText(n);  // kept whole: no port is split off
         }},
        {"--port", [](O& o, R& r, S n) { o.game.connect.port = static_cast<std::uint32_t>(r.NextInteger(n, 1, 65535)); }},
        {"--udp-port", [](O& o, R& r, S n) { o.game.connect.udp_port = static_cast<std::uint32_t>(r.NextInteger(n, 1, 65535)); }},
        {"--datagram-budget", [](O& o, R& r, S n) { o.game.connect.datagram_budget = static_cast<std::uint64_t>(r.NextInteger(n, 256, 3072)); }},
        {"--name", [](O& o, R& r, S n) { o.game.connect.handle = r.NextText(n); }},
        {"--password", [](O& o, R& r, S n) {
             o.game.connect.password.Assign(r.NextText(n));
         }},
        {"--launcher-ticket-stdin", [](O& o, R&, S) {
             // Takes no value from the argument list; the ticket line comes from standard input
             // and is applied to the game options.
             std::string line = ReadLauncherTicketStdin();
             ApplyLauncherTicketLine(line, o.game);
         }},
        {"--launcher-ticket-pipe", [](O& o, R& r, S n) {
             // The option's value names the pipe the ticket line is read from.
             std::string line = ReadLauncherTicketPipe(r.NextText(n));
             ApplyLauncherTicketLine(line, o.game);
         }},
        {"--windowed", [](O& o, R&, S) { o.game.fullscreen = 0; }},
        {"--fullscreen", [](O& o, R&, S) { o.game.fullscreen = 1; }},
        {"--team", [](O& o, R& r, S n) { o.game.team = Int(r.NextInteger(n, 0, 2)); }},
        {"--spawn", [](O& o, R& r, S n) {
             // The range check allows 0 to 3, and unit 2 is then rejected, leaving 0, 1 and 3.
             // Example: "--spawn 2" throws, and spawn_set stays as it was.
             const int unit = Int(r.NextInteger(n, 0, 3));
             if (unit == 2) throw std::runtime_error("Spawn unit must be 0 (Tank), 1 (Scout), or 3 (Bomber)");
             o.game.spawn_unit = unit;
             o.game.spawn_set = 1;
         }},
        {"--duration-ms", [](O& o, R& r, S n) { o.game.duration_ms = Int(r.NextInteger(n, 1, 86400000)); }},
        {"--frame-ms", [](O& o, R& r, S n) { o.game.frame_ms = Int(r.NextInteger(n, 1, 1000)); }},
        {"--profile", [](O& o, R& r, S n) { o.game.profile_path = r.NextPath(n); }},
        {"--profile-delay-ms", [](O& o, R& r, S n) { o.game.profile_delay_ms = Int(r.NextInteger(n, 0, 120000)); }},
        {"--profile-seconds", [](O& o, R& r, S n) { o.game.profile_seconds = Int(r.NextInteger(n, 1, 300)); }},
        {"--legacy-present", [](O& o, R&, S) { o.game.legacy_present = 1; }},
        {"--no-vsync", [](O& o, R&, S) { o.game.vsync = 0; }},
        {"--mods-dir", [](O& o, R& r, S n) { o.game.mods_dir = r.NextPath(n); }},
        {"--relay-port", [](O& o, R& r, S n) { o.game.relay_port = Int(r.NextInteger(n, 1, 65535)); }},
        {"--mods-config", [](O& o, R& r, S n) { o.game.mods_config = r.NextPath(n); }},
        {"--mods-log", [](O& o, R& r, S n) { o.game.mods_log = r.NextPath(n); }},
        {"--session-mod", [](O& o, R& r, S n) { o.game.session_mod = r.NextText(n); }},
        {"--no-mods", [](O& o, R&, S) { o.game.no_mods = 1; }},
        {"--user-dir", [](O& o, R& r, S n) { o.game.user_dir = r.NextPath(n); }},
        {"--keymaps-dir", [](O& o, R& r, S n) { o.game.keymaps_dir = r.NextPath(n); }},
        {"--session-script", [](O& o, R& r, S n) { o.game.session_script_path = r.NextPath(n); }},
        {"--step-ms", [](O& o, R& r, S n) { o.step_ms = Int(r.NextInteger(n, 1, 550)); }},
        {"--camera-mode", [](O& o, R& r, S n) { o.camera_mode = Int(r.NextInteger(n, 0, 2)); }},
        {"--trace", [](O& o, R& r, S n) { o.trace_path = r.NextPath(n); }},
        {"--input-script", [](O& o, R& r, S n) { o.input_script_path = r.NextPath(n); }},
        {"--obstacle", [](O& o, R& r, S n) {
             // Reads the shape name, then six floats in the order x, y, z, roll, pitch, yaw.
             ObstaclePlacement obstacle;
             obstacle.shape = r.NextText(n);
             float values[6];
             ReadFloats(r, n, values, 6);
             obstacle.x = values[0], obstacle.y = values[1], obstacle.z = values[2];
             obstacle.roll = values[3], obstacle.pitch = values[4], obstacle.yaw = values[5];
             o.obstacles.push_back(std::move(obstacle));
             // Keeps ground_obstacle the same length as obstacles, so index i flags obstacles[i].
             o.ground_obstacle.push_back(false);
         }},
        {"--ground-obstacle", [](O& o, R& r, S n) {
             // Only x, y and yaw are read; z, roll and pitch keep their zero defaults, and the
             // flag marks the entry as a ground obstacle.
             ObstaclePlacement obstacle;
             obstacle.shape = r.NextText(n);
             float values[3];
             ReadFloats(r, n, values, 3);
             obstacle.x = values[0], obstacle.y = values[1], obstacle.yaw = values[2];
             o.obstacles.push_back(std::move(obstacle));
             o.ground_obstacle.push_back(true);
         }},
        {"--hidden", [](O& o, R&, S) { o.hidden = 1; }},
        {"--shadows", [](O& o, R& r, S n) { o.shadows = Int(r.NextInteger(n, 0, 3)); }},
        {"--skybox", [](O& o, R&, S) { o.skybox = 1; }},
        {"--no-terrain-shading", [](O& o, R&, S) { o.terrain_shading = 0; }},
        {"--light", [](O& o, R& r, S n) {
             // Four floats: x, y, z and intensity. The radii are fixed at 10 and 120, the same as
             // the PointLight defaults.
             float values[4];
             ReadFloats(r, n, values, 4);
             o.lights.push_back(PointLight{values[0], values[1], values[2], values[3], 10.0f, 120.0f});
         }},
        {"--warp", [](O& o, R&, S) { o.warp = 1; }},
        {"--renderer", [](O& o, R& r, S n) {
             // Matched case-sensitively against four names, and copied into renderer only after
             // the check passes.
             const std::string& name = r.NextText(n);
             if (name != "d3d9" && name != "d3d11" && name != "d3d12" && name != "d3d12-native") {
                 throw std::runtime_error("Renderer must be d3d9, d3d11, d3d12 or d3d12-native (experimental)");
             }
             o.game.renderer = name;
         }},
        {"--screenshot", [](O& o, R& r, S n) { o.screenshot_path = r.NextPath(n); }},
        {"--report", [](O& o, R& r, S n) { o.report_path = r.NextPath(n); }},
        {"--vehicle", [](O& o, R& r, S n) { ReadFloats(r, n, o.vehicle_position, 3); o.vehicle_set = 1; }},
        {"--euler", [](O& o, R& r, S n) { ReadFloats(r, n, o.vehicle_euler, 3); }},
        {"--camera", [](O& o, R& r, S n) { ReadFloats(r, n, o.camera_position, 3); o.camera_set = 1; }},
        {"--look-at", [](O& o, R& r, S n) { ReadFloats(r, n, o.look_at, 3); o.look_at_set = 1; }},
        {"--matrix", [](O& o, R& r, S n) {
             // All twelve values are read as doubles before any is stored, so a bad value leaves
             // the camera untouched. Values 0–3 go to right, 4–7 to forward and 8–11 to up.
             double values[12];
             for (double& value : values) value = r.NextNumber(n);
             for (int i = 0; i < 4; ++i) {
                 o.camera.right[i] = values[i];
                 o.camera.forward[i] = values[4 + i];
                 o.camera.up[i] = values[8 + i];
             }
             o.matrix_set = 1;
         }},
        {"--focal", [](O& o, R& r, S n) { o.camera.focal = r.NextNumber(n); o.focal_set = 1; }},
        {"--center", [](O& o, R& r, S n) {
             // Both numbers are read before either is stored, so a bad y leaves center_x unchanged
             // too.
             const double x = r.NextNumber(n);
             const double y = r.NextNumber(n);
             o.camera.center_x = x;
             o.camera.center_y = y;
             o.center_set = 1;
         }},
        {"--near", [](O& o, R& r, S n) { o.camera.near_plane = r.NextFloat(n); }},
        {"--far", [](O& o, R& r, S n) { o.camera.far_plane = r.NextFloat(n); }},
        {"--config", SpliceConfig},
        {"--help", [](O& o, R&, S) { o.help = 1; }},
    };
    return table;
}

// The same six characters std::isspace accepts in the C locale, but without depending on the
// current locale.
bool IsConfigSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One item of a config line: a double-quoted string (backslash escapes a double
// quote or a backslash; any other backslash is kept, so Windows paths read as
// written), or a run of characters up to white space.
bool ReadConfigItem(std::string_view line, std::size_t& pos, SecretText& item) {
    while (pos < line.size() && IsConfigSpace(line[pos])) ++pos;
    // Only white space remained; pos is left at the end of the line and item is unchanged.
    if (pos >= line.size()) return false;
    // Clears the previous item's text before it is reused for the next one.
    item.Wipe();
    if (line[pos] == '"') {
        ++pos;
        while (pos < line.size() && line[pos] != '"') {
            if (line[pos] == '\\' && pos + 1 < line.size() && (line[pos + 1] == '"' || line[pos + 1] == '\\')) {
                ++pos;
            }
            item.Append(line[pos++]);
        }
        // A quote that is never closed ends the item at the end of the line, with no error.
        if (pos < line.size()) ++pos;  // the closing quote
    } else {
        while (pos < line.size() && !IsConfigSpace(line[pos])) item.Append(line[pos++]);
    }
    return true;
}

}  // namespace

// The bytes are copied into a u8string so that path decodes them as UTF-8 rather than in the
// native narrow encoding.
std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Example: the line 'data "C:\My Data"' becomes "--data" and "C:\My Data". A blank line, or a line
// whose first word starts with '#', is skipped; a '#' later on the line is an ordinary item.
std::vector<std::string> ConfigFileArguments(std::istream& file) {
    // Every buffer that holds file text while it is read wipes itself when it
    // grows or goes, so a password leaves no copy in freed memory.
    std::vector<std::string, WipingAllocator<std::string>> items;
    // Reused for every line, with each new read replacing the old text in place.
    SecretText line;
    SecretText item;
    const auto wipe = [&] {
        for (std::string& text : items) SecureWipe(text);
    };
    std::vector<std::string> arguments;
    try {
        while (ReadLine(file, line)) {
            const std::string_view text = line.Text();
            std::size_t pos = 0;
            while (pos < text.size() && IsConfigSpace(text[pos])) ++pos;
            const std::size_t wordStart = pos;
            while (pos < text.size() && !IsConfigSpace(text[pos])) ++pos;
            const std::string_view word = text.substr(wordStart, pos - wordStart);
            // Empty means the line held only white space.
            if (word.empty() || word[0] == '#') continue;
            // No splice from a config file, as an option or as a later item (an
            // option without a value, such as "help", would take it as the next
            // option): a file that names itself would never end.
            if (word == "config") throw std::runtime_error("Recursive config is unsupported");
            std::string option;
            // Reserved to the final size so that appending never reallocates and leaves a partial
            // copy in freed memory.
            option.reserve(2 + word.size());
            option.append("--").append(word);
            items.push_back(std::move(option));
            while (ReadConfigItem(text, pos, item)) {
                // Checked on every item, quoted or not, so a value of "--config" cannot smuggle a
                // splice.
                if (item.Text() == "--config") throw std::runtime_error("Recursive config is unsupported");
                items.emplace_back(item.Text());
            }
        }
        // Sized once, so the list handed out never moves its short texts.
        arguments.reserve(items.size());
        for (const std::string& text : items) arguments.push_back(text);
    } catch (...) {
        wipe();
        SecureWipe(arguments);
        throw;
    }
    // Only the internal copies are wiped here. The returned list belongs to the caller, which
    // wipes it as SpliceConfig does.
    wipe();
    return arguments;
}

// Each name is matched exactly and case-sensitively by a linear scan of the table, so "--Width" is
// an unknown option. The name is passed to the handler so that error messages can include it.
void ParseOptions(CommandLineOptions& options, const std::vector<std::string>& arguments) {
    const std::vector<OptionEntry>& table = OptionTable();
    ArgumentReader reader(arguments);
    while (!reader.AtEnd()) {
        const std::string& name = reader.TakeOptionName();
        const OptionEntry* match = nullptr;
        for (const OptionEntry& entry : table) {
            if (entry.name == name) {
                match = &entry;
                break;
            }
        }
        if (match == nullptr) throw std::runtime_error("Unknown option: " + name);
        // The handler consumes its values from the same reader before the loop takes the next
        // name.
        match->apply(options, reader, name);
    }
}

const std::string& HelpText() {
    static const std::string text =
        "Quarrix\n"
        "--data DIR --map melee --shape tank_1 --width 960 --height 720\n"
        "--replay FILE.qxreplay (offline playback; P pause, F7 timeline, Esc exit)\n"
        "--vehicle X Y Z --euler ROLL PITCH YAW (radians)\n"
        "--camera X Y Z --look-at X Y Z\n"
        "--matrix (12 row-major values) --focal N --center X Y --near N --far N\n"
        "--renderer d3d9|d3d11|d3d12|d3d12-native (12 uses D3D11-on-12; native is experimental)\n"
        "--config FILE --seed N --warp --hidden --frames N --screenshot FILE.png --report FILE.json\n"
        "--shadows 0-3 (Off, Simple, Standard, Full) --skybox --no-terrain-shading --light X Y Z INTENSITY\n"
        "--obstacle SHAPE X Y Z ROLL PITCH YAW --ground-obstacle SHAPE X Y YAW\n"
        "The default data directory is beside QuarrixClient.exe. Explicit relative paths use the working directory.\n"
        "Configuration: one option per line without --; quote paths with spaces. Later options win.\n"
        "Startup opens the original server-address and login screens.\n"
        "Adaptive camouflage is enabled by default; --no-adaptive-camouflage disables it. --camouflage-preview runs a local landing/takeoff loop.\n"
        "--local drives the Tank offline; --static preserves scene inspection.\n"
        "W/S move, A/D strafe, arrows turn, mouse turns/tilts, Q/Z hover thrust, J jump.\n"
        "Numpad +/- adjusts drive thrust. F2 cycles camera, [/] adjusts distance, B toggles mouse.\n"
        "--camera-mode 0|1|2 --step-ms N --trace FILE.jsonl --input-script FILE.txt\n"
        "Script rows: time_ms turn move strafe jet tilt roll jump (normalized core controls).\n"
        "--obstacle SHAPE X Y Z ROLL PITCH YAW adds an original static model. Escape closes.\n"
        "Multiplayer: --multiplayer for startup UI, or --connect HOST --port PORT --name NAME for automatic login.\n"
        "--password PASSWORD --team 1|2 --spawn 0|1|3 (Tank|Scout|Bomber) --duration-ms N --frame-ms N --no-vsync\n"
        "connect.ini ([connect] address= port=) beside Quarrix.exe, or beside this executable, names a server joined at start.\n"
        "--session-script FILE uses real-time command rows.\n"
        "--legacy-present uses the older DX11 presentation path for comparison.\n"
        "--profile NEW_FILE.jsonl --profile-delay-ms 5000 --profile-seconds 15 records complete multiplayer frames.\n"
        "Native DLL mods: --mods-dir DIR --mods-config FILE --mods-log FILE --session-mod ID --no-mods\n"
        "Built-in networking is enabled by default; no configuration file is required.\n"
        "--user-dir DIR keeps preferences, network logs and extensions there instead.\n"
        "Quarrix.exe passes %APPDATA%\\Quarrix to installed copies.\n";
    return text;
}

}  // namespace quarrix::client
