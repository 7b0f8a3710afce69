/*
 * Runs the modal bug report panel. Open and Close reset its state. HandleInput turns each focus,
 * pointer, key and text event into a BugReportResult for the game loop. Draw paints the current
 * state and changes nothing. While listOpen is set, the category list is its own mode: HandleInput
 * sends keys and pointer moves only to the list and returns before the send check or text editing.
 * Hit testing and drawing use the same fixed rectangles, so changing one of them moves a control
 * in both.
 */
#include "lobby/bug_report_dialog.h"

#include <algorithm>
#include <array>

#include "ui/canvas.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

constexpr Rect kCategoryBox{107, 117, 533, 145};
constexpr Rect kCategoryList{107, 146, 533, 290};
constexpr Rect kSendButton{337, 376, 439, 406};
constexpr Rect kCancelButton{446, 376, 542, 406};
constexpr std::int32_t kRowHeight = 24;
constexpr std::int32_t kCategoryCount = 6;
// Draw shows only the last 11 wrapped lines of the description, so the newest text and the caret
// stay visible.
constexpr std::size_t kVisibleDescriptionLines = 11;
// The context lines and the status line are cut to these byte counts before drawing.
constexpr std::size_t kContextChars = 68;
constexpr std::size_t kMessageChars = 70;

// Callers check kCategoryList first. Its bottom edge would give a seventh row, so the result is
// capped: y 146 gives row 0, and y 290 gives (290 - 146) / 24 = 6, capped to 5.
std::int32_t RowAt(std::int32_t y) {
    return std::min((y - kCategoryList.y0) / kRowHeight, kCategoryCount - 1);
}

const std::array<std::string, kCategoryCount>& CategoryNames() {
    static const std::array<std::string, kCategoryCount> names{"gameplay", "graphics",  "network",
                                                               "audio",    "interface", "other"};
    return names;
}

}  // namespace

// Starts with one empty line and adds byte by byte; a line feed or a full last line opens a new
// line before the byte is placed. With width 2, "abc\nde" gives "ab", "c", "de", and "ab\n" gives
// "ab" plus an empty line, where the caret is then drawn.
std::vector<std::string> BreakTextLines(std::string_view text, std::size_t width) {
    std::vector<std::string> lines(1);
    for (const char byte : text) {
        if (byte == '\n' || lines.back().size() >= width) lines.emplace_back();
        if (byte != '\n') lines.back() += byte;
    }
    return lines;
}

// Resets only what the player edits; the game loop keeps filling server, map, clientVersion and
// replay.
void BugReportDialog::Open() {
    open = true;
    sending = false;
    focused = true;
    listOpen = false;
    category = 0;
    highlighted = 0;
    description.clear();
    message.clear();
    screenshotPath.clear();
}

void BugReportDialog::Close() {
    listOpen = false;
    open = false;
    sending = false;
    description.clear();
    message.clear();
    screenshotPath.clear();
}

const std::string& BugReportDialog::CategoryName() const {
    // The clamp keeps an out-of-range category from indexing past the six names.
    return CategoryNames()[static_cast<std::size_t>(std::clamp(category, 0, kCategoryCount - 1))];
}

