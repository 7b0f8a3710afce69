/*
 * Handles the menu overlay's keys and its drawing, both over the rows that BuildItems rebuilds
 * from the settings on every call. HandleInput first applies slider repeats that have fallen due.
 * It then acts on focus, Escape, Up/Down, Left/Right and Enter, keeping one selected row per page
 * in selected_. The held-key state (held_, repeat_direction_, next_repeat_) is shared by
 * HandleInput, CatchUp and RepeatHeldKey. StopRepeat clears it on open, close, page change, focus
 * loss and every Up/Down press.
 */
#include "ui/game_menu.h"

#include <algorithm>
#include <cmath>

#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

void GameMenuItem::AddPlain(std::vector<GameMenuItem>& rows, std::string label, bool enabled, std::int32_t command) {
    GameMenuItem& row = rows.emplace_back();
    row.label = std::move(label);
    row.enabled = enabled;
    row.command = command;
}

void GameMenuItem::AddValue(std::vector<GameMenuItem>& rows, std::string label, std::string value, bool enabled) {
    GameMenuItem& row = rows.emplace_back();
    row.label = std::move(label);
    row.value = std::move(value);
    row.kind = kValue;
    row.enabled = enabled;
}

void GameMenuItem::AddSlider(std::vector<GameMenuItem>& rows, std::string label, float fraction, bool enabled,
                             std::int32_t kind) {
    GameMenuItem& row = rows.emplace_back();
    row.label = std::move(label);
    row.kind = kind;
    row.enabled = enabled;
    // NaN is tested first because std::clamp returns a NaN unchanged; any other fill is held to
    // 0..1.
    row.fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
}

bool StepFraction(float& value, int direction, int steps, float maximum) {
    const long position = std::lround(value / maximum * static_cast<float>(steps));
    const long next = std::clamp(position + direction, 0L, static_cast<long>(steps));
    const float stepped = static_cast<float>(next) * maximum / static_cast<float>(steps);
    // At either end of the grid a further step yields the same value and false, which is what ends
    // CatchUp's repeat loop.
    const bool changed = stepped != value;
    value = stepped;
    return changed;
}

std::string ResolutionText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void GameMenu::Open() {
    open_ = true;
    focused_ = true;
    page_ = kMainPage;
    StopRepeat();
}

void GameMenu::Close() {
    open_ = false;
    StopRepeat();
}

void GameMenu::StopRepeat() {
    held_ = {};
    repeat_direction_ = 0;
    next_repeat_ = 0;
}

// Does nothing before next_repeat_. After it, takes one step for the due time plus one for each
// whole interval since, and stops early once the slider no longer moves. Example: next_repeat_
// 1000 and timeMs 1100 give late = 100 / 40 = 2, so three steps, and next_repeat_ becomes 1000 +
// 80 + 40 = 1120.
void GameMenu::CatchUp(ClientSettings& settings, std::uint64_t timeMs) {
    if (!focused_ || repeat_direction_ == 0 || timeMs < next_repeat_) return;
    const std::uint64_t late = (timeMs - next_repeat_) / kRepeatIntervalMs;
    for (std::uint64_t i = 0; i <= late; ++i) {
        if (!StepSlider(settings, repeat_direction_)) break;
    }
    // The schedule advances even after an early break, so the next due time always lies after
    // timeMs.
    next_repeat_ += kRepeatIntervalMs * late + kRepeatIntervalMs;
}

void GameMenu::RepeatHeldKey(ClientSettings& settings, std::uint64_t timeMs) {
    if (open_) CatchUp(settings, timeMs);
}

