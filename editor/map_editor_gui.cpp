// The map editor's 2-D interface over its 3-D view, on a logical screen of
// W x H GUI pixels (H the interface viewport's height within 720..1440):
//
//   +--+--------------+                      +----------------+
//   |  | open section |                      | range legend   |
//   |  |              |                      +----------------+
//   |  | (or the whole expanded dock)
//   +--+--------------+                          [ LIVE: OFF ]
//   [ status line / key help .......................................... ]
//
// in drawing order: the range rings and legend, the Live button, the dock,
// the status bar, a modal browser (texture palette or saved drafts), the
// kit's tooltip and the pointer. A click that changes the dock's shape or
// closes a browser builds the GUI again at once and abandons the rest of the
// build that saw it. The dock's sections are map_editor_dock.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "editor/map_editor.h"
#include "scene/composite_terrain.h"

namespace quarrix::client {
namespace {

// Bounds for the logical height that DrawGui derives from the viewport. A 600-pixel viewport is
// drawn as 720 logical lines, and a 2000-pixel one as 1440.
constexpr float kMinLogicalHeight = 720.0f;
constexpr float kMaxLogicalHeight = 1440.0f;
// Pointer and projected camera coordinates come in a space 480 lines high and are scaled by
// logical_height / 480. At a logical height of 960 the factor is 2, so a pointer at (100, 50)
// lands at (200, 100).
constexpr float kInterfaceLines = 480.0f;
constexpr float kTimeStep = 0.016f;  // seconds per build, whatever the frame rate

// Indexed by open_section 0..3. The docked dock is never shorter than the tab bar, so section 1
// (164) still gives a 276-high dock.
constexpr float kSectionHeights[4] = {366.0f, 164.0f, 298.0f, 268.0f};
constexpr float kTabBarHeight = 276.0f;
constexpr float kExpandedWidth = 660.0f;
constexpr float kExpandedHeight = 570.0f;
// The tab bar (56) plus the section panel, which starts at x + 64 and is 314 wide: 64 + 314 = 378.
constexpr float kDockedWidth = 378.0f;
constexpr float kTabBarWidth = 56.0f;
// Pruning in DrawGui only starts once more than this many palette textures are held, and then
// keeps just those the current frame draws.
constexpr std::size_t kMaxPaletteTextures = 96;

constexpr std::uint32_t kTabBarBackground = GuiRgba(8, 12, 18, 248);
constexpr std::uint32_t kStatusBackground = GuiRgba(8, 12, 18, 235);
constexpr std::uint32_t kSelectedIcon = GuiRgba(128, 204, 241, 255);
constexpr std::uint32_t kRingBlue = GuiRgba(91, 216, 255, 240);
constexpr std::uint32_t kRingGreen = GuiRgba(110, 237, 160, 240);
constexpr std::uint32_t kRingOrange = GuiRgba(255, 179, 86, 240);
constexpr std::uint32_t kWhite = GuiRgba(255, 255, 255, 255);

// Passed with an explicit strlen length to GuiLabel, unlike the std::string labels.
constexpr const char* kKeyHelp =
    "RMB look  |  WASD fly  |  Q/V down/up  |  Wheel speed  |  Shift fast/fine  |  [ ] rotate  |  F9 exit";
// Indices 0..3 name the dock sections and index 4 names the tab that expands the dock;
// BuildDockedDock uses them as tooltips.
constexpr const char* kTabNames[5] = {"Terrain & brush", "Objects & cargo", "Transform", "Drafts & history",
                                      "Expand all options"};

// Widget ids.
constexpr std::int32_t kLiveButtonId = 760;
// Ids must stay unique per widget. Tabs take 920..924, palette tiles take 10000 + texture index
// and draft rows take 20000 + draft index.
constexpr std::int32_t kCloseId = 752;
constexpr std::int32_t kLoadDraftId = 753;
constexpr std::int32_t kFloatingDockId = 901;
constexpr std::int32_t kFirstTabId = 920;
constexpr std::int32_t kFirstTileId = 10000;
constexpr std::int32_t kFirstDraftRowId = 20000;

// The segment count and kRingStep go together. Segment j spans angles j*step to (j+1)*step, so 512
// segments close the circle.
constexpr int kRingSegments = 512;
constexpr float kRingStep = 0.012271847f;  // 2 pi / 512
constexpr float kRingLift = 0.8f;          // units above the terrain
// Segments whose four projected screen coordinates add up to more than this, or to NaN, are
// dropped. This keeps near-degenerate projections from drawing huge lines.
constexpr float kMaxRingScreenSum = 100000.0f;

// One range circle to draw around an object: its legend text, which ObjectRanges radius it uses,
// its colour and whether it is dashed.
struct Ring {
    const char* label;
    int range;  // index into ObjectRanges
    std::uint32_t colour;
    bool dashed;
};

// The rings of a kind row (its cargo form takes the rings of row - 13).
std::vector<Ring> RingsOf(std::uint32_t kind) {
    // Cargo kinds are folded onto their base row, so a carried object shows the same rings as the
    // placed one.
    const std::uint32_t row = kind >= kFirstCargoKind ? kind - kFirstCargoKind : kind;
    // Only rows 0, 4, 5, 7 and 10 have rings. Every other row returns an empty list, and
    // BuildRangeOverlay then draws neither rings nor legend.
    switch (row) {
        case 0:
            return {{"Power", kRangeEnergyPower, kRingBlue, false}, {"Healing", kRangeEnergyHealing, kRingGreen, true}};
        case 4:
            return {{"Maximum range", kRangeFlakMaximum, kRingBlue, false},
                    {"Minimum range", kRangeFlakMinimum, kRingOrange, true}};
        case 5:
            return {{"Maximum range", kRangeGunMaximum, kRingBlue, false},
                    {"Minimum range", kRangeGunMinimum, kRingOrange, true}};
        case 7:
            return {{"Maximum range", kRangeMissileMaximum, kRingBlue, false},
                    {"Minimum range", kRangeMissileMinimum, kRingOrange, true}};
        case 10:
            return {{"Concealment", kRangeDarklightConcealment, kRingGreen, false}};
        default:
            return {};
    }
}

// Half-open on the right and bottom edges, so a point on a shared border belongs to only one of
// two touching rectangles.
bool PointIn(const GuiRect& r, float x, float y) {
    return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h;
}

}  // namespace

// Builds the whole interface for one input or frame. The wheel delta is only passed to the first
// build; every rebuild passes 0 so a scroll is not applied twice.
void MapEditor::BuildGui(float wheel) {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    const float width = g.logical_width;
    const float height = g.logical_height;
    // Pointer coordinates are in the 480-line space (see kInterfaceLines) and are scaled here to
    // logical pixels.
    const float toLogical = height / kInterfaceLines;
    const float px = static_cast<float>(pointer_x) * toLogical;
    const float py = static_cast<float>(pointer_y) * toLogical;

    // The dock's shape, and its corner kept on the screen.
    const float sectionHeight =
        g.open_section >= 0 && g.open_section < 4 ? kSectionHeights[g.open_section] : kTabBarHeight;
    // Expanded gives 660 wide; a docked dock with a section open gives 378; with no section open
    // only the 56-wide tab bar remains.
    dock_width_ = g.expanded ? kExpandedWidth : g.open_section >= 0 ? kDockedWidth : kTabBarWidth;
    dock_height_ = g.expanded ? kExpandedHeight : std::max(sectionHeight, kTabBarHeight);
    // The std::max keeps clamp's low bound no higher than its high bound when the screen is
    // smaller than the dock. At width 600 with a 660-wide dock the high bound is max(8, -68) = 8,
    // so the dock is pinned at 8. The 64 at the bottom keeps the dock above the status bar.
    g.dock_x = std::clamp(g.dock_x, 8.0f, std::max(8.0f, width - dock_width_ - 8.0f));
    g.dock_y = std::clamp(g.dock_y, 8.0f, std::max(8.0f, height - dock_height_ - 64.0f));

    // The range overlay asks whether the pointer was over the previous build's panels.
    const bool overPanels = g.pointer_captured || std::any_of(g.panel_rects.begin(), g.panel_rects.end(),
                                                              [&](const GuiRect& r) { return PointIn(r, px, py); });
    // The pointer button is reported as down only while pointer_held, which HandleGuiInput sets
    // only for a press that began over the GUI.
    GuiBeginFrame(&g.context, width, height, {px, py, g.pointer_held ? 1 : 0});
    GuiWidgetsBegin(w, {wheel, kTimeStep});
    // Cleared only after overPanels has read the previous build's rectangles. Each panel built
    // below pushes its own rectangle again.
    g.panel_rects.clear();

    // Recorded once so the Push here and the Pops below stay paired even if the dock opens or
    // closes a browser during this build. While a browser is open, everything under it is
    // disabled.
    const bool browserAtStart = g.browser != 0;
    if (browserAtStart) GuiPushDisabled(w);

    // Drawn first so the rings and legend lie beneath the Live button, the dock and any browser.
    BuildRangeOverlay(overPanels);

    // Anchored to the bottom-right corner. It ends at height - 60, just above the status bar,
    // which starts at height - 52.
    const GuiRect live{width - 190.0f, height - 91.0f, 182.0f, 31.0f};
    g.panel_rects.push_back(live);
    // A failure to switch modes is reported on the status line instead of escaping the GUI build.
    if (GuiButton(w, kLiveButtonId, live, live_mode ? "LIVE: ON" : "LIVE: OFF")) {
        try {
            SetLiveMode(!live_mode);
        } catch (const std::exception& e) {
            status = e.what();
        }
    }

    // Pops the disabled state before rebuilding so the widget kit's disabled nesting does not grow
    // with each restart.
    const auto startOver = [&] {
        if (browserAtStart) GuiPopDisabled(w);
        BuildGui(0.0f);
    };
    // Both dock builders return true only after a click that changed the dock's shape. The
    // half-built frame is then abandoned and built again with the new shape.
    if (g.expanded ? BuildExpandedDock() : BuildDockedDock()) {
        startOver();
        return;
    }

    const GuiRect bar{8.0f, height - 52.0f, width - 16.0f, 44.0f};
    g.panel_rects.push_back(bar);
    GuiFillRoundedRect(w, bar, 6.0f, kStatusBackground);
    GuiLabel(w, {18.0f, height - 49.0f, width - 36.0f, 20.0f}, status);
    GuiLabel(w, {18.0f, height - 28.0f, width - 36.0f, 20.0f}, kKeyHelp, std::strlen(kKeyHelp));

    // Popped before the browser is built, so the browser's own widgets stay enabled while the rest
    // is disabled.
    if (browserAtStart) GuiPopDisabled(w);
    // BuildBrowser returns true only when Close was clicked, which calls for a fresh build without
    // the browser.
    if (g.browser != 0 && BuildBrowser()) {
        BuildGui(0.0f);
        return;
    }

    GuiWidgetsEnd(w);
    // Checked only after the whole build, so running out of geometry room is fatal for this build
    // instead of showing a partial interface.
    if (g.context.error != 0) throw std::runtime_error("Editor GUI geometry capacity exceeded");
}

// Draws range rings on the terrain around one object, plus a legend naming each ring's radius. The
// subject is the placement ghost while the place tool points at the map from outside the panels
// and the camera is not looking. Otherwise it is the selected object, shown at the pick point
// while it is being moved.
void MapEditor::BuildRangeOverlay(bool overPanels) {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    const float width = g.logical_width;
    const float toLogical = g.logical_height / kInterfaceLines;

    const MapObject* subject = nullptr;
    // A copy, so showing a move in progress never alters map.objects.
    MapObject moved;
    if (brush.tool == kToolPlace && pick.hit && !overPanels && !looking) {
        subject = &ghost;
    } else if (selected_object >= 0 && static_cast<std::size_t>(selected_object) < map.objects.size()) {
        moved = map.objects[static_cast<std::size_t>(selected_object)];
        if (moving && pick.hit) {
            moved.x = pick.x;
            moved.y = pick.y;
        }
        subject = &moved;
    }
    // Kinds beyond the known list would have no name or rings, so nothing is drawn for them.
    if (subject == nullptr || subject->kind >= MapObjectKinds().size()) return;
    const std::vector<Ring> rings = RingsOf(subject->kind);
    if (rings.empty()) return;

    const assets::LandGrid& land = map.land;
    // Rings need a land grid of at least two samples each way to sample heights. Without one the
    // rings are skipped, but the legend is still drawn.
    const bool hasLand = land.width >= 2 && land.height >= 2;
    for (const Ring& ring : rings) {
        const float radius = ranges.radii[static_cast<std::size_t>(ring.range)];
        // Written negated so that a NaN radius, as well as zero or a negative one, skips the ring.
        if (!(radius > 0.0f) || !hasLand) continue;
        for (int j = 0; j < kRingSegments; ++j) {
            // Skips segments 4..7, 12..15 and so on, so a dashed ring alternates four drawn
            // segments with four gaps.
            if (ring.dashed && (j & 4) != 0) continue;
            const float a0 = static_cast<float>(j) * kRingStep;
            const float a1 = static_cast<float>(j + 1) * kRingStep;
            const float x0 = subject->x + radius * std::cos(a0);
            const float y0 = subject->y + radius * std::sin(a0);
            const float x1 = subject->x + radius * std::cos(a1);
            const float y1 = subject->y + radius * std::sin(a1);
            const auto onMap = [&](float x, float y) {
                return x >= 0.0f && x <= land.extent_x && y >= 0.0f && y <= land.extent_z;
            };
            // A segment with either end outside the map extent is dropped, which clips the ring at
            // the map's edges.
            if (!onMap(x0, y0) || !onMap(x1, y1)) continue;
            // Each end sits 0.8 units above the terrain height at that point, so the ring follows
            // the ground.
            const ProjectedPoint p0 = Camera::Project({x0, y0, land.HeightAt(x0, y0) + kRingLift}, camera);
            const ProjectedPoint p1 = Camera::Project({x1, y1, land.HeightAt(x1, y1) + kRingLift}, camera);
            // Rejects ends behind or on the near plane, and NaN depths as well.
            if (!(p0.depth > camera.near_plane) || !(p1.depth > camera.near_plane)) continue;
            const float sum =
                std::abs(p0.screen_x) + std::abs(p0.screen_y) + std::abs(p1.screen_x) + std::abs(p1.screen_y);
            if (!(sum <= kMaxRingScreenSum)) continue;
            // Projected coordinates are in the same 480-line space as the pointer and are scaled
            // the same way.
            GuiLine(&g.context, {p0.screen_x * toLogical, p0.screen_y * toLogical},
                    {p1.screen_x * toLogical, p1.screen_y * toLogical}, 2.0f, ring.colour);
        }
    }

    const auto n = static_cast<float>(rings.size());
    // The legend grows 22 units per ring: one ring gives a height of 94, two give 116.
    const GuiRect legend{width - 330.0f, 12.0f, 318.0f, 72.0f + 22.0f * n};
    g.panel_rects.push_back(legend);
    GuiFillRoundedRect(w, legend, 6.0f, w->style.background);
    // Cargo kinds are labelled as a deployment and the others as a range.
    const bool cargo = subject->kind >= kFirstCargoKind;
    GuiLabel(w, {width - 318.0f, 20.0f, 294.0f, 20.0f},
             MapObjectKindName(subject->kind) + (cargo ? " deployment" : " range"));
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const float y = 44.0f + 22.0f * static_cast<float>(k);
        GuiLine(&g.context, {width - 318.0f, y + 9.0f}, {width - 300.0f, y + 9.0f}, 2.0f, rings[k].colour);
        GuiLabel(w, {width - 292.0f, y, 270.0f, 20.0f},
                 std::string(rings[k].label) + ": " +
                     FormatOneDecimal(ranges.radii[static_cast<std::size_t>(rings[k].range)]) + " m");
    }
    // The two footer lines start just below the last ring row, at 44 + 22 per ring.
    const float y0 = 44.0f + 22.0f * n;
    GuiLabel(w, {width - 318.0f, y0, 294.0f, 18.0f},
             ranges.received ? "Server values - ground projection" : "Default values - awaiting server");
    GuiLabel(w, {width - 318.0f, y0 + 18.0f, 294.0f, 18.0f}, "Terrain height and line of sight still apply.");
}

