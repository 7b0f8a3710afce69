// The relay provider's settings, session events and session tick over a host
// table of the test's own and the test's clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "mods/relay/fake_relay_host.h"
#include "mods/relay/relay_build_settings.h"
#include "mods/relay/relay_provider.h"
#include "mods/relay/relay_query.h"
#include "support/relay_datagrams.h"

namespace quarrix::test {
namespace {

using ::testing::Contains;
using ::testing::Pair;

// 64 hex digits; byte 1 decodes to 0x11, which the HELLO test reads back.
constexpr const char* kHelloKeyText = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The session id the scripted relay replies carry; datagrams with any other id are expected to be
// ignored.
constexpr std::uint64_t kProviderRelaySession = 0x1111222233334444ull;

// Byte i is seed + i with 8-bit wraparound. Different seeds give different keys, so a test can
// tell which bind's key tagged a datagram.
relay::Key DatagramKey(std::uint8_t seed) {
    relay::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i);
    return key;
}

// Counts sent datagrams of one client kind; the tests use 1 for HELLO and 9 for keep-alive.
std::size_t CountKind(const std::vector<RelayBytes>& sent, std::uint8_t kind) {
    return static_cast<std::size_t>(
        std::count_if(sent.begin(), sent.end(), [&](const RelayBytes& d) { return relay::ClientKind(d) == kind; }));
}

// A started session with the HELLO key at hand.
class RelaySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Zero means initialization succeeded; the settings test expects 4 for refused settings.
        ASSERT_EQ(driver.Initialized(), 0);
        // The key is set before the session starts, so the first tick at 1000 can open the port
        // and send the HELLO.
        driver.host.hello_key = kHelloKeyText;
        driver.Event(QUARRIX_MOD_EVENT_SESSION_START);
    }
    // Ticks at `now`, then every `stepMs` up to `until` (both included).
    void TickUntil(std::uint64_t until, std::uint64_t stepMs = 10) {
        // Leaves now one step past the last tick. From 1000, TickUntil(1020) ticks at 1000, 1010
        // and 1020 and leaves now at 1030, so a later TickUntil(now) runs exactly one tick.
        for (; now <= until; now += stepMs) driver.Tick(now);
    }
    // The HELLO goes out at 1000 and is answered with a bind reply and the
    // jump tuning at 1010.
    void Bind(const relay::Key& key = DatagramKey(0x40), bool tuning = true) {
        // The reply is queued only after the HELLO has gone out, because a bind reply that arrives
        // before the HELLO answers nothing.
        TickUntil(now);
        driver.host.inbox.push_back(relay::BindReply(kProviderRelaySession, key, 20));
        if (tuning) driver.host.inbox.push_back(relay::DefaultJumpTuning(kProviderRelaySession, key));
        TickUntil(now);
    }
    bool Failed(const std::string& text) const {
        return std::find(driver.host.failures.begin(), driver.host.failures.end(), text) != driver.host.failures.end();
    }

    // Every session test runs with diagnostics set to 1; the settings test shows 2 is refused.
    RelayDriver driver{{{"diagnostics", "1"}}};
    // Starts at the time the first HELLO is expected.
    std::uint64_t now = 1000;
};

