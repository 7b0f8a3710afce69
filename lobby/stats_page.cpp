// Page 1, your statistics: the document the game server laid out for a name,
// in up to two columns of label/value lines with category headings and free
// text, a status line that types itself out, and the Reload, Current and
// Overall buttons; with the documents' arrival from the server and the
// requests for them.
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "lobby/lobby_pages.h"
#include "net/protocol/packet.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/text_wrap.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// Protected texts of the page.
constexpr std::uint32_t kRequestingText = 131;
// Shown both when a received document fails to parse and when a request times out.
constexpr std::uint32_t kNoStatisticsText = 132;
constexpr std::uint32_t kReceivedText = 133;
constexpr std::uint32_t kCurrentTitleText = 135;
constexpr std::uint32_t kOverallTitleText = 136;

// The column width at which a "$CTRL" value is wrapped into lines.
constexpr std::int32_t kCtrlColumns = 90;
constexpr std::int32_t kStatusX = 382;
constexpr std::int32_t kStatusY = 410;
// Character i of the status appears 25 * (i + 1) ms after the status time.
constexpr std::uint64_t kCharacterDelayMs = 25;

}  // namespace

// A NewWorld message drops every Current document but keeps Overall ones, and cancels any pending
// request. A DocumentData message of the statistics kind is parsed and stored under its name and
// kind. Only a document matching the name and kind on show changes the status and stops the
// timeout, so other documents are cached silently.
void LobbyPages::ApplyServerMessage(const server::protocol::Packet& packet, std::uint64_t nowMs) {
    if (packet.Holds<server::protocol::NewWorld>()) {
        std::erase_if(statsDocuments, [](const auto& entry) { return entry.first.current; });
        statsStatus.clear();
        statsRequestTime = 0;
        pendingStatsRequest.reset();
        return;
    }
    const auto* message = packet.Find<server::protocol::DocumentData>();
    if (message == nullptr || message->document_value != kStatsDocumentKind) return;
    // This is set before parsing, so even a document for another name restarts the typing of the
    // current status.
    statsStatusTime = nowMs;
    std::optional<StatsDocument> document = ParseStatsDocument(message->bytes);
    if (!document) {
        statsStatus = ProtectedTextString(kNoStatisticsText);
        statsRequestTime = 0;
        return;
    }
    // A parsed document always has a non-empty first "$NAME", so this optional always holds a
    // value.
    const std::string name(*FirstValue(*document, "$NAME"));
    const std::string_view type = FirstValue(*document, "$TYPE").value_or("");
    // A missing or empty "$TYPE" is filed as Current; any value other than the Current text is
    // filed as Overall.
    const bool current = type.empty() || type == ProtectedTextString(kStatsCurrentTypeText);
    // A later document with the same name and kind replaces the stored one.
    statsDocuments[StatsDocumentKey{name, current}] = std::move(*document);
    if (name == statsName && current == statsCurrent) {
        statsStatus = ProtectedTextString(kReceivedText);
        statsRequestTime = 0;
    }
}

// Sends nothing itself. It records the name and kind to ask for in pendingStatsRequest and starts
// the timeout and the typing of the status.
void LobbyPages::RequestStats(std::uint64_t nowMs) {
    pendingStatsRequest = StatsRequest{statsName, statsCurrent};
    statsRequestTime = nowMs;
    statsStatusTime = nowMs;
    statsStatus = ProtectedTextString(kRequestingText);
}

