// The tactical map: its read model from a match on the test game server, the
// state that follows it, the view's geometry and hit tests, click scripts
// with the order texts and marker queues they leave, the marker dialog, and
// the markers over the 3-D view.
#include "ui/tactical_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "support/server_message_writer.h"
#include "tools/ui_canvas_png/observer_scene.h"
#include "ui/ui_fixture.h"
#include "ui/ui_match.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;
namespace qt = quarrix::test;

constexpr std::uint32_t kTank = test::UiMatch::kTank;

// Settings that make kinds 25, 26 and the bombardment buildable, on an 8 x 8
// grid over the land's middle half.
qt::GameServerScript MapScript() {
    qt::GameServerScript script;
    script.settings.unit_kinds[25].build_minutes = 1.5f;
    script.settings.unit_kinds[26].build_minutes = 2.0f;
    script.settings.unit_kinds[14].build_minutes = 3.0f;
    script.settings.unit_kinds[30].build_minutes = -1.0f;  // not buildable
    script.world.grid_width = 8;
    script.world.grid_height = 8;
    script.world.world_value = 0.5f;
    return script;
}

protocol::TimedObject Ship(std::uint32_t id, std::uint32_t health, std::uint32_t firstJob, std::uint32_t firstMs) {
    protocol::TimedObject ship;
    ship.object_id = id;
    ship.second_value = health;
    ship.status = 1;
    ship.jobs = {{{firstJob, firstMs}, {40, 0}, {29, 60000}, {40, 0}}};
    ship.mode = 3;
    return ship;
}

TEST(TacticalMapSnapshotTest, AMatchSeenByTheMap) {
    test::UiMatch match(MapScript());
    ASSERT_TRUE(match.Start());
    GameSession& session = match.Session();
    // Two own ships (one destroyed) and an enemy ship, with names.
    tools::AddVehicle(session, 0, 300, 21, 1, 1.0f).position = {1300.0f, 1250.0f, 50.0f};
    tools::AddVehicle(session, 0, 301, 21, 1, 0.0f);
    tools::AddVehicle(session, 0, 302, 21, 2, 1.0f);
    // A ship's name is its label, which comes first: a label drops the job record it follows.
    for (const std::uint32_t id : {300u, 301u, 302u}) {
        match.Send({39, protocol::ObjectText{id, 0, "Ship" + std::to_string(id)}});
        match.Send({45, Ship(id, 80, 26, 5000)});
    }
    match.Send({44, protocol::BytePairList{{{0, 0}, {2, 0}, {0, -3}}}});

    struct Case {
        const char* what;
        protocol::TeamRecord uplink;
        std::int32_t carrierKind, carrierTeam;
        std::string carrierName, commanderName;
        bool commands;
    };
    const Case cases[] = {
        {"the own tank commands", {1, kTank, 3}, 0, 1, "Ace", "Ace", true},
        {"the own tank carries it idle", {1, kTank, 2}, 0, 1, "Ace", "", false},
        {"on a ship, ready", {1, 300, 1}, 21, 1, "", "", false},
        {"nobody, ready", {1, 0, 1}, 21, 1, "", "", false},
        {"nobody, lost", {1, 0, 5}, 20, 1, "", "", false},
    };
    for (const Case& c : cases) {
        match.Send({42, c.uplink});
        const TacticalMapSnapshot m = BuildTacticalMapSnapshot(session, match.now + 2000);
        EXPECT_EQ(m.ownEntity, static_cast<std::int32_t>(kTank)) << c.what;
        EXPECT_EQ(m.ownTeam, 1) << c.what;
        EXPECT_EQ(m.uplinkCarrier, static_cast<std::int32_t>(c.uplink.carrier)) << c.what;
        EXPECT_EQ(m.carrierKind, c.carrierKind) << c.what;
        EXPECT_EQ(m.carrierTeam, c.carrierTeam) << c.what;
        EXPECT_EQ(m.carrierName, c.carrierName) << c.what;
        EXPECT_EQ(m.commanderName, c.commanderName) << c.what;
        EXPECT_EQ(m.IsCommander(), c.commands) << c.what;
    }

    const TacticalMapSnapshot m = BuildTacticalMapSnapshot(session, match.now + 2000);
    // The grid: the middle half of the 2560-unit land in 8 x 8 cells.
    EXPECT_EQ(m.grid.originX, 640.0f);
    EXPECT_EQ(m.grid.width, 1280.0f);
    EXPECT_EQ(m.grid.columns, 8);
    // Only the live own ship, with its name, its cell and its first job counting down.
    ASSERT_EQ(m.ships.size(), 1u);
    const TacticalMapShip& ship = m.ships[0];
    EXPECT_EQ(ship.id, 300);
    EXPECT_EQ(ship.name, "Ship300");
    EXPECT_EQ(ship.healthPercent, 80);
    EXPECT_EQ(ship.mode, 3);
    EXPECT_EQ(ship.jobs[0].kind, 26);
    EXPECT_EQ(ship.jobs[0].remainingMs, 3000);
    EXPECT_EQ(ship.jobs[2].remainingMs, 60000);
    EXPECT_EQ(ship.column, 4);  // (1300 - 640) / 160
    EXPECT_EQ(ship.row, 3);
    // Pumps, negative counts floored.
    EXPECT_EQ(m.cellPumps, (std::vector<std::array<std::int32_t, 2>>{{0, 0}, {2, 0}, {0, 0}}));
    // Build times and the mask from the settings.
    EXPECT_EQ(m.buildMask, 1 << 0 | 1 << 1 | 1 << 12);
    EXPECT_EQ(m.buildMs[25], 90000);
    EXPECT_EQ(m.buildMs[26], 120000);
    EXPECT_EQ(m.buildMs[14], 180000);
    EXPECT_EQ(m.buildMs[30], 0);
    EXPECT_EQ(m.buildMs[27], 0);
}

