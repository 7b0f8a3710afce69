/*
 * Finds the map folder for a live game or a replay and fetches missing revisions from the map
 * service into the cache. FetchMap downloads the manifest into a staging folder that belongs to
 * this fetch. It returns an installed revision that verifies; otherwise it downloads each listed
 * file, verifies the staging folder and passes it to Install, which renames it to the map-hash
 * folder. FindReplayMapWith tries the data folder, then the cache, then FetchMap for each entry of
 * kEnvironments in order, swallowing each failure. The service endpoint is process-wide state
 * behind service_mutex, and staging_counter together with the process id keeps concurrent staging
 * folders apart.
 */
#include "data/map_downloads.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/detached_task.h"
#include "base/protected_text.h"
#include "data/asset_file.h"
#include "data/land_grid.h"
#include "data/map_cache_platform.h"
#include "data/map_manifest.h"

namespace quarrix::client::map_assets {
namespace {

constexpr std::uint32_t kInvalidReplayMapNameText = 233;

// The order matters twice: EnvironmentForServer maps port kFirstEnvironmentPort + i to entry i,
// and FindReplayMapWith tries the entries in this order.
constexpr std::array<std::string_view, 4> kEnvironments = {"production", "development", "duel", "ranked"};
// Example: port 2629 gives index 2, "duel"; ports 2626 and 2631 fall outside the table and give no
// environment.
constexpr int kFirstEnvironmentPort = 2627;

// The maker's game servers: the main domain, the fixed server address, and
// the development and duel sub-domains.
constexpr std::array<std::string_view, 4> kOfficialHosts = {"quarrix.net", "203.0.113.26", "dev.quarrix.net",
                                                            "duel.quarrix.net"};

// Guards service_endpoint; MapService copies it out under the lock, so a reader never sees an
// endpoint that SetMapService has only partly written.
std::mutex service_mutex;
MapServiceEndpoint service_endpoint;

// Names the staging folders of this process: the first fetch uses 1.
std::atomic<std::uint32_t> staging_counter{0};

// Exact, case-sensitive match. FetchMap uses it so that the environment segment of a request path
// is always one of the four known names.
bool IsEnvironment(std::string_view name) {
    for (std::string_view environment : kEnvironments) {
        if (name == environment) return true;
    }
    return false;
}

// Removes the staging folder however the fetch ends.
class StagingFolder {
public:
    // The folder must be new: create_directory returns false without an error for an existing
    // directory, so that case becomes file_exists and is thrown. This keeps two fetches from ever
    // sharing one staging folder.
    explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {
        std::error_code error;
        if (!std::filesystem::create_directory(path_, error) || error) {
            if (!error) error = std::make_error_code(std::errc::file_exists);
            throw std::filesystem::filesystem_error("create_directory", path_, error);
        }
    }
    // Errors are ignored because a destructor must not throw. After a successful Install has
    // renamed the folder away, the path no longer exists and there is nothing to remove.
    ~StagingFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that only one owner removes the folder.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes final hold a verified revision and returns it. An existing final that verifies is kept,
// and the staging copy is left for its destructor to remove. A final that fails verification is
// removed first so that the rename can take its place.
std::filesystem::path Install(const StagingFolder& staging, const std::filesystem::path& final,
                              const Manifest& manifest) {
    std::error_code error;
    const bool exists = std::filesystem::exists(final, error);
    if (error) throw std::filesystem::filesystem_error("exists", final, error);
    if (exists) {
        if (VerifyFiles(final, manifest)) return final;
        std::filesystem::remove_all(final, error);
        if (error) throw std::filesystem::filesystem_error("remove_all", final, error);
    }
    // Another fetch of the same revision may have won the race: its folder
    // counts when it verifies.
    if (!detail::RenameFolder(staging.Path(), final) && !VerifyFiles(final, manifest)) {
        assets::ThrowAssetError("Cannot install downloaded map");
    }
    return final;
}

// A failure to read, parse or hash the land is caught and means not found. Terrain hash 0 accepts
// any terrain, but the land must still parse, because localHash is computed before the comparison.
std::optional<std::filesystem::path> FindLocalMap(const std::filesystem::path& dataFolder, const std::string& mapName,
                                                  std::uint32_t terrainHash) {
    try {
        const std::filesystem::path folder = dataFolder / "maps" / mapName;
        const std::uint32_t localHash = TerrainHash(assets::ParseLand(ReadFileText(folder / "land")));
        std::error_code error;
        // The non-throwing is_regular_file returns false on error, so the error code needs no
        // separate check.
        if ((terrainHash == 0 || terrainHash == localHash) && std::filesystem::is_regular_file(folder / "tagmap2", error)) {
            return folder;
        }
    } catch (...) {
        // No usable local map: the cache and the service are next.
    }
    return std::nullopt;
}

// Only entries named like a map hash are parsed. The first one whose manifest names this map,
// matches the terrain (0 matches any) and verifies is returned. The order is whatever the
// directory iteration gives, so with hash 0 and several revisions any verified one may be the
// result.
std::optional<std::filesystem::path> FindCachedMap(const std::filesystem::path& cacheFolder,
                                                   const std::string& mapName, std::uint32_t terrainHash) {
    std::error_code error;
    std::filesystem::directory_iterator entries(cacheFolder, error);
    if (error) return std::nullopt;  // no cache yet
    for (const std::filesystem::directory_iterator end; entries != end;) {
        const std::filesystem::path entry = entries->path();
        try {
            if (IsMapHash(entry.filename().string())) {
                const Manifest manifest = ParseManifest(ReadFileText(entry / "manifest", kMaxManifestBytes), mapName);
                if ((terrainHash == 0 || terrainHash == manifest.terrain_hash) && VerifyFiles(entry, manifest)) {
                    return entry;
                }
            }
        } catch (...) {
            // Another map's revision, a damaged one or a name that is no text:
            // not this replay's.
        }
        // Advancing happens outside the try, so a failed increment is thrown instead of silently
        // ending the search.
        entries.increment(error);
        if (error) throw std::filesystem::filesystem_error("directory_iterator::operator++", cacheFolder, error);
    }
    return std::nullopt;
}

// cacheFolderOf is called only when the data folder has no match, so resolving CacheRoot, which
// can throw, is skipped for a local map. Each environment's FetchMap failure is swallowed; only
// when all four fail does the generic error reach the caller, and the individual reasons are lost.
std::filesystem::path FindReplayMapWith(const std::filesystem::path& dataFolder, const std::string& mapName,
                                        std::uint32_t terrainHash,
                                        const std::function<std::filesystem::path()>& cacheFolderOf,
                                        const Downloader& downloader) {
    {
        // The name is checked before it is joined onto any path or request, so FindLocalMap and
        // FetchMap only ever see names that IsMapName accepted.
        ProtectedTextBuffer invalidName;
        invalidName.Lookup(kInvalidReplayMapNameText);
        if (!IsMapName(mapName)) throw std::runtime_error(invalidName.Text());
    }
    if (std::optional<std::filesystem::path> local = FindLocalMap(dataFolder, mapName, terrainHash)) return *local;
    const std::filesystem::path cacheFolder = cacheFolderOf();
    if (std::optional<std::filesystem::path> cached = FindCachedMap(cacheFolder, mapName, terrainHash)) {
        return *cached;
    }
    for (std::string_view environment : kEnvironments) {
        try {
            return FetchMap(cacheFolder, std::string(environment), mapName, terrainHash, downloader);
        } catch (...) {
            // The next environment may have it.
        }
    }
    assets::ThrowAssetError(
        "Matching replay map could not be downloaded. Check your connection and reopen the replay.");
}

}  // namespace

MapServiceEndpoint MapService() {
    const std::lock_guard lock(service_mutex);
    return service_endpoint;
}

void SetMapService(const MapServiceEndpoint& endpoint) {
    const std::lock_guard lock(service_mutex);
    service_endpoint = endpoint;
}

// Lower-cases ASCII only, then needs an exact match in kOfficialHosts; the port picks the
// environment by its offset from kFirstEnvironmentPort. Example: an official host in any letter
// case on port 2628 gives "development", while an unlisted host or a port outside 2627 to 2630
// gives an empty string.
std::string EnvironmentForServer(std::string_view host, int port) {
    std::string lower(host);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bool official = false;
    for (std::string_view name : kOfficialHosts) official = official || lower == name;
    const int index = port - kFirstEnvironmentPort;
    if (!official || index < 0 || index >= static_cast<int>(kEnvironments.size())) return {};
    return std::string(kEnvironments[static_cast<std::size_t>(index)]);
}

std::filesystem::path FetchMap(const std::filesystem::path& cacheFolder, const std::string& environment,
                               const std::string& mapName, std::uint32_t terrainHash, const Downloader& downloader) {
    // Both names become segments of the request path, so they are checked before anything is
    // downloaded.
    if (!IsMapName(mapName) || !IsEnvironment(environment)) assets::ThrowAssetError("Invalid map request");
    // The conditional yields a temporary Downloader, which the const reference keeps alive until
    // the function returns. An empty std::function cannot be called, so DownloadFile stands in for
    // it.
    const Downloader& download = downloader ? downloader : Downloader(DownloadFile);
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    if (error) throw std::filesystem::filesystem_error("create_directories", cacheFolder, error);
    // The counter and the process id together make the staging name unique across threads and
    // across client processes, e.g. "pending-4120-3" for the third fetch of process 4120.
    const std::uint32_t stagingNumber = ++staging_counter;
    const StagingFolder staging(cacheFolder / ("pending-" + std::to_string(detail::ProcessId()) + "-" +
                                               std::to_string(stagingNumber)));

    const std::string base = "/api/v1/map-assets/" + environment;
    std::string manifestRequest = base + "/" + mapName + "/manifest";
    // The query asks for the revision with this terrain. The parsed manifest is still compared
    // against the hash below, so a reply with other terrain is rejected.
    if (terrainHash != 0) manifestRequest += "?terrain=" + std::to_string(terrainHash);
    download(manifestRequest, staging.Path() / "manifest", kMaxManifestBytes);
    const Manifest manifest = ParseManifest(ReadFileText(staging.Path() / "manifest", kMaxManifestBytes), mapName);
    if (terrainHash != 0 && terrainHash != manifest.terrain_hash)
        assets::ThrowAssetError("Matching replay map is unavailable");

    // Revisions are keyed by map hash. An intact installed copy is therefore returned after only
    // the manifest request, and the staging folder holding the fresh manifest is discarded.
    const std::filesystem::path final = cacheFolder / manifest.map_hash;
    if (VerifyFiles(final, manifest)) return final;
    for (const ManifestFile& file : manifest.files) {
        // Each download is limited to the size its manifest line declares, so an oversized body
        // fails during the download rather than at verification.
        download(base + "/objects/" + manifest.map_hash + "/" + file.name, staging.Path() / file.name, file.size);
    }
    // Install verifies only an existing final folder, so the staging folder must pass here before
    // it can be renamed into place.
    if (!VerifyFiles(staging.Path(), manifest))
        assets::ThrowAssetError("Map download failed verification. Reconnect to retry.");
    return Install(staging, final, manifest);
}

std::filesystem::path FindReplayMap(const std::filesystem::path& dataFolder, const std::string& mapName,
                                    std::uint32_t terrainHash) {
    // The cache folder is CacheRoot, resolved only if the data folder has no match; the empty
    // downloader selects DownloadFile inside FetchMap.
    return FindReplayMapWith(dataFolder, mapName, terrainHash, CacheRoot, {});
}

std::filesystem::path FindReplayMap(const std::filesystem::path& dataFolder, const std::string& mapName,
                                    std::uint32_t terrainHash, const std::filesystem::path& cacheFolder,
                                    const Downloader& downloader) {
    // The lambda captures cacheFolder by reference, which is safe to use because it is only called
    // during this call.
    return FindReplayMapWith(
        dataFolder, mapName, terrainHash, [&cacheFolder] { return cacheFolder; }, downloader);
}

std::future<std::filesystem::path> Begin(const std::string& environment, const std::string& mapName,
                                         std::uint32_t terrainHash) {
    // Arguments are captured by value because the task outlives this call, and CacheRoot is
    // resolved inside the task rather than here.
    return StartDetachedTask(
        [environment, mapName, terrainHash] { return FetchMap(CacheRoot(), environment, mapName, terrainHash, {}); });
}

std::future<std::filesystem::path> BeginReplay(const std::filesystem::path& dataFolder, const std::string& mapName,
                                               std::uint32_t terrainHash) {
    return StartDetachedTask(
        [dataFolder, mapName, terrainHash] { return FindReplayMap(dataFolder, mapName, terrainHash); });
}

}  // namespace quarrix::client::map_assets
