// Map fetches into a cache folder through a fixture service: install, reuse,
// repair, refusals, concurrent fetches, the replay search and the threads.

#include "data/map_downloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "base/protected_text.h"
#include "data/land_grid.h"
#include "data/map_manifest.h"
#include "largest_land.h"
#include "map_service_fixture.h"
#include "support/temp_dir.h"

namespace quarrix::client::map_assets {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// The manifest is asked for by environment and map name. Objects, built by ObjectPath, are
// addressed by map hash instead, so they are shared by every name that points at a revision.
const std::string kManifestPath = "/api/v1/map-assets/production/melee/manifest";
std::string ObjectPath(const test::MapRevision& revision, const std::string& file,
                       const std::string& environment = "production") {
    return "/api/v1/map-assets/" + environment + "/objects/" + revision.map_hash + "/" + file;
}

class FetchMapTest : public ::testing::Test {
protected:
    // The default revision already holds land and tagmap2. Adding a 300-byte geometry.qfg gives
    // three files, and the request counts below are built on that.
    FetchMapTest() {
        revision_.files.push_back({"geometry.qfg", std::string(300, 'g')});
        service_.Publish("production", revision_);
    }
    fs::path Fetch(const std::string& environment = "production", const std::string& map = "melee",
                   std::uint32_t terrain = 0) {
        // A terrain of 0 sends no "?terrain=" query, just as Publish adds one only for a nonzero
        // value.
        return FetchMap(cache_, environment, map, terrain, service_.AsDownloader());
    }

    quarrix::test::TempDir dir_;
    // This is declared after dir_, so dir_ is already constructed when this initializer runs.
    // Reordering the members would build the path from an unconstructed TempDir.
    fs::path cache_ = dir_ / "cache";  // made by the first fetch
    test::MapRevision revision_;
    test::FixtureService service_;
};

// A fresh install makes exactly four requests: the manifest, bounded by kMaxManifestBytes, then
// each file in manifest order, bounded by its listed size. For example, geometry.qfg is asked for
// with limit 300.
TEST_F(FetchMapTest, InstallsAVerifiedRevisionAndReusesIt) {
    const fs::path folder = Fetch();
    EXPECT_EQ(folder, cache_ / revision_.map_hash);
    EXPECT_TRUE(VerifyFiles(folder, ParseManifest(revision_.ManifestText(), "melee")));
    EXPECT_EQ(quarrix::test::ReadFile(folder / "manifest"), revision_.ManifestText());
    EXPECT_EQ(test::FolderEntries(cache_), std::vector<std::string>{revision_.map_hash}) << "no staging folder left";
    const std::vector<test::ServiceRequest> requests = service_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, kManifestPath);
    EXPECT_EQ(requests[0].limit, kMaxManifestBytes);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i + 1].path, ObjectPath(revision_, revision_.files[i].first));
        EXPECT_EQ(requests[i + 1].limit, revision_.files[i].second.size()) << "the listed size bounds the body";
    }

    // On a second fetch only the manifest is fetched. The installed folder is verified against it
    // and returned without any file download.
    service_.ClearRequests();
    EXPECT_EQ(Fetch(), folder);
    EXPECT_THAT(service_.RequestPaths(), ElementsAre(kManifestPath)) << "an intact revision is not downloaded again";
}

// Changing one file and adding a stray one makes verification fail. The fetch then downloads all
// four items again and puts a whole new folder in place, so the stray file is gone.
TEST_F(FetchMapTest, ReplacesADamagedInstallWhole) {
    const fs::path folder = Fetch();
    quarrix::test::WriteFile(folder / "tagmap2", "Grs002\n");
    quarrix::test::WriteFile(folder / "stale", "left by the damaged copy");
    service_.ClearRequests();
    EXPECT_EQ(Fetch(), folder);
    EXPECT_EQ(service_.Requests().size(), 4u);
    EXPECT_EQ(quarrix::test::ReadFile(folder / "tagmap2"), "Grs001\n");
    EXPECT_FALSE(fs::exists(folder / "stale")) << "the damaged folder is removed, not patched";
    EXPECT_EQ(test::FolderEntries(cache_), std::vector<std::string>{revision_.map_hash});
}

