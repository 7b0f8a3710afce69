/*
 * Tests the clan request layer against a scripted web transport. BuildRequest maps each Action
 * kind to a method, a path and a JSON body. RunAction checks ids before anything is sent, then
 * sends the action, then reloads the me record, a directory page and, for the squad's owner, its
 * applications. It stops at the first failed reply. ReadMe and ReadDirectory are also fed replies
 * of the wrong shape, to show that such replies become empty fields and that member counts are
 * clamped. Each transport is primed with its replies in the order the requests will go out.
 */
#include "lobby/clan_requests.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/scripted_web_transport.h"

namespace quarrix::client::clan {
namespace {

using quarrix::test::ScriptedWebTransport;

// Both are 24 hex digits, one in lower case and one in upper case, and IsServiceId accepts each of
// them. The bad-id cases are made by cutting, extending or altering kSquad.
const std::string kSquad = "0123456789abcdef01234567";
const std::string kOther = "89ABCDEF0123456789ABCDEF";

// The me reply of an owner of kSquad with one more member, one invitation and
// one application of their own.
const std::string kOwnerMe = R"({"user":{"id":"u1"},"clan":{"id":")" + kSquad +
                             R"(","name":"Alpha","tag":"ALP","ownerId":"u1","description":"We fly.",
  "requirements":"Be nice","open":true,"autoAccept":false,
  "members":[{"id":"u1","gameName":"Boss"},{"id":"u2","gameName":"Wing"}]},
  "invites":[{"id":"i1","clan":{"name":"Beta","tag":"BT"},"invitedBy":{"username":"zed"}}],
  "applications":[{"id":"a1","name":"Gamma","clanId":"c3"}]})";
// A directory reply with hasMore set and one clan. It serves both as a reload reply and as the
// answer to a page request.
const std::string kDirectory =
    R"({"hasMore":true,"clans":[{"id":"d1","name":"Delta","tag":"DL","memberCount":4,"open":true}]})";
// The second application has a number as its id, which the reader turns into an empty id rather
// than text.
const std::string kApplications = R"({"applications":[{"id":"p1","applicant":{"gameName":"Newbie"}},{"id":7}]})";

// Only kind, id and argument are set here. The cases rely on the other fields keeping their
// defaults, so that an unset accept is sent as false and an unset page reads as page 0.
Action MakeAction(std::int32_t kind, std::string id = {}, std::string argument = {}) {
    Action action;
    action.kind = kind;
    action.id = std::move(id);
    action.argument = std::move(argument);
    return action;
}

// Runs the action with default settings and a fixed token. It returns the exception's message, or
// "" when the action completes, so a case can compare the text and then count the requests that
// went out.
std::string Failure(ScriptedWebTransport& web, const Action& action) {
    try {
        RunAction(web, ServiceSettings{}, "token", action);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Flattens the recorded requests into "METHOD path" strings, in the order they were sent.
std::vector<std::string> SentPaths(const ScriptedWebTransport& web) {
    std::vector<std::string> paths;
    for (const auto& request : web.Requests()) paths.push_back(request.method + " " + request.path);
    return paths;
}

TEST(ClanRequests, RequestTable) {
    Action create = MakeAction(kCreateSquad, {}, "A \"B\"\n");
    create.tag = "T1";
    Action answer = MakeAction(kAnswerInvitation, kOther);
    answer.accept = true;
    Action directory = MakeAction(kDirectoryPage);
    directory.page = 12;
    Action listing = MakeAction(kSaveListing, kSquad);
    // The trailing backslash must appear doubled in the body. Open is expected false because this
    // action never sets it.
    listing.description = "d\\";
    listing.requirements = "r";
    listing.autoAccept = true;
    struct Case {
        Action action;
        const char* method;
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {MakeAction(kRefresh), "GET", "/api/v1/clans/me", ""},
        {create, "POST", "/api/v1/clans", R"({"name":"A \"B\"\u000a","tag":"T1"})"},
        {MakeAction(kInvitePlayer, kSquad, "pilot_1"), "POST", "/api/v1/clans/" + kSquad + "/invites",
         R"({"username":"pilot_1"})"},
        {answer, "POST", "/api/v1/clan-invites/" + kOther + "/respond", R"({"accept":true})"},
        {MakeAction(kAnswerInvitation, kOther), "POST", "/api/v1/clan-invites/" + kOther + "/respond",
         R"({"accept":false})"},
        {MakeAction(kRemoveMember, kSquad, kOther), "DELETE", "/api/v1/clans/" + kSquad + "/members/" + kOther, ""},
        {MakeAction(kLeaveSquad), "POST", "/api/v1/clans/leave", ""},
        {MakeAction(kDisbandSquad, kSquad), "DELETE", "/api/v1/clans/" + kSquad, ""},
        {directory, "GET", "/api/v1/clans/directory?page=12", ""},
        {MakeAction(kApplyToSquad, kSquad), "POST", "/api/v1/clans/" + kSquad + "/applications", "{}"},
        {listing, "PATCH", "/api/v1/clans/" + kSquad + "/settings",
         R"({"description":"d\\","requirements":"r","open":false,"autoAccept":true})"},
        {MakeAction(kAnswerApplication, kSquad, kOther), "POST",
         "/api/v1/clans/" + kSquad + "/applications/" + kOther + "/respond", R"({"accept":false})"},
    };
    // No transport is involved here: BuildRequest only forms the request and sends nothing.
    for (const Case& c : cases) {
        const Request request = BuildRequest(c.action);
        EXPECT_EQ(request.method, c.method) << c.path;
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body) << c.path;
    }
    // A kind outside the table throws invalid_argument instead of yielding some default request.
    EXPECT_THROW(BuildRequest(MakeAction(11)), std::invalid_argument);
}

