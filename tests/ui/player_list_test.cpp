// The player lists: the snapshot of a session (vehicles, carried items, uplink
// roles, team names), the row texts and brightness, and the paging of both
// lists.

#include "ui/player_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"
#include "tools/ui_canvas_png/observer_scene.h"
#include "ui/shaded_palette.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;
using tools::AddPlayer;

// Sends message kind 30 with a PlayerVehicle that binds the player to the entity. The test passes
// 0xFFFFFFFF for a player whose row then reads entity -1 while still being in play.
void Vehicle(GameSession& session, std::uint32_t player, std::uint32_t entity) {
    session.HandleMessage({30, protocol::PlayerVehicle{player, entity}}, 0);
}

// Sends message kind 41 with an EntityStatus for the player that carries the item byte. The
// snapshot turns that byte into the row's carrying text.
void Carry(GameSession& session, std::uint32_t player, std::uint8_t item) {
    session.HandleMessage({41, protocol::EntityStatus{player, true, 1, item}}, 0);
}

// Six players get team names, vehicles, carried items and uplink records through session messages.
// Each row is then checked by looking it up by player id. Only ann's position, index 0, is taken
// for granted.
TEST(PlayerList, SnapshotOfASession) {
    const auto session = tools::MakeQuietSession();
    protocol::TeamInfo teams;
    teams.teams[0].texts[0] = "Crimson";
    teams.teams[1].texts[0] = "Azure";
    // Team slot 0 of the TeamInfo becomes team 1's name and slot 1 becomes team 2's. The
    // snapshot's teamNames keeps index 0 empty, so a team number indexes it directly.
    session->HandleMessage({40, teams}, 0);
    // The later checks expect ann's 12 kills, 4 deaths and the "[QX]" label on her row.
    AddPlayer(*session, 1, "ann", 1, 12, 4);
    AddPlayer(*session, 2, "bo", 1);
    AddPlayer(*session, 3, "cy", 1);
    AddPlayer(*session, 4, "dee", 2);
    AddPlayer(*session, 5, "eve", 1);
    AddPlayer(*session, 6, "fay", 1);
    // Message kind 23 makes player 1 the own player. The snapshot's ownTeam then follows her team,
    // 1, and inGame stays false.
    session->HandleMessage({23, protocol::OwnPlayer{1, false}}, 0);
    Vehicle(*session, 1, 101);
    Vehicle(*session, 2, 102);
    // An entity of 0xFFFFFFFF gives a row with entity -1 that still counts as in play. This is the
    // "in play without a vehicle" case that the carrying list later draws as "(dead)".
    Vehicle(*session, 3, 0xFFFFFFFFu);  // dead
    Vehicle(*session, 4, 104);
    Vehicle(*session, 6, 106);
    Carry(*session, 1, 3);
    Carry(*session, 2, kCapturedCargoItem);
    Carry(*session, 6, 12);
    // Eve never got a vehicle message, so her row is not in play and her item 4 gives no carrying
    // text.
    Carry(*session, 5, 4);                                             // not in play: nothing shown
    // TeamRecord values are team, entity and state. State 3 on ann's own team's uplink gives
    // status text 508. State 1 on the other team's uplink, held by bo, gives text 292.
    session->HandleMessage({42, protocol::TeamRecord{1, 101, 3}}, 0);  // ann commands her team's uplink
    session->HandleMessage({42, protocol::TeamRecord{2, 102, 1}}, 0);  // bo holds the other team's

    const PlayerListSnapshot list = BuildPlayerListSnapshot(*session);
    EXPECT_EQ(list.teamNames, (std::array<std::string, 3>{"", "Crimson", "Azure"}));
    EXPECT_EQ(list.ownPlayer, 1);
    EXPECT_EQ(list.ownTeam, 1);
    EXPECT_FALSE(list.inGame);
    // There is one row per added player, eve included even though she is out of play.
    ASSERT_EQ(list.rows.size(), 6u);
    struct Expected {
        std::int32_t player;
        std::int32_t entity;
        bool inPlay;
        std::string carrying;
        std::string status;
    };
    // Item 3 shows its object type name and the captured cargo item shows its own text. Item 12
    // maps to "Unknown". Players without a carried item or an uplink record have empty texts.
    const std::vector<Expected> expected = {
        {1, 101, true, ObjectTypeName(3), ProtectedTextString(508)},
        {2, 102, true, ProtectedTextString(kCapturedCargoText), ProtectedTextString(292)},
        {3, -1, true, "", ""},
        {4, 104, true, "", ""},
        {5, -1, false, "", ""},
        {6, 106, true, "Unknown", ""},
    };
    for (const Expected& e : expected) {
        const auto row = std::find_if(list.rows.begin(), list.rows.end(),
                                      [&](const PlayerListRow& r) { return r.player == e.player; });
        ASSERT_NE(row, list.rows.end()) << e.player;
        EXPECT_EQ(row->entity, e.entity) << e.player;
        EXPECT_EQ(row->inPlay, e.inPlay) << e.player;
        EXPECT_EQ(row->carrying, e.carrying) << e.player;
        EXPECT_EQ(row->status, e.status) << e.player;
    }
    const PlayerListRow& ann = list.rows[0];
    EXPECT_EQ(ann.name, "ann");
    EXPECT_EQ(ann.label, "[QX]");
    EXPECT_EQ(ann.kills, 12);
    EXPECT_EQ(ann.deaths, 4);

    // The own uplink held in state 2 makes a carrier.
    session->HandleMessage({42, protocol::TeamRecord{1, 101, 2}}, 0);
    // Setting the same uplink to state 2 switches ann's status to text 507, so the status depends
    // on the record's state as well as on who holds it.
    EXPECT_EQ(BuildPlayerListSnapshot(*session).rows[0].status, ProtectedTextString(507));
}

