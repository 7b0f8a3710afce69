/*
 * Registers the game view's commands in the command dialogue and recognizes the bug-report chat
 * line. AddPlainCommand wraps each argument-less action with its name as the usage text. Each
 * lambda keeps a raw GameScreen pointer and, when the dialogue runs it, acts on the session, HUD,
 * targeting or preferences, returning its reply as a string. IsBugReportCommand is a separate text
 * matcher.
 */
#include "app/game_commands.h"

#include "app/frame_handlers.h"
#include "app/game_screen.h"
#include "base/protected_text.h"

namespace quarrix::client {
namespace {

using Arguments = ui::CommandDialogue::Arguments;

// A command whose usage text is its own name and that takes no arguments.
void AddPlainCommand(GameScreen& screen, std::string name, std::function<std::string()> run) {
    // The usage is copied before the name is moved into the dialogue.
    std::string usage = name;
    screen.command_dialogue->AddCommand(std::move(name), 0, 0, std::move(usage),
                                        [run = std::move(run)](const Arguments&) { return run(); });
}

// True only for a nonzero own id that is found in the world with health above 0.
bool HasLiveVehicle(const GameScreen& screen) {
    const GameSession& session = *screen.session;
    const Entity* own = session.OwnVehicleId() != 0 ? session.World().Find(session.OwnVehicleId()) : nullptr;
    return own != nullptr && own->health > 0.0f;
}

}  // namespace

void RegisterGameCommands(GameScreen& screen) {
    // Every command keeps this pointer, so the screen must outlive the command dialogue's
    // commands.
    GameScreen* s = &screen;
    AddPlainCommand(screen, "toggle_radar_ranges", [s] {
        s->preferences->radar_ranges = !s->preferences->radar_ranges;
        return std::string();
    });
    AddPlainCommand(screen, "cycle_map_type", [s] {
        // The map display type cycles through 0, 1 and 2, then back to 0.
        s->hud->SetMapDisplayType((s->hud->MapDisplayType() + 1) % 3);
        return std::string();
    });
    AddPlainCommand(screen, "clear_target", [s] {
        s->targeting->RunCommand(*s->session, "clear_target", 1.0f, s->previous_frame_time);
        s->target_copy = 0;
        return std::string();
    });
    AddPlainCommand(screen, "scroll_text_upward", [s] {
        s->hud->Panel().scrollbar.ScrollBy(-1);
        return std::string();
    });
    AddPlainCommand(screen, "scroll_text_downward", [s] {
        s->hud->Panel().scrollbar.ScrollBy(1);
        return std::string();
    });
    // Takes zero or one argument. With one, it sets the theme and rebuilds the sky if assets are
    // loaded; in both cases it replies with the current theme.
    screen.command_dialogue->AddCommand("sky", 0, 1, ProtectedTextString(231), [s](const Arguments& arguments) {
        if (!arguments.empty()) {
            s->session->SetSkyTheme(arguments[0]);
            if (const assets::WorldAssets* world = s->session->Assets()) s->scene->RebuildSky(*world);
        }
        return ProtectedTextString(232) + s->session->SkyTheme() + "'.";
    });
    AddPlainCommand(screen, "suicide", [s] {
        // Refused first during replay, free flight or the map editor, then without a live vehicle;
        // only after both checks is the chat command sent.
        if (ReplayPlaying(*s) || s->free_flight->Active() || s->map_editor->active) return ProtectedTextString(236);
        if (!HasLiveVehicle(*s)) return ProtectedTextString(237);
        s->session->SendChat("!suicide", 0, 0);
        return ProtectedTextString(238);
    });
    AddPlainCommand(screen, "freecam", [s] {
        if (s->session->OwnVehicleId() == 0) return ProtectedTextString(241);
        // Held input is released before the free-camera chat command is sent.
        ReleaseAllInput(*s, s->previous_frame_time);
        s->session->SendChat(ProtectedTextString(239), 0, 0);
        return ProtectedTextString(240);
    });
}

bool IsBugReportCommand(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return false;
    // Trims spaces and tabs at both ends; find_last_not_of cannot fail here, because a non-blank
    // character was already found.
    const std::string_view word = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    constexpr std::string_view kBug = "/bug";
    if (word.size() != kBug.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Compares after folding ASCII capitals only: "  /BUG\t" matches, while "/bugs" and "/
        // bug" do not.
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (c != kBug[i]) return false;
    }
    return true;
}

}  // namespace quarrix::client
