/*
 * Draws the toolkit showcase on one 640 x 480 canvas. Font samples are stacked down the left from
 * y 8, and the colour ramps and a wrapped-text panel sit under them. The framed title picture is
 * at the top right, with a shading and blending stripe, a cut ellipse and two reticles below it,
 * and the cockpit strip map and the pointer come last. DrawFontSamples moves the caller's y past
 * its last sample, so the ramps and the panel start just below it. Later calls draw over earlier
 * ones, so the order of calls decides what covers what.
 */
#include "tools/ui_canvas_png/showcase.h"

#include <string>

#include "ui/text_wrap.h"

namespace quarrix::tools {

namespace ui = client::ui;

namespace {

constexpr std::string_view kPangram = "The quick brown fox jumps over the lazy dog 0123456789";
// The samples stay left of the title picture, which starts at x 419.
constexpr std::string_view kShortPangram = "The quick brown fox jumps over the lazy dog";

// Each font's sample is followed by a small gap, and y is left below the last one. The shadowed
// lines are drawn first in colour 0, shifted one to three pixels down and right, and then in
// colour on top.
void DrawFontSamples(ui::Canvas& canvas, ui::UiResources& resources, int x, int& y) {
    const ui::CellSize tiny = resources.FontCellSize(ui::kTinyFont);
    canvas.DrawText(resources, ui::kTinyFont, x, y, "tiny_font: " + std::string(kPangram), ui::RampColor(1, 1.0));
    y += tiny.height + 4;

    const ui::CellSize small = resources.FontCellSize(ui::kSmallFont);
    canvas.DrawText(resources, ui::kSmallFont, x + 1, y + 1, "font_small_hires: " + std::string(kShortPangram), 0);
    canvas.DrawText(resources, ui::kSmallFont, x, y, "font_small_hires: " + std::string(kShortPangram),
                    ui::RampColor(14, 0.9));
    y += small.height + 4;
    canvas.DrawText(resources, ui::kSmallFont, x, y, "Two lines with a line feed:\n!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                    ui::RampColor(6, 0.9));
    // The sample has a line feed, so it takes two small-font cell heights.
    y += 2 * small.height + 4;

    const ui::CellSize options = resources.FontCellSize(ui::kOptionsFont);
    const std::string_view menu[] = {"Resume Game", "Options", "Help"};
    // The first entry's shade of 2.0 sets it apart from the other two entries at 0.75.
    const float shades[] = {2.0f, 0.75f, 0.75f};
    for (int i = 0; i < 3; ++i) {
        canvas.DrawText(resources, ui::kOptionsFont, x + 3, y + 2, menu[i], 0);
        canvas.DrawTextShaded(resources, ui::kOptionsFont, x, y, menu[i], shades[i]);
        y += options.height + 3;
    }
    // y has moved down three times by options.height + 3, so subtracting that puts the label on
    // the first menu entry's line, 160 pixels to its right.
    canvas.DrawTextShaded(resources, ui::kOptionsFont, x + 160, y - 3 * (options.height + 3), "font_options_hires",
                          1.0f);

    const ui::CellSize big = resources.FontCellSize(ui::kOptionsBigFont);
    canvas.DrawText(resources, ui::kOptionsBigFont, x + 2, y + 2, "font_options_hires_big", 0);
    canvas.DrawTextShaded(resources, ui::kOptionsBigFont, x, y, "font_options_hires_big", 1.0f);
    y += big.height + 4;
}

// Each ramp is a row of 16 cells. Step 0 has brightness 1.0 and step 15 has 0.0.
void DrawRamps(ui::Canvas& canvas, int x, int y) {
    for (int ramp = 0; ramp < ui::kColorRampCount; ++ramp) {
        for (int step = 0; step < 16; ++step) {
            const int left = x + step * 6;
            const int top = y + ramp * 4;
            // Rect corners are inclusive, so each cell is 6 x 4 pixels and cells touch their
            // neighbours. The 16 steps take 96 columns, from x to x + 95.
            canvas.FillRect({left, top, left + 5, top + 3}, ui::RampColor(ramp, 1.0 - step / 15.0));
        }
    }
}

// A tiled dark panel with a raised bevel, a title line, and an inset sunken brown field that holds
// a message wrapped to the field's width.
void DrawPanel(ui::Canvas& canvas, ui::UiResources& resources, const ui::Rect& box) {
    canvas.TileBitmap(resources.GetBitmap("dark-grey/02"), box, 1.0f, {0, 0});
    canvas.DrawBevelFrame(box, 1, false);
    const ui::Rect field{box.x0 + 6, box.y0 + 18, box.x1 - 6, box.y1 - 6};
    canvas.TileBitmap(resources.GetBitmap("brown/12"), field, 1.0f, {0, 0});
    canvas.DrawBevelFrame(field, 1, true);
    canvas.DrawText(resources, ui::kSmallFont, box.x0 + 6, box.y0 + 5, "A wrapped message", ui::RampColor(1, 1.0));
    const ui::CellSize cell = resources.FontCellSize(ui::kSmallFont);
    // The field's width less a 6-pixel margin, in whole small-font cells. For the caller's box
    // 120..400 the field is 126..394, which leaves 262 pixels, or 32 columns if the cell is 8
    // wide.
    const int columns = (field.x1 - field.x0 - 6) / cell.width;
    const auto lines = ui::WrapText(
        "Text is laid out in columns of fixed-width characters and broken after the last space that fits.", columns, 0);
    // Lines running past the field's bottom are cut inside its bevel. The scope puts back the
    // previous clip when the function returns.
    const ui::ClipScope clip(canvas, {field.x0 + 1, field.y0 + 1, field.x1 - 1, field.y1 - 1});
    int y = field.y0 + 4;
    for (const std::string& line : lines) {
        canvas.DrawText(resources, ui::kSmallFont, field.x0 + 4, y, line, ui::RampColor(1, 1.0));
        y += cell.height;
    }
}

}  // namespace

void DrawShowcase(ui::Canvas& canvas, ui::UiResources& resources) {
    // Every later step draws over existing pixels, so the whole canvas is set first.
    canvas.Clear(ui::RampColor(16, 0.1));
    canvas.DrawImageScaled(resources.GetBitmap("title_screen"), {420, 8, 631, 166});
    // The sunken frame lies one pixel outside the scaled picture on every side.
    canvas.DrawBevelFrame({419, 7, 632, 167}, 1, true);

    int y = 8;
    DrawFontSamples(canvas, resources, 8, y);
    DrawRamps(canvas, 8, y + 4);
    // The ramps end at x 103, so the panel starts at x 120, to their right and on the same top
    // line.
    DrawPanel(canvas, resources, {120, y + 4, 400, y + 84});

    // Shading and blending over a stripe of ramp colours, and a round well.
    // Eight bars share the stripe's 212 columns exactly, so the shading below
    // covers all of them.
    const ui::Rect stripe{420, 176, 631, 215};
    const int stripeWidth = stripe.x1 - stripe.x0 + 1;
    for (int i = 0; i < 8; ++i) {
        // Bar i runs from stripe.x0 + i * 212 / 8 to one before the next bar's start, using
        // integer division. Bar 0 covers 420..445 and bar 1 covers 446..472, and bar 7 ends at 420
        // + 211 = 631.
        canvas.FillRect({stripe.x0 + i * stripeWidth / 8, stripe.y0, stripe.x0 + (i + 1) * stripeWidth / 8 - 1, stripe.y1},
                        ui::RampColor(10 + i, 0.8));
    }
    // The stripe's top 13 rows go through the palette's shade table at 0.4.
    canvas.ShadeRect({stripe.x0, stripe.y0, stripe.x1, stripe.y0 + 12}, 0.4f);
    // The bottom rows keep a blend of two shadings with factor 0.5. The middle band, rows 189 to
    // 202, stays unshaded.
    canvas.ShadeBlend({stripe.x0, stripe.y0 + 27, stripe.x1, stripe.y1}, 0.3f, 1.5f, 0.5f);
    canvas.FillRect({440, 230, 540, 300}, ui::RampColor(11, 0.6));
    // Every pixel of the rectangle outside its inscribed ellipse is set to colour 0, which leaves
    // the round filled well.
    canvas.CutEllipse({440, 230, 540, 300});
    canvas.DrawBitmap(resources.GetBitmap("reticle_tank"), 475, 250, 0, 1.0f, ui::kBitmapKeyZero);
    canvas.DrawBitmap(resources.GetBitmap("reticle_scout1"), 570, 250, 0, 1.0f, ui::kBitmapKeyZero);

    canvas.DrawStripMap(resources.GetStripMap("zodedadade_cockpit"), 0, 0);
    canvas.DrawText(resources, ui::kSmallFont, 150, 400, "message log: cockpit frame is a strip map",
                    ui::RampColor(6, 0.9));
    canvas.DrawBitmap(resources.GetBitmap("mousepointer"), 600, 300, 0, 1.0f, ui::kBitmapKeyZero);
}

}  // namespace quarrix::tools