// The score text is the current kills right-aligned in two characters. It is followed by kills
// divided by deaths with two decimals, or nothing when deaths is 0. For example 12/4 gives " 5
// 3.00", 7/3 gives "2.33", and 0/9 gives "0.00".
TEST(PlayerList, ScoreTexts) {
    struct Case {
        std::int32_t currentKills, kills, deaths;
        const char* text;
    };
    for (const Case c :
         {Case{5, 12, 4, " 5 3.00"}, Case{5, 12, 0, " 5"}, Case{12, 7, 3, "12 2.33"}, Case{0, 0, 9, " 0 0.00"}}) {
        PlayerListRow row;
        row.currentKills = c.currentKills;
        row.kills = c.kills;
        row.deaths = c.deaths;
        EXPECT_EQ(PlayerScoreText(row), c.text);
    }
}

// Every row made here has entity 100 + player, so it has a vehicle. The drawing tests set inPlay
// themselves where it matters.
PlayerListRow Row(std::int32_t player, std::int32_t team, std::string name) {
    PlayerListRow row;
    row.player = player;
    row.team = team;
    row.entity = 100 + player;
    row.name = std::move(name);
    return row;
}

// The fixture holds the demo resources and the small font's cell size, which turns character
// counts into pixel positions.
class PlayerListDrawing : public ::testing::Test {
protected:
    UiResources resources{test::DemoDataFolder()};
    CellSize cell = resources.FontCellSize(kSmallFont);

    // The colours drawn in a rectangle, 0 aside.
    static std::set<std::uint8_t> Colors(const Canvas& canvas, const Rect& r) {
        std::set<std::uint8_t> colors;
        for (std::int32_t y = r.y0; y <= r.y1; ++y) {
            for (std::int32_t x = r.x0; x <= r.x1; ++x) {
                if (canvas.PixelAt(x, y) != 0) colors.insert(canvas.PixelAt(x, y));
            }
        }
        return colors;
    }
    // Returns how many rows fit on a page for a 640-wide canvas of the given height.
    std::uint32_t RowsFor(std::uint32_t canvasHeight) {
        Canvas canvas(resources.Palette(), 640, canvasHeight, true);
        return PlayerList::RowsPerPage(canvas, resources);
    }
};

// Each case draws "ann" for team 1 with own player 1. The name's colour steps down ramp 15 from
// 1.0 to 0.25: other player, then out of play, then both.
TEST_F(PlayerListDrawing, RowsAreBrighterForTheOwnPlayerAndDimmerWithoutAVehicle) {
    struct Case {
        bool inPlay;
        std::int32_t player;
        std::uint8_t color;  // ramp 15 (191..203) at 1.0, 0.75, 0.5, 0.25
    };
    for (const Case c : {Case{true, 1, 191}, Case{true, 2, 194}, Case{false, 1, 197}, Case{false, 2, 200}}) {
        Canvas canvas(resources.Palette(), 640, 480, true);
        PlayerListRow row;
        row.player = c.player;
        row.team = 1;
        row.name = "ann";
        row.inPlay = c.inPlay;
        // DrawRow returns the height it used, one font cell. The colour check covers exactly the
        // three cells of "ann".
        EXPECT_EQ(PlayerList::DrawRow(canvas, resources, row, 1, 20, 50, false, 0), cell.height);
        EXPECT_EQ(Colors(canvas, {20, 50, 20 + 3 * cell.width - 1, 50 + cell.height - 1}),
                  std::set<std::uint8_t>{c.color});
    }

    // The carrying list: a team-mate in play without a vehicle shows "(dead)"
    // and what follows starts 7 cells later.
    Canvas canvas(resources.Palette(), 640, 480, true);
    PlayerListRow dead;
    dead.player = 2;
    dead.team = 1;
    dead.name = "bo";
    dead.inPlay = true;
    dead.carrying = "Shield";
    // With the carrying flag set and 10 as the last argument, the checked columns start 10 pixels
    // right of cell boundaries. "(dead)" sits in cells 36 to 42 and "Shield" starts at cell 43,
    // each in its own colour.
    PlayerList::DrawRow(canvas, resources, dead, 1, 0, 50, true, 10);
    const std::int32_t bottom = 50 + cell.height - 1;
    EXPECT_EQ(Colors(canvas, {36 * cell.width + 10, 50, 42 * cell.width + 9, bottom}),
              std::set<std::uint8_t>{RampColor(1, 0.85)});
    EXPECT_EQ(Colors(canvas, {43 * cell.width + 10, 50, 49 * cell.width + 9, bottom}),
              std::set<std::uint8_t>{RampColor(18, 0.75)});
}