TEST(ClanRequests, BadIdsAreRefusedBeforeAnyRequest) {
    EXPECT_TRUE(IsServiceId(kOther));
    struct Case {
        Action action;
        const char* message;
    };
    // The message names the id that failed: the clan id for invites and disbanding, the invitation
    // id, the member id for a removal, the squad id for applying and for settings, and the
    // application id for answering. The traversal and query-string cases show that ids are checked
    // as whole strings before they reach a path. A bad squad id in a removal also reads as
    // "Invalid clan member ID".
    const Case cases[] = {
        {MakeAction(kInvitePlayer, kSquad.substr(1)), "Invalid clan ID"},
        {MakeAction(kInvitePlayer, kSquad + "0"), "Invalid clan ID"},
        {MakeAction(kInvitePlayer, "0123456789abcdef0123456g"), "Invalid clan ID"},
        {MakeAction(kDisbandSquad, "../../../api/v1/clans/x"), "Invalid clan ID"},
        {MakeAction(kAnswerInvitation, ""), "Invalid invitation ID"},
        {MakeAction(kRemoveMember, kSquad, "u2"), "Invalid clan member ID"},
        {MakeAction(kRemoveMember, "x", kSquad), "Invalid clan member ID"},
        {MakeAction(kApplyToSquad, kSquad + "?a=1"), "Invalid squad ID"},
        {MakeAction(kSaveListing, ""), "Invalid squad ID"},
        {MakeAction(kAnswerApplication, kSquad, "p1/respond"), "Invalid application ID"},
    };
    for (const Case& c : cases) {
        // A fresh transport with no replies for each case. Its empty request log afterwards proves
        // the check ran before any send.
        ScriptedWebTransport web;
        EXPECT_EQ(Failure(web, c.action), c.message) << c.action.id << " " << c.action.argument;
        EXPECT_TRUE(web.Requests().empty());
    }
}

