// Live co-editing end to end: two clients, each a game session on the test
// game server over the scripted transport, with one Live map host shared by
// both servers. Every frame runs the client's network phase (the session's
// pump, then the editor's Live step), then its server and the host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/editor_fixtures.h"
#include "editor/map_editor.h"
#include "session/prediction_seam.h"
#include "session/session_harness.h"
#include "support/live_map_host.h"
#include "support/server_message_writer.h"
#include "support/test_match.h"

namespace quarrix::client {
namespace {

using quarrix::test::LiveMapHost;
namespace protocol = server::protocol;

constexpr std::uint64_t kFrameMs = 10;

class LiveClient {
public:
    LiveClient(LiveMapHost& host, bool editingRole, bool withTank = false)
        : host_(host),
          role_(editingRole),
          shapes_(test::EditorDemoDataFolder()),
          editor(backend_, data_.Path(), player_.Path()) {
        if (withTank) {
            harness.session.SetPredictionFactory(MakePrediction);
            match_ = std::make_unique<quarrix::test::TestMatch>(
                harness.server, quarrix::test::MatchSetup{quarrix::test::SessionDemoDataFolder()});
        }
    }

    // Logged in and in the game; with the role, the server has announced it.
    bool Start() {
        harness.Connect();
        if (!harness.RunToReady()) return false;
        if (role_) {
            harness.server.SendOrdered(
                quarrix::test::WriteServerMessage(protocol::ChatMessage{0, 0, 0, 0, ProtectedTextString(421)}));
        }
        return Run([&] { return harness.session.MapEditingRole() == role_ && (!match_ || Spawned()); }, 200);
    }
    void Frame() {
        GameSession& session = harness.session;
        session.Pump(harness.now);
        editor.StepLive(session, harness.now);
        if (match_) session.Tick(harness.now);
        harness.server.Pump(harness.now);
        if (match_) match_->Pump(harness.now);
        requests_ += host_.Serve(harness.server, role_);
        harness.now += kFrameMs;
    }
    bool Run(const std::function<bool()>& done, int frames = 300) {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }
    // The editor on the session's map, in Live mode, its first snapshot applied.
    bool JoinLive() {
        editor.Enter(*harness.session.Assets(), harness.session.MapName(), shapes_);
        editor.SetLiveMode(true);
        return Run([&] { return editor.live_state_received; });
    }
    bool Spawned() const { return harness.session.OwnVehicleId() != 0 && harness.session.GetPrediction() != nullptr; }
    const assets::LandGrid& WorldLand() { return harness.session.Assets()->land; }
    std::size_t Requests() const { return requests_; }

