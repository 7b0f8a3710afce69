#pragma once
// The web work of a ranked move, each piece run on a thread of its own: the
// ticket for the ranked server, the status query of the match, and the ticket
// back to the previous server. Each task gets its own copy of the launcher
// sign-in token and zero-fills it when the request ends, on success and on
// failure, before its result or exception is published.

#include <functional>
#include <string>
#include <string_view>

#include "app/game_screen.h"
#include "lobby/json.h"
#include "lobby/ranked_service.h"
#include "lobby/service_client.h"

namespace quarrix::client {

// The three web requests, replaceable in tests.
struct RankedWebRequests {
    std::function<clan::RankedTicket(std::string_view token)> ranked_ticket;
    std::function<clan::Json(std::string_view token)> status;  // GET "/api/v1/ranked/me"
    std::function<clan::RankedTicket(std::string_view token, std::string_view environment)> game_ticket;
};

// The requests of the web service with these settings.
RankedWebRequests ServiceRankedWebRequests(const clan::ServiceSettings& settings);

// The task bodies. token is the task's own copy: it is zero-filled (and
// emptied) before the result is returned or the request's exception rethrown.
clan::RankedTicket RankedTicketTask(std::string& token, const RankedWebRequests& web);
clan::Json RankedStatusTask(std::string& token, const RankedWebRequests& web);
clan::RankedTicket ReturnTicketTask(std::string& token, const std::string& environment, const RankedWebRequests& web);

// The frame's task starters: each runs its body on a detached thread (the
// future never waits for it when dropped) with the token copy moved into it.
RankedTasks MakeRankedTasks(RankedWebRequests web);

// The match a ranked status document reports: its "match" member's "id" when
// that is a string, else empty.
std::string RankedMatchId(const clan::Json& status);

}  // namespace quarrix::client
