/*
 * Implements the one-line text prompt. Open validates and loads the settings, HandleInput edits
 * the text and reports each event's effect, and Draw renders the stored state. Close and the
 * destructor wipe the text. AppendPrintable is the only path by which bytes enter the text,
 * keeping bytes 32..126 and stopping at the maximum length.
 */
#include "ui/text_entry_dialog.h"

#include <stdexcept>

#include "base/secure_wipe.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"
#include "ui/widget_colors.h"

namespace quarrix::client::ui {

TextEntryDialog::~TextEntryDialog() { WipeText(); }

void TextEntryDialog::WipeText() { SecureWipe(text_); }

void TextEntryDialog::AppendPrintable(std::string_view bytes) {
    for (const char byte : bytes) {
        // The cap is checked before the filter, so once full, the remaining bytes are dropped.
        if (text_.size() >= max_length_) break;
        if (IsFieldByte(byte)) text_.push_back(byte);
    }
}

void TextEntryDialog::Open(const TextEntrySettings& settings, std::string_view initial) {
    if (settings.max_length < 1 || settings.max_length > kMaxTextEntryLength || settings.width <= 0 ||
        settings.height <= 0) {
        throw std::invalid_argument("Invalid text dialog dimensions");
    }
    // Validation throws before anything changes. Close then wipes the previous text before the new
    // settings and initial text arrive.
    Close();
    title_ = settings.title;
    x_ = settings.x;
    y_ = settings.y;
    width_ = settings.width;
    height_ = settings.height;
    max_length_ = settings.max_length;
    password_ = settings.password;
    open_ = true;
    focused_ = true;
    // Never grows past this, so no copy of the text is left in a freed buffer.
    text_.reserve(max_length_);
    AppendPrintable(initial);
}

void TextEntryDialog::Close() {
    open_ = false;
    WipeText();
}

TextEntryResult TextEntryDialog::HandleInput(const UiInput& event) {
    if (!open_) return kTextEntryIgnored;
    // While open, focus events are always consumed, including losing focus.
    if (event.kind == kUiFocus) {
        focused_ = event.focused;
        return kTextEntryConsumed;
    }
    if (!focused_) return kTextEntryIgnored;
    if (event.kind == kUiText) {
        const std::size_t before = text_.size();
        AppendPrintable(event.text);
        // Changed is reported only when a byte was accepted; text that is all filtered, or that
        // arrives when full, is only Consumed.
        return text_.size() != before ? kTextEntryChanged : kTextEntryConsumed;
    }
    // Key releases are swallowed.
    if (!event.IsPress()) return kTextEntryConsumed;
    switch (event.key) {
        case kUiKeyEnter:
            return event.repeat ? kTextEntryConsumed : kTextEntrySubmitted;
        case kUiKeyEscape:
            return event.repeat ? kTextEntryConsumed : kTextEntryCancelled;
        case kUiKeyBackspace:
        case kUiKeyDelete:
            if (text_.empty()) return kTextEntryConsumed;
            // The byte is zeroed before the pop, so its value does not stay in the buffer past the
            // string's end.
            text_.back() = '\0';
            text_.pop_back();
            return kTextEntryChanged;
        default:
            return kTextEntryConsumed;
    }
}

void TextEntryDialog::Draw(Canvas& canvas, UiResources& resources, std::uint64_t nowMs) const {
    if (!open_) return;
    const CellSize cell = resources.FontCellSize(text_font);
    const std::int32_t titleHeight = resources.FontCellSize(title_font).height;
    const std::int32_t m = margin;
    const auto n = static_cast<std::int32_t>(max_length_);

    // The box widens itself to hold the longest text.
    const std::int32_t boxWidth = width_ < n * cell.width + 4 ? cell.width * (n + 3) + 4 : width_;
    const std::int32_t right = x_ + boxWidth;
    const std::int32_t bottom = y_ + height_;
    // Centred for the full maximum length, not the current text. The text and caret are both drawn
    // 4 pixels left of this.
    const std::int32_t textX = x_ + (boxWidth - n * cell.width - 4) / 2;
    const std::int32_t textY = y_ + (height_ - cell.height - 2) / 2;

    const assets::Bitmap& box = resources.GetBitmap(box_tile);
    canvas.TileBitmap(box, {x_ + 1, y_ + 1, right - 1, bottom - 1}, 1.0f, {0, 0});
    canvas.TileBitmap(resources.GetBitmap(field_tile), {x_ + m + 1, y_ + m + 1, right - m - 1, bottom - m - 1}, 1.0f,
                      {0, 0});
    // The title strip is tiled again over the field's top.
    canvas.TileBitmap(box, {x_ + 1, y_ + 1, right - 1, y_ + titleHeight + 7}, 1.0f, {0, 0});

    canvas.DrawText(resources, title_font, textX - 4, y_ + 4, title_, title_color);
    if (password_) {
        canvas.DrawText(resources, text_font, textX - 4, textY + 9, std::string(text_.size(), '*'), text_color);
    } else {
        canvas.DrawText(resources, text_font, textX - 4, textY + 9, text_, text_color);
    }

    canvas.DrawBevelFrame({x_ + m, y_ + titleHeight + 6, right - m, bottom - m}, frame_ramp, false);
    canvas.DrawBevelFrame({x_, y_, right, bottom}, frame_ramp, true);

    // The caret follows the last byte and is drawn only while focused; its brightness pulses with
    // nowMs.
    if (focused_) {
        const std::int32_t caretX = textX + static_cast<std::int32_t>(text_.size()) * cell.width;
        canvas.FillRect({caretX - 4, textY + 9, caretX + cell.width - 4, textY + cell.height + 8},
                        RampColor(1, PulseBrightness(nowMs)));
    }
}

}  // namespace quarrix::client::ui
