// The login and readiness sequence against the test game server on the
// scripted transport: the road to Ready, every refusal and login failure,
// interactive login, new worlds, and the readiness gate of a session mod.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "connection_harness.h"
#include "net/protocol/bit_reader.h"
#include "net/protocol/server_messages.h"
#include "physics/vehicle_parameters.h"
#include "support/server_message_writer.h"

namespace quarrix::client::net {
namespace {

namespace protocol = server::protocol;
using test::ClientEvent;
using test::ConnectionHarness;
using test::GameServerScript;
using test::OverTcp;
using test::ServerPhase;
using test::WriteServerMessage;

// Looks a protected text up by its number, so failure expectations compare against the same lookup
// rather than spelling the text out.
std::string Text(std::uint32_t id) {
    return ProtectedTextString(id);
}

// The capability names the client announced, in order.
std::vector<std::string> Capabilities(const test::TestGameServer& server) {
    // Each message the server received with opcode 84 yields one name, so the result keeps the
    // order in which the client sent them.
    std::vector<std::string> names;
    for (const auto& message : server.ReceivedWith(84)) {
        // Starting the reader at byte 1 skips the opcode byte that leads every received message
        // (compare the 51 and 57 messages below); the first string after it is the name.
        protocol::BitReader reader(message.bytes, 1);
        names.push_back(reader.ReadString());
    }
    return names;
}

// Drives one connection from Connect to Ready, then checks the state path, the login request, the
// announced capabilities, the ready messages and what the connection keeps afterwards.
TEST(ConnectionLogin, ReachesReadyThroughTheWholeSequence) {
    ConnectionHarness harness;
    std::vector<ConnectionState> states;
    harness.Connect(harness.Settings([](ConnectionSettings& s) {
        s.handle = "Ace";
        s.password = "hunter2";
    }));
    // The predicate doubles as a recorder: RunUntil calls it before every step, and a state is
    // appended only when it differs from the last one recorded, so the list holds each distinct
    // state once, in order.
    harness.RunUntil([&] {
        if (states.empty() || states.back() != harness.connection.GetState()) {
            states.push_back(harness.connection.GetState());
        }
        return harness.connection.GetState() == ConnectionState::Ready ||
               harness.connection.GetState() == ConnectionState::Failed;
    });
    ASSERT_EQ(harness.connection.GetState(), ConnectionState::Ready) << harness.connection.LastError();
    // One more step pumps the server again after Ready before its phase is checked.
    harness.Step();
    EXPECT_EQ(harness.server.Phase(), ServerPhase::InGame);
    EXPECT_EQ(states, (std::vector<ConnectionState>{ConnectionState::Connecting, ConnectionState::LinkingUdp,
                                                    ConnectionState::LoggingIn, ConnectionState::LoadingWorld,
                                                    ConnectionState::Ready}));

    const test::TestGameServer& server = harness.server;
    ASSERT_EQ(server.LoginRequests().size(), 1u);
    // Mode 3 is also the mode of the password request in the interactive test, while handle-only
    // requests there use mode 1 and a chosen password uses mode 2.
    EXPECT_EQ(server.LoginRequests()[0].mode, 3u);
    EXPECT_EQ(server.LoginRequests()[0].handle, "Ace");
    EXPECT_EQ(server.LoginRequests()[0].password, "hunter2");
    // Without a session mod both physics entries follow the voice entry; the session-mod test
    // below expects the voice entry alone.
    EXPECT_EQ(Capabilities(server),
              (std::vector<std::string>{"want_voice_data", "portable_physics_v2", "portable_physics_v1"}));
    // Exactly one ready message with opcode 51 goes out, on the ordered route, and its four bytes
    // after the opcode hold 1, the same value WorldGeneration reports below.
    const auto ready = server.ReceivedWith(51);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].route, test::ClientRoute::Ordered);
    EXPECT_EQ(ready[0].bytes, (test::Bytes{51, 0, 0, 0, 1}));
    // In the session-mod test the last byte of this message is the value handed to
    // ReleaseReadiness; here, with no mod, it is 1.
    EXPECT_EQ(server.ReceivedWith(57).at(0).bytes, (test::Bytes{57, 0, 0, 0, 1}));

