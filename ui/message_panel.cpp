/*
 * Draws the chat panel and turns input events into results for its owner. Draw lays out the log
 * area and the optional input rows from rect, wraps each MessageLine into fixed-width display
 * rows, gives the scrollbar its content size, draws the visible rows with their per-byte colours,
 * then the prompt, the input and a blinking caret, and finally styles the scrollbar from the
 * accent. follow_ is shared by both paths: Draw sets it when the newest line changes and then
 * scrolls to the end, while scrolling away from the end in HandleInput clears it. Draw sets the
 * scrollbar's content and colours on every call.
 */
#include "ui/message_panel.h"

#include <algorithm>
#include <vector>

#include "ui/canvas.h"
#include "ui/text_entry_dialog.h"
#include "ui/text_wrap.h"

namespace quarrix::client::ui {

namespace {

constexpr std::int32_t kColumnWidth = 6;  // pixels
constexpr std::int32_t kLineHeight = 10;  // pixels
// A scroll step far larger than any row count the panel shows, used to reach the last rows.
constexpr std::int32_t kScrollToEnd = 1000000;
constexpr std::uint8_t kInputBackground = 10;
constexpr std::uint8_t kLogBackground = 14;
constexpr std::uint8_t kPromptColor = 194;
constexpr std::uint8_t kInputColor = 139;

// Addressee kind 1 gives 228, kind 2 gives 151 and any other kind gives 14. The scrollbar shades
// are derived from this value by subtraction.
std::uint8_t AccentColor(std::int32_t addresseeKind) {
    if (addresseeKind == 1) return 228;
    if (addresseeKind == 2) return 151;
    return 14;
}

// One wrapped piece of a message line with its colours (empty without
// per-character colours).
struct DisplayLine {
    std::string text;
    std::uint8_t default_color = 0;
    std::vector<std::uint8_t> colors;
};

// WrapDocumentText returns strings, not offsets, so each piece's colours are found again by
// searching the source text from just after the previous piece. "ab cd" wrapped at 2 columns gives
// "ab" at 0 and then, after skipping the space, "cd" at 3, which takes colors[3..5). A piece that
// is not found keeps only the default colour.
void WrapLine(const MessageLine& line, int columns, std::vector<DisplayLine>& out) {
    const bool colored = line.colors.size() == line.text.size();
    std::size_t search = 0;
    for (std::string& piece : WrapDocumentText(line.text, columns)) {
        DisplayLine display{std::move(piece), line.default_color, {}};
        const std::size_t found = line.text.find(display.text, search);
        if (found != std::string::npos) {
            if (colored) {
                const auto first = line.colors.begin() + static_cast<std::ptrdiff_t>(found);
                display.colors.assign(first, first + static_cast<std::ptrdiff_t>(display.text.size()));
            }
            search = found;
        }
        search += display.text.size();
        // Skips the one space or newline that separates pieces, so the next search starts where
        // the next piece does.
        if (search < line.text.size() && (line.text[search] == ' ' || line.text[search] == '\n')) ++search;
        out.push_back(std::move(display));
    }
}

// Draws each run of equal colour with one call, placed by its byte offset on the 6-pixel grid.
// Colours 5, 5, 75 draw "xy" at x and the third byte at x + 12.
void DrawDisplayLine(Canvas& canvas, UiResources& resources, const DisplayLine& line, std::int32_t x,
                     std::int32_t y) {
    if (line.colors.empty()) {
        canvas.DrawText(resources, kSmallFont, x, y, line.text, line.default_color);
        return;
    }
    const std::string_view text = line.text;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start + 1;
        while (end < text.size() && line.colors[end] == line.colors[start]) ++end;
        canvas.DrawText(resources, kSmallFont, x + kColumnWidth * static_cast<std::int32_t>(start), y,
                        text.substr(start, end - start), line.colors[start]);
        start = end;
    }
}

}  // namespace

