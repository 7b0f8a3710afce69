// The lobby menu's screens on the 640 x 480 interface canvas: the title
// screens with their prompts and the replay list, the team roster, the entry
// page with its spawn map, vehicle panel and player statistics, the frame of
// the lobby pages, the navigation bar, the ranked result banner and the
// pointer. Everything is drawn anew each frame from the menu's state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "lobby/lobby_menu.h"
#include "session/unit_kinds.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/text_wrap.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// Protected texts of the screens.
constexpr std::uint32_t kRespawnInText = 48;
constexpr std::uint32_t kPlayersText = 49;
constexpr std::uint32_t kNoPlayersText = 50;
constexpr std::uint32_t kRosterHeaderFormat = 51;
constexpr std::uint32_t kRosterRowFormat = 52;
constexpr std::uint32_t kRosterRowNoRatioFormat = 53;
constexpr std::uint32_t kReplayHeading1Text = 79;
constexpr std::uint32_t kReplayHeading2Text = 80;
constexpr std::uint32_t kNoReplaysText = 81;
constexpr std::uint32_t kReplayHintText = 82;
constexpr std::uint32_t kRosterHintText = 83;
constexpr std::uint32_t kStatsHeaderFormat = 84;
constexpr std::uint32_t kStatsRowFormat = 85;
constexpr std::uint32_t kStatsRowNoRatioFormat = 86;
constexpr std::uint32_t kReloadingText = 87;
constexpr std::uint32_t kWaitToSpawnText = 88;
constexpr std::uint32_t kNoSpawnPointsText = 89;
constexpr std::uint32_t kNoOwnSpawnPointText = 90;
constexpr std::uint32_t kPickSpawnPointText = 91;

// The entry page's map area, 342 pixels wide from x 291 and 343 high from y 4; the blip scaling
// further down uses the same spans, so changing this rectangle means changing those factors too.
constexpr Rect kEntryMapRect{291, 4, 633, 347};
constexpr std::size_t kRowBytes = 256;  // rows formatted into this much: at most 255 characters
// The replay browser shows one page of twelve names at a time: the page that holds the selection.
constexpr std::uint32_t kReplaysPerPage = 12;

// A row text from a protected format: formatted into 256 bytes, so cut at 255.
template <typename... Arguments>
std::string FormatRow(std::uint32_t format, Arguments... arguments) {
    // The format comes from the protected text table, so each caller must pass arguments that
    // match that format's conversions in order and type; snprintf stops at 255 characters and
    // always terminates the row.
    ProtectedTextBuffer text;
    char row[kRowBytes];
    std::snprintf(row, sizeof row, text.Lookup(format), arguments...);
    // The row is copied into the returned string while the buffer and the looked-up format are
    // still alive.
    return row;
}

// The five description lines of a vehicle (protected texts, "autocannon" plain).
std::vector<std::string> VehicleLines(std::int32_t vehicle) {
    const auto line = [](std::uint32_t id) { return ProtectedTextString(id); };
    // Only 0 and 1 have their own cases; the bomber (3) and any other value take the default
    // lines.
    switch (vehicle) {
        case 0:
            return {line(92), line(93), "autocannon", line(94), line(95)};
        case 1:
            return {line(96), line(97), line(98), line(99), line(100)};
        default:
            return {line(101), line(102), "autocannon", line(103), line(104)};
    }
}

std::string_view VehicleName(std::int32_t vehicle) {
    // Any value other than 0 or 1 is named the bomber.
    return vehicle == 0 ? "Tank" : vehicle == 1 ? "Scout" : "Bomber";
}

}  // namespace

void DrawCenteredText(Canvas& canvas, UiResources& resources, UiFont font, const Rect& rect, std::string_view text,
                      std::uint8_t color) {
    // The text is placed by cell size, so the centring is exact only for a fixed-width font.
    const CellSize cell = resources.FontCellSize(font);
    const ClipScope clip(canvas, rect);
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    // Left edge is x0 plus half the room left over: with a rect from 22 to 229 (208 pixels),
    // "Scout" in 8-pixel cells takes 40, so x = 22 + 168 / 2 = 106. Text wider than the rect gives
    // a negative margin and is cut by the clip.
    canvas.DrawText(resources, font, rect.x0 + (rect.x1 - length * cell.width - rect.x0 + 1) / 2,
                    rect.y0 + (rect.y1 - cell.height - rect.y0 + 1) / 2, text, color);
}

