#pragma once
// The map cache and the manifests of the map service.
//
// A map revision is one folder in the cache, named by its map hash, holding
// the manifest as received ("manifest") and the files it lists. Installed
// folders only ever appear whole (a rename of a verified staging folder), are
// never changed afterwards, and are verified against their manifest before a
// reader uses them; nothing is locked, so threads and other client processes
// share the cache freely.
//
// Manifest text (at most 4096 bytes, lines end with '\n'):
//   QUARRIX-MAP-1
//   <map name>                       compared whole with the expected name
//   <map hash>                       64 of 0-9a-f
//   <terrain hash>                   unsigned decimal, at most 4294967295
//   <file> <sha-256> <size>          one line per file, to the end
// Files are "land" and "tagmap2" (both required), "start_script" and
// "geometry.qfg" (optional), each at most once.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/land_grid.h"

namespace quarrix::client::map_assets {

inline constexpr std::size_t kMaxManifestBytes = 4096;
inline constexpr std::size_t kMaxMapNameBytes = 64;
inline constexpr std::uint64_t kMaxGeometryBytes = 32u * 1024 * 1024;
inline constexpr std::uint64_t kMaxMapFileBytes = 12u * 1024 * 1024;

struct ManifestFile {
    std::string name;    // "land", "tagmap2", "start_script" or "geometry.qfg"
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;
};

struct Manifest {
    std::string name;
    std::string map_hash;
    std::uint32_t terrain_hash = 0;   // 0: none given
    std::vector<ManifestFile> files;  // in manifest order
};

// 1 to 64 bytes of ASCII letters, digits, '_' and '-'.
bool IsMapName(std::string_view name);
// Exactly 64 characters of "0123456789abcdef".
bool IsMapHash(std::string_view text);

// The user's cache folder: local application data, "Quarrix", "map-cache-v1".
// Only forms the path (the system creates local application data when it is
// missing); throws std::runtime_error "Cannot locate map cache".
std::filesystem::path CacheRoot();

// The whole regular file (a manifest or a map's land), bytes as they are, at
// most maxBytes of them (by default as many as a land may have);
// std::runtime_error "Cannot read map manifest" when it cannot be opened or
// read, is no regular file (a device name among its path's elements included)
// or is larger.
std::string ReadFileText(const std::filesystem::path& path, std::uint64_t maxBytes = assets::kMaxLandFileBytes);

// Throws std::runtime_error with "Invalid map manifest", "Invalid map manifest
// identity", "Invalid map terrain hash", "Invalid map file record", "Invalid
// map file" or "Map is missing required assets".
Manifest ParseManifest(std::string_view text, std::string_view expectedName);

// SHA-256 of the file's bytes in lower-case hexadecimal; throws when the file
// cannot be read.
std::string HashFile(const std::filesystem::path& path);

// True when every listed file is a regular file in the folder with the listed
// size and digest (sizes are compared first, so a wrong size is never hashed).
// Extra files do not matter. Never throws: any failure is a mismatch.
bool VerifyFiles(const std::filesystem::path& folder, const Manifest& manifest) noexcept;

// 32-bit FNV-1a over width, height (uint32 little-endian), extent x and z
// (IEEE single, little-endian) and every height sample in stored order.
std::uint32_t TerrainHash(const assets::LandGrid& land);

}  // namespace quarrix::client::map_assets
