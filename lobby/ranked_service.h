#pragma once
// The ranked one-against-one service and game admission tickets: the ranked
// runner with its method and path guard, the two ticket requests with the
// check of their reply, and the two readers of a ranked status reply that a
// ranked match needs (the round the player may spawn in, the result banner).
//
// The request functions block: they run on worker threads. The readers never
// fail; a reply of an unexpected shape gives 0 or nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lobby/json.h"
#include "lobby/service_client.h"

namespace quarrix::client::clan {

// An admission ticket for a game server: 24 letters, digits, '-' or '_',
// beginning "QX".
struct RankedTicket {
    std::string ticket;
};

// The ranked status query and the four changes the ranked page sends, all
// with an empty body.
inline constexpr std::string_view kRankedStatusPath = "/api/v1/ranked/me";
inline constexpr std::string_view kRankedQueuePath = "/api/v1/ranked/queue";  // POST joins, DELETE leaves
inline constexpr std::string_view kRankedReadyAcceptPath = "/api/v1/ranked/ready/accept";
inline constexpr std::string_view kRankedReadyDeclinePath = "/api/v1/ranked/ready/decline";

// The ranked runner's shape: (sign-in token, method, path, body) -> the reply.
using RankedRunner = std::function<Json(const std::string& token, const std::string& method, const std::string& path,
                                        const std::string& body)>;

// SendServiceRequest for a path under "/api/v1/ranked/" with the method "GET",
// "POST" or "DELETE"; anything else throws std::runtime_error "Invalid ranked
// request" before any request is sent.
Json RankedRequest(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                   std::string_view method, std::string_view path, std::string_view body);

// A ticket back to a normal server: "production", "development" or "duel"
// (anything else throws "Invalid return server" before any request).
RankedTicket RequestGameTicket(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                               std::string_view server);
// A ticket for the ranked server.
RankedTicket RequestRankedTicket(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token);
// The same two over the system's transport.
RankedTicket RequestGameTicket(const ServiceSettings& settings, std::string_view token, std::string_view server);
RankedTicket RequestRankedTicket(const ServiceSettings& settings, std::string_view token);

// The ticket of a game-ticket reply for that server, or std::runtime_error
// "Invalid game admission response".
RankedTicket ReadTicket(const Json& reply, std::string_view server);

// The round (1..3) of the match matchId in which the player may spawn now, or
// 0.
std::int32_t RankedSpawnRound(const Json& status, std::string_view matchId);

// The banner of the finished match matchId ("RANKED VICTORY 2-1 | Rating
// 1512"), or nothing while its result is unknown or malformed.
std::optional<std::string> RankedResultText(const Json& status, std::string_view matchId);

// RankedRequest over the system's transport with these settings.
RankedRunner MakeRankedRunner(ServiceSettings settings);

}  // namespace quarrix::client::clan
