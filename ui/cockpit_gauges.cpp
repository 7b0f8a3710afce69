/*
 * Draws the cockpit's status line, cargo panel, weapon column and top gauges from a HudSnapshot
 * onto a Canvas, with pictures and font 1 taken from UiResources at fixed 640 x 480 positions.
 * DrawWeaponIcons stacks its rows through DrawIconRow, which moves a shared rowY down by each
 * picture's height, so a row's place depends on the rows drawn before it. BarFraction turns every
 * snapshot fraction into 0..1 before it sets a bar's length. Shadows are made by drawing index 0
 * one pixel right and down first and the coloured text over it.
 */
#include "ui/cockpit_gauges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "data/bitmap.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

constexpr std::uint8_t kStatusText = 222;
constexpr std::int32_t kStatusY = 466;
constexpr std::int32_t kGlyphWidth = 6;  // font 1's advance, as the layout counts it
constexpr std::int32_t kGaugeLength = 217;

// A bitmap without levels counts as 0 wide and 0 high, so layout arithmetic on it still gives a
// place instead of reading an empty vector.
std::int32_t Width(const assets::Bitmap& bitmap) {
    return bitmap.levels.empty() ? 0 : static_cast<std::int32_t>(bitmap.levels[0].width);
}

std::int32_t Height(const assets::Bitmap& bitmap) {
    return bitmap.levels.empty() ? 0 : static_cast<std::int32_t>(bitmap.levels[0].height);
}

void DrawPicture(Canvas& canvas, UiResources& resources, std::string_view name, std::int32_t x, std::int32_t y,
                 BitmapDrawMode mode = kBitmapKeyZero) {
    canvas.DrawBitmap(resources.GetBitmap(name), x, y, 0, 1.0f, mode);
}

// One entry of the weapon column: which snapshot quantity gives its count, and the stem of its
// picture names.
struct Weapon {
    std::size_t quantity;  // index into the snapshot's quantities
    const char* name;
};

// The weapon column's order; a weapon's key label is its place here plus 2.
constexpr std::array<Weapon, 7> kWeapons{{
    {5, "piercer"},
    {6, "thumper"},
    {8, "missile"},
    {7, "caltrop"},
    {9, "mine"},
    {10, "flare"},
    {11, "maser"},
}};

}  // namespace

// NaN fails every comparison, so it is sent to 0 before clamping; 1.7 becomes 1 and -0.2 becomes
// 0.
float BarFraction(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// The minutes are capped at 99 and the seconds stay modulo 60: 125000 ms gives "02:05" and 6000000
// ms gives "99:00". The 16-byte buffer is larger than the five characters the format can produce.
std::string CountdownText(std::uint32_t countdownMs) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u", std::min(countdownMs / 60000u, 99u), countdownMs / 1000u % 60u);
    return text;
}

// The dim bar covers barX..barX+217 and the bright part grows from barX by the fraction of 217: a
// value of 0.5 makes n 108. When n is 0, nothing bright is drawn.
void DrawGauge(Canvas& canvas, UiResources& resources, std::string_view iconName, std::int32_t iconX, std::int32_t barX,
               float value, int ramp) {
    DrawPicture(canvas, resources, iconName, iconX, 1);
    canvas.FillRect({barX, 4, barX + kGaugeLength, 6}, RampColor(ramp, 0.5));
    const auto n = static_cast<std::int32_t>(BarFraction(value) * kGaugeLength);
    if (n != 0) canvas.FillRect({barX, 4, barX + n, 6}, RampColor(ramp, 1.0));
}

// The ping bar's picture is drawn through a clip whose width is the ping capped at 1000 ms and
// scaled to 145 pixels, so 500 ms shows 72 pixels of it over a dim background that spans the full
// width.
void DrawStatusLine(Canvas& canvas, UiResources& resources, const HudSnapshot& s) {
    canvas.DrawText(resources, kSmallFont, 115, kStatusY, "Kills", kStatusText);
    canvas.DrawText(resources, kSmallFont, 164, kStatusY, std::to_string(s.kills), kStatusText);
    canvas.DrawText(resources, kSmallFont, 196, kStatusY, s.pushPhase != 0 ? "Push" : "Glimpse", kStatusText);
    canvas.DrawText(resources, kSmallFont, 250, kStatusY, CountdownText(s.countdownMs), kStatusText);

    canvas.FillRect({305, 467, 450, 470}, RampColor(1, 0.25));
    {
        const ClipScope clip(canvas,
                             {305, 467, 305 + static_cast<std::int32_t>(std::min(s.pingMs, 1000u) * 145 / 1000), 470});
        DrawPicture(canvas, resources, "pingbar", 305, 467, kBitmapOpaque);
    }
    // The ping text is right-aligned at x 488 by counting kGlyphWidth per character: "45ms" starts
    // at 488 - 24 = 464.
    const std::string ping = std::to_string(s.pingMs) + "ms";
    canvas.DrawText(resources, kSmallFont, 488 - kGlyphWidth * static_cast<std::int32_t>(ping.size()), kStatusY, ping,
                    kStatusText);
    canvas.DrawText(resources, kSmallFont, 508, 465, s.gridCell, kStatusText);
}