    EXPECT_EQ(harness.connection.SessionKey(), "test-session-key");
    EXPECT_EQ(harness.connection.WorldGeneration(), 1);
    // The password is cleared after login; the refusal test checks the same after each failure.
    EXPECT_TRUE(harness.connection.Settings().password.Empty()) << "the password is wiped once logged in";
    // 2628 is the port the server announces; with no override it is also the only UDP port the
    // transport opened, as the next lines check.
    EXPECT_EQ(harness.connection.Statistics().udp_destination, 2628u);
    // At least one attempt, because the link may be confirmed by the first one.
    EXPECT_GE(harness.connection.Statistics().udp_key_attempts, 1u);
    EXPECT_EQ(harness.transport->udp_ports, (std::vector<std::uint16_t>{2628}));
    // Every packet the connection reacted to is handed on as well.
    for (const std::uint8_t opcode : {19, 3, 34, 36, 50, 86, 23, 22}) {
        // Each listed opcode is one the connection acted on during login, yet each still reaches
        // the harness's packet list at least once.
        EXPECT_GE(harness.CountPackets(opcode), 1u) << "opcode " << int(opcode);
    }
}

TEST(ConnectionLogin, UdpPortOverrideWins) {
    ConnectionHarness harness;
    // With udp_port set, both the transport's only opened port and the statistics use 4000 instead
    // of the announced 2628.
    harness.Connect(harness.Settings([](ConnectionSettings& s) { s.udp_port = 4000; }));
    ASSERT_TRUE(harness.RunToReady());
    EXPECT_EQ(harness.transport->udp_ports, (std::vector<std::uint16_t>{4000}));
    EXPECT_EQ(harness.connection.Statistics().udp_destination, 4000u);
}

// One scripted login outcome: answers are the statuses the server gives to successive login
// requests, interactive chooses whether the connection waits for a handle, and text is the
// expected LastError.
struct LoginFailureCase {
    const char* name;
    bool interactive;
    std::vector<std::uint8_t> answers;
    std::string text;
};

TEST(ConnectionLogin, EachRefusedLoginStatusFailsWithItsText) {
    // Code 9 gives "Login rejected" without interactive login but "Unsupported login status" with
    // it, and status 6 has its own text in non-interactive mode; a single status 1 or 2 is not a
    // success either.
    const LoginFailureCase cases[] = {
        {"second status 1", false, {1, 1}, "Login rejected (code 1)"},
        {"wrong password", false, {6}, "Invalid username or password"},
        {"unknown code", false, {9}, "Login rejected (code 9)"},
        {"new password asked", false, {2}, "Login rejected (code 2)"},
        {"unknown code, interactive", true, {9}, "Unsupported login status (code 9)"},
        {"code 0, interactive", true, {0}, "Unsupported login status (code 0)"},
    };
    for (const LoginFailureCase& c : cases) {
        GameServerScript script;
        script.login_answers = c.answers;
        ConnectionHarness harness(script);
        // The capture is by reference because the settings change is applied inside Settings
        // before Connect.
        harness.Connect(harness.Settings([&](ConnectionSettings& s) { s.interactive_login = c.interactive; }));
        // In interactive mode no login request goes out until a handle is submitted, so the case
        // waits for EnterHandle and gives one.
        if (c.interactive) {
            ASSERT_TRUE(harness.RunUntil([&] { return harness.connection.GetState() == ConnectionState::EnterHandle; }))
                << c.name;
            harness.connection.SubmitHandle("Ace");
        }
        EXPECT_EQ(harness.RunToFailure(), c.text) << c.name;
        // None of these login failures counts as a refusal or allows a reconnect.
        EXPECT_FALSE(harness.connection.IsRefused()) << c.name;
        EXPECT_FALSE(harness.connection.CanReconnect()) << c.name;
    }
}

// One server refusal: script adjusts a default script, text is the expected LastError and refused
// the expected IsRefused.
struct RefusalCase {
    const char* name;
    std::function<void(GameServerScript&)> script;
    std::string text;
    bool refused;
};

