#pragma once
// Fixtures of the interface tests: pictures made in memory, the demo palette,
// and data folders written with the demo data writers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/bitmap.h"
#include "renderer/records.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/zip_writer.h"
#include "tools/ui_canvas_png/reference_scenes.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui::test {

using Entries = std::vector<std::pair<std::string, demo_data::Bytes>>;

// FNV-1a over the bytes of RGBA pixels, low byte first: the checksum of a
// reference canvas.
inline std::uint32_t Fnv1a(const std::vector<std::uint32_t>& pixels) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const std::uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFFu;
            hash *= 16777619u;
        }
    }
    return hash;
}

// The checksum of a reference scene drawn on a canvas of its width and 480 lines.
inline std::uint32_t SceneChecksum(const tools::ReferenceScene& scene, UiResources& resources) {
    Canvas canvas(resources.Palette(), scene.width, 480, false);
    scene.draw(canvas, resources);
    ge::renderer::ImageLevel image;
    canvas.ToRgba(image, false);
    return Fnv1a(image.pixels);
}

#if defined(QUARRIX_DEMO_DATA_RELATIVE)
// The demo data folder the build writes, found beside the test program.
inline std::filesystem::path DemoDataFolder() {
    return (quarrix::test::HelperProgram(".").parent_path() / QUARRIX_DEMO_DATA_RELATIVE)
        .lexically_normal();
}
#endif

inline const ShadedPalette& DemoShadedPalette() {
    static const ShadedPalette palette = ShadedPalette::FromPalette(demo_data::DemoPalette());
    return palette;
}

// Colour i is grey (i, i, i) and every shade row is the identity; tests change
// what they need.
inline ShadedPalette PlainPalette() {
    ShadedPalette palette;
    for (std::uint32_t i = 0; i < 256; ++i) {
        palette.colors[i] = 0xFF000000u | i << 16 | i << 8 | i;
        for (std::size_t row = 0; row < assets::kShadeLevels; ++row) {
            palette.shade_table[row * 256 + i] = static_cast<std::uint8_t>(i);
        }
    }
    return palette;
}

// A picture of one level (width x height indices, rows from the top).
inline assets::Bitmap MakeBitmap(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> indices) {
    assets::Bitmap bitmap;
    bitmap.levels.push_back({width, height, std::vector<std::uint32_t>(indices.size())});
    bitmap.index_levels.push_back(std::move(indices));
    return bitmap;
}

inline demo_data::Bytes SingleImage(std::uint32_t width, std::uint32_t height, std::uint8_t fill) {
    return demo_data::EncodeSingleImage(demo_data::IndexImage(width, height, fill));
}

inline void WriteBytes(const std::filesystem::path& path, const demo_data::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    quarrix::test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

inline demo_data::Bytes Zip(const Entries& entries) {
    demo_data::StoredZipWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    return writer.Finish();
}

// A data folder with the demo palette and the interface's three packs.
inline void WriteUiDataFolder(const std::filesystem::path& folder, const Entries& base, const Entries& hires,
                              const Entries& stripMaps) {
    WriteBytes(folder / "palette0", demo_data::EncodePalette(demo_data::DemoPalette()));
    WriteBytes(folder / "bitmaps" / "base.zip", Zip(base));
    WriteBytes(folder / "bitmaps" / "res_640x480.zip", Zip(hires));
    WriteBytes(folder / "stripmaps2.zip", Zip(stripMaps));
}

}  // namespace quarrix::client::ui::test
