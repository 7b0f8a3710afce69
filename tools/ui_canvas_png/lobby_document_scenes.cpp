// The lobby's document pages: statistics documents as the game server lays
// them out, the team resources of a session without a server, and the units
// page over the demo data's briefing documents.
#include <string>

#include "lobby/lobby_pages.h"
#include "net/protocol/packet.h"
#include "session/game_session.h"
#include "tools/ui_canvas_png/lobby_scenes.h"
#include "tools/ui_canvas_png/observer_scene.h"

namespace quarrix::tools {

namespace ui = client::ui;
namespace protocol = server::protocol;

namespace {

using namespace std::string_literals;

// A player's record in two columns with categories, and the controls sheet
// that ends it.
const std::string kStatsDocument =
    "$NAME\0Ann\0$TYPE\0Current\0"
    "$CATEGORY\0Combat\0Kills\0"
    "27\0Deaths\0"
    "9\0Ratio\0"
    "3.00\0"
    "$CATEGORY\0Vehicles\0Tank time\0"
    "1 h 12 min\0Scout time\0"
    "18 min\0"
    "$LABEL\0(this match)\0"
    "$NEXT_COL\0\0"
    "$CATEGORY\0Objectives\0Uplinks taken\0"
    "4\0Buildings placed\0"
    "11\0$SECRET\0not shown\0"
    "$CATEGORY\0Controls\0"
    "$CTRL\0Fire the main gun with the left button and the missiles with the right one. Hold shift for full "
    "thrust, ctrl for a slow creep; tab cycles the targets in view and the map key shows the tactical map.\0"
    "After\0not shown either\0"s;

// Draws with no session. StatsTimeout calls this twice on the same pages, so the settings here are
// repeated on each draw.
void DrawStats(ui::Canvas& canvas, ui::LobbyPages& pages, std::uint64_t nowMs) {
    pages.page = ui::kYourStatisticsPage;
    pages.statsName = "Ann";
    pages.statsCurrent = true;
    pages.pointerX = 400;
    pages.pointerY = 435;  // over Reload
    pages.Draw(canvas, nullptr, nowMs);
}

void StatsPage(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    pages.statsName = "Ann";
    pages.ApplyServerMessage(
        {54, protocol::DocumentData{ui::kStatsDocumentKind, {kStatsDocument.begin(), kStatsDocument.end()}}}, 50000);
    // This draw lands 300 ms after the document arrived.
    DrawStats(canvas, pages, 50000 + 25 * 12);  // the status half typed out
}

void StatsTimeout(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    pages.statsName = "Ann";
    // The request goes out at 1000 ms. The first draw is 10001 ms later, and the second 2000 ms
    // after that on the same canvas, so the kept picture shows the state two seconds after giving
    // up.
    pages.RequestStats(1000);
    DrawStats(canvas, pages, 11001);  // gives up
    DrawStats(canvas, pages, 11001 + 2000);
}

void TeamStatsWithoutSession(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    pages.page = ui::kTeamStatisticsPage;
    // With a null session and time 0, the team page has no data to show.
    pages.Draw(canvas, nullptr, 0);
}

void TeamStatsOwnTeam(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    const auto session = MakeQuietSession();
    protocol::TeamInfo teams;
    teams.teams[0].value = 1;
    teams.teams[0].texts[0] = "Crimson Comets";
    teams.teams[1].value = 2;
    teams.teams[1].texts[0] = "Azure Drifters";
    // The team names come first, then the player, then the OwnPlayer message naming player 7, so
    // the session knows Ann's team before any vehicle is added.
    session->HandleMessage({40, teams}, 0);
    AddPlayer(*session, 7, "Ann", 1);
    session->HandleMessage({23, protocol::OwnPlayer{7, false}}, 0);
    // Vehicle ids run from 100 in call order: 25 on team 1 (100..124), 6 on team 2 (125..130) and
    // 3 on team 0 (131..133).
    std::int32_t id = 100;
    const auto add = [&](std::int32_t kind, std::int32_t team, std::int32_t count) {
        for (int i = 0; i < count; ++i) AddVehicle(*session, 0, id++, kind, team, 1.0f);
    };
    add(0, 1, 4);
    // These two edits come after the first add, which creates ids 100..103.
    session->World().Entities()[100].quantities[8] = 6;  // hunters
    session->World().Entities()[101].cargo_value = 13;   // a captured pod
    add(1, 1, 2);
    add(25, 1, 2);
    add(26, 1, 1);
    add(27, 1, 1);
    add(33, 1, 3);
    add(10, 1, 12);
    add(0, 2, 3);
    add(30, 2, 2);
    add(35, 2, 1);
    add(21, 0, 1);
    add(29, 0, 2);

    ui::LobbyPages pages(resources, {}, {});
    pages.page = ui::kTeamStatisticsPage;
    pages.Draw(canvas, session.get(), 0);
}

void DrawUnits(ui::Canvas& canvas, ui::UiResources& resources, const char* document, std::int32_t pointerX,
               std::int32_t pointerY, std::int32_t scroll = 0) {
    ui::LobbyPages pages(resources, {}, {});
    pages.page = ui::kUnitsBriefingPage;
    pages.LoadDocument(document);
    // The topic follows the document's first letter: "vehicles/..." gives 2, "weapons/..." gives
    // 3, and anything else gives 0. The document must not be empty.
    pages.briefingTopic = document[0] == 'v' ? 2 : document[0] == 'w' ? 3 : 0;
    // The scroll is applied after the document loads; it is 0 unless given.
    pages.briefingScroll.ScrollBy(scroll);
    pages.pointerX = pointerX;
    pages.pointerY = pointerY;
    pages.Draw(canvas, nullptr, 0);
}

void UnitsTankLink(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    DrawUnits(canvas, resources, "vehicles/tank.html", 196, 312);  // on the scout link
}

void UnitsScrolled(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    DrawUnits(canvas, resources, "weapons/piercer.html", 300, 150, 19);
}

void UnitsNoPrevious(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    DrawUnits(canvas, resources, "bases/energy.html", 85, 20);  // over the bases and vehicles buttons
}

}  // namespace

// Appends seven scenes in a fixed order after whatever the list already holds.
void AppendLobbyDocumentScenes(std::vector<ReferenceScene>& scenes) {
    scenes.push_back({"stats-page", StatsPage});
    scenes.push_back({"stats-timeout", StatsTimeout});
    scenes.push_back({"team-stats-no-session", TeamStatsWithoutSession});
    scenes.push_back({"team-stats-own-team", TeamStatsOwnTeam});
    scenes.push_back({"units-tank-link", UnitsTankLink});
    scenes.push_back({"units-scrolled", UnitsScrolled});
    scenes.push_back({"units-no-previous", UnitsNoPrevious});
}

}  // namespace quarrix::tools
