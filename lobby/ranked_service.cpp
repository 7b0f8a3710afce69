/*
 * Wraps the generic service request for the ranked service and for game admission tickets, and
 * reads a ranked status reply already fetched. RankedRequest and MakeRankedRunner check the method
 * and path before SendServiceRequest runs. The ticket requests post a server id to the game-ticket
 * path, and ReadTicket accepts the reply only if it names that same server and carries a
 * well-formed ticket. RankedSpawnRound and RankedResultText only read, returning 0 or nothing for
 * any shape they do not expect. The overloads without a transport create one per call.
 */
#include "lobby/ranked_service.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace quarrix::client::clan {
namespace {

constexpr std::string_view kRankedPrefix = "/api/v1/ranked/";
constexpr std::string_view kGameTicketPath = "/api/v1/auth/game-ticket";
// The whole ticket length, the "QX" prefix included.
constexpr std::size_t kTicketLength = 24;

bool IsTicketByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Both public ticket requests end here; the server id goes into the JSON body unescaped, and each
// caller passes either the fixed name "ranked" or a name from a checked list.
RankedTicket RequestTicket(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                           std::string_view server) {
    // The server names need no escaping: they are checked by the callers.
    const std::string body = "{\"serverId\":\"" + std::string(server) + "\",\"files\":[]}";
    return ReadTicket(SendServiceRequest(transport, settings, token, "POST", kGameTicketPath, body), server);
}

}  // namespace

Json RankedRequest(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                   std::string_view method, std::string_view path, std::string_view body) {
    // Paths outside the ranked prefix, such as "/api/v1/clan/me", are refused without a request,
    // and "PATCH" is refused here even though the generic request accepts it.
    if (!path.starts_with(kRankedPrefix) || (method != "GET" && method != "POST" && method != "DELETE")) {
        throw std::runtime_error("Invalid ranked request");
    }
    return SendServiceRequest(transport, settings, token, method, path, body);
}

RankedTicket RequestGameTicket(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                               std::string_view server) {
    if (server != "production" && server != "development" && server != "duel") {
        throw std::runtime_error("Invalid return server");
    }
    return RequestTicket(transport, settings, token, server);
}

RankedTicket RequestRankedTicket(web::WebTransport& transport, const ServiceSettings& settings,
                                 std::string_view token) {
    return RequestTicket(transport, settings, token, "ranked");
}

RankedTicket RequestGameTicket(const ServiceSettings& settings, std::string_view token, std::string_view server) {
    // The transport made for this call lives until the full expression ends, so it lasts through
    // the whole request.
    return RequestGameTicket(*web::CreateWebTransport(), settings, token, server);
}

RankedTicket RequestRankedTicket(const ServiceSettings& settings, std::string_view token) {
    return RequestRankedTicket(*web::CreateWebTransport(), settings, token);
}

RankedTicket ReadTicket(const Json& reply, std::string_view server) {
    const Json& ticket = reply.Member("ticket");
    // The echoed serverId must equal the one asked for, so a ticket meant for another server is
    // refused; the ticket must be a string of exactly 24 ticket bytes starting "QX".
    if (reply.StringMember("serverId") != server || ticket.kind != Json::kString ||
        ticket.text.size() != kTicketLength || !ticket.text.starts_with("QX") ||
        !std::all_of(ticket.text.begin(), ticket.text.end(), IsTicketByte)) {
        throw std::runtime_error("Invalid game admission response");
    }
    return RankedTicket{std::string(ticket.text)};
}

std::int32_t RankedSpawnRound(const Json& status, std::string_view matchId) {
    // Each check below returns 0, so a spawn round comes only from the current match, in state
    // "playing", with spawnOpen true.
    if (matchId.empty()) return 0;
    const Json& match = status.Member("match");
    if (match.StringMember("id") != matchId) return 0;
    if (match.StringMember("status") != "playing") return 0;
    if (!match.Member("spawnOpen").IsTrue()) return 0;
    const Json& round = match.Member("round");
    if (round.kind != Json::kNumber) return 0;
    const double value = round.number;
    // Only a whole number from 1 to 3 counts: 2.0 gives 2, while 2.5, 0 or 4 give 0.
    if (value >= 1.0 && value <= 3.0 && std::trunc(value) == value) return static_cast<std::int32_t>(value);
    return 0;
}

std::optional<std::string> RankedResultText(const Json& status, std::string_view matchId) {
    if (matchId.empty()) return std::nullopt;
    const auto& history = status.Member("history").items;
    // Looks the match up in history by a string id; the first matching entry is used.
    const auto found = std::find_if(history.begin(), history.end(), [&](const Json& match) {
        const Json& id = match.Member("id");
        return id.kind == Json::kString && id.text == matchId;
    });
    if (found == history.end()) return std::nullopt;
    const Json& match = *found;
    const Json& matchStatus = match.Member("status");
    // A void match gets its banner whatever the other members hold.
    if (matchStatus.kind == Json::kString && matchStatus.text == "void") {
        return std::string("RANKED MATCH VOID - No rating change");
    }
    const Json& won = match.Member("won");
    const Json& winner = match.Member("winner");
    if (matchStatus.kind != Json::kString || matchStatus.text != "completed" || won.kind != Json::kBoolean ||
        winner.kind != Json::kNumber) {
        return std::nullopt;
    }
    // SaturatingInt32 keeps a huge number from overflowing; any winner other than side 1 or 2
    // makes the record unreadable.
    const std::int32_t w = SaturatingInt32(winner.number);
    if (w != 1 && w != 2) return std::nullopt;
    const auto& rounds = match.Member("rounds").items;
    if (match.Member("rounds").kind != Json::kArray || rounds.empty()) return std::nullopt;
    int winnerRounds = 0;
    int loserRounds = 0;
    for (const Json& round : rounds) {
        if (round.kind != Json::kNumber) return std::nullopt;
        const std::int32_t side = SaturatingInt32(round.number);
        if (side == w) {
            ++winnerRounds;
        } else if (side == 3 - w) {
            ++loserRounds;
        } else {
            return std::nullopt;
        }
    }
    // The winner must have exactly two rounds: rounds [1, 2, 1] with winner 1 count 2 and 1 and
    // pass, while [1, 1, 1] is refused.
    if (winnerRounds != 2) return std::nullopt;
    // The player's own score comes first: winning the 2-1 example reads "RANKED VICTORY 2-1",
    // losing it reads "RANKED DEFEAT 1-2"; the current rating is appended only when it is a
    // number.
    std::string text = won.boolean ? "RANKED VICTORY 2-" + std::to_string(loserRounds)
                                   : "RANKED DEFEAT " + std::to_string(loserRounds) + "-2";
    const Json& rating = status.Member("rating").Member("rating");
    if (rating.kind == Json::kNumber) text += " | Rating " + std::to_string(SaturatingInt32(rating.number));
    return text;
}

RankedRunner MakeRankedRunner(ServiceSettings settings) {
    // The settings are moved into the runner and copied with it; each call makes its own
    // transport, so calls on different threads share none.
    return [settings = std::move(settings)](const std::string& token, const std::string& method,
                                            const std::string& path, const std::string& body) {
        const std::unique_ptr<web::WebTransport> transport = web::CreateWebTransport();
        return RankedRequest(*transport, settings, token, method, path, body);
    };
}

}  // namespace quarrix::client::clan
