#pragma once
// HelpViewer: the full-screen overlay of longer texts: the game's four help
// topics behind tabs, or one single text (the server's message of the day)
// in a framed page. Texts are written in a small tag markup that
// ConvertHelpMarkup turns into plain text with paragraph and line breaks; the
// viewer wraps them to the page and scrolls them with its scrollbar, the keys
// and the wheel. Enter or Escape closes it. Game thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/rect.h"
#include "ui/scroll_bar.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

class Canvas;
class UiResources;

// The plain text of a markup text: line ends become single spaces, <P> two
// line feeds, <BR> one, other tags vanish; then &lt; &gt; &amp; &nbsp; are
// decoded, each once. Any bytes, any length, in linear time.
std::string ConvertHelpMarkup(std::string_view markup);

class HelpViewer {
public:
    static constexpr std::size_t kTopicCount = 4;
    static constexpr std::array<std::string_view, kTopicCount> kTopicNames{"navigation", "weapons", "targeting",
                                                                           "misc"};
    static constexpr std::array<std::string_view, kTopicCount> kTopicCaptions{"Navigation", "Weapons", "Targeting",
                                                                              "Misc"};

    HelpViewer();

    // The four topics, converted; the help files hold them in this order.
    std::array<std::string, kTopicCount> topics;

    void OpenTopics();
    void OpenText(std::string_view markup);
    // Closes without a key (the frame closes it when the view changes).
    void Close() { open_ = false; }
    // True only when the input closed the viewer.
    bool HandleInput(const UiInput& event);
    void Draw(Canvas& canvas, UiResources& resources, std::uint64_t timeMs, bool showPointer);
    void DrawTabs(Canvas& canvas, UiResources& resources);
    // The scrollbar of the current mode, at the top.
    void ResetScroll();

    bool IsOpen() const { return open_; }
    bool Tabbed() const { return tabbed_; }
    std::int32_t CurrentTopic() const { return topic_; }
    const std::string& SingleText() const { return single_text_; }
    const ScrollBar& Scroll() const { return scrollbar_; }
    const std::array<Rect, kTopicCount>& TabRects() const { return tab_rects_; }

private:
    void SelectTopic(std::int32_t topic);

    std::string single_text_;
    bool open_ = false;
    bool tabbed_ = true;
    std::int32_t topic_ = 0;
    std::int32_t pointer_x_ = -1;
    std::int32_t pointer_y_ = -1;
    ScrollBar scrollbar_;
    std::array<Rect, kTopicCount> tab_rects_;
};

// Puts the viewer in its first state and loads "help_<topic>.txt" of each
// topic from the data folder. Throws std::runtime_error naming the topic whose
// file cannot be opened.
void LoadHelpTopics(HelpViewer& viewer, const std::filesystem::path& dataFolder);

// The single-text page's background: the moving border tiles, its raised and
// sunken edges and the title.
void DrawHelpFrame(Canvas& canvas, UiResources& resources, std::uint64_t timeMs);

}  // namespace quarrix::client::ui
