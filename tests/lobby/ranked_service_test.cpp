/*
 * Checks the ranked service's rules against a ScriptedWebTransport, which answers from queued
 * replies and records each request, so nothing goes over the network. The tests cover which method
 * and path pairs RankedRequest will send, the body and return-server checks of the ticket
 * requests, ReadTicket's checks of a reply, the spawn round and result text read from a status
 * document, and SaturatingInt32. Failure turns a thrown exception into its message, so every case
 * compares text and "" means success. Number and With build Json values by hand, which lets NaN
 * reach the code under test.
 */
#include "lobby/ranked_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scripted_web_transport.h"

namespace quarrix::client::clan {
namespace {

using quarrix::test::ScriptedWebTransport;

// The one ticket the rules accept; the rejected cases below each change it in one place: one
// character dropped, one added, a lowercase prefix, a '.', or an escaped NUL.
const std::string kTicket = "QXab-cd_ef0123456789WXYZ";

// Returns what() of a std::exception thrown by call, or "" when call returns normally.
template <typename Call>
std::string Failure(Call call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Builds the number directly, without the parser, so values like NaN can be set.
Json Number(double value) {
    Json json;
    json.kind = Json::kNumber;
    json.number = value;
    return json;
}

// A copy of the object with the member under key replaced by value.
Json With(const Json& object, std::string_view key, Json value) {
    // Every member whose key matches is replaced; if no key matches, the copy is returned
    // unchanged.
    std::vector<JsonMember> members(object.members.begin(), object.members.end());
    for (JsonMember& member : members) {
        if (member.key == key) member.value = std::move(value);
    }
    return Json::Object(members);
}

TEST(RankedService, RankedRequestsKeepToTheirMethodsAndPaths) {
    struct Case {
        const char* method;
        const char* path;
        bool sent;
    };
    // Only GET, POST and DELETE are accepted, in upper case, on a path beginning with
    // "/api/v1/ranked/". The bare "/api/v1/ranked" without the slash and the path missing its
    // leading slash are refused.
    for (const Case& c : {Case{"GET", "/api/v1/ranked/me", true}, Case{"POST", "/api/v1/ranked/queue", true},
                          Case{"DELETE", "/api/v1/ranked/queue", true}, Case{"GET", "/api/v1/ranked/", true},
                          Case{"PUT", "/api/v1/ranked/queue", false}, Case{"get", "/api/v1/ranked/me", false},
                          Case{"PATCH", "/api/v1/ranked/me", false}, Case{"GET", "/api/v1/clans/me", false},
                          Case{"GET", "/api/v1/ranked", false}, Case{"GET", "api/v1/ranked/me", false}}) {
        ScriptedWebTransport web;
        // The reply is queued for every case; a refused request never takes it.
        web.Reply(200, R"({"ok":true})");
        const std::string failure =
            Failure([&] { RankedRequest(web, ServiceSettings{}, "token", c.method, c.path, ""); });
        EXPECT_EQ(failure, c.sent ? "" : "Invalid ranked request") << c.method << " " << c.path;
        // A refused request throws before anything reaches the transport, so zero requests are
        // recorded.
        ASSERT_EQ(web.Requests().size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(web.Requests()[0].method, c.method);
            EXPECT_EQ(web.Requests()[0].path, c.path);
        }
    }
}

TEST(RankedService, TicketRequestsSendTheirBodiesAndCheckTheReply) {
    ScriptedWebTransport web;
    // The two replies are used in order: "duel" answers the game ticket, and "ranked" answers
    // RequestRankedTicket, whose server the reply must match.
    web.Reply(200, R"({"serverId":"duel","ticket":")" + kTicket + R"("})");
    web.Reply(200, R"({"serverId":"ranked","ticket":")" + kTicket + R"("})");
    EXPECT_EQ(RequestGameTicket(web, ServiceSettings{}, "token", "duel").ticket, kTicket);
    EXPECT_EQ(RequestRankedTicket(web, ServiceSettings{}, "token").ticket, kTicket);
    ASSERT_EQ(web.Requests().size(), 2u);
    for (const auto& request : web.Requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/v1/auth/game-ticket");
    }
    // Both bodies carry an empty files array; only serverId differs.
    EXPECT_EQ(web.Requests()[0].body, R"({"serverId":"duel","files":[]})");
    EXPECT_EQ(web.Requests()[1].body, R"({"serverId":"ranked","files":[]})");

    // "duel" passes above but "duel\"" fails here. Server names are compared case-sensitively, and
    // "ranked" is refused through RequestGameTicket. Each is rejected before any request is sent.
    for (const char* server : {"ranked", "Production", "", "duel\""}) {
        ScriptedWebTransport none;
        EXPECT_EQ(Failure([&] { RequestGameTicket(none, ServiceSettings{}, "token", server); }),
                  "Invalid return server");
        EXPECT_TRUE(none.Requests().empty());
    }
}

TEST(RankedService, TicketRules) {
    struct Case {
        std::string reply;
        bool accepted;
    };
    // The reply's serverId must equal the expected server: a missing or different one fails, as
    // does a ticket that is a number rather than a string.
    const Case cases[] = {
        {R"({"serverId":"production","ticket":")" + kTicket + R"("})", true},
        {R"({"serverId":"development","ticket":")" + kTicket + R"("})", false},
        {R"({"ticket":")" + kTicket + R"("})", false},
        {R"({"serverId":"production","ticket":")" + kTicket.substr(1) + R"("})", false},
        {R"({"serverId":"production","ticket":")" + kTicket + R"(_"})", false},
        {R"({"serverId":"production","ticket":"qx)" + kTicket.substr(2) + R"("})", false},
        {R"({"serverId":"production","ticket":"QX.b-cd_ef0123456789WXYZ"})", false},
        {R"({"serverId":"production","ticket":"QX\u0000b-cd_ef0123456789WXYZ"})", false},
        {R"({"serverId":"production","ticket":123456789012345678901234})", false},
    };
    for (const Case& c : cases) {
        const std::string failure = Failure([&] { ReadTicket(Json::Parse(c.reply), "production"); });
        EXPECT_EQ(failure, c.accepted ? "" : "Invalid game admission response") << c.reply;
    }
}

TEST(RankedService, SpawnRound) {
    // Wraps the given fields as the "match" object of a status document.
    const auto status = [](const std::string& match) { return Json::Parse(R"({"match":{)" + match + "}}"); };
    const std::string open = R"("id":"m1","status":"playing","spawnOpen":true,)";
    struct Case {
        std::string match;
        const char* matchId;
        std::int32_t round;
    };
    // Among these cases, only a match whose id equals matchId, with status "playing", spawnOpen
    // true and a whole number round yields the round: 2 and 3 do. Round 4, 0, 2.5, a string or
    // 1e300 give 0, as do an empty or other match id.
    const Case cases[] = {
        {open + R"("round":2)", "m1", 2},
        {open + R"("round":3)", "m1", 3},
        {open + R"("round":2)", "", 0},
        {open + R"("round":2)", "m2", 0},
        {open + R"("round":2.5)", "m1", 0},
        {open + R"("round":4)", "m1", 0},
        {open + R"("round":0)", "m1", 0},
        {open + R"("round":"2")", "m1", 0},
        {open + R"("round":1e300)", "m1", 0},
        {R"("id":"m1","status":"playing","spawnOpen":false,"round":2)", "m1", 0},
        {R"("id":"m1","status":"waiting","spawnOpen":true,"round":2)", "m1", 0},
        {R"("id":"m1","spawnOpen":true,"round":2)", "m1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RankedSpawnRound(status(c.match), c.matchId), c.round) << c.match;
    // A status that is not an object also gives 0.
    EXPECT_EQ(RankedSpawnRound(Json::Parse("[]"), "m1"), 0);
}

TEST(RankedService, ResultText) {
    const auto status = [](const std::string& match, const std::string& rating = R"(,"rating":{"rating":1512.7})") {
        // The void match m0 comes first, so m1 has to be found by id, not by position. The default
        // rating is 1512.7.
        return Json::Parse(R"({"history":[{"id":"m0","status":"void"},{"id":"m1",)" + match + "}]" + rating + "}");
    };
    const std::string done = R"("status":"completed",)";
    struct Case {
        Json status;
        std::optional<std::string> text;
    };
    // The score puts the player's rounds first. With rounds [1,2,1], side 1 won two rounds and
    // side 2 one, so won true reads 2-1 and won false reads 1-2. A winner of 2.9 counts as side 2,
    // giving DEFEAT 0-2 over [2,2]. The rating is truncated (1512.7 to 1512) and saturated at the
    // int32 limits. With no rating member, the " | Rating" part is left out.
    const Case cases[] = {
        {status(done + R"("won":true,"winner":1,"rounds":[1,2,1])"), "RANKED VICTORY 2-1 | Rating 1512"},
        {status(done + R"("won":false,"winner":1,"rounds":[1,2,1])"), "RANKED DEFEAT 1-2 | Rating 1512"},
        {status(done + R"("won":false,"winner":2.9,"rounds":[2,2])", ""), "RANKED DEFEAT 0-2"},
        {status(done + R"("won":true,"winner":2,"rounds":[1,2,2])", R"(,"rating":{"rating":-1e300})"),
         "RANKED VICTORY 2-1 | Rating -2147483648"},
        {status(done + R"("won":true,"winner":2,"rounds":[1,2,2])", R"(,"rating":{"rating":1e300})"),
         "RANKED VICTORY 2-1 | Rating 2147483647"},
        {status(done + R"("won":true,"winner":1,"rounds":[1,1,1])"), std::nullopt},
        {status(done + R"("won":true,"winner":1,"rounds":[1,2,3])"), std::nullopt},
        {status(done + R"("won":true,"winner":1,"rounds":[])"), std::nullopt},
        {status(done + R"("won":true,"winner":1,"rounds":[1,"2",1])"), std::nullopt},
        {status(done + R"("won":true,"winner":3,"rounds":[1,1])"), std::nullopt},
        {status(done + R"("won":true,"winner":1e300,"rounds":[1,1])"), std::nullopt},
        {status(done + R"("won":true,"winner":-1e300,"rounds":[1,1])"), std::nullopt},
        {status(done + R"("won":true,"winner":1,"rounds":[1,1e300,1])"), std::nullopt},
        {status(done + R"("won":1,"winner":1,"rounds":[1,1])"), std::nullopt},
        {status(R"("status":"running","won":true,"winner":1,"rounds":[1,1])"), std::nullopt},
        {status(R"("status":"void","won":true)", ""), "RANKED MATCH VOID - No rating change"},
        {status(R"("won":true,"winner":1,"rounds":[1,1])"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RankedResultText(c.status, "m1"), c.text) << c.text.value_or("nothing");
    // An empty match id, or one not in the history, yields no text.
    EXPECT_EQ(RankedResultText(status(done + R"("won":true,"winner":1,"rounds":[1,1])"), ""), std::nullopt);
    EXPECT_EQ(RankedResultText(status(done + R"("won":true,"winner":1,"rounds":[1,1])"), "m9"), std::nullopt);

    // Values no parser gives, but a value made by hand may hold: NaN anywhere reads as 0.
    Json nan = status(done + R"("won":true,"winner":1,"rounds":[1,1])");
    // A NaN rating reads as 0, as SaturatingInt32 turns NaN into 0.
    nan = With(nan, "rating", With(nan.Member("rating"), "rating", Number(std::nan(""))));
    EXPECT_EQ(RankedResultText(nan, "m1"), "RANKED VICTORY 2-0 | Rating 0");
    // The history is copied out and rebuilt, because With replaces only members; history[1] is the
    // entry for m1.
    std::vector<Json> history(nan.Member("history").items.begin(), nan.Member("history").items.end());
    // Unlike 2.9, a NaN winner yields no text at all.
    history[1] = With(history[1], "winner", Number(std::nan("")));
    nan = With(nan, "history", Json::Array(history));
    EXPECT_EQ(RankedResultText(nan, "m1"), std::nullopt);
}

TEST(RankedService, SaturatingIntegers) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int32_t expected;
    };
    // Values are truncated toward zero (-3.5 to -3, -0.0 to 0) and clamped to the int32 range,
    // infinities included, and NaN gives 0. The minimum is written -2147483647 - 1 because the
    // literal 2147483648 does not fit in an int.
    for (const Case& c : {Case{1499.9, 1499}, Case{-3.5, -3}, Case{-0.0, 0}, Case{2147483647.9, 2147483647},
                          Case{2147483648.0, 2147483647}, Case{-2147483648.9, -2147483647 - 1}, Case{1e300, 2147483647},
                          Case{-1e300, -2147483647 - 1}, Case{kInfinity, 2147483647}, Case{-kInfinity, -2147483647 - 1},
                          Case{std::nan(""), 0}}) {
        EXPECT_EQ(SaturatingInt32(c.value), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace quarrix::client::clan