// Each setting must be a plain decimal within its range. Trailing spaces and hex are refused, and
// std::stoul's own error text is logged when it fails.
TEST(RelayProviderTest, SettingsAreDecimalsWithinTheirRanges) {
    struct Case {
        std::map<std::string, std::string> settings;
        std::string error;  // empty: initialized
    };
    const Case cases[] = {
        {{}, ""},
        {{{"send_hz", "10"}, {"relay_port", "65535"}, {"timeout_ms", "30000"}}, ""},
        {{{"send_hz", "9"}}, "Invalid setting: send_hz"},
        {{{"send_hz", "121"}}, "Invalid setting: send_hz"},
        {{{"send_hz", "60 "}}, "Invalid setting: send_hz"},
        {{{"send_hz", "0x3c"}}, "Invalid setting: send_hz"},
        {{{"step_ms", ""}}, "invalid stoul argument"},
        {{{"bind_retry_ms", "99999999999"}}, "stoul argument out of range"},
        {{{"relay_port", "0"}}, "Invalid setting: relay_port"},
        {{{"diagnostics", "2"}}, "Invalid setting: diagnostics"},
        {{{"timeout_ms", "999"}}, "Invalid setting: timeout_ms"},
        {{{"profile", "relay-v1"}}, "Unsupported network profile"},
        {{{"send_hz", std::string(128, '1')}}, "Read setting failed (SDK 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RelayDriver driver(c.settings);
        if (c.error.empty()) {
            EXPECT_EQ(driver.Initialized(), 0);
            // When relay_port is not set, the log must show port 38010.
            const std::string port = c.settings.contains("relay_port") ? c.settings.at("relay_port") : "38010";
            EXPECT_TRUE(driver.host.Logged("Networking initialized; relay port " + port +
                                           ", optional UI capabilities disabled"));
        } else {
            // A refused setting fails initialization with 4 and logs the error text at level 2.
            EXPECT_EQ(driver.Initialized(), 4);
            EXPECT_THAT(driver.host.logs, Contains(Pair(2, c.error)));
        }
    }
}

// Only API 3 with a non-null record of the full struct size succeeds. A record of 151 bytes, a
// null record or API 2 all return 1.
TEST(RelayProviderTest, TheQueryTakesApiThreeAndAFullRecordOnly) {
    ModInfo info{};
    info.size = sizeof info;
    EXPECT_EQ(client::BuiltInRelayQuery(2, &info), 1);
    EXPECT_EQ(client::BuiltInRelayQuery(3, nullptr), 1);
    info.size = 151;
    EXPECT_EQ(client::BuiltInRelayQuery(3, &info), 1);
    info.size = sizeof info;
    ASSERT_EQ(client::BuiltInRelayQuery(3, &info), 0);
    EXPECT_EQ(info.flags, 1u);
    EXPECT_STREQ(info.version, "0.1.0");
    EXPECT_EQ(info.onOverlay, nullptr);
    EXPECT_NE(info.onSessionTick, nullptr);
}

// Only kMakerGameHost with server port 2629 or 2627 gets a fixed mapping (2629 + 35383, or 38010).
// Any other port or address gets the given fallback, here 40000.
TEST(RelayProviderTest, TheRelayPortOfTheMakersGameHost) {
    ModSessionInfo session{};
    std::strcpy(session.peerAddress, client::relay::kMakerGameHost);
    session.serverPort = 2629;
    EXPECT_EQ(client::relay::RelayProvider::RelayPortFor(session, 40000), 2629u + 35383u);
    session.serverPort = 2627;
    EXPECT_EQ(client::relay::RelayProvider::RelayPortFor(session, 40000), 38010u);
    session.serverPort = 2631;
    EXPECT_EQ(client::relay::RelayProvider::RelayPortFor(session, 40000), 40000u);
    std::strcpy(session.peerAddress, "127.0.0.1");
    session.serverPort = 2629;
    EXPECT_EQ(client::relay::RelayProvider::RelayPortFor(session, 40000), 40000u);
}

TEST_F(RelaySessionTest, NothingOpensOrTimesOutBeforeTheKey) {
    driver.host.hello_key.reset();
    // This runs to 40000, well past the 15-second bind timeout, yet no failure is raised: the bind
    // clock does not start without the key.
    TickUntil(40000, 100);
    EXPECT_TRUE(driver.host.opened_ports.empty());
    EXPECT_TRUE(driver.host.sent.empty());
    EXPECT_TRUE(driver.host.failures.empty());
    // Outside Loading world and Ready the tick does nothing at all.
    driver.host.hello_key = kHelloKeyText;
    driver.session.connectionState = 6;
    TickUntil(now + 1000, 100);
    EXPECT_TRUE(driver.host.opened_ports.empty());
}

TEST_F(RelaySessionTest, HelloRepeatsUntilTheBindTimesOut) {
    // Ticks every 100 ms from 1000 through 16000, so each 500 ms HELLO slot is hit.
    TickUntil(1000 + 15000, 100);
    EXPECT_EQ(driver.host.opened_ports, std::vector<std::uint32_t>{38010});
    EXPECT_TRUE(driver.host.Logged("Binding relay at 127.0.0.1:38010"));
    // Every 500 ms from 1000 to 16000, the same HELLO with the session's key.
    ASSERT_EQ(CountKind(driver.host.sent, 1), 31u);
    // Front equals back: the repeated HELLOs within one bind are identical, nonce included.
    EXPECT_EQ(driver.host.sent.front(), driver.host.sent.back());
    const std::optional<relay::Hello> hello = relay::ReadHello(driver.host.sent.front());
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->hello_key[1], 0x11);
    EXPECT_EQ(hello->readiness_code, client::relay::kRelayReadinessCode);
    EXPECT_TRUE(driver.host.failures.empty());
    // The binding reset the server's input tuning, coast and smoothing.
    EXPECT_EQ(driver.host.smoothing, std::vector<float>{0.0f});
    EXPECT_EQ(driver.host.coast, (std::vector<std::array<float, 2>>{{2.5f, 4.0f}}));
    EXPECT_EQ(driver.host.server_input, (std::vector<std::array<float, 4>>{{1, 1, 1, 0}}));
    // One more tick at 16100 times the bind out: 15000 ms after the first HELLO is still allowed,
    // 15100 is not.
    TickUntil(now, 100);
    EXPECT_EQ(driver.host.failures,
              std::vector<std::string>{"relay bind timed out; check relay port and authenticated game session"});
    // Failed: nothing more happens in this session.
    const std::size_t sent = driver.host.sent.size();
    // After the failure the session sends nothing, even HELLO slots are skipped.
    TickUntil(now + 2000, 100);
    EXPECT_EQ(driver.host.sent.size(), sent);
}