TEST(ConnectionLogin, EachServerRefusalFailsWithItsText) {
    // The client's own physics version, from the built-in vehicle defaults; the failure text
    // quotes it next to the server's.
    const std::string clientPhysics = physics::BuiltInVehicleDefaults().physics_version;
    const RefusalCase cases[] = {
        {"version rejected",
         [](GameServerScript& s) {
             // The version rejection is sent in place of the server's answer to the hello; the
             // expected text shows both values as signed 32-bit numbers, so 0xFFFFFFFE appears as
             // -2.
             s.replace_reply[ClientEvent::Hello] = {
                 OverTcp(WriteServerMessage(protocol::VersionRejected{7, 0xFFFFFFFE}))};
         },
         "Server rejected this client version (7, -2). Restart Quarrix to check for updates.", true},
        {"version rejected, both values negative",
         [](GameServerScript& s) {
             // Worked case of the signed display: 0x80000000 is -2147483648 and 0xFFFFFFFF is -1.
             s.replace_reply[ClientEvent::Hello] = {
                 OverTcp(WriteServerMessage(protocol::VersionRejected{0x80000000, 0xFFFFFFFF}))};
         },
         "Server rejected this client version (-2147483648, -1). Restart Quarrix to check for updates.", true},
        {"physics differs", [](GameServerScript& s) { s.physics.defaults.physics_version = "9.9.9"; },
         "This server runs physics 9.9.9; this client has " + clientPhysics + ". Restart Quarrix to check for updates.",
         true},
        {"session ended without a text",
         [](GameServerScript& s) {
             // Here the session end follows the answer to the login request, and in the next case
             // the answer to the stream setup.
             s.after_reply[ClientEvent::LoginRequest] = {
                 OverTcp(WriteServerMessage(protocol::SessionEnded{false, ""}))};
         },
         "The server ended this session", false},
        {"session ended with a text",
         [](GameServerScript& s) {
             s.after_reply[ClientEvent::StreamSetup] = {
                 OverTcp(WriteServerMessage(protocol::SessionEnded{true, "Kicked by the admin"}))};
         },
         "Kicked by the admin", false},
        {"UDP port 0", [](GameServerScript& s) { s.announced_udp_port = 0; }, Text(3), false},
    };
    // Version and physics mismatches are refusals; the session ends and the zero UDP port are
    // failures that are not refusals, and none of them allows a reconnect.
    for (const RefusalCase& c : cases) {
        GameServerScript script;
        c.script(script);
        ConnectionHarness harness(script);
        // A password is given only so that each case can check it was wiped on failure.
        harness.Connect(harness.Settings([](ConnectionSettings& s) { s.password = "pw"; }));
        EXPECT_EQ(harness.RunToFailure(), c.text) << c.name;
        EXPECT_EQ(harness.connection.IsRefused(), c.refused) << c.name;
        EXPECT_FALSE(harness.connection.CanReconnect()) << c.name;
        EXPECT_TRUE(harness.connection.Settings().password.Empty()) << c.name << ": wiped on failure";
    }
}

// With the link never confirmed, the connection repeats the link attempt; the offsets below pin
// the interval to exactly 500 ms.
TEST(ConnectionLogin, TheUdpLinkIsRetriedEveryFiveHundredMilliseconds) {
    GameServerScript script;
    script.replace_reply[ClientEvent::UdpLink] = {};  // the link is never confirmed
    ConnectionHarness harness(script);
    harness.Connect();
    ASSERT_TRUE(harness.RunUntil([&] { return harness.connection.Statistics().udp_key_attempts == 1; }));
    // Step polled, then moved now on by 10, so the attempt was sent at now - 10.
    const std::uint64_t first = harness.now - 10;  // the poll of the step that sent it
    // Worked: at 499 ms still one attempt, at 500 ms a second (so exactly 500 is enough), at 999
    // ms still two, at 1000 ms a third.
    const std::pair<std::uint64_t, std::uint32_t> attemptsAt[] = {{499, 1}, {500, 2}, {999, 2}, {1000, 3}};
    for (const auto& [offset, attempts] : attemptsAt) {
        // Polls alone, without pumping the server, so nothing the server does can confirm the link
        // in between.
        harness.connection.Poll(first + offset);
        EXPECT_EQ(harness.connection.Statistics().udp_key_attempts, attempts) << offset << " ms after the first";
    }
    harness.server.Pump(first + 1000);
    // The hello and the link attempts share opcode 19: one hello plus three attempts make four.
    EXPECT_EQ(harness.server.ReceivedWith(19).size(), 4u) << "the hello and three links";
}

