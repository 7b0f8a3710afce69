/*
 * Tests command-line parsing into CommandLineOptions: default values, number reading and range
 * checks with their exact messages, the fields each option sets, later options winning, and config
 * files turned into arguments and spliced in at their position. It also tests that recursive
 * configs are refused and checks the help text. Parse runs ParseOptions on a freshly
 * default-constructed options object. Failure reports the thrown message, prefixing
 * std::invalid_argument and std::out_of_range with their kind so errors from std::stod stand apart
 * from the parser's own runtime_error messages. It returns "no failure" when nothing throws.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

CommandLineOptions Parse(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    ParseOptions(options, arguments);
    return options;
}

// The message of the exception the arguments raise, with its kind.
std::string Failure(const std::vector<std::string>& arguments) {
    try {
        Parse(arguments);
    } catch (const std::invalid_argument& error) {
        return std::string("invalid_argument: ") + error.what();
    } catch (const std::out_of_range& error) {
        return std::string("out_of_range: ") + error.what();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(OptionsTest, DefaultsAreTheDocumentedOnes) {
    const CommandLineOptions options = Parse({});
    EXPECT_EQ(options.map, "melee");
    EXPECT_EQ(options.shape, "tank_1");
    EXPECT_EQ(options.width, 960);
    EXPECT_EQ(options.height, 720);
    EXPECT_EQ(options.seed, 1u);
    EXPECT_EQ(options.multiplayer, 1);
    EXPECT_EQ(options.terrain_shading, 1);
    EXPECT_EQ(options.camera.focal, 480.0);
    EXPECT_EQ(options.camera.center_x, 320.0);
    EXPECT_EQ(options.camera.near_plane, 0.25f);
    EXPECT_EQ(options.camera.far_plane, 10000.0f);
    EXPECT_EQ(options.game.renderer, "d3d11");
    EXPECT_EQ(options.game.connect.host, "127.0.0.1");
    EXPECT_EQ(options.game.connect.handle, "Player");
    EXPECT_EQ(options.game.connect.port, 2627u);
    EXPECT_EQ(options.game.profile_delay_ms, 5000);
    EXPECT_EQ(options.game.profile_seconds, 15);
    EXPECT_EQ(options.game.vsync, 1);
    EXPECT_EQ(options.game.adaptive_camouflage, 1);
    // -1 is the default here; --windowed sets the field to 0 in a later test.
    EXPECT_EQ(options.game.fullscreen, -1);
}

TEST(OptionsTest, ValueReadersRefuseBadValuesWithTheirMessages) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Text that std::stod cannot start parsing surfaces as stod's own invalid_argument or
    // out_of_range. Trailing characters, infinities, NaN, fractions and out-of-range values get
    // the parser's own messages. --spawn 2 lies inside the range but gets its own message, while 4
    // fails the range check first.
    const Case cases[] = {
        {{"--width", "63"}, "Value out of range for --width"},
        {{"--width", "4097"}, "Value out of range for --width"},
        {{"--width", "800.5"}, "Value out of range for --width"},
        {{"--width", "800x"}, "Invalid number for --width"},
        {{"--width", "abc"}, "invalid_argument: invalid stod argument"},
        {{"--width", ""}, "invalid_argument: invalid stod argument"},
        {{"--width"}, "Missing value for --width"},
        {{"--width", "1e999"}, "out_of_range: stod argument out of range"},
        {{"--width", "inf"}, "Invalid number for --width"},
        {{"--width", "nan"}, "Invalid number for --width"},
        {{"--width", "--800"}, "invalid_argument: invalid stod argument"},
        {{"--width", "+-800"}, "invalid_argument: invalid stod argument"},
        {{"--width", "0x-100"}, "Invalid number for --width"},
        {{"--seed", "-1"}, "Value out of range for --seed"},
        {{"--seed", "4294967296"}, "Value out of range for --seed"},
        {{"--frames", "0"}, "Value out of range for --frames"},
        {{"--spawn", "2"}, "Spawn unit must be 0 (Tank), 1 (Scout), or 3 (Bomber)"},
        {{"--spawn", "4"}, "Value out of range for --spawn"},
        {{"--renderer", "D3D11"}, "Renderer must be d3d9, d3d11, d3d12 or d3d12-native (experimental)"},
        {{"--near", "1e39"}, "Value out of float range for --near"},
        {{"--vehicle", "1", "2"}, "Missing value for --vehicle"},
        {{"--datagram-budget", "255"}, "Value out of range for --datagram-budget"},
        {{"--width=800"}, "Unknown option: --width=800"},
        {{"-h"}, "Unknown option: -h"},
        {{""}, "Unknown option: "},
        {{"--map", "x", "stray"}, "Unknown option: stray"},
    };
    // front() labels each case; the case with an empty argument gets an empty label.
    for (const Case& c : cases) {
        EXPECT_EQ(Failure(c.arguments), c.message) << c.arguments.front();
    }
}

// Whatever std::stod reads is accepted, including leading space, hexadecimal, a sign and an
// exponent, as long as the result is a whole number inside the option's range.
TEST(OptionsTest, NumbersReadLikeTheCLibrary) {
    EXPECT_EQ(Parse({"--width", "64"}).width, 64);
    EXPECT_EQ(Parse({"--width", "4096"}).width, 4096);
    EXPECT_EQ(Parse({"--width", " 800"}).width, 800);     // leading white space
    EXPECT_EQ(Parse({"--width", "0x100"}).width, 256);    // hexadecimal
    EXPECT_EQ(Parse({"--width", "+1e3"}).width, 1000);
    // The whole unsigned 32-bit range is accepted for --seed, while -1 and 4294967296 are refused.
    EXPECT_EQ(Parse({"--seed", "4294967295"}).seed, 4294967295u);
    EXPECT_EQ(Parse({"--focal", "1e39"}).camera.focal, 1e39);  // a double, no float limit
    EXPECT_EQ(Parse({"--near", "0.5"}).camera.near_plane, 0.5f);
}

TEST(OptionsTest, OptionsSetTheirFields) {
    // One parse covering many options at once. --obstacle takes a shape and six numbers,
    // --ground-obstacle a shape and three, --light four numbers, and --matrix twelve, read as rows
    // of four for right, forward and up.
    const CommandLineOptions o = Parse({
        "--spawn", "3", "--team", "2", "--renderer", "d3d12-native", "--name", "Ace", "--password", "pw",
        "--port", "2630", "--udp-port", "4000", "--datagram-budget", "256", "--no-vsync", "--windowed",
        "--obstacle", "tower", "1", "2", "3", "0.1", "0.2", "0.3", "--ground-obstacle", "rock", "5", "6", "1.5",
        "--light", "1", "2", "3", "4", "--matrix", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
        "--center", "100", "50", "--vehicle", "1", "2", "3", "--session-mod", "relay"});
    EXPECT_EQ(o.game.spawn_unit, 3);
    EXPECT_EQ(o.game.spawn_set, 1);
    EXPECT_EQ(o.game.team, 2);
    EXPECT_EQ(o.game.renderer, "d3d12-native");
    EXPECT_EQ(o.game.connect.handle, "Ace");
    EXPECT_EQ(o.game.connect.password, "pw");
    EXPECT_EQ(o.game.connect.port, 2630u);
    EXPECT_EQ(o.game.connect.udp_port, 4000u);
    EXPECT_EQ(o.game.connect.datagram_budget, 256u);
    EXPECT_EQ(o.game.vsync, 0);
    EXPECT_EQ(o.game.fullscreen, 0);
    ASSERT_EQ(o.obstacles.size(), 2u);
    EXPECT_EQ(o.obstacles[0].shape, "tower");
    EXPECT_EQ(o.obstacles[0].yaw, 0.3f);
    EXPECT_EQ(o.obstacles[1].shape, "rock");
    // A ground obstacle gets z = 0, and its third number becomes the yaw.
    EXPECT_EQ(o.obstacles[1].z, 0.0f);
    EXPECT_EQ(o.obstacles[1].yaw, 1.5f);
    // ground_obstacle has one flag per entry in obstacles, in the same order.
    EXPECT_EQ(o.ground_obstacle, (std::vector<bool>{false, true}));
    ASSERT_EQ(o.lights.size(), 1u);
    EXPECT_EQ(o.lights[0].intensity, 4.0f);
    // These radii are not given on the command line and come out as 10 and 120.
    EXPECT_EQ(o.lights[0].inner_radius, 10.0f);
    EXPECT_EQ(o.lights[0].outer_radius, 120.0f);
    EXPECT_EQ(o.camera.right[0], 1.0);
    EXPECT_EQ(o.camera.forward[3], 8.0);
    EXPECT_EQ(o.camera.up[3], 12.0);
    EXPECT_EQ(o.matrix_set, 1);
    EXPECT_EQ(o.camera.center_y, 50.0);
    EXPECT_EQ(o.vehicle_set, 1);
    EXPECT_EQ(o.game.session_mod, "relay");
}

TEST(OptionsTest, LaterOptionsWin) {
    // The mode flags overwrite each other, so only the last of --static and --multiplayer counts.
    EXPECT_EQ(Parse({"--static", "--multiplayer"}).multiplayer, 1);
    EXPECT_EQ(Parse({"--multiplayer", "--static"}).multiplayer, 0);
    EXPECT_EQ(Parse({"--width", "100", "--width", "200"}).width, 200);

    const CommandLineOptions connect = Parse({"--local", "--connect", "example.net:9000"});
    EXPECT_EQ(connect.multiplayer, 1);
    EXPECT_EQ(connect.game.auto_connect, 1);
    // The host string is taken whole, port suffix included, and the port keeps its default.
    EXPECT_EQ(connect.game.connect.host, "example.net:9000");  // no port split off
    EXPECT_EQ(connect.game.connect.port, 2627u);

    // --camouflage-preview also makes the scene static and turns multiplayer off.
    const CommandLineOptions preview = Parse({"--camouflage-preview"});
    EXPECT_EQ(preview.static_scene, 1);
    EXPECT_EQ(preview.camouflage_preview, 1);
    EXPECT_EQ(preview.multiplayer, 0);
}

TEST(OptionsTest, ConfigFileLinesBecomeArguments) {
    // Lines starting with # after optional white space, and blank lines, are skipped. Each
    // remaining line's first word gets "--" put in front of it. Quoted items may contain spaces
    // and the escapes \" and \\, while any other backslash stays as it is. A trailing \r is
    // dropped, and a # after the first item is ordinary text.
    std::istringstream file(
        "  # a comment line\n"
        "\t \n"
        "map \"two words\" extra\r\n"
        "width 800 # not a comment\n"
        "data \"C:\\Games\\Quarrix data\" \"quote \\\" and \\\\\"\n");
    const std::vector<std::string> arguments = ConfigFileArguments(file);
    const std::vector<std::string> expected = {"--map", "two words", "extra", "--width", "800", "#", "not", "a",
                                               "comment", "--data", "C:\\Games\\Quarrix data", "quote \" and \\"};
    EXPECT_EQ(arguments, expected);

    // A config line naming config is refused while the file is being converted, with no attempt to
    // open other.cfg.
    std::istringstream recursive("config other.cfg\n");
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                ConfigFileArguments(recursive);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Recursive config is unsupported");
                throw;
            }
        },
        std::runtime_error);
}

TEST(OptionsTest, ConfigFileSplicesInPlace) {
    test::TempDir dir;
    test::WriteFile(dir / "client.cfg", "map \"from file\"\nwidth 800\nheight 600\n");
    const std::string path = (dir / "client.cfg").string();

    // The file's arguments replace --config at its position among the command-line arguments, so
    // ordinary last-one-wins applies across the boundary.
    const CommandLineOptions o = Parse({"--width", "100", "--config", path, "--height", "300"});
    EXPECT_EQ(o.map, "from file");
    EXPECT_EQ(o.width, 800);   // the file overwrites what came before it
    EXPECT_EQ(o.height, 300);  // and what comes after overwrites the file

    test::WriteFile(dir / "dashes.cfg", "--map melee\n");
    // "--" is put in front of every config line, so a line already starting with "--" becomes
    // "----map".
    EXPECT_EQ(Failure({"--config", (dir / "dashes.cfg").string()}), "Unknown option: ----map");
    // A file that cannot be opened, and a bad value inside a file, each fail the whole parse; the
    // bad value gets the usual option message.
    EXPECT_EQ(Failure({"--config", (dir / "missing.cfg").string()}), "Cannot open client config");
    test::WriteFile(dir / "bad.cfg", "width 12\n");
    EXPECT_EQ(Failure({"--config", (dir / "bad.cfg").string()}), "Value out of range for --width");
}

// A file that splices itself in through a later item (an option without a
// value takes "--config" as the next option) is refused before it recurses.
TEST(OptionsTest, ConfigFileNamingConfigAnywhereIsRefused) {
    test::TempDir dir;
    const std::string self = (dir / "self.cfg").string();
    for (const std::string& line :
         {"help --config " + self, "map melee --config " + self, std::string("width 800 \"--config\"")}) {
        // Each file names itself, so accepting it would splice the same file in again and again.
        test::WriteFile(dir / "self.cfg", "windowed\n" + line + "\n");
        EXPECT_EQ(Failure({"--config", self}), "Recursive config is unsupported") << line;
    }
    // Only an item that is exactly the option: text that merely holds it is a value.
    test::WriteFile(dir / "value.cfg", "name --configured\n");
    EXPECT_EQ(Parse({"--config", (dir / "value.cfg").string()}).game.connect.handle, "--configured");
}

TEST(OptionsTest, HelpTextHasThirtyLinesNamingTheExecutable) {
    const std::string& text = HelpText();
    // The help text must have exactly 30 line feeds, start with the program name line followed by
    // the --data option, and name the executables it mentions. --help sets only the help flag in
    // the options.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
    EXPECT_EQ(text.rfind("Quarrix\n--data DIR", 0), 0u);
    EXPECT_NE(text.find("beside QuarrixClient.exe."), std::string::npos);
    EXPECT_NE(text.find("Quarrix.exe passes %APPDATA%\\Quarrix to installed copies.\n"), std::string::npos);
    EXPECT_EQ(Parse({"--help"}).help, 1);
}

}  // namespace
}  // namespace quarrix::client
