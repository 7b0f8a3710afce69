// Page 2, team statistics: what each side owns on the current map, summed
// from the session's entity table every frame; nothing is requested.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/protected_text.h"
#include "lobby/lobby_pages.h"
#include "lobby/team_resources.h"
#include "session/entity.h"
#include "session/game_session.h"
#include "session/unit_kinds.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// Protected texts of the page.
constexpr std::uint32_t kJoinTeamText = 137;
constexpr std::uint32_t kValueHeadingText = 138;
constexpr std::uint32_t kTotalHeadingText = 139;
constexpr std::uint32_t kTeamValuesText = 142;

// Row indices into kResourceRows that must stay aligned with it: row 3 holds kind 8 and row 5
// holds kind 19.
constexpr std::size_t kHunterRow = 3;
constexpr std::size_t kCargoRow = 5;
constexpr std::int32_t kHunterKind = 8;
constexpr std::int32_t kCapturedSideValue = 13;  // a tank's carried pod counts for the other side
// Row names are cut to this many characters so they fit before the Count column.
constexpr std::size_t kRowNameChars = 16;

// The worth per unit, indexed by unit kind. UnitValue checks the index before reading.
constexpr double kUnitValues[kUnitKindCount] = {
    100, 100, 5000,  100, 100, 5, 25,   50,   50,   250, 15,   30,   20,   3,    1,   250, 5,    5,  60,
    200, 1,   10000, 0,   0,   0, 1000, 2000, 2500, 500, 1500, 1200, 3000, 2500, 800, 600, 2500, 75, 0};

// Colour ramp 15 for side 1, 10 for side 2, and 1 for side 0 or any other value.
int SideRamp(std::int32_t side) {
    return side == 2 ? 10 : side == 1 ? 15 : 1;
}

std::uint8_t SideColor(std::int32_t side) {
    return side == 2 ? RampColor(10, 0.85) : side == 1 ? RampColor(15, 0.9) : RampColor(1, 0.9);
}

// printf("%*.*f") of a value: right-aligned in `width` characters.
std::string Fixed(double value, int precision, int width = 0) {
    char text[64];
    // The width pads with spaces on the left. For example, Fixed(2500, 0, 8) gives "    2500".
    std::snprintf(text, sizeof text, "%*.*f", width, precision, value);
    return text;
}

// The name of the session's team record of that number; empty when none.
std::string TeamRecordName(const GameSession& session, std::int32_t team) {
    // Returns the first text of the first team record whose value equals the number.
    for (const auto& record : session.Teams().teams) {
        if (record.value == team) return record.texts[0];
    }
    return {};
}

// Counts come from server quantities: they stop at the largest count rather than wrap.
void AddCount(std::int32_t& count, std::int64_t amount) {
    // The sum is done in 64 bits, so a count of INT32_MAX - 1 plus 5 stops at INT32_MAX instead of
    // wrapping.
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count + amount, INT32_MAX));
}

}  // namespace

double UnitValue(std::int32_t unitKind) {
    return unitKind >= 0 && unitKind < kUnitKindCount ? kUnitValues[unitKind] : 0.0;
}

// Each kind appears once in kResourceRows, so an entity adds to at most one kind row. Entities
// outside teams 0..2 add nothing to the rows or hunters, but the pod check applies its own side
// test.
TeamResources AccumulateTeamResources(const std::map<std::int32_t, Entity>& entities) {
    TeamResources resources;
    for (const auto& [id, entity] : entities) {
        const std::int32_t team = entity.team;
        const bool counted = team >= 0 && team <= 2;
        for (std::size_t row = 0; row < kResourceRowCount && counted; ++row) {
            if (kResourceRows[row].unitKind != entity.unit_kind) continue;
            AddCount(resources.counts[row][static_cast<std::size_t>(team)], 1);
            resources.values[static_cast<std::size_t>(team)] += UnitValue(entity.unit_kind);
        }
        if (IsVehicleKind(entity.unit_kind) && counted) {
            // Negative hunter quantities count as 0. Each hunter adds one to the hunter row and
            // its worth to the side's value: three hunters add 3 * 50 = 150.
            const std::int32_t hunters = std::max(0, static_cast<std::int32_t>(entity.quantities[kHunterKind]));
            AddCount(resources.counts[kHunterRow][static_cast<std::size_t>(team)], hunters);
            resources.values[static_cast<std::size_t>(team)] += hunters * UnitValue(kHunterKind);
        }
        if (entity.unit_kind == kUnitTank && entity.cargo_value >= 0) {
            // For a pod value of 13, team 1 gives side 2 and team 2 gives side 1, while team 0
            // keeps side 0. For a team outside 0..2, the side falls outside 0..2 and the pod is
            // skipped.
            const std::int32_t side = entity.cargo_value == kCapturedSideValue && team != 0 ? 3 - team : team;
            if (side >= 0 && side <= 2) {
                AddCount(resources.counts[kCargoRow][static_cast<std::size_t>(side)], 1);
                resources.values[static_cast<std::size_t>(side)] += UnitValue(kUnitCargo);
            }
        }
    }
    return resources;
}

