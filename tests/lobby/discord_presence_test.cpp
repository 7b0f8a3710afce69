// Rich presence over a fake SDK and a fake clock: when the library is tried,
// what is published and when, the join secret's rules, join requests, and the
// environments of the maker's game host.
#include "lobby/discord_presence.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarrix::client {
namespace {

using presence::Handle;
using presence::Text;

// Copies the Text's bytes into a string, so that the fake keeps values that outlive the SDK call.
std::string AsString(Text text) {
    return std::string(reinterpret_cast<const char*>(text.ptr), text.size);
}

// What the fake SDK was asked: the last activity sent, the calls in order,
// and the callbacks it holds.
struct FakeSdk {
    // Only lifecycle and send calls are recorded here; the field setters change only the activity
    // map.
    std::vector<std::string> calls;
    std::map<std::string, std::string> activity;  // field -> value of the activity being built
    // A snapshot of the activity taken when UpdateRichPresence is called. It stays empty until the
    // first update.
    std::optional<std::map<std::string, std::string>> sent;
    // The join callback and its user pointer as the presence registered them. RunCallbacks calls
    // it with pendingJoin.
    presence::JoinCallback join = nullptr;
    void* joinUser = nullptr;
    presence::UpdateCallback update = nullptr;
    void* updateUser = nullptr;
    std::string pendingJoin;  // delivered at the next RunCallbacks
    // What the result's success check returns when Answer fires the stored update callback.
    bool nextResult = true;
};
// The lambdas in kFakeApi capture nothing, so they reach the test's FakeSdk through this pointer.
// It is set in SetUp and cleared in TearDown only after the presence is destroyed, because
// destruction still calls into the API.
FakeSdk* sdk = nullptr;

void Record(const std::string& call) {
    sdk->calls.push_back(call);
}

// The entries are positional and must follow the member order of presence::Api. The empty lambdas
// stand in for calls whose effects no test checks.
const presence::Api kFakeApi{
    [] {
        Record("RunCallbacks");
        if (!sdk->pendingJoin.empty() && sdk->join != nullptr) {
            // Taken out with exchange, so that each queued secret is delivered once.
            const std::string secret = std::exchange(sdk->pendingJoin, {});
            sdk->join(presence::MakeText(secret), sdk->joinUser);
        }
    },
    [](Handle*) { Record("ClientInit"); },
    [](Handle*) { Record("ClientDrop"); },
    [](Handle*, std::uint64_t id) { Record("SetApplicationId " + std::to_string(id)); },
    [](Handle*, presence::JoinCallback callback, presence::FreeUserData, void* user) {
        sdk->join = callback;
        sdk->joinUser = user;
    },
    [](Handle*, std::uint64_t, Text command) {
        Record("RegisterLaunchCommand " + AsString(command));
        return true;
    },
    [](Handle*, Handle*, presence::UpdateCallback callback, presence::FreeUserData, void* user) {
        Record("UpdateRichPresence");
        // Copies the activity as it was built at send time.
        sdk->sent = sdk->activity;
        sdk->update = callback;
        sdk->updateUser = user;
    },
    [](Handle*) { Record("ClearRichPresence"); },
    [](Handle*) { sdk->activity.clear(); },
    [](Handle*) {},
    [](Handle*, std::int32_t type) { sdk->activity["type"] = std::to_string(type); },
    [](Handle*, Text details) { sdk->activity["details"] = AsString(details); },
    [](Handle*, Text state) { sdk->activity["state"] = AsString(state); },
    [](Handle*, Handle*) { sdk->activity["party"] = "set"; },
    [](Handle*, Handle*) { sdk->activity["secrets"] = "set"; },
    [](Handle*, std::int32_t platforms) { sdk->activity["platforms"] = std::to_string(platforms); },
    [](Handle*) {},
    [](Handle*) {},
    [](Handle*, Text id) { sdk->activity["partyId"] = AsString(id); },
    [](Handle*, std::int32_t privacy) { sdk->activity["privacy"] = std::to_string(privacy); },
    [](Handle*, std::int32_t size) { sdk->activity["size"] = std::to_string(size); },
    [](Handle*, std::int32_t size) { sdk->activity["maxSize"] = std::to_string(size); },
    [](Handle*) {},
    [](Handle*) {},
    [](Handle*, Text join) { sdk->activity["join"] = AsString(join); },
    [](Handle*) { return sdk->nextResult; },
    [](Handle*) { Record("ResultDrop"); },
};

// Its first `failures` calls to Load return null and later calls return the fake API. Each attempt
// is counted in loads.
class FakeLibrary final : public presence::Library {
public:
    explicit FakeLibrary(int failures) : failures_(failures) {}
    const presence::Api* Load() override {
        ++loads;
        return loads > failures_ ? &kFakeApi : nullptr;
    }
    int loads = 0;

private:
    int failures_;
};

class DiscordPresenceTest : public ::testing::Test {
protected:
    void SetUp() override { sdk = &fake_; }
    void TearDown() override {
        // The presence goes first because its destructor still clears, runs callbacks and drops
        // the client through sdk.
        presence_.reset();
        sdk = nullptr;
    }
    void Make(int failures = 0) {
        auto library = std::make_unique<FakeLibrary>(failures);
        library_ = library.get();
        // The clock lambda returns now_, so the time that Tick sets drives all of the presence's
        // timing.
        presence_ = std::make_unique<DiscordPresence>(std::move(library), [this] { return now_; });
    }
    // One frame at a time, playing on the maker's host.
    void Tick(std::uint64_t now, std::uint16_t port = 2629, std::string map = "melee", std::uint64_t players = 6,
              bool playing = true, std::string host = std::string(kGameHostName)) {
        // The clock is set before the frame so the presence reads the new time. The default port
        // 2629 on kGameHostName is the duel environment.
        now_ = now;
        presence_->Tick(playing, host, port, map, players);
    }
    int Updates() const {
        return static_cast<int>(std::count(fake_.calls.begin(), fake_.calls.end(), "UpdateRichPresence"));
    }
    int Clears() const {
        return static_cast<int>(std::count(fake_.calls.begin(), fake_.calls.end(), "ClearRichPresence"));
    }
    // Fires the stored update callback as the SDK would. nextResult decides what the success check
    // then reports.
    void Answer(bool success) {
        fake_.nextResult = success;
        fake_.update(nullptr, fake_.updateUser);
    }