void DrawRespawnCountdown(Canvas& canvas, UiResources& resources, const Rect& rect, std::uint64_t msLeft,
                          std::uint8_t color) {
    const CellSize cell = resources.FontCellSize(kOptionsFont);
    // Same centring as DrawCenteredText, but for a length in characters, reused for the caption
    // and the number.
    const auto centre = [&](std::size_t length) {
        return rect.x0 + (rect.x1 - static_cast<std::int32_t>(length) * cell.width - rect.x0 + 1) / 2;
    };
    const std::string caption = ProtectedTextString(kRespawnInText);
    // Subtracting a negative product puts the caption 1.75 cell heights below the rect's top: with
    // 12-pixel cells, yc = y0 + 21.
    const std::int32_t yc = rect.y0 - static_cast<std::int32_t>(static_cast<float>(cell.height) * -1.75f);
    // The caption is pushed 3.5 cells right of its centred place.
    canvas.DrawText(resources, kOptionsFont,
                    static_cast<std::int32_t>(static_cast<float>(cell.width) * 3.5f) + centre(caption.size()), yc,
                    caption, color);
    char seconds[32];
    // Seconds are rounded to the nearest whole number, not cut: 4300 ms shows "4", 4600 ms shows
    // "5".
    std::snprintf(seconds, sizeof seconds, "%.0f", static_cast<double>(static_cast<float>(msLeft) / 1000.0f));
    // The number sits 3 cells right of its own centred place and 1.25 cell heights below the
    // caption.
    canvas.DrawText(resources, kOptionsFont, 3 * cell.width + centre(std::string_view(seconds).size()),
                    static_cast<std::int32_t>(static_cast<float>(cell.height) * 1.25f) + yc, seconds, color);
}

// --- the whole screen ---

void LobbyMenu::Draw(Canvas& canvas, const LobbySnapshot& next, std::uint64_t nowMs, bool drawPointer,
                     const GameSession* session, bool drawMapTooltip) {
    // The clock and the snapshot copy are brought up to date before anything is drawn, because
    // every drawing step below reads the member snapshot and animStep, not the argument.
    Tick(nowMs);
    Bookkeeping(next, nowMs);
    switch (screen) {
        case kTeams:
            DrawTeams(canvas, nowMs);
            break;
        case kEntry:
            DrawEntryPage(canvas, nowMs);
            break;
        default:
            // Screens 0 to 7 (server prompt through replay browser) share the title picture;
            // everything above, except the teams screen and the entry page handled above, belongs
            // to the lobby pages.
            if (screen <= kReplayBrowser) {
                DrawTitleScreen(canvas, nowMs);
            } else {
                pages.Draw(canvas, session, nowMs);
                if (screen == kSquads) {
                    logBox.Draw(canvas, ui, snapshot.messages, snapshot.own_team, nowMs, snapshot.channel);
                    // The squads skeleton is laid over the pages and the message box, so its frame
                    // covers their edges.
                    canvas.DrawStripMap(ui.GetStripMap("squads_skeleton"), 0, 0);
                }
                DrawNavButtons(canvas);
            }
            break;
    }
    // The same conditions as in DrawMapTooltip; here the tooltip flag is always false, while
    // DrawMapTooltip passes the caller's choice.
    if (drawMapTooltip && screen == kEntry && mapOpen && !logBox.Typing() && tacticalMap) {
        tacticalMap->DrawTooltip(canvas, ui, snapshot.hud, session, nowMs, false);
    }
    // The banner shows while a result is set and the time has not reached rankedResultUntil; it is
    // never cleared here, only left to expire.
    if (!rankedResult.empty() && nowMs < rankedResultUntil) {
        const Rect banner{78, 413, 562, 456};
        canvas.ShadeRect(banner, 0.2f);
        canvas.DrawBevelFrame(banner, 1, false);
        canvas.DrawText(ui, kSmallFont, 96, 421, "RANKED MATCH COMPLETE", RampColor(17, 1.0));
        canvas.DrawText(ui, kSmallFont, 96, 439, rankedResult, RampColor(6, 1.0));
    }
    // Drawn last so the pointer sits over every panel, banner and tooltip.
    if (drawPointer) DrawMousePointer(canvas);
}

void LobbyMenu::DrawMousePointer(Canvas& canvas) {
    // The pointer is hidden when the window has no focus or the pointer is off the 640 x 480
    // canvas; the starting value of -1 also keeps it hidden until the first pointer position
    // arrives.
    if (!focused || pointerX < 0 || pointerX > 639 || pointerY < 0 || pointerY > 479) return;
    const assets::Bitmap& pointer = ui.GetBitmap("mousepointer");
    // The picture's two header values are its hot spot.
    canvas.DrawBitmap(pointer, pointerX - static_cast<std::int16_t>(pointer.aux0),
                      pointerY - static_cast<std::int16_t>(pointer.aux1), 0, 1.0f, kBitmapKeyZero);
}

// For callers that draw the pointer on its own, after drawing other things over the menu.
void LobbyMenu::DrawPointer(Canvas& canvas, bool drawPointer) {
    if (drawPointer) DrawMousePointer(canvas);
}