// With no session, own is 0 and every figure is zero, so only the join text and the three side
// panels show.
void LobbyPages::DrawTeamStatsPage(Canvas& canvas, const GameSession* session) {
    canvas.Clear(0);
    const std::int32_t own = session != nullptr ? session->OwnTeam() : 0;
    const TeamResources figures =
        session != nullptr ? AccumulateTeamResources(session->World().Entities()) : TeamResources{};
    const std::int32_t small = resources.FontCellSize(kSmallFont).width;
    const std::int32_t big = resources.FontCellSize(kOptionsBigFont).width;
    const auto centred = [&](UiFont font, std::int32_t cellWidth, std::int32_t x, std::int32_t y, std::string_view text,
                             std::uint8_t color) {
        canvas.DrawText(resources, font, x - static_cast<std::int32_t>(text.size()) * cellWidth / 2, y, text, color);
    };
    const auto text = [&](std::int32_t x, std::int32_t y, std::string_view line, std::uint8_t color) {
        canvas.DrawText(resources, kSmallFont, x, y, line, color);
    };

    // With no own team, the title reads "Team" and the table below is replaced by the join text.
    centred(kOptionsBigFont, big, 398, 19, own != 0 ? TeamRecordName(*session, own) : std::string("Team"), 1);
    centred(kOptionsBigFont, big, 398, 39, "Resources", 1);
    if (own != 0) {
        canvas.DrawBitmap(resources.GetBitmap(own == 1 ? "red_crest" : "blue_crest"), 13, 14, 0, 1.0f, kBitmapOpaque);
        text(470, 101, ProtectedTextString(kTotalHeadingText), 1);
        const std::uint8_t heading = RampColor(1, 0.9);
        text(254, 111, "Resource", heading);
        text(350, 111, "Count", heading);
        text(410, 111, "Value", heading);
        text(470, 111, ProtectedTextString(kValueHeadingText), heading);
        text(530, 111, "Percent", heading);
        const std::uint8_t numbers = RampColor(17, 0.6);
        const double ownValue = figures.values[static_cast<std::size_t>(own)];
        std::int32_t y = 131;
        for (std::size_t r = 0; r < kResourceRowCount; ++r) {
            const ResourceRow& row = kResourceRows[r];
            const std::int32_t count = figures.counts[r][static_cast<std::size_t>(own)];
            const double unit = UnitValue(row.unitKind);
            // A row's total is count times unit worth. For example, 4 of a kind worth 250 give
            // 1000.
            const double total = count * unit;
            const std::string name =
                row.nameText != 0 ? ProtectedTextString(row.nameText) : UnitDisplayName(row.unitKind);
            text(254, y, std::string_view(name).substr(0, kRowNameChars), SideColor(own));
            char countText[16];
            std::snprintf(countText, sizeof countText, "%3d", count);
            text(350, y, countText, numbers);
            text(410, y, Fixed(unit, 0, 5), numbers);
            text(470, y, Fixed(total, 0, 8), numbers);
            // The percent of the own side's total value is shown only once that total reaches 1.
            // For example, 1000 out of 4000 prints " 25.00".
            if (ownValue >= 1.0) text(530, y, Fixed(total * 100.0 / ownValue, 2, 6), numbers);
            y += row.gapAfter;
        }
    } else {
        centred(kSmallFont, small, 398, 111, ProtectedTextString(kJoinTeamText), RampColor(6, 1.0));
    }
    centred(kSmallFont, small, 76, 178, ProtectedTextString(kTeamValuesText), SideColor(own));
    canvas.FillRect({11, 189, 144, 190}, RampColor(17, 0.6));

    const double total = figures.values[0] + figures.values[1] + figures.values[2];
    // Panels show the own side first, then the other team, then the rest. Own 0 gives 0, 1, 2; own
    // 1 gives 1, 2, 0; own 2 gives 2, 1, 0.
    const std::int32_t sides[3] = {own, own == 1 ? 2 : 1, own == 0 ? 2 : 0};
    const std::int32_t panelY[3] = {208, 288, 370};
    for (int panel = 0; panel < 3; ++panel) {
        const std::int32_t side = sides[panel];
        const std::int32_t y = panelY[panel];
        // Only sides 1 and 2 look up a team record name, which is empty when no record matches.
        // Side 0 reads "Neutral".
        const std::string name =
            session != nullptr && (side == 1 || side == 2) ? TeamRecordName(*session, side) : std::string("Neutral");
        centred(kSmallFont, small, 77, y, name, SideColor(side));
        const Rect box{12, y + 15, 142, y + 56};
        canvas.FillRect(box, RampColor(SideRamp(side), 0.15));
        canvas.DrawBevelFrame(box, SideRamp(side), true);
        const double value = figures.values[static_cast<std::size_t>(side)];
        const std::string valueText = Fixed(value, 0);
        // The value text is right-aligned to end at x 65 at 6 px per character. For example,
        // "12345" starts at x 35.
        text(65 - 6 * static_cast<std::int32_t>(valueText.size()), y + 23, valueText, SideColor(side));
        text(80, y + 23, "Value", 1);
        // Percents show only when the three sides together are worth at least 1. For example,
        // values 300, 600 and 100 give 30.00, 60.00 and 10.00.
        if (total >= 1.0) {
            const std::string share = Fixed(value * 100.0 / (total > 1.0 ? total : 1.0), 2);
            text(65 - 6 * static_cast<std::int32_t>(share.size()), y + 38, share, SideColor(side));
            text(80, y + 38, "Percent", 1);
        }
    }
    // The skeleton strip map is drawn last, over the figures, while the statistics page draws its
    // skeleton first.
    canvas.DrawStripMap(resources.GetStripMap("team_resources_skeleton"), 0, 0);
}

}  // namespace quarrix::client::ui
