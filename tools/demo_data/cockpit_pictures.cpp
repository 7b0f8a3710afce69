/*
 * Draws the cockpit pictures as palette-index images and adds each one to the "base" bitmap pack
 * as a single image with transparency. Most pictures are character art that FromArt turns into
 * pixels; a space stays index 0 and so shows through. The radar arrows, gradient bars, ping bar
 * and incoming-missile arrows are computed pixel by pixel instead. WeaponIcon and DeployIcon
 * choose their art by argument, and WeaponIcon also lays its art on a framed plate.
 * AddCockpitPictures is the one entry point, and the order of its calls is the order of the
 * entries in the pack.
 */
#include "tools/demo_data/cockpit_pictures.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {
namespace {

using Art = std::initializer_list<std::string_view>;

// A picture from rows of characters: ' ' is index 0 (transparent), '#' the
// dark outline, the other characters colours of the picture.
struct Ink {
    // Compared with every character of the art; if two inks share a symbol, the later one in the
    // list wins, because FromArt keeps overwriting the index.
    char symbol;
    std::uint8_t index;
};

// The width comes from the first row, so the list must hold at least one row; a shorter row leaves
// the rest of its line at 0 and a longer row is cut at the width. The height is the number of
// rows.
IndexImage FromArt(Art rows, std::initializer_list<Ink> inks) {
    const auto width = static_cast<std::uint32_t>(rows.begin()->size());
    IndexImage image(width, static_cast<std::uint32_t>(rows.size()));
    std::uint32_t y = 0;
    for (const std::string_view row : rows) {
        for (std::uint32_t x = 0; x < width && x < row.size(); ++x) {
            if (row[x] == ' ') continue;
            // '#' and any character that no ink names get this dark grey.
            std::uint8_t index = RampIndex(kGrey, 30);
            for (const Ink& ink : inks) {
                if (ink.symbol == row[x]) index = ink.index;
            }
            image.At(x, y) = index;
        }
        ++y;
    }
    return image;
}

int TeamRamp(bool blue) {
    return blue ? kTeamBlue : kTeamRed;
}

// The own vehicle's arrowhead, 9 x 9 around the centre pixel, pointing
// `turns` eighths of a turn clockwise from up. Integer-only: a diagonal
// direction's distances are compared scaled by the square root of 2.
IndexImage RadarArrow(int turns) {
    // Indexed by turns, which must lie in 0..7; y grows downward, so (0, -1) is up and (1, 0) is
    // right, which gives the clockwise order.
    constexpr std::array<std::pair<int, int>, 8> kDirections{
        {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
    const int ax = kDirections[static_cast<std::size_t>(turns)].first;
    const int ay = kDirections[static_cast<std::size_t>(turns)].second;
    // A diagonal direction has length √2, so forward and side below come out √2 times the pixel
    // distance, which is why its limits are larger.
    const bool diagonal = ax != 0 && ay != 0;
    // Tip 4.2 ahead, base 3.6 behind, half as wide as the way left to the tip,
    // notched 1.2 behind the centre; in units of the direction's length.
    const int tip = diagonal ? 5 : 4;
    const int base = diagonal ? -5 : -3;
    const int notchDepth = -2;
    const int notchHalfWidth = diagonal ? 1 : 0;
    // forward is the dot product with the direction and side is the absolute cross product.
    // Pointing up (ax 0, ay -1), the pixel four above the centre has forward 4 and side 0 and is
    // the tip. The pixel four below has forward -4, which is past base -3. The centre column at
    // forward -2 and -3 is the notch, so the arrow covers rows 0..7 with a split tail.
    const auto inside = [&](int dx, int dy) {
        const int forward = dx * ax + dy * ay;
        const int side = std::abs(-dx * ay + dy * ax);
        return forward <= tip && forward >= base && 2 * side + forward <= tip &&
               !(forward <= notchDepth && side <= notchHalfWidth);
    };
    constexpr int kSide = 9;
    constexpr int kMid = kSide / 2;
    IndexImage image(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kMid;
            const int dy = y - kMid;
            if (!inside(dx, dy)) continue;
            // A shape pixel with any of its four neighbours outside the shape is rim and drawn
            // dark grey, the rest yellow; neighbours past the 9 x 9 grid are tested by the same
            // arithmetic.
            const bool rim = !inside(dx - 1, dy) || !inside(dx + 1, dy) || !inside(dx, dy - 1) || !inside(dx, dy + 1);
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                rim ? RampIndex(kGrey, 40) : RampIndex(kYellow, 240);
        }
    }
    return image;
}

// A gradient bar of a team, lit from its far end: vertical bars brighten
// upward, horizontal ones to the right; tick marks every 8 pixels.
IndexImage Bar(std::uint32_t width, std::uint32_t height, bool vertical, int ramp) {
    IndexImage image(width, height);
    const std::uint32_t length = vertical ? height : width;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // along counts from the bottom of a vertical bar or from the left of a horizontal one,
            // so the far end is always the brightest.
            const std::uint32_t along = vertical ? height - 1 - y : x;
            const std::uint32_t across = vertical ? x : y;
            const std::uint32_t thickness = vertical ? width : height;
            // For a 72-pixel bar, brightness runs from 90 at along 0 to 90 + 150 * 71 / 72 = 237
            // at the far end. The two long edges lose 50 and every eighth pixel (along 7, 15, ...)
            // loses 40; a pixel that is both loses 90.
            int brightness = 90 + static_cast<int>(150 * along / length);
            if (across == 0 || across + 1 == thickness) brightness -= 50;
            if (along % 8 == 7) brightness -= 40;
            image.At(x, y) = RampIndex(ramp, brightness);
        }
    }
    return image;
}

