/*
 * Turns clan actions into service requests and the service's JSON into State. BuildRequest maps an
 * Action to a method, a path and a body, and checks each id before it goes into a path. RunAction
 * sends the action, then rebuilds the whole view with fresh reads: the player's own clan data,
 * directory page 0 and, for an owner, the incoming applications. A directory page request is the
 * exception and returns only that page. MakeClanRunner binds the settings into a callable that
 * makes a new transport for each action.
 */
#include "lobby/clan_requests.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace quarrix::client::clan {
namespace {

constexpr std::string_view kMePath = "/api/v1/clans/me";
constexpr std::string_view kDirectoryPath = "/api/v1/clans/directory?page=";
constexpr std::int32_t kMaxMemberCount = 100000;

// Throws the given text for anything that is not a 24-hex-digit service id, before it can be
// placed in a path.
void RequireServiceId(std::string_view id, const char* message) {
    if (!IsServiceId(id)) throw std::runtime_error(message);
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// Gives {"accept":true} or {"accept":false} for both respond endpoints.
std::string AcceptBody(bool accept) {
    return std::string("{\"accept\":") + Bool(accept) + "}";
}

std::string SquadPath(std::string_view id) {
    return "/api/v1/clans/" + std::string(id);
}

Json Send(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
          const Request& request) {
    return SendServiceRequest(transport, settings, token, request.method, request.path, request.body);
}

// Non-string values, such as a numeric id, read as empty text instead of failing.
std::string StringOf(const Json& value) {
    return value.kind == Json::kString ? std::string(value.text) : std::string();
}

}  // namespace

// Requires 24 hex digits in either case: "0123456789abcdefABCDEF01" passes, while 23 digits or any
// 'g' fails.
bool IsServiceId(std::string_view text) {
    return text.size() == 24 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

Request BuildRequest(const Action& action) {
    Request request;
    // Cases that set no method keep the method Request starts with.
    switch (action.kind) {
        case kRefresh:
            request.method = "GET";
            request.path = kMePath;
            break;
        case kCreateSquad:
            request.path = "/api/v1/clans";
            // Player text goes through QuoteJson, so quotes and control bytes cannot break the
            // body.
            request.body = "{\"name\":" + QuoteJson(action.argument) + ",\"tag\":" + QuoteJson(action.tag) + "}";
            break;
        case kInvitePlayer:
            RequireServiceId(action.id, "Invalid clan ID");
            request.path = SquadPath(action.id) + "/invites";
            request.body = "{\"username\":" + QuoteJson(action.argument) + "}";
            break;
        case kAnswerInvitation:
            RequireServiceId(action.id, "Invalid invitation ID");
            request.path = "/api/v1/clan-invites/" + action.id + "/respond";
            request.body = AcceptBody(action.accept);
            break;
        case kRemoveMember:
            RequireServiceId(action.id, "Invalid clan member ID");
            // The clan id and the member id both land in the path, so both are checked.
            RequireServiceId(action.argument, "Invalid clan member ID");
            request.method = "DELETE";
            request.path = SquadPath(action.id) + "/members/" + action.argument;
            break;
        case kLeaveSquad:
            request.path = "/api/v1/clans/leave";
            break;
        case kDisbandSquad:
            RequireServiceId(action.id, "Invalid clan ID");
            request.method = "DELETE";
            request.path = SquadPath(action.id);
            break;
        case kDirectoryPage:
            request.method = "GET";
            // to_string writes the page as a number, so no free text enters the query.
            request.path = std::string(kDirectoryPath) + std::to_string(action.page);
            break;
        case kApplyToSquad:
            RequireServiceId(action.id, "Invalid squad ID");
            request.path = SquadPath(action.id) + "/applications";
            request.body = "{}";
            break;
        case kSaveListing:
            RequireServiceId(action.id, "Invalid squad ID");
            request.method = "PATCH";
            request.path = SquadPath(action.id) + "/settings";
            request.body = "{\"description\":" + QuoteJson(action.description) +
                           ",\"requirements\":" + QuoteJson(action.requirements) + ",\"open\":" + Bool(action.open) +
                           ",\"autoAccept\":" + Bool(action.autoAccept) + "}";
            break;
        case kAnswerApplication:
            RequireServiceId(action.id, "Invalid application ID");
            RequireServiceId(action.argument, "Invalid application ID");
            request.path = SquadPath(action.id) + "/applications/" + action.argument + "/respond";
            request.body = AcceptBody(action.accept);
            break;
        // Kinds without a case throw invalid_argument before anything is sent.
        default:
            throw std::invalid_argument("Invalid clan action");
    }
    return request;
}

State RunAction(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                const Action& action) {
    const Request request = BuildRequest(action);
    // Returns only that page; the rest of State keeps its defaults, and no clan data is refreshed.
    if (action.kind == kDirectoryPage) {
        return ReadDirectory(SendServiceRequest(transport, settings, token, "GET", request.path, ""));
    }
    bool accepted = false;
    // kRefresh sends nothing first. Every other kind sends its request, and only an application
    // reads "accepted" from the reply.
    if (action.kind != kRefresh) {
        const Json reply = Send(transport, settings, token, request);
        if (action.kind == kApplyToSquad) accepted = reply.Member("accepted").IsTrue();
    }

    // The reads come after the action, so State shows its effect. Page 0's list and hasMore are
    // then copied in.
    State state = ReadMe(SendServiceRequest(transport, settings, token, "GET", kMePath, ""));
    state.applicationAccepted = accepted;
    State firstPage =
        ReadDirectory(SendServiceRequest(transport, settings, token, "GET", std::string(kDirectoryPath) + "0", ""));
    state.directory = std::move(firstPage.directory);
    state.hasMore = firstPage.hasMore;

    if (state.isOwner) {
        // The squad id comes from the service: it goes into a path only as an id.
        RequireServiceId(state.clanId, "Invalid clan ID");
        const Json reply =
            SendServiceRequest(transport, settings, token, "GET", SquadPath(state.clanId) + "/applications", "");
        for (const Json& element : reply.Member("applications").items) {
            // The third field, which ReadMe fills with the clan id for outgoing applications,
            // stays empty for incoming ones.
            state.incomingApplications.push_back(
                Application{StringOf(element.Member("id")), element.Member("applicant").StringMember("gameName"), {}});
        }
    }
    return state;
}

State ReadMe(const Json& reply) {
    const Json& user = reply.Member("user");
    const Json& clan = reply.Member("clan");
    State state;
    state.userId = user.StringMember("id");
    state.clanId = clan.StringMember("id");
    state.clanName = clan.StringMember("name");
    state.clanTag = clan.StringMember("tag");
    const std::string ownerId = clan.StringMember("ownerId");
    // A non-empty clan id is required, so two empty ids never mark a player without a clan as
    // owner.
    state.isOwner = !state.clanId.empty() && ownerId == state.userId;
    state.description = clan.StringMember("description");
    state.requirements = clan.StringMember("requirements");
    state.open = clan.Member("open").IsTrue();
    state.autoAccept = clan.Member("autoAccept").IsTrue();
    for (const Json& member : clan.Member("members").items) {
        const std::string id = member.StringMember("id");
        // Each roster entry is flagged as owner by comparing its id with ownerId.
        state.roster.push_back(RosterEntry{id, member.StringMember("gameName"), id == ownerId});
    }
    for (const Json& invite : reply.Member("invites").items) {
        const Json& squad = invite.Member("clan");
        state.invites.push_back(Invite{invite.StringMember("id"), squad.StringMember("name"), squad.StringMember("tag"),
                                       invite.Member("invitedBy").StringMember("username")});
    }
    for (const Json& application : reply.Member("applications").items) {
        state.outgoingApplications.push_back(Application{
            application.StringMember("id"), application.StringMember("name"), application.StringMember("clanId")});
    }
    return state;
}

State ReadDirectory(const Json& reply) {
    State state;
    state.hasMore = reply.Member("hasMore").IsTrue();
    for (const Json& element : reply.Member("clans").items) {
        DirectoryEntry entry{element.StringMember("id"),           element.StringMember("name"),
                             element.StringMember("tag"),          element.StringMember("description"),
                             element.StringMember("requirements"), 0,
                             element.Member("open").IsTrue()};
        const Json& count = element.Member("memberCount");
        // A missing or non-numeric count stays 0. A number is saturated to int32 and clamped: -5
        // gives 0, and 250000 gives 100000.
        if (count.kind == Json::kNumber)
            entry.memberCount = std::clamp(SaturatingInt32(count.number), 0, kMaxMemberCount);
        state.directory.push_back(std::move(entry));
    }
    return state;
}

// The settings are moved into the closure, and each call makes its own transport, so calls share
// no connection.
ClanRunner MakeClanRunner(ServiceSettings settings) {
    return [settings = std::move(settings)](const std::string& token, const Action& action) {
        const std::unique_ptr<web::WebTransport> transport = web::CreateWebTransport();
        return RunAction(*transport, settings, token, action);
    };
}

}  // namespace quarrix::client::clan
