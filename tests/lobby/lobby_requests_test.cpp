// The lobby pages' requests in flight, with runners scripted by the tests
// running on real worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "lobby/lobby_pages.h"
#include "lobby/lobby_test_support.h"

namespace quarrix::client::ui {
namespace {

using test::Settle;

// Clan id of every state that SquadState builds.
const std::string kRequestSquad = "0123456789abcdef01234567";

// Each directory string fills the first two fields of its entry, the first being the id, and each
// entry is open.
clan::State SquadState(std::string name, std::vector<std::string> directory = {}) {
    clan::State state;
    state.clanId = kRequestSquad;
    state.clanName = std::move(name);
    for (auto& entry : directory) state.directory.push_back(clan::DirectoryEntry{entry, entry, "T", "", "", 1, true});
    return state;
}

// A runner that answers from a queue of states (or failures) and records the
// actions and tokens it was given. Shared with its tasks, so it outlives them.
struct ScriptedClan {
    std::mutex mutex;
    std::vector<clan::Action> actions;
    std::vector<std::string> tokens;
    // Answered front first: a State is returned as it is, and a string is thrown as a
    // runtime_error carrying that text.
    std::vector<std::variant<clan::State, std::string>> replies;

    clan::ClanRunner Runner(const std::shared_ptr<ScriptedClan>& self) {
        return [self](const std::string& token, const clan::Action& action) {
            std::lock_guard lock(self->mutex);
            self->actions.push_back(action);
            self->tokens.push_back(token);
            // A request the test did not script throws instead of getting a made-up state, so it
            // shows up as a failure notice.
            if (self->replies.empty()) throw std::runtime_error("no scripted reply");
            auto reply = std::move(self->replies.front());
            // Erasing the front keeps the replies in the order the test pushed them.
            self->replies.erase(self->replies.begin());
            if (auto* failure = std::get_if<std::string>(&reply)) throw std::runtime_error(*failure);
            return std::get<clan::State>(std::move(reply));
        };
    }
};

struct ScriptedRanked {
    std::mutex mutex;
    std::vector<std::string> requests;                                   // method + " " + path
    std::vector<std::variant<std::string, std::runtime_error>> replies;  // JSON text or a failure

    clan::RankedRunner Runner(const std::shared_ptr<ScriptedRanked>& self) {
        return [self](const std::string&, const std::string& method, const std::string& path, const std::string&) {
            std::lock_guard lock(self->mutex);
            self->requests.push_back(method + " " + path);
            if (self->replies.empty()) throw std::runtime_error("no scripted reply");
            auto reply = std::move(self->replies.front());
            self->replies.erase(self->replies.begin());
            // The stored error is rethrown as a copy, so its text reaches the page as the notice.
            if (auto* failure = std::get_if<std::runtime_error>(&reply)) throw *failure;
            return clan::Json::Parse(std::get<std::string>(reply));
        };
    }
    // Copies the list under the lock, since a worker thread may still be appending to it.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }
};

class LobbyRequestsTest : public ::testing::Test {
protected:
    LobbyRequestsTest()
        : clan_(std::make_shared<ScriptedClan>()),
          ranked_(std::make_shared<ScriptedRanked>()),
          pages_(test::DemoResources(), clan_->Runner(clan_), ranked_->Runner(ranked_)) {
        // CompletionTexts expects every clan request to carry this token.
        pages_.SetAccessToken("token-1");
    }

    // Builds an action with only kind, argument and accept set; the other fields keep their
    // defaults.
    clan::Action Kind(std::int32_t kind, std::string argument = {}, bool accept = false) {
        clan::Action action;
        action.kind = kind;
        action.argument = std::move(argument);
        action.accept = accept;
        return action;
    }