TEST(TacticalMapSnapshotTest, GridOfOddWorldMessages) {
    // A grid count of 1 gives one column or row (the decoder refuses 0); a map
    // scale of 0 or below counts as 1.
    for (const float scale : {0.0f, -2.0f}) {
        qt::GameServerScript script = MapScript();
        script.world.grid_width = 1;
        script.world.grid_height = 1;
        script.world.world_value = scale;
        test::UiMatch match(script);
        ASSERT_TRUE(match.Load());
        const MapGrid grid = MapGrid::FromSession(match.Session());
        EXPECT_EQ(grid.columns, 1) << scale;
        EXPECT_EQ(grid.rows, 1) << scale;
        EXPECT_EQ(grid.originX, 0.0f) << scale;
        EXPECT_EQ(grid.width, 2560.0f) << scale;
        // Outside the land: the border cell.
        const float far[2] = {-500.0f, 9000.0f};
        EXPECT_EQ(GridCellName(match.Session(), far), "A1");
    }
    // Past 'Z' the letters run on.
    EXPECT_EQ(client::GridCellName(26, 0), "[1");
}

// A commander's read model: the own tank (id 5, team 1) carries the uplink
// in use; ships 1047 at cell (1, 1) and 77 at (5, 5) of a 8 x 8 grid over a
// 1600-unit land; own pumps in the cells around 1047.
TacticalMapSnapshot Commander() {
    TacticalMapSnapshot m;
    m.ownEntity = 5;
    m.ownTeam = 1;
    m.uplinkTeam = 1;
    m.uplinkCarrier = 5;
    m.uplinkState = 3;
    m.carrierKind = 0;
    m.carrierTeam = 1;
    m.commanderName = m.carrierName = "Ace";
    m.grid = {0.0f, 0.0f, 1600.0f, 1600.0f, 8, 8};
    m.cellPumps.assign(64, {0, 0});
    for (const auto& [c, r] : {std::pair{2, 3}, std::pair{0, 0}, std::pair{2, 2}, std::pair{1, 2}}) {
        m.cellPumps[static_cast<std::size_t>(c * 8 + r)] = {1, 0};
    }
    m.cellPumps[0 * 8 + 1] = {0, 4};  // only the enemy's
    for (std::int32_t k = 25; k <= 36; ++k) m.buildMs[static_cast<std::size_t>(k)] = 60000;
    TacticalMapShip a;
    a.id = 1047;
    a.x = a.y = 300.0f;
    a.column = a.row = 1;
    a.jobs = {{{40, 0}, {26, 4000}, {40, 0}, {40, 0}}};
    a.mode = 2;
    TacticalMapShip b = a;
    b.id = 77;
    b.x = b.y = 1100.0f;
    b.column = b.row = 5;
    b.jobs = {{{27, 0}, {30, 0}, {26, 9000}, {25, 0}}};
    m.ships = {a, b};
    return m;
}

