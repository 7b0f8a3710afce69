#pragma once
// TacticalMap: the full-screen map of the game screen (and, embedded, of the
// lobby's entry page). It shows the land picture with its grid and skypump
// markings, the units the legend lets through, the team's map markers, and
// for the player who commands his team (he carries the team's uplink while it
// is in use) the commander panel that orders the team's starships.
//
// The map reads the session only through two per-frame read models: the
// frame's HudSnapshot and a TacticalMapSnapshot (BuildTacticalMapSnapshot).
// What it sends goes back through the frame: TakeMarkers (marker placements
// and changes) and TakeOrder (an order text for chat channel 2).
//
// Screen coordinates are those of the 640-wide interface canvas. The model
// and hit tests live in tactical_map.cpp, drawing in tactical_map_draw.cpp,
// input and the commander panel in tactical_map_input.cpp, markers and their
// dialog in map_markers.cpp. Game thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/shape_library.h"
#include "data/world_assets.h"
#include "net/protocol/server_messages.h"
#include "renderer/backend.h"
#include "session/map_grid.h"
#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/rect.h"
#include "ui/ui_input.h"
#include "ui/ui_resources.h"
#include "ui/viewport.h"

namespace quarrix::client {
class GameSession;
class SceneRenderer;
}  // namespace quarrix::client

namespace quarrix::client::ui {

using client::MapGrid;

// The legend: which unit kinds each row switches. A row's label is a plain
// text or, with textId below 516, a protected text.
struct MapLegendRow {
    std::int32_t textId = 516;
    std::string_view text;
    std::int32_t y = 0;  // top of the row on the canvas
    std::array<std::int32_t, 3> kinds{};
    std::int32_t kindCount = 0;  // 0: the markers row
    bool hasArrow = false;
};
inline constexpr std::int32_t kPlainTextId = 516;
inline constexpr std::int32_t kMarkersLegendRow = 6;
inline constexpr std::int32_t kPlacementList = 7;  // openLegendRow of the marker placement list
inline constexpr std::array<MapLegendRow, 7> kMapLegend{{
    {kPlainTextId, "Vehicles", 81, {0, 1, 3}, 3, false},
    {kPlainTextId, "Starships", 102, {21, 0, 0}, 1, false},
    {339, "", 123, {25, 27, 26}, 3, true},
    {kPlainTextId, "Guns", 144, {30, 29, 32}, 3, true},
    {340, "", 165, {33, 35, 20}, 3, true},
    {kPlainTextId, "Cargo", 186, {19, 0, 0}, 1, true},
    {kPlainTextId, "Markers", 207, {0, 0, 0}, 0, true},
}};
// Marker kinds in the order the lists show them: target, warning, waypoint, crashpoint.
inline constexpr std::array<std::int32_t, 4> kMarkerListOrder{0, 1, 3, 2};
// Kinds the map draws at most: flags 0..40.
inline constexpr std::size_t kMapKindFlags = 41;

// One own-team starship.
struct TacticalMapShip {
    struct Job {
        std::int32_t kind = 40;  // 40 an empty slot, 14 a running bombardment
        std::int32_t remainingMs = 0;
        friend bool operator==(const Job&, const Job&) = default;
    };
    std::int32_t id = 0;
    std::int32_t healthPercent = 0;
    std::int32_t status = 0;  // 0..3
    std::array<Job, 4> jobs{};
    std::int32_t mode = 0;  // 1 autonomous, 2 assisted, 3 manual
    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::int32_t column = 0;  // on the grid, clamped into it
    std::int32_t row = 0;
    friend bool operator==(const TacticalMapShip&, const TacticalMapShip&) = default;
};

inline constexpr std::int32_t kEmptyJob = 40;
inline constexpr std::int32_t kBombardmentJob = 14;
inline constexpr std::int32_t kDefaultBuildMask = 5567;

// The map's read model of the session, built once per frame.
struct TacticalMapSnapshot {
    std::int32_t ownEntity = 0;  // the own vehicle while the player lives
    std::int32_t ownTeam = 0;
    std::int32_t carrierKind = 20;  // of the entity carrying the own team's uplink
    std::int32_t carrierTeam = 0;
    std::int32_t uplinkTeam = 0;
    std::int32_t uplinkCarrier = 0;
    std::int32_t uplinkState = 0;  // 0 unknown, 1 ready, 2 idle, 3 in use, 4 captured, 5 lost
    std::string commanderName;     // the carrier's player while the uplink is in use
    std::string carrierName;
    MapGrid grid;
    std::vector<TacticalMapShip> ships;
    std::vector<std::array<std::int32_t, 2>> cellPumps;  // per cell (column x rows + row): team 1, team 2
    std::array<std::int32_t, kMapKindFlags> buildMs{};   // by unit kind; 0 not buildable
    std::int32_t buildMask = kDefaultBuildMask;          // bit k - 25 for kind k; bit 12 bombardment