// Returns true only when "Floating dock" was clicked, which switches back to the docked form.
// Otherwise it lays the four sections out in two columns: 0 and 1 on the left at x + 14, and 2 and
// 3 on the right at x + 346.
bool MapEditor::BuildExpandedDock() {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    const float x = g.dock_x;
    const float y = g.dock_y;
    const GuiRect panel{x, y, kExpandedWidth, kExpandedHeight};
    g.panel_rects.push_back(panel);
    GuiFillRoundedRect(w, panel, 6.0f, w->style.background);
    GuiRectOutline(&g.context, {x + 0.5f, y + 0.5f, kExpandedWidth - 1.0f, kExpandedHeight - 1.0f}, 1.0f,
                   w->style.border);
    PanelDockHandle({x + 8.0f, y + 6.0f, 440.0f, 26.0f});
    GuiLabel(w, {x + 20.0f, y + 9.0f, 430.0f, 20.0f}, "MAP EDITOR  /  " + map_name + "  /  F9 to return");
    if (GuiButton(w, kFloatingDockId, {x + 492.0f, y + 7.0f, 156.0f, 25.0f}, "Floating dock")) {
        g.expanded = false;
        // The rest of this dock is not built, and BuildGui starts over with the docked shape.
        return true;
    }
    BuildDockSection(0, x + 14.0f, y + 48.0f);
    BuildDockSection(1, x + 14.0f, y + 424.0f);
    BuildDockSection(2, x + 346.0f, y + 48.0f);
    BuildDockSection(3, x + 346.0f, y + 326.0f);
    return false;
}

