/*
 * Reads the update settings and fetches the signed feed. FetchFeed first prepares the hidden
 * update folder. It then downloads into a per-process file there and reads it back within
 * kFeedSizeLimit. The file is deleted on success and on failure, and only then are the bytes
 * handed to ParseFeed. Failures travel as std::wstring messages.
 */
#include "update/update_client.h"

#include <fstream>
#include <system_error>

#include "base/profile_text.h"
#include "update/feed_text.h"
#include "update/update_platform.h"

namespace ge::update {
namespace {

constexpr std::size_t kProfileBufferUnits = 1024;
constexpr std::wstring_view kTruncated = L"!TRUNCATED!";

// A value of section "update"; one that fills the reader's buffer was cut and
// stands as "!TRUNCATED!".
std::wstring ReadUpdateValue(const std::filesystem::path& file, const char* key) {
    const std::u16string value = quarrix::ReadProfileText(file, "update", key, kProfileBufferUnits);
    // A value that reaches the buffer size less one unit may have been cut by the reader, so it is
    // replaced by the marker. With 1024 units, any value of 1023 or more units counts as cut.
    // ReadSettings then rejects such a feed address.
    if (value.size() >= kProfileBufferUnits - 1) return std::wstring(kTruncated);
    return TrimWide(std::wstring(value.begin(), value.end()));
}

std::wstring LowerWide(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

}  // namespace

bool ReadSettings(const std::filesystem::path& installFolder, Settings& settings) {
    const std::filesystem::path file = installFolder / "update.ini";
    if (!IsPlainFile(file)) return false;
    settings.feed = ReadUpdateValue(file, "feed");
    const std::wstring checkOnStart = ReadUpdateValue(file, "check_on_start");
    // Checking on start stays on unless the value is "0" or "false" in any ASCII case. An empty,
    // missing or truncated value keeps it on.
    settings.checkOnStart = !(checkOnStart == L"0" || LowerWide(checkOnStart) == L"false");
    return !settings.feed.empty() && settings.feed != kTruncated;
}

bool IsPlainFile(const std::filesystem::path& path) {
    const std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
    std::filesystem::path prefix;
    // Each prefix of the normalised absolute path is looked up on its own. A link in any parent
    // folder, not just the last name, therefore makes the path fail. A failed lookup anywhere,
    // such as a missing folder, also gives false.
    for (const std::filesystem::path& component : full) {
        prefix /= component;
        // A bare drive or root ("C:", "C:\", "/") has no attributes to check.
        if (!prefix.has_relative_path()) continue;
        const auto attributes = platform::LookUpAttributes(prefix);
        if (!attributes || attributes->reparsePoint) return false;
    }
    // The walk above only ruled out links and missing parts; this lookup adds the rule that the
    // target is not a folder.
    const auto attributes = platform::LookUpAttributes(path);
    return attributes && !attributes->folder;
}

std::filesystem::path UpdateFolderPath(const std::filesystem::path& installFolder) {
    return installFolder / ".quarrix-update";
}

void PrepareUpdateFolder(const std::filesystem::path& installFolder) {
    const std::filesystem::path folder = UpdateFolderPath(installFolder);
    std::error_code ignored;
    // The error is ignored because the directory test below decides the outcome. A folder that
    // already existed or was just made passes, and anything else throws.
    std::filesystem::create_directories(folder, ignored);
    if (!std::filesystem::is_directory(std::filesystem::status(folder)))
        throw L"Could not create " + folder.wstring() + L". The installation folder must be writable.";
    const auto attributes = platform::LookUpAttributes(folder);
    if (attributes && attributes->reparsePoint)
        throw L"Linked update folders are not supported: " + folder.wstring();
    // A failed lookup or a failed MarkHidden is not an error; the folder is simply left as it is.
    if (attributes && !attributes->hidden) platform::MarkHidden(folder);
}

std::vector<std::uint8_t> ReadFileLimited(const std::filesystem::path& path, std::uint64_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw L"Could not read " + path.wstring();
    // One byte past the limit tells a file that is too large without reading
    // all of it.
    std::vector<std::uint8_t> bytes;
    std::vector<char> block(64 * 1024);
    // Reads 64 KiB blocks and checks the total after each one, so at most limit plus one block is
    // held. For example, with a limit of 100000, the second block brings the total to 131072 and
    // throws.
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
        if (bytes.size() > limit) throw L"This file is larger than expected: " + path.wstring();
    }
    // The loop also ends on a read error; only reaching end of file counts as success.
    if (!file.eof()) throw L"Could not read " + path.wstring();
    return bytes;
}

std::wstring ToWideDecimal(std::uint32_t value) { return std::to_wstring(value); }

Feed FetchFeed(const std::filesystem::path& installFolder, const Settings& settings, const DownloadFunction& download,
               const std::string& keyText) {
    if (keyText.empty()) throw std::wstring(L"This build has no update signing key.");
    PrepareUpdateFolder(installFolder);
    const std::filesystem::path target =
        UpdateFolderPath(installFolder) / (L"feed-" + ToWideDecimal(platform::CurrentProcessId()) + L".download");
    const auto removeTarget = [&target] {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    };
    std::vector<std::uint8_t> bytes;
    try {
        // A download function that fails half-way leaves nothing behind either.
        download(settings.feed, target, kFeedSizeLimit, [](std::uint64_t) {});
        bytes = ReadFileLimited(target, kFeedSizeLimit);
    } catch (...) {
        removeTarget();
        throw;
    }
    // The file is removed before parsing, so a feed that fails verification leaves no file behind
    // either.
    removeTarget();
    return ParseFeed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), keyText);
}

}  // namespace ge::update
