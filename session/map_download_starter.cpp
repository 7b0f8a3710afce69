/*
 * Produces the session's map download starter. The host and port overload finds the map-service
 * environment and returns an empty starter when there is none. The other overload wraps the
 * environment, the cache folder and the downloader in a callable; for each map name, that callable
 * starts a detached task which fetches the map and returns its local path as a wide string.
 */
#include "session/map_download_starter.h"

#include <utility>

#include "base/detached_task.h"
#include "data/map_manifest.h"

namespace quarrix::client {

MapDownloadStarter MapDownloadStarterFor(std::string_view host, int port) {
    std::string environment = map_assets::EnvironmentForServer(host, port);
    if (environment.empty()) return {};
    return MapDownloadStarterFor(std::move(environment), {}, {});
}

MapDownloadStarter MapDownloadStarterFor(std::string environment, std::filesystem::path cacheFolder,
                                         map_assets::Downloader downloader) {
    return [environment = std::move(environment), cacheFolder = std::move(cacheFolder),
            downloader = std::move(downloader)](const std::string& mapName) {
        // Everything is captured by value, so the task keeps its own copies even after the starter
        // is gone.
        return StartDetachedTask([environment, cacheFolder, downloader, mapName] {
            // Located on the fetch's thread, so that a failure reaches the future.
            const std::filesystem::path cache = cacheFolder.empty() ? map_assets::CacheRoot() : cacheFolder;
            return map_assets::FetchMap(cache, environment, mapName, 0, downloader).wstring();
        });
    };
}

}  // namespace quarrix::client