GameMenuResult GameMenu::HandleInput(const UiInput& event, ClientSettings& settings, const GameMenuContext& context,
                                     std::uint64_t timeMs) {
    if (!open_) return {};
    // Steps that were owed before this event are applied first, so a key release handled below
    // cannot drop them.
    CatchUp(settings, timeMs);
    if (event.kind == kUiFocus) {
        focused_ = event.focused;
        if (!focused_) StopRepeat();
        return {};
    }
    if (event.kind != kUiKey || !focused_) return {};
    if (event.key == kUiKeyEscape && event.down && !event.repeat) {
        Close();
        return {kMenuClosed, kMenuOpened};
    }

    // The rows are rebuilt so the selection is checked against the same rows Draw shows; selected
    // refers into selected_, so a change stays with this page.
    const std::vector<GameMenuItem> rows = BuildItems(settings, context);
    const auto count = static_cast<std::uint32_t>(rows.size());
    std::uint32_t& selected = selected_[static_cast<std::size_t>(page_)];
    if ((event.key == kUiKeyUp || event.key == kUiKeyDown) && event.down) {
        StopRepeat();
        if (count == 0) return {};
        // Wraps at both ends: Up on row 0 goes to the last row, and Down on the last row goes to
        // 0. Auto-repeated presses move too, since event.repeat is not tested here.
        selected = event.key == kUiKeyUp ? (selected + count - 1) % count : (selected + count + 1) % count;
        return {kMenuNothing, kMenuMoved};
    }
    if (selected >= count) return {};
    const GameMenuItem& row = rows[selected];

    if (event.key == kUiKeyLeft || event.key == kUiKeyRight) {
        const int direction = event.key == kUiKeyLeft ? -1 : 1;
        bool& held = held_[event.key == kUiKeyLeft ? 0 : 1];
        // Releases are handled before the enabled test, so a held flag is always cleared. If the
        // released key was driving the repeat, the other key takes over while it is still held
        // (right before left) after a fresh 450 ms delay; otherwise repeating stops.
        if (!event.down) {
            held = false;
            if (repeat_direction_ == direction) {
                repeat_direction_ = held_[1] ? 1 : held_[0] ? -1 : 0;
                next_repeat_ = timeMs + kRepeatDelayMs;
            }
            return {};
        }
        if (!row.enabled) return {};
        if (row.kind == GameMenuItem::kSlider || row.kind == GameMenuItem::kFineSlider) {
            // Sliders ignore the platform's auto-repeat and a second press of a key already held;
            // their repeat comes from next_repeat_ instead. The first step happens now and the
            // next after kRepeatDelayMs.
            if (event.repeat || held) return {};
            held = true;
            repeat_direction_ = direction;
            next_repeat_ = timeMs + kRepeatDelayMs;
            return StepSlider(settings, direction) ? GameMenuResult{kMenuSettingChanged, kMenuMoved} : GameMenuResult{};
        }
        return StepOption(settings, context, direction, event.repeat) ? GameMenuResult{kMenuSettingChanged, kMenuMoved}
                                                                      : GameMenuResult{};
    }
    if (event.key == kUiKeyEnter && event.down && !event.repeat) {
        if (!row.enabled) return {kMenuNothing, kMenuRefused};
        return Enter(row);
    }
    return {};
}

GameMenuResult GameMenu::Enter(const GameMenuItem& row) {
    // Enter works on the stored index, so option rows are told apart by position. Rows 5 to 8 are
    // the plain rows OptionsRows adds after its five setting rows, and row 11 of the display page
    // is its plain row before the improved-models row.
    const std::uint32_t selected = selected_[static_cast<std::size_t>(page_)];
    const auto openPage = [this](std::int32_t page) {
        page_ = page;
        StopRepeat();
        return GameMenuResult{kMenuNothing, kMenuSubmenu};
    };
    const auto command = [this](std::int32_t action) {
        Close();
        return GameMenuResult{action, kMenuSubmenu};
    };
    switch (page_) {
        case kMainPage:
            // Only the options row has command kMenuNothing; every other main-page row closes the
            // menu and hands its command to the frame.
            return row.command == kMenuNothing ? openPage(kOptionsPage) : command(row.command);
        case kOptionsPage:
            if (selected == 5) return openPage(kDisplayPage);
            if (selected == 6) return openPage(kControlsPage);
            if (selected == 7) return openPage(kAudioPage);
            if (selected == 8) return command(kMenuSwitchTeam);
            break;
        case kDisplayPage:
            if (selected == 11) return openPage(kGraphicsPage);
            break;
        default:
            break;
    }
    return {kMenuNothing, kMenuRefused};
}

