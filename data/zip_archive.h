#pragma once
// The older game's packs: ZIP archives whose entries are all stored without
// compression, held whole in memory and checked strictly.
//
//   [local header][name][extra][data] ... [central record][name][extra][comment] ... [end record][comment]
//   |<-------------- data area --------------->|<------------ directory ----------->|
//
// Opening walks the central directory and refuses anything but unencrypted,
// stored entries, a single disk, and a directory that fills its declared span
// exactly. Reading an entry checks its local header against the central record,
// keeps its data inside the data area and verifies the CRC-32. The local
// header's own CRC and sizes are never read, so archives written with data
// descriptors are read like any other.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/asset_file.h"

namespace quarrix::client::assets {

class ZipArchive {
public:
    // Reads the file with ReadAssetFile, then parses its directory.
    explicit ZipArchive(const std::filesystem::path& path);
    // Takes bytes already in memory.
    explicit ZipArchive(Bytes bytes);

    ZipArchive(ZipArchive&&) noexcept = default;
    ZipArchive& operator=(ZipArchive&&) noexcept = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Exact bytes of the name: no case folding, no path normalisation.
    bool Contains(std::string_view name) const;
    // A fresh copy of the entry's content, verified; the archive is unchanged.
    Bytes Read(std::string_view name) const;

    std::uint16_t EntryCount() const { return entry_count_; }
    // The distinct entry names in byte order.
    std::vector<std::string> EntryNames() const;

private:
    void ParseDirectory();

    Bytes bytes_;
    // Entry name -> offset of its central record. A name that occurs twice
    // maps to the later record.
    std::map<std::string, std::uint64_t, std::less<>> directory_;
    std::uint16_t entry_count_ = 0;
    std::uint32_t directory_offset_ = 0;  // also the end of the data area
};

}  // namespace quarrix::client::assets