    // The player commands: alive, on team 1 or 2, carrying his team's uplink while it is in use.
    bool IsCommander() const;
    friend bool operator==(const TacticalMapSnapshot&, const TacticalMapSnapshot&) = default;
};

TacticalMapSnapshot BuildTacticalMapSnapshot(const GameSession& session, std::uint64_t timeMs);

// The marker editor: a copy of one of the player's own markers, renamed and
// described in a small box (map_markers.cpp).
struct MarkerDialog {
    MapMarker marker;
    bool open = false;
    std::int32_t boxX = 0;
    std::int32_t boxY = 0;
    std::int32_t pointerX = 0;
    std::int32_t pointerY = 0;
    std::int32_t focusedField = 0;  // 0 the name, 1 the description
    bool hasFocus = true;

    // Results of HandleInput.
    static constexpr int kNotOpen = 0;
    static constexpr int kHandled = 1;
    static constexpr int kEdited = 2;
    static constexpr int kSubmitted = 3;
    static constexpr int kClosed = 4;

    void Open(const MapMarker& copy, Point pointer, std::int32_t canvasHeight);
    void Close();
    int HandleInput(const UiInput& event);
    void Draw(Canvas& canvas, UiResources& resources, std::uint64_t timeMs) const;
};

// The name shown for a marker kind: "Target", "Warning", "Crashpoint",
// "Waypoint"; empty outside 0..3.
std::string_view MarkerKindName(std::int32_t kind);
// The hover text of a marker: kind, "title", "by" author, comment.
std::string MarkerInfoText(const MapMarker& marker);
// One marker glyph of half-size s around (cx, cy), one-pixel lines.
void DrawMarkerGlyph(Canvas& canvas, std::int32_t kind, Point centre, float halfSize, std::uint8_t color);
// The own team's markers over the 3-D view, projected with the HUD's camera,
// sized by distance; nothing at or below the bottom edge.
void DrawRadarMarkers(Canvas& canvas, const HudSnapshot& snapshot, std::int32_t bottom);
// The marker record the session sends for a queued marker.
server::protocol::MarkerRecord MarkerRecordOf(const MapMarker& marker);

// "mm:ss" of a duration (negative counts as 0).
std::string FormatMinutesSeconds(std::int64_t milliseconds);
// The team's name from the session's team records, else the default names.
std::string TeamName(const GameSession* session, std::int32_t team);
// The hover text of a unit (a viewer team below 0 is the session's own team).
std::string EntityInfoText(const HudEntity& entity, const GameSession* session, std::uint64_t timeMs,
                           std::int32_t viewerTeam);
// A hover text box beside the pointer: lines of at most 32 characters, kept on
// the canvas; masked boxes leave the 3-D view visible through them.
void DrawTextBox(Canvas& canvas, UiResources& resources, Point pointer, std::string_view text,
                 std::int32_t canvasHeight, bool masked);
// The points of a line from one end to the other, each as SetPixel.
void PlotLine(Canvas& canvas, std::uint8_t color, Point from, Point to);

class TacticalMap {
public:
    // Input results.
    static constexpr int kUnhandled = 0;
    static constexpr int kHandled = 1;            // the frame plays the click sound
    static constexpr int kNextDisplayType = 2;    // the frame cycles its map display type
    static constexpr int kTargetEntity = 3;       // the frame targets targetEntity()

