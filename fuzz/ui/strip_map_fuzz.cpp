// Strip maps come from downloaded content: decoding any bytes either fails with
// one of the decoder's errors or gives a map that draws inside any canvas.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "ui/canvas.h"
#include "ui/strip_map.h"

namespace {

const quarrix::client::ui::ShadedPalette& Palette() {
    static const quarrix::client::ui::ShadedPalette palette{};
    return palette;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::ui;
    StripMap map;
    try {
        map = DecodeStripMap(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    static Canvas canvas(Palette(), 97, 61, true);
    // Positions from the input, so that spans also cross the canvas edges.
    const std::int32_t x = size > 0 ? static_cast<std::int8_t>(data[0]) : 0;
    const std::int32_t y = size > 1 ? static_cast<std::int8_t>(data[size - 1]) : 0;
    canvas.DrawStripMap(map, x, y);
    canvas.DrawStripMap(map, -map.width / 2, -map.height / 2);
    return 0;
}
