/*
 * Turns help markup into plain text and shows it in a full-screen overlay with two modes: four
 * tabbed topics loaded from the data folder, or one single text in a drawn frame. The open calls
 * set the mode and reset the scrollbar. HandleInput moves the scroll position and the topic, and
 * records the pointer. Draw wraps the current text to its mode's page on every frame. DrawTabs
 * stores each tab's rect, which HandleInput uses to hit-test clicks, so tabs answer clicks only
 * after they have been drawn once.
 */
#include "ui/help_viewer.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/protected_text.h"
#include "base/regular_file.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/text_wrap.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// A help topic is a page or two of marked-up text.
constexpr std::uint64_t kMaxHelpTopicBytes = 4u << 20;

// The page of each mode: tabbed topics, or the single text in its frame.
struct HelpPage {
    std::int32_t left;
    std::int32_t top;
    Rect clip;
    std::int32_t height;
    std::int32_t wrapWidth;
    Rect scrollbar;
};
// With a font cell of 6 by 10 pixels, the tabbed page wraps at 544 / 6 = 90 columns and shows 444
// / 10 = 44 lines.
constexpr HelpPage kTabbedPage{44, 18, {44, 18, 587, 461}, 444, 544, {588, 18, 595, 461}};
constexpr HelpPage kSinglePage{28, 83, {28, 83, 611, 471}, 389, 584, {612, 83, 619, 471}};

// Builds a new bar with only its rect and colours set, so each ResetScroll discards the previous
// scroll state.
ScrollBar HelpScrollBar(const Rect& rect) {
    ScrollBar bar;
    bar.rect = rect;
    bar.frame_ramp = 1;
    bar.track_color = 14;
    bar.track_hover_color = 10;
    bar.thumb_color = 10;
    bar.thumb_hover_color = 5;
    return bar;
}