    quarrix::test::SessionHarness harness;

private:
    LiveMapHost& host_;
    bool role_;
    quarrix::test::RecordingBackend backend_{640, 480};
    quarrix::test::TempDir data_;
    quarrix::test::TempDir player_;
    assets::ShapeLibrary shapes_;
    std::unique_ptr<quarrix::test::TestMatch> match_;
    std::size_t requests_ = 0;

public:
    MapEditor editor;
};

class LiveTest : public ::testing::Test {
protected:
    LiveMapHost host_{quarrix::test::SessionDemoDataFolder(), "melee"};
};

// Sample (i, j) of the demo map's 129 x 129 land.
constexpr std::size_t Sample(std::size_t i, std::size_t j) {
    return j * 129 + i;
}

TEST_F(LiveTest, ClientsPollWithTheEditorClosedAtMostEvery200Ms) {
    LiveClient a(host_, false);
    LiveClient b(host_, false);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    const std::size_t before = host_.Requests().size();
    for (int frame = 0; frame < 200; ++frame) {  // two seconds
        a.Frame();
        b.Frame();
    }
    EXPECT_GE(a.Requests(), 8u);
    EXPECT_LE(a.Requests(), 11u);
    EXPECT_GE(b.Requests(), 8u);
    EXPECT_LE(b.Requests(), 11u);
    ASSERT_GT(host_.Requests().size(), before);
    EXPECT_EQ(host_.Requests()[0], "P 0 0 0");  // the first: no instance, no revision
    EXPECT_EQ(host_.Requests().back(), "P 4242 1 0");

    // Carrying the shield cargo: mode 3, and the shield preview of the own vehicle arrives.
    b.harness.session.HandleMessage(net::Packet{41, protocol::EntityStatus{7, true, 0, 3}}, b.harness.now);
    ASSERT_TRUE(b.Run([&] { return host_.Requests().back() == "P 4242 1 3"; }));
}

TEST_F(LiveTest, AnEditorsTerrainAndObjectsReachTheOtherClientsWorldPhysicsAndEditor) {
    LiveClient a(host_, true);
    LiveClient b(host_, true, true);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    quarrix::test::LiveGhostRecord ghost;
    ghost.vehicle_id = static_cast<std::int32_t>(b.harness.session.OwnVehicleId());
    ghost.reason = "too_steep";
    ghost.valid = false;
    host_.SetGhost(ghost);
    host_.SetRanges({100, 20, 30, 400, 250, 900, 800, 1300, 200});

    ASSERT_TRUE(a.JoinLive());
    EXPECT_EQ(a.editor.status, "LIVE - edits are shared with everyone in this match");
    EXPECT_EQ(host_.Requests().back().substr(0, 2), "P ");

    // A raises the terrain around (1000, 1200) and places a crate there.
    MapEditor& editor = a.editor;
    const float before = a.WorldLand().heights[Sample(50, 60)];
    editor.brush.tool = kToolRaise;
    editor.brush.falloff = kFalloffHard;
    editor.brush.radius = 30.0f;
    editor.pick = {1000.0f, 1200.0f, 0.0f, true};
    editor.HandleClick(320, 200);
    editor.RunAction(MapEditor::kActionToolPlace);
    editor.ghost.kind = 13;
    editor.ghost.x = 1000.0f;
    editor.ghost.y = 1200.0f;
    editor.HandleClick(320, 200);
    ASSERT_EQ(editor.map.objects.size(), 1u);
    EXPECT_EQ(editor.map.objects[0].identifier, 0);

    ASSERT_TRUE(a.Run([&] { return !editor.map.objects.empty() && editor.map.objects[0].identifier != 0; }));
    EXPECT_EQ(host_.Revision(), 2u);
    EXPECT_EQ(editor.map.objects[0].identifier, 1);
    EXPECT_EQ(editor.status, "LIVE revision 2 applied to the active match");
    const std::string& written = host_.Requests().back();
    EXPECT_EQ(written.substr(0, 13), "W 4242 1 2 9 ") << written.substr(0, 40);
    EXPECT_NE(a.WorldLand().heights[Sample(50, 60)], before);
    EXPECT_EQ(a.WorldLand().heights, host_.Land().heights);
    EXPECT_EQ(editor.map.land.heights, host_.Land().heights);

    // B's world and its physics take the new terrain; its editor is closed.
    const float raised = host_.Land().heights[Sample(50, 60)];
    ASSERT_TRUE(b.Run([&] { return b.WorldLand().heights[Sample(50, 60)] == raised; }));
    EXPECT_GT(b.harness.session.TerrainRevision(), 0u);
    EXPECT_EQ(b.harness.session.GetPrediction()->WorldTerrain()->HeightAt(50, 60), raised);
    EXPECT_TRUE(b.editor.map.objects.empty());
    EXPECT_EQ(b.harness.session.PlacementPreview().reason, "too_steep");
    EXPECT_TRUE(b.editor.ranges.received);
    EXPECT_EQ(b.editor.ranges.radii[3], 400.0f);

    // B's editor in Live mode receives the object with its number.
    ASSERT_TRUE(b.JoinLive());
    ASSERT_EQ(b.editor.map.objects.size(), 1u);
    EXPECT_EQ(b.editor.map.objects[0].identifier, 1);
    EXPECT_EQ(b.editor.map.objects[0].kind, 13u);
    EXPECT_EQ(b.editor.map.land.heights[Sample(50, 60)], raised);
}

TEST_F(LiveTest, ARefusedEditIsDiscardedAndASilentServerTimesOut) {
    LiveClient a(host_, true);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(a.JoinLive());
    MapEditor& editor = a.editor;
    const std::vector<float> original = editor.map.land.heights;

    host_.RefuseNext("Another editor holds this area");
    editor.brush.tool = kToolRaise;
    editor.pick = {1000.0f, 1200.0f, 0.0f, true};
    editor.HandleClick(320, 200);
    ASSERT_NE(editor.map.land.heights, original);
    ASSERT_TRUE(a.Run([&] { return editor.status == "Another editor holds this area"; }));
    EXPECT_FALSE(editor.live_state_received);
    // The next request asks again from revision 0; its answer drops the edit.
    ASSERT_TRUE(a.Run([&] { return editor.live_state_received; }));
    EXPECT_EQ(host_.Requests().back(), "P 4242 0 2");
    EXPECT_EQ(editor.map.land.heights, original);
    EXPECT_EQ(host_.Revision(), 1u);

    host_.SetSilent(true);
    const std::size_t asked = host_.Requests().size();
    ASSERT_TRUE(
        a.Run([&] { return editor.status == "Live synchronization timed out; reconnect before editing"; }, 1700));
    EXPECT_FALSE(editor.live_state_received);
    for (int frame = 0; frame < 100; ++frame) a.Frame();
    EXPECT_EQ(host_.Requests().size(), asked + 1);  // nothing more was sent
}

TEST(LiveLargeEdits, ARequestOver16MiBIsReportedAndNotOfferedAgain) {
    // A land of 1200 x 1200 samples: every sample changed makes a request of
    // some 25 MB, more than the connection takes.
    assets::LandGrid land = test::SmallLand(1200, 1200, 2560.0f, 2560.0f, {}, 3);
    LiveMapHost host("melee", land, 3);
    LiveClient a(host, true);
    ASSERT_TRUE(a.Start());
    a.harness.session.MutableAssets()->land = land;
    ASSERT_TRUE(a.JoinLive());
    for (float& h : a.editor.map.land.heights) h += 1.5f;
    ASSERT_TRUE(a.Run([&] { return !a.editor.live_state_received; }, 40));
    EXPECT_EQ(a.editor.status, "Live edit is too large to send (over 16 MiB); taking the server's map again");
    ASSERT_TRUE(a.Run([&] { return a.editor.live_state_received; }));
    for (const std::string& request : host.Requests()) EXPECT_LT(request.size(), 1000u);
    EXPECT_EQ(host.Requests().back(), "P 4242 1 2");
    EXPECT_EQ(a.editor.map.land.heights, land.heights);
}

}  // namespace
}  // namespace quarrix::client