TEST(ConnectionLogin, ReceiveTimeoutFailsAsATransportErrorEvenWhileConnecting) {
    ConnectionHarness harness;
    // A very large count keeps the scripted transport connecting for the whole test.
    harness.transport->connect_polls = 1000000;
    harness.Connect(harness.Settings([](ConnectionSettings& s) { s.receive_timeout_ms = 1000; }));
    // Connect used the old now; this step polls at that time and then moves now on by 1000.
    harness.Step(1000);  // the poll at the connect time
    // This poll comes exactly 1000 ms after the connect and must not fail yet; the next poll, 1010
    // ms after, must.
    harness.Step();      // 1000 ms of silence: exactly the limit is not more than it
    EXPECT_EQ(harness.connection.GetState(), ConnectionState::Connecting);
    harness.Step();
    EXPECT_EQ(harness.connection.GetState(), ConnectionState::Failed);
    EXPECT_EQ(harness.connection.LastError(), Text(16));
    // Unlike the login failures and refusals above, this transport error leaves a reconnect
    // possible.
    EXPECT_TRUE(harness.connection.CanReconnect());
}

TEST(ConnectionLogin, InteractiveLoginAsksForHandleAndPassword) {
    GameServerScript script;
    // One answer per login request, in turn: 5 sends the handle back, 1 asks for a password, 6
    // rejects it, 3 asks to choose one (twice, because of BackToHandle), and 8 lets the login
    // through.
    script.login_answers = {5, 1, 6, 3, 3, 8};
    ConnectionHarness harness(script);
    harness.Connect(harness.Settings([](ConnectionSettings& s) {
        s.interactive_login = true;
        s.handle.clear();
        // The stale password is never sent: every handle-only request below carries an empty
        // password.
        s.password = "stale";
    }));
    Connection& connection = harness.connection;
    // A limit of 200 steps keeps a wrong state from running the full default limit.
    auto runTo = [&](ConnectionState state) {
        return harness.RunUntil([&] { return connection.GetState() == state; }, 200);
    };
    ASSERT_TRUE(runTo(ConnectionState::EnterHandle));
    // A password is refused while a handle is awaited, and the handle must be 1 to 24 characters:
    // 25 throws here, 24 is accepted below.
    EXPECT_THROW(connection.SubmitPassword("x"), std::logic_error);
    EXPECT_THROW(connection.SubmitHandle(""), std::invalid_argument);
    EXPECT_THROW(connection.SubmitHandle(std::string(25, 'a')), std::invalid_argument);
    EXPECT_EQ(connection.GetState(), ConnectionState::EnterHandle) << "refused texts change nothing";

    connection.SubmitHandle("Nobody");  // status 5: back to the handle
    // SubmitHandle moves to LoggingIn at once and clears the previous status to 0 before the
    // server answers.
    ASSERT_EQ(connection.GetState(), ConnectionState::LoggingIn);
    EXPECT_EQ(connection.LoginStatus(), 0u);
    harness.Step();
    ASSERT_TRUE(runTo(ConnectionState::EnterHandle));
    EXPECT_EQ(connection.LoginStatus(), 5u);

    connection.SubmitHandle(std::string(24, 'a'));  // status 1: password asked
    ASSERT_TRUE(runTo(ConnectionState::EnterPassword));
    EXPECT_THROW(connection.SubmitHandle("Ace"), std::logic_error);
    // The password limit matches the handle: 25 characters throw, 24 are accepted when chosen
    // below.
    EXPECT_THROW(connection.SubmitPassword(SecretText(std::string(25, 'p'))), std::invalid_argument);
    connection.SubmitPassword("wrong");  // status 6: back to the handle
    ASSERT_TRUE(runTo(ConnectionState::EnterHandle));
    EXPECT_EQ(connection.LoginStatus(), 6u);

    connection.SubmitHandle("Newcomer");  // status 3: choose a password
    ASSERT_TRUE(runTo(ConnectionState::ChoosePassword));
    // From ChoosePassword, BackToHandle returns to EnterHandle and clears the password.
    connection.BackToHandle();
    EXPECT_EQ(connection.GetState(), ConnectionState::EnterHandle);
    EXPECT_TRUE(connection.Settings().password.Empty());
    connection.SubmitHandle("Newcomer");
    ASSERT_TRUE(runTo(ConnectionState::ChoosePassword));
    connection.SubmitPassword(SecretText(std::string(24, 'p')));  // status 8
    ASSERT_TRUE(harness.RunToReady()) << connection.LastError();

    std::vector<std::pair<std::uint32_t, std::string>> requests;
    for (const auto& login : harness.server.LoginRequests()) requests.emplace_back(login.mode, login.password);
    const std::string chosen(24, 'p');
    // Request pairs in order: Nobody, the 24-letter handle, the wrong password (mode 3), Newcomer
    // twice, then the chosen password with mode 2.
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, std::string>>{
                            {1, ""}, {1, ""}, {3, "wrong"}, {1, ""}, {1, ""}, {2, chosen}}));
    // From Ready, BackToHandle leaves the state alone.
    connection.BackToHandle();
    EXPECT_EQ(connection.GetState(), ConnectionState::Ready) << "only from the password states";
}