// Draws the vertical tab bar with a grip of 2 x 3 dots and five icon tabs spaced 48 apart, then
// the open section's panel beside it. Returns true on any tab click, because every tab click
// changes the dock's shape.
bool MapEditor::BuildDockedDock() {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    GuiContext* c = &g.context;
    const float x = g.dock_x;
    const float y = g.dock_y;
    const GuiRect bar{x, y, kTabBarWidth, kTabBarHeight};
    g.panel_rects.push_back(bar);
    GuiFillRoundedRect(w, bar, 10.0f, kTabBarBackground);
    PanelDockHandle({x + 7.0f, y + 4.0f, 42.0f, 20.0f});
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            GuiFillCircle(c, {x + 20.0f + 8.0f * static_cast<float>(j), y + 10.0f + 5.0f * static_cast<float>(i)}, 1.2f,
                          8, w->style.muted_text);
        }
    }
    for (int i = 0; i < 5; ++i) {
        const float fi = static_cast<float>(i);
        const bool selected = g.open_section == i;
        const std::int32_t id = kFirstTabId + i;
        // Tab i is 42 square at y + 28 + 48i. Its icon centre, cy = y + 49 + 48i, is the tab's
        // centre (28 + 21 = 49).
        const bool clicked =
            GuiSelectable(w, id, {x + 7.0f, y + 28.0f + 48.0f * fi, 42.0f, 42.0f}, nullptr, 0, selected);
        const std::uint32_t colour = selected ? kSelectedIcon : w->style.muted_text;
        const float cx = x + 28.0f;
        const float cy = y + 49.0f + 48.0f * fi;
        const auto line = [&](float ax, float ay, float bx, float by) { GuiLine(c, {ax, ay}, {bx, by}, 1.5f, colour); };
        const auto box = [&](float bx, float by, float bw, float bh) {
            GuiRectOutline(c, {bx, by, bw, bh}, 1.5f, colour);
        };
        // Each tab gets a hand-drawn outline icon in the tab's colour. Index 4 (the default
        // branch) is the expand tab.
        switch (i) {
            case 0:
                line(cx - 12, cy + 8, cx - 3, cy - 9);
                line(cx - 3, cy - 9, cx + 12, cy + 8);
                line(cx + 12, cy + 8, cx - 12, cy + 8);
                break;
            case 1:
                box(cx - 10, cy - 9, 20, 18);
                line(cx, cy - 9, cx, cy + 9);
                line(cx - 10, cy - 4, cx + 10, cy - 4);
                break;
            case 2:
                line(cx - 12, cy, cx + 12, cy);
                line(cx, cy - 12, cx, cy + 12);
                for (float s : {-1.0f, 1.0f}) {
                    line(cx + 12 * s, cy, cx + 8 * s, cy - 4);
                    line(cx, cy + 12 * s, cx - 4, cy + 8 * s);
                }
                break;
            case 3:
                box(cx - 9, cy - 11, 18, 22);
                for (float dy : {-5.0f, 0.0f, 5.0f}) line(cx - 5, cy + dy, cx + 5, cy + dy);
                break;
            default:
                box(cx - 12, cy - 9, 24, 18);
                line(cx - 4, cy - 9, cx - 4, cy + 9);
                line(cx + 4, cy - 9, cx + 4, cy + 9);
                break;
        }
        // Uses the same id as the selectable, so the tooltip belongs to that tab.
        GuiTooltip(w, id, kTabNames[i], std::strlen(kTabNames[i]));
        if (clicked) {
            if (i < 4) {
                // Clicking the open section's tab closes it (-1); clicking another tab switches to
                // that section.
                g.open_section = g.open_section == i ? -1 : i;
            } else {
                g.expanded = true;
            }
            // Returns before the remaining tabs are built; the caller rebuilds the whole GUI.
            return true;
        }
    }
    if (g.open_section >= 0 && g.open_section < 4) {
        const float h = kSectionHeights[g.open_section];
        // Placed 64 to the right of the tab bar; its height follows the open section.
        const GuiRect panel{x + 64.0f, y, 314.0f, h};
        g.panel_rects.push_back(panel);
        GuiFillRoundedRect(w, panel, 6.0f, w->style.background);
        GuiRectOutline(c, {x + 64.5f, y + 0.5f, 313.0f, h - 1.0f}, 1.0f, w->style.border);
        BuildDockSection(g.open_section, x + 71.0f, y + 14.0f);
    }
    return false;
}

