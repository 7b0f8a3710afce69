/*
 * Builds the load-out overlay's read model from the session and runs the overlay from it. Apply
 * stores each new snapshot in current_ and decides from it whether the overlay is open and where
 * the cursor sits. HandleInput and RepeatHeldKeys turn the four navigation keys into cursor moves
 * or queued LoadoutRequests, which TakeRequests hands out. Draw paints the slot list, the load bar
 * and the totals. Apply has to run before input and drawing in a frame, because validity, AtOwnPad
 * and the slot values all read current_. Cursor moves and requests happen only while the pad's
 * team equals the own team.
 */
#include "ui/load_select.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "net/protocol/settings_readings.h"
#include "session/game_session.h"
#include "ui/canvas.h"
#include "ui/protected_format.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;

// Indexed by slot number. An empty prefix marks a slot that IsValid never accepts, so only slots 5
// to 11 can ever hold the cursor or be drawn as a pad picture.
constexpr std::array<std::string_view, kLoadSlotCount> kSlotPrefixes{
    "", "", "", "", "", "piercer", "thumper", "caltrop", "missile", "mine", "flare", "maser", ""};
// Parallel to kSlotPrefixes with the same indices. The label is what the player reads beside the
// picture and need not match the prefix, as slot 8 shows.
constexpr std::array<std::string_view, kLoadSlotCount> kSlotLabels{
    "", "", "", "", "", "Piercer", "Thumper", "Caltrop", "Hunter", "Mine", "Flare", "Maser", ""};
// The navigation keys in the order of their held records.
constexpr std::array<UiKey, 4> kNavigationKeys{kUiKeyLeft, kUiKeyUp, kUiKeyRight, kUiKeyDown};
constexpr std::int32_t kRefuelPadKind = 26;
// Y of every load bar segment, four pixels below the bar back that Draw places at 291.
constexpr std::int32_t kBarTop = 295;

// Clamps an unsigned count to the int32 maximum so that it never turns negative. For example,
// 0x80000000 becomes 2147483647.
std::int32_t Quantity(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
}

// Uses the size of the first level. A bitmap with no levels gives (0, 0), so centring and clipping
// then work with zero width.
Point PictureSize(const assets::Bitmap& picture) {
    if (picture.levels.empty()) return {};
    return {static_cast<std::int32_t>(picture.levels[0].width), static_cast<std::int32_t>(picture.levels[0].height)};
}

}  // namespace

// The range check makes -1 (the "no slot" value used throughout) and 13 or more give an empty view
// instead of indexing out of bounds.
std::string_view LoadSlotPrefix(std::int32_t slot) {
    return slot >= 0 && slot < static_cast<std::int32_t>(kLoadSlotCount) ? kSlotPrefixes[static_cast<std::size_t>(slot)]
                                                                         : std::string_view{};
}

std::string_view LoadSlotLabel(std::int32_t slot) {
    return slot >= 0 && slot < static_cast<std::int32_t>(kLoadSlotCount) ? kSlotLabels[static_cast<std::size_t>(slot)]
                                                                         : std::string_view{};
}

// Example: baseMu 50 and loaded 0 gives "  50 Mu". The first digit is at index 2, so index 1
// becomes '+', giving " +50 Mu".
std::string LoadBaseMuText(std::int32_t baseMu, std::int32_t loaded) {
    char base[24];
    std::snprintf(base, sizeof base, "%4d Mu", baseMu);
    std::string text = base;
    // Limiting this to 0..999 keeps a padding space before the digits for "%4d". The digits > 0
    // check is a second guard.
    if (loaded == 0 && baseMu >= 0 && baseMu < 1000) {
        const std::size_t digits = text.find_first_of("0123456789");
        if (digits != std::string::npos && digits > 0) text[digits - 1] = '+';
    }
    return text;
}