HudSnapshot Hud() {
    HudSnapshot s;
    s.worldWidth = s.worldHeight = 1600.0f;
    s.team = 1;
    s.viewedEntity = 5;
    s.playerName = "Ace";
    HudEntity own;
    own.id = 5;
    own.unitKind = 0;
    own.team = 1;
    own.position = {600.0f, 600.0f, 0.0f};
    HudEntity ship = own;
    ship.id = 1047;
    ship.unitKind = 21;
    ship.position = {300.0f, 300.0f, 0.0f};
    s.entities = {own, ship};
    return s;
}

UiInput Click(Point at, UiKey key = kUiKeyMouse1) {
    UiInput event;
    event.kind = kUiKey;
    event.key = key;
    event.down = true;
    event.x = at.x;
    event.y = at.y;
    return event;
}

TEST(TacticalMapTest, ViewRectanglesAndTransforms) {
    TacticalMap map;
    struct Case {
        std::int32_t height;
        bool embedded;
        Rect view;
    };
    for (const Case& c : {Case{480, false, {162, 17, 598, 453}}, Case{360, false, {282, 17, 598, 333}},
                          Case{480, true, {303, 16, 622, 335}}}) {
        map.SetEmbedded(c.embedded);
        map.SetCanvasHeight(c.height);
        EXPECT_EQ(map.ViewRect(), c.view) << c.height;
    }
    map.SetEmbedded(false);
    map.SetCanvasHeight(480);
    const HudSnapshot hud = Hud();
    // Whole land in the 436-pixel view, north up.
    EXPECT_EQ(map.WorldToScreen(hud, 0.0f, 1600.0f), (Point{162, 17}));
    EXPECT_EQ(map.WorldToScreen(hud, 1600.0f, 0.0f), (Point{598, 453}));
    EXPECT_EQ(map.WorldToScreen(hud, 800.0f, 800.0f), (Point{380, 235}));
    EXPECT_EQ(map.ScreenToWorld(hud, 162, 17), (std::array<float, 2>{0.0f, 1600.0f}));
    EXPECT_EQ(map.ScreenToWorld(hud, 380, 235), (std::array<float, 2>{800.0f, 800.0f}));
    // Cells of the read model's grid under the pointer; outside the view or the grid none.
    map.Sync(Commander());
    const auto cellAt = [&](std::int32_t x, std::int32_t y) {
        UiInput move;
        move.kind = kUiPointer;
        move.x = x;
        move.y = y;
        map.HandleInput(move, &hud, nullptr);
        return map.CellUnderPointer(hud);
    };
    EXPECT_EQ(cellAt(380 + 6, 235 + 6), (Point{4, 3}));
    EXPECT_EQ(cellAt(598, 453), (Point{7, 0}));
    EXPECT_EQ(cellAt(161, 100), (Point{-1, -1}));
    // A land twice as wide as high: the view stays square in world units.
    HudSnapshot wide = hud;
    wide.worldWidth = 3200.0f;
    EXPECT_EQ(map.WorldToScreen(wide, 1600.0f, 800.0f), (Point{380, 235}));
    EXPECT_EQ(map.WorldToScreen(wide, 1600.0f, 0.0f), (Point{380, 344}));
}

