// The dock's four sections, built top down in columns 300 pixels wide. Most
// buttons run the numbered editor actions, the same the keys run.
#include <algorithm>
#include <stdexcept>

#include "editor/map_editor.h"

namespace quarrix::client {
namespace {

// Each action button gets the widget id action + 100; for example, action 3 becomes id 103.
constexpr std::int32_t kActionIdBase = 100;
constexpr std::int32_t kRadiusSliderId = 700;
constexpr std::int32_t kStrengthSliderId = 701;
constexpr std::int32_t kBrowseTexturesId = 750;
constexpr std::int32_t kBrowseDraftsId = 751;
constexpr std::int32_t kDockHandleId = 900;

// Indexed by tool number 0–7, which are also the action numbers of the tool buttons in section 0.
constexpr const char* kToolNames[8] = {"Select", "Place", "Raise", "Lower", "Flatten", "Smooth", "Height", "Paint"};

}  // namespace

// GuiFormatNumber reports the length it wrote, and only that many characters are kept; 12.34 is
// shown with one decimal, as 12.3.
std::string FormatOneDecimal(double value) {
    char buffer[40];
    const std::size_t length = GuiFormatNumber(buffer, sizeof buffer, value, 1);
    return {buffer, length};
}

bool MapEditor::PanelActionButton(const GuiRect& rect, const std::string& label, std::int32_t action,
                                  bool highlighted) {
    // Places an immediate-mode button and, on a click that frame, runs the action, turning any
    // std::exception (for example from a failed save or load) into status text so it does not
    // leave the GUI pass.
    GuiWidgets* w = &gui->widgets;
    const std::uint32_t fill = w->style.fill;
    // The fill colour is swapped to the accent only for this one button and restored afterwards,
    // so later widgets keep the normal fill.
    if (highlighted) w->style.fill = w->style.accent;
    const bool clicked = GuiButton(w, action + kActionIdBase, rect, label.data(), label.size());
    w->style.fill = fill;
    if (clicked) {
        try {
            RunAction(action);
        } catch (const std::exception& e) {
            status = e.what();
        }
    }
    return clicked;
}

// Takes y by reference and leaves it 32 px lower: a 22 px label, then a 1 px separator 24 px below
// the label's top.
void MapEditor::PanelSectionHeader(float x, float& y, const std::string& title) {
    GuiWidgets* w = &gui->widgets;
    GuiLabel(w, {x, y, 300.0f, 22.0f}, title);
    GuiSeparator(w, {x, y + 24.0f, 300.0f, 1.0f});
    y += 32.0f;
}

void MapEditor::PanelButtonPair(float x, float& y, const std::string& left, std::int32_t leftAction,
                                const std::string& right, std::int32_t rightAction) {
    // Two buttons 146 px wide with an 8 px gap fill the 300 px column exactly (146 + 8 + 146).
    PanelActionButton({x, y, 146.0f, 24.0f}, left, leftAction, false);
    PanelActionButton({x + 154.0f, y, 146.0f, 24.0f}, right, rightAction, false);
    y += 30.0f;
}

void MapEditor::PanelStepperRow(float x, float& y, const std::string& text, std::int32_t minusAction,
                                std::int32_t plusAction) {
    // The label sits between the 28 px minus button at x and the plus button at x+272, whose right
    // edge is x+300.
    GuiLabel(&gui->widgets, {x + 35.0f, y, 230.0f, 24.0f}, text);
    PanelActionButton({x, y, 28.0f, 24.0f}, "-", minusAction, false);
    PanelActionButton({x + 272.0f, y, 28.0f, 24.0f}, "+", plusAction, false);
    y += 30.0f;
}

// Lets the dock be dragged by a blank button; the drag is read from the context's active_id and
// mouse_held rather than from the button's return value.
void MapEditor::PanelDockHandle(const GuiRect& rect) {
    EditorGui& g = *gui;
    GuiButton(&g.widgets, kDockHandleId, rect, nullptr, 0);
    const GuiContext& c = g.context;
    if (c.active_id != kDockHandleId || c.mouse_held == 0) return;
    // On the press frame only the grab offset is recorded, so the dock does not jump so that its
    // corner sits under the cursor.
    if (c.pressed != 0) {
        g.dock_grab_x = c.mouse_x - g.dock_x;
        g.dock_grab_y = c.mouse_y - g.dock_y;
        return;
    }
    // The dock keeps an 8 px margin on screen; std::max stops the upper bound from falling below 8
    // when the window is smaller than the dock, which std::clamp requires.
    g.dock_x = std::clamp(c.mouse_x - g.dock_grab_x, 8.0f, std::max(8.0f, g.logical_width - dock_width_ - 8.0f));
    // The vertical bound leaves 64 px below the dock rather than 8.
    g.dock_y = std::clamp(c.mouse_y - g.dock_grab_y, 8.0f, std::max(8.0f, g.logical_height - dock_height_ - 64.0f));
}

// Draws section 0–3 starting at the given y; y is a local copy, so the helpers' advances do not
// reach the caller.
void MapEditor::BuildDockSection(int section, float x, float y) {
    EditorGui& g = *gui;
    GuiWidgets* w = &g.widgets;
    switch (section) {
        case 0: {
            PanelSectionHeader(x, y, "Terrain tools");
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 2; ++column) {
                    // Lays the tools out two per row, so row 1, column 0 is tool 2, "Raise".
                    const int tool = 2 * row + column;
                    PanelActionButton({x + 154.0f * static_cast<float>(column), y, 146.0f, 24.0f}, kToolNames[tool],
                                      tool, brush.tool == tool);
                }
                y += 30.0f;
            }
            GuiLabel(w, {x, y, 300.0f, 22.0f}, "Radius: " + FormatOneDecimal(brush.radius) + " m");
            y += 23.0f;
            // The slider writes brush.radius directly, over the same 5–500 range that the step
            // actions clamp to; the strength slider below likewise matches 1–200.
            GuiSlider(w, kRadiusSliderId, {x, y, 300.0f, 20.0f}, 5.0f, 500.0f, &brush.radius);
            y += 25.0f;
            GuiLabel(w, {x, y, 300.0f, 22.0f}, "Strength: " + FormatOneDecimal(brush.strength));
            y += 23.0f;
            GuiSlider(w, kStrengthSliderId, {x, y, 300.0f, 20.0f}, 1.0f, 200.0f, &brush.strength);
            y += 27.0f;
            const char* shape = brush.shape == kBrushCircle   ? "Circle"
                                : brush.shape == kBrushSquare ? "Square"
                                                              : "Diamond";
            const char* falloff = brush.falloff == kFalloffSoft     ? "Soft falloff"
                                  : brush.falloff == kFalloffLinear ? "Linear falloff"
                                                                    : "Hard falloff";
            PanelActionButton({x, y, 146.0f, 24.0f}, shape, kActionNextShape, false);
            PanelActionButton({x + 154.0f, y, 146.0f, 24.0f}, falloff, kActionNextFalloff, false);
            y += 30.0f;
            const std::string browse = "Browse textures  /  #" + std::to_string(brush.texture);
            // Browse buttons use fixed ids and open the browser without going through RunAction; 1
            // selects textures and 2 selects drafts, and each resets its list's scroll position.
            if (GuiButton(w, kBrowseTexturesId, {x, y, 300.0f, 24.0f}, browse.data(), browse.size())) {
                g.browser = 1;
                g.palette_scroll = 0.0f;
            }
            y += 30.0f;
            PanelStepperRow(x, y, "Height: " + FormatOneDecimal(brush.target_height), kActionTargetDown,
                            kActionTargetUp);
            break;
        }
        case 1: {
            PanelSectionHeader(x, y, "Objects & cargo");
            // The modulo keeps the name lookup in range even when ghost.kind is at or past the
            // number of kinds.
            PanelStepperRow(x, y, MapObjectKindName(ghost.kind % MapObjectKinds().size()), kActionPreviousKind,
                            kActionNextKind);
            const char* team = ghost.team == kTeamCrimson ? "Crimson" : ghost.team == kTeamAzure ? "Azure" : "Neutral";
            PanelActionButton({x, y, 300.0f, 24.0f}, std::string("Team: ") + team, kActionNextTeam, false);
            y += 30.0f;
            GuiLabel(w, {x, y, 300.0f, 42.0f},
                     "Place: click terrain to drop a ghost.\nSelect: click an object to edit it.");
            break;
        }
        case 2: {
            PanelSectionHeader(x, y, "Transform");
            GuiLabel(w, {x, y, 300.0f, 22.0f},
                     selected_object < 0 ? std::string("Placement preview")
                                         : "Selected object #" + std::to_string(selected_object + 1));
            y += 28.0f;
            PanelActionButton({x, y, 300.0f, 24.0f},
                              ghost_grounded ? "Ground to terrain: ON" : "Ground to terrain: OFF", kActionToggleGround,
                              ghost_grounded);
            y += 30.0f;
            // Yaw is stored in radians and shown in degrees; 1.5708 shows as 90.0.
            PanelStepperRow(x, y, "Yaw: " + FormatOneDecimal(ghost_yaw * 180.0f / 3.1415927f), kActionYawDown,
                            kActionYawUp);
            PanelStepperRow(x, y, "Height offset: " + FormatOneDecimal(ghost_offset), kActionOffsetDown,
                            kActionOffsetUp);
            // These buttons need a selected object, so they are disabled while only a placement
            // preview exists; the push and pop must stay paired.
            const bool disable = selected_object < 0;
            if (disable) GuiPushDisabled(w);
            PanelButtonPair(x, y, "Roll -", kActionRollDown, "Roll +", kActionRollUp);
            PanelButtonPair(x, y, "Pitch -", kActionPitchDown, "Pitch +", kActionPitchUp);
            PanelButtonPair(x, y, "Move", kActionMove, "Duplicate", kActionDuplicate);
            PanelActionButton({x, y, 300.0f, 24.0f}, "Delete selected", kActionDelete, false);
            if (disable) GuiPopDisabled(w);
            break;
        }
        case 3: {
            PanelSectionHeader(x, y, "Drafts & history");
            PanelButtonPair(x, y, "Undo / Ctrl-Z", kActionUndo, "Redo / Ctrl-Y", kActionRedo);
            PanelActionButton({x, y, 300.0f, 24.0f},
                              (renaming ? "Editing: " : "Rename: ") + draft_name + (unsaved_changes ? " *" : ""),
                              kActionRename, renaming);
            y += 30.0f;
            PanelButtonPair(x, y, "Save / Ctrl-S", kActionSave, "Load revision", kActionLoad);
            const std::string browse = "Browse drafts (" + std::to_string(drafts.size()) + ")";
            if (GuiButton(w, kBrowseDraftsId, {x, y, 300.0f, 24.0f}, browse.data(), browse.size())) {
                g.browser = 2;
                g.drafts_scroll = 0.0f;
            }
            y += 30.0f;
            PanelButtonPair(x, y, "Save + open files", kActionSaveAndOpen, "Upload new map", kActionUpload);
            if (!drafts.empty())
                GuiLabel(w, {x, y, 300.0f, 40.0f}, drafts[std::min<std::size_t>(draft_index, drafts.size() - 1)]);
            y += 42.0f;
            GuiLabel(w, {x, y, 300.0f, 45.0f}, "Rename, then save your map.\nUpload the named .json on the website.");
            break;
        }
        default:
            break;
    }
}

}  // namespace quarrix::client
