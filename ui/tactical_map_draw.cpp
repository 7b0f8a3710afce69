// TacticalMap: painting the map on the interface canvas (terrain, grid,
// skypump markings, units, markers, the legend panel and buttons, move
// arrows, the pointer and hover texts), and the commander panel's model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/protected_text.h"
#include "scene/scene_renderer.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"
#include "ui/cockpit_radar.h"
#include "ui/hud_symbols.h"
#include "ui/model_inset.h"
#include "ui/tactical_map.h"
#include "ui/text_wrap.h"

namespace quarrix::client::ui {
namespace {

// Unit kind that takes the starship branch in EntityInfoText, which lists the ship's four job
// slots and its mode instead of hit points.
constexpr std::int32_t kStarshipUnit = 21;
// Palette indices for a button under the pointer or active (lit) and one at rest (dark).
constexpr std::uint8_t kButtonLit = 247;
constexpr std::uint8_t kButtonDark = 249;
constexpr std::uint8_t kHoverMarker = 72;
constexpr std::uint8_t kMapMarker = 243;
constexpr std::uint8_t kHoverTextColor = 220;
constexpr std::uint8_t kHoverTextBack = 204;
// Hover text wraps at 32 characters, so at 6 pixels per character a box is at most 192 pixels of
// text wide.
constexpr std::int32_t kHoverColumns = 32;

// x of a text of n characters centred in a width w from x.
std::int32_t Centred(std::int32_t x, std::int32_t width, std::string_view text) {
    // Characters are taken as 6 pixels wide; for example a 5-character label in a 72-wide button
    // from x 9 starts at 9 + (72 - 30) / 2 = 30.
    return x + (width - 6 * static_cast<std::int32_t>(text.size())) / 2;
}

std::string LegendLabel(const MapLegendRow& row) {
    // Rows that carry kPlainTextId use their literal text; every other row resolves its id through
    // the protected text table.
    return row.textId == kPlainTextId ? std::string(row.text)
                                      : ProtectedTextString(static_cast<std::uint32_t>(row.textId));
}

// A pointer sprite at the pointer minus its hotspot (the picture's two
// header values), index 0 transparent.
void DrawSprite(Canvas& canvas, const assets::Bitmap& sprite, std::int32_t x, std::int32_t y) {
    // The hotspot fields are read as signed 16-bit values, so an offset may be negative; with
    // hotspot (5, 3) and pointer (100, 100) the sprite lands at (95, 97).
    canvas.DrawBitmap(sprite, x - static_cast<std::int16_t>(sprite.aux0), y - static_cast<std::int16_t>(sprite.aux1), 0,
                      1.0f, kBitmapKeyZero);
}

// Edge colour of a team's pumps in a cell: brighter for two or more.
std::uint8_t PumpEdgeColor(int team, std::int64_t count) {
    // Team 1 takes ramp 15 and any other team ramp 11, each at a higher ramp position for two or
    // more pumps than for one.
    if (team == 1) return RampColor(15, count >= 2 ? 0.5 : 0.35);
    return RampColor(11, count >= 2 ? 0.7 : 0.45);
}

}  // namespace

// Plots a straight line pixel by pixel, stepping once per pixel along the longer axis and
// including both end points.
void PlotLine(Canvas& canvas, std::uint8_t color, Point from, Point to) {
    const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x;
    const std::int64_t dy = static_cast<std::int64_t>(to.y) - from.y;
    const std::int64_t n = std::max(std::abs(dx), std::abs(dy));
    // The divisor is held at 1 when n is 0 or 1, so a zero-length line plots its single point
    // without dividing by zero. From (0,0) to (4,2): n is 4 and the points are (0,0), (1,0),
    // (2,1), (3,1), (4,2), with the truncating division rounding y down.
    const std::int64_t e = n >= 2 ? n : 1;
    for (std::int64_t i = 0; i <= n; ++i) {
        canvas.SetPixel({static_cast<std::int32_t>(from.x + dx * i / e), static_cast<std::int32_t>(from.y + dy * i / e)},
                        color);
    }
}

std::string TeamName(const GameSession* session, std::int32_t team) {
    if (session != nullptr) {
        for (const server::protocol::TeamInfoEntry& record : session->Teams().teams) {
            // The first team record whose value matches and whose first text is not empty gives
            // the name; records with an empty name are skipped and the search goes on.
            if (static_cast<std::int32_t>(record.value) == team && !record.texts[0].empty()) return record.texts[0];
        }
    }
    // Without a session or a named record, teams 1 and 2 fall back to fixed texts and any other
    // team reads "Neutral".
    if (team == 1) return ProtectedTextString(341);
    if (team == 2) return ProtectedTextString(342);
    return "Neutral";
}

std::string EntityInfoText(const HudEntity& entity, const GameSession* session, std::uint64_t timeMs,
                           std::int32_t viewerTeam) {
    std::string text = UnitDisplayName(entity.unitKind);
    // Without a session only the unit's display name can be given.
    if (session == nullptr) return text;
    // A negative viewer team means the session's own team.
    if (viewerTeam < 0) viewerTeam = session->OwnTeam();
    const Entity* known = session->World().Find(entity.id);
    const std::int32_t kind = entity.unitKind;
    // Player-driven kinds: the first player whose vehicle is this entity adds a name line, a team
    // and kill-ratio line, and the current kill count, then hit points are appended after the
    // branch.
    if (kind == 0 || kind == 1 || kind == 3) {
        for (const auto& [playerId, vehicle] : session->PlayerVehicles()) {
            if (vehicle != static_cast<std::uint32_t>(entity.id)) continue;
            const auto player = session->Players().find(playerId);
            if (player == session->Players().end()) continue;
            const PlayerEntry& entry = player->second;
            // The viewer's own vehicle is prefixed with "Your"; anyone else's gets the player's
            // name appended instead.
            if (static_cast<std::int32_t>(playerId) == session->OwnPlayerId()) {
                text = "Your " + text + "\n";
            } else {
                text += ProtectedTextString(346) + entry.name + "\n";
            }
            char ratio[32];
            // A player with no deaths shows "INF" rather than dividing by zero; 5 kills and 2
            // deaths show "2.50".
            if (entry.deaths == 0) {
                std::snprintf(ratio, sizeof ratio, "INF");
            } else {
                std::snprintf(ratio, sizeof ratio, "%.2f",
                              static_cast<double>(entry.kills) / static_cast<double>(entry.deaths));
            }
            text += "Team: " + TeamName(session, static_cast<std::int32_t>(entry.team)) + ProtectedTextString(347) +
                    ratio + ProtectedTextString(348) + std::to_string(entry.current_kills);
            break;
        }
    } else if (kind == 19) {
        // Cargo is only revealed to a positive viewer team that owns the unit, and only when the
        // known entity carries a non-negative cargo value.
        if (viewerTeam > 0 && viewerTeam == entity.team && known != nullptr && known->cargo_value >= 0) {
            text += ProtectedTextString(349) + ObjectTypeName(static_cast<std::uint32_t>(known->cargo_value));
        }
        text += "\nTeam: " + TeamName(session, entity.team);
    } else if (kind == 26) {
        text += "\nTeam: " + TeamName(session, entity.team);
        // Only the owner sees the stock, one line per object type with a non-zero quantity; empty
        // quantities add nothing after the heading.
        if (entity.team == viewerTeam && known != nullptr) {
            text += ProtectedTextString(350);
            for (std::uint32_t item = 0; item < known->quantities.size(); ++item) {
                if (known->quantities[item] == 0) continue;
                text += "\n" + ObjectTypeName(item) + ": " + std::to_string(known->quantities[item]);
            }
        }
    } else if (kind == kStarshipUnit) {
        std::string name;
        // The ship's label comes from the session's object texts and stays empty when none is
        // stored.
        if (const auto label = session->ObjectTexts().find(static_cast<std::uint32_t>(entity.id));
            label != session->ObjectTexts().end()) {
            name = label->second.text;
        }
        // An enemy starship shows only its label and type, and returns early, so no hit points are
        // shown.
        if (entity.team != viewerTeam) return name + "\nEnemy " + text;
        // An owned starship with a ship record rebuilds the whole text from that record and
        // returns without hit points; without a record it falls through to the plain name and hit
        // points.
        if (const auto job = session->Ships().find(static_cast<std::uint32_t>(entity.id));
            job != session->Ships().end()) {
            text = ProtectedTextString(351) + name + ProtectedTextString(352) +
                   std::to_string(job->second.second_value) + "%";
            // Each of the four slots is listed as empty, as bombardment, or as a unit kind with
            // its remaining time from the session at timeMs.
            for (std::uint32_t slot = 0; slot < 4; ++slot) {
                const auto jobKind = static_cast<std::int32_t>(job->second.jobs[slot].first_value);
                text += "\n" + std::to_string(slot + 1) + ": ";
                if (jobKind == kEmptyJob) {
                    text += "Empty";
                } else {
                    text += (jobKind == kBombardmentJob ? std::string("Bombardment") : UnitDisplayName(jobKind)) + " " +
                            FormatMinutesSeconds(session->ShipJobRemaining(job->first, slot, timeMs));
                }
            }
            text += "\n\n";
            // Modes 1 to 3 each add one label; any other mode leaves the line after the blank line
            // empty.
            if (job->second.mode == 1) text += "Autonomous";
            if (job->second.mode == 2) text += ProtectedTextString(353);
            if (job->second.mode == 3) text += "Manual";
            return text;
        }
    }
    // A negative hit-point value leaves the line out.
    if (entity.hitPoints >= 0) text += ProtectedTextString(354) + std::to_string(entity.hitPoints);
    return text;
}

void DrawTextBox(Canvas& canvas, UiResources& resources, Point pointer, std::string_view text,
                 std::int32_t canvasHeight, bool masked) {
    // No wrapped lines means no box at all.
    const std::vector<std::string> lines = WrapDocumentText(text, kHoverColumns);
    if (lines.empty()) return;
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const auto w = static_cast<std::int32_t>(6 * longest);
    const auto h = static_cast<std::int32_t>(10 * lines.size());
    // The box sits left of the pointer by its width plus 18 pixels, clamped into 0..632-w
    // horizontally and into the canvas height minus 8 vertically. With 3 lines of at most 20
    // characters (w 120, h 30) and the pointer at (100, 50), x clamps from -38 to 0 and y is 40.
    const std::int32_t x = std::clamp(pointer.x - w - 18, 0, std::max(632 - w, 0));
    const std::int32_t y = std::clamp(pointer.y - 10, 0, std::max(canvasHeight - h - 8, 0));
    // The box reaches 7 pixels past the text area, leaving 4 pixels of margin before the text
    // starts.
    const Rect box{x, y, x + w + 7, y + h + 7};
    // Masked boxes fill with the hover background colour; others only darken what lies beneath.
    if (masked) {
        canvas.FillRectWithMask(box, kHoverTextBack, 0);
    } else {
        canvas.ShadeRect(box, 0.2f);
    }
    canvas.DrawBevelFrame(box, 1, false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        canvas.DrawText(resources, kSmallFont, x + 4, y + 4 + 10 * static_cast<std::int32_t>(i), lines[i],
                        kHoverTextColor);
    }
}

void TacticalMap::Draw(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, std::uint64_t timeMs,
                       bool drawPointer, const GameSession* session, std::int32_t canvasHeight,
                       std::int32_t mapDisplayType, const TacticalMapSnapshot* snapshot, bool hoverText) {
    SyncHud(hud);
    // A standalone map takes fresh state, from the given snapshot or else one built from the
    // session, and clears the whole canvas; an embedded map paints over its host's canvas without
    // clearing.
    if (!embedded_) {
        if (snapshot != nullptr) {
            Sync(*snapshot);
        } else if (session != nullptr) {
            Sync(BuildTacticalMapSnapshot(*session, timeMs));
        }
        canvas_height_ = canvasHeight;
        canvas.Clear(0);
    } else {
        canvas_height_ = canvasHeight;
    }
    // A world size that is zero, negative or NaN makes every later world-to-screen step
    // meaningless, so nothing more is drawn.
    if (!(hud.worldWidth > 0.0f) || !(hud.worldHeight > 0.0f)) return;
    const Rect view = ViewRect();

    // The land picture, resampled for the view: one level for the whole view,
    // the texel of every column and row worked out once.
    if (hud.mapImage != nullptr && !hud.mapImage->levels.empty() && !hud.mapImage->index_levels.empty()) {
        const assets::Bitmap& picture = *hud.mapImage;
        const float w = hud.worldWidth;
        const float h = hud.worldHeight;
        // One mip level is picked for the whole view from the zoom factor and the view's pixel
        // width.
        const std::size_t level = MapImageLevel(picture, (zoom_ * 0.9f + 0.1f) / static_cast<float>(view.x1 - view.x0));
        const std::uint32_t side = picture.levels[level].width;
        const std::uint32_t rows = picture.levels[level].height;
        const std::vector<std::uint8_t>& texels = picture.index_levels[level];
        // The size check ensures every row pointer taken below stays inside the texel data.
        if (side > 0 && rows > 0 && texels.size() >= static_cast<std::size_t>(side) * rows) {
            // Column texels are worked out once per screen column; -1 marks columns outside the
            // land and is never drawn.
            std::vector<std::int64_t> column(static_cast<std::size_t>(view.x1 - view.x0 + 1), -1);
            for (std::int32_t px = view.x0; px <= view.x1; ++px) {
                // The world x is read at the view's top row only, so this relies on x depending on
                // the screen column alone.
                const float x = ScreenToWorld(hud, px, view.y0)[0];
                if (x >= 0.0f && x <= w) column[static_cast<std::size_t>(px - view.x0)] = MapImageTexel(x / w, side);
            }
            for (std::int32_t py = view.y0; py <= view.y1; ++py) {
                const float y = ScreenToWorld(hud, view.x0, py)[1];
                if (!(y >= 0.0f && y <= h)) continue;
                // Picture rows run opposite to world y, hence 1 - y / h.
                const std::uint8_t* row = &texels[static_cast<std::size_t>(MapImageTexel(1.0f - y / h, rows)) * side];
                for (std::int32_t px = view.x0; px <= view.x1; ++px) {
                    const std::int64_t texel = column[static_cast<std::size_t>(px - view.x0)];
                    if (texel >= 0) canvas.SetPixel({px, py}, row[texel]);
                }
            }
        }
    }
    // Order sets the layering: land, then grid and pump markings, units, markers, then panels,
    // hover text, and the pointer last on top.
    DrawGrid(canvas, resources, hud, timeMs);
    DrawUnits(canvas, hud, timeMs);
    DrawMarkers(canvas, hud, timeMs);

    if (embedded_) {
        // Embedded maps have no panels, buttons or move arrows, only the optional hover text.
        if (hoverText) DrawTooltip(canvas, resources, hud, session, timeMs, false);
    } else {
        if (move_mode_) DrawMoveTargets(canvas, resources, hud);
        // Any panel state other than the map shows the commander panel in place of the legend, and
        // the open list is only drawn with the legend.
        if (panel_state_ != kPanelMap) {
            DrawCommanderPanel(canvas, resources);
        } else {
            DrawLegendPanel(canvas, resources, mapDisplayType);
        }
        DrawCommonButtons(canvas, resources);
        if (panel_state_ == kPanelMap) DrawOpenList(canvas, resources);
        if (hoverText) DrawTooltip(canvas, resources, hud, session, timeMs, false);
    }
    if (drawPointer) DrawCursor(canvas, resources);
}

void TacticalMap::DrawGrid(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, std::uint64_t timeMs) const {
    const Rect view = ViewRect();
    const float w = hud.worldWidth;
    const float h = hud.worldHeight;
    const std::uint8_t gridColor = RampColor(17, 1.0);
    // Zero grid counts are treated as 1 so the divisions below stay defined.
    const std::int32_t columns = static_cast<std::int32_t>(std::max<std::uint32_t>(hud.gridColumns, 1));
    const std::int32_t rows = static_cast<std::int32_t>(std::max<std::uint32_t>(hud.gridRows, 1));
    const auto lineX = [&](std::int32_t i) {
        return WorldToScreen(hud, w * static_cast<float>(i) / static_cast<float>(columns), 0.0f).x;
    };
    const auto lineY = [&](std::int32_t j) {
        return WorldToScreen(hud, 0.0f, h * static_cast<float>(j) / static_cast<float>(rows)).y;
    };
    {
        const ClipScope clip(canvas, view);
        // The skypump control of each cell: its edges in the colours of the teams that hold pumps there.
        for (std::size_t cell = 0; cell < hud.cellPumps.size(); ++cell) {
            // Cells are stored column by column: with 8 rows, cell 19 is column 2, row 3.
            const auto c = static_cast<std::int32_t>(cell / static_cast<std::size_t>(rows));
            const auto r = static_cast<std::int32_t>(cell % static_cast<std::size_t>(rows));
            if (c >= columns) break;
            // The low 32 bits hold team 1's pump count in the cell and the high 32 bits team 2's.
            const std::int64_t p = static_cast<std::int64_t>(hud.cellPumps[cell] & 0xFFFFFFFFu);
            const std::int64_t q = static_cast<std::int64_t>(hud.cellPumps[cell] >> 32);
            if (p <= 0 && q <= 0) continue;
            // Edges sit one pixel inside the grid lines; the line of row r+1 gives the top and
            // that of row r the bottom.
            const std::int32_t left = lineX(c) + 1;
            const std::int32_t right = lineX(c + 1) - 1;
            const std::int32_t top = lineY(r + 1) + 1;
            const std::int32_t bottom = lineY(r) - 1;
            // With both teams present, team 1 draws the top and left edges and team 2 the bottom
            // and right; with only one team present, both pairs of edges take that team's colour.
            const int firstTeam = p > 0 ? 1 : 2;
            const int secondTeam = q > 0 ? 2 : 1;
            const std::int64_t firstCount = firstTeam == 1 ? p : q;
            const std::int64_t secondCount = secondTeam == 2 ? q : p;
            const std::uint8_t firstColor = PumpEdgeColor(firstTeam, firstCount);
            const std::uint8_t secondColor = PumpEdgeColor(secondTeam, secondCount);
            // Two or more pumps draw a second, inset line, thickening the edge to 2 pixels.
            for (std::int32_t inset = 0; inset < (firstCount >= 2 ? 2 : 1); ++inset) {
                canvas.DrawLine({left + inset, top + inset}, {right - inset, top + inset}, firstColor);
                canvas.DrawLine({left + inset, top + inset}, {left + inset, bottom - inset}, firstColor);
            }
            for (std::int32_t inset = 0; inset < (secondCount >= 2 ? 2 : 1); ++inset) {
                canvas.DrawLine({left + inset, bottom - inset}, {right - inset, bottom - inset}, secondColor);
                canvas.DrawLine({right - inset, top + inset}, {right - inset, bottom - inset}, secondColor);
            }
        }
        // The grid divides the whole land.
        for (std::int32_t i = 0; i <= columns; ++i) {
            const std::int32_t x = lineX(i);
            // Lines are drawn only where they fall inside the view, each spanning its whole height
            // or width.
            if (x >= view.x0 && x <= view.x1) canvas.DrawLine({x, view.y0}, {x, view.y1}, gridColor);
        }
        for (std::int32_t j = 0; j <= rows; ++j) {
            const std::int32_t y = lineY(j);
            if (y >= view.y0 && y <= view.y1) canvas.DrawLine({view.x0, y}, {view.x1, y}, gridColor);
        }
    }
    // Letters and numbers name the cells beside the view, only at full zoom.
    if (zoom_ == 1.0f) {
        for (std::int32_t i = 0; i < columns; ++i) {
            const std::int32_t centre =
                WorldToScreen(hud, w * (static_cast<float>(i) + 0.5f) / static_cast<float>(columns), 0.0f).x;
            const char letter[2] = {static_cast<char>('A' + i), '\0'};
            canvas.DrawText(resources, kSmallFont, centre - 3, view.y1 + 4, letter, gridColor);
        }
        for (std::int32_t j = 0; j < rows; ++j) {
            const std::int32_t centre =
                WorldToScreen(hud, 0.0f, h * (static_cast<float>(j) + 0.5f) / static_cast<float>(rows)).y;
            canvas.DrawText(resources, kSmallFont, view.x0 - 10, centre - 5, std::to_string(j + 1), gridColor);
        }
    }
    // Skypump glyphs at the centres of the cells of the map-scale grid.
    const ClipScope clip(canvas, view);
    // Pump glyphs use a grid shrunk by mapScale and centred in the land; with w 8000, mapScale 0.5
    // and 8 columns, column 0's glyph sits at x 250 + 2000 = 2250.
    const float g = hud.mapScale;
    for (std::size_t cell = 0; cell < hud.cellPumpTeams.size(); ++cell) {
        // A zero team entry draws no glyph for that cell.
        if (hud.cellPumpTeams[cell] == 0) continue;
        const auto c = static_cast<float>(cell / static_cast<std::size_t>(rows));
        const auto r = static_cast<float>(cell % static_cast<std::size_t>(rows));
        const float x = (c + 0.5f) * g * w / static_cast<float>(columns) + (w - g * w) / 2.0f;
        const float y = (r + 0.5f) * g * h / static_cast<float>(rows) + (h - g * h) / 2.0f;
        DrawPumpGlyph(canvas, WorldToScreen(hud, x, y), hud.cellPumpTeams[cell], timeMs);
    }
}

void TacticalMap::DrawUnits(Canvas& canvas, const HudSnapshot& hud, std::uint64_t timeMs) const {
    const Rect view = ViewRect();
    const ClipScope clip(canvas, view);
    const auto team = static_cast<std::int32_t>(hud.team);
    std::optional<HudEntity> highlighted;
    // The HUD target wins over a clicked entity; the clicked one is found by id in this frame's
    // entities, the last match counting.
    if (hud.target) {
        highlighted = static_cast<const HudEntity&>(*hud.target);
    } else if (clicked_entity_ != 0) {
        for (const HudEntity& entity : hud.entities) {
            if (entity.id == clicked_entity_) highlighted = entity;
        }
    }
    // A highlighted entity that the legend filters hide is not drawn either.
    if (highlighted && !IsEntityShown(*highlighted, team)) highlighted.reset();

    for (const HudEntity& entity : hud.entities) {
        // The viewed entity is drawn as a blip below, and the highlighted one is drawn after the
        // others so it stays on top.
        if (entity.id == static_cast<std::int32_t>(hud.viewedEntity)) continue;
        if (highlighted && entity.id == highlighted->id) continue;
        if (!IsEntityShown(entity, team)) continue;
        DrawMapUnitSymbol(canvas, entity, WorldToScreen(hud, entity.position[0], entity.position[1]), team, timeMs,
                          false);
    }
    if (highlighted) {
        const Point at = WorldToScreen(hud, highlighted->position[0], highlighted->position[1]);
        // Same zoom factor as the land picture, times world width over view pixels: at zoom 1,
        // width 8000 and a 400-pixel view it is 20.
        const float scale = (zoom_ * 0.9f + 0.1f) * hud.worldWidth / static_cast<float>(view.x1 - view.x0);
        DrawUnitRangeRings(canvas, hud, *highlighted, static_cast<float>(at.x), static_cast<float>(at.y), scale,
                           timeMs);
        DrawMapUnitSymbol(canvas, *highlighted, at, team, timeMs, true);
    }
    if (hud.viewedEntity != 0) {
        const Point at = WorldToScreen(hud, hud.position[0], hud.position[1]);
        // The viewed entity is placed from the HUD's own position, not from its entity record.
        canvas.DrawBlip(static_cast<float>(at.x), static_cast<float>(at.y), TeamRamp(team), -1, 1.0f);
    }
}

void TacticalMap::DrawMarkers(Canvas& canvas, const HudSnapshot& hud, std::uint64_t timeMs) const {
    const ClipScope clip(canvas, ViewRect());
    const MapMarker* hovered = FindMarkerUnderPointer(hud);
    for (const MapMarker& marker : hud.markers) {
        // Only kinds 0 to 3 belonging to the HUD's team and switched on in the marker filters are
        // drawn; the kind range check also keeps the filter index in bounds.
        if (marker.kind < 0 || marker.kind > 3 || marker.team != static_cast<std::int32_t>(hud.team) ||
            !marker_shown_[static_cast<std::size_t>(marker.kind)]) {
            continue;
        }
        // The hovered marker switches colour every 80 ms.
        const bool blink = &marker == hovered && (timeMs / 80) % 2 == 1;
        DrawMarkerGlyph(canvas, marker.kind, WorldToScreen(hud, marker.x, marker.y), 7.0f,
                        blink ? kHoverMarker : kMapMarker);
    }
}

void TacticalMap::DrawLegendPanel(Canvas& canvas, UiResources& resources, std::int32_t mapDisplayType) const {
    // The two buttons at the top light while the pointer is over them.
    for (const auto& [rect, text] : {std::pair{Rect{9, 50, 81, 66}, 355u}, std::pair{Rect{88, 50, 160, 66}, 356u}}) {
        canvas.FillRect(rect, PointerIn(rect) ? kButtonLit : kButtonDark);
        const std::string label = ProtectedTextString(text);
        canvas.DrawText(resources, kSmallFont, Centred(rect.x0, 72, label), 53, label, 0);
    }
    static constexpr std::uint8_t kRowFill[] = {240, 238, 236};
    static constexpr std::uint8_t kRowText[] = {235, 234, 232};
    for (std::size_t r = 0; r < kMapLegend.size(); ++r) {
        const MapLegendRow& row = kMapLegend[r];
        // The row state indexes the three fill and text colours; hovering overrides the text
        // colour only.
        const int state = LegendRowState(static_cast<std::int32_t>(r));
        // Rows with an arrow end at 139, leaving room for the arrow button drawn from x 143 by
        // DrawOpenList.
        const Rect box{9, row.y, row.hasArrow ? 139 : 160, row.y + 16};
        canvas.FillRect(box, kRowFill[state]);
        const std::string label = LegendLabel(row);
        canvas.DrawText(resources, kSmallFont, Centred(9, 151, label), row.y + 3, label,
                        PointerIn(box) ? 232 : kRowText[state]);
    }
    const Rect place{9, 238, 160, 254};
    canvas.FillRect(place, PointerIn(place) ? kButtonLit : kButtonDark);
    const std::string placeLabel = ProtectedTextString(357);
    canvas.DrawText(resources, kSmallFont, Centred(9, 151, placeLabel), 241, placeLabel, 0);
    const Rect display{8, 264, 159, 280};
    canvas.FillRect(display, 240);
    // Wraps any display type, negative included, into 0..2: -1 gives 2 and the text id 360.
    const auto type = static_cast<std::uint32_t>(((mapDisplayType % 3) + 3) % 3);
    const std::string displayLabel = ProtectedTextString(358 + type);
    canvas.DrawText(resources, kSmallFont, Centred(8, 151, displayLabel), 267, displayLabel,
                    PointerIn(display) ? 232 : 235);
}

void TacticalMap::DrawCommonButtons(Canvas& canvas, UiResources& resources) const {
    const Rect zoomIn{4, 299, 76, 315};
    const Rect zoomOut{91, 299, 163, 315};
    const Rect reset{8, 319, 159, 335};
    // A zoom button stays lit while its zoom mode is active, not only under the pointer.
    canvas.FillRect(zoomIn, zoom_mode_ == 1 || PointerIn(zoomIn) ? kButtonLit : kButtonDark);
    canvas.DrawText(resources, kSmallFont, 19, 302, "Zoom In", 0);
    canvas.FillRect(zoomOut, zoom_mode_ == 2 || PointerIn(zoomOut) ? kButtonLit : kButtonDark);
    const std::string outLabel = ProtectedTextString(361);
    canvas.DrawText(resources, kSmallFont, Centred(91, 72, outLabel), 302, outLabel, 0);
    canvas.FillRect(reset, PointerIn(reset) ? kButtonLit : kButtonDark);
    const std::string resetLabel = ProtectedTextString(362);
    canvas.DrawText(resources, kSmallFont, Centred(8, 151, resetLabel), 322, resetLabel, 0);
    static constexpr const char* kTabs[] = {"pannel_map_mode", "pannel_uplink_mode1", "pannel_uplink_mode2",
                                            "pannel_uplink_mode3"};
    // The panel state is clamped to 0..3 so the tab picture index stays inside the table.
    canvas.DrawBitmap(resources.GetBitmap(kTabs[std::clamp(panel_state_, 0, 3)]), 3, 16, 0, 1.0f, kBitmapKeyZero);
}

void TacticalMap::DrawOpenList(Canvas& canvas, UiResources& resources) const {
    for (std::size_t r = 0; r < kMapLegend.size(); ++r) {
        const MapLegendRow& row = kMapLegend[r];
        if (!row.hasArrow) continue;
        const bool lit =
            open_legend_row_ == static_cast<std::int32_t>(r) || PointerIn({143, row.y - 1, 159, row.y + 16});
        canvas.DrawBitmap(resources.GetBitmap(lit ? "pannel_map_arrow_lit" : "pannel_map_arrow_dark"), 143, row.y - 1,
                          0, 1.0f, kBitmapKeyZero);
    }
    // A negative open row means no list is open.
    if (open_legend_row_ < 0) return;
    const bool placement = open_legend_row_ == kPlacementList;
    const bool markers = placement || open_legend_row_ == kMarkersLegendRow;
    // The placement list has no legend row, so row stays null there and is only read on the
    // unit-kind path.
    const MapLegendRow* row = placement ? nullptr : &kMapLegend[static_cast<std::size_t>(open_legend_row_)];
    // Placement lists 3 marker kinds, the marker row lists 4, and other rows list their own kinds.
    const std::int32_t entries = placement ? 3 : markers ? 4 : row->kindCount;
    const assets::Bitmap& hanging = resources.GetBitmap("pannel_map_hanging_button");
    for (std::int32_t k = 0; k < entries; ++k) {
        // Entries are 23 pixels tall; placement entries start at 234, others 4 above their row.
        // For a row at y 100, entry 2 spans 142..165 with text at 148.
        const std::int32_t f = placement ? 234 + 23 * k : row->y + 23 * k - 4;
        const std::int32_t g = f + 23;
        std::string label;
        bool shown = false;
        if (markers) {
            const std::int32_t kind = kMarkerListOrder[static_cast<std::size_t>(k)];
            label = std::string(MarkerKindName(kind));
            // Placement entries never show as switched on; marker entries follow the marker
            // filters and unit entries the kind filters.
            shown = !placement && marker_shown_[static_cast<std::size_t>(kind)];
        } else {
            const std::int32_t kind = row->kinds[static_cast<std::size_t>(k)];
            label = UnitDisplayName(kind);
            shown = kind_shown_[static_cast<std::size_t>(kind)];
        }
        const Rect box{162, f, 299, g};
        canvas.FillRect(box, shown ? 236 : 240);
        canvas.DrawText(resources, kSmallFont, Centred(162, 137, label), f + (g - f - 10) / 2, label,
                        shown || PointerIn(box) ? 232 : 235);
        canvas.DrawBitmap(hanging, 162, f, 0, 1.0f, kBitmapKeyZero);
    }
}

void TacticalMap::DrawMoveTargets(Canvas& canvas, UiResources& resources, const HudSnapshot& hud) const {
    const TacticalMapShip* ship = SelectedShip();
    if (ship == nullptr) return;
    const ClipScope clip(canvas, ViewRect());
    // Cell centres come from the snapshot's movement grid, whose size and origin may differ from
    // the HUD grid.
    const MapGrid& grid = current_.grid;
    const auto cellCentre = [&](std::int32_t column, std::int32_t row) {
        return WorldToScreen(hud,
                             (static_cast<float>(column) + 0.5f) * grid.width / static_cast<float>(grid.columns) +
                                 grid.originX,
                             (static_cast<float>(row) + 0.5f) * grid.height / static_cast<float>(grid.rows) +
                                 grid.originY);
    };
    const Point home = cellCentre(ship->column, ship->row);
    // The hovered cell's column and row are in x and y, not screen pixels.
    const Point hovered = CellUnderPointer(hud);
    // The ship's own cell and its eight neighbours are tried; each valid target gets an arrow from
    // the ship's cell.
    for (std::int32_t dc = -1; dc <= 1; ++dc) {
        for (std::int32_t dr = -1; dr <= 1; ++dr) {
            const std::int32_t column = ship->column + dc;
            const std::int32_t row = ship->row + dr;
            if (!IsMoveTarget(column, row, hud)) continue;
            const Point target = cellCentre(column, row);
            const float dx = static_cast<float>(target.x - home.x);
            const float dy = static_cast<float>(target.y - home.y);
            const float d = std::sqrt(dx * dx + dy * dy);
            // A target at the ship's own centre has no direction to draw.
            if (d < 1.0f) continue;
            const float ux = dx / d;
            const float uy = dy / d;
            // The arrow to the hovered cell is drawn at full brightness, the others at 40 percent
            // of the ramp.
            const std::uint8_t color =
                hovered.x == column && hovered.y == row ? RampColor(17, 1.0) : RampColor(17, 0.4);
            // The shaft runs from 9 pixels outside the home centre to 8 pixels short of the target
            // centre.
            const Point tip{static_cast<std::int32_t>(static_cast<float>(target.x) - 8.0f * ux),
                            static_cast<std::int32_t>(static_cast<float>(target.y) - 8.0f * uy)};
            const Point tail{static_cast<std::int32_t>(static_cast<float>(home.x) + 9.0f * ux),
                             static_cast<std::int32_t>(static_cast<float>(home.y) + 9.0f * uy)};
            PlotLine(canvas, color, tail, tip);
            // The two head strokes go 7 pixels back along the shaft and 4 pixels to either side of
            // it.
            PlotLine(canvas, color, tip,
                     {static_cast<std::int32_t>(static_cast<float>(tip.x) - 7.0f * ux - 4.0f * uy),
                      static_cast<std::int32_t>(static_cast<float>(tip.y) - 7.0f * uy + 4.0f * ux)});
            PlotLine(canvas, color, tip,
                     {static_cast<std::int32_t>(static_cast<float>(tip.x) - 7.0f * ux + 4.0f * uy),
                      static_cast<std::int32_t>(static_cast<float>(tip.y) - 7.0f * uy - 4.0f * ux)});
        }
    }
    // A hovered cell that is not a valid target shows the refusal picture centred on it, when the
    // hovered column is non-negative.
    if (hovered.x >= 0 && !IsMoveTarget(hovered.x, hovered.y, hud)) {
        const assets::Bitmap& refused = resources.GetBitmap("space_move_notok");
        const Point centre = cellCentre(hovered.x, hovered.y);
        const auto& level = refused.levels.at(0);
        canvas.DrawBitmap(refused, centre.x - static_cast<std::int32_t>(level.width / 2),
                          centre.y - static_cast<std::int32_t>(level.height / 2), 0, 1.0f, kBitmapKeyZero);
    }
}

void TacticalMap::DrawCursor(Canvas& canvas, UiResources& resources) const {
    // Pointers beyond the 640-by-480 screen draw nothing.
    if (pointer_x_ > 639 || pointer_y_ > 479) return;
    const char* name = "mousepointer";
    // Placement kinds 0, 1 and 3 have their own sprites; any other value falls through to the zoom
    // mode check, and then to the plain pointer.
    if (placing_marker_ == 0) {
        name = "cursor_marker_target";
    } else if (placing_marker_ == 1) {
        name = "cursor_marker_hazard";
    } else if (placing_marker_ == 3) {
        name = "cursor_marker_waypoint";
    } else if (zoom_mode_ == 1) {
        name = "cursor_normal_zoomin";
    } else if (zoom_mode_ == 2) {
        name = "cursor_normal_zoomout";
    }
    DrawSprite(canvas, resources.GetBitmap(name), pointer_x_, pointer_y_);
}

void TacticalMap::DrawTooltip(Canvas& canvas, UiResources& resources, const HudSnapshot& hud,
                              const GameSession* session, std::uint64_t timeMs, bool masked) const {
    // An open dialog takes the place of all hover text.
    if (dialog_.open) {
        dialog_.Draw(canvas, resources, timeMs);
        return;
    }
    const Point pointer{pointer_x_, pointer_y_};
    // A marker under the pointer takes precedence over entities.
    if (const MapMarker* marker = FindMarkerUnderPointer(hud)) {
        DrawTextBox(canvas, resources, pointer, MarkerInfoText(*marker), canvas_height_, masked);
        return;
    }
    // A negative placing value means no marker is being placed; while placing or in move mode,
    // entity text is held back.
    if (placing_marker_ >= 0 || move_mode_) return;
    if (const HudEntity* entity = FindEntityUnderPointer(hud)) {
        DrawTextBox(canvas, resources, pointer,
                    EntityInfoText(*entity, session, timeMs, static_cast<std::int32_t>(hud.team)), canvas_height_,
                    masked);
    }
}

void TacticalMap::DrawSelectedModel(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend,
                                    assets::WorldAssets& world, assets::ShapeLibrary& shapes, std::uint64_t timeMs,
                                    const Viewport& content) const {
    std::int32_t kind = 0;
    std::int32_t team = 0;
    float side = 0.0f;
    Point centre;
    // The uplink panel turns the carrier in an 84-pixel square, the build panel the chosen build
    // kind in the own team's colours in a 68-pixel square; other states draw no model.
    if (panel_state_ == kPanelUplink) {
        kind = current_.carrierKind;
        team = current_.carrierTeam;
        side = 84.0f;
        centre = {84, 172};
    } else if (panel_state_ == kPanelBuild) {
        kind = build_kind_;
        team = current_.ownTeam;
        side = 68.0f;
        centre = {86, 155};
    } else {
        return;
    }
    const std::string name = UnitShapeName(kind, team);
    // A kind with no shape name draws nothing.
    if (name.empty()) return;
    assets::Shape& shape = shapes.Get(name, world);
    // The model's origin at the square's centre, in window pixels.
    Camera camera = ModelInsetCamera(shape, side, centre);
    // The vertical centre is set to the square's centre before scaling.
    camera.center_y = centre.y;
    // Layout is in 640-wide screen units, so camera values scale to the content viewport: with
    // width 1280 at x 0, scale is 2 and a centre x of 84 becomes 168.
    const double scale = static_cast<double>(content.width) / 640.0;
    camera.focal *= scale;
    camera.center_x = camera.center_x * scale + content.x;
    camera.center_y = camera.center_y * scale + content.y;
    // The backend's state cache is reset before the model pass, so that pass does not rely on
    // state cached from earlier drawing.
    backend.ResetStateCache();
    DrawTurningModel(sceneRenderer, backend, world, shape, team, timeMs, camera);
}

}  // namespace quarrix::client::ui
