// The ranked move's web tasks: the token copies they are given are zeroed
// when the request ends, whichever way; the futures carry results and
// failures unchanged; the lobby's status document names the match.
#include "app/ranked_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quarrix::client {
namespace {

// The request functions record the token they were shown and answer or fail.
RankedWebRequests Requests(bool fail, std::vector<std::string>& seen) {
    RankedWebRequests web;
    // Each lambda captures `seen` by reference, so the caller's vector must outlive every use of
    // the returned requests, including calls made later through the futures.
    web.ranked_ticket = [fail, &seen](std::string_view token) {
        // The token is recorded before the failure check, so the failing run also shows which
        // token each request was given.
        seen.emplace_back(token);
        if (fail) throw std::runtime_error("Ranked ticket refused");
        return clan::RankedTicket{"QXrankedticket0123456789"};
    };
    web.status = [fail, &seen](std::string_view token) {
        seen.emplace_back(token);
        if (fail) throw std::runtime_error("Ranked status refused");
        return clan::Json::Parse(R"({"match":{"id":"m-7","round":2}})");
    };
    web.game_ticket = [fail, &seen](std::string_view token, std::string_view environment) {
        // The token and the environment are joined with "@", as in "…@production", so one string
        // checks that both arguments reached the request.
        seen.emplace_back(std::string(token) + "@" + std::string(environment));
        if (fail) throw std::runtime_error("Invalid return server");
        return clan::RankedTicket{"QXreturnticket0123456789"};
    };
    return web;
}

bool AllZero(const char* data, std::size_t size) {
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

TEST(RankedTasks, EachTaskZeroesItsTokenCopyOnSuccessAndOnFailure) {
    for (const bool fail : {false, true}) {
        std::vector<std::string> seen;
        const RankedWebRequests web = Requests(fail, seen);
        const std::vector<std::function<void(std::string&)>> tasks = {
            [&](std::string& t) { EXPECT_EQ(RankedTicketTask(t, web).ticket, "QXrankedticket0123456789"); },
            [&](std::string& t) { EXPECT_EQ(RankedMatchId(RankedStatusTask(t, web)), "m-7"); },
            [&](std::string& t) {
                EXPECT_EQ(ReturnTicketTask(t, "production", web).ticket, "QXreturnticket0123456789");
            },
        };
        for (const auto& task : tasks) {
            std::string token = "secret-sign-in-token-of-the-player";
            // The buffer and capacity are taken before the call so the checks below can show that
            // the string was cleared in place: the same buffer, and every byte of its capacity
            // zero, not just its visible length.
            const char* buffer = token.data();
            const std::size_t capacity = token.capacity();
            if (fail) {
                // The task must throw the request's own exception and still leave the token
                // zeroed, which the three checks after this branch cover for both runs.
                EXPECT_THROW(task(token), std::runtime_error);
            } else {
                task(token);
            }
            EXPECT_TRUE(token.empty());
            EXPECT_EQ(token.data(), buffer);
            EXPECT_TRUE(AllZero(buffer, capacity)) << "fail=" << fail;
        }
        // Each task adds one entry in task order, in the succeeding and in the failing run alike,
        // since every request records its token before it throws.
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"secret-sign-in-token-of-the-player", "secret-sign-in-token-of-the-player",
                                            "secret-sign-in-token-of-the-player@production"}));
    }
}

TEST(RankedTasks, TheFuturesCarryResultsAndTheRequestsOwnFailures) {
    std::vector<std::string> seenOk;
    const RankedTasks ok = MakeRankedTasks(Requests(false, seenOk));
    EXPECT_EQ(ok.request_ticket("token").get(), "QXrankedticket0123456789");
    // The expected round comes from RankedSpawnRound on the same document that the status request
    // returns, so this checks only that the answer passes the round on.
    const RankedStatusAnswer answer = ok.query_status("token", "m-7").get();
    EXPECT_EQ(answer.round, clan::RankedSpawnRound(clan::Json::Parse(R"({"match":{"id":"m-7","round":2}})"), "m-7"));
    EXPECT_EQ(ok.request_game_ticket("token", "duel").get(), "QXreturnticket0123456789");

    std::vector<std::string> seenFail;
    const RankedTasks failing = MakeRankedTasks(Requests(true, seenFail));
    auto ticket = failing.request_ticket("token");
    try {
        // get() rethrows the request's exception, and the message is compared to show that the
        // failure arrives unchanged.
        ticket.get();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Ranked ticket refused");
    }
    EXPECT_THROW(failing.query_status("token", "m-7").get(), std::runtime_error);
    EXPECT_THROW(failing.request_game_ticket("token", "x").get(), std::runtime_error);
}

TEST(RankedTasks, TheMatchIdIsTheStringIdOfTheMatchMember) {
    const struct {
        const char* document;
        const char* id;
    } cases[] = {
        {R"({"match":{"id":"abc-1"}})", "abc-1"},
        {R"({})", ""},
        {R"({"match":null})", ""},
        {R"({"match":{"id":17}})", ""},
        {R"({"match":"abc"})", ""},
        {R"([1,2])", ""},
    };
    // Only an object whose "match" member is an object holding a string "id" yields that id. A
    // missing, null, numeric or string match, or a top-level array, gives an empty string.
    for (const auto& c : cases) EXPECT_EQ(RankedMatchId(clan::Json::Parse(c.document)), c.id) << c.document;
}

}  // namespace
}  // namespace quarrix::client