// The environment must match an accepted name exactly, so "Production", "staging" and "" are
// refused. The map name is checked like IsMapName: at most 64 characters, no path characters, not
// empty. The "development" fetch at the end of the next test passes this check and fails only at
// the service.
TEST_F(FetchMapTest, RefusesBadRequestsBeforeTouchingTheCache) {
    for (const auto& [environment, map] : std::vector<std::pair<std::string, std::string>>{
             {"Production", "melee"}, {"staging", "melee"}, {"", "melee"},
             {"production", std::string(65, 'm')}, {"production", "../melee"}, {"production", ""}}) {
        EXPECT_THAT([&] { Fetch(environment, map); }, ThrowsMessage<std::runtime_error>("Invalid map request"))
            << environment << " " << map;
    }
    // The cache folder was never created and no request was made, so validation comes before any
    // filesystem or network step.
    EXPECT_FALSE(fs::exists(cache_));
    EXPECT_TRUE(service_.Requests().empty());
}

// The cases run in order. A 299-byte body fits the 300-byte limit but fails verification. 300 'h'
// bytes have the right size and the wrong digest. 301 bytes exceed the listed size, which is the
// limit. The manifest cases give a wrong map name and one byte over the 4096-byte bound.
TEST_F(FetchMapTest, FailuresLeaveNoStagingAndNoInstall) {
    struct Case {
        std::function<void()> arrange;
        const char* message;
    };
    const std::string geometry = ObjectPath(revision_, "geometry.qfg");
    const Case cases[] = {
        {[&] { service_.Replace(geometry, std::string(299, 'g')); },
         "Map download failed verification. Reconnect to retry."},
        {[&] { service_.Replace(geometry, std::string(300, 'h')); },
         "Map download failed verification. Reconnect to retry."},
        {[&] { service_.Replace(geometry, std::string(301, 'g')); }, "Map asset exceeds allowed size"},
        {[&] { service_.Replace(kManifestPath, "QUARRIX-MAP-1\nother\n"); }, "Invalid map manifest identity"},
        {[&] { service_.Replace(kManifestPath, std::string(4097, 'x')); }, "Map asset exceeds allowed size"},
    };
    for (const Case& c : cases) {
        // Publishing again restores whatever the previous case replaced, so each case damages
        // exactly one thing.
        service_.Publish("production", revision_);
        c.arrange();
        EXPECT_THAT([&] { Fetch(); }, ThrowsMessage<std::runtime_error>(c.message));
        // FolderEntries needs the cache folder to exist, so a failed fetch may leave the folder
        // itself. What must be empty is its contents: no staging folder and no install.
        EXPECT_TRUE(test::FolderEntries(cache_).empty()) << c.message;
    }
    // Nothing is published under "development", so the fixture answers as a 404 does and the fetch
    // passes that message through.
    EXPECT_THAT([&] { Fetch("development"); },
                ThrowsMessage<std::runtime_error>("Map revision unavailable. Reconnect to retry."));
    EXPECT_TRUE(test::FolderEntries(cache_).empty());
}

TEST_F(FetchMapTest, AsksForATerrainAndRefusesAnotherOne) {
    revision_.terrain_hash = 77;
    service_.Publish("production", revision_, 77);
    EXPECT_EQ(Fetch("production", "melee", 77), cache_ / revision_.map_hash);
    EXPECT_EQ(service_.RequestPaths().front(), kManifestPath + "?terrain=77");

    // The "?terrain=78" manifest still states terrain 77. The fetch compares the stated terrain
    // with the one it asked for and refuses the mismatch.
    service_.Publish("production", revision_, 78);  // the service answers with terrain 77
    EXPECT_THAT([&] { Fetch("production", "melee", 78); },
                ThrowsMessage<std::runtime_error>("Matching replay map is unavailable"));
}