    // Panel states.
    static constexpr int kPanelMap = 0;
    static constexpr int kPanelUplink = 1;
    static constexpr int kPanelShip = 2;
    static constexpr int kPanelBuild = 3;

    TacticalMap();
    // Everything back to the start, except the buildable kinds (until the next Sync).
    void Reset();
    // As the map is shown again: no hover, drag, selection or placement, the
    // marker dialog closed with its texts; the view and filters stay.
    void ResetInteraction();
    void SetEmbedded(bool embedded) { embedded_ = embedded; }
    bool Embedded() const { return embedded_; }
    void SetCanvasHeight(std::int32_t height) { canvas_height_ = height; }

    // Bring the state in line with the frame's read models.
    void Sync(const TacticalMapSnapshot& snapshot);
    void SyncHud(const HudSnapshot& hud);

    // The map view on the canvas (inclusive).
    Rect ViewRect() const;
    Point WorldToScreen(const HudSnapshot& hud, float x, float y) const;
    // The world point under a canvas point (clicks).
    std::array<float, 2> ScreenToWorld(const HudSnapshot& hud, std::int32_t px, std::int32_t py) const;
    // The cell of the current grid under the pointer, or (-1, -1).
    Point CellUnderPointer(const HudSnapshot& hud) const;
    std::optional<HudEntity> EntityUnderPointer(const HudSnapshot& hud) const;
    std::optional<MapMarker> MarkerUnderPointer(const HudSnapshot& hud) const;
    bool IsEntityShown(const HudEntity& entity, std::int32_t viewerTeam) const;
    // 0 none of the row's kinds shown, 1 some, 2 all.
    int LegendRowState(std::int32_t row) const;

    void SelectShip(std::int32_t shipId);
    const TacticalMapShip* SelectedShip() const;
    void StepBuildKind(int step);
    std::int32_t SlotToBuild() const;
    bool IsMoveTarget(std::int32_t column, std::int32_t row, const HudSnapshot& hud) const;

    // Closes the innermost open part (the marker dialog, the open legend
    // list, marker placement); false when nothing was open.
    bool Cancel();
    std::vector<MapMarker> TakeMarkers();
    std::string TakeOrder();
    void CloseMarkerDialog() { dialog_.Close(); }

    // Input (tactical_map_input.cpp): one event with the frame's read models
    // (either may be absent: the lobby passes no map snapshot).
    int HandleInput(const UiInput& event, const HudSnapshot* hud, const TacticalMapSnapshot* snapshot);

    // Drawing (tactical_map_draw.cpp). Without a map snapshot one is built
    // from the session when there is one.
    void Draw(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, std::uint64_t timeMs, bool drawPointer,
              const GameSession* session, std::int32_t canvasHeight, std::int32_t mapDisplayType,
              const TacticalMapSnapshot* snapshot, bool hoverText);
    void DrawCursor(Canvas& canvas, UiResources& resources) const;
    void DrawTooltip(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, const GameSession* session,
                     std::uint64_t timeMs, bool masked) const;
    void DrawMoveTargets(Canvas& canvas, UiResources& resources, const HudSnapshot& hud) const;
    void DrawCommanderPanel(Canvas& canvas, UiResources& resources) const;
    void DrawPanelLine(Canvas& canvas, UiResources& resources, std::int32_t y, std::string_view text) const;
    void DrawPanelButton(Canvas& canvas, UiResources& resources, const Rect& rect, std::string_view label,
                         bool enabled) const;
    // The model of the commander panel (the uplink's carrier, or the kind
    // being built) turning over the presented interface, in the window's
    // pixels of the content viewport.
    void DrawSelectedModel(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend, assets::WorldAssets& world,
                           assets::ShapeLibrary& shapes, std::uint64_t timeMs, const Viewport& content) const;

