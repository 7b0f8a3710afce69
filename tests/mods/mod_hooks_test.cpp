// The hooks the host installs, the per-frame operations, and failing mods.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mods/mod_harness.h"
#include "net/connection.h"
#include "support/process.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// kProviderIni names p as the session provider and enables it; kTwoModsIni leaves the provider
// empty and enables a and b, so neither is the provider.
constexpr const char* kProviderIni = "[session]\nprovider = p\n[extensions]\np = true\n";
constexpr const char* kTwoModsIni = "[session]\nprovider =\n[extensions]\na = true\nb = true\n";

TEST(ModHooksTest, AThrowingCallbackFailsOnlyItsOwnMod) {
    ModHarness harness;
    FakeMod a("a"), b("b");
    int aTicks = 0, bTicks = 0;
    a.on_tick = [&](const ModSessionInfo&) {
        ++aTicks;
        throw std::runtime_error("boom");
    };
    b.on_tick = [&](const ModSessionInfo& info) {
        ++bTicks;
        // The host fills the size field with sizeof(ModSessionInfo) in the info it passes to b.
        EXPECT_EQ(info.size, sizeof(ModSessionInfo));
    };
    harness.AddFake(a);
    harness.AddFake(b);
    harness.WriteHostIni(kTwoModsIni);
    harness.MakeHost().Initialize(harness.Options());
    harness.session.Hooks().per_mod_tick(1000);
    // a threw on the first tick and is skipped on this one, so aTicks stays 1 while bTicks reaches
    // 2.
    harness.session.Hooks().per_mod_tick(1010);
    EXPECT_EQ(aTicks, 1);
    EXPECT_EQ(bTicks, 2);
    EXPECT_THAT(harness.LogLines(), Contains("[a][error] callback failed: boom"));
    // Not the session provider: the connection goes on.
    EXPECT_NE(harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Failed);
    // Destroying the host runs the shutdown callbacks.
    harness.host.reset();
    EXPECT_TRUE(a.shut_down);  // a failed mod still gets its shutdown
}

TEST(ModHooksTest, AProviderRejectingAPacketEndsTheConnection) {
    ModHarness harness;
    FakeMod provider("p", 1);
    // Returning 3 rejects the packet, and since p is the session provider the whole connection
    // fails.
    provider.on_incoming_packet = [](std::uint32_t, std::vector<std::uint8_t>) { return 3; };
    harness.AddFake(provider);
    harness.WriteHostIni(kProviderIni);
    harness.MakeHost().Initialize(harness.Options());
    harness.Connect();
    // Five steps pump session and server 10 ms apart, giving the server time to send a packet for
    // p to reject.
    for (int step = 0; step < 5; ++step) harness.Step();
    EXPECT_EQ(harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Failed);
    EXPECT_EQ(harness.session.ConnectionOf().LastError(), "Session mod rejected incoming packet");
    EXPECT_THAT(harness.LogLines(), Contains("[p][error] Packet callback rejected incoming packet"));
}

TEST(ModHooksTest, AFailedProviderIsNotCalledInTheNextSessionAndItsPacketsAreRejected) {
    ModHarness harness;
    FakeMod provider("p", 1);
    int packets = 0;
    // The throwing session tick fails p on the first Step, and the connection error names p and
    // the exception text.
    provider.on_session_tick = [](const ModSessionInfo&) { throw std::runtime_error("tick broke"); };
    // The comma expression counts the call and then returns 1, so any call at all would show in
    // packets.
    provider.on_incoming_packet = [&](std::uint32_t, std::vector<std::uint8_t>) { return ++packets, 1; };
    harness.AddFake(provider);
    harness.WriteHostIni(kProviderIni);
    harness.MakeHost().Initialize(harness.Options());
    harness.Connect();
    harness.Step();
    EXPECT_EQ(harness.session.ConnectionOf().LastError(), "Session mod p: tick broke");
    // Reconnecting starts a new session with p still failed: its packet callback is never reached
    // and incoming packets are rejected by the host.
    harness.Connect();
    for (int step = 0; step < 5; ++step) harness.Step();
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(harness.session.ConnectionOf().LastError(), "Session mod rejected incoming packet");
}