TEST(TacticalMapTest, SyncFollowsTheReadModel) {
    TacticalMap map;
    TacticalMapSnapshot m = Commander();
    map.Sync(m);
    EXPECT_EQ(map.CommanderNames()[1], "Ace");
    EXPECT_EQ(map.BuildableKinds(), (std::vector<std::int32_t>{25, 26, 27, 28, 29, 30, 32, 33, 35}));
    // The uplink tab with two ships selects none; a click on one does.
    map.SetCanvasHeight(480);
    EXPECT_EQ(map.HandleInput(Click({120, 30}), nullptr, &m), TacticalMap::kHandled);
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelUplink);
    map.SelectShip(1047);
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelShip);
    map.Sync(m);
    EXPECT_EQ(map.ShipMode(), 2);  // the ship's mode, taken on the next sync

    // Requesting a build, then the server fills the slot: back to the ship state.
    EXPECT_EQ(map.HandleInput(Click({40, 232}), nullptr, &m), TacticalMap::kHandled);
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelBuild);
    EXPECT_EQ(map.BuildSlot(), 0);
    m.ships[0].jobs[0].kind = 25;
    map.Sync(m);
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelShip);
    EXPECT_EQ(map.BuildSlot(), -1);

    // Nothing buildable any more: the build kind list empties.
    map.HandleInput(Click({40, 232}), nullptr, &m);
    ASSERT_EQ(map.PanelState(), TacticalMap::kPanelBuild);
    m.buildMask = 0;
    map.Sync(m);
    EXPECT_TRUE(map.BuildableKinds().empty());
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelShip);

    // The player dies: no longer commanding, the selection goes and the panel falls back.
    m.ownEntity = 0;
    map.Sync(m);
    EXPECT_FALSE(m.IsCommander());
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelUplink);
    EXPECT_EQ(map.SelectedShipId(), 0);
    EXPECT_EQ(map.CommanderNames()[1], "Ace");  // the last commander stays named

    // Becoming commander with a single ship selects it.
    TacticalMap single;
    TacticalMapSnapshot lone = Commander();
    lone.ships.resize(1);
    TacticalMapSnapshot before = lone;
    before.uplinkState = 2;
    single.Sync(before);
    single.HandleInput(Click({120, 30}), nullptr, &before);
    single.Sync(lone);
    EXPECT_EQ(single.SelectedShipId(), 1047);
    EXPECT_EQ(single.PanelState(), TacticalMap::kPanelShip);
}

TEST(TacticalMapTest, BuildKindSteppingStopsAtTheEnds) {
    TacticalMap map;
    TacticalMapSnapshot m = Commander();
    m.buildMask = 1 << 1 | 1 << 4 | 1 << 8;  // 26, 29, 33
    map.Sync(m);
    EXPECT_EQ(map.BuildKind(), 26);
    map.StepBuildKind(-1);
    EXPECT_EQ(map.BuildKind(), 26);
    map.StepBuildKind(1);
    map.StepBuildKind(1);
    EXPECT_EQ(map.BuildKind(), 33);
    map.StepBuildKind(1);
    EXPECT_EQ(map.BuildKind(), 33);
}