// The value passed to the message box: 0 with no team or a team matching neither roster, 1 for the
// first roster's team, 2 for the second's.
std::int32_t LobbyMenu::AddresseeKind() const {
    if (snapshot.own_team == 0) return 0;
    if (snapshot.own_team == snapshot.teams[0].id) return 1;
    if (snapshot.own_team == snapshot.teams[1].id) return 2;
    return 0;
}

// --- title screens ---

void LobbyMenu::DrawTitleScreen(Canvas& canvas, std::uint64_t nowMs) {
    // The title picture is drawn opaque, so it replaces the whole previous frame.
    canvas.DrawBitmap(ui.GetBitmap("title_screen"), 0, 0, 0, 1.0f, kBitmapOpaque);
    if (screen == kReplayBrowser) {
        canvas.ShadeRect({60, 160, 580, 440}, 0.85f);
        canvas.DrawText(ui, kSmallFont, 80, 175, ProtectedTextString(kReplayHeading1Text), 1);
        canvas.DrawText(ui, kSmallFont, 80, 195, ProtectedTextString(kReplayHeading2Text), 1);
        if (replayFiles.empty()) canvas.DrawText(ui, kSmallFont, 80, 225, ProtectedTextString(kNoReplaysText), 1);
        // Start of the selection's page: selection 14 gives 14 - 2 = 12, so rows 12 to 23 are
        // listed.
        const std::uint32_t first = replaySelection - replaySelection % kReplaysPerPage;
        for (std::uint32_t t = first; t < first + kReplaysPerPage && t < replayFiles.size(); ++t) {
            const std::u8string name = replayFiles[t].filename().u8string();
            // The file name's UTF-8 bytes are copied as they are; the selected row is marked with
            // "> ", the others indented by two spaces to keep names aligned.
            const std::string line = (t == replaySelection ? "> " : "  ") + std::string(name.begin(), name.end());
            // Rows are 15 pixels apart from y 220: index 14 lands on 220 + 15 * 2 = 250.
            canvas.DrawText(ui, kSmallFont, 80, 220 + 15 * static_cast<std::int32_t>(t % kReplaysPerPage), line, 1);
        }
        // The status is cut at 70 characters so it stays inside the shaded box.
        if (!status.empty()) canvas.DrawText(ui, kSmallFont, 80, 412, std::string_view(status).substr(0, 70), 1);
        return;
    }
    // The replay hint appears only on the server prompt, the screen where the browser can be
    // opened.
    if (screen == kServer) canvas.DrawText(ui, kSmallFont, 400, 170, ProtectedTextString(kReplayHintText), 1);
    // Each sunken box shades its inner rectangle and draws an inset frame one pixel larger on the
    // top and left.
    const auto sunkenBox = [&](const Rect& shade, const Rect& frame) {
        canvas.ShadeRect(shade, 0.5f);
        canvas.DrawBevelFrame(frame, 1, true);
    };
    canvas.ShadeRect({71, 191, 571, 441}, 0.7f);
    canvas.DrawBevelFrame({70, 190, 571, 441}, 1, false);
    // The box behind the three prompt lines, which are drawn 10 pixels apart from y 219.
    sunkenBox({96, 216, 546, 266}, {95, 215, 546, 266});
    sunkenBox({96, 394, 546, 416}, {95, 393, 546, 416});
    // The server and account boxes appear once the player is past the server prompt.
    if (screen != kServer) {
        sunkenBox({291, 294, 546, 316}, {290, 293, 546, 316});
        sunkenBox({291, 344, 546, 366}, {290, 343, 546, 366});
    }
    for (std::size_t i = 0; i < promptLines.size(); ++i) {
        // Only the first prompt line of the new-password screen takes ramp 19; every other line
        // uses ramp 6.
        const int ramp = i == 0 && screen == kNewPassword ? 19 : 6;
        canvas.DrawText(ui, kSmallFont, 103, 219 + 10 * static_cast<std::int32_t>(i), promptLines[i],
                        RampColor(ramp, 1.0));
    }
    {
        const ClipScope clip(canvas, {103, 397, 540, 416});
        // The status wraps at 73 columns and keeps at most two lines, which fit the 20 rows of the
        // clip at 10 pixels each.
        const std::vector<std::string> lines = WrapText(status, 73, 2);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            canvas.DrawText(ui, kSmallFont, 103, 397 + 10 * static_cast<std::int32_t>(i), lines[i], RampColor(15, 1.0));
        }
    }
    if (screen != kServer) {
        canvas.DrawText(ui, kSmallFont, 298, 300, "Server:", RampColor(14, 1.0));
        {
            // Each value is clipped to 540 so a long address or handle cannot run past its box.
            const ClipScope clip(canvas, {365, 300, 540, 311});
            canvas.DrawText(ui, kSmallFont, 365, 300, serverAddress, RampColor(18, 0.8));
        }
        canvas.DrawText(ui, kSmallFont, 298, 350, "Account:", RampColor(14, 1.0));
        const ClipScope clip(canvas, {365, 350, 540, 361});
        canvas.DrawText(ui, kSmallFont, 365, 350, submittedHandle, RampColor(18, 0.8));
    }
    // The prompt is drawn last, over the boxes.
    prompt.Draw(canvas, ui, nowMs);
}

