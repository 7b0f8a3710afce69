/*
 * Builds the game menu's small indexed pictures and the help topic texts. Each picture is painted
 * with MenuBox rectangles, encoded by EncodeSingleImage with its second argument true and added to
 * the "base" pack under a fixed name. The help texts go into the file set as raw bytes. The two
 * exported functions do not depend on each other.
 */
#include "tools/demo_data/game_menu_pictures.h"

#include <string>
#include <string_view>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"

namespace quarrix::demo_data {
namespace {

// Fills (x0, y0)-(x1, y1) inclusive; the menu's pictures keep their first
// pixel at index 0, their see-through key.
void MenuBox(IndexImage& image, int x0, int y0, int x1, int y1, std::uint8_t color) {
    // Both corners are inclusive and there is no bounds check, so callers keep the box inside the
    // image. An x1 below x0 fills nothing.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = color;
    }
}

// 20 x 24: a right-pointing wedge, lit or greyed.
Bytes MenuArrow(bool lit) {
    IndexImage image(20, 24);
    const std::uint8_t edge = lit ? RampIndex(kAmber, 250) : RampIndex(kGrey, 120);
    const std::uint8_t body = lit ? RampIndex(kFire, 170) : RampIndex(kGrey, 70);
    for (int y = 2; y <= 21; ++y) {
        // The reach grows from x 2 on row 2 to x 17 on rows 11 and 12, then shrinks back to x 2 on
        // row 21.
        const int reach = 2 + (y <= 11 ? y - 2 : 21 - y) * 17 / 10;
        MenuBox(image, 2, y, reach, y, body);
        // Overwrites the last body pixel of each row with the edge colour.
        MenuBox(image, reach, y, reach, y, edge);
    }
    // The wedge's straight left side.
    MenuBox(image, 2, 2, 2, 21, edge);
    return EncodeSingleImage(image, true);
}

// 160 x 14: the slider's sunken track.
Bytes MenuBar() {
    IndexImage image(160, 14);
    // The interior is filled first. The dark top and left lines and the light bottom and right
    // lines that follow overwrite its border to give a sunken look. Row 0 and column 0 are never
    // painted.
    MenuBox(image, 1, 1, 158, 12, RampIndex(kSteel, 40));
    MenuBox(image, 1, 1, 158, 1, RampIndex(kSteel, 10));
    MenuBox(image, 1, 1, 1, 12, RampIndex(kSteel, 10));
    MenuBox(image, 1, 12, 158, 12, RampIndex(kSteel, 150));
    MenuBox(image, 158, 1, 158, 12, RampIndex(kSteel, 150));
    return EncodeSingleImage(image, true);
}

// 152 x 8: the fill, brighter when highlighted; a dithered gradient along it.
Bytes MenuFill(bool highlighted) {
    IndexImage image(152, 8);
    for (int x = 0; x < 152; ++x) {
        // The highlighted fill runs from 120 at x 0 to 240 at x 151, the plain fill from 60 to
        // 140.
        const int brightness = (highlighted ? 120 : 60) + x * (highlighted ? 120 : 80) / 151;
        for (int y = 0; y < 8; ++y) {
            // Darkens the top and bottom rows.
            const int rim = y == 0 || y == 7 ? -40 : 0;
            // The dither offset (x + 3y) % 16 − 8 lies in −8..7.
            MenuBox(image, x, y, x, y, RampIndex(kSky, brightness + rim, (x + y * 3) % 16 - 8));
        }
    }
    // The first pixel stays the key colour of the see-through test.
    image.At(0, 0) = 0;
    return EncodeSingleImage(image, true);
}

// 7 x 18: the notch at the fill's end.
Bytes MenuNotch(bool highlighted) {
    IndexImage image(7, 18);
    MenuBox(image, 1, 1, 5, 16, highlighted ? RampIndex(kGrey, 250) : RampIndex(kGrey, 170));
    // A dark vertical groove down column 3.
    MenuBox(image, 3, 2, 3, 15, RampIndex(kGrey, 60));
    return EncodeSingleImage(image, true);
}

// The help topics: paragraphs, line breaks, entities, a long topic to scroll.
constexpr std::string_view kNavigationHelp =
    "<P><B>Driving</B></P>\r\n"
    "W and S push the tank forward and back, A and D turn it.\r\n"
    "The mouse steers the turret.<BR>\r\n"
    "Space jumps on the jets while the fuel lasts.\r\n"
    "<P>Hold &lt;Shift&gt; to strafe &amp; keep the gun on target.</P>\r\n";
constexpr std::string_view kWeaponsHelp =
    "<p>Every vehicle carries a gun and up to four weapon slots.</p>\n"
    "The weapon column of the cockpit shows them;&nbsp;the numbers choose one.<br/>\n"
    "Missiles need a lock: keep the target in the reticle until the tone.\n";
constexpr std::string_view kTargetingHelp =
    "<P>T targets the unit under the reticle, R the nearest enemy.</P>\n"
    "The target overlay shows its range, its health and its team.<BR />\n";

std::string MiscHelp() {
    // Sixty numbered tip lines follow the heading, each ending in a line break tag.
    std::string text = "<P>Everything else</P>\n";
    for (int i = 1; i <= 60; ++i) {
        text += "Tip " + std::to_string(i) + ": the tactical map (M) shows your team's markers and pumps.<BR>\n";
    }
    return text;
}

Bytes TextBytes(std::string_view text) {
    // Copies the characters as they are, with no terminator.
    return Bytes(text.begin(), text.end());
}

}  // namespace

void AddHelpFiles(FileSet& files) {
    files["help_navigation.txt"] = TextBytes(kNavigationHelp);
    files["help_weapons.txt"] = TextBytes(kWeaponsHelp);
    files["help_targeting.txt"] = TextBytes(kTargetingHelp);
    files["help_misc.txt"] = TextBytes(MiscHelp());
}

void AddGameMenuPictures(BitmapPackSet& packs) {
    // Each picture is added under its own fixed name, with lit and plain variants side by side.
    packs.Add("base", "arrow_hi", MenuArrow(true));
    packs.Add("base", "arrow_lo", MenuArrow(false));
    packs.Add("base", "menubar", MenuBar());
    packs.Add("base", "bluebar_hi", MenuFill(true));
    packs.Add("base", "bluebar_lo", MenuFill(false));
    packs.Add("base", "barnotch_hi", MenuNotch(true));
    packs.Add("base", "barnotch_lo", MenuNotch(false));
}

}  // namespace quarrix::demo_data
