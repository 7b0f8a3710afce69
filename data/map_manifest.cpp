/*
 * Checks map names and hashes, parses the manifest text into a Manifest, and verifies map files
 * against it. ParseManifest reads the fixed header lines through LineReader, then one record per
 * remaining line via Tokens and Decimal, applying the per-file size limits from SizeLimit.
 * VerifyFiles compares each listed file's type, size and SHA-256 and turns every failure into
 * false. TerrainHash produces the FNV-1a value that the downloads code compares with a manifest's
 * terrain hash.
 */
#include "data/map_manifest.h"

#include <array>
#include <bit>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/crypto.h"
#include "base/hex_text.h"
#include "base/regular_file.h"
#include "data/asset_file.h"
#include "data/map_cache_platform.h"

namespace quarrix::client::map_assets {
namespace {

// Must equal the first line exactly; a trailing '\r' or space makes it differ.
constexpr std::string_view kMagic = "QUARRIX-MAP-1";

// ASCII only and without '/', '\\' or '.', so a map name accepted by IsMapName always stays a
// single path element.
bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// White space as the C locale's stream extraction skips it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits at runs of IsSpace characters and drops empty pieces, so "  a\tb  " gives "a" and "b".
// The views point into line, which must outlive them.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// An unsigned decimal number that fits 64 bits; digits only.
std::optional<std::uint64_t> Decimal(std::string_view token) {
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The check comes before multiplying, so overflow is caught: 18446744073709551615 is
        // accepted, while 18446744073709551616 is rejected at its last digit.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The lines of the text split at '\n'; a final '\n' ends the last line
// rather than starting an empty one.
class LineReader {
public:
    // Holds a view, so the text must outlive the reader.
    explicit LineReader(std::string_view text) : text_(text) {}
    bool AtEnd() const { return position_ >= text_.size(); }
    // A missing line reads as empty.
    std::string_view Next() {
        if (AtEnd()) return {};
        const std::size_t end = text_.find('\n', position_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        const std::string_view line = text_.substr(position_, stop - position_);
        // Stepping past the '\n' means "a\n" yields one line and then AtEnd, while "a\n\n" yields
        // "a" and then an empty line, which ParseManifest rejects as a record.
        position_ = end == std::string_view::npos ? text_.size() : end + 1;
        return line;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Also serves as the list of allowed file names: nullopt marks a name that a manifest may not
// list.
std::optional<std::uint64_t> SizeLimit(std::string_view name) {
    if (name == "geometry.qfg") return kMaxGeometryBytes;
    if (name == "land" || name == "tagmap2" || name == "start_script") return kMaxMapFileBytes;
    return std::nullopt;
}

}  // namespace

bool IsMapName(std::string_view name) {
    if (name.empty() || name.size() > kMaxMapNameBytes) return false;
    for (char c : name) {
        if (!IsNameByte(c)) return false;
    }
    return true;
}

bool IsMapHash(std::string_view text) {
    // Matching the lower-case digit set also rejects upper-case hexadecimal.
    return text.size() == 64 && text.find_first_not_of(kLowerHexDigits) == std::string_view::npos;
}

std::filesystem::path CacheRoot() {
    const std::optional<std::filesystem::path> base = detail::LocalApplicationData();
    // The parent folder is only located here; nothing is created.
    if (!base) assets::ThrowAssetError("Cannot locate map cache");
    return *base / "Quarrix" / "map-cache-v1";
}

std::string ReadFileText(const std::filesystem::path& path, std::uint64_t maxBytes) {
    std::string text;
    // Every result other than Ok, including a file larger than maxBytes, becomes this one error,
    // even when the file being read is a land.
    if (ReadRegularFile(path, maxBytes, text) != FileReadResult::Ok) {
        assets::ThrowAssetError("Cannot read map manifest");
    }
    return text;
}

Manifest ParseManifest(std::string_view text, std::string_view expectedName) {
    // expectedName is checked as well, because the manifest's name line is compared with it byte
    // for byte.
    if (text.size() > kMaxManifestBytes || !IsMapName(expectedName)) assets::ThrowAssetError("Invalid map manifest");
    LineReader lines(text);
    const std::string_view magic = lines.Next();
    const std::string_view name = lines.Next();
    const std::string_view hash = lines.Next();
    // A manifest for another map fails here, which is how FindCachedMap skips other maps'
    // revisions.
    if (magic != kMagic || name != expectedName || !IsMapHash(hash))
        assets::ThrowAssetError("Invalid map manifest identity");

    Manifest manifest;
    manifest.name = std::string(name);
    manifest.map_hash = std::string(hash);
    const std::vector<std::string_view> terrain = Tokens(lines.Next());
    // The line must be exactly one token: "42 7" fails on the count, and "4294967296" fails the
    // 32-bit range.
    const std::optional<std::uint64_t> terrainHash = terrain.empty() ? std::nullopt : Decimal(terrain[0]);
    if (terrain.size() != 1 || !terrainHash || *terrainHash > UINT32_MAX)
        assets::ThrowAssetError("Invalid map terrain hash");
    manifest.terrain_hash = static_cast<std::uint32_t>(*terrainHash);

    bool seenLand = false;
    bool seenTagMap = false;
    // Every remaining line must be a record, so an empty line fails.
    while (!lines.AtEnd()) {
        const std::vector<std::string_view> record = Tokens(lines.Next());
        // A record is name, digest and size; any other token count leaves size empty and fails.
        const std::optional<std::uint64_t> size = record.size() == 3 ? Decimal(record[2]) : std::nullopt;
        if (!size) assets::ThrowAssetError("Invalid map file record");
        const std::string_view fileName = record[0];
        const std::optional<std::uint64_t> limit = SizeLimit(fileName);
        bool repeated = false;
        for (const ManifestFile& file : manifest.files) repeated = repeated || file.name == fileName;
        // At most four names pass SizeLimit, each only once, so the linear duplicate scan stays
        // small.
        if (!limit || repeated || !IsMapHash(record[1]) || *size > *limit) assets::ThrowAssetError("Invalid map file");
        seenLand = seenLand || fileName == "land";
        seenTagMap = seenTagMap || fileName == "tagmap2";
        manifest.files.push_back({std::string(fileName), std::string(record[1]), *size});
    }
    if (!seenLand || !seenTagMap) assets::ThrowAssetError("Map is missing required assets");
    return manifest;
}

std::string HashFile(const std::filesystem::path& path) {
    return HexLower(crypto::Sha256File(path));
}

// Checks type, then size, then digest, so a wrong size is never hashed. The catch covers HashFile,
// which throws on read errors.
bool VerifyFiles(const std::filesystem::path& folder, const Manifest& manifest) noexcept {
    try {
        for (const ManifestFile& file : manifest.files) {
            const std::filesystem::path path = folder / file.name;
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error) || error) return false;
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            if (error || size != file.size) return false;
            if (HashFile(path) != file.sha256) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// FNV-1a with the standard 32-bit offset basis and prime. Each value is fed low byte first by
// shifting, so the result does not depend on the host's byte order.
std::uint32_t TerrainHash(const assets::LandGrid& land) {
    std::uint32_t hash = 0x811C9DC5u;
    const auto add = [&hash](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (value >> shift) & 0xFFu;
            hash *= 0x01000193u;
        }
    };
    add(land.width);
    add(land.height);
    // bit_cast hashes the float's bit pattern, so 0.0 and -0.0 give different hashes, and any
    // change to any bit changes the result.
    add(std::bit_cast<std::uint32_t>(land.extent_x));
    add(std::bit_cast<std::uint32_t>(land.extent_z));
    for (float sample : land.heights) add(std::bit_cast<std::uint32_t>(sample));
    return hash;
}

}  // namespace quarrix::client::map_assets
