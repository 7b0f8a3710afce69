#pragma once
// A modal one-line text prompt: a tiled box with a title strip, a field with
// the entered text (or one star per byte in password mode) and a pulsing
// caret. While open and focused it swallows every event.
//
// The entered text may be a password: it is wiped (overwritten with zeros)
// whenever the prompt closes or opens again, and its buffer is reserved at
// the maximum length when it opens, so typing never leaves a copy behind in
// freed memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ui_font.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

class Canvas;
class UiResources;

inline constexpr std::uint32_t kMaxTextEntryLength = 1024;

struct TextEntrySettings {
    std::string title;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t max_length = 1;  // bytes, 1..1024
    bool password = false;
};

enum TextEntryResult : std::int32_t {
    kTextEntryIgnored = 0,
    kTextEntryConsumed = 1,
    kTextEntryChanged = 2,
    kTextEntrySubmitted = 3,
    kTextEntryCancelled = 4,
};

class TextEntryDialog {
public:
    TextEntryDialog() = default;
    ~TextEntryDialog();
    TextEntryDialog(const TextEntryDialog&) = delete;
    TextEntryDialog& operator=(const TextEntryDialog&) = delete;

    // Throws std::invalid_argument "Invalid text dialog dimensions" unless the
    // maximum length is 1..1024 and width and height are positive (nothing
    // changes then). Closes the prompt, copies the settings, opens it focused
    // and takes the bytes 32..126 of `initial` up to the maximum length.
    void Open(const TextEntrySettings& settings, std::string_view initial);
    // Closes the prompt and wipes the entered text.
    void Close();
    // Typing, deleting (backspace and delete remove the last byte), enter
    // submits, escape cancels; held enter or escape are consumed without
    // acting.
    TextEntryResult HandleInput(const UiInput& event);
    void Draw(Canvas& canvas, UiResources& resources, std::uint64_t nowMs) const;

    bool IsOpen() const { return open_; }
    bool IsFocused() const { return focused_; }
    const std::string& Text() const { return text_; }
    const std::string& Title() const { return title_; }
    std::int32_t X() const { return x_; }
    std::int32_t Y() const { return y_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::uint32_t MaxLength() const { return max_length_; }
    bool Password() const { return password_; }

    // The look, set once by the owner.
    std::string box_tile;    // bitmap tiled over the box and the title strip
    std::string field_tile;  // bitmap tiled over the field
    UiFont title_font = kSmallFont;
    UiFont text_font = kSmallFont;
    std::int32_t frame_ramp = 1;
    std::uint8_t title_color = 1;
    std::uint8_t text_color = 1;
    std::int32_t margin = 3;

private:
    void WipeText();
    void AppendPrintable(std::string_view bytes);

    std::string title_;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t max_length_ = 1;
    bool password_ = false;
    std::string text_;
    bool open_ = false;
    bool focused_ = false;
};

// True for the bytes an interface text field accepts (32..126).
inline bool IsFieldByte(char byte) { return byte >= 32 && byte <= 126; }

}  // namespace quarrix::client::ui
