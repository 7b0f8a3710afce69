#pragma once
// The squad service ("clans" in the service's words): what the player asked
// for as an Action, the request it becomes, and RunAction, which sends it and
// then reloads everything the squads page shows into one State.
//
// RunAction is the squad runner that the lobby pages hold as a function object
// (some callers call it RunClanAction). It blocks: it runs on the worker
// thread of one squad request, never on the game thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/json.h"
#include "lobby/service_client.h"

namespace quarrix::client::clan {

// The operations of the squad service, by Action::kind.
enum ActionKind : std::int32_t {
    kRefresh = 0,
    kCreateSquad = 1,
    kInvitePlayer = 2,
    kAnswerInvitation = 3,
    kRemoveMember = 4,
    kLeaveSquad = 5,
    kDisbandSquad = 6,
    kDirectoryPage = 7,
    kApplyToSquad = 8,
    kSaveListing = 9,
    kAnswerApplication = 10,
};

// One request of the player. A blank Action is a refresh.
struct Action {
    std::int32_t kind = kRefresh;
    std::string id;            // the squad id; the invitation id for kind 3
    std::string argument;      // 1: the squad's name; 2: the username; 4: the member id; 10: the application id
    std::string tag;           // 1: the new squad's tag
    std::string description;   // 9
    std::string requirements;  // 9
    bool accept = false;       // 3 and 10
    bool open = false;         // 9: the squad takes applications
    bool autoAccept = false;   // 9: applications are accepted without the owner
    std::uint32_t page = 0;    // 7: counted from 0
};

struct Request {
    std::string method = "POST";  // "GET", "POST", "DELETE" or "PATCH"
    std::string path;
    std::string body;  // compact JSON, or empty for no body
};

struct RosterEntry {
    std::string id;
    std::string gameName;
    bool owner = false;
};

struct Invite {
    std::string id;
    std::string clanName;
    std::string clanTag;
    std::string invitedBy;
};

struct DirectoryEntry {
    std::string id;
    std::string name;
    std::string tag;
    std::string description;
    std::string requirements;
    std::int32_t memberCount = 0;  // 0..100000
    bool open = false;
};

// Incoming (to the player's squad): name is the applicant's game name and
// clanId is empty. Outgoing (the player's own): clanId is the squad applied to.
struct Application {
    std::string id;
    std::string name;
    std::string clanId;
};

// Everything the squads page shows.
struct State {
    std::string userId;
    std::string clanId;  // empty: the player has no squad
    std::string clanName;
    std::string clanTag;
    std::string description;
    std::string requirements;
    std::vector<RosterEntry> roster;
    std::vector<Invite> invites;
    std::vector<DirectoryEntry> directory;
    std::vector<Application> incomingApplications;  // the owner's only
    std::vector<Application> outgoingApplications;
    bool isOwner = false;
    bool open = false;
    bool autoAccept = false;
    bool hasMore = false;              // the directory has further pages
    bool applicationAccepted = false;  // the reply to an application (kind 8)
};

// The squad runner's shape: (sign-in token, action) -> the new State.
using ClanRunner = std::function<State(const std::string& token, const Action& action)>;

// True for exactly 24 hexadecimal digits (either case).
bool IsServiceId(std::string_view text);

// The request of an action. Ids go into the path after IsServiceId; a bad one
// throws std::runtime_error "Invalid clan ID", "Invalid invitation ID",
// "Invalid clan member ID", "Invalid squad ID" or "Invalid application ID".
// Player texts go into the body through QuoteJson. A kind outside 0..10
// throws std::invalid_argument "Invalid clan action".
Request BuildRequest(const Action& action);

// A directory page: that page's request alone, the State holding only
// `directory` and `hasMore`. Any other kind: the action (but not for a
// refresh), then the player's squad, directory page 0 and, for an owner, the
// squad's applications, strictly in that order. The first failure ends the
// call and passes on unchanged: nothing of a partly loaded State comes back.
State RunAction(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                const Action& action);

// The State of a reply of "/api/v1/clans/me"; missing or mistyped members give
// empty texts, false and empty lists.
State ReadMe(const Json& reply);
// A State with only `directory` and `hasMore` filled from a directory reply.
State ReadDirectory(const Json& reply);

// RunAction over the system's transport with these settings.
ClanRunner MakeClanRunner(ServiceSettings settings);

}  // namespace quarrix::client::clan