// The barrier holds each fetch at its geometry download until the other one gets there too. Both
// have staged every file before either installs, and the race must still end in one folder that
// verifies.
TEST_F(FetchMapTest, TwoFetchesOfOneMapAtOnceEndInOneFolder) {
    // Both fetches download every file before either installs.
    std::barrier bothDownloaded(2);
    service_.before_download = [&](const std::string& path) {
        if (path == ObjectPath(revision_, "geometry.qfg")) bothDownloaded.arrive_and_wait();
    };
    fs::path first;
    fs::path second;
    // first is written on the other thread and is read only after join.
    std::thread other([&] { first = Fetch(); });
    second = Fetch();
    other.join();
    EXPECT_EQ(first, cache_ / revision_.map_hash);
    EXPECT_EQ(second, first);
    EXPECT_EQ(test::FolderEntries(cache_), std::vector<std::string>{revision_.map_hash});
    EXPECT_TRUE(VerifyFiles(first, ParseManifest(revision_.ManifestText(), "melee")));
}

// The ports 2627 to 2630 choose production, development, duel and ranked, and the host is matched
// without regard to case. Ports outside that range, other domains, a host that only begins with an
// accepted name, and an empty host all give an empty environment. The listed address is mapped as
// well.
TEST(EnvironmentForServer, PortChoosesForOfficialHostsOnly) {
    struct Case {
        const char* host;
        int port;
        const char* environment;
    };
    const Case cases[] = {
        {"quarrix.net", 2627, "production"}, {"DUEL.Quarrix.NET", 2630, "ranked"},
        {"dev.quarrix.net", 2628, "development"}, {"203.0.113.26", 2629, "duel"},
        {"duel.quarrix.net", 2627, "production"}, {"QUARRIX.NET", 2631, ""},
        {"quarrix.net", 2626, ""}, {"example.net", 2627, ""},
        {"quarrix.net.example.net", 2627, ""}, {"", 2627, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EnvironmentForServer(c.host, c.port), c.environment) << c.host << c.port;
}

// The replay search: a data folder with "maps/melee", a cache, a service.
class ReplaySearchTest : public ::testing::Test {
protected:
    // The local map is the default revision written under data/maps/melee, and local_hash_ is the
    // terrain hash of its land. other_ has a different map hash and a 2x2 land, and it states
    // terrain local_hash_ + 1, which the local map cannot match.
    ReplaySearchTest() {
        const test::MapRevision local;
        fs::create_directories(Local());
        for (const auto& [file, bytes] : local.files) quarrix::test::WriteFile(Local() / file, bytes);
        local_hash_ = TerrainHash(assets::ParseLand(local.files[0].second));
        other_.map_hash = std::string(64, 'b');
        other_.terrain_hash = local_hash_ + 1;
        other_.files[0].second = "2x2\n10x10\n0 0\n0 1\n0 2\n0 3\n";
    }
    fs::path Local() const { return dir_ / "data" / "maps" / "melee"; }
    fs::path Find(std::uint32_t terrain, const std::string& map = "melee") {
        return FindReplayMap(dir_ / "data", map, terrain, cache_, service_.AsDownloader());
    }

    quarrix::test::TempDir dir_;
    fs::path cache_ = dir_ / "cache";
    test::FixtureService service_;
    test::MapRevision other_;
    std::uint32_t local_hash_ = 0;
};

// Terrain 0 asks for no particular terrain. The local map wins over the cached revision and no
// request is made. Without its tagmap2 the local map is skipped, and the cached melee revision is
// taken.
TEST_F(ReplaySearchTest, TakesTheLocalMapWhenItsTerrainMatches) {
    other_.WriteTo(cache_ / other_.map_hash);
    EXPECT_EQ(Find(0), Local()) << "no terrain hash: the local map, before the cache";
    EXPECT_EQ(Find(local_hash_), Local());
    EXPECT_TRUE(service_.Requests().empty());

    fs::remove(Local() / "tagmap2");
    EXPECT_EQ(Find(0), cache_ / other_.map_hash) << "a map without a tag map is not usable";
}

// Here the local land is the largest one, and the cached revision states that land's terrain hash.
// The local map is still preferred, so the terrain hash is worked out for large lands as well.
TEST_F(ReplaySearchTest, TakesALocalMapWithTheLargestLand) {
    const std::string land = assets::test::LargestLandText();
    quarrix::test::WriteFile(Local() / "land", land);
    other_.terrain_hash = TerrainHash(assets::ParseLand(land));
    other_.WriteTo(cache_ / other_.map_hash);
    EXPECT_EQ(Find(other_.terrain_hash), Local()) << "the local map before the cache's revision of the same terrain";
    EXPECT_TRUE(service_.Requests().empty());
}

// Four cache entries are each unusable: one whose land no longer verifies, a valid revision under
// an upper-case folder name, one whose manifest names another map, and one named like a staging
// folder. The search downloads from "ranked" and installs there, and a second search then finds
// that install without any request.
TEST_F(ReplaySearchTest, TakesAVerifiedCachedRevisionWithTheTerrain) {
    test::MapRevision damaged = other_;
    damaged.map_hash = std::string(64, 'd');
    damaged.WriteTo(cache_ / damaged.map_hash);
    quarrix::test::WriteFile(cache_ / damaged.map_hash / "land", "changed");
    test::MapRevision upper = other_;
    upper.map_hash = std::string(64, 'e');
    upper.WriteTo(cache_ / std::string(64, 'E'));  // a valid revision under a name the cache never makes
    test::MapRevision wrongName = other_;
    wrongName.name = "arena";
    wrongName.map_hash = std::string(64, 'f');
    wrongName.WriteTo(cache_ / wrongName.map_hash);
    other_.WriteTo(cache_ / ("pending-1-1"));
    service_.Publish("ranked", other_, other_.terrain_hash);

    // Only damaged, upper-case, foreign and staging entries: a download.
    EXPECT_EQ(Find(other_.terrain_hash), cache_ / other_.map_hash);
    EXPECT_FALSE(service_.Requests().empty());
    service_.ClearRequests();
    EXPECT_EQ(Find(other_.terrain_hash), cache_ / other_.map_hash);
    EXPECT_TRUE(service_.Requests().empty()) << "the installed revision is found in the cache";
}

TEST_F(ReplaySearchTest, DownloadsTryingEachEnvironmentInTurn) {
    const std::string query = "/melee/manifest?terrain=" + std::to_string(other_.terrain_hash);
    service_.Publish("ranked", other_, other_.terrain_hash);
    EXPECT_EQ(Find(other_.terrain_hash), cache_ / other_.map_hash);
    const std::vector<std::string> paths = service_.RequestPaths();
    ASSERT_GE(paths.size(), 4u);
    // Environments are tried in the fixed order production, development, duel, ranked. Each one
    // not holding the terrain answers as a 404 before the next is tried.
    EXPECT_THAT(std::vector<std::string>(paths.begin(), paths.begin() + 4),
                ElementsAre("/api/v1/map-assets/production" + query, "/api/v1/map-assets/development" + query,
                            "/api/v1/map-assets/duel" + query, "/api/v1/map-assets/ranked" + query));

    // When no environment has the terrain, the search ends with this message. An invalid map name
    // is refused with the protected text instead.
    EXPECT_THAT([&] { Find(other_.terrain_hash + 1); },
                ThrowsMessage<std::runtime_error>(
                    "Matching replay map could not be downloaded. Check your connection and reopen the replay."));
    EXPECT_THAT([&] { Find(0, "no/such"); }, ThrowsMessage<std::runtime_error>(ProtectedTextString(233)));
}

// BeginReplay runs the search on another thread and hands the folder over through the future. A
// refusal on that thread is rethrown by get().
TEST_F(ReplaySearchTest, BeginReplayHandsTheFolderOverFromItsThread) {
    std::future<fs::path> found = BeginReplay(dir_ / "data", "melee", local_hash_);
    EXPECT_EQ(found.get(), Local());
    std::future<fs::path> refused = BeginReplay(dir_ / "data", "", 0);
    EXPECT_THAT([&] { refused.get(); }, ThrowsMessage<std::runtime_error>(ProtectedTextString(233)));
}

}  // namespace
}  // namespace quarrix::client::map_assets