// --- the teams screen ---

void LobbyMenu::TeamPanel::Draw(Canvas& canvas, UiResources& resources, const LobbyTeam& team, std::uint64_t nowMs,
                                bool isOwn) {
    const bool right = side == 1;
    const int ramp = right ? 11 : 15;
    const std::int32_t x0 = right ? 329 : 11;
    const std::int32_t x1 = right ? 627 : 310;
    // On a change of ownership the fade restarts from the value currently shown, so a change
    // during a running fade does not jump; a hovered panel keeps its running fade.
    if (isOwn != own) {
        if (!hovered) {
            fadeFrom = FadeValue(nowMs);
            fadeStart = nowMs;
        }
        own = isOwn;
    }
    // A panel that is neither owned nor hovered and has never started a fade (fadeStart 0) stays
    // at the resting 0.35.
    brightness = own || hovered || fadeStart != 0 ? FadeValue(nowMs) : 0.35f;

    canvas.FillRect({x0, 70, x1, 345}, 0);
    // Only the own team's panel gets a coloured header and list background; the other panel's stay
    // colour 0.
    const std::uint8_t header = own ? RampColor(ramp, 0.0) : 0;
    canvas.FillRect(right ? Rect{333, 74, 560, 139} : Rect{92, 74, 312, 139}, header);
    canvas.DrawBitmap(resources.GetBitmap(right ? "blue_crest" : "red_crest"), right ? 559 : 16, 75, 1, brightness,
                      kBitmapOpaque);

    const CellSize big = resources.FontCellSize(kOptionsFont);
    const CellSize small = resources.FontCellSize(kSmallFont);
    // The name wraps to whole cells of the 221- or 214-pixel header: with 8-pixel cells, 27 or 26
    // characters per line, at most three lines.
    const std::vector<std::string> lines = WrapText(team.name, (right ? 221 : 214) / big.width, 3);
    // The right panel's name is a little brighter than the panel (capped at 0.87), the left's a
    // little darker (capped at 0.75).
    const float nameBrightness =
        right ? std::clamp(brightness + 0.05f, 0.0f, 0.87f) : std::clamp(brightness - 0.1f, 0.0f, 0.75f);
    const std::uint8_t nameColor = RampColor(ramp, nameBrightness);
    const std::int32_t xl = right ? 333 : 92;
    const std::int32_t xr = right ? 553 : 305;
    // Centres the lines vertically in 46 pixels from y 74: two lines of a 12-pixel font give (46 -
    // 2 * 16) / 2 + 74 = 81.
    auto y = static_cast<std::int32_t>((46.0f - static_cast<float>(lines.size()) * (big.height + 4)) * 0.5f + 74.0f);
    for (const std::string& line : lines) {
        const auto x = static_cast<std::int32_t>(
            static_cast<float>(xr - static_cast<std::int32_t>(line.size()) * big.width - xl + 1) * 0.5f + xl);
        // A copy one pixel down and right in the team's colour sits under the shaded text as a
        // drop shadow.
        canvas.DrawText(resources, kOptionsFont, x + 1, y + 1, line, nameColor);
        canvas.DrawTextShaded(resources, kOptionsFont, x, y, line, 1.0f);
        y += small.height + 2;
    }

    // Exactly one player reads " player"; any other count, zero included, takes the protected
    // plural text.
    const std::string count = std::to_string(team.players.size()) +
                              (team.players.size() == 1 ? std::string(" player") : ProtectedTextString(kPlayersText));
    {
        const std::int32_t cx0 = right ? 333 : 84;
        const std::int32_t cx1 = right ? 553 : 305;
        const ClipScope clip(canvas, {cx0, 119, cx1, 139});
        // The count is centred across the panel's header strip and vertically in its 21 rows; its
        // brightness never drops below 0.6 so it stays readable when the panel is dim.
        canvas.DrawText(resources, kSmallFont,
                        cx0 + (cx1 - cx0 - static_cast<std::int32_t>(count.size()) * small.width + 1) / 2,
                        (21 - small.height) / 2 + 119, count, RampColor(1, std::max(brightness, 0.6f)));
    }

    canvas.FillRect({x0, 153, x1, 345}, header);
    const std::uint8_t listColor = right ? RampColor(10, 0.85) : RampColor(15, 0.75);
    // The scroll bar is told the roster size and that 16 rows fit, and FirstVisible below depends
    // on this being set first.
    scroll.SetContent(static_cast<std::uint32_t>(team.players.size()), 16);
    {
        const ClipScope clip(canvas, {x0, 153, x1, 345});
        // An empty roster shows one centred line in the 193-row list area in place of the header
        // and rows.
        if (team.players.empty()) {
            const std::string empty = ProtectedTextString(kNoPlayersText);
            canvas.DrawText(resources, kSmallFont,
                            x0 + (x1 - x0 - static_cast<std::int32_t>(empty.size()) * small.width + 1) / 2,
                            (193 - small.height) / 2 + 153, empty, listColor);
        } else {
            const std::int32_t textX = right ? 335 : 17;
            canvas.DrawText(resources, kSmallFont, textX, 163, FormatRow(kRosterHeaderFormat, "Name"), 1);
            const std::uint32_t first = scroll.FirstVisible();
            // At most 16 rows from the first visible one, the last at y 173 + 150 = 323.
            for (std::uint32_t i = 0; i < 16 && first + i < team.players.size(); ++i) {
                const LobbyPlayerRow& player = team.players[first + i];
                // Names are cut to 14 characters to fit the row format's name column.
                const std::string name = player.name.substr(0, 14);
                // The kill ratio is printed only when deaths is non-zero, avoiding a division by
                // zero; the other format takes no ratio argument.
                const std::string row =
                    player.deaths != 0
                        ? FormatRow(kRosterRowFormat, player.rank.c_str(), name.c_str(), player.tag.c_str(),
                                    player.kudos, static_cast<unsigned>(player.kills),
                                    static_cast<double>(player.kills) / static_cast<double>(player.deaths))
                        : FormatRow(kRosterRowNoRatioFormat, player.rank.c_str(), name.c_str(), player.tag.c_str(),
                                    player.kudos, static_cast<unsigned>(player.kills));
                canvas.DrawText(resources, kSmallFont, textX, 173 + 10 * static_cast<std::int32_t>(i), row, listColor);
            }
        }
    }
    scroll.Draw(canvas);
}