TEST(ClanRequests, AnActionIsFollowedByTheReloadsInOrder) {
    ScriptedWebTransport web;
    // Replies are queued in send order: the invitation's 201, then the me, directory and
    // applications reloads.
    web.Reply(201, R"({"id":"whatever"})");
    web.Reply(200, kOwnerMe);
    web.Reply(200, kDirectory);
    web.Reply(200, kApplications);
    const State state = RunAction(web, ServiceSettings{}, "token", MakeAction(kInvitePlayer, kSquad, "wing2"));
    // After the invitation the reloads go in this order: me, directory page 0, then the squad's
    // applications. The applications request is made because the me reply names u1 as the owner of
    // kSquad.
    EXPECT_EQ(SentPaths(web), (std::vector<std::string>{"POST /api/v1/clans/" + kSquad + "/invites",
                                                        "GET /api/v1/clans/me", "GET /api/v1/clans/directory?page=0",
                                                        "GET /api/v1/clans/" + kSquad + "/applications"}));
    // The loop starts at 1 because only the action itself carries a body; every reload is a bare
    // GET.
    for (std::size_t i = 1; i < web.Requests().size(); ++i) EXPECT_EQ(web.Requests()[i].body, "");

    EXPECT_EQ(state.userId, "u1");
    EXPECT_EQ(state.clanId, kSquad);
    EXPECT_EQ(state.clanName, "Alpha");
    EXPECT_EQ(state.clanTag, "ALP");
    EXPECT_EQ(state.description, "We fly.");
    EXPECT_EQ(state.requirements, "Be nice");
    // isOwner holds because ownerId and the user's id are both "u1".
    EXPECT_TRUE(state.isOwner);
    EXPECT_TRUE(state.open);
    EXPECT_FALSE(state.autoAccept);
    ASSERT_EQ(state.roster.size(), 2u);
    // Each member's owner flag comes from comparing its id with ownerId: u1 matches and u2 does
    // not.
    EXPECT_TRUE(state.roster[0].owner);
    EXPECT_EQ(state.roster[1].gameName, "Wing");
    EXPECT_FALSE(state.roster[1].owner);
    ASSERT_EQ(state.invites.size(), 1u);
    EXPECT_EQ(state.invites[0].clanName, "Beta");
    EXPECT_EQ(state.invites[0].clanTag, "BT");
    EXPECT_EQ(state.invites[0].invitedBy, "zed");
    ASSERT_EQ(state.outgoingApplications.size(), 1u);
    EXPECT_EQ(state.outgoingApplications[0].clanId, "c3");
    ASSERT_EQ(state.directory.size(), 1u);
    EXPECT_EQ(state.directory[0].name, "Delta");
    EXPECT_TRUE(state.hasMore);
    ASSERT_EQ(state.incomingApplications.size(), 2u);
    EXPECT_EQ(state.incomingApplications[0].id, "p1");
    EXPECT_EQ(state.incomingApplications[0].name, "Newbie");
    EXPECT_EQ(state.incomingApplications[1].id, "");  // a number is no id
    EXPECT_FALSE(state.applicationAccepted);
}

TEST(ClanRequests, RefreshDirectoryPagesAndApplications) {
    {  // A refresh sends no action; a player without a squad gets no applications request.
        ScriptedWebTransport web;
        // The me reply has no clan, so only two replies are needed. The "{}" directory reply
        // leaves the listing empty.
        web.Reply(200, R"({"user":{"id":"u1"}})");
        web.Reply(200, "{}");
        const State state = RunAction(web, ServiceSettings{}, "token", MakeAction(kRefresh));
        EXPECT_EQ(SentPaths(web),
                  (std::vector<std::string>{"GET /api/v1/clans/me", "GET /api/v1/clans/directory?page=0"}));
        EXPECT_TRUE(state.clanId.empty());
        EXPECT_FALSE(state.isOwner);
        EXPECT_TRUE(state.roster.empty());
    }
    {  // A directory page asks for that page alone.
        ScriptedWebTransport web;
        web.Reply(200, kDirectory);
        Action action = MakeAction(kDirectoryPage);
        action.page = 3;
        // A page action sends the page request alone. The clan fields stay empty because the me
        // record is not reloaded.
        const State state = RunAction(web, ServiceSettings{}, "token", action);
        EXPECT_EQ(SentPaths(web), (std::vector<std::string>{"GET /api/v1/clans/directory?page=3"}));
        EXPECT_EQ(state.directory.size(), 1u);
        EXPECT_TRUE(state.hasMore);
        EXPECT_TRUE(state.clanId.empty());
        EXPECT_TRUE(state.roster.empty());
    }
    // applicationAccepted is set only by a JSON true; the string "true" reads as false. The three
    // replies cover the apply POST, me and directory. No applications request follows, because
    // "{}" holds no clan.
    for (const auto& [reply, accepted] :
         {std::pair{R"({"accepted":true})", true}, std::pair{R"({"accepted":"true"})", false}}) {
        ScriptedWebTransport web;
        web.Reply(200, reply);
        web.Reply(200, "{}");
        web.Reply(200, "{}");
        EXPECT_EQ(RunAction(web, ServiceSettings{}, "token", MakeAction(kApplyToSquad, kSquad)).applicationAccepted,
                  accepted);
    }
    {  // No owner id and no user id, but a squad: two empty texts are equal.
        ScriptedWebTransport web;
        web.Reply(200, R"({"clan":{"id":")" + kSquad + R"("}})");
        web.Reply(200, "{}");
        web.Reply(200, "{}");
        // Both the owner id and the user id are missing, so each reads as empty and they match.
        // That makes the player owner, which sends the applications request as the third request.
        EXPECT_TRUE(RunAction(web, ServiceSettings{}, "token", MakeAction(kRefresh)).isOwner);
        EXPECT_EQ(web.Requests().size(), 3u);
    }
}