// Returns only the docking fields when there are no settings or the own vehicle is missing or of a
// kind other than 0, 1 or 3. In that case atFuelPad stays false, and Apply closes the overlay.
LoadSelectSnapshot BuildLoadSelectSnapshot(const GameSession& session) {
    LoadSelectSnapshot out;
    out.docked = session.Dock().docked;
    out.dockTarget = session.Dock().support_id;
    out.ownVehicle = session.OwnVehicleId();
    out.ownTeam = session.OwnTeam();
    const Entity* own = session.World().Find(out.ownVehicle);
    const Entity* target = session.World().Find(out.dockTarget);
    const auto& settings = session.ConnectionOf().GetDecoder().Settings();
    if (!settings || own == nullptr || (own->unit_kind != 0 && own->unit_kind != 1 && own->unit_kind != 3)) return out;
    // Kind 1 reads the settings as class 1, while kinds 0 and 3 share class 0. Capacity and every
    // slot's values come from this class.
    const std::uint32_t vehicleClass = own->unit_kind == 1 ? 1 : 0;
    out.capacity = protocol::LoadCapacity(*settings, vehicleClass);
    // offered is read from the pad only when the dock target is a refuel pad. Otherwise it stays 0
    // and every slot draws as "dark".
    if (target != nullptr && target->unit_kind == kRefuelPadKind) {
        out.atFuelPad = true;
        out.padTeam = target->team;
    }
    // The three fuel entries belong to slots 5, 6 and 8, in that order.
    const std::array<float, 3>& fuel = session.MissileFuelPercent();
    for (std::uint32_t s = 0; s < kLoadSlotCount; ++s) {
        LoadSelectSlot& slot = out.slots[s];
        const protocol::LoadoutSlotSettings values = protocol::ReadLoadoutSlot(*settings, vehicleClass, s);
        // A bomber carries only the piercer, the thumper and the hunter.
        slot.available = values.loadable && (own->unit_kind != 3 || s == 5 || s == 6 || s == 8);
        slot.baseMu = values.base_mu;
        slot.unitMu = values.unit_mu;
        slot.loaded = Quantity(own->quantities[s]);
        if (out.atFuelPad) slot.offered = Quantity(target->quantities[s]);
        slot.fuel = s == 5 ? fuel[0] : s == 6 ? fuel[1] : s == 8 ? fuel[2] : 0.0f;
        // Each loaded slot adds its base cost once plus its unit cost per item. For example, 3
        // items at unitMu 20 with baseMu 50 add 110. int64 keeps the sum from overflowing.
        if (slot.available && slot.loaded > 0) {
            out.load += static_cast<std::int64_t>(slot.loaded) * slot.unitMu + slot.baseMu;
        }
    }
    // The global enable flag is applied only after the load was summed. A globally disabled slot
    // therefore still counts towards load, but it can no longer be selected.
    for (std::uint32_t s = 0; s < kLoadSlotCount; ++s) {
        out.slots[s].available = out.slots[s].available && protocol::IsSlotGloballyEnabled(*settings, s);
    }
    return out;
}

// An empty prefix also rejects out-of-range numbers, and the && keeps slots from ever being
// indexed with them.
bool LoadSelect::IsValid(std::int32_t slot) const {
    return !LoadSlotPrefix(slot).empty() && current_.slots[static_cast<std::size_t>(slot)].available;
}

// Team 0 never counts, so a player without a team can see the overlay but never steer it.
bool LoadSelect::AtOwnPad() const {
    return current_.ownTeam > 0 && current_.ownTeam == current_.padTeam;
}

// Walks from `from` inclusive in steps of direction and returns the first valid slot, or -1 once
// it leaves 0..12. A start of -1 or 13 returns -1 at once.
std::int32_t LoadSelect::NextValid(std::int32_t from, int direction) const {
    for (std::int32_t s = from; s >= 0 && s < static_cast<std::int32_t>(kLoadSlotCount); s += direction) {
        if (IsValid(s)) return s;
    }
    return -1;
}

// Besides releasing every held key, this drops requests that were queued but not yet taken.
void LoadSelect::ResetKeys() {
    keys_ = {};
    requests_.clear();
}

