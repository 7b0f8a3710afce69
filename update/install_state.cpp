/*
 * Reads the launcher's state file, parses it into an InstallState, decides whether a verified feed
 * counts as an update, and hashes files. ReadInstallState checks the path with IsPlainFile, reads
 * at most kStateSizeLimit bytes and passes them to ParseInstallState. IsUpdateAvailable runs that
 * read and then CheckFeed, and turns any wide-text throw from either into false. HashFile streams
 * a file through Sha256Hash and returns the digest as lower-case hex.
 */
#include "update/install_state.h"

#include <fstream>
#include <vector>

#include "update/feed_text.h"
#include "update/update_client.h"

namespace ge::update {
namespace {

// The first line must match this exactly. SplitLines has already dropped a trailing carriage
// return. Any other first line, including another format number, makes the whole file read as an
// empty state.
constexpr std::string_view kStateFormatLine = "quarrix-update-state 1";
constexpr std::size_t kHashBlockSize = 1024 * 1024;

}  // namespace

void InstallState::CheckFeed(const Feed& feed) const {
    if (!product.empty() && product != feed.product)
        throw L"This installation is " + WidenAscii(product) + L", but update.ini points to a feed for " +
            WidenAscii(feed.product) + L".";
    // Only a smaller serial on the same product and channel is refused. An equal serial passes,
    // and a feed for another channel passes whatever its serial.
    if (product == feed.product && channel == feed.channel && feed.serial < serial)
        throw std::wstring(L"The update server offered an older release than the one installed. Try again later.");
}

InstallState ReadInstallState(const std::filesystem::path& installFolder) {
    const std::filesystem::path path = UpdateFolderPath(installFolder) / "state";
    // A missing file, a folder or a path through a link reads as an empty state with no product,
    // so CheckFeed then accepts any feed that is not older.
    if (!IsPlainFile(path)) return {};
    const std::vector<std::uint8_t> bytes = ReadFileLimited(path, kStateSizeLimit);
    return ParseInstallState(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

InstallState ParseInstallState(std::string_view text) {
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || lines.front() != kStateFormatLine) return {};

    InstallState state;
    std::vector<std::string> fields;
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The path is everything after the fourth field, so it may hold spaces. For example, "file
        // <hex> 10 20 - data/a b.pak" stores the path "data/a b.pak". One bad entry drops the
        // whole state, not just that entry.
        if (line.size() >= 5 && line.compare(0, 5, "file ") == 0) {
            InstalledFile file;
            if (!SplitFields(std::string_view(line).substr(5), 4, fields, rest) || !IsSafeRelativePath(rest) ||
                !DecodeHex(fields[0], 32) || (fields[3] != "-" && !DecodeHex(fields[3], 32)) ||
                !ParseDecimal(fields[1], file.firstNumber) || !ParseDecimal(fields[2], file.secondNumber))
                return {};
            file.path = rest;
            file.sha256 = fields[0];
            if (fields[3] != "-") file.extraSha256 = fields[3];
            // Paths that differ only in case share one key, so the later line replaces the earlier
            // one.
            state.files[LowerAscii(rest)] = std::move(file);
        } else if (SplitFields(line, 1, fields, rest)) {
            const std::string& key = fields[0];
            if (key == "product") state.product = rest;
            else if (key == "channel") state.channel = rest;
            else if (key == "version") state.version = rest;
            else if (key == "serial" && !ParseDecimal(rest, state.serial)) return {};
        }
    }
    return state;
}

bool IsUpdateAvailable(const std::filesystem::path& installFolder, const Feed& feed,
                       const std::string& runningVersion) {
    try {
        ReadInstallState(installFolder).CheckFeed(feed);
    } catch (const std::wstring&) {
        return false;
    }
    // An equal version string is no update even when the serial grew. The version must also pass
    // as a safe name segment.
    return feed.version != runningVersion && IsSafeNameSegment(feed.version);
}

std::string HashFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw L"Could not read " + path.wstring();
    Sha256Hash hash;
    std::vector<char> block(kHashBlockSize);
    for (;;) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        hash.Update({reinterpret_cast<const std::uint8_t*>(block.data()), count});
        // The bytes from gcount are hashed before this test, so a short last block still counts. A
        // read that hits end of file sets both eof and fail, so it leaves the loop here instead of
        // throwing below.
        if (file.eof()) break;
        if (!file) throw L"Could not read " + path.wstring();
    }
    const quarrix::crypto::Sha256Digest digest = hash.Finish();
    return HexLower(digest);
}

}  // namespace ge::update