TEST(ModHooksTest, ActionValuesAreCheckedAfterTheProvidersFilter) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::size_t slot;
        float value;
        bool valid;
    };
    // Each row writes one value into one slot inside the filter: slots 2 and 7 accept -1 while
    // slot 5 refuses it but takes 0.25, slot 9 refuses 0.5 but takes 1.0, slot 1 refuses 1.5, NaN
    // is refused and slot 21 takes 0.0.
    const Case cases[] = {{2, -1.0f, true}, {7, -1.0f, true}, {5, -1.0f, false}, {0, kNaN, false}, {9, 0.5f, false},
                          {9, 1.0f, true},  {1, 1.5f, false}, {4, 1.0f, true},   {5, 0.25f, true}, {21, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " value " << c.value);
        // A fresh harness per case, since an invalid value fails p and would leave it skipped in
        // later cases.
        ModHarness harness;
        FakeMod provider("p", 1);
        provider.on_action_filter = [&](const ModSessionInfo&, float* actions) { actions[c.slot] = c.value; };
        harness.AddFake(provider);
        harness.WriteHostIni(kProviderIni);
        harness.MakeHost().Initialize(harness.Options());
        client::ControlState values{};
        // Slot 3 is set first to show that a valid case leaves the other slots as they were.
        values[3] = 0.5f;
        harness.session.Hooks().action_filter(values, 1000);
        if (c.valid) {
            EXPECT_EQ(values[c.slot], c.value);
            EXPECT_EQ(values[3], 0.5f);
            EXPECT_NE(harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Failed);
        } else {
            // On an invalid value the whole ControlState comes back zeroed, slot 3 included.
            EXPECT_EQ(values, client::ControlState{});
            EXPECT_THAT(harness.LogLines(), Contains("[p][error] callback failed: Invalid action value"));
            EXPECT_EQ(harness.session.ConnectionOf().LastError(), "Session mod p: Invalid action value");
        }
    }
}

TEST(ModHooksTest, AConsumedKeyPressStopsAtTheModsButItsReleaseGoesOn) {
    ModHarness harness;
    FakeMod a("a"), b("b");
    std::vector<std::string> seen;
    a.on_input = [&](const ModInputEvent& e) {
        // A record is the mod letter, the event kind number, the key and + for down or - for up,
        // so a0f9+ is a press of f9 seen by a.
        seen.push_back("a" + std::to_string(e.kind) + std::string(e.key) + (e.down ? "+" : "-"));
        return 1;
    };
    b.on_input = [&](const ModInputEvent& e) {
        seen.push_back("b" + std::to_string(e.kind) + std::string(e.key) + (e.down ? "+" : "-"));
        return 0;
    };
    harness.AddFake(a);
    harness.AddFake(b);
    harness.WriteHostIni(kTwoModsIni);
    client::ModHost& host = harness.MakeHost();
    host.Initialize(harness.Options());
    client::PlatformInput key{.kind = client::kInputKey, .key = "f9", .down = true};
    // a returns 1 to consume the press, so the result is true, yet b is still called after it.
    EXPECT_TRUE(host.DeliverInput(key, true, 10));
    key.down = false;
    // The release reaches both mods and is reported as not consumed even though a returns 1 again.
    EXPECT_FALSE(host.DeliverInput(key, true, 20));
    const client::PlatformInput text{.kind = client::kInputCharacter, .key = "x", .down = true};
    // The character event reaches neither mod; seen gets no entry for it.
    EXPECT_FALSE(host.DeliverInput(text, true, 30));
    // Game input no longer active: a focus-lost event for the change, then
    // only focus events reach the mods, and nothing is consumed.
    key.down = true;
    EXPECT_FALSE(host.DeliverInput(key, false, 40));
    EXPECT_THAT(seen, ElementsAre("a0f9+", "b0f9+", "a0f9-", "b0f9-", "a2-", "b2-"));
}

TEST(ModHooksTest, OverlaysAreDrawnInLoadOrder) {
    ModHarness harness;
    FakeMod a("a"), b("b");
    std::vector<std::string> drawn;
    a.on_overlay = [&](const ModOverlayFrame& f) { drawn.push_back("a" + std::to_string(f.width)); };
    b.on_overlay = [&](const ModOverlayFrame& f) { drawn.push_back("b" + std::to_string(f.targetId)); };
    // b is added to the loader before a, yet a draws first, so drawing order is not the order of
    // AddFake.
    harness.AddFake(b);
    harness.AddFake(a);
    harness.WriteHostIni(kTwoModsIni);
    client::ModHost& host = harness.MakeHost();
    host.Initialize(harness.Options());
    ASSERT_TRUE(host.HasOverlay());
    client::ui::UiResources resources(DemoDataFolder());
    client::ui::Canvas canvas(resources.Palette(), 640, 480, false);
    // a records the canvas width 640 and b the target id 77 passed as the fourth argument.
    host.DrawOverlay(canvas, resources, true, 77, 1000);
    EXPECT_THAT(drawn, ElementsAre("a640", "b77"));
}

}  // namespace
}  // namespace quarrix::test