// Both comparisons use the previous current_, so they must stay before the assignment. A changed
// vehicle or undocking forgets the cursor, and a changed dock target or vehicle drops held keys
// and queued requests.
void LoadSelect::Apply(const LoadSelectSnapshot& snapshot, bool suppress) {
    if (!snapshot.docked || snapshot.ownVehicle == 0 || snapshot.ownVehicle != current_.ownVehicle) cursor_ = -1;
    if (snapshot.dockTarget != current_.dockTarget || snapshot.ownVehicle != current_.ownVehicle) ResetKeys();
    current_ = snapshot;
    if (!current_.docked || !current_.atFuelPad || current_.ownVehicle == 0 || suppress) {
        open_ = false;
        ResetKeys();
        return;
    }
    open_ = true;
    // At the own pad the cursor is kept while still valid, else it moves to the first valid slot,
    // or -1 if there is none. At another team's pad the overlay only shows a message, so keys are
    // dropped.
    if (AtOwnPad()) {
        if (cursor_ < 0 || !IsValid(cursor_)) cursor_ = NextValid(0, 1);
    } else {
        ResetKeys();
    }
}

// Focus loss clears the keys so that none stays held across it. A release always clears its record
// and is taken while open. A press at another team's pad, a repeat or an already held key is
// swallowed without a step, since repeating is done by RepeatHeldKeys.
bool LoadSelect::HandleInput(const UiInput& event, bool shift, std::uint64_t timeMs) {
    if (event.kind == kUiFocus) {
        if (!event.focused) ResetKeys();
        return false;
    }
    if (event.kind != kUiKey) return false;
    const auto found = std::find(kNavigationKeys.begin(), kNavigationKeys.end(), event.key);
    if (found == kNavigationKeys.end()) return false;
    // The key's position in kNavigationKeys selects its keys_ record, and RepeatHeldKeys maps
    // records back through the same array.
    HeldKey& key = keys_[static_cast<std::size_t>(found - kNavigationKeys.begin())];
    if (!event.down) {
        key.held = false;
        return open_;
    }
    if (!open_) return false;
    if (!AtOwnPad() || event.repeat || key.held) return true;
    key.held = true;
    key.pressedAt = timeMs;
    Step(event.key, shift);
    return true;
}

// Up moves to the nearest valid lower slot and Down to the nearest valid higher one, and from -1
// Down searches from slot 0. Left and Right queue a request for the cursor slot of -1/+1, or
// -9999/+9999 with shift.
void LoadSelect::Step(UiKey key, bool shift) {
    switch (key) {
        case kUiKeyUp:
            if (cursor_ > 0) {
                const std::int32_t below = NextValid(cursor_ - 1, -1);
                if (below >= 0) cursor_ = below;
            }
            break;
        case kUiKeyDown: {
            const std::int32_t above = NextValid(cursor_ + 1, 1);
            if (above >= 0) cursor_ = above;
            break;
        }
        case kUiKeyLeft:
        case kUiKeyRight:
            if (cursor_ != -1) {
                const std::int32_t amount = shift ? 9999 : 1;
                requests_.push_back({cursor_, key == kUiKeyLeft ? -amount : amount});
            }
            break;
        default:
            break;
    }
}

// Meant to run every frame. Once a key has been held for kRepeatDelayMs it steps on every call: a
// key pressed at 1000 steps at each call with timeMs of 1450 or more.
void LoadSelect::RepeatHeldKeys(bool shift, std::uint64_t timeMs) {
    if (!open_ || !AtOwnPad()) {
        ResetKeys();
        return;
    }
    for (std::size_t i = 0; i < kNavigationKeys.size(); ++i) {
        const HeldKey& key = keys_[i];
        if (key.held && timeMs >= key.pressedAt + kRepeatDelayMs) Step(kNavigationKeys[i], shift);
    }
}

// A moved-from vector has valid but unspecified contents, and the clear makes the queue certainly
// empty.
std::vector<LoadoutRequest> LoadSelect::TakeRequests() {
    std::vector<LoadoutRequest> taken = std::move(requests_);
    requests_.clear();
    return taken;
}

// Puts the cursor in the middle with up to two valid slots on each side. With slots 5..11 valid
// and the cursor at 5, the result is {-1, -1, 5, 6, 7}.
std::array<std::int32_t, 5> LoadSelect::VisibleSlots() const {
    std::array<std::int32_t, 5> visible{-1, -1, -1, -1, -1};
    if (cursor_ < 0 || !IsValid(cursor_)) return visible;
    visible[2] = cursor_;
    visible[1] = NextValid(cursor_ - 1, -1);
    if (visible[1] >= 0) visible[0] = NextValid(visible[1] - 1, -1);
    visible[3] = NextValid(cursor_ + 1, 1);
    if (visible[3] >= 0) visible[4] = NextValid(visible[3] + 1, 1);
    return visible;
}