void DrawCargoPanel(Canvas& canvas, UiResources& resources, const HudSnapshot& s) {
    // An empty cargo name means nothing is carried, and the whole panel is skipped.
    if (s.cargoName.empty()) return;
    const std::uint8_t c = RampColor(17, 1.0);
    canvas.DrawText(resources, kSmallFont, 86, 23, "Carrying:", 0);
    canvas.DrawText(resources, kSmallFont, 85, 22, "Carrying:", c);
    // The name is centred near x 112 by moving it 3 pixels left per character (half of a 6-pixel
    // advance): 8 characters start at x 88.
    canvas.DrawTextWithShadow(resources, 112 - 3 * static_cast<std::int32_t>(s.cargoName.size()), 83, s.cargoName, c);
    // Negative statuses draw no icon; 0 and 1 pick the good and iffy icons, and any other value
    // picks the bad one.
    if (s.cargoStatus >= 0) {
        const char* icon = s.cargoStatus == 0   ? "icon_cargo_deploy_good"
                           : s.cargoStatus == 1 ? "icon_cargo_deploy_iffy"
                                                : "icon_cargo_deploy_bad";
        DrawPicture(canvas, resources, icon, 134, 47);
    }
    // Advice lines stack 10 pixels apart from y 48, each with its own shadow.
    std::int32_t y = 48;
    for (const std::string& line : s.cargoLines) {
        canvas.DrawTextWithShadow(resources, 174, y, line, c);
        y += 10;
    }
}

Point DrawIconRow(Canvas& canvas, UiResources& resources, std::string_view bitmapName, std::int32_t count,
                  std::int32_t keyLabel, std::int32_t& rowY) {
    const assets::Bitmap& bitmap = resources.GetBitmap(bitmapName);
    const std::int32_t bw = Width(bitmap);
    const std::int32_t bh = Height(bitmap);
    // The text is moved down by (bh - 8) / 2, which places it in the middle of an 8-pixel line
    // against the picture: a 16-pixel picture puts it 4 below rowY. The count sits left of x 593 -
    // bw, so a wider picture moves it further left.
    const std::int32_t m = (bh - 8) / 2;
    const std::uint8_t color = RampColor(6, 1.0);
    if (count >= 0) canvas.DrawTextWithShadow(resources, 593 - bw, rowY + m, std::to_string(count), color);
    canvas.DrawBitmap(bitmap, 615 - bw, rowY, 0, 1.0f, kBitmapKeyZero);
    canvas.DrawTextWithShadow(resources, 619, rowY + m, std::to_string(keyLabel), color);
    const Point at{615 - bw, rowY};
    rowY += bh;
    return at;
}

void DrawWeaponIcons(Canvas& canvas, UiResources& resources, const HudSnapshot& s) {
    std::int32_t y = 16;
    const bool blue = s.team == 2;
    // Kinds 0 and 3 show the pulse cannon and kind 1 the repair beam; these rows have no count
    // (-1) and always take key label 1.
    if (s.unitKind == 0 || s.unitKind == 3) {
        const Point at = DrawIconRow(canvas, resources, "pulse_cannon_icon_charged", -1, 1, y);
        canvas.FillRect({at.x - 16, at.y + 8, at.x + 4, at.y + 9}, RampColor(19, 0.25));
        const float charge = s.pulseCharge;
        // Below the threshold the bar uses ramp 15 at 0.4; otherwise it uses ramp 19 at 0.38. Any
        // charge of 0.9 or more is drawn at full brightness, whichever ramp applies.
        const bool low = s.pulseThreshold > charge;
        const std::uint8_t color = RampColor(low ? 15 : 19, charge >= 0.9f ? 1.0 : low ? 0.4 : 0.38);
        // The charge bar is 20 pixels long and grows leftward from at.x + 4. A charge of 0.5 fills
        // at.x - 6..at.x + 4.
        const auto n = static_cast<std::int32_t>(BarFraction(charge) * 20.0f);
        if (n != 0) canvas.FillRect({at.x - n + 4, at.y + 8, at.x + 4, at.y + 9}, color);
    } else if (s.unitKind == 1) {
        const Point at = DrawIconRow(canvas, resources, blue ? "repair_icon_blue" : "repair_icon_red", -1, 1, y);
        canvas.FillRect({at.x - 34, at.y + 4, at.x - 4, at.y + 5}, RampColor(19, 0.25));
        // The repair bar is 30 pixels long and grows leftward from at.x - 4, so a full charge
        // reaches at.x - 34.
        const auto n = static_cast<std::int32_t>(BarFraction(s.repairCharge) * 30.0f);
        if (n != 0) canvas.FillRect({at.x - n - 4, at.y + 4, at.x - 4, at.y + 5}, RampColor(19, 1.0));
    }
    for (std::size_t i = 0; i < kWeapons.size(); ++i) {
        const Weapon& weapon = kWeapons[i];
        const std::int32_t quantity = s.quantities[weapon.quantity];
        // Weapons with no stock are skipped, so the later rows close up. Their key label still
        // comes from the table position i + 2, which leaves gaps in the numbering and not in the
        // layout.
        if (quantity < 1) continue;
        // The selection is compared with the quantity index, not the column position, so "missile"
        // is selected when selectedWeapon is 8. The picture name is built as, for example,
        // "missile_red_tank_selected".
        const bool selected = s.selectedWeapon == static_cast<std::int32_t>(weapon.quantity);
        const std::string name =
            std::string(weapon.name) + (blue ? "_blue_tank_" : "_red_tank_") + (selected ? "selected" : "normal");
        DrawIconRow(canvas, resources, name, quantity, static_cast<std::int32_t>(i) + 2, y);
    }
}

}  // namespace quarrix::client::ui