void LobbyMenu::DrawTeams(Canvas& canvas, std::uint64_t nowMs) {
    canvas.Clear(0);
    for (std::size_t i = 0; i < teamPanels.size(); ++i) {
        const LobbyTeam& team = snapshot.teams[i];
        // A team counts as the player's own only when the player has a team (own_team non-zero)
        // and its id matches; rosters are read by position, first on the left.
        teamPanels[i].Draw(canvas, ui, team, nowMs, snapshot.own_team != 0 && snapshot.own_team == team.id);
    }
    logBox.Draw(canvas, ui, snapshot.messages, AddresseeKind(), nowMs, snapshot.channel);
    // The teams skeleton is drawn over the panels and the message box.
    canvas.DrawStripMap(ui.GetStripMap("switchteam_skeleton"), 0, 0);
    DrawNavButtons(canvas);
    const ClipScope clip(canvas, {22, 14, 620, 64});
    // A status from the server replaces the roster hint; lines are 13 pixels apart, so the 50-row
    // clip shows about four.
    const std::vector<std::string> lines =
        WrapDocumentText(teamsStatus.empty() ? ProtectedTextString(kRosterHintText) : teamsStatus, 54);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        canvas.DrawTextShaded(ui, kOptionsFont, 22, 14 + 13 * static_cast<std::int32_t>(i), lines[i], 1.0f);
    }
}

// --- the entry page ---