// Builds the centred 660 x 550 modal: either the texture palette (browser 1) or the saved drafts
// list. Returns true only when Close was clicked.
bool MapEditor::BuildBrowser() {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    const float width = g.logical_width;
    const float height = g.logical_height;
    const float bx = (width - 660.0f) / 2.0f;
    // Centred as if the screen were 720 high, then lowered by 70. At height 720, by = 70 and the
    // panel ends at 620.
    const float by = (height - 720.0f) / 2.0f + 70.0f;
    // Replaces every panel rectangle with the full screen. The pointer then counts as over the GUI
    // anywhere, so the range overlay hides the ghost and presses are captured.
    g.panel_rects.assign(1, GuiRect{0.0f, 0.0f, width, height});
    GuiFillRoundedRect(w, {bx, by, 660.0f, 550.0f}, 10.0f, w->style.background);
    GuiLabel(w, {bx + 16.0f, by + 12.0f, 480.0f, 24.0f},
             g.browser == 1 ? "TEXTURE PALETTE - click a tile to paint" : "SAVED DRAFTS - select a revision to load");
    if (GuiButton(w, kCloseId, {bx + 560.0f, by + 10.0f, 84.0f, 26.0f}, "Close")) {
        g.browser = 0;
        return true;
    }
    const GuiRect view{bx + 16.0f, by + 50.0f, 628.0f, 430.0f};
    GuiScrollLayout layout;
    if (g.browser == 1) {
        // Without map_copy no tile can be composed, so only the title and Close are shown.
        if (!map_copy) return false;
        const std::size_t count = map.land.terrain_tags.size();
        // Six tiles per row, each row 108 high. For example, 13 tiles make 3 rows, which gives a
        // scroll height of 324.
        const float rows = std::ceil(static_cast<float>(count) / 6.0f);
        GuiBeginScroll(w, view, rows * 108.0f, &g.palette_scroll, &layout);
        for (std::size_t i = 0; i < count; ++i) {
            const float tx = layout.x + 102.0f * static_cast<float>(i % 6);
            const float ty = layout.y + 108.0f * static_cast<float>(i / 6);
            // Tiles outside the view are not built. Only visible tiles emit texture batches, and
            // DrawGui creates textures just for those.
            if (ty > by + 480.0f || ty + 102.0f < by + 50.0f) continue;
            if (GuiSelectable(w, kFirstTileId + static_cast<std::int32_t>(i), {tx, ty, 96.0f, 102.0f}, nullptr, 0,
                              brush.texture == i)) {
                brush.texture = static_cast<std::uint32_t>(i);
                // Picking a tile switches to painting with it and ends any object move.
                brush.tool = kToolPaint;
                moving = false;
            }
            // The texture key is kEditorPaletteTextureBase + i. DrawGui recognises palette batches
            // by this range.
            GuiTexturedRect(&g.context, {tx + 5.0f, ty + 5.0f, 86.0f, 70.0f}, {0.0f, 0.0f, 1.0f, 1.0f},
                            kEditorPaletteTextureBase + i, kWhite);
            GuiLabel(w, {tx + 5.0f, ty + 78.0f, 86.0f, 20.0f}, "#" + std::to_string(i));
        }
        GuiEndScroll(w);
        GuiLabel(w, {bx + 16.0f, by + 495.0f, 628.0f, 32.0f},
                 "Selected texture #" + std::to_string(brush.texture) + " / " + std::to_string(count) +
                     " tiles. Scroll to browse.");
        return false;
    }
    // Rows are 40 apart and 34 high, with each draft's own text as its label.
    GuiBeginScroll(w, view, 40.0f * static_cast<float>(drafts.size()), &g.drafts_scroll, &layout);
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        const float y = layout.y + 40.0f * static_cast<float>(i);
        if (y + 34.0f < by + 50.0f || y > by + 480.0f) continue;
        if (GuiSelectable(w, kFirstDraftRowId + static_cast<std::int32_t>(i), {layout.x, y, 608.0f, 34.0f},
                          drafts[i].data(), drafts[i].size(), draft_index == i)) {
            draft_index = static_cast<std::uint32_t>(i);
        }
    }
    GuiEndScroll(w);
    if (drafts.empty()) {
        GuiLabel(w, {bx + 24.0f, by + 58.0f, 580.0f, 24.0f}, "No saved drafts for this map yet.");
        // Disables the load button when there is nothing to load; the pop below is guarded by the
        // same condition.
        GuiPushDisabled(w);
    }
    if (GuiButton(w, kLoadDraftId, {bx + 430.0f, by + 495.0f, 214.0f, 32.0f}, "Load selected draft")) {
        try {
            LoadDraft();
            // The browser closes only after a successful load. On failure it stays open and the
            // error goes to the status line.
            g.browser = 0;
        } catch (const std::exception& e) {
            status = e.what();
        }
    }
    if (drafts.empty()) GuiPopDisabled(w);
    return false;
}

