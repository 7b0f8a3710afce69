#pragma once
// The session's map downloads from the map service: what the connect step
// installs with GameSession::SetMapDownloadStarter.

#include <filesystem>
#include <string>
#include <string_view>

#include "data/map_downloads.h"
#include "session/game_session.h"

namespace quarrix::client {

// For a server of the map service (EnvironmentForServer): each map the
// session asks for is fetched into the user's map cache on a thread of its
// own. Empty for any other server, whose maps come from the data folder.
MapDownloadStarter MapDownloadStarterFor(std::string_view host, int port);

// The same for a known environment, cache folder and downloader: an empty
// folder means the user's map cache, an empty downloader the system's HTTPS
// download.
MapDownloadStarter MapDownloadStarterFor(std::string environment, std::filesystem::path cacheFolder,
                                         map_assets::Downloader downloader);

}  // namespace quarrix::client