// Centres on x = 320 by counting every character as one font cell. With 8-pixel cells and 10
// characters, x = 280.
void LoadSelect::DrawCentredText(Canvas& canvas, UiResources& resources, std::int32_t y, std::string_view text) const {
    const CellSize cell = resources.FontCellSize(kOptionsFont);
    const auto x = static_cast<std::int32_t>(
        std::trunc(320.0 - static_cast<double>(cell.width) * static_cast<double>(text.size()) * 0.5));
    canvas.DrawTextShaded(resources, kOptionsFont, x, y, text, 1.0f);
}

// Draws the bar picture from barX, clipped to a width of amount / capacity of the picture's width,
// and then moves barX to the clip's end so the next segment follows on. With capacity 1000, a
// 200-pixel picture and amount 250, the segment is 50 pixels wide. The caller must ensure capacity
// >= 1.
void LoadSelect::DrawBarSegment(Canvas& canvas, UiResources& resources, std::string_view name, std::int64_t amount,
                                std::int32_t& barX) const {
    const assets::Bitmap& picture = resources.GetBitmap(name);
    const Point size = PictureSize(picture);
    const std::int32_t x0 = barX;
    const double end = static_cast<double>(amount) / static_cast<double>(current_.capacity) * size.x + x0;
    // The clamp keeps the cast to int32 defined for huge or negative ratios.
    const auto x1 = static_cast<std::int32_t>(std::clamp(std::trunc(end), -1e9, 1e9));
    {
        const ClipScope clip(canvas, Rect{x0, kBarTop, x1, kBarTop + size.y});
        canvas.DrawBitmap(picture, x0, kBarTop, 0, 1.0f, kBitmapKeyZero);
    }
    barX = x1;
}

// An empty place (-1) or a slot without a prefix still advances y by 32, so the list keeps five
// rows. Otherwise y advances by the picture's height.
void LoadSelect::DrawSlot(Canvas& canvas, UiResources& resources, std::int32_t s, std::int32_t& y) const {
    const std::string_view prefix = LoadSlotPrefix(s);
    if (s < 0 || prefix.empty()) {
        y += 32;
        return;
    }
    const LoadSelectSlot& slot = current_.slots[static_cast<std::size_t>(s)];
    const bool isCursor = s == cursor_;
    const float shade = isCursor ? 1.4f : 0.7f;
    // The cursor slot always draws as "selected". Any other slot draws as "dark" when the pad
    // holds none of it.
    const char* state = isCursor ? "selected" : slot.offered <= 0 ? "dark" : "normal";
    // Team 2 uses the blue pictures, and every other team uses the red ones.
    const std::string name = std::string(prefix) + (current_.ownTeam == 2 ? "_blue_pad_" : "_red_pad_") + state;
    const assets::Bitmap& picture = resources.GetBitmap(name);
    const Point size = PictureSize(picture);
    const CellSize cell = resources.FontCellSize(kOptionsFont);
    const auto px = static_cast<std::int32_t>(std::trunc(216.0 - size.x * 0.5));
    canvas.DrawBitmap(picture, px, y, 0, 1.0f, kBitmapKeyZero);
    const auto ty = y + static_cast<std::int32_t>(std::trunc((size.y - cell.height + 2) / 2.0));

    std::string label(LoadSlotLabel(s));
    // Padding the label to 10 characters makes it fill the 10 cells reserved to the left of the
    // picture.
    label.resize(std::max<std::size_t>(label.size(), 10), ' ');
    canvas.DrawTextShaded(resources, kOptionsFont, px - 10 * cell.width, ty, label, shade);
    // Only the fuel-using slots 5, 6 and 8 get a fuel line under their label.
    if (s == 5 || s == 6 || s == 8) {
        canvas.DrawText(resources, kSmallFont, px - 10 * cell.width, ty + cell.height,
                        FormatProtectedText<32>(331, static_cast<double>(slot.fuel)), RampColor(17, shade));
    }
    if (slot.offered > 0) {
        const std::string offer = FormatProtectedText<32>(332, slot.offered, slot.unitMu);
        const std::string baseText = LoadBaseMuText(slot.baseMu, slot.loaded);
        const std::int32_t ox = px + size.x + 10;
        canvas.DrawTextShaded(resources, kOptionsFont, ox, ty, offer, shade);
        canvas.DrawTextShaded(resources, kOptionsFont, ox + cell.width * (static_cast<std::int32_t>(offer.size()) + 1),
                              ty, baseText, slot.loaded != 0 ? 0.2f : shade);
    }
    y += size.y;
}