TEST_F(RelaySessionTest, BoundItKeepsTheRelayAliveAndTakesItsTuning) {
    // The bind completes at 1010, where the keep-alive schedule starts.
    Bind(DatagramKey(0x40));
    EXPECT_TRUE(driver.host.Logged("Relay bound; server tick rate 20"));
    EXPECT_TRUE(driver.host.Logged("Applied server jump impulse=100.000000 acceleration=0.000000"));
    // Two calls: the reset when binding began and the jump tuning applied at the bind.
    EXPECT_EQ(driver.host.server_input.size(), 2u);
    TickUntil(5500);
    std::vector<RelayBytes> keepAlives;
    for (const RelayBytes& d : driver.host.sent) {
        if (relay::ClientKind(d) == 9) keepAlives.push_back(d);
    }
    // Keep-alives go out every 1000 ms from the bind, each tagged under the bind key and carrying
    // the session id at byte 8.
    ASSERT_EQ(keepAlives.size(), 5u);  // 1010, 2010, 3010, 4010, 5010
    for (const RelayBytes& d : keepAlives) {
        EXPECT_TRUE(relay::HasValidTag(d, DatagramKey(0x40)));
        EXPECT_EQ(relay::GetU64(d, 8), kProviderRelaySession);
    }
    EXPECT_EQ(CountKind(driver.host.sent, 1), 1u);  // no HELLO once bound
    EXPECT_TRUE(driver.host.failures.empty());
    // The other tuning kinds reach the host as they are.
    const relay::Key key = DatagramKey(0x40);
    for (const RelayBytes& d :
         {relay::Tuning(15, kProviderRelaySession, {90, 80, 60, 2000}, key), relay::Tuning(17, kProviderRelaySession, {3, 5}, key),
          relay::Tuning(18, kProviderRelaySession, {12}, key), relay::Tuning(19, kProviderRelaySession, {1}, key),
          relay::Tuning(20, kProviderRelaySession, {1, 2, 3}, key)}) {
        driver.host.inbox.push_back(d);
    }
    TickUntil(now);
    // Kind 15 with four values sets only the first four bomber floats; the rest keep 85, 69.7, 100
    // and 100.
    EXPECT_EQ(driver.host.bomber.back(), (std::array<float, 8>{90, 80, 60, 2000, 85, 69.7f, 100, 100}));
    EXPECT_EQ(driver.host.coast.back(), (std::array<float, 2>{3, 5}));
    EXPECT_EQ(driver.host.smoothing.back(), 12.0f);
    EXPECT_EQ(driver.host.bomber_availability, std::vector<std::uint32_t>{1});
    EXPECT_EQ(driver.host.missile_costs.back(), (std::array<float, 3>{1, 2, 3}));
}