    std::shared_ptr<ScriptedClan> clan_;
    std::shared_ptr<ScriptedRanked> ranked_;
    LobbyPages pages_;
};

TEST_F(LobbyRequestsTest, CompletionTexts) {
    clan::State accepted = SquadState("Alpha");
    accepted.applicationAccepted = true;
    struct Case {
        clan::Action action;
        clan::State reply;
        std::string notice;
        std::int32_t view;  // squadView after, starting from the members view
    };
    // Each notice and view is what the page shows once the reply is collected. Among these cases
    // only create, an accepted invitation, leave and disband change the view, and a directory page
    // leaves the notice empty.
    const Case cases[] = {
        {Kind(clan::kRefresh), SquadState("A"), "Squad information updated.", kSquadMembers},
        {Kind(clan::kCreateSquad, "Alpha"), SquadState("A"), "Squad created. Invite a player by account username.",
         kSquadInvite},
        {Kind(clan::kInvitePlayer, "pilot_7"), SquadState("A"), "Invitation sent to pilot_7.", kSquadMembers},
        {Kind(clan::kAnswerInvitation, "", true), SquadState("A"), "Invitation accepted.", kSquadHeadquarters},
        {Kind(clan::kAnswerInvitation, "", false), SquadState("A"), "Invitation declined.", kSquadMembers},
        {Kind(clan::kRemoveMember, "u2"), SquadState("A"), "Member removed.", kSquadMembers},
        {Kind(clan::kLeaveSquad), SquadState("A"), "You left the squad.", kSquadHeadquarters},
        {Kind(clan::kDisbandSquad), SquadState("A"), "Squad disbanded.", kSquadHeadquarters},
        {Kind(clan::kDirectoryPage), SquadState("A"), "", kSquadMembers},
        {Kind(clan::kApplyToSquad), accepted, "You joined the squad.", kSquadMembers},
        {Kind(clan::kApplyToSquad), SquadState("A"), "Application sent to the squad owner.", kSquadMembers},
        {Kind(clan::kSaveListing), SquadState("A"), "Squad listing saved.", kSquadMembers},
        {Kind(clan::kAnswerApplication, "", true), SquadState("A"), "Applicant accepted.", kSquadMembers},
        {Kind(clan::kAnswerApplication, "", false), SquadState("A"), "Application declined.", kSquadMembers},
    };
    for (const Case& c : cases) {
        clan_->replies.push_back(c.reply);
        pages_.squadView = kSquadMembers;
        // Setting the error flag first shows that StartClan clears it while it writes the
        // contacting notice.
        pages_.squadNoticeIsError = true;
        pages_.StartClan(c.action);
        EXPECT_EQ(pages_.squadNotice, "Contacting clan service...");
        EXPECT_FALSE(pages_.squadNoticeIsError);
        Settle(pages_);
        EXPECT_EQ(pages_.squadNotice, c.notice) << c.action.kind;
        EXPECT_EQ(pages_.squadView, c.view) << c.action.kind;
        EXPECT_TRUE(pages_.clanLoaded);
        EXPECT_FALSE(pages_.squadNoticeIsError);
    }
    // The fourteen requests were each handed "token-1".
    EXPECT_EQ(clan_->tokens, std::vector<std::string>(std::size(cases), "token-1"));
}

TEST_F(LobbyRequestsTest, DirectoryPagesAppendAndOtherActionsReplace) {
    clan_->replies.push_back(SquadState("Alpha", {"d1", "d2"}));
    // Opening the squads page starts a request that takes the first reply, and the loaded state
    // counts as directory page 1.
    pages_.OpenPage(kSquadsPage, "me", 0);
    Settle(pages_);
    EXPECT_EQ(pages_.directoryPage, 1u);

    clan::State page = SquadState("ignored", {"d3"});
    page.hasMore = true;
    clan_->replies.push_back(page);
    clan::Action next = Kind(clan::kDirectoryPage);
    // The action asks with the current page number, 1, and the reply raises directoryPage to 2.
    next.page = pages_.directoryPage;
    pages_.StartClan(next);
    Settle(pages_);
    // A directory page appends its entries and takes its hasMore, but keeps the loaded clan name,
    // so "ignored" never shows.
    EXPECT_EQ(pages_.clanState.clanName, "Alpha");
    ASSERT_EQ(pages_.clanState.directory.size(), 3u);
    EXPECT_EQ(pages_.clanState.directory[2].id, "d3");
    EXPECT_TRUE(pages_.clanState.hasMore);
    EXPECT_EQ(pages_.directoryPage, 2u);
    EXPECT_EQ(clan_->actions.back().page, 1u);

    // A failure keeps the state and shows its message.
    clan_->replies.push_back(std::string("Clan sign-in expired. Relaunch from Quarrix3."));
    pages_.StartClan(Kind(clan::kRefresh));
    Settle(pages_);
    // The exception text becomes the notice word for word.
    EXPECT_EQ(pages_.squadNotice, "Clan sign-in expired. Relaunch from Quarrix3.");
    EXPECT_TRUE(pages_.squadNoticeIsError);
    EXPECT_EQ(pages_.clanState.directory.size(), 3u);
    EXPECT_EQ(pages_.directoryPage, 2u);

    clan_->replies.push_back(SquadState("Beta", {"d9"}));
    pages_.StartClan(Kind(clan::kRefresh));
    Settle(pages_);
    // A refresh replaces the whole state, so the three-entry directory becomes one entry and
    // directoryPage returns to 1.
    EXPECT_EQ(pages_.clanState.clanName, "Beta");
    EXPECT_EQ(pages_.clanState.directory.size(), 1u);
    EXPECT_EQ(pages_.directoryPage, 1u);
}

TEST_F(LobbyRequestsTest, OneSquadRequestAtATimeAndNoneWithoutAToken) {
    auto release = std::make_shared<std::promise<void>>();
    auto gate = release->get_future().share();
    // This page set has its own gated clan runner and no ranked runner, and it starts without a
    // token.
    LobbyPages pages(test::DemoResources(),
                     [gate](const std::string&, const clan::Action&) {
                         gate.wait();
                         return SquadState("Slow");
                     },
                     {});
    // Without a token, StartClan only sets an error notice and starts no task.
    pages.StartClan(Kind(clan::kRefresh));
    EXPECT_EQ(pages.squadNotice, "Launch from Quarrix3 to manage your squad.");
    EXPECT_TRUE(pages.squadNoticeIsError);
    EXPECT_FALSE(pages.SquadRequestInFlight());
    // StartRanked is refused the same way, so the missing ranked runner is never called.
    pages.StartRanked("GET", "/api/v1/ranked/me", "");
    EXPECT_EQ(pages.rankedNotice, "Launch from Quarrix3 to use Ranked.");

    pages.SetAccessToken("t");
    pages.StartClan(Kind(clan::kRefresh));
    pages.squadNoticeIsError = true;
    // A second StartClan while the first is gated is refused, and requestKind still names the
    // refresh.
    pages.StartClan(Kind(clan::kLeaveSquad));
    EXPECT_EQ(pages.squadNotice, "Please wait for the current clan request.");
    EXPECT_TRUE(pages.squadNoticeIsError);  // kept
    EXPECT_EQ(pages.requestKind, clan::kRefresh);
    pages.PollSquadRequest();  // not ready: nothing happens
    EXPECT_EQ(pages.squadNotice, "Please wait for the current clan request.");
    release->set_value();
    // After the release, the refresh completes normally.
    Settle(pages);
    EXPECT_EQ(pages.squadNotice, "Squad information updated.");
    EXPECT_EQ(pages.clanState.clanName, "Slow");
}

TEST_F(LobbyRequestsTest, RankedChangesAreFollowedByAStatusQuery) {
    // The POST is answered "{}", and the status query that follows is answered with a queued
    // party.
    ranked_->replies = {std::string("{}"), std::string(R"({"party":{"queued":true}})")};
    pages_.StartRanked("POST", "/api/v1/ranked/queue", "");
    test::WaitUntilReady(pages_.rankedRequest);
    // Collecting the change sets the completion notice and starts GET /api/v1/ranked/me in the
    // same call, so rankedLoaded stays false until that query returns.
    pages_.PollRanked(1000, false);
    EXPECT_EQ(pages_.rankedNotice, "Ranked request completed.");
    EXPECT_TRUE(pages_.RankedRequestInFlight());  // the status query started in the same call
    EXPECT_FALSE(pages_.rankedLoaded);
    test::WaitUntilReady(pages_.rankedRequest);
    // Only a status result clears the notice, marks the status loaded and stamps rankedPollTime
    // with the time passed in.
    pages_.PollRanked(1200, false);
    EXPECT_EQ(pages_.rankedNotice, "");
    EXPECT_TRUE(pages_.rankedLoaded);
    EXPECT_EQ(pages_.rankedPollTime, 1200u);
    EXPECT_TRUE(pages_.rankedStatus.Member("party").Member("queued").IsTrue());
    EXPECT_EQ(ranked_->Requests(), (std::vector<std::string>{"POST /api/v1/ranked/queue", "GET /api/v1/ranked/me"}));
}

TEST_F(LobbyRequestsTest, StatusQueriesEveryFiveSecondsWhileShownOrActive) {
    // Opening the ranked page asks at once and stamps the time.
    ranked_->replies = {std::string(R"({"queueOpen":true})")};
    pages_.OpenPage(kRankedPage, "", 10000);
    EXPECT_EQ(pages_.page, kRankedPage);
    test::WaitUntilReady(pages_.rankedRequest);
    // The time is stamped when the result is collected (10500), not when the query started
    // (10000).
    pages_.PollRanked(10500, false);
    EXPECT_EQ(pages_.rankedPollTime, 10500u);

    // Neither shown nor active: no query, however long.
    pages_.PollRanked(99999, false);
    EXPECT_FALSE(pages_.RankedRequestInFlight());
    // Shown: a query once 5000 ms have passed since the last result.
    pages_.PollRanked(15499, true);
    EXPECT_FALSE(pages_.RankedRequestInFlight());
    ranked_->replies = {std::runtime_error("Ranked sign-in expired. Relaunch from Quarrix3.")};
    pages_.PollRanked(15500, true);
    ASSERT_TRUE(pages_.RankedRequestInFlight());
    test::WaitUntilReady(pages_.rankedRequest);
    // A failed query keeps the status, shows why and is retried 5000 ms later.
    pages_.PollRanked(16000, true);
    EXPECT_EQ(pages_.rankedNotice, "Ranked sign-in expired. Relaunch from Quarrix3.");
    EXPECT_TRUE(pages_.rankedStatus.Member("queueOpen").IsTrue());
    EXPECT_FALSE(pages_.RankedRequestInFlight());
    pages_.PollRanked(20999, true);
    EXPECT_FALSE(pages_.RankedRequestInFlight());

    // Active (queued, in a ready check or in a match): queries without being shown.
    for (const char* status : {R"({"party":{"queued":true}})", R"({"ready":{}})", R"({"match":{"id":"m"}})"}) {
        // A queued party, a ready object and a match each count as active, and the interval again
        // runs from the last stamp.
        pages_.rankedStatus = clan::Json::Parse(status);
        ranked_->replies = {std::string(status)};
        pages_.PollRanked(pages_.rankedPollTime + 4999, false);
        EXPECT_FALSE(pages_.RankedRequestInFlight()) << status;
        pages_.PollRanked(pages_.rankedPollTime + 5000, false);
        EXPECT_TRUE(pages_.RankedRequestInFlight()) << status;
        test::WaitUntilReady(pages_.rankedRequest);
        // Collecting at this time stamps it, so the next status's two polls count from here.
        pages_.PollRanked(pages_.rankedPollTime + 5000, false);
    }
    // A second request while one is in flight is dropped without a word.
    ranked_->replies = {std::string("{}")};
    pages_.StartRanked("GET", "/api/v1/ranked/me", "");
    // The DELETE is dropped because the GET is still in flight, so it neither runs nor marks a
    // change pending.
    pages_.StartRanked("DELETE", "/api/v1/ranked/queue", "");
    EXPECT_FALSE(pages_.rankedChangePending);
    test::WaitUntilReady(pages_.rankedRequest);
    EXPECT_EQ(ranked_->Requests().back(), "GET /api/v1/ranked/me");
}

TEST(LobbyTaskBodies, TokenCopiesAreZeroedWhenTheRunnerReturnsOrThrows) {
    // The check is that every byte of this string is overwritten with zero, the length being kept.
    const std::string secret = "eyJhbGciOi.secret-token.value";
    const std::string zeros(secret.size(), '\0');
    for (const bool fails : {false, true}) {
        std::string seen;
        // A fresh copy each round, since the task body overwrites the string it is given.
        std::string token = secret;
        const clan::ClanRunner clanRunner = [&](const std::string& t, const clan::Action&) {
            seen = t;
            if (fails) throw std::runtime_error("boom");
            return clan::State{};
        };
        if (fails) {
            // RunSquadTask passes the token to the runner and then zeroes the caller's string in
            // place, whether the runner returns or throws.
            EXPECT_THROW(RunSquadTask(clanRunner, token, clan::Action{}), std::runtime_error);
        } else {
            RunSquadTask(clanRunner, token, clan::Action{});
        }
        EXPECT_EQ(seen, secret);
        EXPECT_EQ(token, zeros);

        token = secret;
        const clan::RankedRunner rankedRunner = [&](const std::string& t, const std::string&, const std::string&,
                                                    const std::string&) {
            // The "!" keeps this check apart from the value the squad runner left in seen.
            seen = t + "!";
            if (fails) throw std::runtime_error("boom");
            return clan::Json{};
        };
        if (fails) {
            EXPECT_THROW(RunRankedTask(rankedRunner, token, "GET", "/p", ""), std::runtime_error);
        } else {
            RunRankedTask(rankedRunner, token, "GET", "/p", "");
        }
        EXPECT_EQ(seen, secret + "!");
        EXPECT_EQ(token, zeros);
    }
    std::string token = secret;
    // An empty runner throws std::bad_function_call, and the token is still zeroed.
    EXPECT_THROW(RunSquadTask(clan::ClanRunner{}, token, clan::Action{}), std::bad_function_call);
    EXPECT_EQ(token, zeros);
}

TEST(LobbyTaskBodies, APageSetDestroyedMidRequestDoesNotWaitForIt) {
    auto release = std::make_shared<std::promise<void>>();
    auto gate = release->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        // The runner captures only shared state, so it stays valid after the page set is gone.
        LobbyPages pages(test::DemoResources(),
                         [gate, finished](const std::string&, const clan::Action&) {
                             // Long enough to see a destructor that waits, short enough not to hang.
                             gate.wait_for(std::chrono::seconds(20));
                             finished->store(true);
                             return clan::State{};
                         },
                         {});
        pages.SetAccessToken("t");
        // The request starts, and the page set leaves scope while the runner waits on the gate.
        pages.StartClan(clan::Action{});
    }
    EXPECT_FALSE(finished->load());  // the page set went without waiting
    release->set_value();
    // Waits up to 2000 times 5 ms, ten seconds in all, for the released runner to finish on its
    // own.
    for (int i = 0; i < 2000 && !finished->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(finished->load());
}

}  // namespace
}  // namespace quarrix::client::ui
