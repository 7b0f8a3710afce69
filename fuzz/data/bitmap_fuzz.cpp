// Bitmaps arrive in packs of players' data folders and of downloaded maps: both
// parsers must end in a bitmap whose levels match their sides, or an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "data/bitmap.h"

namespace {

void Check(const quarrix::client::assets::Bitmap& bitmap) {
    if (bitmap.levels.size() != bitmap.index_levels.size()) std::abort();
    for (std::size_t i = 0; i < bitmap.levels.size(); ++i) {
        const auto& level = bitmap.levels[i];
        const std::size_t count = std::size_t{level.width} * level.height;
        if (level.pixels.size() != count || bitmap.index_levels[i].size() != count) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::assets;
    Palette palette;
    for (std::size_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101u);
    const Bytes bytes(data, data + size);
    try {
        Check(ParseBitmap(bytes, palette));
        Check(ParseShapeTexture(bytes, palette));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