void LobbyMenu::DrawEntryPage(Canvas& canvas, std::uint64_t nowMs) {
    canvas.Clear(0);
    const LobbyTeam& first = snapshot.teams[0];
    const LobbyTeam& second = snapshot.teams[1];
    // With the map open the tactical map panel replaces the picture, the flags and the blips.
    if (mapOpen) {
        if (tacticalMap) tacticalMap->Draw(canvas, ui, snapshot.hud, nowMs);
    } else {
        if (snapshot.map_image != nullptr) canvas.DrawImageScaled(*snapshot.map_image, kEntryMapRect);
        for (const LobbySpawnPoint& point : snapshot.spawn_points) {
            // Without a world the position is (-1000, -1000), so the flag is drawn off the canvas.
            const auto [px, py] = EntryMapPosition(point.x, point.y, snapshot.map_width, snapshot.map_height);
            const bool own = snapshot.own_team != 0 && point.team == snapshot.own_team;
            // Only a spawn point of the player's own team can glow, and only while it is the
            // hovered one.
            const bool glow = own && hoveredSpawnPoint == point.id;
            // Flags are coloured by which roster the point's team matches; a team matching neither
            // gets the grey flag.
            std::string name = point.team == first.id    ? "flag_red"
                               : point.team == second.id ? "flag_blue"
                                                         : "flag_grey";
            // Grey flags have no frames; coloured ones get an animated frame or the dim picture.
            if (name != "flag_grey") {
                char frame[8];
                // Glowing flags cycle frames 1 to 10, own flags 1 to 5: animStep 7 gives "_008"
                // glowing and "_003" otherwise.
                std::snprintf(frame, sizeof frame, "_%03u", glow ? animStep % 10 + 1 : animStep % 5 + 1);
                // The other team's flags never animate and use the dim picture.
                name += glow ? "_glow" + std::string(frame) : own ? std::string(frame) : std::string("_dim");
            }
            // Glowing pictures are shifted 13 pixels up and left, the others 8, from the point's
            // position.
            const std::int32_t offset = glow ? 13 : 8;
            canvas.DrawBitmap(ui.GetBitmap(name), px - offset, py - offset, 0, 1.0f, kBitmapKeyZero);
        }
        // Blips need positive map dimensions because positions are divided by them.
        if (snapshot.map_width > 0.0f && snapshot.map_height > 0.0f) {
            const ClipScope clip(canvas, kEntryMapRect);
            for (const HudEntity& entity : snapshot.hud.entities) {
                // Only live vehicles with finite positions are plotted; a NaN health fails the
                // comparison and is skipped.
                if (!IsVehicleKind(entity.unitKind) || !(entity.health > 0.0f) || !std::isfinite(entity.position[0]) ||
                    !std::isfinite(entity.position[1])) {
                    continue;
                }
                // World x from 0 to the map width maps onto 291..633; the clamp keeps blips 3
                // pixels inside the map's edges.
                const float x = std::clamp(entity.position[0] / snapshot.map_width * 342.0f + 291.0f, 294.0f, 630.0f);
                // The world's y grows upward and the canvas's downward, hence the flip: a point a
                // quarter up the map lands at 0.75 * 343 + 4 = 261.25.
                const float y =
                    std::clamp((1.0f - entity.position[1] / snapshot.map_height) * 343.0f + 4.0f, 7.0f, 344.0f);
                // Blip colour follows the team: ramp 15 for the first roster, 11 for the second, 1
                // for any other.
                const int ramp = entity.team == first.id ? 15 : entity.team == second.id ? 11 : 1;
                canvas.DrawBlip(x, y, ramp, -1, 1.0f);
            }
        }
    }

    const Rect spawnArea{22, 112, 191, 198};
    // The grid is shown only when spawning is possible; otherwise a player with a team sees the
    // countdown in the same area.
    if (CanSpawn(nowMs)) {
        canvas.DrawBitmap(ui.GetBitmap("entry_grid"), spawnArea.x0, spawnArea.y0, 0, 1.0f, kBitmapOpaque);
    } else if (snapshot.own_team != 0) {
        // The time left is clamped to zero, so a respawn time already passed (for example while
        // reloading) cannot underflow.
        DrawRespawnCountdown(canvas, ui, spawnArea, snapshot.respawn_time > nowMs ? snapshot.respawn_time - nowMs : 0,
                             RampColor(snapshot.own_team == first.id ? 15 : 10, 0.8));
    }
    logBox.Draw(canvas, ui, snapshot.messages, AddresseeKind(), nowMs, snapshot.channel);
    // The pointer is drawn once, at the end of Draw, so this call passes false.
    DrawEntryPanel(canvas, nowMs, false);

    // The players' statistics.
    {
        canvas.FillRect({12, 203, 278, 345}, 17);
        const ClipScope clip(canvas, {12, 203, 278, 345});
        // The two 13s are passed as format arguments, in the same places as in each row below, so
        // header and rows share their layout.
        canvas.DrawText(ui, kSmallFont, 18, 213,
                        FormatRow(kStatsHeaderFormat, "Rank", 13, 13, "Name", "Tag", "Kudos", "Kills", "Ratio"), 3);
        // A one-pixel separator line under the header.
        canvas.FillRect({20, 225, 256, 225}, 10);
        // Ten rows fit; the scroll bar must have its content before FirstVisible is read.
        entryScroll.SetContent(static_cast<std::uint32_t>(snapshot.players.size()), 10);
        entryScroll.Draw(canvas);
        const std::uint32_t firstRow = entryScroll.FirstVisible();
        for (std::uint32_t j = 0; j < 10 && firstRow + j < snapshot.players.size(); ++j) {
            const std::uint32_t k = firstRow + j;
            const LobbyPlayerRow& player = snapshot.players[k];
            const std::int32_t y = 227 + 10 * static_cast<std::int32_t>(j);
            // Stripes follow the absolute row index, so a row keeps its stripe colour while
            // scrolling.
            canvas.FillRect({18, y, 258, y + 10}, k % 2 == 1 ? 15 : 16);
            // Text colour follows the player's team: red ramp for the first roster, ramp 10 for
            // the second, dim ramp 1 for none.
            const std::uint8_t color = player.team == first.id    ? RampColor(15, 0.85)
                                       : player.team == second.id ? RampColor(10, 0.8)
                                                                  : RampColor(1, 0.6);
            const auto kills = static_cast<unsigned>(player.current_kills);
            const std::string row =
                player.deaths != 0
                    ? FormatRow(kStatsRowFormat, player.rank.c_str(), 13, 13, player.name.c_str(), player.tag.c_str(),
                                player.kudos, kills, static_cast<double>(player.kills / player.deaths))
                    : FormatRow(kStatsRowNoRatioFormat, player.rank.c_str(), 13, 13, player.name.c_str(),
                                player.tag.c_str(), player.kudos, kills, "N/A");
            canvas.DrawText(ui, kSmallFont, 18, y, row, color);
        }
    }

    std::string text;
    // Reloading wins over everything; after the respawn time a pending entry message wins over the
    // spawn point hints.
    if (reloading) {
        text = ProtectedTextString(kReloadingText);
    } else if (snapshot.respawn_time < nowMs) {
        // Checks whether any spawn point belongs to the player's team, to choose between the pick
        // hint and the no-own-point text.
        const bool ownPoint =
            std::any_of(snapshot.spawn_points.begin(), snapshot.spawn_points.end(),
                        [&](const LobbySpawnPoint& point) { return point.team == snapshot.own_team; });
        text = !entryMessage.empty()           ? entryMessage
               : snapshot.spawn_points.empty() ? ProtectedTextString(kNoSpawnPointsText)
               : ownPoint                      ? ProtectedTextString(kPickSpawnPointText)
                                               : ProtectedTextString(kNoOwnSpawnPointText);
    } else {
        // Before the respawn time only an entry message can replace the wait text.
        text = entryMessage.empty() ? ProtectedTextString(kWaitToSpawnText) : entryMessage;
    }
    {
        const ClipScope clip(canvas, {16, 12, 272, 93});
        // Text wraps at 23 columns; with 13-pixel lines the 82-row clip shows about six.
        const std::vector<std::string> lines = WrapDocumentText(text, 23);
        for (std::size_t j = 0; j < lines.size(); ++j) {
            canvas.DrawTextShaded(ui, kOptionsFont, 16, 12 + 13 * static_cast<std::int32_t>(j), lines[j], 1.0f);
        }
    }
    DrawNavButtons(canvas);
}