// Every case runs a leave. Each case lists its replies in send order and the number of requests
// made before the abort.
TEST(ClanRequests, TheFirstFailureAbortsTheWholeAction) {
    const std::string rejected = R"({"error":"squad_is_full"})";
    struct Case {
        std::vector<std::pair<int, std::string>> replies;
        std::string message;
        std::size_t sent;
    };
    const Case cases[] = {
        {{{409, rejected}}, "squad is full", 1},
        {{{200, "{}"}, {401, ""}}, "Clan sign-in expired. Relaunch from Quarrix3.", 2},
        {{{200, "{}"}, {200, kOwnerMe}, {500, "oops"}}, "Invalid clan service response", 3},
        {{{200, "{}"}, {200, kOwnerMe}, {200, "{}"}, {403, ""}}, "You do not have permission for that clan action.", 4},
        // An owner whose squad id is not a service id: nothing more is sent.
        {{{200, "{}"}, {200, R"({"user":{"id":"u"},"clan":{"id":"../me","ownerId":"u"}})"}, {200, "{}"}},
         "Invalid clan ID",
         3},
    };
    for (const Case& c : cases) {
        ScriptedWebTransport web;
        for (const auto& [status, body] : c.replies) web.Reply(static_cast<std::uint32_t>(status), body);
        EXPECT_EQ(Failure(web, MakeAction(kLeaveSquad)), c.message);
        EXPECT_EQ(web.Requests().size(), c.sent) << c.message;
    }
}

TEST(ClanRequests, RepliesOfAnyShapeReadAsEmptyFields) {
    for (const char* reply : {"null", "[1,2]", "\"text\"", R"({"user":5,"clan":[],"invites":{},"applications":3})",
                              R"({"clan":{"id":7,"members":[1,null,{"id":2}]}})"}) {
        // The inputs are null, an array, a string, and objects whose members have the wrong types.
        // None of them throws, and each reads as no clan, no invites and no outgoing applications.
        const State state = ReadMe(Json::Parse(reply));
        EXPECT_TRUE(state.clanId.empty()) << reply;
        EXPECT_FALSE(state.isOwner) << reply;
        EXPECT_TRUE(state.invites.empty()) << reply;
        EXPECT_TRUE(state.outgoingApplications.empty()) << reply;
    }
    // Members that are not objects still become (empty) entries.
    const State members = ReadMe(Json::Parse(R"({"clan":{"id":"x","ownerId":"o","members":[1,{"id":"o"}]}})"));
    ASSERT_EQ(members.roster.size(), 2u);
    EXPECT_FALSE(members.roster[0].owner);
    EXPECT_TRUE(members.roster[1].owner);

    struct Count {
        const char* member;
        std::int32_t expected;
    };
    // memberCount is truncated toward zero and clamped to the range 0 to 100000. Traced: -5 gives
    // 0, 250000 gives 100000, 12.9 gives 12, and plus or minus 1e300 clamp to the ends. A string
    // or a missing member gives 0.
    for (const Count& c :
         {Count{R"("memberCount":-5)", 0}, Count{R"("memberCount":250000)", 100000}, Count{R"("memberCount":12.9)", 12},
          Count{R"("memberCount":"7")", 0}, Count{R"("memberCount":1e300)", 100000},
          Count{R"("memberCount":-1e300)", 0}, Count{R"("other":1)", 0}}) {
        const State state = ReadDirectory(Json::Parse(std::string(R"({"clans":[{)") + c.member + "}]}"));
        ASSERT_EQ(state.directory.size(), 1u);
        EXPECT_EQ(state.directory[0].memberCount, c.expected) << c.member;
        // hasMore reads false when the reply does not carry it.
        EXPECT_FALSE(state.hasMore);
    }
}

}  // namespace
}  // namespace quarrix::client::clan