// Every `from` of text replaced by `to`, left to right, the search going on
// after each replacement: one pass.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // The search runs over the input, never over an inserted `to`, and needs a non-empty `from` so
    // that `at` moves past each match.
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, at)) {
        out.append(text, at, found - at);
        out += to;
        at = found + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Only ASCII letters change; every other byte passes through, so tag names match without
        // regard to ASCII case.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace

std::string ConvertHelpMarkup(std::string_view markup) {
    std::string out;
    out.reserve(markup.size());
    // The next '>' at or after each position, found once: a text of many '<'
    // without a '>' stays linear.
    std::size_t nextClose = markup.find('>');
    for (std::size_t i = 0; i < markup.size(); ++i) {
        const char c = markup[i];
        if (c == '\n' || c == '\r') {
            // A line end becomes one space only if the output is non-empty and doesn't already end
            // in a space or line feed. So "\r\n" gives one space, leading line ends vanish, and a
            // line end after <P> adds nothing.
            if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
        } else if (c == '<') {
            // Searches again only once i has passed the remembered '>'; if none was found before,
            // none lies further on, so npos is kept.
            if (nextClose != std::string_view::npos && nextClose < i) nextClose = markup.find('>', i);
            if (nextClose == std::string_view::npos) {
                // With no '>' left, the rest of the text from this '<' on is kept as literal text.
                out.append(markup.substr(i));
                break;
            }
            // The whole text between the brackets is compared, so "<br/>" matches as BR/ and gives
            // one line feed. A tag with attributes, such as "<p align=x>", matches nothing and is
            // dropped.
            const std::string tag = UpperCase(markup.substr(i + 1, nextClose - i - 1));
            if (tag == "P" || tag == "/P") {
                // "a</P><P>b" thus puts four line feeds between a and b.
                out += "\n\n";
            } else if (tag == "BR" || tag == "BR/" || tag == "BR /") {
                out += '\n';
            }
            i = nextClose;
        } else {
            out += c;
        }
    }
    // Entities are decoded only after tags are stripped, so "&lt;B&gt;" shows as the visible text
    // <B> rather than acting as a tag.
    out = ReplaceAll(out, "&lt;", "<");
    out = ReplaceAll(out, "&gt;", ">");
    // &amp; is decoded after &lt; and &gt;, so "&amp;lt;" ends as the literal text &lt; and isn't
    // decoded twice.
    out = ReplaceAll(out, "&amp;", "&");
    return ReplaceAll(out, "&nbsp;", " ");
}

HelpViewer::HelpViewer() {
    tab_rects_.fill(Rect{});
}

void LoadHelpTopics(HelpViewer& viewer, const std::filesystem::path& dataFolder) {
    // The reset comes first, so a throw partway leaves the viewer closed, the topics before the
    // failing one loaded and the later ones empty.
    viewer = HelpViewer();
    for (std::size_t i = 0; i < HelpViewer::kTopicCount; ++i) {
        const std::string_view name = HelpViewer::kTopicNames[i];
        // Binary: line ends are spaces to the markup either way, and both
        // builds read the same bytes.
        std::string content;
        // Any result other than Ok fails the whole load; each file is read with a limit of
        // kMaxHelpTopicBytes, 4 MiB.
        if (ReadRegularFile(dataFolder / ("help_" + std::string(name) + ".txt"), kMaxHelpTopicBytes, content) !=
            FileReadResult::Ok) {
            throw std::runtime_error(ProtectedTextString(484) + std::string(name));
        }
        viewer.topics[i] = ConvertHelpMarkup(content);
    }
}

void HelpViewer::OpenTopics() {
    open_ = true;
    tabbed_ = true;
    topic_ = 0;
    ResetScroll();
}

void HelpViewer::OpenText(std::string_view markup) {
    open_ = true;
    tabbed_ = false;
    single_text_ = ConvertHelpMarkup(markup);
    ResetScroll();
}

// Reads tabbed_, so the mode must be set before this call, as OpenTopics and OpenText do.
void HelpViewer::ResetScroll() {
    scrollbar_ = HelpScrollBar(tabbed_ ? kTabbedPage.scrollbar : kSinglePage.scrollbar);
}

void HelpViewer::SelectTopic(std::int32_t topic) {
    // No range check here: Draw indexes topics with topic_, and every caller in this file passes 0
    // to kTopicCount - 1.
    topic_ = topic;
    ResetScroll();
}

bool HelpViewer::HandleInput(const UiInput& event) {
    if (!open_) return false;
    if (event.kind == kUiPointer) {
        pointer_x_ = event.x;
        pointer_y_ = event.y;
    }
    // Only fresh presses act, not held-key repeats, so each press scrolls once.
    if (event.kind == kUiKey && event.down && !event.repeat) {
        switch (event.key) {
            case kUiKeyEnter:
            case kUiKeyEscape:
                open_ = false;
                return true;
            case kUiKeyDown:
                scrollbar_.ScrollBy(1);
                break;
            case kUiKeyUp:
                scrollbar_.ScrollBy(-1);
                break;
            case kUiKeyPageDown:
                scrollbar_.ScrollBy(40);
                break;
            case kUiKeyPageUp:
                scrollbar_.ScrollBy(-40);
                break;
            case kUiKeyHome:
                scrollbar_.ScrollBy(-100000);
                break;
            case kUiKeyEnd:
                scrollbar_.ScrollBy(100000);
                break;
            default:
                break;
        }
        if (tabbed_) {
            const auto count = static_cast<std::int32_t>(kTopicCount);
            if (event.key == kUiKeyTab || event.key == kUiKeyRight) SelectTopic((topic_ + 1) % count);
            // Adding count before the modulo keeps the result non-negative: Left from topic 0
            // gives (0 + 4 - 1) % 4 = 3, and Right from 3 gives 0.
            if (event.key == kUiKeyLeft) SelectTopic((topic_ + count - 1) % count);
            // A mouse button arrives as a key event, so the click uses the last pointer position
            // and the rects from the last DrawTabs, with inclusive bounds.
            if (event.key == kUiKeyMouse1) {
                for (std::int32_t t = 0; t < count; ++t) {
                    const Rect& tab = tab_rects_[static_cast<std::size_t>(t)];
                    if (pointer_x_ >= tab.x0 && pointer_x_ <= tab.x1 && pointer_y_ >= tab.y0 && pointer_y_ <= tab.y1) {
                        SelectTopic(t);
                    }
                }
            }
        }
    }
    if (event.kind == kUiWheel) {
        // Each wheel step moves three lines, and positive steps move toward the top; wheel events
        // return here and never reach the scrollbar's own handler.
        scrollbar_.ScrollBy(-3 * event.wheel_steps);
        return false;
    }
    // All other events, including keys already handled above, also go to the scrollbar.
    scrollbar_.HandleInput(event);
    return false;
}

void HelpViewer::DrawTabs(Canvas& canvas, UiResources& resources) {
    canvas.DrawBitmap(resources.GetBitmap("title_screen"), 0, 0, 0, 1.0f, kBitmapOpaque);
    const Rect page{32, 18, 608, 462};
    canvas.ShadeRect(page, 0.3f);
    canvas.DrawBevelFrame(page, 1, true);
    const CellSize cell = resources.FontCellSize(kSmallFont);
    std::int32_t x = 4;
    for (std::size_t i = 0; i < kTopicCount; ++i) {
        const std::string_view caption = kTopicCaptions[i];
        // With a cell width of 6, "Navigation" ends at 4 + 10 * 6 + 7 = 71. Its tab is {4, 4, 71,
        // 17}, and the next tab starts at x 72.
        const std::int32_t right = x + static_cast<std::int32_t>(caption.size()) * cell.width + 7;
        const Rect tab{x, 4, right, 17};
        tab_rects_[i] = tab;
        const bool hovered = pointer_x_ >= x && pointer_x_ <= right && pointer_y_ >= 4 && pointer_y_ <= 17;
        canvas.FillRect(tab, hovered ? 10 : 14);
        canvas.DrawBevelFrame(tab, 1, false);
        canvas.DrawText(resources, kSmallFont, x + 4, 6, caption, 1);
        x = right + 1;
    }
}

void DrawHelpFrame(Canvas& canvas, UiResources& resources, std::uint64_t timeMs) {
    canvas.Clear(RampColor(6, 0.1));
    const assets::Bitmap& tile = resources.GetBitmap("brown/20");
    // The tile offset grows by one every 16 ms, so the border pattern drifts diagonally; the
    // modulo keeps it inside int32.
    const auto offset = static_cast<std::int32_t>(timeMs / 16 % 0x40000000u);
    for (const Rect& border :
         {Rect{0, 0, 639, 7}, Rect{0, 8, 7, 479}, Rect{8, 472, 639, 479}, Rect{632, 8, 639, 471}}) {
        canvas.TileBitmap(tile, border, 1.0f, Point{offset, offset});
    }
    // Factor 2.0 falls on the outer top and left edges and 0.52 on the outer bottom and right,
    // reversed for the inner edge. This gives the raised outer and sunken inner border.
    for (const Rect& light : {Rect{0, 0, 0, 479}, Rect{1, 0, 639, 0}}) canvas.ShadeRect(light, 2.0f);
    for (const Rect& dark : {Rect{639, 1, 639, 479}, Rect{1, 479, 638, 479}}) canvas.ShadeRect(dark, 0.52f);
    for (const Rect& light : {Rect{8, 472, 632, 472}, Rect{632, 8, 632, 472}}) canvas.ShadeRect(light, 2.0f);
    for (const Rect& dark : {Rect{8, 8, 8, 471}, Rect{9, 8, 631, 8}}) canvas.ShadeRect(dark, 0.52f);
    canvas.DrawTextShaded(resources, kOptionsFont, 221, 28, ProtectedTextString(154), 1.0f);
}

void HelpViewer::Draw(Canvas& canvas, UiResources& resources, std::uint64_t timeMs, bool showPointer) {
    if (!open_) return;
    if (tabbed_) {
        DrawTabs(canvas, resources);
    } else {
        DrawHelpFrame(canvas, resources, timeMs);
    }
    const HelpPage& page = tabbed_ ? kTabbedPage : kSinglePage;
    const CellSize cell = resources.FontCellSize(kSmallFont);
    const std::string& text = tabbed_ ? topics[static_cast<std::size_t>(topic_)] : single_text_;
    // The text is wrapped again on every frame, to the small font's column count; the max guards
    // against a zero cell size.
    const std::vector<std::string> lines = WrapDocumentText(text, page.wrapWidth / std::max(cell.width, 1));
    const auto visible = static_cast<std::uint32_t>(page.height / std::max(cell.height, 1));
    // Set before FirstVisible is read, so the bar works from this frame's line count.
    scrollbar_.SetContent(static_cast<std::uint32_t>(lines.size()), visible);
    {
        const ClipScope clip(canvas, page.clip);
        const std::uint32_t first = scrollbar_.FirstVisible();
        for (std::uint32_t i = first; i < first + visible && i < lines.size(); ++i) {
            canvas.DrawText(resources, kSmallFont, page.left,
                            page.top + static_cast<std::int32_t>(i - first) * cell.height, lines[i], 220);
        }
    }
    scrollbar_.Draw(canvas);
    if (showPointer) {
        const assets::Bitmap& pointer = resources.GetBitmap("mousepointer");
        // aux0 and aux1 are read as signed 16-bit values and subtracted, which offsets the pointer
        // bitmap from the pointer position.
        canvas.DrawBitmap(pointer, pointer_x_ - static_cast<std::int16_t>(pointer.aux0),
                          pointer_y_ - static_cast<std::int16_t>(pointer.aux1), 0, 1.0f, kBitmapKeyZero);
    }
}

}  // namespace quarrix::client::ui
