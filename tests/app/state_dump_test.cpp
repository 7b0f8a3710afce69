// The state dump read back as JSON, and the packet trace's lines, from a run
// in a match against the test game server.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "app/packet_trace.h"
#include "app/session_script_commands.h"
#include "app/state_dump.h"
#include "game_run_rig.h"
#include "lobby/json.h"
#include "net/protocol/state_messages.h"
#include "test_lines.h"

namespace quarrix::test {
namespace {

using client::clan::Json;

// A full dump of a running match, written by the script's "report" row and parsed back as JSON.
TEST(StateDumpTest, TheDumpParsesBackWithTheSessionsStateAndWritesNullForNonFiniteValues) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    client::GameScreen& screen = rig.Screen();
    client::GameSession& session = *screen.session;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The three fuel costs read back as piercer, thumper and hunter: NaN and infinity must turn
    // into JSON null, and 0.1f is a finite number.
    session.SetMissileFuelCosts({nan, std::numeric_limits<float>::infinity(), 0.1f});
    // A quote and a tab check the escaping of notice texts in the dump.
    session.AddNotice("say \"hi\"\tthere");

    // An empty path writes nothing; the script's row writes to its own path.
    client::WriteStateDump(screen, {}, 1);
    const std::filesystem::path path = rig.folder / "reports" / "dump.json";
    // The row's time of 777 is what the dump gives as "elapsed_ms".
    client::ExecuteScriptCommand(screen, "report " + path.string(), 777);
    const std::string text = ReadFile(path);
    // Beside the finished file no file with a ".part" suffix is left behind.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    const Json dump = Json::Parse(text);

    EXPECT_EQ(dump.StringMember("map"), "melee");
    EXPECT_EQ(dump.StringMember("state"), session.ConnectionOf().StateName(session.ConnectionOf().GetState()));
    EXPECT_EQ(dump.Member("elapsed_ms").number, 777.0);
    EXPECT_EQ(dump.Member("owner").number, static_cast<double>(session.OwnVehicleId()));
    EXPECT_EQ(dump.Member("team").number, static_cast<double>(session.OwnTeam()));
    EXPECT_EQ(dump.Member("frames").number, static_cast<double>(screen.frame_counter));
    EXPECT_EQ(dump.Member("spawns").number, 1.0);

    // The land's heights summed apart from the client, to 15 digits.
    long double heights = 0.0L;
    for (float height : session.Assets()->land.heights) heights += height;
    EXPECT_GT(heights, 0.0L);
    EXPECT_NEAR(dump.Member("terrain_height_sum").number, static_cast<double>(heights),
                static_cast<double>(heights) * 1e-13);

    const Json& fuel = dump.Member("missile_fuel_percent");
    EXPECT_EQ(fuel.Member("piercer").kind, Json::kNull);
    EXPECT_EQ(fuel.Member("thumper").kind, Json::kNull);
    // Checked in the raw text: 0.1f widened to double is 0.100000001490116119..., and written to
    // 15 significant digits it is 0.100000001490116.
    EXPECT_NE(text.find("\"hunter\":0.100000001490116}"), std::string::npos);

    EXPECT_EQ(dump.Member("graphics").StringMember("aspect_ratio"), "4:3 (Classic)");
    EXPECT_EQ(dump.Member("replay").Member("camera_boost").number, 8.0) << "the free flight starts at level 3";
    EXPECT_EQ(dump.Member("prediction").Member("steps").kind, Json::kNumber);
    EXPECT_EQ(dump.Member("packets").Member("22").number, 1.0);

    // The own vehicle is found by matching each entity's id against the session's own vehicle id.
    const Json* own = nullptr;
    for (const Json& entity : dump.Member("entities").items) {
        if (entity.Member("id").number == static_cast<double>(session.OwnVehicleId())) own = &entity;
    }
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Member("unit").number, 0.0);
    ASSERT_EQ(own->Member("position").items.size(), 3u);
    EXPECT_EQ(own->Member("quantities").items.size(), 13u);

    const std::span<const Json> uplinks = dump.Member("uplinks").items;
    ASSERT_EQ(uplinks.size(), 2u);
    EXPECT_EQ(uplinks[1].Member("team").number, 2.0);
    ASSERT_FALSE(dump.Member("notices").items.empty());
    EXPECT_EQ(dump.Member("notices").items.back().text, "say \"hi\"\tthere");
    EXPECT_NE(text.find("say \\\"hi\\\"\\u0009there"), std::string::npos);
}

// A trace line holds at most kTracedProjectileUpdates projectile records and counts the rest in
// "projectile_updates_omitted".
TEST(StateDumpTest, EntityStateLinesCarryAtMostSixtyFourProjectilesAndCountTheRest) {
    GameRunRig rig;
    rig.options.trace_path = rig.folder / "trace.jsonl";
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();

    namespace protocol = server::protocol;
    protocol::Update shots;
    shots.sequence = 900000;
    // Seventy records with ids 2000 to 2069; unit_kind cycles 5 + i % 14, so record 0 has unit 5.
    for (std::int32_t i = 0; i < 70; ++i) {
        protocol::EntityRecord& record = shots.entities.emplace_back();
        record.id = 2000 + i;
        record.field_mask = 0x02 | protocol::kEntityDefinition;
        record.unit_kind = 5 + i % 14;
        record.definition_team = 1;
        record.team = 1;
        record.position = protocol::QuantizedVector{{400.0f + i, 1300.0f, 60.0f}, {0.25f, 0.25f, 0.25f}};
    }
    rig.server.SendUpdate(shots);
    // Five frames give the update time to arrive and be traced.
    for (int frame = 0; frame < 5; ++frame) rig.Step();
    rig.Screen().trace->flush();

    const std::vector<std::string> lines = Lines(ReadFile(rig.folder / "trace.jsonl"));
    const Json* line = nullptr;
    std::vector<Json> parsed;
    for (const std::string& text : lines) {
        // With 70 records and 64 traced, 6 are omitted, so exactly one line should match.
        if (text.find("\"projectile_updates_omitted\":6") == std::string::npos) continue;
        parsed.push_back(Json::Parse(text));
    }
    ASSERT_EQ(parsed.size(), 1u);
    line = &parsed[0];
    const double opcode = line->Member("opcode").number;
    EXPECT_TRUE(opcode == 14.0 || opcode == 15.0) << opcode;
    // Definitions are not capped: all 70 are on the line.
    EXPECT_EQ(line->Member("definitions").items.size(), 70u);
    const std::span<const Json> projectiles = line->Member("projectile_updates").items;
    ASSERT_EQ(projectiles.size(), client::kTracedProjectileUpdates);
    EXPECT_EQ(projectiles[0].Member("id").number, 2000.0);
    EXPECT_EQ(projectiles[0].Member("unit").number, 5.0);
    // Ids 2000 and 2063 at the ends show that the first 64 records are kept, in their order.
    EXPECT_EQ(projectiles[63].Member("id").number, 2063.0);
    EXPECT_EQ(projectiles[0].Member("position").items.size(), 3u);
    // The records set no velocity, and the line carries null for it.
    EXPECT_EQ(projectiles[0].Member("velocity").kind, Json::kNull);
}

}  // namespace
}  // namespace quarrix::test