    // State the frame and the tests read.
    float Zoom() const { return zoom_; }
    std::array<float, 2> Center() const { return {center_x_, center_y_}; }
    int ZoomMode() const { return zoom_mode_; }
    int PanelState() const { return panel_state_; }
    std::int32_t OpenLegendRow() const { return open_legend_row_; }
    std::int32_t PlacingMarker() const { return placing_marker_; }
    std::int32_t TargetEntityId() const { return target_entity_; }
    std::int32_t ClickedEntity() const { return clicked_entity_; }
    std::int32_t SelectedShipId() const { return selected_ship_; }
    std::int32_t SelectedSlot() const { return selected_slot_; }
    std::int32_t BuildSlot() const { return build_slot_; }
    std::int32_t BuildKind() const { return build_kind_; }
    std::int32_t ShipMode() const { return ship_mode_; }
    bool MoveMode() const { return move_mode_; }
    const std::vector<std::int32_t>& BuildableKinds() const { return buildable_kinds_; }
    const std::array<bool, kMapKindFlags>& KindShown() const { return kind_shown_; }
    const std::array<bool, 4>& MarkerShown() const { return marker_shown_; }
    const MarkerDialog& Dialog() const { return dialog_; }
    const TacticalMapSnapshot& Current() const { return current_; }
    const std::array<std::string, 3>& CommanderNames() const { return commander_names_; }
    const std::vector<MapMarker>& QueuedMarkers() const { return marker_queue_; }

private:
    bool PointerInView() const;
    bool PointerOverOpenList() const;
    bool Commands() const { return current_.IsCommander(); }
    // The entry under the pointer with its priority rules (entity hit test).
    const HudEntity* FindEntityUnderPointer(const HudSnapshot& hud) const;
    const MapMarker* FindMarkerUnderPointer(const HudSnapshot& hud) const;
    bool ShownOnMap(const HudEntity& entity, std::int32_t viewerTeam) const;
    // Input pieces (tactical_map_input.cpp).
    int HandleZoomClick(const HudSnapshot* hud);
    int HandleCommanderClick(const HudSnapshot* hud);
    int HandleCommanderMapClick(const HudSnapshot* hud);
    int HandleLegendClick(const HudSnapshot* hud);
    int HandleMarkerClick(const HudSnapshot& hud);
    int TargetUnderPointer(const HudSnapshot* hud);
    void ComposeBuild();
    void DrawLegendPanel(Canvas& canvas, UiResources& resources, std::int32_t mapDisplayType) const;
    void DrawCommonButtons(Canvas& canvas, UiResources& resources) const;
    void DrawOpenList(Canvas& canvas, UiResources& resources) const;
    void DrawUnits(Canvas& canvas, const HudSnapshot& hud, std::uint64_t timeMs) const;
    void DrawMarkers(Canvas& canvas, const HudSnapshot& hud, std::uint64_t timeMs) const;
    void DrawGrid(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, std::uint64_t timeMs) const;
    bool PointerIn(const Rect& rect) const;

    bool embedded_ = false;
    float zoom_ = 1.0f;
    float center_x_ = 0.5f;
    float center_y_ = 0.5f;
    int zoom_mode_ = 0;
    std::int32_t pointer_x_ = -1;
    std::int32_t pointer_y_ = -1;
    std::array<bool, kMapKindFlags> kind_shown_{};
    std::array<bool, 4> marker_shown_{};
    std::int32_t placing_marker_ = -1;
    MarkerDialog dialog_;
    std::vector<MapMarker> marker_queue_;
    std::int32_t open_legend_row_ = -1;
    std::int32_t canvas_height_ = 360;
    std::int32_t target_entity_ = 0;
    std::int32_t clicked_entity_ = 0;
    int panel_state_ = kPanelMap;
    TacticalMapSnapshot current_;
    std::vector<std::int32_t> buildable_kinds_{25, 26, 27, 28, 29, 30, 32, 33, 35};
    std::array<std::string, 3> commander_names_;
    std::int32_t selected_ship_ = 0;
    std::int32_t selected_slot_ = -1;
    std::int32_t build_slot_ = -1;
    std::int32_t build_kind_ = 25;
    std::int32_t last_ship_mode_ = 0;
    std::int32_t ship_mode_ = 0;
    std::array<std::int32_t, 4> build_slot_kinds_{};
    bool move_mode_ = false;
    std::string order_text_;
};

}  // namespace quarrix::client::ui
