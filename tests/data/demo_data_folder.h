#pragma once
// The demo data folder the build wrote, and small data folders made with the
// demo data writers.

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/asset_file.h"
#include "data/bitmap_packs.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/zip_writer.h"

namespace quarrix::client::assets::test {

using Entries = std::vector<std::pair<std::string, Bytes>>;

inline std::filesystem::path DemoDataFolder() {
    return (quarrix::test::HelperProgram("data_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

inline Bytes MakeZip(const Entries& entries) {
    demo_data::StoredZipWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    return writer.Finish();
}

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    quarrix::test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A data folder with the demo palette, the given "base" pack entries (the
// other packs empty) and "shapes.zip" entries.
inline void WriteDataFolder(const std::filesystem::path& folder, const Entries& basePack, const Entries& shapes) {
    WriteBytes(folder / "palette0", demo_data::EncodePalette(demo_data::DemoPalette()));
    for (std::string_view pack : kBitmapPackNames) {
        WriteBytes(folder / "bitmaps" / (std::string(pack) + ".zip"), MakeZip(pack == "base" ? basePack : Entries{}));
    }
    WriteBytes(folder / "shapes.zip", MakeZip(shapes));
}

}  // namespace quarrix::client::assets::test
