#pragma once
// Map downloads from the map service into the map cache (data/map_manifest.h).
//
// A live game's server names its map; Begin fetches it for the service
// environment of that server (EnvironmentForServer). A replay needs the exact
// terrain it was recorded on; BeginReplay looks in the data folder, then in
// the cache, then downloads from each environment in turn. Each call runs on a
// detached thread of its own and hands its result over through the future
// only; a dropped future lets the task finish and discards the result.
//
// Requests go to one HTTPS host (MapService) for every environment:
//   /api/v1/map-assets/<env>/<map>/manifest[?terrain=<hash>]
//   /api/v1/map-assets/<env>/objects/<map hash>/<file>
// Every path is built from checked names only, so nothing needs escaping.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>

namespace quarrix::client::map_assets {

// Where the map service is. A setting so that tests can point the client at a
// local server; the default is the maker's service over HTTPS on port 443.
struct MapServiceEndpoint {
    std::string host = "maps.quarrix.net";
    std::uint16_t port = 443;
    bool secure = true;  // false: plain HTTP, for a local test server only
    int resolve_timeout_ms = 5000;
    int connect_timeout_ms = 10000;
    int send_timeout_ms = 15000;
    int receive_timeout_ms = 15000;  // a body that stalls this long is interrupted
    // Counted from the start of the body and checked after each block, so a
    // body that trickles in cannot hold a download open for ever.
    std::chrono::milliseconds body_time_limit{60000};
};
MapServiceEndpoint MapService();
void SetMapService(const MapServiceEndpoint& endpoint);

// The service environment of a game server: "production", "development",
// "duel" or "ranked" by port (2627 to 2630) for the official hosts (compared
// case-insensitively), else empty.
std::string EnvironmentForServer(std::string_view host, int port);

// Downloads one request path into the destination file; more than `limit`
// body bytes fail.
using Downloader =
    std::function<void(const std::string& requestPath, const std::filesystem::path& destination, std::uint64_t limit)>;

// The system's HTTPS download (WinHTTP; Linux builds have none and throw
// "Cannot start map download"). Redirects are not followed, only status 200 is
// accepted, the body is streamed to the file in 64 KiB blocks and may take at
// most 60 s from its first byte. Throws std::runtime_error with the failure's
// player text.
void DownloadFile(const std::string& requestPath, const std::filesystem::path& destination, std::uint64_t limit);

// Fetches the map's current revision (or the one with the terrain hash, when
// not 0) into the cache and returns its folder; an installed, intact revision
// is reused after one manifest request. Downloads go to a staging folder of
// this fetch, which is removed however the fetch ends; only a verified
// staging folder is renamed into place. An empty downloader means
// DownloadFile.
std::filesystem::path FetchMap(const std::filesystem::path& cacheFolder, const std::string& environment,
                               const std::string& mapName, std::uint32_t terrainHash, const Downloader& downloader);

// The map folder for a replay: the data folder's map when its terrain matches
// (terrain hash 0 matches any) and it has a "tagmap2", else a verified cached
// revision with that terrain hash, else a download from "production",
// "development", "duel" and "ranked" in this order.
std::filesystem::path FindReplayMap(const std::filesystem::path& dataFolder, const std::string& mapName,
                                    std::uint32_t terrainHash);
// The same with the cache folder and downloader given.
std::filesystem::path FindReplayMap(const std::filesystem::path& dataFolder, const std::string& mapName,
                                    std::uint32_t terrainHash, const std::filesystem::path& cacheFolder,
                                    const Downloader& downloader);

// FetchMap into CacheRoot() on a thread of its own.
std::future<std::filesystem::path> Begin(const std::string& environment, const std::string& mapName,
                                         std::uint32_t terrainHash);
// FindReplayMap on a thread of its own.
std::future<std::filesystem::path> BeginReplay(const std::filesystem::path& dataFolder, const std::string& mapName,
                                               std::uint32_t terrainHash);

}  // namespace quarrix::client::map_assets
