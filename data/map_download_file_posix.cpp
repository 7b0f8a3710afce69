// Linux builds have no system HTTPS client: the native tests give FetchMap a
// downloader of their own.
#include <stdexcept>

#include "data/map_downloads.h"

namespace quarrix::client::map_assets {

void DownloadFile(const std::string&, const std::filesystem::path&, std::uint64_t) {
    throw std::runtime_error("Cannot start map download");
}

}  // namespace quarrix::client::map_assets