// There are two layouts. At another team's pad it draws a darkened box with two message lines and
// nothing else. At the own pad it draws the title, the five slots from y = 86, the load bar and
// the totals.
void LoadSelect::Draw(Canvas& canvas, UiResources& resources) const {
    if (!open_) return;
    const CellSize cell = resources.FontCellSize(kOptionsFont);
    const std::string colour = current_.ownTeam == 2 ? "blue" : "red";
    const auto centredX = [](const assets::Bitmap& picture) {
        return static_cast<std::int32_t>(std::trunc(320.0 - PictureSize(picture).x * 0.5));
    };
    if (!AtOwnPad()) {
        const std::int32_t half = cell.height / 2;
        canvas.FillRectWithMask(Rect{80, 24 - half, 560, 3 * cell.height - half + 24}, 0, 199);
        DrawCentredText(canvas, resources, 24,
                        ProtectedTextString(current_.padTeam != 0 ? 334 : 333) + ProtectedTextString(335));
        DrawCentredText(canvas, resources, 24 + cell.height, ProtectedTextString(336));
        return;
    }
    DrawCentredText(canvas, resources, 33, ProtectedTextString(335));
    const assets::Bitmap& title = resources.GetBitmap("load_select");
    canvas.DrawBitmap(title, centredX(title), 56, 0, 1.0f, kBitmapKeyZero);
    DrawCentredText(canvas, resources, 268, ProtectedTextString(337));
    const assets::Bitmap& back = resources.GetBitmap(colour + "_bar_back");
    canvas.DrawBitmap(back, centredX(back), 291, 0, 1.0f, kBitmapKeyZero);
    std::int32_t y = 86;
    for (const std::int32_t s : VisibleSlots()) DrawSlot(canvas, resources, s, y);

    // After the current load, the bar previews the next unit of the cursor slot when at least one
    // more fits. That preview is a yellow base segment if nothing is loaded yet, then a green unit
    // segment. Example: capacity 1000, load 800, base 50, unit 40 and nothing loaded gives (1000 -
    // 800 - 50) / 40 = 3, so the preview is shown.
    if (current_.capacity >= 1) {
        const std::string bar = colour + "_bar";
        std::int32_t barX = centredX(resources.GetBitmap(bar));
        DrawBarSegment(canvas, resources, bar, current_.load, barX);
        if (cursor_ >= 0 && IsValid(cursor_)) {
            const LoadSelectSlot& slot = current_.slots[static_cast<std::size_t>(cursor_)];
            // unitMu >= 1 guards the division, and the capacity check keeps the difference from
            // going negative before it is divided.
            if (current_.capacity >= current_.load && slot.unitMu >= 1) {
                const std::int64_t extra = slot.loaded != 0 ? 0 : slot.baseMu;
                const std::int64_t fits =
                    std::clamp<std::int64_t>((current_.capacity - current_.load - extra) / slot.unitMu, 0, 0x7FFFFFFF);
                if (fits > 0) {
                    if (slot.loaded == 0) DrawBarSegment(canvas, resources, "yellow_bar", slot.baseMu, barX);
                    DrawBarSegment(canvas, resources, "green_bar", slot.unitMu, barX);
                }
            }
        }
    }
    DrawCentredText(canvas, resources, 325,
                    FormatProtectedText<64>(338, static_cast<long long>(current_.load), current_.capacity));
}

}  // namespace quarrix::client::ui
