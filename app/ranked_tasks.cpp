/*
 * Binds the three ranked web requests to the service client and starts them on detached threads.
 * MakeRankedTasks shares one immutable set of requests among the task starters. Each starter moves
 * its token copy into the task lambda, whose body runs a *Task function that wipes the token once
 * the request returns or throws. The status task reduces the status document to the round and
 * result text of the given match.
 */
#include "app/ranked_tasks.h"

#include <memory>
#include <utility>

#include "base/secure_wipe.h"
#include "base/detached_task.h"

namespace quarrix::client {
namespace {

// Runs request with the token and wipes the token however the request ends.
template <typename Request>
auto WithWipedToken(std::string& token, Request&& request) {
    // Both paths wipe the token before the result leaves or the exception goes on. The bare throw
    // rethrows the request's own exception object.
    try {
        auto result = request(std::string_view(token));
        SecureWipe(token);
        return result;
    } catch (...) {
        SecureWipe(token);
        throw;
    }
}

}  // namespace

RankedWebRequests ServiceRankedWebRequests(const clan::ServiceSettings& settings) {
    RankedWebRequests web;
    // settings is copied into the lambda, so the request does not depend on the caller's settings
    // object.
    web.ranked_ticket = [settings](std::string_view token) { return clan::RequestRankedTicket(settings, token); };
    // The runner is made once, when the requests are built, and every status call through this
    // function object reuses it.
    web.status = [runner = clan::MakeRankedRunner(settings)](std::string_view token) {
        // The runner takes its own copy of the token; wipe it here.
        std::string copy(token);
        try {
            clan::Json answer = runner(copy, "GET", std::string(clan::kRankedStatusPath), "");
            SecureWipe(copy);
            return answer;
        } catch (...) {
            SecureWipe(copy);
            throw;
        }
    };
    web.game_ticket = [settings](std::string_view token, std::string_view environment) {
        return clan::RequestGameTicket(settings, token, environment);
    };
    return web;
}

clan::RankedTicket RankedTicketTask(std::string& token, const RankedWebRequests& web) {
    return WithWipedToken(token, [&](std::string_view t) { return web.ranked_ticket(t); });
}

clan::Json RankedStatusTask(std::string& token, const RankedWebRequests& web) {
    return WithWipedToken(token, [&](std::string_view t) { return web.status(t); });
}

clan::RankedTicket ReturnTicketTask(std::string& token, const std::string& environment, const RankedWebRequests& web) {
    return WithWipedToken(token, [&](std::string_view t) { return web.game_ticket(t, environment); });
}

RankedTasks MakeRankedTasks(RankedWebRequests requests) {
    // A shared pointer to const lets each detached task keep the requests alive, even when the
    // RankedTasks is destroyed before the thread ends.
    auto web = std::make_shared<const RankedWebRequests>(std::move(requests));
    RankedTasks tasks;
    tasks.request_ticket = [web](std::string token) {
        return StartDetachedTask(
            [web, token = std::move(token)]() mutable { return RankedTicketTask(token, *web).ticket; });
    };
    tasks.query_status = [web](std::string token, std::string matchId) {
        return StartDetachedTask([web, token = std::move(token), matchId = std::move(matchId)]() mutable {
            const clan::Json status = RankedStatusTask(token, *web);
            RankedStatusAnswer answer;
            // The round and the result text are both read from the one status document fetched
            // above.
            answer.round = clan::RankedSpawnRound(status, matchId);
            answer.result = clan::RankedResultText(status, matchId);
            return answer;
        });
    };
    tasks.request_game_ticket = [web](std::string token, std::string environment) {
        return StartDetachedTask([web, token = std::move(token), environment = std::move(environment)]() mutable {
            return ReturnTicketTask(token, environment, *web).ticket;
        });
    };
    return tasks;
}

std::string RankedMatchId(const clan::Json& status) {
    const clan::Json& id = status.Member("match").Member("id");
    // Any id that is not of string kind gives an empty string.
    return id.kind == clan::Json::kString ? std::string(id.text) : std::string();
}

}  // namespace quarrix::client