std::int32_t BugReportDialog::HandleInput(const UiInput& event) {
    if (!open) return kBugReportClosed;
    // Focus events are taken even while sending, so focus stays in step with the window during an
    // upload.
    if (event.kind == kUiFocus) {
        focused = event.focused;
        return kBugReportHandled;
    }
    // Without focus, or while an upload runs, every other event is swallowed as handled.
    if (!focused || sending) return kBugReportHandled;

    const bool keyDown = event.kind == kUiKey && event.down;
    if (listOpen) {
        // Pointer moves only shift the highlight; Enter or a click makes the choice.
        if (event.kind == kUiPointer && RectContains(kCategoryList, event.x, event.y)) highlighted = RowAt(event.y);
        if (!keyDown) return kBugReportHandled;
        switch (event.key) {
            case kUiKeyEscape:
            case kUiKeyTab:
                listOpen = false;
                break;
            case kUiKeyUp:
                // Adding kCategoryCount - 1 wraps upward without a negative remainder: 0 becomes
                // (0 + 5) % 6 = 5.
                highlighted = (highlighted + kCategoryCount - 1) % kCategoryCount;
                break;
            case kUiKeyDown:
                highlighted = (highlighted + 1) % kCategoryCount;
                break;
            case kUiKeyEnter:
                category = highlighted;
                listOpen = false;
                break;
            // A click outside the list closes it and keeps the old category.
            case kUiKeyMouse1:
                if (RectContains(kCategoryList, event.x, event.y)) category = RowAt(event.y);
                listOpen = false;
                break;
            default:
                break;
        }
        return kBugReportHandled;
    }

    // The send check: a description and a screenshot are needed.
    const auto send = [this]() -> std::int32_t {
        if (description.empty()) {
            message = "Describe the problem before sending.";
            return kBugReportHandled;
        }
        // kBugReportChanged asks the game loop to capture a screenshot; this call does not send,
        // so the player must send again once a capture is stored.
        if (screenshotPath.empty()) {
            message = "Could not capture screen. Trying again...";
            return kBugReportChanged;
        }
        message.clear();
        return kBugReportSend;
    };
    if (keyDown) {
        switch (event.key) {
            case kUiKeyEscape:
                Close();
                return kBugReportCancelled;
            case kUiKeyTab:
            case kUiKeyDown:
                listOpen = true;
                highlighted = category;
                return kBugReportHandled;
            case kUiKeyEnter:
                // Held-key repeats are ignored, so one press of Enter gives at most one send.
                if (!event.repeat) return send();
                break;
            case kUiKeyBackspace:
            case kUiKeyDelete:
                if (!description.empty()) {
                    description.pop_back();
                    message.clear();
                    return kBugReportChanged;
                }
                break;
            default:
                break;
        }
        // Clicks arrive as key events with pointer coordinates; kUiKeyMouse1 falls through the
        // switch's default and is tested here.
        if (event.key == kUiKeyMouse1 && !event.repeat) {
            if (RectContains(kCancelButton, event.x, event.y)) {
                Close();
                return kBugReportCancelled;
            }
            if (RectContains(kCategoryBox, event.x, event.y)) {
                listOpen = true;
                highlighted = category;
                return kBugReportHandled;
            }
            if (RectContains(kSendButton, event.x, event.y)) return send();
        }
        return kBugReportHandled;
    }
    if (event.kind == kUiText) {
        for (const char byte : event.text) {
            // Only printable ASCII is kept, so a line feed typed as text never enters the
            // description. Bytes past 1200 are dropped one by one, yet the call still reports a
            // change.
            if (byte >= 32 && byte <= 126 && description.size() < kMaxBugDescription) description += byte;
        }
        message.clear();
        return kBugReportChanged;
    }
    return kBugReportHandled;
}

void BugReportDialog::Draw(Canvas& canvas, UiResources& resources, std::uint64_t nowMs) const {
    if (!open) return;
    const auto text = [&](std::int32_t x, std::int32_t y, std::string_view line, std::uint8_t color = 1) {
        canvas.DrawText(resources, kSmallFont, x, y, line, color);
    };
    const auto box = [&](const Rect& rect, std::uint8_t fill, bool sunken) {
        canvas.FillRect(rect, fill);
        canvas.DrawBevelFrame(rect, 1, sunken);
    };
    canvas.ShadeRect({0, 0, 639, 479}, 0.68f);
    box({75, 56, 565, 424}, 14, true);
    canvas.DrawText(resources, kOptionsFont, 104, 72, "REPORT A BUG", 1);
    text(107, 99, "Category");
    box(kCategoryBox, 25, false);
    text(119, 126, CategoryName());
    text(507, 126, listOpen ? "^" : "v");
    text(107, 157, "What happened?");

    box({107, 174, 533, 294}, 25, false);
    const std::vector<std::string> lines = BreakTextLines(description, kBugReportColumns);
    const std::size_t shown = std::min(lines.size(), kVisibleDescriptionLines);
    const std::size_t first = lines.size() - shown;
    if (description.empty()) {
        text(117, 183, "Describe steps, expected result, and what you saw...");
    } else {
        for (std::size_t k = 0; k < shown; ++k) text(117, 183 + 10 * static_cast<std::int32_t>(k), lines[first + k]);
    }
    // The caret is on for 500 ms and off for 500 ms, and hidden while sending or unfocused.
    if (focused && !sending && (nowMs / 500) % 2 == 0) {
        // The caret sits 6 pixels per byte past the last line's m bytes, at y 173 + 10 * shown,
        // the same y as the last drawn row, 183 + 10 * (shown - 1).
        const auto m = static_cast<std::int32_t>(lines.back().size());
        const auto v = static_cast<std::int32_t>(shown);
        canvas.FillRect({117 + 6 * m, 173 + 10 * v, 122 + 6 * m, 181 + 10 * v}, 1);
    }

    text(107, 310, ("Server: " + server).substr(0, kContextChars));
    text(107, 323, ("Map: " + map + "  Client: " + clientVersion).substr(0, kContextChars));
    text(107, 336, ("Replay: " + replay).substr(0, kContextChars));
    if (!message.empty()) text(107, 357, std::string_view(message).substr(0, kMessageChars), 197);

    box(kSendButton, sending ? 14 : 110, false);
    text(352, 389, sending ? "Sending..." : "Send report");
    box(kCancelButton, 25, false);
    text(472, 389, "Cancel");

    // Drawn last, so the open list covers the description box beneath it.
    if (listOpen) {
        box(kCategoryList, 14, true);
        for (std::int32_t i = 0; i < kCategoryCount; ++i) {
            canvas.FillRect({109, 147 + kRowHeight * i, 531, 170 + kRowHeight * i}, i == highlighted ? 110 : 25);
            text(119, 154 + kRowHeight * i, CategoryNames()[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace quarrix::client::ui
