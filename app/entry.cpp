#include "app/entry.h"

#include <cstdio>
#include <stdexcept>

#include "app/default_server.h"
#include "app/game_run.h"
#include "app/launcher.h"
#include "app/log.h"
#include "app/offline_viewer.h"
#include "base/secure_wipe.h"

namespace quarrix::client {
namespace {

std::vector<std::string> ArgumentsToUtf8(const std::vector<NativeString>& arguments) {
    std::vector<std::string> utf8;
    utf8.reserve(arguments.size());
    // Each argument is converted in its place in the list (reserved once, so
    // nothing moves): an argument may be a password, and a converted copy on
    // the way would be left behind on the stack.
    for (const NativeString& argument : arguments) {
        std::string& converted = utf8.emplace_back();
        if (!argument.empty() && !ArgumentToUtf8(argument, converted)) {
            SecureWipe(utf8);
            throw std::runtime_error("Invalid Unicode argument");
        }
    }
    return utf8;
}

// How much of the stack below the fatal-error report is wiped first: more than
// the options, the game run's set-up and their library calls use.
constexpr std::size_t kReportStackWipeBytes = 256 * 1024;

int RunGameMode(CommandLineOptions& options, const std::vector<NativeString>& arguments) {
    PrepareGameRun(options);
    const int result = RunGame(options.game);
    SecureWipe(options.game.launcher_token);
    if (result != kRunRelaunch) return result;
    return RelaunchThroughLauncher(RelaunchArguments(arguments)) ? kExitSuccess : kExitFailure;
}

}  // namespace

void CheckViewerOptions(const CommandLineOptions& options) {
    if (!options.game.profile_path.empty()) {
        throw std::runtime_error("--profile requires the multiplayer frame loop");
    }
    const GameOptions& game = options.game;
    if (!game.mods_dir.empty() || !game.mods_config.empty() || !game.mods_log.empty() || !game.session_mod.empty()) {
        throw std::runtime_error("Extension options require multiplayer mode");
    }
}

void PrepareGameRun(CommandLineOptions& options) {
    GameOptions& game = options.game;
    if (options.step_ms != 0 || !options.input_script_path.empty() || options.static_scene) {
        throw std::runtime_error("Multiplayer uses real-time session scripts; local scene/time options do not apply");
    }
    game.data_dir = options.data_dir.empty() ? InstallationFolder() / "data" : options.data_dir;
    if (!game.auto_connect) {
        if (const std::optional<DefaultServer> server = ReadDefaultServer()) {
            game.connect.host = server->host;
            game.connect.port = static_cast<std::uint32_t>(server->port);
            game.server_from_connect_ini = 1;
        }
    }
    game.screenshot_path = options.screenshot_path;
    game.report_path = options.report_path;
    game.trace_path = options.trace_path;
    game.width = options.width;
    game.height = options.height;
    game.hidden = options.hidden;
    game.warp = options.warp;
    game.frames = options.frames;
    game.camera_mode = options.camera_mode;
    if (game.hidden && game.frames == 0 && game.duration_ms == 0) game.frames = 1;
}

std::vector<NativeString> RelaunchArguments(const std::vector<NativeString>& arguments) {
    static const NativeString userDir = std::filesystem::path("--user-dir").native();
    if (arguments.size() >= 2 && arguments[0] == userDir) {
        return std::vector<NativeString>(arguments.begin() + 2, arguments.end());
    }
    return arguments;
}

void WriteStandardOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ReportFatalError(const char* message) {
    Log::Write(std::string("Fatal error: ") + message);
    std::fprintf(stderr, "QuarrixClient: %s\n", message);
    std::fflush(stderr);
    if (LaunchedByLauncher()) {
        std::string text = message;
        const std::filesystem::path logPath = Log::Path();
        if (!logPath.empty()) text += "\n\nDetails are in " + PathToUtf8(logPath);
        ShowErrorMessageBox(text, false);
    }
}

int RunClient(std::vector<NativeString>& arguments) {
    // The arguments may hold a password: wiped on every way out of here.
    struct WipeArguments {
        std::vector<NativeString>& native;
        ~WipeArguments() { SecureWipe(native); }
    } wipeArguments{arguments};

    try {
        // Everything that holds a secret (the login ticket, the sign-in token,
        // a password) lives inside this block, so that on a fatal error it is
        // wiped and gone before the report: the message box waits for the
        // player, and a crash meanwhile must not dump a secret.
        CommandLineOptions options;
        std::vector<std::string> utf8Arguments;
        WipeOnExit wipeSecrets;
        wipeSecrets.Add(options.game.launcher_token);
        struct WipeUtf8 {
            std::vector<std::string>& utf8;
            ~WipeUtf8() { SecureWipe(utf8); }
        } wipeUtf8{utf8Arguments};

        utf8Arguments = ArgumentsToUtf8(arguments);
        ParseOptions(options, utf8Arguments);
        SecureWipe(utf8Arguments);
        if (!options.game.user_dir.empty()) Log::Start(options.game.user_dir);
        if (options.help) {
            const std::string& help = HelpText();
            std::fwrite(help.data(), 1, help.size(), stdout);
            std::fflush(stdout);
            return kExitSuccess;
        }
        if (options.multiplayer) return RunGameMode(options, arguments);
        return RunOfflineViewer(options);
    } catch (const std::exception& error) {
        SecureWipe(arguments);
        // The frames of the failed run lie below this one, ended but not
        // overwritten; the report's box waits for the player meanwhile.
        WipeRegistersAndStackBelow(kReportStackWipeBytes);
        ReportFatalError(error.what());
        return kExitFailure;
    }
}

}  // namespace quarrix::client