TEST_F(RelaySessionTest, WithoutTuningTheSessionEnds) {
    // No jump tuning is queued, so the bind at 1010 is left without its required settings.
    Bind(DatagramKey(0x40), false);
    // Through 6010, exactly 5000 ms after the bind, the session still waits.
    TickUntil(1010 + 5000);
    EXPECT_TRUE(driver.host.failures.empty());
    // The single tick at 6020 is past the limit and raises the failure.
    TickUntil(now);
    EXPECT_EQ(driver.host.failures, std::vector<std::string>{"Server did not provide authenticated jump settings; "
                                                             "server tuning support is required"});
}

TEST_F(RelaySessionTest, ARebindRequestStartsAFreshBindThatNeedsItsOwnTuning) {
    Bind(DatagramKey(0x40));
    TickUntil(2000);
    // Sequence 0 in the rebind request; the request is only accepted from the bound session.
    driver.host.inbox.push_back(relay::RebindRequest(kProviderRelaySession, 0));
    TickUntil(now + 10);  // the new HELLO goes out with the next tick
    EXPECT_THAT(driver.host.logs, Contains(Pair(1, "Server requested relay rebind")));
    ASSERT_EQ(CountKind(driver.host.sent, 1), 2u);
    std::vector<RelayBytes> hellos;
    for (const RelayBytes& d : driver.host.sent) {
        if (relay::ClientKind(d) == 1) hellos.push_back(d);
    }
    // Each bind draws a fresh nonce, so the second HELLO differs from the first.
    EXPECT_NE(relay::ReadHello(hellos[0])->nonce, relay::ReadHello(hellos[1])->nonce);
    // The rebind resets the server input to its defaults again.
    EXPECT_EQ(driver.host.server_input.back(), (std::array<float, 4>{1, 1, 1, 0}));
    // The old key no longer counts; the new bind wants its tuning again.
    const std::uint64_t rebound = now;
    Bind(DatagramKey(0x60), false);
    // Tuning tagged under the old key must be refused. If it were accepted, the new bind would
    // have its settings and no failure would follow.
    driver.host.inbox.push_back(relay::DefaultJumpTuning(kProviderRelaySession, DatagramKey(0x40)));
    // The bind completes at rebound + 10, so the tick at rebound + 5020 is the first past the 5000
    // ms limit.
    TickUntil(rebound + 5010 + 10);
    EXPECT_EQ(driver.host.failures, std::vector<std::string>{"Server did not provide authenticated jump settings; "
                                                             "server tuning support is required"});
}

TEST_F(RelaySessionTest, AQuietRelayIsBoundAgainWhileAVehicleIsOwned) {
    ModVehicleState vehicle{};
    vehicle.size = sizeof vehicle;
    vehicle.vehicleId = 5;
    // The owned vehicle keeps the acknowledgement deadline active; without one, the quiet relay
    // would not be rebound.
    driver.host.vehicle = vehicle;
    Bind();
    TickUntil(1010 + 5000);
    // Through 6010 the relay has been quiet for exactly 5000 ms since the bind and no rebind has
    // happened.
    EXPECT_EQ(CountKind(driver.host.sent, 1), 1u);
    TickUntil(now + 10);
    EXPECT_THAT(driver.host.logs, Contains(Pair(1, "Relay acknowledgement timeout; rebinding")));
    // At 6020 the relay is rebound with a new HELLO instead of failing the session.
    EXPECT_EQ(CountKind(driver.host.sent, 1), 2u);
    EXPECT_TRUE(driver.host.failures.empty());
}