// Disabled bars are drawn at shade 0.35, and a bitmap with no levels counts as 0 x 0. The fill is
// centred in the bar and cut at fraction of its width: a fill 100 pixels wide at 0.37 ends at fx +
// 37. The notch is centred on that x and on the bar's middle.
void DrawMenuSlider(Canvas& canvas, UiResources& resources, std::int32_t x, std::int32_t y, float fraction,
                    bool highlighted, bool enabled) {
    const float shade = enabled ? 1.0f : 0.35f;
    const assets::Bitmap& bar = resources.GetBitmap("menubar");
    const assets::Bitmap& fill = resources.GetBitmap(highlighted ? "bluebar_hi" : "bluebar_lo");
    const assets::Bitmap& notch = resources.GetBitmap(highlighted ? "barnotch_hi" : "barnotch_lo");
    const auto size = [](const assets::Bitmap& bitmap) {
        return bitmap.levels.empty() ? Point{0, 0}
                                     : Point{static_cast<std::int32_t>(bitmap.levels[0].width),
                                             static_cast<std::int32_t>(bitmap.levels[0].height)};
    };
    const Point barSize = size(bar);
    const Point fillSize = size(fill);
    const Point notchSize = size(notch);
    canvas.DrawBitmap(bar, x, y, 0, shade, kBitmapKeyFirstPixel);
    const std::int32_t fx = x + (barSize.x - fillSize.x) / 2;
    const std::int32_t fy = y + (barSize.y - fillSize.y) / 2;
    const std::int32_t end = fx + static_cast<std::int32_t>(static_cast<float>(fillSize.x) * fraction);
    {
        // The ClipScope object ends with this block, so only the fill is drawn under this clip;
        // the rectangle's third and fourth values are the right and bottom edges.
        const ClipScope clip(canvas, Rect{fx, fy, end, fy + fillSize.y});
        canvas.DrawBitmap(fill, fx, fy, 0, shade, kBitmapKeyFirstPixel);
    }
    canvas.DrawBitmap(notch, end - notchSize.x / 2, y + barSize.y / 2 - notchSize.y / 2, 0, shade,
                      kBitmapKeyFirstPixel);
}

void GameMenu::Draw(Canvas& canvas, UiResources& resources, const ClientSettings& settings,
                    const GameMenuContext& context, bool darken) const {
    if (!open_) return;
    if (darken) canvas.ShadeRect(Rect{0, 0, 639, 479}, 0.2f);
    const std::vector<GameMenuItem> rows = BuildItems(settings, context);
    const CellSize cell = resources.FontCellSize(kOptionsFont);
    const auto n = static_cast<std::int32_t>(rows.size());
    // The first row's y is the smaller of two placements: one puts the last row's bottom at 466,
    // the other centres the rows and lowers them by 40. Example with cells 16 high: 9 rows give
    // min(218, 172) = 172, while the display page's 14 rows give min(73, 109) = 73.
    const std::int32_t top =
        std::min(466 - (cell.height + 13) * (n - 1) - cell.height, (489 - (cell.height + 9) * n) / 2 + 40);
    const assets::Bitmap& arrowHi = resources.GetBitmap("arrow_hi");
    const std::int32_t arrowWidth = arrowHi.levels.empty() ? 0 : static_cast<std::int32_t>(arrowHi.levels[0].width);
    std::size_t longest = 0;
    for (const GameMenuItem& row : rows) longest = std::max(longest, row.label.size());
    // Values share one column per page, right of the longest label, counted as that many font
    // cells plus the arrow's width and 62 pixels.
    const std::int32_t valueX = cell.width * static_cast<std::int32_t>(longest) + arrowWidth + 62;
    const std::uint8_t greyed = RampColor(1, 0.35);
    const std::uint32_t selected = selected_[static_cast<std::size_t>(page_)];

    for (std::int32_t i = 0; i < n; ++i) {
        const GameMenuItem& row = rows[static_cast<std::size_t>(i)];
        const std::int32_t y = top + i * (cell.height + 13);
        const bool isSelected = static_cast<std::uint32_t>(i) == selected;
        if (isSelected) {
            const assets::Bitmap& arrow = row.enabled ? arrowHi : resources.GetBitmap("arrow_lo");
            const std::int32_t width = arrow.levels.empty() ? 0 : static_cast<std::int32_t>(arrow.levels[0].width);
            canvas.DrawBitmap(arrow, 38 - width, y - 6, 0, 1.0f, kBitmapKeyFirstPixel);
        }
        // Each label is first drawn in colour 0, offset by (3, 2), and then drawn again over it at
        // (54, y + 4).
        canvas.DrawText(resources, kOptionsFont, 57, y + 6, row.label, 0);
        if (row.enabled) {
            canvas.DrawTextShaded(resources, kOptionsFont, 54, y + 4, row.label, isSelected ? 2.0f : 0.75f);
        } else {
            canvas.DrawText(resources, kOptionsFont, 54, y + 4, row.label, greyed);
        }
        if (row.kind == GameMenuItem::kValue) {
            if (row.enabled) {
                canvas.DrawTextShaded(resources, kOptionsFont, valueX, y + 4, row.value, isSelected ? 1.0f : 0.7f);
            } else {
                canvas.DrawText(resources, kOptionsFont, valueX, y + 4, row.value, greyed);
            }
        } else if (row.kind == GameMenuItem::kSlider || row.kind == GameMenuItem::kFineSlider) {
            DrawMenuSlider(canvas, resources, valueX, y + 4, row.fraction, isSelected && row.enabled, row.enabled);
        }
    }
}

}  // namespace quarrix::client::ui
