#pragma once
// The bug report dialog: a modal panel over the game screen in which the
// player picks a category, types a description and sends the report. It keeps
// state, interprets input and draws; it does no file or network work. The game
// loop fills the context lines, captures the screenshot, starts the upload on
// the send result and writes the outcome back (SetMessage, Close). Game
// thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui_input.h"

namespace quarrix::client::ui {

class Canvas;
class UiResources;

inline constexpr std::size_t kMaxBugDescription = 1200;  // bytes
inline constexpr std::size_t kBugReportColumns = 65;

// What HandleInput asks of the game loop.
enum BugReportResult : std::int32_t {
    kBugReportClosed = 0,     // the dialog is not open; nothing was done
    kBugReportHandled = 1,    // handled or ignored
    kBugReportChanged = 2,    // description or status changed: capture a screenshot if none is stored
    kBugReportSend = 3,       // send: the description and the screenshot are there
    kBugReportCancelled = 4,  // the dialog has closed itself
};

struct BugReportDialog {
    bool open = false;
    bool sending = false;  // an upload runs: only focus changes are taken
    bool focused = true;
    bool listOpen = false;
    std::int32_t category = 0;  // 0..5
    std::int32_t highlighted = 0;
    std::string description;  // bytes 32..126, at most 1200
    std::string message;      // the status line
    std::string server;       // context lines, filled by the game loop
    std::string map;
    std::string clientVersion;
    std::string replay;
    std::filesystem::path screenshotPath;  // empty until a capture is stored

    // Opens empty, on the first category, focused; the context lines stay.
    void Open();
    // Closes and empties the description, message and screenshot; the
    // category and focus stay.
    void Close();
    std::int32_t HandleInput(const UiInput& event);
    void Draw(Canvas& canvas, UiResources& resources, std::uint64_t nowMs) const;
    // "gameplay", "graphics", "network", "audio", "interface" or "other".
    const std::string& CategoryName() const;
    void SetMessage(std::string text) { message = std::move(text); }
};

// Lines of at most `width` bytes: a line feed or a full line starts the next
// one (the line feed itself is dropped). Always at least one line.
std::vector<std::string> BreakTextLines(std::string_view text, std::size_t width);

}  // namespace quarrix::client::ui
