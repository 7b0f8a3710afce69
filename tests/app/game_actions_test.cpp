// The chat lines of the game's key commands.

#include "app/game_actions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "support/scripted_transport.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

// Player 7 of team 1 in vehicle 1 (the spawn fails for want of a world after
// naming the vehicle, which is all these lines need).
std::unique_ptr<GameSession> OwnTank() {
    // The session gets an empty data path and a transport built from an empty script. The messages
    // below come in order: player info, own player, physics session record, then the own spawn.
    auto session = std::make_unique<GameSession>(
        std::filesystem::path(), test::MakeScriptedTransportFactory(std::make_shared<test::TransportScript>()));
    protocol::PlayerInfo info;
    info.player_id = 7;
    info.team = 1;
    info.name = "Ace";
    session->HandleMessage({26, info}, 0);
    session->HandleMessage({23, protocol::OwnPlayer{7, false}}, 0);
    session->HandleMessage({86, protocol::OutOfLine<net::PhysicsSessionRecord>()}, 0);
    protocol::OwnSpawn spawn;
    spawn.sequence = 1;
    spawn.vehicle_id = 1;
    spawn.team = 1;
    // The spawn's exception is swallowed so that the vehicle id it already recorded stays on the
    // session.
    try {
        session->HandleMessage({24, spawn}, 0);
    } catch (const std::runtime_error&) {
    }
    // Entity 1 is filled in by hand with id 1, team 1 and unit kind 0, so the distress line finds
    // the own vehicle.
    Entity& tank = session->World().Entities()[1];
    tank.id = 1;
    tank.team = 1;
    tank.unit_kind = 0;
    return session;
}

TEST(GameActions, TheDistressCallNamesItsTextCellStateAndLoad) {
    const auto session = OwnTank();
    ASSERT_EQ(session->OwnVehicleId(), 1);
    const std::string state = " in A1: 100" + ProtectedTextString(270) + "100% fuel.";
    struct Case {
        const char* command;
        std::string text;
    };
    // The text after the command is parsed as follows. None, blanks or empty quotes give the
    // default text. A quoted text has its \" unescaped, and anything after the closing quote is
    // dropped. Unquoted text keeps only its first word, so "Help now" gives "Help".
    const Case cases[] = {
        {"distress", ProtectedTextString(269)},
        {"distress ", ProtectedTextString(269)},
        {"distress \"Hold the \\\"ridge\\\"\" extra", "Hold the \"ridge\""},
        {"distress  Help now", "Help"},
        {"distress \"\"", ProtectedTextString(269)},
    };
    for (const Case& c : cases) EXPECT_EQ(DistressChatLine(*session, c.command), c.text + state) << c.command;

    // Cargo, then both uplinks carried by the own vehicle.
    session->HandleMessage({41, protocol::EntityStatus{7, true, 0, 3}}, 0);
    session->HandleMessage({42, protocol::TeamRecord{1, 1, 4}}, 0);
    session->HandleMessage({42, protocol::TeamRecord{2, 1, 4}}, 0);
    // The cell and state part is unchanged; the cargo part and then the two uplink parts are
    // appended after it.
    EXPECT_EQ(DistressChatLine(*session, "distress"), ProtectedTextString(269) + state + ProtectedTextString(271) +
                                                          ObjectTypeName(3) + "." + ProtectedTextString(274) +
                                                          ProtectedTextString(275));
}

TEST(GameActions, TheBombLineWritesSixSignificantDigits) {
    // Each number is written with six significant digits: 1234.5678 becomes 1234.57, -0.5 stays
    // -0.5, and 100 loses its decimals.
    EXPECT_EQ(BombChatLine(1234.5678f, -0.5f, 100.0f), "!bomb 1234.57 -0.5 100");
}

}  // namespace
}  // namespace quarrix::client
