/*
 * Maps a UI font number to its atlas picture name by indexing a four-entry table whose order
 * follows kTinyFont through kOptionsBigFont; numbers outside 0..3 throw instead of indexing.
 */
#include "ui/ui_font.h"

#include <array>
#include <stdexcept>

namespace quarrix::client::ui {

namespace {

constexpr std::array<std::string_view, 4> kFontAtlasNames{"tiny_font", "font_small_hires", "font_options_hires",
                                                          "font_options_hires_big"};

}  // namespace

std::string_view UiFontBitmapName(UiFont font) {
    if (font < 0 || font >= static_cast<UiFont>(kFontAtlasNames.size())) {
        throw std::invalid_argument("Unknown UI font");
    }
    return kFontAtlasNames[static_cast<std::size_t>(font)];
}

}  // namespace quarrix::client::ui
