#pragma once
// A map service over a table of request paths, for FetchMap's downloader: map
// revisions are published under an environment, requests are recorded.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/crypto.h"
#include "data/map_downloads.h"
#include "support/temp_dir.h"

namespace quarrix::client::map_assets::test {

inline std::string Hex(const crypto::Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

inline std::string Sha256Hex(std::string_view bytes) {
    return Hex(crypto::Sha256(crypto::AsBytes(bytes)));
}

struct MapRevision {
    std::string name = "melee";
    std::string map_hash = std::string(64, 'a');
    std::uint32_t terrain_hash = 0;
    std::vector<std::pair<std::string, std::string>> files = {{"land", "3x3\n40x40\n0 0\n1 1\n1 2\n0 3\n0 4\n0 5\n0 6\n0 7\n0 8\n"},
                                                              {"tagmap2", "Grs001\n"}};

    std::string ManifestText() const {
        std::string text = "QUARRIX-MAP-1\n" + name + "\n" + map_hash + "\n" + std::to_string(terrain_hash) + "\n";
        for (const auto& [file, bytes] : files) {
            text += file + " " + Sha256Hex(bytes) + " " + std::to_string(bytes.size()) + "\n";
        }
        return text;
    }
    // The revision as an installed cache folder.
    void WriteTo(const std::filesystem::path& folder) const {
        std::filesystem::create_directories(folder);
        quarrix::test::WriteFile(folder / "manifest", ManifestText());
        for (const auto& [file, bytes] : files) quarrix::test::WriteFile(folder / file, bytes);
    }
};

struct ServiceRequest {
    std::string path;
    std::uint64_t limit = 0;
};

class FixtureService {
public:
    // The manifest answers for the map, with "?terrain=" when given.
    void Publish(const std::string& environment, const MapRevision& revision, std::uint32_t terrainQuery = 0) {
        const std::string base = "/api/v1/map-assets/" + environment;
        std::string manifest = base + "/" + revision.name + "/manifest";
        if (terrainQuery != 0) manifest += "?terrain=" + std::to_string(terrainQuery);
        bodies_[manifest] = revision.ManifestText();
        for (const auto& [file, bytes] : revision.files) {
            bodies_[base + "/objects/" + revision.map_hash + "/" + file] = bytes;
        }
    }
    // Serves this body in place of what a path was published with.
    void Replace(const std::string& path, std::string body) { bodies_.at(path) = std::move(body); }

    // Writes the published body, or fails as a 404 does; a body over the
    // limit fails as the real download does.
    Downloader AsDownloader() {
        return [this](const std::string& path, const std::filesystem::path& destination, std::uint64_t limit) {
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back({path, limit});
            }
            if (before_download) before_download(path);
            const auto body = bodies_.find(path);
            if (body == bodies_.end()) throw std::runtime_error("Map revision unavailable. Reconnect to retry.");
            if (body->second.size() > limit) throw std::runtime_error("Map asset exceeds allowed size");
            quarrix::test::WriteFile(destination, body->second);
        };
    }

    std::vector<ServiceRequest> Requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> RequestPaths() const {
        std::vector<std::string> paths;
        for (const ServiceRequest& request : Requests()) paths.push_back(request.path);
        return paths;
    }
    void ClearRequests() {
        const std::lock_guard lock(mutex_);
        requests_.clear();
    }

    // Runs before each request is answered (on the fetch's thread).
    std::function<void(const std::string&)> before_download;

private:
    std::map<std::string, std::string> bodies_;
    mutable std::mutex mutex_;
    std::vector<ServiceRequest> requests_;
};

// The entries of a folder, by file name.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quarrix::client::map_assets::test
