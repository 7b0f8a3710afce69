// Page 3, units information: four topic buttons, the current briefing
// document's title, the type and value of the unit it describes, and its text
// with links, browsed with previous and next; every draw records where the
// links are so that a click can follow them.
#include <cstdio>
#include <string>

#include "base/protected_text.h"
#include "lobby/lobby_pages.h"
#include "lobby/team_resources.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// The button's bitmap name, its left x and the protected text of its title.
struct BriefingTopic {
    const char* button;
    std::int32_t x;
    std::uint32_t titleText;  // protected text
};
constexpr BriefingTopic kTopics[4] = {{"units_briefing_button_baseunits", 82, 143},
                                      {"units_briefing_button_utilityunits", 171, 144},
                                      {"units_briefing_button_vehicles", 12, 145},
                                      {"units_briefing_button_weapons", 241, 146}};
constexpr std::uint32_t kVehicleTypeText = 147;
constexpr std::uint32_t kStructureTypeText = 148;

constexpr Rect kTextArea{52, 288, 589, 400};

// Kinds 0 and 1 are vehicles, 2..18 weapons and 20 cargo; every other kind, 19 included, gets the
// structure label.
std::string UnitTypeLabel(std::int32_t unitKind) {
    if (unitKind == 0 || unitKind == 1) return ProtectedTextString(kVehicleTypeText);
    if (unitKind >= 2 && unitKind <= 18) return "Weapon";
    if (unitKind == 20) return "Cargo";
    return ProtectedTextString(kStructureTypeText);
}

}  // namespace

void LobbyPages::ShowBriefingTopic(std::int32_t index) {
    if (index < 0 || index > 3) return;
    LoadDocument(kBriefingTopicDocuments[index]);
    // The topic is stored only after LoadDocument returns, so a throwing load keeps the previous
    // topic and document.
    briefingTopic = index;
}

void LobbyPages::LoadDocument(std::string_view path) {
    // The assignment happens only when the parse succeeds, so on a throw the old document and
    // scroll remain.
    briefing = ParseBriefingDocument(resources.DataFolder(), path, kBriefingColumns);
    briefingScroll = InitialBriefingScroll();
    briefingScroll.SetContent(static_cast<std::uint32_t>(briefing.lines.size()), kBriefingVisibleLines);
    // The stored link areas belong to the old document; the next draw rebuilds them.
    briefingLinks.clear();
}

void LobbyPages::DrawBriefingFrame(Canvas& canvas) {
    canvas.DrawStripMap(resources.GetStripMap("units_briefing_skeleton"), 0, 0);
    // ShowBriefingTopic only stores 0..3, which keeps this index in range.
    const std::string title = ProtectedTextString(kTopics[briefingTopic].titleText);
    // Centred on x 480 by half the title's width in cells. 10 characters of width 6 start at 450.
    canvas.DrawText(resources, kSmallFont,
                    480 - resources.FontCellSize(kSmallFont).width * static_cast<std::int32_t>(title.size()) / 2, 17,
                    title, 1);
    for (std::int32_t i = 0; i < 4; ++i) {
        const BriefingTopic& topic = kTopics[i];
        // Lit when it is the current topic or the pointer is over its 80 by 24 area.
        const bool lit =
            i == briefingTopic || (pointerX >= topic.x && pointerX <= topic.x + 79 && pointerY >= 9 && pointerY <= 32);
        canvas.DrawBitmap(resources.GetBitmap(topic.button), topic.x, 9, 0, lit ? 1.0f : 0.6f, kBitmapKeyZero);
    }
    canvas.DrawBitmap(resources.GetBitmap("units_briefing_button_prev"), 10, 204, 0,
                      briefing.previous.empty() ? 0.35f : 1.0f, kBitmapKeyZero);
    canvas.DrawBitmap(resources.GetBitmap("units_briefing_button_next"), 574, 205, 0,
                      briefing.next.empty() ? 0.35f : 1.0f, kBitmapKeyZero);
}

void LobbyPages::DrawUnitsBriefing(Canvas& canvas) {
    DrawBriefingFrame(canvas);
}

void LobbyPages::DrawBriefingPage(Canvas& canvas) {
    canvas.Clear(0);
    canvas.DrawBitmap(resources.GetBitmap("units_briefing_grid_left"), 71, 75, 0, 1.0f, kBitmapOpaque);
    canvas.DrawBitmap(resources.GetBitmap("units_briefing_grid"), 362, 75, 0, 1.0f, kBitmapOpaque);
    DrawBriefingFrame(canvas);
    canvas.DrawText(
        resources, kOptionsBigFont,
        320 - resources.FontCellSize(kOptionsBigFont).width * static_cast<std::int32_t>(briefing.title.size()) / 2, 257,
        briefing.title, 1);
    if (briefing.unitKind >= 0) {
        canvas.DrawText(resources, kSmallFont, 40, 414, "Type: " + UnitTypeLabel(briefing.unitKind), 1);
        char value[64];
        // A precision of 0 prints the value rounded to a whole number.
        std::snprintf(value, sizeof value, "%.*f", 0, UnitValue(briefing.unitKind));
        canvas.DrawText(resources, kSmallFont, 40, 424, std::string("Value: ") + value, 1);
    }

    // Link areas are rebuilt on every draw, so a click only matches links as they were last drawn.
    briefingLinks.clear();
    briefingScroll.SetContent(static_cast<std::uint32_t>(briefing.lines.size()), kBriefingVisibleLines);
    {
        const ClipScope clip(canvas, kTextArea);
        const std::size_t first = briefingScroll.FirstVisible();
        for (std::size_t r = first; r < first + kBriefingVisibleLines && r < briefing.lines.size(); ++r) {
            // Rows are 10 pixels apart from y 288; the clip keeps them inside kTextArea.
            const std::int32_t y = 288 + 10 * static_cast<std::int32_t>(r - first);
            const BriefingLine& line = briefing.lines[r];
            // Runs of cells under one link (or none) are drawn as one text.
            for (std::size_t start = 0; start < line.size();) {
                std::size_t end = start + 1;
                while (end < line.size() && line[end].link == line[start].link) ++end;
                std::string run;
                for (std::size_t i = start; i < end; ++i) run += line[i].character;
                const std::int32_t x0 = 52 + 6 * static_cast<std::int32_t>(start);
                // x1 is the last pixel of the run's last 6-pixel cell. Cells 0..2 span 52 to 69.
                const std::int32_t x1 = 51 + 6 * static_cast<std::int32_t>(end);
                const std::string& target = line[start].link;
                // Plain text uses ramp 1 at 0.8; links use ramp 6, full strength while hovered.
                std::uint8_t color = RampColor(1, 0.8);
                if (!target.empty()) {
                    const bool hovered = pointerX >= x0 && pointerX <= x1 && pointerY >= y && pointerY <= y + 9;
                    color = RampColor(6, hovered ? 1.0 : 0.8);
                    // The stored rectangle uses the same inclusive bounds as the hover test.
                    briefingLinks.push_back({{x0, y, x1, y + 9}, target});
                }
                canvas.DrawText(resources, kSmallFont, x0, y, run, color);
                start = end;
            }
        }
    }
    briefingScroll.Draw(canvas);
}

}  // namespace quarrix::client::ui
