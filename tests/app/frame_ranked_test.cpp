// The frame's ranked move, step by step, with the web requests as promises the
// test keeps.
#include <gtest/gtest.h>

#include <future>

#include "app/frame_ranked.h"
#include "game_run_rig.h"

namespace quarrix::test {
namespace {

using client::GameScreen;
using client::RankedStatusAnswer;

// Each fake web task appends a promise and returns its future, so the test decides when and how
// every request finishes. Each vector's size counts the requests made so far.
struct Requests {
    std::vector<std::promise<std::string>> tickets;
    std::vector<std::promise<RankedStatusAnswer>> statuses;
    std::vector<std::pair<std::string, std::promise<std::string>>> game_tickets;  // environment, ticket
};

class RankedMoveTest : public ::testing::Test {
protected:
    // Turns auto-connect off and names the server to return to, then puts the screen in the Teams
    // lobby with a sign-in token. The three ranked tasks are replaced by lambdas that check their
    // arguments and record a promise.
    void SetUp() override {
        rig.options.auto_connect = 0;
        rig.options.connect.host = "203.0.113.26";
        rig.options.connect.port = 2627;
        rig.Start();
        GameScreen& s = rig.Screen();
        s.launcher_token = "sign-in-token";
        s.lobby->screen = client::ui::LobbyMenu::kTeams;
        s.ranked_tasks.request_ticket = [this](std::string token) {
            EXPECT_EQ(token, "sign-in-token");
            requests.tickets.emplace_back();
            return requests.tickets.back().get_future();
        };
        s.ranked_tasks.query_status = [this](std::string, std::string matchId) {
            EXPECT_EQ(matchId, "match-7");
            requests.statuses.emplace_back();
            return requests.statuses.back().get_future();
        };
        s.ranked_tasks.request_game_ticket = [this](std::string, std::string environment) {
            requests.game_tickets.emplace_back(environment, std::promise<std::string>());
            return requests.game_tickets.back().second.get_future();
        };
    }

    // Sets the screen's clock and runs one pass of the ranked steps; the tests call it with rising
    // times to walk the state forward.
    void At(std::uint64_t now) {
        rig.Screen().now = now;
        client::RunRankedSteps(rig.Screen());
    }

    GameRunRig rig{false};
    Requests requests;
};

// Admission starts only once rankedStatus holds a match id, and only one request runs at a time.
// The failure is seen at 1300, so the retry is due at 1300 + 5000 = 6300, and 6299 is still too
// early.
TEST_F(RankedMoveTest, AdmissionStartsOncePerMatchAndRetriesAFailureAfterFiveSeconds) {
    GameScreen& s = rig.Screen();
    At(1000);
    EXPECT_TRUE(requests.tickets.empty()) << "no match found yet";
    s.lobby->pages.rankedStatus = client::clan::Json::Parse(R"({"match":{"id":"match-7"}})");
    At(1100);
    ASSERT_EQ(requests.tickets.size(), 1u);
    EXPECT_EQ(s.lobby->pages.rankedNotice, "Getting Ranked admission...");
    At(1200);
    EXPECT_EQ(requests.tickets.size(), 1u) << "a request runs";

    requests.tickets[0].set_exception(std::make_exception_ptr(std::runtime_error("Ranked queue closed")));
    At(1300);
    EXPECT_EQ(s.lobby->pages.rankedNotice, "Ranked queue closed");
    At(6299);
    EXPECT_EQ(requests.tickets.size(), 1u);
    At(6300);
    EXPECT_EQ(requests.tickets.size(), 2u) << "the same match again after 5000 ms";
}

// On the ticket, the connection moves to the ranked host and port with the ticket as password. The
// old server is kept as pending_target with the return environment production. rankedVehicle
// becomes the spawn unit, and the team request and pending spawn are cleared.
TEST_F(RankedMoveTest, TheTicketMovesThePlayerToTheRankedServerAndTheResultBringsThemBack) {
    GameScreen& s = rig.Screen();
    s.lobby->pages.rankedStatus = client::clan::Json::Parse(R"({"match":{"id":"match-7"}})");
    s.lobby->pages.rankedVehicle = 1;
    s.requested_team = 2;
    s.spawn_pending = true;
    At(1000);
    ASSERT_EQ(requests.tickets.size(), 1u);
    requests.tickets[0].set_value("QXrankedticket0123456789");
    At(1100);
    EXPECT_EQ(s.connect->host, "quarrix.net");
    EXPECT_EQ(s.connect->port, client::kRankedPort);
    EXPECT_EQ(s.connect->password, "QXrankedticket0123456789");
    ASSERT_TRUE(s.ranked.pending_target.has_value());
    EXPECT_EQ(s.ranked.pending_target->host, "203.0.113.26");
    EXPECT_EQ(s.ranked.return_environment, "production");
    EXPECT_EQ(s.spawn_unit, 1);
    EXPECT_EQ(s.requested_team, 0);
    EXPECT_FALSE(s.spawn_pending);
    EXPECT_TRUE(s.team_request_sent);
    EXPECT_EQ(s.session->ConnectionOf().GetState(), client::net::ConnectionState::Connecting);

    // Status every 2000 ms from 1000 ms after the ticket.
    At(2099);
    EXPECT_TRUE(requests.statuses.empty());
    // The ticket arrived at 1100, so the first status query falls at 1100 + 1000 = 2100 and the
    // next at 2100 + 2000 = 4100.
    At(2100);
    ASSERT_EQ(requests.statuses.size(), 1u);
    // Round 2 with no result only updates the round, and polling goes on.
    requests.statuses[0].set_value({2, std::nullopt});
    At(2200);
    EXPECT_EQ(s.ranked.round, 2);
    At(4099);
    EXPECT_EQ(requests.statuses.size(), 1u);
    At(4100);
    ASSERT_EQ(requests.statuses.size(), 2u);
    requests.statuses[1].set_value({3, std::string("Victory")});
    At(4200);
    EXPECT_EQ(s.ranked.result_text, "Victory");
    EXPECT_EQ(s.lobby->rankedResult, "Victory");
    // The result stays on the lobby until 4200 + 10000 = 14200.
    EXPECT_EQ(s.lobby->rankedResultUntil, 14200u);
    EXPECT_EQ(s.session->Notices().back(), "Victory");

    // The way back asks for a game ticket of the previous server's environment.
    ASSERT_EQ(requests.game_tickets.size(), 1u);
    EXPECT_EQ(requests.game_tickets[0].first, "production");
    // The return ticket reconnects to the saved host and port, with that ticket as password.
    requests.game_tickets[0].second.set_value("QXreturnticket0123456789");
    At(4300);
    EXPECT_TRUE(s.ranked.connecting);
    EXPECT_EQ(s.connect->host, "203.0.113.26");
    EXPECT_EQ(s.connect->port, 2627u);
    EXPECT_EQ(s.connect->password, "QXreturnticket0123456789");

    // A failed return connect is tried again once the retry time has come.
    s.session->ConnectionOf().Fail("Connection refused");
    // Until 9200 the return connect still counts as in progress. At 9200 it is dropped with a
    // retry notice, and the pass at 9300 asks for a fresh game ticket.
    At(9199);
    EXPECT_TRUE(s.ranked.connecting);
    At(9200);
    EXPECT_FALSE(s.ranked.connecting);
    EXPECT_EQ(s.session->Notices().back(), "Retrying return to your server...");
    At(9300);
    EXPECT_EQ(requests.game_tickets.size(), 2u);
}

}  // namespace
}  // namespace quarrix::test
