#pragma once
// The demo data folder the build wrote, and small fixtures made with the demo
// data writers.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/asset_file.h"
#include "data/zip_archive.h"
#include "support/process.h"
#include "tools/demo_data/zip_writer.h"

namespace quarrix::client::assets::test {

inline std::filesystem::path DemoDataFolder() {
    return (quarrix::test::HelperProgram("data_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

inline Bytes MakeZip(const std::vector<std::pair<std::string, Bytes>>& entries) {
    demo_data::StoredZipWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    return writer.Finish();
}

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace quarrix::client::assets::test
