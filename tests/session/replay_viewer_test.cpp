// Opening and starting a recording on the demo map: the map search, the land
// check against the installed map, what a failed start leaves, the first view,
// and recorded entity states that come back the same after seeking backward
// over a change of the quantiser table.

#include "session/replay_viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/world_assets.h"
#include "net/protocol/quantizer.h"
#include "session/game_session.h"
#include "session_harness.h"
#include "support/replay_writer.h"
#include "support/server_message_writer.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::ReplayData;
using test::WriteServerMessage;

// FNV-1a over the land grid's fields and heights, each as four bytes, least
// significant first: written here apart from the player's own.
std::uint32_t ReferenceLandHash(const assets::LandGrid& land) {
    // The hash starts from the 32-bit FNV offset basis; for each byte it XORs the byte in, then
    // multiplies by the 32-bit FNV prime.
    std::uint32_t hash = 0x811C9DC5u;
    const auto add = [&hash](std::uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (word >> (8 * i)) & 0xFFu;
            hash *= 16777619u;
        }
    };
    // A float's bit pattern is taken by memcpy, so the hash sees the exact stored bits; for
    // example, -0.0 and 0.0 hash differently.
    const auto bits = [](float value) {
        std::uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        return word;
    };
    // The order of the fields matters: the first test compares this result with the checksum of
    // the land the session loaded.
    add(land.width);
    add(land.height);
    add(bits(land.extent_x));
    add(bits(land.extent_z));
    for (const float height : land.heights) add(bits(height));
    return hash;
}

// A copy of the default table with the position quantiser's max and range doubled, so the same
// position encodes to other bits than under the default table.
protocol::QuantizerTable WidePositions() {
    protocol::QuantizerTable table = protocol::DefaultQuantizerTable();
    protocol::Quantizer& position = table.entries[protocol::kQuantizerPosition];
    position.max *= 2.0;
    position.range *= 2.0;
    return table;
}

ReplayData TankUpdate(std::uint32_t sequence, float x, const protocol::QuantizerTable& table) {
    protocol::Update update;
    update.sequence = sequence;
    protocol::EntityRecord& record = update.entities.emplace_back();
    record.id = 40;
    record.field_mask = 0x2B;  // definition, position, orientation, health
    record.unit_kind = 0;
    record.definition_team = 1;
    record.team = 1;
    record.position = protocol::QuantizedVector{{x, 300.0f + x / 2.0f, 20.0f}, {0.25f, 0.25f, 0.25f}};
    record.orientation = protocol::QuantizedVector{{0.0f, 0.0f, x / 1000.0f}, {0.001f, 0.001f, 0.001f}};
    record.health = 1.0f - x / 2000.0f;
    return WriteServerMessage(update, table, nullptr);
}

class ReplayViewerTest : public ::testing::Test {
protected:
    // The map search callback records what it was asked and returns a future that is already ready
    // with the demo map's folder, so Open never waits on it. The other two callbacks only count
    // effect resets and loading pages.
    ReplayViewerTest()
        : viewer(session, targeting, freeFlight,
                 {[this] { ++effects_resets; }, [this] { ++loading_pages; }},
                 [this](const std::string& map, std::uint32_t terrain) {
                     searched_map = map;
                     searched_terrain = terrain;
                     std::promise<std::filesystem::path> found;
                     found.set_value(test::SessionDemoDataFolder() / "maps" / map);
                     return found.get_future();
                 }) {}

    // The demo map's own land checksum, from a world loaded on the side.
    static std::uint32_t MeleeHash() {
        // The demo world is loaded apart from the session, so the expected checksum does not come
        // from the session's own loading.
        const assets::WorldAssets world = assets::LoadWorldAssets(test::SessionDemoDataFolder(), "melee", "tank_2", 1, {});
        return ReferenceLandHash(world.land);
    }