void LobbyMenu::DrawEntryPanel(Canvas& canvas, std::uint64_t nowMs, bool drawPointer) {
    // The vehicle name and its five lines are shown only when spawning is possible, over the spawn
    // area.
    if (CanSpawn(nowMs)) {
        DrawCenteredText(canvas, ui, kOptionsFont, {22, 106, 229, 118}, VehicleName(vehicle), RampColor(17, 0.8));
        // A quarter down ramp 17: its first index plus a quarter of its count, plus one.
        const auto color = static_cast<std::uint8_t>(RampColor(17, 1.0) + 13 / 4 + 1);
        const std::vector<std::string> lines = VehicleLines(vehicle);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Description lines start at x 176 and run from y 105 down to 145.
            canvas.DrawText(ui, kSmallFont, 176, 105 + 10 * static_cast<std::int32_t>(i), lines[i], color);
        }
    }
    // The skeleton is drawn after the vehicle text so its frame sits over it.
    canvas.DrawStripMap(ui.GetStripMap("entry_skeleton"), 0, 0);
    if (vehicleButtonHovered) {
        // The lit select button covers the skeleton's button while the pointer is over it.
        canvas.DrawBitmap(ui.GetBitmap("entry_select_button_lit"), 227, 177, 0, 1.0f, kBitmapKeyZero);
    }
    DrawNavButtons(canvas);
    if (drawPointer) DrawMousePointer(canvas);
}

void LobbyMenu::DrawMapTooltip(Canvas& canvas, const GameSession* session, std::uint64_t nowMs, bool drawPointer,
                               bool tooltip) {
    // The tooltip needs the entry page with the map open, no chat line being typed and a map panel
    // present.
    if (screen == kEntry && mapOpen && !logBox.Typing() && tacticalMap) {
        tacticalMap->DrawTooltip(canvas, ui, snapshot.hud, session, nowMs, tooltip);
    }
    if (drawPointer) DrawMousePointer(canvas);
}

void LobbyMenu::DrawUnitsBriefing(Canvas& canvas, bool drawPointer) {
    pages.DrawUnitsBriefing(canvas);
    DrawNavButtons(canvas);
    if (drawPointer) DrawMousePointer(canvas);
}