TEST(TacticalMapTest, OrderTextsOfClickScripts) {
    struct Case {
        const char* what;
        std::int32_t ship;
        std::vector<Point> clicks;
        std::string order;
    };
    // Ship 1047 sits in cell (1, 1): cell (c, r) has its centre at world
    // (200 c + 100, 200 r + 100).
    TacticalMap geometry;
    geometry.SetCanvasHeight(480);
    const auto cell = [&](float c, float r) { return geometry.WorldToScreen(Hud(), 200 * c + 100, 200 * r + 100); };
    const Case cases[] = {
        {"move into c3", 1047, {{88, 274}, cell(2, 2)}, "move 1047 c3"},
        {"move into a1", 1047, {{88, 274}, cell(0, 0)}, "move 1047 a1"},
        {"move refused: only enemy pumps", 1047, {{88, 274}, cell(0, 1)}, ""},
        {"move refused: not a neighbour", 1047, {{88, 274}, cell(3, 3)}, ""},
        {"build into the first empty slot", 1047, {{40, 232}, {80, 252}}, "build 1047 \"" + ObjectTypeName(0) + "\" 0"},
        {"build the next kind into an occupied slot",
         77,
         {{60, 162}, {40, 232}, {120, 234}, {80, 252}},
         "build 77 \"" + ObjectTypeName(2) + "\" 2 26"},
        {"delete an occupied slot", 77, {{60, 142}, {120, 232}}, "delete 77 \"" + ObjectTypeName(2) + "\" 0"},
        {"delete an empty slot", 1047, {{60, 142}, {120, 232}}, ""},
        {"mode", 1047, {{80, 200}}, "set 1047" + ProtectedTextString(343) + "3"},
        {"bombard", 1047, {{80, 252}}, "bomb 1047"},
    };
    for (const Case& c : cases) {
        TacticalMap map;
        map.SetCanvasHeight(480);
        TacticalMapSnapshot m = Commander();
        HudSnapshot hud = Hud();
        map.Sync(m);
        map.HandleInput(Click({120, 30}), &hud, &m);
        map.SelectShip(c.ship);
        for (const Point& at : c.clicks) map.HandleInput(Click(at), &hud, &m);
        EXPECT_EQ(map.TakeOrder(), c.order) << c.what;
        EXPECT_EQ(map.TakeOrder(), "") << c.what;
    }
}

