// DownloadFile over WinHTTP against the local HTTPS map service that
// tests/data/map_service.py starts beside this program, and a whole fetch of
// the demo map from it that world loading then reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <string>

#include "data/map_downloads.h"
#include "data/map_manifest.h"
#include "data/world_assets.h"
#include "demo_data_folder.h"
#include "support/local_web_server.h"
#include "support/temp_dir.h"

namespace quarrix::client::map_assets {
namespace {

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;
using quarrix::test::LocalWebEndpoint;
using quarrix::test::LocalWebServer;

// Each test gets a fresh temporary folder, and the map service endpoint is process-wide state:
// SetUp points it at the local HTTPS server and TearDown puts back a default endpoint, so no later
// test inherits this port or these limits.
class MapServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapServiceEndpoint local;
        local.host = "127.0.0.1";
        local.port = LocalWebEndpoint(LocalWebServer::kHttps).port;
        // These limits are short so that the stalled and trickling responses in the first test end
        // within a second or two rather than hanging the run.
        local.receive_timeout_ms = 1000;
        local.body_time_limit = std::chrono::milliseconds(1500);
        SetMapService(local);
    }
    void TearDown() override { SetMapService({}); }

    quarrix::test::TempDir dir_;
};

// The limit is inclusive: /bytes/4096 with limit 4096 downloads, and /bytes/4097 with the same
// limit fails with the size message. A zero limit still allows a zero-byte body. Redirects and
// missing paths give the same "unavailable" message, because only a whole status-200 body counts
// as a download.
TEST_F(MapServiceTest, DownloadsOnlyWholeBodiesOfStatus200WithinTheirLimits) {
    struct Case {
        const char* path;
        std::uint64_t limit;
        const char* message;  // nullptr: downloaded
        std::uint64_t size;
    };
    const Case cases[] = {
        {"/bytes/4096", 4096, nullptr, 4096},
        {"/bytes/0", 0, nullptr, 0},
        {"/bytes/200000", 200000, nullptr, 200000},
        {"/bytes/4097", 4096, "Map asset exceeds allowed size", 0},
        {"/bytes/65537", 65536, "Map asset exceeds allowed size", 0},
        {"/redirect", 4096, "Map revision unavailable. Reconnect to retry.", 0},
        {"/missing", 4096, "Map revision unavailable. Reconnect to retry.", 0},
        {"/stall", 4096, "Map download interrupted. Reconnect to retry.", 0},
        {"/cut", 4096, "Map download interrupted. Reconnect to retry.", 0},
        {"/trickle", 4096, "Map download timed out. Reconnect to retry.", 0},
    };
    for (const Case& c : cases) {
        const fs::path file = dir_ / "body";
        if (c.message == nullptr) {
            DownloadFile(c.path, file, c.limit);
            EXPECT_EQ(fs::file_size(file), c.size) << c.path;
            // The server's bodies are 'x' repeated, so size and content together show that nothing
            // was added or cut.
            EXPECT_EQ(quarrix::test::ReadFile(file), std::string(c.size, 'x')) << c.path;
        } else {
            EXPECT_THAT([&] { DownloadFile(c.path, file, c.limit); }, ThrowsMessage<std::runtime_error>(c.message))
                << c.path;
            // A failed download may or may not leave a file. The only rule checked is that it
            // never holds more than the limit, for example at most 4096 bytes after /bytes/4097.
            if (fs::exists(file)) {
                EXPECT_LE(fs::file_size(file), c.limit) << "the excess is never written";
            }
        }
        fs::remove(file);
    }
}

// An unresolvable host, a port with nothing expected to listen, and the server whose certificate
// is not trusted all give one and the same user message.
TEST_F(MapServiceTest, AServiceThatCannotBeReachedOrTrustedIsUnavailable) {
    const std::uint16_t untrusted = LocalWebEndpoint(LocalWebServer::kUntrustedHttps).port;
    // The endpoint is copied from the current one so its timeouts carry over, and only host and
    // port change per case.
    MapServiceEndpoint other = MapService();
    for (const auto& [host, port] :
         {std::pair<const char*, std::uint16_t>{"localhost.invalid", other.port},
          std::pair<const char*, std::uint16_t>{"127.0.0.1", 1},
          std::pair<const char*, std::uint16_t>{"127.0.0.1", untrusted}}) {
        other.host = host;
        other.port = port;
        SetMapService(other);
        EXPECT_THAT([&] { DownloadFile("/bytes/1", dir_ / "body", 1); },
                    ThrowsMessage<std::runtime_error>("Map service unavailable. Reconnect to retry."))
            << host << ":" << port;
    }
}

TEST_F(MapServiceTest, TheDemoMapInstalledFromTheServiceLoads) {
    const fs::path cache = dir_ / "cache";
    // With an empty downloader argument the fetch goes through the endpoint the fixture set, so
    // the demo map is read from the local service.
    const fs::path folder = FetchMap(cache, "production", "melee", 0, {});
    EXPECT_EQ(folder.parent_path(), cache);
    // The installed folder sits directly in the cache and is named by the revision's map hash.
    EXPECT_TRUE(IsMapHash(folder.filename().string()));
    EXPECT_EQ(FetchMap(cache, "production", "melee", 0, {}), folder) << "installed once, then reused";

    const fs::path data = assets::test::DemoDataFolder();
    const assets::WorldAssets world = assets::LoadWorldAssets(data, "melee", "tank_2", 1, folder);
    const std::vector<fs::path>& opened = world.opened_files;
    // opened_files holds absolute, normalized paths. The land must have been read from the fetched
    // folder and not from the demo data folder.
    EXPECT_NE(std::find(opened.begin(), opened.end(), fs::absolute(folder / "land").lexically_normal()), opened.end());
    // The width is compared with the demo data's own land file, which shows the served revision
    // carries that same land.
    EXPECT_EQ(world.land.width, assets::ParseLand(ReadFileText(data / "maps" / "melee" / "land")).width);
}

}  // namespace
}  // namespace quarrix::client::map_assets