TEST(ConnectionLogin, FailureAfterAWrongPasswordKeepsThatInItsText) {
    GameServerScript script;
    script.login_answers = {1, 6};
    ConnectionHarness harness(script);
    harness.Connect(harness.Settings([](ConnectionSettings& s) { s.interactive_login = true; }));
    ASSERT_TRUE(harness.RunUntil([&] { return harness.connection.GetState() == ConnectionState::EnterHandle; }));
    harness.connection.SubmitHandle("Ace");
    ASSERT_TRUE(harness.RunUntil([&] { return harness.connection.GetState() == ConnectionState::EnterPassword; }));
    harness.connection.SubmitPassword("wrong");
    ASSERT_TRUE(harness.RunUntil([&] { return harness.connection.GetState() == ConnectionState::EnterHandle; }));

    // The server closes the connection while the client waits for a new handle after status 6.
    harness.server.DropClient();
    // The earlier status 6 text is kept and the closing text is appended after it.
    EXPECT_EQ(harness.RunToFailure(), "Invalid username or password. The server closed the connection");
    EXPECT_FALSE(harness.connection.CanReconnect()) << "not after login status 6";
}

// A NewWorld after Ready returns the connection to LoadingWorld with the next generation, and only
// a load report for that generation sends the ready messages again.
TEST(ConnectionLogin, EachNewWorldIsEnteredWithItsOwnReadyMessages) {
    ConnectionHarness harness;
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady());
    harness.Step();
    // From here the harness no longer reports worlds as loaded; the test does it by hand.
    harness.load_worlds = false;

    harness.server.SendTcp(WriteServerMessage(protocol::NewWorld{"desert", 8, 8, 2.0f}));
    harness.Step();
    Connection& connection = harness.connection;
    EXPECT_EQ(connection.GetState(), ConnectionState::LoadingWorld);
    EXPECT_EQ(connection.WorldGeneration(), 2);
    // A report for generation 1 is ignored: after 50 steps the state is still LoadingWorld and
    // only the first ready message was sent.
    connection.MarkWorldLoaded(1);  // a late report of the previous world
    for (int i = 0; i < 50; ++i) harness.Step();
    EXPECT_EQ(connection.GetState(), ConnectionState::LoadingWorld);
    EXPECT_EQ(harness.server.ReceivedWith(51).size(), 1u);

    // The matching report sends a second 51 and a second 57.
    connection.MarkWorldLoaded(2);
    ASSERT_TRUE(harness.RunToReady());
    harness.Step();
    EXPECT_EQ(harness.server.ReceivedWith(51).size(), 2u);
    EXPECT_EQ(harness.server.ReceivedWith(57).size(), 2u);
}