void MessagePanel::Draw(Canvas& canvas, UiResources& resources, std::span<const MessageLine> lines,
                        std::int32_t addresseeKind, std::uint64_t nowMs, std::string_view addresseeName) {
    const auto [x0, y0, x1, y1] = rect;
    const std::uint8_t accent = AccentColor(addresseeKind);
    if (side_bars) {
        // The bars are 12 pixels wide and sit just outside the rect on each side.
        canvas.FillRect({x0 - 12, y0, x0 - 1, y1 + 1}, accent);
        canvas.FillRect({x1 + 1, y0, x1 + 13, y1 + 1}, accent);
    }

    const std::string prompt = "Message (to " + std::string(addresseeName) + "):";
    const auto promptWidth = kColumnWidth * static_cast<std::int32_t>(prompt.size());
    const std::int32_t inputX = x0 + promptWidth;
    // The columns left for input after the prompt and an 18-pixel margin, never fewer than 1. With
    // x1 - x0 = 400 and the 17-byte prompt "Message (to all):", (400 - 102 - 18) / 6 gives 46.
    const std::int32_t columns = std::max(1, (x1 - x0 - promptWidth - 18) / kColumnWidth);
    const auto inputLength = static_cast<std::int32_t>(input_.size());
    // Rounds up, and an empty input still takes one row.
    const std::int32_t inputRows = std::max(1, (inputLength + columns - 1) / columns);
    // When not typing, the input area has no height and the log reaches down to the panel's
    // bottom.
    const std::int32_t inputHeight = typing_ ? kLineHeight * inputRows + 7 : 0;
    const std::int32_t inputTop = y1 - inputHeight;

    {
        const ClipScope clip(canvas, rect);
        canvas.FillRect({x0, y0, x1, inputTop - 4}, accent);
        canvas.FillRect({x0 + 3, inputTop - 3, x1 - 3, y1 - 3}, kLogBackground);
    }

    // A panel too narrow for one column still wraps (one byte a line) rather
    // than fail every frame.
    const int logColumns = std::max(1, (scrollbar.rect.x0 - x0 - 5) / kColumnWidth);
    std::vector<DisplayLine> display;
    for (const MessageLine& line : lines) WrapLine(line, logColumns, display);

    // The page size passed to the scrollbar is at least 1, even when no row fits.
    const std::int32_t rowsShown = std::max(0, (y1 - y0 - inputHeight - 5) / kLineHeight);
    scrollbar.SetContent(static_cast<std::uint32_t>(display.size()), static_cast<std::uint32_t>(std::max(1, rowsShown)));

    if (!lines.empty()) {
        const MessageLine& newest = lines.back();
        // Compares stamp, count and text against the previous draw, so both a new message and a
        // rebuilt newest line bring the view back to the end.
        if (newest.stamp != last_stamp_ || lines.size() != last_count_ || newest.text != last_text_) follow_ = true;
        last_stamp_ = newest.stamp;
        last_count_ = lines.size();
        last_text_ = newest.text;
    }
    if (follow_) scrollbar.ScrollBy(kScrollToEnd);

    {
        const ClipScope clip(canvas, {x0 + 2, y0 + 3, scrollbar.rect.x0 - 4, inputTop - 4});
        const std::size_t first = scrollbar.FirstVisible();
        // Stops at the end of the wrapped rows when fewer than rowsShown remain.
        for (std::int32_t i = 0; i < rowsShown && first + static_cast<std::size_t>(i) < display.size(); ++i) {
            DrawDisplayLine(canvas, resources, display[first + static_cast<std::size_t>(i)], x0 + 3,
                            y0 + 3 + kLineHeight * i);
        }
    }

    if (typing_) {
        canvas.FillRect({x0, inputTop - 9, x1, y1 - 3}, kInputBackground);
        canvas.DrawText(resources, kSmallFont, x0 + 8, inputTop + 3, prompt, kPromptColor);
        {
            const ClipScope clip(canvas, {inputX + 14, inputTop + 3, x1 - 4, y1 - 1});
            const std::string_view input = input_;
            // Splits the input into chunks of columns bytes, the same split inputRows was computed
            // from.
            for (std::int32_t row = 0; row * columns < inputLength; ++row) {
                canvas.DrawText(resources, kSmallFont, inputX + 14, inputTop + kLineHeight * row + 3,
                                input.substr(static_cast<std::size_t>(row * columns), static_cast<std::size_t>(columns)),
                                kInputColor);
            }
        }
        // The caret shows for 500 ms and hides for 500 ms, counted from when typing opened. A
        // clock earlier than caret_start_ counts as 0, so the caret shows.
        const std::uint64_t blink = nowMs >= caret_start_ ? nowMs - caret_start_ : 0;
        if ((blink / 500) % 2 == 0) {
            // With 46 columns and 50 bytes, the caret is at row 1, column 4, just after the last
            // byte.
            const std::int32_t caretX = inputX + kColumnWidth * (inputLength % columns) + 14;
            const std::int32_t caretY = inputTop + kLineHeight * (inputLength / columns) + 3;
            canvas.FillRect({caretX, caretY, caretX + 5, caretY + 8}, kInputColor);
        }
    }

    // Restyles the scrollbar on every draw, because the accent follows the current addressee.
    scrollbar.frame_ramp = 1;
    scrollbar.track_color = accent;
    scrollbar.track_hover_color = static_cast<std::uint8_t>(accent - 2);
    scrollbar.thumb_color = static_cast<std::uint8_t>(accent - 2);
    scrollbar.thumb_hover_color = static_cast<std::uint8_t>(accent - 3);
    scrollbar.Draw(canvas);
}