    // Frame 0 is a checkpoint encoded with the default table. Frame 1000 first sends the wide
    // table and then an update encoded with it, and frame 2000 keeps using that table.
    std::filesystem::path Write(std::uint32_t terrain) {
        const protocol::QuantizerTable wide = WidePositions();
        const ReplayData stream = test::ReplayStream(
            terrain, {WriteServerMessage(protocol::NewWorld{"melee", 6, 6, 1.0f})},
            {
                {0, true, {TankUpdate(10, 100.0f, protocol::DefaultQuantizerTable())}},
                {1000, false, {WriteServerMessage(wide), TankUpdate(20, 400.0f, wide)}},
                {2000, false, {TankUpdate(30, 900.0f, wide)}},
            });
        const auto path = dir / "melee.qxreplay";
        test::WriteFile(path, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
        return path;
    }

    // The folder the search found becomes the session's map path before Start. The ASSERT ends
    // only this helper, so a calling test goes on after it.
    void OpenAndStart(std::uint32_t terrain) {
        viewer.Open(Write(terrain));
        const auto folder = viewer.TakeFoundMap();
        ASSERT_TRUE(folder.has_value());
        session.SetMapPath(*folder);
        viewer.Start();
    }

    test::TempDir dir;
    test::SessionHarness harness;
    GameSession& session = harness.session;
    Targeting targeting;
    FreeFlightCamera freeFlight;
    int effects_resets = 0;
    int loading_pages = 0;
    std::string searched_map;
    std::uint32_t searched_terrain = 0;
    ReplayViewer viewer;
};

TEST_F(ReplayViewerTest, OpenSearchesTheMapAndStartRewindsNearTheFirstUnit) {
    const std::uint32_t hash = MeleeHash();
    freeFlight.SetSpeed(700.0f);
    // The recorded terrain id equals the installed land's checksum, so the land check passes.
    OpenAndStart(hash);
    EXPECT_EQ(searched_map, "melee");
    EXPECT_EQ(searched_terrain, hash);
    EXPECT_EQ(loading_pages, 1);
    EXPECT_EQ(effects_resets, 1);
    EXPECT_FALSE(viewer.Browsing());
    ASSERT_NE(viewer.Player(), nullptr);
    EXPECT_EQ(viewer.Player()->Time(), 0.0);
    EXPECT_EQ(LandChecksum(session.Assets()->land), hash);
    EXPECT_TRUE(session.ReplayPlayback());
    // Start changed the free flight camera's speed from the 700 set above to 100 and turned
    // smoothing off.
    EXPECT_EQ(freeFlight.Speed(), 100.0f);
    EXPECT_FALSE(freeFlight.Smoothing());
    EXPECT_EQ(viewer.DisplayFlags(), (std::array<bool, 6>{true, false, false, false, false, false}));

    // The first view looks at tank 40 from 35 back on x and y and 20 up.
    const Entity* tank = session.World().Find(40);
    ASSERT_NE(tank, nullptr);
    // Only the direction vectors are compared below, not the camera position.
    const Camera expected = Camera::LookAt({tank->position[0] - 35.0f, tank->position[1] - 35.0f, tank->position[2] + 20.0f},
                                           {tank->position[0], tank->position[1], tank->position[2]}, 640, 480);
    EXPECT_EQ(viewer.View().forward, expected.forward);
    EXPECT_EQ(viewer.View().right, expected.right);
}

TEST_F(ReplayViewerTest, AnotherLandFailsTheStartAndEmptiesEverything) {
    // Free flight is entered first so that the end of the test can show the failed start left it.
    freeFlight.Enter(Camera::LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 640, 480));
    try {
        // Flipping the lowest bit gives a terrain id that differs from the installed land's
        // checksum.
        OpenAndStart(MeleeHash() ^ 1u);
        ADD_FAILURE() << "a recording of another land started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Replay map differs from the installed map. Install matching game data.");
    }
    // The player object stays but holds no recording, and the session, its assets and the camera
    // are back to no replay.
    ASSERT_NE(viewer.Player(), nullptr);
    EXPECT_FALSE(viewer.Player()->Loaded());
    EXPECT_FALSE(session.ReplayPlayback());
    EXPECT_EQ(session.Assets(), nullptr);
    EXPECT_FALSE(freeFlight.Active());
    EXPECT_TRUE(viewer.StartFailed());
}

TEST_F(ReplayViewerTest, AFileThatDoesNotReadChangesNothing) {
    OpenAndStart(0);  // terrain id 0: no land check
    const ReplayPlayer* before = viewer.Player();
    const auto broken = dir / "broken.qxreplay";
    // The file stops right after its opening text, so reading it fails.
    test::WriteFile(broken, "QXREPLAY but nothing more");
    EXPECT_THROW(viewer.Open(broken), std::runtime_error);
    // The same player is kept: a failed Open replaces nothing and shows no further loading page.
    EXPECT_EQ(viewer.Player(), before);
    EXPECT_TRUE(viewer.Player()->Loaded());
    EXPECT_TRUE(session.ReplayPlayback());
    EXPECT_EQ(loading_pages, 1);
}

TEST_F(ReplayViewerTest, SeekingBackOverANewQuantiserTableGivesTheSameStates) {
    OpenAndStart(0);
    ReplayPlayer& player = *viewer.Player();
    const auto stateOfTank = [&] {
        const Entity* tank = session.World().Find(40);
        EXPECT_NE(tank, nullptr);
        return tank == nullptr ? Entity{} : *tank;
    };
    // A seek to 500 decodes frame 0 with the default table, while 1500 and 2000 decode frames
    // written with the wide one. The 0.25 tolerance is the position step given in TankUpdate.
    player.Seek(session, 500);
    const Entity first = stateOfTank();
    EXPECT_NEAR(first.position[0], 100.0f, 0.25f);
    player.Seek(session, 1500);
    const Entity second = stateOfTank();
    EXPECT_NEAR(second.position[0], 400.0f, 0.25f);
    player.Seek(session, 2000);
    EXPECT_NEAR(stateOfTank().position[0], 900.0f, 0.25f);

    // Back before the table changed, then forward again: the same bits.
    player.Seek(session, 500);
    const Entity again = stateOfTank();
    EXPECT_EQ(again.position, first.position);
    EXPECT_EQ(again.orientation, first.orientation);
    EXPECT_EQ(again.health, first.health);
    player.Seek(session, 1500);
    EXPECT_EQ(stateOfTank().position, second.position);
    EXPECT_EQ(stateOfTank().orientation, second.orientation);
}

}  // namespace
}  // namespace quarrix::client