    FakeSdk fake_;
    FakeLibrary* library_ = nullptr;
    std::unique_ptr<DiscordPresence> presence_;
    std::uint64_t now_ = 0;
};

// Traced with Make(2): the load at 100 fails, and 114 is under 15 s later, so there is no retry.
// The retry at 115 fails, and the third load, at 130, succeeds.
TEST_F(DiscordPresenceTest, TheLibraryIsTriedEveryFifteenSeconds) {
    Make(2);
    Tick(100);
    Tick(114);
    EXPECT_EQ(library_->loads, 1);
    Tick(115);
    EXPECT_EQ(library_->loads, 2);
    EXPECT_FALSE(presence_->HasClient());
    Tick(130);
    EXPECT_EQ(library_->loads, 3);
    ASSERT_TRUE(presence_->HasClient());
    // The client is initialised and given the application id before anything else is recorded.
    EXPECT_EQ(fake_.calls[0], "ClientInit");
    EXPECT_EQ(fake_.calls[1], "SetApplicationId " + std::to_string(kPresenceApplicationId));
    EXPECT_NE(fake_.join, nullptr);
    Tick(200);
    EXPECT_EQ(library_->loads, 3);  // once made, the client stays
}

TEST_F(DiscordPresenceTest, PublishesChangesSpacedAndResends) {
    Make();
    Tick(1000, 2629, "melee", 6, true, "GAME.Quarrix.NET");  // the host name in any case
    ASSERT_TRUE(fake_.sent);
    // The whole activity for port 2629 with 6 players. The state and the join secret are the
    // environment name, the size is the player count, and maxSize is 108.
    EXPECT_EQ(*fake_.sent, (std::map<std::string, std::string>{{"type", "0"},
                                                               {"details", "Playing on melee"},
                                                               {"state", "duel"},
                                                               {"partyId", "quarrix-duel"},
                                                               {"privacy", "1"},
                                                               {"size", "6"},
                                                               {"maxSize", "108"},
                                                               {"party", "set"},
                                                               {"join", "duel"},
                                                               {"secrets", "set"},
                                                               {"platforms", "1"}}));
    // The key joins environment, map and player count with '|'. Published stays false until the
    // SDK reports success.
    EXPECT_EQ(presence_->PublishedKey(), "duel|melee|6");
    EXPECT_FALSE(presence_->Published());
    Answer(true);
    EXPECT_TRUE(presence_->Published());
    Tick(1030);
    EXPECT_EQ(Updates(), 1);  // confirmed and unchanged: nothing more

    // A change within 5 s of the last send waits for the first frame 5 s after it.
    Tick(1003, 2629, "canyon");
    Tick(1004, 2629, "canyon");
    EXPECT_EQ(Updates(), 1);
    Tick(1005, 2629, "canyon");
    EXPECT_EQ(Updates(), 2);
    EXPECT_EQ(fake_.sent->at("details"), "Playing on canyon");

    // Without an answer the same activity goes again after 15 s.
    Tick(1019, 2629, "canyon");
    EXPECT_EQ(Updates(), 2);
    Tick(1020, 2629, "canyon");
    EXPECT_EQ(Updates(), 3);

    // A failed update is sent again once 5 s have passed.
    Answer(false);
    EXPECT_EQ(presence_->PublishedKey(), "");
    Tick(1024, 2629, "canyon");
    EXPECT_EQ(Updates(), 3);
    Tick(1025, 2629, "canyon");
    EXPECT_EQ(Updates(), 4);
}

TEST_F(DiscordPresenceTest, PartySizesAndJoinSecrets) {
    Make();
    struct Case {
        std::uint16_t port;
        std::uint64_t players;
        const char* size;
        const char* join;  // nullptr: not joinable
        const char* state;
    };
    // Ports 2627 to 2630 map to production, development, duel and ranked. The size is the player
    // count, at least 1 and at most 108. A join secret and its secrets block are set only below
    // 108 players, and in these cases never for ranked.
    const Case cases[] = {{2627, 0, "1", "production", "production"},
                          {2628, 107, "107", "development", "development"},
                          {2627, 108, "108", nullptr, "production"},
                          {2629, 200, "108", nullptr, "duel"},
                          {2630, 2, "2", nullptr, "ranked"}};
    // Each case comes 10 s after the last, so the spacing between sends never holds one back.
    std::uint64_t now = 5000;
    for (const Case& c : cases) {
        // An empty map name gives the generic details text instead of "Playing on".
        Tick(now += 10, c.port, "", c.players);
        ASSERT_TRUE(fake_.sent);
        EXPECT_EQ(fake_.sent->at("size"), c.size) << c.players;
        EXPECT_EQ(fake_.sent->at("state"), c.state);
        EXPECT_EQ(fake_.sent->at("details"), "Playing Quarrix");
        if (c.join != nullptr) {
            EXPECT_EQ(fake_.sent->at("join"), c.join);
        } else {
            EXPECT_EQ(fake_.sent->count("join"), 0u) << c.port << " " << c.players;
        }
        EXPECT_EQ(fake_.sent->count("secrets"), c.join == nullptr ? 0u : 1u) << c.port << " " << c.players;
    }
    // A long map name is cut to 128 bytes of details.
    Tick(now += 10, 2627, std::string(200, 'm'));
    // "Playing on " plus 200 letters is cut to its first 128 bytes.
    EXPECT_EQ(fake_.sent->at("details"), ("Playing on " + std::string(200, 'm')).substr(0, 128));
}

TEST_F(DiscordPresenceTest, ClearsWhenNotPlayingOnTheMakersHost) {
    struct Case {
        bool playing;
        std::string host;
        std::uint16_t port;
    };
    // The four cases are: not playing, a foreign host, the right host on a port outside 2627 to
    // 2630, and an address whose text differs from kGameHostAddress. The first tick of each clears
    // once and sends nothing.
    for (const Case& c : {Case{false, std::string(kGameHostName), 2629}, Case{true, "other.example", 2629},
                          Case{true, std::string(kGameHostName), 2631}, Case{true, "203.0.113.027", 2629}}) {
        // The old presence is destroyed before the fake is reset, so its shutdown calls land on
        // the old record.
        presence_.reset();
        fake_ = FakeSdk{};
        Make();
        Tick(100, c.port, "melee", 6, c.playing, c.host);
        EXPECT_EQ(Clears(), 1) << c.host << ":" << c.port;
        EXPECT_EQ(Updates(), 0) << c.host << ":" << c.port;
        EXPECT_EQ(presence_->PublishedKey(), "");
    }
    // The fixed address matches exactly, text for text.
    EXPECT_EQ(EnvironmentForServer(kGameHostAddress, 2630), "ranked");
    EXPECT_EQ(EnvironmentForServer("203.0.113.027", 2630), std::nullopt);
    // The host name matches in any letter case, but a longer name is refused, and port 2626 is
    // outside the table.
    EXPECT_EQ(EnvironmentForServer("Game.Quarrix.Net", 2628), "development");
    EXPECT_EQ(EnvironmentForServer("game.quarrix.net.evil", 2627), std::nullopt);
    EXPECT_EQ(EnvironmentForServer(kGameHostName, 2626), std::nullopt);

    // While not playing the clear is repeated every 15 s.
    fake_.calls.clear();
    Tick(114, 2629, "melee", 6, false);
    EXPECT_EQ(Clears(), 0);
    Tick(115, 2629, "melee", 6, false);
    EXPECT_EQ(Clears(), 1);
    EXPECT_EQ(Updates(), 0);
    EXPECT_FALSE(presence_->Published());
}

TEST_F(DiscordPresenceTest, JoinRequestsAndShutdown) {
    Make();
    Tick(10);
    // Joins are delivered at later RunCallbacks. "Duel" and "lobby" are not exact environment
    // names, so they are dropped and only "duel" is kept.
    for (const char* secret : {"Duel", "lobby", "duel"}) {
        fake_.pendingJoin = secret;
        Tick(11);
    }
    EXPECT_EQ(presence_->TakeJoinRequest(), "duel");
    // A request is handed out once; after that the result is empty.
    EXPECT_EQ(presence_->TakeJoinRequest(), "");
    fake_.calls.clear();
    presence_.reset();
    // The shutdown order is: clear the activity, run callbacks once more, then drop the client.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"ClearRichPresence", "RunCallbacks", "ClientDrop"}));
}

TEST(JoinLinks, EnvironmentsAndLinks) {
    // Matching is exact and case-sensitive. For any other name, opening or copying a link fails.
    for (const char* name : {"production", "development", "duel", "ranked"}) EXPECT_TRUE(IsJoinEnvironment(name));
    for (const char* name : {"Ranked", "", "duel ", "lobby"}) {
        EXPECT_FALSE(IsJoinEnvironment(name)) << name;
        EXPECT_FALSE(OpenJoinLink(name));
        EXPECT_FALSE(CopyJoinLink(name));
    }
    EXPECT_EQ(WebJoinLink("duel"), "https://services.quarrix.net/play/quar-vornel-duel.qxl");
}

}  // namespace
}  // namespace quarrix::client
