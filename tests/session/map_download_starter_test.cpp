// The session holding a new world while its map comes from the map service
// into the cache, then loading the world from the installed folder.

#include "session/map_download_starter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "data/map_service_fixture.h"
#include "session_harness.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

namespace fs = std::filesystem;

TEST(MapDownloadStarter, OnlyServersOfTheMapServiceGetOne) {
    EXPECT_TRUE(MapDownloadStarterFor("Quarrix.net", 2628));
    EXPECT_FALSE(MapDownloadStarterFor("quarrix.net", 2631));
    EXPECT_FALSE(MapDownloadStarterFor("127.0.0.1", 2627));
}

TEST(MapDownloadStarter, TheSessionLoadsTheWorldFromTheInstalledRevision) {
    // The demo map's files, published as one revision.
    const fs::path demoMap = test::SessionDemoDataFolder() / "maps" / "melee";
    map_assets::test::MapRevision revision;
    revision.files.clear();
    for (const char* file : {"land", "tagmap2", "start_script", "geometry.qfg"}) {
        revision.files.push_back({file, test::ReadFile(demoMap / file)});
    }
    map_assets::test::FixtureService service;
    service.Publish("duel", revision);
    quarrix::test::TempDir cache;

    test::SessionHarness h;
    h.session.SetMapDownloadStarter(MapDownloadStarterFor("duel", cache.Path(), service.AsDownloader()));
    h.Connect();
    // The fetch runs on a thread of its own: give it real time between steps.
    for (int step = 0; step < 5000 && h.session.Assets() == nullptr; ++step) {
        h.Step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(h.session.Assets(), nullptr) << h.session.ConnectionOf().LastError();
    const fs::path installed = cache / revision.map_hash;
    const std::vector<fs::path>& opened = h.session.Assets()->opened_files;
    EXPECT_NE(std::find(opened.begin(), opened.end(), fs::absolute(installed / "land").lexically_normal()),
              opened.end());
    EXPECT_EQ(service.Requests().size(), 5u) << "the manifest and four files";
    EXPECT_EQ(map_assets::test::FolderEntries(cache.Path()), std::vector<std::string>{revision.map_hash});
}

}  // namespace
}  // namespace quarrix::client
