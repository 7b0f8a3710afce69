/*
 * Runs one session-script row against the game screen. ExecuteScriptCommand reads the first word
 * through an Arguments stream and hands that same stream to a per-command helper, which reads its
 * own arguments from where the word ended. Most helpers only set GameScreen fields (requested
 * team, scripted control slots, settings, camera) for the frame to act on. The input rows build a
 * PlatformInput or ui::UiInput and offer it to the screen's handlers in a fixed order, stopping at
 * the first that takes it. A bad argument throws, so a row either runs whole and leaves one trace
 * line, or ends the run with no trace line.
 */
#include "app/session_script_commands.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "app/frame_handlers.h"
#include "app/game_screen.h"
#include "app/state_dump.h"
#include "audio/audio.h"
#include "base/json_string.h"
#include "base/protected_text.h"

namespace quarrix::client {
namespace {

// The arguments after the command word, read with the stream's rules.
class Arguments {
public:
    // The classic locale makes "0.4" read as a number whatever global locale the program has set,
    // so scripts read the same on every machine.
    explicit Arguments(std::string_view text) : stream_(std::string(text)) { stream_.imbue(std::locale::classic()); }

    // Gives an empty string when no word is left. Callers compare it against keywords, so a
    // missing word falls through to their numeric branch, where ParseScriptInteger("") throws
    // invalid_argument.
    std::string Word() {
        std::string word;
        stream_ >> word;
        return word;
    }
    template <typename T>
    bool Read(T& value) {
        // Is false on a missing or unreadable token. The stream's fail state then sticks, so every
        // later Read on the same row fails too.
        return static_cast<bool>(stream_ >> value);
    }
    // What is left after the blanks that follow the last item read.
    std::string Rest() {
        // std::ws drops the blanks after the command word, so "chat   hi" sends "hi". getline
        // takes everything to the end, inner blanks included.
        stream_ >> std::ws;
        std::string rest;
        std::getline(stream_, rest);
        return rest;
    }

private:
    std::istringstream stream_;
};

[[noreturn]] void Fail(std::uint32_t text) {
    throw std::runtime_error(ProtectedTextString(text));
}

bool InGameView(const GameScreen& screen) {
    return screen.lobby_mode == 0;
}

// Accepts 0, 1 or 2. Clearing team_request_sent marks the request as not yet sent, even when T
// equals the team asked for before.
void TeamRow(GameScreen& screen, Arguments& arguments) {
    unsigned team = 0;
    if (!arguments.Read(team) || team > 2) Fail(245);
    screen.requested_team = static_cast<std::int32_t>(team);
    screen.team_request_sent = false;
}

// The unit is stored for both forms. "auto" only sets spawn_pending. A numbered point asks the
// session at once, e.g. "spawn 5 1" calls RequestSpawn(5, 1). A point that is not an integer
// throws from ParseScriptInteger.
void SpawnRow(GameScreen& screen, Arguments& arguments) {
    const std::string target = arguments.Word();
    int unit = 0;
    if (!arguments.Read(unit) || (unit != 0 && unit != 1 && unit != 3)) Fail(246);
    screen.spawn_unit = unit;
    if (target == "auto") {
        screen.spawn_pending = true;
        return;
    }
    const std::int32_t point = ParseScriptInteger(target);
    screen.session->RequestSpawn(static_cast<std::uint32_t>(point), static_cast<std::uint32_t>(unit));
}

void ControlsRow(GameScreen& screen, Arguments& arguments) {
    // All seven values must parse or the row fails. They go to slots 1..7 with turn and strafe
    // negated and jump in slot 4 ahead of jet, e.g. "controls 0 1 0 0.4 0 0 0" gives slot 2 = 1
    // and slot 5 = 0.4.
    float values[7] = {};
    for (float& value : values) {
        if (!arguments.Read(value)) Fail(247);
    }
    const auto [turn, move, strafe, jet, tilt, roll, jump] = values;
    ControlState& controls = screen.scripted_values;
    controls[1] = -turn;
    controls[2] = move;
    controls[3] = -strafe;
    controls[5] = jet;
    controls[6] = tilt;
    controls[7] = roll;
    controls[4] = jump;
    screen.scripted_controls = true;
}

void FireRow(GameScreen& screen, Arguments& arguments) {
    unsigned index = 0;
    float value = 0.0f;
    // Both values are read before the range check. The index must lie in 8..21 inclusive, so "fire
    // 8 1" sets slot 8 to 1 and "fire 7 1" fails.
    if (!arguments.Read(index) || !arguments.Read(value) || index < 8 || index > 21) Fail(248);
    screen.scripted_values[index] = value;
    screen.scripted_controls = true;
}

// Gives 0 when there is no prediction, no predicted own body or no candidate. Candidates are units
// of kind 0 or 1 on a nonzero team other than the own team. Squared distances are compared, so no
// square root is needed. Starting from 1e20 lets any entity nearer than 1e10 units win. On equal
// distances, the entity met first in iteration order stays.
std::int32_t NearestEnemy(const GameScreen& screen) {
    const GameSession& session = *screen.session;
    const Prediction* prediction = session.GetPrediction();
    const std::optional<physics::BodyState> own = prediction != nullptr ? prediction->OwnerBody() : std::nullopt;
    if (!own) return 0;
    const std::int32_t ownTeam = session.OwnTeam();
    double best = 1e20;
    std::int32_t found = 0;
    for (const auto& [id, entity] : session.World().Entities()) {
        // The own vehicle is no enemy, even while the player's team is not yet known.
        if ((entity.unit_kind != 0 && entity.unit_kind != 1) || entity.team == 0 || entity.team == ownTeam ||
            id == session.OwnVehicleId()) {
            continue;
        }
        const double dx = entity.position[0] - own->position.x;
        const double dy = entity.position[1] - own->position.y;
        const double dz = entity.position[2] - own->position.z;
        const double distance = dx * dx + dy * dy + dz * dz;
        if (distance < best) {
            best = distance;
            found = id;
        }
    }
    return found;
}

void TargetRow(GameScreen& screen, Arguments& arguments) {
    const std::string word = arguments.Word();
    std::int32_t id = 0;
    if (word == "enemy") {
        id = NearestEnemy(screen);
    } else if (word == "player") {
        // The name is a single word. The loop does not stop at a match, so when several players
        // share the name, the last one with a vehicle is targeted. Players without a vehicle are
        // skipped, and a name with no vehicle at all throws with the name appended.
        const std::string name = arguments.Word();
        bool found = false;
        for (const auto& [player, entry] : screen.session->Players()) {
            if (entry.name != name) continue;
            const auto vehicle = screen.session->PlayerVehicles().find(player);
            if (vehicle == screen.session->PlayerVehicles().end()) continue;
            id = static_cast<std::int32_t>(vehicle->second);
            found = true;
        }
        if (!found) throw std::runtime_error(ProtectedTextString(249) + name);
    } else {
        id = ParseScriptInteger(word);
    }
    // The id is recorded on the screen before the targeting object is told, and it is recorded
    // even when it is 0 from NearestEnemy.
    screen.target_copy = id;
    screen.targeting->SetTarget(*screen.session, id, false);
}

// Clears session, effects and targeting, marks the scene as needing a rebuild, and switches to
// lobby mode 1. Lobby mode 1 is the state that PointerRow, TextRow and KeyRow route to
// ExecuteLobbyCommand.
void DisconnectRow(GameScreen& screen) {
    screen.session->Reset();
    screen.effects->Reset();
    screen.targeting->Reset();
    screen.scene_ready = false;
    screen.lobby_mode = 1;
}

// X and Y are interface positions on a 640 x 480 canvas, scaled into the viewport. For example,
// width 1280 at x offset 0 turns x = 320 into 640. The editor and replay handlers get the scaled
// pixel position, while menus, lobby and in-game handlers get the unscaled X and Y. The pointer
// position stays set even when no handler takes the event.
void PointerRow(GameScreen& screen, Arguments& arguments, std::uint64_t nowMs) {
    int x = 0;
    int y = 0;
    if (!arguments.Read(x) || !arguments.Read(y)) Fail(250);
    const ui::Viewport& content = screen.viewport;
    screen.pointer_x =
        static_cast<float>(x) * static_cast<float>(content.width) / 640.0f + static_cast<float>(content.x);
    screen.pointer_y =
        static_cast<float>(y) * static_cast<float>(content.height) / 480.0f + static_cast<float>(content.y);
    PlatformInput move;
    move.kind = kInputMouseMove;
    move.x = screen.pointer_x;
    move.y = screen.pointer_y;
    if (HandleEditorPointer(screen, move, nowMs) || HandleReplayInput(screen, move, nowMs)) return;
    ui::UiInput event;
    event.kind = ui::kUiPointer;
    event.x = x;
    event.y = y;
    if (HandleMenusInput(screen, event, nowMs)) return;
    if (screen.lobby_mode == 1) {
        ExecuteLobbyCommand(screen, event, nowMs);
    } else if (InGameView(screen)) {
        if (screen.tactical_map_shown) {
            HandleTacticalMapCommands(screen, event, nowMs);
        } else {
            HandleMessageEntry(screen, event, nowMs);
        }
    }
}

void MouseRow(GameScreen& screen, Arguments& arguments, std::uint64_t nowMs) {
    // Raw deltas and wheel go only to the editor and then the replay handler. A row that neither
    // takes still succeeds silently.
    PlatformInput motion;
    motion.kind = kInputMotion;
    if (!arguments.Read(motion.x) || !arguments.Read(motion.y) || !arguments.Read(motion.wheel)) Fail(251);
    if (!HandleEditorPointer(screen, motion, nowMs)) HandleReplayInput(screen, motion, nowMs);
}

void TextRow(GameScreen& screen, const std::string& text, std::uint64_t nowMs) {
    // The text event sits at the current pointer, converted back to canvas coordinates. An open
    // command prompt takes it first, and an open game menu or help swallows it without error.
    // After that come the lobby, the open tactical map dialog and HUD typing, in that order. With
    // none of these open, the row fails.
    ui::UiInput event;
    event.kind = ui::kUiText;
    event.text = text;
    const ui::Point at = screen.viewport.ToCanvas(screen.pointer_x, screen.pointer_y);
    event.x = at.x;
    event.y = at.y;
    if (screen.command_dialogue->Prompt().IsOpen()) {
        HandleMenusInput(screen, event, nowMs);
        return;
    }
    if (screen.game_menu->IsOpen() || screen.help->IsOpen()) return;
    if (screen.lobby_mode == 1) {
        ExecuteLobbyCommand(screen, event, nowMs);
    } else if (InGameView(screen) && screen.tactical_map_shown && screen.tactical_map->Dialog().open) {
        HandleTacticalMapCommands(screen, event, nowMs);
    } else if (InGameView(screen) && screen.hud->Panel().Typing()) {
        HandleMessageEntry(screen, event, nowMs);
    } else {
        Fail(252);
    }
}

// False when the command key handler took the key (the row is then not logged).
bool KeyRow(GameScreen& screen, Arguments& arguments, std::uint64_t nowMs) {
    // Any nonzero DOWN counts as a press. The player-list keys handler always sees the key but
    // never stops it. After that, the first of editor, replay, menus, lobby, tactical map, message
    // entry and loadout keys to take the key ends the chain, and the game mapper gets what is
    // left.
    PlatformInput key;
    key.kind = kInputKey;
    int down = 0;
    key.key = arguments.Word();
    if (key.key.empty() || !arguments.Read(down)) Fail(253);
    key.down = down != 0;
    if (HandleCommandKey(screen, key, nowMs)) return false;
    HandlePlayerListKeys(screen, key, nowMs);
    const ui::UiInput event = ToUiEvent(screen, key);
    if (HandleEditorPointer(screen, key, nowMs) || HandleReplayInput(screen, key, nowMs) ||
        HandleMenusInput(screen, event, nowMs)) {
        return true;
    }
    if (screen.lobby_mode == 1) {
        ExecuteLobbyCommand(screen, event, nowMs);
        return true;
    }
    if (screen.lobby_mode == 0) {
        if (screen.tactical_map_shown) {
            HandleTacticalMapShown(screen, key, nowMs);
            return true;
        }
        if (HandleMessageEntry(screen, event, nowMs)) return true;
        if (HandleLoadoutKeys(screen, key, nowMs)) return true;
    }
    screen.game_mapper->HandleKey(key.key, key.down, nowMs);
    return true;
}

void ShadowsRow(GameScreen& screen, Arguments& arguments) {
    unsigned level = 0;
    if (!arguments.Read(level) || level > 3) Fail(254);
    // Both the stored preferences and the menu's copy are set, so the settings menu shows the
    // level the script chose. Levels run from 0 to 3.
    screen.preferences->settings.shadows = static_cast<int>(level);
    screen.menu_settings.shadows = static_cast<int>(level);
}

void SkyboxRow(GameScreen& screen, Arguments& arguments) {
    const std::string word = arguments.Word();
    if (word != "on" && word != "off") Fail(255);
    screen.preferences->settings.skybox = word == "on";
    screen.menu_settings.skybox = word == "on";
}

void ViewRow(GameScreen& screen, Arguments& arguments) {
    // "follow" drops the scripted camera. Otherwise the first word is the eye x, read by
    // ParseScriptFloat with its own exceptions, and the five stream reads that follow fail with
    // text 257. The view is 360 high only with an own vehicle, the HUD preference on and free
    // flight off; otherwise it is 480.
    const std::string first = arguments.Word();
    if (first == "follow") {
        screen.script_view.reset();
        return;
    }
    float values[6] = {ParseScriptFloat(first)};
    for (int i = 1; i < 6; ++i) {
        if (!arguments.Read(values[i])) Fail(257);
    }
    const bool cockpit =
        screen.session->OwnVehicleId() != 0 && screen.preferences->hud && !screen.free_flight->Active();
    screen.script_view =
        Camera::LookAt({values[0], values[1], values[2]}, {values[3], values[4], values[5]}, 640, cockpit ? 360 : 480);
}

void ReportRow(GameScreen& screen, Arguments& arguments, std::uint64_t nowMs) {
    const std::filesystem::path path = PathFromUtf8(arguments.Word());
    // While a replay plays, the dump carries the replay's time truncated to whole milliseconds
    // rather than the wall clock. An empty PATH writes nothing.
    const std::uint64_t time =
        ReplayPlaying(screen) ? static_cast<std::uint64_t>(screen.replay->Player()->Time()) : nowMs;
    WriteStateDump(screen, path, time);
}

[[noreturn]] void CrashRow() {
    // The crash route's own test: a write through a null address.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::abort();
}

}  // namespace

// Reads base 10. end == begin means no digits were found. Checking against the int limits as well
// as ERANGE catches values that fit a 64-bit long but not int32, e.g. "3000000000". "12abc" gives
// 12.
std::int32_t ParseScriptInteger(const std::string& word) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin) throw std::invalid_argument("invalid stoi argument");
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) throw std::out_of_range("stoi argument out of range");
    return static_cast<std::int32_t>(value);
}