TEST(TacticalMapTest, ZoomClampsAtTheCornerAndFourStepsReachZero) {
    TacticalMap map;
    map.SetCanvasHeight(480);
    const HudSnapshot hud = Hud();
    TacticalMapSnapshot m = Commander();
    m.ownEntity = 0;
    EXPECT_EQ(map.HandleInput(Click({40, 307}), &hud, &m), TacticalMap::kHandled);
    EXPECT_EQ(map.ZoomMode(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(map.HandleInput(Click({163, 18}), &hud, &m), TacticalMap::kHandled);
    EXPECT_EQ(map.Zoom(), 0.0f);
    EXPECT_EQ(map.Center(), (std::array<float, 2>{0.05f, 0.95f}));  // the top-left corner, kept inside
    EXPECT_EQ(map.ZoomMode(), 1);
    map.HandleInput(Click({80, 327}), &hud, &m);  // reset view
    EXPECT_EQ(map.Zoom(), 1.0f);
    EXPECT_EQ(map.Center(), (std::array<float, 2>{0.5f, 0.5f}));
}

TEST(TacticalMapTest, HitTestsAndTheirPriorities) {
    TacticalMap map;
    map.SetCanvasHeight(480);
    TacticalMapSnapshot m = Commander();
    HudSnapshot hud = Hud();
    HudEntity tank;
    tank.id = 8;
    tank.unitKind = 0;
    tank.team = 2;
    tank.position = {800.0f, 800.0f, 0.0f};
    HudEntity twin = tank;
    twin.id = 9;
    hud.entities.push_back(tank);
    hud.entities.push_back(twin);
    UiInput over = Click({380 + 3, 235 + 4});
    over.kind = kUiPointer;
    map.HandleInput(over, &hud, &m);
    // Two at the same distance: the earlier one.
    ASSERT_TRUE(map.EntityUnderPointer(hud));
    EXPECT_EQ(map.EntityUnderPointer(hud)->id, 8);

    // In a commander state a starship beats the own vehicle, even farther away.
    hud.entities[0].position = {300.0f, 310.0f, 0.0f};
    const Point ship = map.WorldToScreen(hud, 300.0f, 300.0f);
    map.HandleInput(Click({120, 30}), &hud, &m);  // uplink tab
    over.x = ship.x + 6;
    over.y = ship.y;
    map.HandleInput(over, &hud, &m);
    EXPECT_EQ(map.EntityUnderPointer(hud)->id, 1047);
    // Clicking it selects it and asks the frame to target it.
    EXPECT_EQ(map.HandleInput(Click({ship.x + 6, ship.y}), &hud, &m), TacticalMap::kTargetEntity);
    EXPECT_EQ(map.TargetEntityId(), 1047);
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelShip);

    // Markers: squared distance below 99, so 7 on both axes (98) counts and 8 does not.
    TacticalMap legend;
    legend.SetCanvasHeight(480);
    HudSnapshot marked = Hud();
    marked.entities.clear();
    MapMarker marker;
    marker.id = 3;
    marker.team = 1;
    marker.x = marker.y = 800.0f;
    marked.markers = {marker};
    for (const auto& [offset, found] : {std::pair{7, true}, std::pair{8, false}}) {
        UiInput near = Click({380 + offset, 235 + 7});
        near.kind = kUiPointer;
        legend.HandleInput(near, &marked, nullptr);
        EXPECT_EQ(legend.MarkerUnderPointer(marked).has_value(), found) << offset;
    }
}

TEST(TacticalMapTest, MarkerPlacingEditingAndDeleting) {
    TacticalMap map;
    map.SetCanvasHeight(480);
    HudSnapshot hud = Hud();
    hud.entities.clear();
    MapMarker own;
    own.id = 11;
    own.kind = 3;
    own.team = 1;
    own.x = own.y = 800.0f;
    own.title = "Rally";
    own.author = "Ace";
    MapMarker other = own;
    other.id = 12;
    other.x = 400.0f;
    other.author = "Bo";
    hud.markers = {own, other};

    // Place: the list, its "Warning" entry, then a click on the map.
    EXPECT_EQ(map.HandleInput(Click({80, 246}), &hud, nullptr), TacticalMap::kHandled);
    EXPECT_EQ(map.OpenLegendRow(), kPlacementList);
    EXPECT_EQ(map.HandleInput(Click({230, 238 + 23 + 5}), &hud, nullptr), TacticalMap::kHandled);
    EXPECT_EQ(map.PlacingMarker(), 1);
    EXPECT_EQ(map.HandleInput(Click({271, 126}), &hud, nullptr), TacticalMap::kHandled);
    EXPECT_EQ(map.PlacingMarker(), -1);

    // Edit the own marker: type into its name and submit.
    EXPECT_EQ(map.HandleInput(Click({380, 235}), &hud, nullptr), TacticalMap::kHandled);
    ASSERT_TRUE(map.Dialog().open);
    UiInput typed;
    typed.kind = kUiText;
    typed.text = "!\x7F\xC3";  // one printable byte, two others dropped
    EXPECT_EQ(map.HandleInput(typed, &hud, nullptr), TacticalMap::kHandled);
    const Rect box{map.Dialog().boxX, map.Dialog().boxY, 0, 0};
    EXPECT_EQ(map.HandleInput(Click({box.x0 + 10, box.y0 + 115}), &hud, nullptr), TacticalMap::kHandled);
    EXPECT_FALSE(map.Dialog().open);
    // Somebody else's marker does not open.
    EXPECT_EQ(map.HandleInput(Click(map.WorldToScreen(hud, 400.0f, 800.0f)), &hud, nullptr), TacticalMap::kHandled);
    EXPECT_FALSE(map.Dialog().open);
    // Delete with the delete key over a marker.
    UiInput over = Click(map.WorldToScreen(hud, 400.0f, 800.0f), kUiKeyDelete);
    EXPECT_EQ(map.HandleInput(over, &hud, nullptr), TacticalMap::kHandled);

    const std::vector<MapMarker> queued = map.TakeMarkers();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_TRUE(queued[0].place);
    EXPECT_EQ(queued[0].kind, 1);
    EXPECT_EQ(queued[0].x, 400.0f);
    EXPECT_EQ(queued[0].y, 1200.0f);
    EXPECT_EQ(queued[0].title, "new");
    EXPECT_EQ(queued[0].comment, ProtectedTextString(345));
    EXPECT_FALSE(queued[1].place);
    EXPECT_FALSE(queued[1].remove);
    EXPECT_EQ(queued[1].id, 11);
    EXPECT_EQ(queued[1].title, "Rally!");
    EXPECT_TRUE(queued[2].remove);
    EXPECT_EQ(queued[2].id, 12);
    EXPECT_TRUE(map.TakeMarkers().empty());
    // A team of 0 drops what was queued and any placement.
    map.HandleInput(Click({80, 246}), &hud, nullptr);
    map.HandleInput(Click({230, 238 + 5}), &hud, nullptr);
    hud.team = 0;
    map.SyncHud(hud);
    EXPECT_EQ(map.PlacingMarker(), -1);
    EXPECT_EQ(MarkerRecordOf(queued[1]).marker_id, 11u);
}

TEST(TacticalMapTest, TheSwallowedClickAndCancel) {
    TacticalMap map;
    map.SetCanvasHeight(480);
    TacticalMapSnapshot m = Commander();
    HudSnapshot hud = Hud();
    map.Sync(m);
    map.HandleInput(Click({120, 30}), &hud, &m);
    map.SelectShip(1047);
    ASSERT_EQ(map.PanelState(), TacticalMap::kPanelShip);
    // The ship is gone in the snapshot that arrives with the click: the panel
    // falls back and the click (on Move) does nothing more.
    TacticalMapSnapshot gone = m;
    gone.ships.erase(gone.ships.begin());
    EXPECT_EQ(map.HandleInput(Click({80, 274}), &hud, &gone), TacticalMap::kHandled);
    EXPECT_EQ(map.PanelState(), TacticalMap::kPanelUplink);
    EXPECT_FALSE(map.MoveMode());

    TacticalMap legend;
    EXPECT_FALSE(legend.Cancel());
    legend.HandleInput(Click({150, 130}), &hud, nullptr);  // the "Base" arrow
    EXPECT_EQ(legend.OpenLegendRow(), 2);
    EXPECT_TRUE(legend.Cancel());
    EXPECT_EQ(legend.OpenLegendRow(), -1);
    EXPECT_FALSE(legend.Cancel());
}

TEST(MarkerDialogTest, LimitsKeysAndPlacement) {
    MarkerDialog dialog;
    MapMarker marker;
    marker.title = std::string(20, 'n');
    marker.comment = std::string(300, 'c');
    dialog.Open(marker, {639, 479}, 480);
    EXPECT_EQ(dialog.boxX, 461);
    EXPECT_EQ(dialog.boxY, 346);
    EXPECT_EQ(dialog.marker.title.size(), 20u);
    EXPECT_EQ(dialog.marker.comment.size(), 256u);

    UiInput typed;
    typed.kind = kUiText;
    typed.text = "x";
    EXPECT_EQ(dialog.HandleInput(typed), MarkerDialog::kHandled);  // a full name takes nothing
    UiInput key;
    key.kind = kUiKey;
    key.down = true;
    key.key = kUiKeyBackspace;
    key.repeat = true;
    EXPECT_EQ(dialog.HandleInput(key), MarkerDialog::kEdited);     // held backspace deletes too
    EXPECT_EQ(dialog.HandleInput(typed), MarkerDialog::kHandled);  // 19: still full
    key.repeat = false;
    dialog.marker.title.clear();
    EXPECT_EQ(dialog.HandleInput(key), MarkerDialog::kHandled);  // nothing to delete
    typed.text = std::string(25, 'y');
    EXPECT_EQ(dialog.HandleInput(typed), MarkerDialog::kEdited);
    EXPECT_EQ(dialog.marker.title.size(), 19u);

    key.key = kUiKeyTab;
    dialog.HandleInput(key);
    EXPECT_EQ(dialog.focusedField, 1);
    key.key = kUiKeyEnter;
    EXPECT_EQ(dialog.HandleInput(key), MarkerDialog::kHandled);  // enter does not submit
    UiInput focus;
    focus.kind = kUiFocus;
    focus.focused = false;
    EXPECT_EQ(dialog.HandleInput(focus), MarkerDialog::kHandled);
    EXPECT_EQ(dialog.HandleInput(typed), MarkerDialog::kHandled);  // no typing without focus
    focus.focused = true;
    dialog.HandleInput(focus);
    // Clicks: the frame, the name field, the Cancel button.
    UiInput click = Click({dialog.boxX + 100, dialog.boxY + 127});
    EXPECT_EQ(dialog.HandleInput(click), MarkerDialog::kHandled);
    click.y = dialog.boxY + 20;
    dialog.HandleInput(click);
    EXPECT_EQ(dialog.focusedField, 0);
    click.x = dialog.boxX + 50;
    click.y = dialog.boxY + 115;
    EXPECT_EQ(dialog.HandleInput(click), MarkerDialog::kClosed);
    EXPECT_FALSE(dialog.open);
    EXPECT_EQ(dialog.HandleInput(click), MarkerDialog::kNotOpen);
}

TEST(RadarMarkersTest, SizedByDistanceAndLeftOutBehindOrOffTheView) {
    const ShadedPalette palette = test::PlainPalette();
    Canvas canvas(palette, 640, 480, false);
    HudSnapshot s;
    s.team = 1;
    s.position = {0.0f, 0.0f, 0.0f};
    // The camera 100 behind the vehicle, looking along +y.
    s.camera = Camera::LookAt({0.0f, -100.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 640, 480);
    MapMarker waypoint;
    waypoint.kind = 3;
    waypoint.team = 1;
    struct Case {
        float y;                // along the view
        std::int32_t halfSize;  // expected; 0: not drawn
    };
    for (const Case c : {Case{0.0f, 30}, Case{100000.0f, 4}, Case{-200.0f, 0}}) {
        canvas.Clear(0);
        waypoint.y = c.y;
        s.markers = {waypoint};
        DrawRadarMarkers(canvas, s, 360);
        const ProjectedPoint at = Camera::Project(Vec3f{0.0f, c.y, 0.0f}, s.camera);
        if (c.halfSize == 0) {
            EXPECT_EQ(std::count(canvas.Pixels().begin(), canvas.Pixels().end(), 243), 0);
            continue;
        }
        const auto cx = static_cast<std::int32_t>(at.screen_x);
        const auto cy = static_cast<std::int32_t>(at.screen_y);
        // The waypoint's top stroke at cy - half-size, nothing above it.
        EXPECT_EQ(canvas.PixelAt(cx, cy - c.halfSize), 243) << c.y;
        EXPECT_EQ(canvas.PixelAt(cx, cy - c.halfSize - 1), 0) << c.y;
    }
    // Below the bottom edge: left out.
    canvas.Clear(0);
    waypoint.y = 0.0f;
    waypoint.z = -40.0f;
    s.markers = {waypoint};
    DrawRadarMarkers(canvas, s, 360);
    EXPECT_EQ(std::count(canvas.Pixels().begin(), canvas.Pixels().end(), 243), 0);
}

TEST(TacticalMapTextTest, MinutesSecondsAndHoverTexts) {
    EXPECT_EQ(FormatMinutesSeconds(0), "00:00");
    EXPECT_EQ(FormatMinutesSeconds(61999), "01:01");
    EXPECT_EQ(FormatMinutesSeconds(-5000), "00:00");
    EXPECT_EQ(FormatMinutesSeconds(6000000), "100:00");
    MapMarker marker;
    marker.kind = 0;
    marker.title = "Gate";
    marker.author = "Bo";
    marker.comment = "Hold it";
    EXPECT_EQ(MarkerInfoText(marker), "Target \"Gate\"\nby Bo\n\nHold it\n\n");
    marker.kind = 2;
    marker.title.clear();
    marker.comment.clear();
    EXPECT_EQ(MarkerInfoText(marker), "Crashpoint\n\n");
    EXPECT_EQ(MarkerKindName(4), "");
    EXPECT_EQ(TeamName(nullptr, 1), ProtectedTextString(341));
    EXPECT_EQ(TeamName(nullptr, 0), "Neutral");
}

}  // namespace
}  // namespace quarrix::client::ui