// Sizes the logical screen, builds the GUI, manages the palette textures this frame draws, and
// renders.
void MapEditor::DrawGui(ge::renderer::Backend& backend, const ui::Viewport& viewport) {
    EditorGui& g = *gui;
    const auto viewportHeight = static_cast<float>(viewport.height);
    g.logical_height = std::clamp(viewportHeight, kMinLogicalHeight, kMaxLogicalHeight);
    // The width keeps the viewport's aspect ratio; a zero height leaves the previous width. A 1280
    // x 600 viewport gets a logical height of 720 and a width of 1536.
    if (viewportHeight > 0.0f) g.logical_width = static_cast<float>(viewport.width) * g.logical_height / viewportHeight;
    // Built before the texture work, so the batch scan below sees exactly this frame's tiles.
    BuildGui(0.0f);
    PrepareEditorGuiTextures(g, backend);

    // The palette's pictures: held per map, made when the palette shows them,
    // pruned to what the frame uses once more than 96 are held.
    if (g.palette_map != map_name) {
        // Palette textures belong to one map, so a map change releases them all.
        for (std::uint32_t index : g.palette_textures) backend.ReleaseTexture(kEditorPaletteTextureBase + index);
        g.palette_textures.clear();
        g.palette_map = map_name;
    }
    const std::size_t count = map.land.terrain_tags.size();
    std::set<std::uint32_t> used;
    for (std::uint32_t b = 0; b < g.context.batch_count; ++b) {
        const std::uint64_t key = g.context.batches[b].texture;
        // Only keys inside the palette range for this map's tile count are taken as tile indices.
        if (key >= kEditorPaletteTextureBase && key < kEditorPaletteTextureBase + count) {
            used.insert(static_cast<std::uint32_t>(key - kEditorPaletteTextureBase));
        }
    }
    // While 96 or fewer are held, unused textures stay cached. Above that, every texture this
    // frame did not draw is released.
    if (g.palette_textures.size() > kMaxPaletteTextures) {
        for (auto it = g.palette_textures.begin(); it != g.palette_textures.end();) {
            if (used.contains(*it)) {
                ++it;
                continue;
            }
            backend.ReleaseTexture(kEditorPaletteTextureBase + *it);
            // erase returns the next iterator, so the loop stays valid while removing.
            it = g.palette_textures.erase(it);
        }
    }
    // Missing textures are composed only while the palette is open. A creation failure throws with
    // the backend's message.
    if (g.browser == 1 && map_copy) {
        for (std::uint32_t index : used) {
            if (g.palette_textures.contains(index)) continue;
            const assets::Bitmap image = BuildCompositeTerrain(map.land.terrain_tags[index], *map_copy);
            if (!backend.CreateTexture(kEditorPaletteTextureBase + index, ImageLevels(image))) {
                throw std::runtime_error(backend.LastError());
            }
            g.palette_textures.insert(index);
        }
    }
    RenderEditorGui(g, backend, viewport, static_cast<float>(pointer_x), static_cast<float>(pointer_y));
}