IndexImage PingBar() {
    // Columns 0..49 are green, 50..99 amber and 100..145 red; row 0 is a highlight at 230, and
    // rows 1 to 3 darken to 150, 130 and 110.
    IndexImage image(146, 4);
    for (std::uint32_t x = 0; x < image.width; ++x) {
        // Green for a short ping, amber, then red for a long one.
        const int ramp = x < 50 ? kGrass : x < 100 ? kAmber : kTeamRed;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            image.At(x, y) = RampIndex(ramp, y == 0 ? 230 : 170 - static_cast<int>(y) * 20);
        }
    }
    return image;
}

IndexImage TeamTank(bool blue) {
    // The body and its lit stripe ('.') take the team ramp and the barrel ('=') a light grey; the
    // rest of the art is outline or transparent.
    const std::uint8_t body = RampIndex(TeamRamp(blue), 200);
    const std::uint8_t light = RampIndex(TeamRamp(blue), 250);
    return FromArt(
        {"       ######         ", "      #oooooo#======= ", "  ####oooooooo###     ", " #oooooooooooooooo#   ",
         "#oooooooooooooooooo#  ", "#..................#  ", " #o#o#o#o#o#o#o#o#o   ", "  ################    "},
        {{'o', body}, {'.', light}, {'=', RampIndex(kGrey, 200)}});
}

// The weapon icons: one small picture a weapon, framed bright while selected.
IndexImage WeaponIcon(std::string_view weapon, bool blue, bool selected) {
    // Selection raises the brightness of every colour the art uses. Any weapon name not matched
    // below gets the maser art.
    const std::uint8_t team = RampIndex(TeamRamp(blue), selected ? 250 : 170);
    const std::uint8_t metal = RampIndex(kSteel, selected ? 240 : 160);
    const std::uint8_t hot = RampIndex(kFire, selected ? 250 : 190);
    IndexImage image;
    if (weapon == "piercer") {
        image = FromArt({"                        ", "   #################>   ", "  ##ttttttttttttttttt>>  ",
                         "   #################>   ", "                        "},
                        {{'t', team}, {'>', hot}});
    } else if (weapon == "thumper") {
        image = FromArt({"                        ", "   ############         ", "  #tttttttttttt###>     ",
                         "  #tttttttttttt###>>    ", "   ############         "},
                        {{'t', team}, {'>', hot}});
    } else if (weapon == "missile") {
        image = FromArt({"  #                     ", "  ##################>   ", "  #mmmmmmmmmmmmmmmmmm>> ",
                         "  ##################>   ", "  #                     "},
                        {{'m', metal}, {'>', team}});
    } else if (weapon == "caltrop") {
        image = FromArt({"     #     #     #      ", "    ###   ###   ###     ", "   #ttt# #ttt# #ttt#    ",
                         "    ###   ###   ###     ", "     #     #     #      "},
                        {{'t', team}});
    } else if (weapon == "mine") {
        image = FromArt({"       #######          ", "     ##ttttttt##        ", "    #tttthhhtttt#       ",
                         "     ##ttttttt##        ", "       #######          "},
                        {{'t', team}, {'h', hot}});
    } else if (weapon == "flare") {
        image = FromArt({"    h   h   h           ", "     h  h  h            ", "   ##hhhhhhh##          ",
                         "     ##ttt##            ", "       #t#              "},
                        {{'t', team}, {'h', hot}});
    } else {  // maser
        image = FromArt({"                        ", "  ###########hhhhhhhhhhh ", "  #ttttttttt#hhhhhhhhhhh ",
                         "  ###########           ", "                        "},
                        {{'t', team}, {'h', hot}});
    }
    // On a dark plate of 24 x 12 with a rim, yellow while selected.
    IndexImage plate(24, 12, RampIndex(kSteel, 45));
    const std::uint8_t rim = selected ? RampIndex(kYellow, 250) : RampIndex(kSteel, 110);
    // Only the outermost ring of the 24 x 12 plate gets the rim colour.
    for (std::uint32_t y = 0; y < plate.height; ++y) {
        for (std::uint32_t x = 0; x < plate.width; ++x) {
            if (x == 0 || y == 0 || x + 1 == plate.width || y + 1 == plate.height) plate.At(x, y) = rim;
        }
    }
    // The 5-row art lands on plate rows 3..7. Its index-0 pixels are skipped so the plate shows
    // through them, and columns past the plate's 24 are dropped.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width && x < plate.width; ++x) {
            if (image.At(x, y) != 0) plate.At(x, y + 3) = image.At(x, y);
        }
    }
    return plate;
}

