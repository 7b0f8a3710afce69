// TacticalMap: the one input entry of the map (zoom, the legend, the tabs,
// the commander panel's buttons, clicks on the map), the order texts it
// composes, and the commander panel's drawing.
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/protected_text.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"
#include "ui/tactical_map.h"
#include "ui/text_wrap.h"

namespace quarrix::client::ui {
namespace {

constexpr std::int32_t kStarship = 21;
constexpr std::uint32_t kSetModeText = 343;
constexpr std::uint32_t kOtherJobText = 344;
constexpr std::uint32_t kAssistedModeText = 353;

// Buttons and areas of the panel.
constexpr Rect kMapTab{5, 20, 77, 40};
constexpr Rect kUplinkTab{82, 20, 158, 40};
constexpr Rect kZoomInButton{4, 299, 76, 315};
constexpr Rect kZoomOutButton{91, 299, 163, 315};
constexpr Rect kResetViewButton{8, 319, 159, 335};
constexpr Rect kPrevButton{9, 226, 81, 242};
constexpr Rect kNextButton{88, 226, 160, 242};
constexpr Rect kOkButton{9, 245, 160, 261};
constexpr Rect kCancelButton{9, 266, 160, 282};
constexpr Rect kModeButton{8, 193, 159, 209};
constexpr Rect kRequestButton{9, 225, 81, 241};
constexpr Rect kDeleteButton{88, 225, 160, 241};
constexpr Rect kBombardButton{9, 245, 160, 261};
constexpr Rect kMoveButton{9, 266, 160, 282};
constexpr Rect kAllOnButton{9, 50, 81, 66};
constexpr Rect kAllOffButton{88, 50, 160, 66};
constexpr Rect kPlaceMarkerButton{9, 238, 160, 254};
constexpr Rect kDisplayTypeButton{8, 264, 159, 280};
constexpr std::int32_t kListStepY = 23;

// Kinds 25 through 36 map onto ObjectTypeName indices 0 through 11, so kind 30 gives index 5. Any
// other kind, including unit kinds, falls back to a single fixed protected text.
std::string ItemName(std::int32_t kind) {
    if (kind >= 25 && kind <= 36) return ObjectTypeName(static_cast<std::uint32_t>(kind - 25));
    return ProtectedTextString(kOtherJobText);
}

// The returned view must outlive this call, so mode 2 stores its protected text in the caller's
// assisted string and views that. Every mode other than 1 or 2 reads as Manual.
std::string_view ModeWord(std::int32_t mode, std::string& assisted) {
    if (mode == 1) return "Autonomous";
    if (mode == 2) {
        assisted = ProtectedTextString(kAssistedModeText);
        return assisted;
    }
    return "Manual";
}

}  // namespace

// Negative inputs clamp to zero seconds. For example, 125000 ms gives 125 s and prints "02:05".
// Minutes are not capped, so 6000000 ms prints "100:00".
std::string FormatMinutesSeconds(std::int64_t milliseconds) {
    const std::int64_t seconds = std::max<std::int64_t>(milliseconds / 1000, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// Per-event entry point. target_entity_ is cleared first, so a previous target is never reported
// twice. panelBefore is taken before the snapshots are synced so that a panel switch caused by
// Sync can be detected further down.
int TacticalMap::HandleInput(const UiInput& event, const HudSnapshot* hud, const TacticalMapSnapshot* snapshot) {
    target_entity_ = 0;
    const int panelBefore = panel_state_;
    if (snapshot != nullptr) Sync(*snapshot);
    if (hud != nullptr) SyncHud(*hud);
    pointer_x_ = event.x;
    pointer_y_ = event.y;

    // An open marker dialog takes every event. A submit queues the edited marker with place and
    // remove both false, so it reads as an update rather than a new marker or a deletion.
    if (dialog_.open) {
        const int result = dialog_.HandleInput(event);
        if (result == MarkerDialog::kSubmitted) {
            MapMarker edited = dialog_.marker;
            edited.place = false;
            edited.remove = false;
            marker_queue_.push_back(std::move(edited));
            dialog_.Close();
            return kHandled;
        }
        return result == MarkerDialog::kEdited || result == MarkerDialog::kClosed ? kHandled : kUnhandled;
    }
    // On the full-screen map panel only key events go on; mouse buttons also arrive as keys and
    // are tested against kUiKeyMouse1 below. A fresh Backspace or Delete over a marker queues a
    // copy of it flagged for removal.
    if (panel_state_ == kPanelMap && !embedded_ && hud != nullptr) {
        if (event.kind != kUiKey) return kUnhandled;
        if (event.IsPress() && !event.repeat && (event.key == kUiKeyBackspace || event.key == kUiKeyDelete)) {
            if (const MapMarker* marker = FindMarkerUnderPointer(*hud)) {
                MapMarker removal = *marker;
                removal.place = false;
                removal.remove = true;
                marker_queue_.push_back(std::move(removal));
                return kHandled;
            }
        }
    }
    // From here on only a fresh, non-repeated press of the first mouse button is handled.
    if (!event.IsPress() || event.repeat || event.key != kUiKeyMouse1) return kUnhandled;

    // When embedded, clicks never reach the panel buttons. A click on a marker is left unhandled,
    // and any other click can only target an entity.
    if (embedded_) {
        if (hud == nullptr || FindMarkerUnderPointer(*hud) != nullptr) return kUnhandled;
        return TargetUnderPointer(hud);
    }
    // If Sync switched the panel during this event, the click is consumed so it cannot hit a
    // button of a layout the user never saw.
    if (panel_state_ != panelBefore) return kHandled;  // the panel changed under the click
    // Switching to the map tab drops every transient mode, closes the list and the dialog, and
    // keeps the zoom and centre.
    if (PointerIn(kMapTab)) {
        panel_state_ = kPanelMap;
        zoom_mode_ = 0;
        open_legend_row_ = -1;
        move_mode_ = false;
        placing_marker_ = -1;
        dialog_.Close();
        return kHandled;
    }
    // The uplink tab also clears the slot selections, then re-applies current_ through Sync. If
    // this client commands, it jumps straight to the ship panel when a ship is selected, or
    // selects the only ship when there is exactly one.
    if (PointerIn(kUplinkTab)) {
        panel_state_ = kPanelUplink;
        zoom_mode_ = 0;
        open_legend_row_ = -1;
        move_mode_ = false;
        selected_slot_ = -1;
        build_slot_ = -1;
        placing_marker_ = -1;
        dialog_.Close();
        Sync(TacticalMapSnapshot(current_));
        if (Commands()) {
            if (SelectedShip() != nullptr) {
                panel_state_ = kPanelShip;
            } else if (current_.ships.size() == 1) {
                SelectShip(current_.ships.front().id);
            }
        }
        return kHandled;
    }
    // Clicking the zoom button that is already active turns zooming off; clicking the other one
    // switches mode. Either way, move mode and marker placement are cancelled.
    for (const auto& [button, mode] : {std::pair{kZoomInButton, 1}, std::pair{kZoomOutButton, 2}}) {
        if (!PointerIn(button)) continue;
        zoom_mode_ = zoom_mode_ == mode ? 0 : mode;
        move_mode_ = false;
        placing_marker_ = -1;
        return kHandled;
    }
    if (PointerIn(kResetViewButton)) {
        zoom_ = 1.0f;
        center_x_ = 0.5f;
        center_y_ = 0.5f;
        zoom_mode_ = 0;
        move_mode_ = false;
        placing_marker_ = -1;
        return kHandled;
    }
    // With a zoom mode armed, a click inside the view zooms there, whichever panel is shown.
    if (zoom_mode_ != 0 && PointerInView()) return HandleZoomClick(hud);
    if (panel_state_ != kPanelMap) return HandleCommanderClick(hud);
    return HandleLegendClick(hud);
}

// s is the fraction of the map side currently visible. The pointer's offset from the view centre,
// as a fraction of the view width, is scaled by s and added to the centre; y is flipped because
// screen y grows downward. For example, at zoom 1 (s = 1), a click three quarters across moves
// center_x_ to 0.75. Zooming in then drops zoom_ to 0.75, giving half-extent h = 0.3875, so the
// centre clamps to 0.6125. The same width is used for both axes.
int TacticalMap::HandleZoomClick(const HudSnapshot*) {
    const Rect view = ViewRect();
    const float side = static_cast<float>(view.x1 - view.x0);
    const float s = zoom_ * 0.9f + 0.1f;
    center_x_ += (static_cast<float>(pointer_x_ - view.x0) / side - 0.5f) * s;
    center_y_ += (0.5f - static_cast<float>(pointer_y_ - view.y0) / side) * s;
    zoom_ = std::clamp(zoom_ + (zoom_mode_ == 1 ? -0.25f : 0.25f), 0.0f, 1.0f);
    const float h = (zoom_ * 0.9f + 0.1f) * 0.5f;
    center_x_ = std::clamp(center_x_, h, 1.0f - h);
    center_y_ = std::clamp(center_y_, h, 1.0f - h);
    return kHandled;
}

// Callers must ensure build_slot_ is 0 to 3 and build_kind_ is at least 25. The slot's kind
// recorded when the build panel opened is appended unless it was empty. For example, ship 7, slot
// 2, previously held kind 30 gives: build 7 "<name>" 2 30.
void TacticalMap::ComposeBuild() {
    const std::int32_t previous = build_slot_kinds_[static_cast<std::size_t>(build_slot_)];
    order_text_ = "build " + std::to_string(selected_ship_) + " \"" +
                  ObjectTypeName(static_cast<std::uint32_t>(build_kind_ - 25)) + "\" " + std::to_string(build_slot_);
    if (previous != kEmptyJob) order_text_ += " " + std::to_string(previous);
}

// Only a commanding client gets here with effect. On the build panel every click is consumed or
// rejected here. On the ship panel, clicks that miss every button fall through to the map
// handling, as do clicks on other commander panels.
int TacticalMap::HandleCommanderClick(const HudSnapshot* hud) {
    if (!Commands()) return kUnhandled;
    const TacticalMapShip* ship = SelectedShip();
    if (panel_state_ == kPanelBuild && ship != nullptr) {
        if (PointerIn(kPrevButton)) {
            StepBuildKind(-1);
            return kHandled;
        }
        if (PointerIn(kNextButton)) {
            StepBuildKind(1);
            return kHandled;
        }
        // Ok composes the order only for a valid slot and a non-empty buildable list. Otherwise it
        // stays on the build panel but still swallows the click.
        if (PointerIn(kOkButton)) {
            if (build_slot_ >= 0 && build_slot_ < 4 && !buildable_kinds_.empty()) {
                ComposeBuild();
                panel_state_ = kPanelShip;
                build_slot_ = -1;
            }
            return kHandled;
        }
        if (PointerIn(kCancelButton)) {
            panel_state_ = kPanelShip;
            build_slot_ = -1;
            return kHandled;
        }
        return kUnhandled;
    }
    if (panel_state_ == kPanelShip && ship != nullptr) {
        // Job rows are 10 px tall starting at y 140, so slot 2 covers y 160 to 169, matching the
        // rows drawn by DrawCommanderPanel.
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            if (PointerIn({8, 140 + 10 * slot, 157, 149 + 10 * slot})) {
                selected_slot_ = slot;
                return kHandled;
            }
        }
        if (PointerIn(kModeButton)) {
            // The mode cycles 1, 2, 3, then back to 1; any value outside 1 and 2, including 3 and
            // 0, becomes 1. The new mode is also sent as a set order.
            ship_mode_ = ship_mode_ == 1 || ship_mode_ == 2 ? ship_mode_ + 1 : 1;
            order_text_ = "set " + std::to_string(selected_ship_) + ProtectedTextString(kSetModeText) +
                          std::to_string(ship_mode_);
            return kHandled;
        }
        // Request opens the build panel for the slot from SlotToBuild, but only when that slot is
        // valid and something is buildable. It copies all four job kinds so ComposeBuild later
        // reports what the slot held at this moment. It preselects the slot's current kind when
        // that kind is buildable.
        if (PointerIn(kRequestButton)) {
            const std::int32_t slot = SlotToBuild();
            if (slot >= 0 && !buildable_kinds_.empty()) {
                build_slot_ = slot;
                selected_slot_ = slot;
                move_mode_ = false;
                zoom_mode_ = 0;
                panel_state_ = kPanelBuild;
                for (std::size_t i = 0; i < 4; ++i) build_slot_kinds_[i] = ship->jobs[i].kind;
                const std::int32_t held = ship->jobs[static_cast<std::size_t>(slot)].kind;
                if (std::find(buildable_kinds_.begin(), buildable_kinds_.end(), held) != buildable_kinds_.end()) {
                    build_kind_ = held;
                }
            }
            return kHandled;
        }
        // Delete needs a selected, non-empty slot; otherwise the click goes on to the later
        // buttons and the map.
        if (PointerIn(kDeleteButton) && selected_slot_ >= 0 &&
            ship->jobs[static_cast<std::size_t>(selected_slot_)].kind != kEmptyJob) {
            order_text_ = "delete " + std::to_string(selected_ship_) + " \"" +
                          ItemName(ship->jobs[static_cast<std::size_t>(selected_slot_)].kind) + "\" " +
                          std::to_string(selected_slot_);
            return kHandled;
        }
        // Bombard is offered only while job 0 is not already a bombardment and bit 12 of buildMask
        // is set, the same test the drawing code uses to enable the button.
        if (PointerIn(kBombardButton) && ship->jobs[0].kind != kBombardmentJob &&
            (current_.buildMask & (1 << 12)) != 0) {
            order_text_ = "bomb " + std::to_string(selected_ship_);
            return kHandled;
        }
        if (PointerIn(kMoveButton)) {
            move_mode_ = !move_mode_;
            zoom_mode_ = 0;
            return kHandled;
        }
    }
    return HandleCommanderMapClick(hud);
}

// Move mode is one-shot: it is cleared by the next map click even when the cell is invalid or no
// order is made. The cell is named by a lowercase column letter and a 1-based row, so cell (2, 4)
// gives "move <ship> c5".
int TacticalMap::HandleCommanderMapClick(const HudSnapshot* hud) {
    if (hud == nullptr || !PointerInView()) return kUnhandled;
    if (move_mode_) {
        move_mode_ = false;
        const Point cell = CellUnderPointer(*hud);
        if (cell.x >= 0 && IsMoveTarget(cell.x, cell.y, *hud)) {
            order_text_ = "move " + std::to_string(selected_ship_) + " " +
                          static_cast<char>('a' + cell.x) + std::to_string(cell.y + 1);
        }
        return kHandled;
    }
    // A click on one of the own team's starships selects it and reports it as the target. Other
    // clicks in the view are consumed without effect.
    const HudEntity* entity = FindEntityUnderPointer(*hud);
    if (entity != nullptr && entity->unitKind == kStarship && entity->team == current_.ownTeam) {
        SelectShip(entity->id);
        clicked_entity_ = entity->id;
        target_entity_ = entity->id;
        return kTargetEntity;
    }
    return kHandled;
}

// An open list occupies x 162 to 299. The placement list has 3 entries starting at y 238, the
// markers row has 4, and other rows have their kindCount. The row index is clamped to 6 only for
// the table lookup.
int TacticalMap::HandleLegendClick(const HudSnapshot* hud) {
    // An entry of the open list.
    if (open_legend_row_ >= 0 && pointer_x_ >= 162 && pointer_x_ <= 299) {
        const bool placement = open_legend_row_ == kPlacementList;
        const MapLegendRow* row =
            placement ? nullptr : &kMapLegend[static_cast<std::size_t>(std::min<std::int32_t>(open_legend_row_, 6))];
        const std::int32_t entries = placement || open_legend_row_ == kMarkersLegendRow ? (placement ? 3 : 4)
                                                                                        : row->kindCount;
        const std::int32_t firstTop = placement ? 238 : row->y;
        for (std::int32_t i = 0; i < entries; ++i) {
            // Entries are kListStepY apart, and each one accepts clicks from 4 px above its top to
            // 19 px below it. For example, placement entry 1 has top 261 and accepts y 257 to 280.
            const std::int32_t top = firstTop + kListStepY * i;
            if (pointer_y_ < top - 4 || pointer_y_ > top + 19) continue;
            // Choosing a placement kind arms placing_marker_ for the next view click and makes
            // that marker kind visible so the new marker is not hidden.
            if (placement) {
                placing_marker_ = kMarkerListOrder[static_cast<std::size_t>(i)];
                marker_shown_[static_cast<std::size_t>(placing_marker_)] = true;
                open_legend_row_ = -1;
                zoom_mode_ = 0;
                move_mode_ = false;
            } else if (open_legend_row_ == kMarkersLegendRow) {
                bool& shown = marker_shown_[static_cast<std::size_t>(kMarkerListOrder[static_cast<std::size_t>(i)])];
                shown = !shown;
            } else {
                bool& shown = kind_shown_[static_cast<std::size_t>(row->kinds[static_cast<std::size_t>(i)])];
                shown = !shown;
            }
            return kHandled;
        }
    }
    if (PointerIn(kPlaceMarkerButton)) {
        // The placement list opens only when the HUD reports a non-zero team; the click is
        // consumed either way.
        if (hud != nullptr && hud->team != 0) open_legend_row_ = open_legend_row_ == kPlacementList ? -1 : kPlacementList;
        return kHandled;
    }
    for (std::size_t r = 0; r < kMapLegend.size(); ++r) {
        const MapLegendRow& row = kMapLegend[r];
        const auto index = static_cast<std::int32_t>(r);
        // The arrow strip at x 143 to 159 toggles a row's list. The row body spans up to x 139
        // when an arrow is present, and x 160 otherwise.
        if (row.hasArrow && PointerIn({143, row.y - 1, 159, row.y + 16})) {
            open_legend_row_ = open_legend_row_ == index ? -1 : index;
            return kHandled;
        }
        if (PointerIn({9, row.y, row.hasArrow ? 139 : 160, row.y + 16})) {
            // A body click switches the row's items on when LegendRowState reports 0, and off
            // otherwise. It keeps the row's own list open but closes any other list.
            const bool on = LegendRowState(index) == 0;
            if (index == kMarkersLegendRow) {
                marker_shown_.fill(on);
            } else {
                for (std::int32_t i = 0; i < row.kindCount; ++i) {
                    kind_shown_[static_cast<std::size_t>(row.kinds[static_cast<std::size_t>(i)])] = on;
                }
            }
            if (open_legend_row_ != index) open_legend_row_ = -1;
            return kHandled;
        }
    }
    // Any click that gets this far closes the open list before the remaining buttons and the map
    // are tried.
    open_legend_row_ = -1;
    if (PointerIn(kAllOnButton) || PointerIn(kAllOffButton)) {
        const bool on = PointerIn(kAllOnButton);
        kind_shown_.fill(on);
        marker_shown_.fill(on);
        return kHandled;
    }
    // The display-type button is not handled here; its result asks the caller to advance the
    // display type.
    if (PointerIn(kDisplayTypeButton)) return kNextDisplayType;
    if (hud == nullptr) return kUnhandled;
    if (HandleMarkerClick(*hud) == kHandled) return kHandled;
    return TargetUnderPointer(hud);
}

// A click while placing drops a new marker at the pointer's world position at z 0 and queues it
// with place set; placement then ends. A click on an existing marker is always consumed, but the
// edit dialog opens only for its author, so an empty player name never matches.
int TacticalMap::HandleMarkerClick(const HudSnapshot& hud) {
    if (placing_marker_ >= 0 && PointerInView()) {
        const auto [x, y] = ScreenToWorld(hud, pointer_x_, pointer_y_);
        MapMarker marker;
        marker.kind = placing_marker_;
        marker.x = x;
        marker.y = y;
        marker.z = 0.0f;
        marker.title = "new";
        marker.comment = ProtectedTextString(345);
        marker.place = true;
        marker_queue_.push_back(std::move(marker));
        placing_marker_ = -1;
        return kHandled;
    }
    if (const MapMarker* marker = FindMarkerUnderPointer(hud)) {
        if (!hud.playerName.empty() && hud.playerName == marker->author) {
            dialog_.Open(*marker, {pointer_x_, pointer_y_}, canvas_height_);
        }
        return kHandled;
    }
    return kUnhandled;
}

// Shared fallback: records the entity under the pointer as both clicked and target, or reports
// unhandled when there is none.
int TacticalMap::TargetUnderPointer(const HudSnapshot* hud) {
    const HudEntity* entity = hud != nullptr ? FindEntityUnderPointer(*hud) : nullptr;
    if (entity == nullptr) return kUnhandled;
    clicked_entity_ = entity->id;
    target_entity_ = entity->id;
    return kTargetEntity;
}

// --- the commander panel ---

void TacticalMap::DrawPanelLine(Canvas& canvas, UiResources& resources, std::int32_t y, std::string_view text) const {
    // Text is cut to 20 characters and centred at 6 px per glyph in a 123 px band starting at x
    // 20. For example, 10 characters start at (123 − 60) / 2 + 20 = 51.
    const std::string_view cut = text.substr(0, 20);
    canvas.DrawText(resources, kSmallFont, (123 - 6 * static_cast<std::int32_t>(cut.size())) / 2 + 20, y, cut,
                    RampColor(17, 1.0));
}

void TacticalMap::DrawPanelButton(Canvas& canvas, UiResources& resources, const Rect& rect, std::string_view label,
                                  bool enabled) const {
    // Enabled buttons light up under the pointer. Labels centre in 72, 137 or 151 px depending on
    // the button width, and disabled buttons are shaded over.
    canvas.FillRect(rect, enabled && PointerIn(rect) ? 247 : 249);
    const std::int32_t width = rect.x1 - rect.x0;
    const std::int32_t room = width == 72 ? 72 : width == 137 ? 137 : 151;
    canvas.DrawText(resources, kSmallFont, rect.x0 + (room - 6 * static_cast<std::int32_t>(label.size())) / 2,
                    rect.y0 + (rect.y1 - rect.y0 - 10) / 2, label, 0);
    if (!enabled) canvas.ShadeRect(rect, 0.45f);
}

void TacticalMap::DrawCommanderPanel(Canvas& canvas, UiResources& resources) const {
    const std::uint8_t bright = RampColor(17, 1.0);
    const std::uint8_t dim = RampColor(17, 0.65);
    if (panel_state_ == kPanelUplink) {
        // The commander's name comes from the snapshot while the uplink is in state 3. Otherwise,
        // for teams 1 and 2, it comes from commander_names_, and an empty name shows as None.
        const bool inUse = current_.uplinkState == 3;
        DrawPanelLine(canvas, resources, 69, inUse ? std::string("Commander:") : ProtectedTextString(363));
        std::string commander = inUse ? current_.commanderName : std::string();
        if (!inUse && (current_.ownTeam == 1 || current_.ownTeam == 2)) {
            commander = commander_names_[static_cast<std::size_t>(current_.ownTeam)];
        }
        DrawPanelLine(canvas, resources, 83, commander.empty() ? "None" : commander);
        const std::vector<std::string> advice = WrapText(ProtectedTextString(Commands() ? 364 : 365), 23, 0);
        for (std::size_t i = 0; i < advice.size(); ++i) {
            canvas.DrawText(resources, kSmallFont, 14, 122 + 10 * static_cast<std::int32_t>(i), advice[i], dim);
        }
        std::string carrier = "None";
        // A carrier name is shown only for uplinkCarrier of at least 1 and carrier kinds 0, 1 or
        // 21; any other kind stays None.
        if (current_.uplinkCarrier >= 1) {
            if (current_.carrierKind == 0) {
                carrier = "Hovertank";
            } else if (current_.carrierKind == 1) {
                carrier = "Scout";
            } else if (current_.carrierKind == 21) {
                carrier = ProtectedTextString(366);
            }
        }
        std::vector<std::string> lines =
            WrapText(ProtectedTextString(current_.uplinkState == 4 ? 367 : 368) + carrier, 23, 0);
        const std::size_t wrapped = lines.size();
        if (!current_.carrierName.empty()) lines.push_back(current_.carrierName.substr(0, 23));
        static constexpr const char* kStateWords[] = {"Unknown", nullptr, "Idle", "In Use", nullptr, "Lost"};
        // The state index is clamped to 0..5, and states 1 and 4 take protected texts, so the null
        // entries of kStateWords are never read.
        const std::int32_t state = std::clamp(current_.uplinkState, 0, 5);
        lines.push_back(state == 1   ? ProtectedTextString(369)
                        : state == 4 ? ProtectedTextString(324)
                                     : std::string(kStateWords[state]));
        // The block is anchored at the bottom so the state line always lands at y 266. For
        // example, 2 wrapped lines plus a carrier name start at 236 and fill 236, 246, 256 and
        // 266.
        const std::int32_t first =
            266 - 10 * static_cast<std::int32_t>(wrapped + (current_.carrierName.empty() ? 0 : 1));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            canvas.DrawText(resources, kSmallFont, 14, first + 10 * static_cast<std::int32_t>(i), lines[i], dim);
        }
        return;
    }
    const TacticalMapShip* ship = SelectedShip();
    if (ship == nullptr) return;
    DrawPanelLine(canvas, resources, 64,
                  ship->name.substr(0, 15) + " (" + static_cast<char>('A' + ship->column) +
                      std::to_string(ship->row + 1) + ")");
    canvas.DrawText(resources, kSmallFont, 24, 78,
                    ProtectedTextString(370) + std::to_string(ship->healthPercent) + "%", dim);
    std::int32_t pumps = 0;
    // The ship's cell is indexed column-major as column × rows + row and checked against
    // cellPumps. Each cell holds one count per team, so teams 1 and 2 read entries 0 and 1, and
    // any other team shows 0 pumps.
    const std::int64_t cell = static_cast<std::int64_t>(ship->column) * current_.grid.rows + ship->row;
    if ((current_.ownTeam == 1 || current_.ownTeam == 2) && cell >= 0 &&
        cell < static_cast<std::int64_t>(current_.cellPumps.size())) {
        pumps = current_.cellPumps[static_cast<std::size_t>(cell)][static_cast<std::size_t>(current_.ownTeam - 1)];
    }
    canvas.DrawText(resources, kSmallFont, 24, 88,
                    ProtectedTextString(371) + std::to_string(pumps) + (pumps == 1 ? " Pump" : " Pumps"), dim);

    if (panel_state_ == kPanelBuild) {
        // The shown time is the kind's full build time. If the slot already runs a job of the same
        // kind, its remaining time is shown instead.
        std::int32_t duration = build_kind_ >= 0 && build_kind_ < static_cast<std::int32_t>(kMapKindFlags)
                                    ? current_.buildMs[static_cast<std::size_t>(build_kind_)]
                                    : 0;
        if (build_slot_ >= 0 && build_slot_ < 4 &&
            ship->jobs[static_cast<std::size_t>(build_slot_)].kind == build_kind_) {
            duration = ship->jobs[static_cast<std::size_t>(build_slot_)].remainingMs;
        }
        const std::string item = ObjectTypeName(static_cast<std::uint32_t>(build_kind_ - 25)).substr(0, 16) + " (" +
                                 FormatMinutesSeconds(duration) + ")";
        canvas.DrawText(resources, kSmallFont, (149 - 6 * static_cast<std::int32_t>(item.size())) / 2 + 12, 141, item,
                        bright);
        // Prev and Next grey out at the ends of buildable_kinds_. With an empty list both stay
        // enabled.
        const bool first = !buildable_kinds_.empty() && buildable_kinds_.front() == build_kind_;
        const bool last = !buildable_kinds_.empty() && buildable_kinds_.back() == build_kind_;
        DrawPanelButton(canvas, resources, kPrevButton, "Prev", !first);
        DrawPanelButton(canvas, resources, kNextButton, "Next", !last);
        DrawPanelButton(canvas, resources, kOkButton, "Ok", true);
        DrawPanelButton(canvas, resources, kCancelButton, "Cancel", true);
        return;
    }

    canvas.FillRect({11, 119, 157, 134}, RampColor(17, 0.1));
    // Ship statuses 0 to 2 select texts 372 to 374; any other status uses 375.
    const std::string status = ProtectedTextString(ship->status >= 0 && ship->status <= 2
                                                       ? static_cast<std::uint32_t>(372 + ship->status)
                                                       : 375u);
    canvas.DrawText(resources, kSmallFont, (149 - 6 * static_cast<std::int32_t>(status.size())) / 2 + 10, 122, status,
                    bright);
    for (std::int32_t i = 0; i < 4; ++i) {
        const TacticalMapShip::Job& job = ship->jobs[static_cast<std::size_t>(i)];
        std::string line = std::to_string(i + 1) + ". ";
        if (job.kind != kEmptyJob) {
            std::string name = job.kind == kBombardmentJob ? std::string("Bombardment")
                               : job.kind >= 25 && job.kind <= 36
                                   ? ObjectTypeName(static_cast<std::uint32_t>(job.kind - 25))
                                   : UnitDisplayName(job.kind);
            // Job names are padded or cut to 16 characters so the times line up in one column.
            name.resize(16, ' ');
            line += name + " " + FormatMinutesSeconds(job.remainingMs);
        }
        const bool selected = i == selected_slot_;
        if (selected) canvas.FillRect({8, 140 + 10 * i, 157, 149 + 10 * i}, RampColor(17, 0.15));
        canvas.DrawText(resources, kSmallFont, 8, 140 + 10 * i, line, selected ? bright : dim);
    }
    // The mode and move buttons are drawn directly instead of through DrawPanelButton. The move
    // button also stays lit while move mode is armed.
    canvas.FillRect(kModeButton, PointerIn(kModeButton) ? 247 : 249);
    std::string assisted;
    const std::string_view mode = ModeWord(ship->mode, assisted);
    canvas.DrawText(resources, kSmallFont, (151 - 6 * static_cast<std::int32_t>(mode.size())) / 2 + 8, 196, mode, 0);
    // The enable tests for these buttons repeat the conditions HandleCommanderClick checks, so a
    // disabled button does nothing when clicked.
    DrawPanelButton(canvas, resources, kRequestButton, "Request", SlotToBuild() >= 0 && !buildable_kinds_.empty());
    DrawPanelButton(canvas, resources, kDeleteButton, "Delete",
                    selected_slot_ >= 0 && ship->jobs[static_cast<std::size_t>(selected_slot_)].kind != kEmptyJob);
    DrawPanelButton(canvas, resources, kBombardButton, ProtectedTextString(376),
                    ship->jobs[0].kind != kBombardmentJob && (current_.buildMask & (1 << 12)) != 0);
    canvas.FillRect(kMoveButton, move_mode_ || PointerIn(kMoveButton) ? 247 : 249);
    const std::string move = ProtectedTextString(377);
    canvas.DrawText(resources, kSmallFont, (151 - 6 * static_cast<std::int32_t>(move.size())) / 2 + 9, 269, move, 0);
}

}  // namespace quarrix::client::ui