// Feeds one platform event to the GUI and returns whether the GUI consumed it. Every pointer event
// updates the pointer position and rebuilds, so clicks are handled inside BuildGui.
bool MapEditor::HandleGuiInput(const PlatformInput& event, std::int32_t x, std::int32_t y) {
    EditorGui& g = *gui;
    pointer_x = x;
    pointer_y = y;
    const bool over = IsPointerOverGui(x, y);
    if (event.kind == kInputKey) {
        // Escape closes an open browser and is consumed.
        if (g.browser != 0 && event.key == "escape" && event.down) {
            g.browser = 0;
            return true;
        }
        if (event.key == "mouse1") {
            if (event.down) {
                // Capture begins only for a press over the GUI. While captured, later moves and
                // the release belong to the GUI even if they leave its panels.
                g.pointer_captured = over;
                g.pointer_held = over;
            } else {
                g.pointer_held = false;
            }
            // The build runs before capture is cleared, so it still sees the capture on release
            // and a button under the pointer registers its click.
            BuildGui(0.0f);
            const bool captured = g.pointer_captured;
            if (!event.down) g.pointer_captured = false;
            // The release reports the capture state from before it was cleared, so the release of
            // a GUI press is also consumed.
            return captured;
        }
        // A mouse3 press over the GUI is consumed. Other keys go on to the editor.
        return event.key == "mouse3" && event.down && over;
    }
    if (event.kind == kInputMouseMove) {
        BuildGui(0.0f);
        // Moves are consumed only while a GUI press is being dragged.
        return g.pointer_captured;
    }
    if (event.kind == kInputMotion && event.wheel != 0.0f && over) {
        // This is the only build that receives a wheel delta, and only when the pointer is over
        // the GUI.
        BuildGui(event.wheel);
        return true;
    }
    return false;
}

}  // namespace quarrix::client