// The deployment advice: a green tick, an amber bang, a red cross.
IndexImage DeployIcon(int status) {
    // Status 0 gives a green ring with a tick, 1 an amber ring with an exclamation mark, and any
    // other value the red cross; every mark is the brightest grey.
    const std::uint8_t ring = RampIndex(status == 0 ? kGrass : status == 1 ? kAmber : kTeamRed, 220);
    const std::uint8_t mark = RampIndex(kGrey, 255);
    if (status == 0) {
        return FromArt(
            {"   ########   ", "  #oooooooo#  ", " #oooooooo.o# ", "#oooooooo..oo#", "#oo.ooooo..oo#", "#oo..ooo..ooo#",
             "#ooo..o..oooo#", "#oooo...ooooo#", " #oooo.ooooo# ", "  #oooooooo#  ", "   ########   "},
            {{'o', ring}, {'.', mark}});
    }
    if (status == 1) {
        return FromArt(
            {"   ########   ", "  #oooooooo#  ", " #ooooo..ooo# ", "#oooooo..oooo#", "#oooooo..oooo#", "#oooooo..oooo#",
             "#oooooo..oooo#", "#oooooooooooo#", " #ooooo..ooo# ", "  #oooooooo#  ", "   ########   "},
            {{'o', ring}, {'.', mark}});
    }
    return FromArt(
        {"   ########   ", "  #oooooooo#  ", " #o..oooo..o# ", "#ooo..oo..ooo#", "#oooo....oooo#", "#ooooo..ooooo#",
         "#oooo....oooo#", "#ooo..oo..ooo#", " #o..oooo..o# ", "  #oooooooo#  ", "   ########   "},
        {{'o', ring}, {'.', mark}});
}

// An arrowhead pointing left whose region of g x f pixels from (x0, y0) is
// what the missile warnings cut out; the rest of the picture is a frame that
// must never show.
IndexImage IncomingArrow(std::uint32_t x0, std::uint32_t y0, std::uint32_t g, std::uint32_t f, int ramp) {
    // The image leaves 13 columns to the right of the region and 9 rows below it, and only row 0
    // is painted outside the region, in violet; the rest of the frame stays 0. For the missile
    // (11, 25, 40, 15) this gives 64 x 49, with the arrow in columns 11..50 and rows 25..39.
    IndexImage image(x0 + g + 13, y0 + f + 9);
    for (std::uint32_t x = 0; x < image.width; ++x) {
        image.At(x, 0) = RampIndex(kViolet, 200);  // outside the region: never drawn
    }
    const int half = static_cast<int>(f) / 2;
    for (std::uint32_t j = 0; j < g; ++j) {
        for (std::uint32_t i = 0; i < f; ++i) {
            // across is the distance from the middle row; half is 7 for f = 15.
            const int across = std::abs(static_cast<int>(i) - half);
            // The head over the first half, a shaft behind it.
            const bool head = static_cast<int>(j) * 2 <= static_cast<int>(g) && across * 2 <= static_cast<int>(j);
            // The shaft keeps the rows within half / 3 of the middle: 2 rows for f = 15, so five
            // rows in all.
            const bool shaft = static_cast<int>(j) * 2 > static_cast<int>(g) && across <= half / 3;
            if (!head && !shaft) continue;
            // At j = 6 the head covers across 0..3 and only across 3 is rim; the shaft has no rim.
            // Fill colours darken by 3 per column, from 230 at the point to 113 at j = 39.
            const bool rim = head && (across * 2 + 2 > static_cast<int>(j));
            image.At(x0 + j, y0 + i) = rim ? RampIndex(kGrey, 250) : RampIndex(ramp, 230 - static_cast<int>(j) * 3);
        }
    }
    return image;
}

}  // namespace

