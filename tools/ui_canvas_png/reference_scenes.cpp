/*
 * Builds the general reference scenes and the ReferenceScenes list that main starts from. The
 * message panel scene turns a fixed log of chat lines and notices into message lines for viewer
 * player 3 on team 1. It opens the panel's typing line with Enter and typed text, then lays a
 * strip map over everything last. The command dialogue scene runs five lines through a real
 * CommandDialogue and logs each line and its reply as notices before opening the prompt.
 * ReferenceScenes collects its own entries and the cockpit, tactical map and game menu scenes once
 * into a static list.
 */
#include "tools/ui_canvas_png/reference_scenes.h"

#include <string>

#include "base/protected_text.h"
#include "tools/ui_canvas_png/cockpit_scenes.h"
#include "tools/ui_canvas_png/game_menu_scenes.h"
#include "tools/ui_canvas_png/hud_scenes.h"
#include "tools/ui_canvas_png/showcase.h"
#include "tools/ui_canvas_png/tactical_map_scenes.h"
#include "ui/command_dialogue.h"
#include "ui/message_line.h"
#include "ui/message_panel.h"

namespace quarrix::tools {

namespace ui = client::ui;

namespace {

// Dee's line is addressed to this player and Cy's to player 8, so the viewer is the recipient of
// one private line only.
constexpr std::int32_t kViewerPlayer = 3;
constexpr std::int32_t kViewerTeam = 1;

ui::LogMessage Chat(std::uint64_t stamp, std::int32_t channel, std::string sender, std::int32_t team,
                    std::string body, std::string second = "", std::int32_t recipient = 0) {
    // Every chat has kind 5; the values follow LogMessage's order: stamp, kind, channel,
    // recipient, body, sender, second text, team.
    return {stamp, 5, channel, recipient, std::move(body), std::move(sender), std::move(second), team};
}

ui::LogMessage Notice(std::uint64_t stamp, std::int32_t kind, std::string body) {
    // A notice has no channel, recipient, sender, second text or team.
    return {stamp, kind, 0, 0, std::move(body), "", "", 0};
}

ui::UiInput Typed(std::string text) {
    ui::UiInput event;
    event.kind = ui::kUiText;
    event.text = std::move(text);
    return event;
}

ui::UiInput Enter() {
    ui::UiInput event;
    event.kind = ui::kUiKey;
    event.key = ui::kUiKeyEnter;
    event.key_name = "enter";
    event.down = true;
    return event;
}

}  // namespace

void DrawMessagePanelScene(ui::Canvas& canvas, ui::UiResources& resources) {
    using client::ProtectedTextString;
    const std::vector<ui::LogMessage> log{
        Notice(1, 1, "Ann " + ProtectedTextString(307) + " the game."),
        Chat(2, 0, "Ann", 1, "Form up at the north uplink.", "[QX]"),
        Chat(3, 0, "Bo", 2, "Incoming from the east ridge, three tanks."),
        Chat(4, 4, "Cy", 1, "Covering the refuel pad."),
        Chat(5, 5, "Dee", 2, "gg, rematch later?", "", kViewerPlayer),
        Notice(6, 1, "Uplink " + ProtectedTextString(308) + " by the red team."),
        Notice(7, 9, "The server restarts in 10 minutes."),
        Notice(8, 1, ProtectedTextString(309) + ": tank 4 is low on fuel."),
        Chat(9, 0, "Ann", 1,
             "Everyone hold your positions until the bombers have crossed the river, then push along the valley "
             "floor in two groups.",
             "[QX]"),
        Chat(10, 5, "Cy", 1, "on my way", "", 8),
        Notice(11, 1, "Tank 7 " + ProtectedTextString(306) + "."),
    };
    const std::vector<ui::MessageLine> lines = ui::BuildMessageLines(log, kViewerPlayer, kViewerTeam);

    canvas.Clear(ui::RampColor(16, 0.02));
    canvas.DrawText(resources, ui::kOptionsFont, 210, 20, "SQUADS", ui::RampColor(17, 1.0));
    canvas.DrawText(resources, ui::kSmallFont, 210, 45, "The message log of the lobby, typing a team line.",
                    ui::RampColor(6, 0.8));

    ui::MessagePanel panel;
    panel.rect = {33, 357, 606, 457};
    panel.scrollbar.rect = {596, 360, 604, 455};
    panel.side_bars = true;
    // Enter and the text both arrive at 10000; the panel is drawn 250 ms later, with "Team" as the
    // last argument.
    panel.HandleInput(Enter(), 10000);
    panel.HandleInput(Typed("Moving out now, follow my marker at the bridge."), 10000);
    panel.Draw(canvas, resources, lines, kViewerTeam, 10250, "Team");
    // Drawn last, so the strip map lies over the panel and the heading.
    canvas.DrawStripMap(resources.GetStripMap("squads_skeleton"), 0, 0);
}

void DrawCommandDialogueScene(ui::Canvas& canvas, ui::UiResources& resources) {
    canvas.DrawBitmap(resources.GetBitmap("title_screen"), 0, 0, 0, 1.0f, ui::kBitmapOpaque);
    canvas.ShadeRect({0, 0, 639, 479}, 0.45f);
    canvas.DrawStripMap(resources.GetStripMap("zodedadade_cockpit"), 0, 0);

    // Earlier lines and their replies, shown as local notices.
    ui::CommandDialogue dialogue;
    std::vector<ui::LogMessage> log;
    std::uint64_t stamp = 0;
    // Each line and its reply take one stamp each, so the ten notices are stamped 1 to 10.
    for (const char* line : {"help", "debug hitbox", "help debug", "peek net", "hello there"}) {
        log.push_back(Notice(++stamp, 8, "> " + std::string(line)));
        log.push_back(Notice(++stamp, 8, dialogue.Execute(line)));
    }
    ui::MessagePanel panel;
    panel.rect = {143, 357, 503, 457};
    panel.scrollbar.rect = {493, 360, 501, 455};
    panel.side_bars = true;
    // Drawn with team 0 at time 5000.
    panel.Draw(canvas, resources, ui::BuildMessageLines(log, kViewerPlayer, kViewerTeam), 0, 5000, "All");

    // The prompt is opened and given text only after the log is built, and is drawn at 1234.
    dialogue.OpenPrompt();
    dialogue.HandleInput(Typed("debug physics"));
    dialogue.Prompt().Draw(canvas, resources, 1234);
}

const std::vector<ReferenceScene>& ReferenceScenes() {
    static const std::vector<ReferenceScene> scenes = [] {
        std::vector<ReferenceScene> all{
            {"showcase", DrawShowcase},
            {"message-panel", DrawMessagePanelScene},
            {"command-dialogue", DrawCommandDialogueScene},
            {"radar-long", DrawRadarLongScene},
            {"radar-short", DrawRadarShortScene},
            {"player-list", DrawPlayerListScene},
            {"carrying-list", DrawCarryingListScene},
        };
        // Appended after the seven fixed entries, in this order.
        for (const ReferenceScene& scene : CockpitScenes()) all.push_back(scene);
        for (const ReferenceScene& scene : TacticalMapScenes()) all.push_back(scene);
        for (const ReferenceScene& scene : GameMenuScenes()) all.push_back(scene);
        return all;
    }();
    return scenes;
}

}  // namespace quarrix::tools