TEST_F(RelaySessionTest, DatagramsOutsideTheBindAreOnlyCounted) {
    // A bind reply before the HELLO went out answers nothing.
    driver.host.send_result = QUARRIX_MOD_NOT_NOW;
    driver.host.inbox.push_back(relay::BindReply(kProviderRelaySession, DatagramKey(0x20), 20));
    TickUntil(now);
    driver.host.send_result = QUARRIX_MOD_OK;
    TickUntil(now);
    EXPECT_EQ(CountKind(driver.host.sent, 9), 0u);  // not bound: no keep-alive
    Bind(DatagramKey(0x40));
    const relay::Key key = DatagramKey(0x40);
    RelayBytes wrongTag = relay::Tuning(18, kProviderRelaySession, {7}, key);
    wrongTag.back() ^= 1;
    // Each of these must be refused: a second bind reply, another session's id, a broken tag, and
    // acknowledgements for states not yet sent.
    for (const RelayBytes& d : {relay::BindReply(kProviderRelaySession + 1, DatagramKey(0x70), 30),  // a second bind reply
                                relay::Tuning(18, kProviderRelaySession + 1, {7}, key),              // another session
                                wrongTag, relay::Acknowledge(kProviderRelaySession, 5),              // not sent yet
                                relay::Acknowledge(kProviderRelaySession, 0)}) {
        driver.host.inbox.push_back(d);
    }
    TickUntil(6000);
    // Only the reset value is present: neither kind-18 datagram (wrong session, wrong tag) reached
    // the host.
    EXPECT_EQ(driver.host.smoothing, std::vector<float>{0.0f});
    // Still bound under the first key: keep-alives verify under it.
    EXPECT_TRUE(relay::HasValidTag(driver.host.sent.back(), key));
    // The diagnostic counters record the refused datagrams without acting on them.
    EXPECT_TRUE(driver.host.Logged("Relay sent=0 replies=7 rejected=4 rebinds=0"));
    EXPECT_TRUE(
        driver.host.Logged("Diagnostic totals owner_motion=0 forced_poses=0 dock_changes=0 sleep_changes=0 "
                           "lock_changes=0"));
    EXPECT_TRUE(driver.host.failures.empty());
}

TEST_F(RelaySessionTest, SessionEventsAreLoggedAndASpawnReleasesTheBodyLock) {
    Bind();
    // World loaded is only logged; the expected text includes the world name.
    driver.Event(QUARRIX_MOD_EVENT_WORLD_LOADED);
    EXPECT_TRUE(driver.host.Logged("World loaded: melee"));
    ModVehicleState vehicle{};
    vehicle.size = sizeof vehicle;
    vehicle.vehicleId = 5;
    vehicle.sessionToken = 1;
    vehicle.vehicleEvents = 3;
    driver.host.vehicle = vehicle;
    driver.session.vehicleId = 5;
    // Assigning the owned vehicle sends one policy that clears the asleep state. It carries the
    // host vehicle's vehicleEvents of 3.
    driver.Event(QUARRIX_MOD_EVENT_VEHICLE_ASSIGNED);
    ASSERT_EQ(driver.host.policies.size(), 1u);
    EXPECT_EQ(driver.host.policies[0].policyFlags, QUARRIX_POLICY_ASLEEP);
    EXPECT_EQ(driver.host.policies[0].asleep, 0u);
    EXPECT_EQ(driver.host.policies[0].vehicleEvents, 3u);
    EXPECT_TRUE(driver.host.Logged("Owned vehicle 5 spawned"));
    // Session end logs the session's totals; no relay states were sent here.
    driver.Event(QUARRIX_MOD_EVENT_SESSION_END);
    EXPECT_TRUE(driver.host.Logged("Session end: 0 relay states, 0 rebinds"));
    // A new session starts over from waiting for the key.
    driver.host.hello_key.reset();
    driver.Event(QUARRIX_MOD_EVENT_SESSION_START);
    const std::size_t opened = driver.host.opened_ports.size();
    // Without the key, the new session opens no port even after a second of ticks.
    TickUntil(now + 1000);
    EXPECT_EQ(driver.host.opened_ports.size(), opened);
}

}  // namespace
}  // namespace quarrix::test
