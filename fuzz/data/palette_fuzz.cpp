// "palette0" is read from the player's data folder; whatever it holds, the
// palette and its shade table come out or the read fails cleanly.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "data/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const quarrix::client::assets::Palette palette =
            quarrix::client::assets::ParsePalette(quarrix::client::assets::Bytes(data, data + size));
        quarrix::client::assets::BuildShadeTable(palette);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