// --- the navigation bar ---

void LobbyMenu::DrawNavButtons(Canvas& canvas) {
    // Two colours of the fifth, unlit button of the skeleton, taken before drawing.
    const std::uint8_t unlitFill = canvas.PixelAt(379, 471);
    const std::uint8_t unlitInk = canvas.PixelAt(381, 467);
    // The ranked slot is lit on the ranked screen or while the pointer is inside its 87 x 14 area.
    const bool rankedLit =
        screen == kRanked || (pointerX >= 546 && pointerX <= 632 && pointerY >= 463 && pointerY <= 476);
    if (!rankedLit) {
        // The seventh slot takes the look of the fifth, unlit button.
        for (std::int32_t y = 465; y <= 478; ++y) {
            // Copies an 87 x 14 block from the fifth slot at x 369 to x 548, before any lit button
            // is drawn over the fifth slot.
            for (std::int32_t x = 0; x < 87; ++x) canvas.SetPixel({548 + x, y}, canvas.PixelAt(369 + x, y));
        }
    }
    struct Button {
        const char* name;
        std::int32_t x;
        Screen screen;
    };
    // Six buttons about 90 pixels apart; each links to the screen that lights it.
    constexpr Button kButtons[6] = {
        {"nav_button_entry", 10, kEntry},          {"nav_button_switchteam", 99, kTeams},
        {"nav_button_ranksquad", 189, kSquads},    {"nav_button_yourstats", 279, kYourStats},
        {"nav_button_teamstats", 369, kTeamStats}, {"nav_button_unitsinfo", 459, kUnitsInfo}};
    for (const Button& button : kButtons) {
        // The hover box starts 2 pixels left of the button and ends 84 right of its left edge; the
        // entry button does not light on hover while the player has no team.
        const bool hovered = pointerX >= button.x - 2 && pointerX <= button.x + 84 && pointerY >= 463 &&
                             pointerY <= 476 && (button.screen != kEntry || snapshot.own_team != 0);
        // An unlit button is left as the skeleton draws it; only the current or hovered one gets
        // its lit picture.
        if (screen == button.screen || hovered) {
            canvas.DrawBitmap(ui.GetBitmap(button.name), button.x, 465, 0, 1.0f, kBitmapKeyZero);
        }
    }
    // The ranked slot borrows the team statistics button and composes its own
    // label from glyph cells of the lit pictures.
    const assets::Bitmap& teamStats = ui.GetBitmap("nav_button_teamstats");
    const assets::Bitmap& rankSquad = ui.GetBitmap("nav_button_ranksquad");
    if (rankedLit) canvas.DrawBitmap(teamStats, 548, 465, 0, 1.0f, kBitmapKeyZero);
    // Reads an index from the picture's first level; an out-of-range point or a picture without
    // index data reads as 0, and a picture without levels throws from at().
    const auto pixel = [](const assets::Bitmap& picture, std::uint32_t x, std::uint32_t y) -> std::uint8_t {
        const assets::BitmapLevel& level = picture.levels.at(0);
        if (x >= level.width || y >= level.height || picture.index_levels.empty()) return 0;
        return picture.index_levels[0][static_cast<std::size_t>(y) * level.width + x];
    };
    // Clears the label strip to the lit button's background or to the unlit fill sampled above.
    canvas.FillRect({560, 467, 618, 471}, rankedLit ? pixel(teamStats, 1, 1) : unlitFill);
    // The glyph colour, sampled from the first letter of the squad button's label.
    const std::uint8_t ink = pixel(rankSquad, 7, 2);
    struct Cell {
        const assets::Bitmap* picture;
        std::uint32_t column;
    };
    // Five glyphs come from the squad button's label and one from the team statistics button's,
    // each by its left column.
    const Cell cells[6] = {{&rankSquad, 7},  {&rankSquad, 13}, {&rankSquad, 19},
                           {&rankSquad, 25}, {&teamStats, 18}, {&rankSquad, 67}};
    for (std::int32_t g = 0; g < 6; ++g) {
        for (std::uint32_t row = 2; row <= 6; ++row) {
            for (std::uint32_t k = 0; k < 5; ++k) {
                // Only ink pixels of each 5 x 5 cell (rows 2 to 6) are copied, so the strip's fill
                // shows between strokes.
                if (pixel(*cells[g].picture, cells[g].column + k, row) != ink) continue;
                // Glyphs are 6 pixels apart from x 574: the third (g = 2) starts at 586 and reads
                // from column 19; unlit glyphs take the ink colour sampled from the unlit button.
                canvas.SetPixel({574 + 6 * g + static_cast<std::int32_t>(k), 465 + static_cast<std::int32_t>(row)},
                                rankedLit ? ink : unlitInk);
            }
        }
    }
}

}  // namespace quarrix::client::ui