MessagePanelResult MessagePanel::HandleInput(const UiInput& event, std::uint64_t nowMs) {
    // The scrollbar sees events first, and any event it takes stops following.
    if (scrollbar.HandleInput(event)) {
        follow_ = false;
        return kMessagePanelConsumed;
    }
    // Three rows per wheel step. Only negative steps, which move toward the end, turn following
    // back on.
    if (event.kind == kUiWheel && event.x >= rect.x0 && event.x <= rect.x1 && event.y >= rect.y0 &&
        event.y <= rect.y1) {
        scrollbar.ScrollBy(-3 * event.wheel_steps);
        follow_ = event.wheel_steps < 0;
        return kMessagePanelConsumed;
    }
    // Enter with typing open closes the input, leaves its text for the owner to read through
    // Input(), and follows the log again. Enter with typing closed opens an empty input and
    // restarts the caret blink. Key repeats are ignored so holding enter cannot send and reopen.
    if (event.IsPress() && event.key == kUiKeyEnter && !event.repeat) {
        if (typing_) {
            typing_ = false;
            follow_ = true;
            return kMessagePanelSend;
        }
        typing_ = true;
        input_.clear();
        caret_start_ = nowMs;
        return kMessagePanelConsumed;
    }
    if (!typing_) return kMessagePanelIgnored;
    if (event.kind == kUiText) {
        // Keeps only bytes IsFieldByte accepts, up to kMaxMessageInput, and reports a change even
        // when no byte was added.
        for (const char byte : event.text) {
            if (input_.size() >= kMaxMessageInput) break;
            if (IsFieldByte(byte)) input_.push_back(byte);
        }
        return kMessagePanelInputChanged;
    }
    if (!event.IsPress()) return kMessagePanelIgnored;
    switch (event.key) {
        case kUiKeyEscape:
            typing_ = false;
            input_.clear();
            return kMessagePanelCancelled;
        case kUiKeyBackspace:
        // There is no caret movement, so both keys remove the last byte.
        case kUiKeyDelete:
            if (!input_.empty()) input_.pop_back();
            return kMessagePanelConsumed;
        // While typing, other keys are swallowed so they do not reach the rest of the interface.
        default:
            return kMessagePanelConsumed;
    }
}

// Clearing the remembered newest line makes the next draw see any line as new.
void MessagePanel::Reset() {
    last_stamp_ = 0;
    last_count_ = 0;
    last_text_.clear();
    input_.clear();
    typing_ = false;
    follow_ = true;
    scrollbar.ScrollBy(kScrollToEnd);
}

}  // namespace quarrix::client::ui