TEST_F(PlayerListDrawing, PagesOfBothTeams) {
    // Canvas height 80 + 20 lines: 20 rows per page.
    const auto height = static_cast<std::uint32_t>(80 + 20 * cell.height);
    ASSERT_EQ(RowsFor(height), 20u);
    EXPECT_EQ(RowsFor(1), 1u);

    PlayerListSnapshot list;
    list.teamNames = {"", "Crimson", "Azure"};
    list.ownPlayer = 1;
    // 25 crimson rows need two pages at 20 rows per page. The 3 azure rows need one page. A team
    // with no rows, team 0, still counts one page.
    for (std::int32_t i = 1; i <= 25; ++i) list.rows.push_back(Row(i, 1, "c" + std::to_string(i)));
    for (std::int32_t i = 31; i <= 33; ++i) list.rows.push_back(Row(i, 2, "a" + std::to_string(i)));
    EXPECT_EQ(list.PageCount(1, 20), 2u);
    EXPECT_EQ(list.PageCount(2, 20), 1u);
    EXPECT_EQ(list.PageCount(0, 20), 1u);

    // Each page is drawn on its own heap canvas, so all three pictures stay alive to be compared
    // pixel by pixel.
    const auto draw = [&](std::uint32_t page) {
        auto canvas = std::make_unique<Canvas>(resources.Palette(), 640, height, true);
        PlayerList::DrawBothTeams(*canvas, resources, list, page);
        return canvas;
    };
    const auto first = draw(0);
    const auto second = draw(1);
    const auto clamped = draw(7);
    // Rows start at y 50. Team 1 is drawn in the left half, x 0 to 319, and team 2 in the right
    // half, x 320 to 639.
    const auto rows = [&](const Canvas& canvas, std::int32_t x0, std::int32_t x1, std::int32_t count) {
        return Colors(canvas, {x0, 50, x1, 50 + count * cell.height - 1});
    };
    // Page 2 of 2: rows 21..25 of team 1 and none of team 2.
    EXPECT_FALSE(rows(*second, 0, 319, 5).empty());
    // Below the five rows of page 2, down to 26 pixels above the bottom edge, nothing is drawn.
    EXPECT_TRUE(Colors(*second, {0, 50 + 5 * cell.height, 319, static_cast<std::int32_t>(height) - 26}).empty());
    // Azure has only one page, so on page 2 its column is empty, while page 1 (checked next) shows
    // its three rows.
    EXPECT_TRUE(rows(*second, 320, 639, 20).empty());
    EXPECT_FALSE(rows(*first, 320, 639, 3).empty());
    // The footer band starts 25 pixels above the bottom, one cell tall, from x 20. It is drawn
    // only when a team needs more than one page.
    const Rect footer{20, static_cast<std::int32_t>(height) - 25, 639,
                      static_cast<std::int32_t>(height) - 26 + cell.height};
    EXPECT_FALSE(Colors(*second, footer).empty());
    // A page number beyond the last draws the last page.
    EXPECT_TRUE(std::equal(second->Pixels().begin(), second->Pixels().end(), clamped->Pixels().begin()));
    EXPECT_FALSE(std::equal(second->Pixels().begin(), second->Pixels().end(), first->Pixels().begin()));

    // One page: no footer.
    list.rows.resize(3);
    EXPECT_TRUE(Colors(*draw(0), footer).empty());
}

// The own team's list is drawn only while in a game and with ownTeam 1 or 2. Being out of a game,
// or having team 3 or -1, leaves the whole canvas empty.
TEST_F(PlayerListDrawing, TheOwnTeamListOnlyInAGameOnATeam) {
    PlayerListSnapshot list;
    list.teamNames = {"", "Crimson", "Azure"};
    list.rows.push_back(Row(1, 1, "ann"));
    list.ownPlayer = 1;
    list.ownTeam = 1;
    struct Case {
        bool inGame;
        std::int32_t ownTeam;
        bool drawn;
    };
    for (const Case c : {Case{true, 1, true}, Case{false, 1, false}, Case{true, 3, false}, Case{true, -1, false}}) {
        list.inGame = c.inGame;
        list.ownTeam = c.ownTeam;
        Canvas canvas(resources.Palette(), 640, 480, true);
        PlayerList::DrawTeam(canvas, resources, list, 0);
        EXPECT_EQ(!Colors(canvas, {0, 0, 639, 479}).empty(), c.drawn) << c.inGame << " " << c.ownTeam;
    }
}

}  // namespace
}  // namespace quarrix::client::ui