TEST(ConnectionLogin, EnterReadyWaitsUntilTheReadyRecordIsAcknowledged) {
    ConnectionHarness harness;
    harness.Connect();
    // Runs until the server is waiting for the ready message, then stops pumping it.
    ASSERT_TRUE(harness.RunUntil([&] { return harness.server.Phase() == ServerPhase::WaitingForReady; }));
    // Stop the server: the ready record goes out but nothing acknowledges it.
    for (int i = 0; i < 5; ++i) {
        // Polls only, moving now on by 10 each time and reporting the current world loaded, so the
        // ready record goes out but no acknowledgement can come back.
        harness.connection.Poll(harness.now += 10);
        harness.connection.MarkWorldLoaded(harness.connection.WorldGeneration());
    }
    EXPECT_EQ(harness.connection.GetState(), ConnectionState::LoadingWorld);
    // One reliable record, the ready record, is still unacknowledged, and it holds the state at
    // LoadingWorld.
    EXPECT_EQ(harness.connection.Statistics().pending_reliable, 1u);
    // Once the server is pumped again the acknowledgement arrives and the state reaches Ready.
    ASSERT_TRUE(harness.RunToReady());
    EXPECT_EQ(harness.connection.Statistics().pending_reliable, 0u);
}

// With SetModHooks(true, ...), readiness waits for both ReleaseReadiness and MarkModSessionReady,
// the released value goes into message 57, and the client asks for a reconnect ticket.
TEST(ConnectionLogin, SessionModGatesReadinessAndAsksForATicket) {
    GameServerScript script;
    script.send_physics = false;  // the session mod brings the vehicle physics
    ConnectionHarness harness(script);
    Connection& connection = harness.connection;
    // Before SetModHooks(true, ...) there is nothing to release, so this throws.
    EXPECT_THROW(connection.ReleaseReadiness(true, 5), std::logic_error) << "no session mod attached";
    connection.SetModHooks(true, {}, {});
    harness.Connect();
    EXPECT_TRUE(connection.AwaitingModReadiness());
    ASSERT_TRUE(harness.RunUntil([&] { return connection.WorldGeneration() == 1; }));
    for (int i = 0; i < 50; ++i) harness.Step();
    // After 50 steps with neither call made, no ready message has gone out.
    EXPECT_TRUE(harness.server.ReceivedWith(51).empty()) << "neither released nor physics applied";

    // 77 is the value that appears as the last byte of message 57 below.
    connection.ReleaseReadiness(true, 77);
    for (int i = 0; i < 50; ++i) harness.Step();
    EXPECT_TRUE(harness.server.ReceivedWith(51).empty()) << "physics not applied yet";
    connection.MarkModSessionReady();
    ASSERT_TRUE(harness.RunToReady()) << connection.LastError();
    EXPECT_FALSE(connection.AwaitingModReadiness());
    // Once Ready, releasing again throws.
    EXPECT_THROW(connection.ReleaseReadiness(true, 1), std::logic_error);
    // The expiry below is counted from this poll time.
    const std::uint64_t answerPoll = harness.now;  // the poll that reads the server's answer
    harness.Step();
    harness.Step();

    EXPECT_EQ(harness.server.ReceivedWith(57).at(0).bytes, (test::Bytes{57, 0, 0, 0, 77}));
    // With the session mod only the voice capability is announced.
    EXPECT_EQ(Capabilities(harness.server), std::vector<std::string>{"want_voice_data"});
    // The client sends a reconnect control of kind 0, the same six-byte layout ReconnectControl
    // builds in the receive tests, with no ticket.
    EXPECT_EQ(harness.server.ReceivedWith(0xFE).at(0).bytes, (test::Bytes{0xFE, 'Q', 'X', 'R', 'C', 0}));
    EXPECT_EQ(connection.ReconnectTicket(), harness.server.Script().reconnect_ticket);
    // The ticket lasts 100000 ms from the poll that read it, as in the receive tests.
    EXPECT_EQ(connection.ReconnectTicketExpiry(), answerPoll + 100000);
}

// With the default script the server sends its physics record; with a session mod attached that
// record fails the connection, and the failure is not a refusal.
TEST(ConnectionLogin, PhysicsRecordFailsTheConnectionWithASessionMod) {
    ConnectionHarness harness;
    harness.connection.SetModHooks(true, {}, {});
    harness.Connect();
    EXPECT_EQ(harness.RunToFailure(), Text(6));
    EXPECT_FALSE(harness.connection.IsRefused());
}

}  // namespace
}  // namespace quarrix::client::net
