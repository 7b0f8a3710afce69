// The lobby pages' squad and ranked requests and the game tickets over
// WinHTTP, on worker threads, against the local HTTPS server of
// tests/support/https_test_server.py with the routes of lobby_services.json.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby/clan_requests.h"
#include "lobby/json.h"
#include "lobby/lobby_pages.h"
#include "lobby/lobby_test_support.h"
#include "lobby/ranked_service.h"
#include "support/local_web_server.h"

namespace quarrix::client::ui {
namespace {

using clan::Json;
using quarrix::test::LocalWebEndpoint;
using quarrix::test::LocalWebServer;

const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.lobby-token_0123456789";
const std::string kSquad = "5f0a1b2c3d4e5f60718293a4";

clan::ServiceSettings Settings() {
    clan::ServiceSettings settings;
    settings.endpoint = LocalWebEndpoint(LocalWebServer::kHttps);
    return settings;
}

// What the server recorded of the requests whose path begins with prefix, in
// order: "METHOD path body".
std::vector<std::string> Recorded(std::string_view prefix) {
    std::vector<std::string> found;
    for (const Json& request : Json::Parse(quarrix::test::LocalWebRequests()).items) {
        const std::string path = request.StringMember("path");
        if (!path.starts_with(prefix)) continue;
        EXPECT_EQ(request.Member("headers").StringMember("Authorization"), "Bearer " + kToken) << path;
        found.push_back(request.StringMember("method") + " " + path + " " + request.StringMember("body"));
    }
    return found;
}

TEST(LobbyServicesWinHttp, SquadCreateInviteAndDirectoryPage) {
    LobbyPages pages(test::DemoResources(), clan::MakeClanRunner(Settings()), clan::MakeRankedRunner(Settings()));
    pages.SetAccessToken(kToken);
    pages.OpenPage(kSquadsPage, "Pilot", 1);
    test::Settle(pages);
    EXPECT_EQ(pages.squadNotice, "Squad information updated.");
    EXPECT_TRUE(pages.clanState.clanId.empty());
    ASSERT_EQ(pages.clanState.invites.size(), 1u);
    EXPECT_EQ(pages.clanState.invites[0].invitedBy, "stripes");

    clan::Action create;
    create.kind = clan::kCreateSquad;
    create.argument = "Night Owls";
    create.tag = "OWL";
    pages.StartClan(create);
    test::Settle(pages);
    EXPECT_EQ(pages.squadNotice, "Squad created. Invite a player by account username.");
    EXPECT_FALSE(pages.squadNoticeIsError);
    EXPECT_EQ(pages.clanState.clanId, kSquad);
    EXPECT_TRUE(pages.clanState.isOwner);
    ASSERT_EQ(pages.clanState.incomingApplications.size(), 1u);
    EXPECT_EQ(pages.clanState.incomingApplications[0].name, "Rookie");

    clan::Action invite;
    invite.kind = clan::kInvitePlayer;
    invite.id = kSquad;
    invite.argument = "wingman_2";
    pages.StartClan(invite);
    test::Settle(pages);
    EXPECT_EQ(pages.squadNotice, "Invitation sent to wingman_2.");

    clan::Action next;
    next.kind = clan::kDirectoryPage;
    next.page = pages.directoryPage;
    pages.StartClan(next);
    test::Settle(pages);
    ASSERT_EQ(pages.clanState.directory.size(), 2u);
    EXPECT_EQ(pages.clanState.directory[1].name, "Zebras");
    EXPECT_EQ(pages.clanState.directory[1].memberCount, 12);
    EXPECT_FALSE(pages.clanState.hasMore);
    EXPECT_EQ(pages.directoryPage, 2u);

    const std::string applications = "GET /api/v1/clans/" + kSquad + "/applications ";
    EXPECT_EQ(Recorded("/api/v1/clans"), (std::vector<std::string>{
                                             "GET /api/v1/clans/me ",
                                             "GET /api/v1/clans/directory?page=0 ",
                                             R"(POST /api/v1/clans {"name":"Night Owls","tag":"OWL"})",
                                             "GET /api/v1/clans/me ",
                                             "GET /api/v1/clans/directory?page=0 ",
                                             applications,
                                             "POST /api/v1/clans/" + kSquad + R"(/invites {"username":"wingman_2"})",
                                             "GET /api/v1/clans/me ",
                                             "GET /api/v1/clans/directory?page=0 ",
                                             applications,
                                             "GET /api/v1/clans/directory?page=1 ",
                                         }));
}

TEST(LobbyServicesWinHttp, QueueJoinWithItsStatusQueryAndTickets) {
    LobbyPages pages(test::DemoResources(), clan::MakeClanRunner(Settings()), clan::MakeRankedRunner(Settings()));
    pages.SetAccessToken(kToken);
    pages.StartRanked("POST", std::string(clan::kRankedQueuePath), "");
    test::WaitUntilReady(pages.rankedRequest);
    pages.PollRanked(1000, false);
    EXPECT_EQ(pages.rankedNotice, "Ranked request completed.");
    test::WaitUntilReady(pages.rankedRequest);
    pages.PollRanked(2000, false);
    EXPECT_TRUE(pages.rankedLoaded);
    EXPECT_EQ(pages.rankedNotice, "");
    EXPECT_TRUE(pages.rankedStatus.Member("party").Member("queued").IsTrue());
    EXPECT_EQ(Recorded("/api/v1/ranked/"),
              (std::vector<std::string>{"POST /api/v1/ranked/queue ", "GET /api/v1/ranked/me "}));

    EXPECT_EQ(clan::RequestGameTicket(Settings(), kToken, "production").ticket, "QXprod-0123456789abcdefg");
    EXPECT_EQ(clan::RequestRankedTicket(Settings(), kToken).ticket, "QXrank_0123456789ABCDEFG");
    EXPECT_EQ(Recorded("/api/v1/auth/"),
              (std::vector<std::string>{R"(POST /api/v1/auth/game-ticket {"serverId":"production","files":[]})",
                                        R"(POST /api/v1/auth/game-ticket {"serverId":"ranked","files":[]})"}));
}

}  // namespace
}  // namespace quarrix::client::ui
