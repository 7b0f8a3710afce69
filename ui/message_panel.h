#pragma once
// The message log box with its chat input line: the session's message lines
// wrapped into the panel and scrolled with a scrollbar, following the newest
// line until the player scrolls away, and an input line opened with enter.
//
// The log is drawn in font 1 on a fixed grid of 6-pixel columns and 10-pixel
// lines.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/message_line.h"
#include "ui/rect.h"
#include "ui/scroll_bar.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

class Canvas;
class UiResources;

inline constexpr std::size_t kMaxMessageInput = 220;  // bytes

enum MessagePanelResult : std::int32_t {
    kMessagePanelIgnored = 0,
    kMessagePanelConsumed = 1,
    kMessagePanelInputChanged = 2,
    kMessagePanelSend = 3,  // the owner takes Input() and sends it
    kMessagePanelCancelled = 4,
};

class MessagePanel {
public:
    // addresseeKind picks the accent colour (1 and 2 the teams' colours, any
    // other a neutral one); addresseeName goes into the input prompt.
    void Draw(Canvas& canvas, UiResources& resources, std::span<const MessageLine> lines, std::int32_t addresseeKind,
              std::uint64_t nowMs, std::string_view addresseeName);
    MessagePanelResult HandleInput(const UiInput& event, std::uint64_t nowMs);
    // Closes the input line, empties it and follows the log again.
    void Reset();

    const std::string& Input() const { return input_; }
    bool Typing() const { return typing_; }
    bool Following() const { return follow_; }

    Rect rect;             // inclusive
    ScrollBar scrollbar;   // placed by the owner at the right edge inside rect
    bool side_bars = false;  // accent bars left and right of the panel

private:
    std::string input_;
    bool typing_ = false;
    bool follow_ = true;
    std::uint64_t caret_start_ = 0;  // ms
    // The newest message, the message count and the newest text as the last
    // draw saw them.
    std::uint64_t last_stamp_ = 0;
    std::uint64_t last_count_ = 0;
    std::string last_text_;
};

}  // namespace quarrix::client::ui