float ParseScriptFloat(const std::string& word) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    // Words such as "nan" and "inf" parse. NaN is reported as invalid and infinity as out of
    // range, so neither reaches the camera.
    const float value = std::strtof(begin, &end);
    // A coordinate that is not a number cannot place a camera.
    if (end == begin || std::isnan(value)) throw std::invalid_argument("invalid stof argument");
    if (errno == ERANGE || std::isinf(value)) throw std::out_of_range("stof argument out of range");
    return value;
}

void ExecuteScriptCommand(GameScreen& screen, std::string_view command, std::uint64_t nowMs) {
    // RefreshPresenterSettings runs before every row, including rows that then throw. Extra words
    // after a command's arguments are ignored.
    RefreshPresenterSettings(screen);
    Arguments arguments(command);
    const std::string word = arguments.Word();
    bool logged = true;
    bool typed = false;
    if (word == "team") {
        TeamRow(screen, arguments);
    } else if (word == "spawn") {
        SpawnRow(screen, arguments);
    } else if (word == "controls") {
        ControlsRow(screen, arguments);
    } else if (word == "fire") {
        FireRow(screen, arguments);
    } else if (word == "chat") {
        const std::string text = arguments.Rest();
        // The whole rest of the row is the chat line. IsBugReportCommand picks between composing
        // the bug report and sending the line.
        if (IsBugReportCommand(text)) {
            ComposeBugReport(screen, nowMs);
        } else {
            screen.session->SendChat(text, 0, 0);
        }
    } else if (word == "target") {
        TargetRow(screen, arguments);
    } else if (word == "reconnect") {
        ConnectToServer(screen, false, nowMs);
    } else if (word == "disconnect") {
        DisconnectRow(screen);
    } else if (word == "map") {
        // Toggling the map releases all held input, so no key or button stays pressed across the
        // switch.
        screen.tactical_map_shown = !screen.tactical_map_shown;
        ReleaseAllInput(screen, nowMs);
    } else if (word == "pointer") {
        PointerRow(screen, arguments, nowMs);
    } else if (word == "mouse") {
        MouseRow(screen, arguments, nowMs);
    } else if (word == "text") {
        TextRow(screen, arguments.Rest(), nowMs);
        // typed makes the trace store a fixed text instead of the typed characters.
        typed = true;
    } else if (word == "key") {
        logged = KeyRow(screen, arguments, nowMs);
    } else if (word == "shadows") {
        ShadowsRow(screen, arguments);
    } else if (word == "skybox") {
        SkyboxRow(screen, arguments);
    } else if (word == "snapshot") {
        screen.snapshot = PathFromUtf8(arguments.Word());
    } else if (word == "soundcheck") {
        screen.audio->PreloadAll();
        screen.session->AddNotice(ProtectedTextString(256));
    } else if (word == "view") {
        ViewRow(screen, arguments);
    } else if (word == "report") {
        ReportRow(screen, arguments, nowMs);
    } else if (word == "quit") {
        screen.quit = true;
    } else if (word == "crash") {
        CrashRow();
    } else {
        // The unknown word is appended to the message; a word is always present, since the loader
        // refuses rows without a command.
        throw std::runtime_error(ProtectedTextString(258) + word);
    }
    // Key rows taken by the command key handler leave no trace line.
    if (!logged) return;
    // No trace stream means no line. The line is written only after the row has succeeded, so a
    // row that throws leaves nothing.
    if (std::ofstream* out = Trace(screen)) {
        *out << "{\"time\":" << nowMs
             << ",\"command\":" << JsonString(typed ? ProtectedTextString(259) : std::string(command)) << "}\n";
    }
}

}  // namespace quarrix::client