void AddCockpitPictures(BitmapPackSet& packs) {
    // Every cockpit picture is encoded with transparency, so index 0 shows through, and every one
    // goes to the "base" pack.
    const auto add = [&](std::string name, const IndexImage& image) {
        packs.Add("base", std::move(name), EncodeSingleImage(image, true));
    };
    // turns 0..7 become radartank1..radartank8, so radartank1 points up.
    for (int turns = 0; turns < 8; ++turns) add("radartank" + std::to_string(turns + 1), RadarArrow(turns));
    // Red first, then blue, for each team-coloured picture.
    for (const bool blue : {false, true}) {
        const std::string team = blue ? "blue" : "red";
        add("bar_alt_" + team, Bar(6, 72, true, TeamRamp(blue)));
        add("bar_thrust_" + team, Bar(72, 6, false, TeamRamp(blue)));
        add("eindicator_" + team, FromArt({" ###  ", "#ooo# ", "#o..o#", "#o..o#", "#ooo# ", " ###  "},
                                          {{'o', RampIndex(TeamRamp(blue), 230)}, {'.', RampIndex(kYellow, 250)}}));
        add("repair_icon_" + team,
            FromArt({"                    ", "                    ", "    ######          ", "   #oooooo#         ",
                     "   #o####o######### ", "   #oo..oooooooooooo#", "   #oo..oooooooooooo#", "   #o####o######### ",
                     "   #oooooo#         ", "    ######          ", "                    ", "                    "},
                    {{'o', RampIndex(TeamRamp(blue), 200)}, {'.', RampIndex(kTeal, 250)}}));
        // Seven weapons in two states for each team make 28 icons, with names such as
        // missile_blue_tank_selected.
        for (const char* weapon : {"piercer", "thumper", "missile", "caltrop", "mine", "flare", "maser"}) {
            for (const bool selected : {false, true}) {
                add(std::string(weapon) + "_" + team + "_tank_" + (selected ? "selected" : "normal"),
                    WeaponIcon(weapon, blue, selected));
            }
        }
    }
    add("tankred", TeamTank(false));
    add("tankblue", TeamTank(true));
    add("shield", FromArt({" ####### ", "#ooooooo#", "#oo...oo#", "#oo...oo#", " #ooooo# ", "  #ooo#  ", "   #o#   ",
                           "    #    "},
                          {{'o', RampIndex(kPaleGreen, 210)}, {'.', RampIndex(kPaleGreen, 255)}}));
    add("lightning", FromArt({"   ### ", "  #oo# ", "  #o#  ", " #oooo#", "  #o#  ", " #o#   ", " ##    "},
                             {{'o', RampIndex(kTeal, 240)}}));
    add("tournlighton", FromArt({" #### ", "#oooo#", "#o..o#", "#oooo#", " #### "},
                                {{'o', RampIndex(kYellow, 230)}, {'.', RampIndex(kGrey, 255)}}));
    add("pingbar", PingBar());
    add("pulse_cannon_icon_charged",
        FromArt({"                    ", "                    ", "      ########      ", "   ###oooooooo###   ",
                 "  #oooooo..oooooo## ", " #oooo..hhhh..oooo##", " #ooooo.hhhh.ooooo##", " #oooo..hhhh..oooo##",
                 "  #oooooo..oooooo## ", "   ###oooooooo###   ", "      ########      ", "                    ",
                 "                    ", "                    "},
                {{'o', RampIndex(kSteel, 200)}, {'.', RampIndex(kTeal, 220)}, {'h', RampIndex(kTeal, 255)}}));
    // The names follow DeployIcon's status order: good is green, iffy amber, bad red.
    for (int status = 0; status < 3; ++status) {
        const char* names[] = {"icon_cargo_deploy_good", "icon_cargo_deploy_iffy", "icon_cargo_deploy_bad"};
        add(names[status], DeployIcon(status));
    }
    add("bad_connection_icon",
        FromArt({"   ######   ##  ", "  #oooooo# #..# ", " #oo####oo#..#  ", " #o#    #o#..#  ", " #oo####oo..#   ",
                 "  #oooooo..#    ", "   #####..#     ", "     #..#       ", "    #..##       ", "     ##         "},
                {{'o', RampIndex(kSteel, 210)}, {'.', RampIndex(kTeamRed, 240)}}));
    // The last four arguments place the cut-out region and size it g x f; the piercer and thumper
    // warnings use other regions and colours.
    add("incomming_missile", IncomingArrow(11, 25, 40, 15, kFire));
    add("incomming_piercer", IncomingArrow(11, 24, 38, 16, kTeamRed));
    add("incomming_thumper", IncomingArrow(13, 24, 35, 16, kAmber));
}

}  // namespace quarrix::demo_data