void LobbyPages::DrawStatsPage(Canvas& canvas, std::uint64_t nowMs) {
    canvas.Clear(0);
    canvas.DrawStripMap(resources.GetStripMap("blankscreen_skeleton"), 0, 0);
    const std::string title = ProtectedTextString(statsCurrent ? kCurrentTitleText : kOverallTitleText) + statsName;
    canvas.DrawText(resources, kOptionsFont,
                    320 - static_cast<std::int32_t>(title.size()) * resources.FontCellSize(kOptionsFont).width / 2, 30,
                    title, 1);

    // Only the document for the name and kind on show is drawn. Without one, the page shows just
    // the title, status and buttons.
    const auto found = statsDocuments.find(StatsDocumentKey{statsName, statsCurrent});
    if (found != statsDocuments.end()) {
        const ClipScope clip(canvas, {45, 55, 624, 401});
        const std::uint8_t pairColor = RampColor(6, 0.8);
        std::int32_t x = 55;
        std::int32_t y = 60;
        bool first = true;
        const auto text = [&](std::int32_t at, std::string_view line, std::uint8_t color) {
            canvas.DrawText(resources, kSmallFont, at, y, line, color);
        };
        for (const auto& [key, value] : found->second.pairs) {
            // "$NEXT_COL" moves drawing to a second column at x 350, back at the top. A further
            // marker only restarts that same column.
            if (key == "$NEXT_COL") {
                x = 350;
                y = 60;
                first = true;
            } else if (key == "$CTRL") {
                for (const std::string& line : WrapDocumentText(value, kCtrlColumns)) {
                    text(x, line, 1);
                    y += 10;
                }
                // Any pairs after a "$CTRL" sheet are ignored.
                break;  // nothing after a controls sheet
            } else if (key == "$CATEGORY") {
                // A heading gets a blank line above it, except at the top of a column.
                if (!first) y += 10;
                text(x, value, 1);
                y += 10;
                first = false;
            } else if (key == "$LABEL") {
                // A "$LABEL" value is drawn in the value column, with nothing in the key column.
                text(x + 150, value, 1);
                y += 10;
                first = false;
            } else if (!key.starts_with('$')) {
                text(x, key, pairColor);
                text(x + 150, value, pairColor);
                y += 10;
                first = false;
            }
        }
    }

    // The timeout is checked while drawing. The nowMs > statsRequestTime test keeps the unsigned
    // subtraction from wrapping when the clock reads earlier than the request.
    if (statsRequestTime != 0 && nowMs > statsRequestTime && nowMs - statsRequestTime > kStatsTimeoutMs) {
        statsStatus = ProtectedTextString(kNoStatisticsText);
        statsRequestTime = 0;
        statsStatusTime = nowMs;
    }

    // The status types itself out: a character every 25 ms, each brightening
    // over 200 ms, then dimming to 0.8 over the next 300 ms.
    const std::uint64_t elapsed = nowMs > statsStatusTime ? nowMs - statsStatusTime : 0;
    for (std::size_t i = 0; i < statsStatus.size(); ++i) {
        const std::uint64_t shownAt = kCharacterDelayMs * (i + 1);
        // Later characters are due even later, so the loop stops at the first one not yet shown.
        if (shownAt >= elapsed) break;
        const std::uint64_t age = elapsed - shownAt;
        // Traced: character 0 appears after 25 ms. At an elapsed time of 125 its age is 100, so
        // its brightness is 0.5. At age 350 the brightness is 1 - 150/1500 = 0.9, and from age 500
        // on it stays at 0.8.
        const double brightness = age <= 199  ? static_cast<double>(age) / 200.0
                                  : age > 499 ? 0.8
                                              : 1.0 - static_cast<double>(age - 200) / 1500.0;
        canvas.DrawText(resources, kSmallFont, kStatusX + 6 * static_cast<std::int32_t>(i), kStatusY,
                        std::string_view(statsStatus).substr(i, 1), RampColor(6, brightness));
    }

    // Only drawn here. The last argument marks whichever of Current or Overall is on show.
    DrawButton(canvas, {382, 430, 425, 443}, "Reload", false);
    DrawButton(canvas, {430, 430, 479, 443}, "Current", statsCurrent);
    DrawButton(canvas, {484, 430, 533, 443}, "Overall", !statsCurrent);
}

}  // namespace quarrix::client::ui
