// The lobby pages' web requests in flight: the two starters, the task bodies,
// the two collectors with the ranked status polling, and OpenPage.
#include <exception>
#include <utility>

#include "base/secure_wipe.h"
#include "base/detached_task.h"
#include "lobby/lobby_pages.h"

namespace quarrix::client::ui {
namespace {

// Zeroes a task's token copy when the task body ends, by return or by throw.
class TokenWipe {
public:
    // Holds only a reference, so the token string must outlive the guard. It is declared before
    // the runner call so that its destructor runs after the runner returns or throws.
    explicit TokenWipe(std::string& token) : token_(token) {}
    TokenWipe(const TokenWipe&) = delete;
    TokenWipe& operator=(const TokenWipe&) = delete;
    // Zeroes the bytes in place; the string keeps its length.
    ~TokenWipe() { SecureWipe(token_.data(), token_.size()); }

private:
    std::string& token_;
};

// The player is queued, in a ready check or in a match.
bool RankedActive(const clan::Json& status) {
    // The status is treated as active when any one of three things holds: party.queued is true,
    // ready is an object, or match is an object. For example, a status whose match member is an
    // object keeps polling even when the page is not forced.
    return status.Member("party").Member("queued").IsTrue() || status.Member("ready").kind == clan::Json::kObject ||
           status.Member("match").kind == clan::Json::kObject;
}

// accept only matters when answering an invitation or an application. accepted, taken from the new
// state, only matters for an application to a squad.
std::string SquadCompletionText(std::int32_t kind, const std::string& argument, bool accept, bool accepted) {
    switch (kind) {
        case clan::kRefresh:
            return "Squad information updated.";
        case clan::kCreateSquad:
            return "Squad created. Invite a player by account username.";
        case clan::kInvitePlayer:
            return "Invitation sent to " + argument + ".";
        case clan::kAnswerInvitation:
            return accept ? "Invitation accepted." : "Invitation declined.";
        case clan::kRemoveMember:
            return "Member removed.";
        case clan::kLeaveSquad:
            return "You left the squad.";
        case clan::kDisbandSquad:
            return "Squad disbanded.";
        case clan::kApplyToSquad:
            return accepted ? "You joined the squad." : "Application sent to the squad owner.";
        case clan::kSaveListing:
            return "Squad listing saved.";
        case clan::kAnswerApplication:
            return accept ? "Applicant accepted." : "Application declined.";
        default:
            return {};  // a directory page clears the line
    }
}

}  // namespace

clan::State RunSquadTask(const clan::ClanRunner& runner, std::string& token, const clan::Action& action) {
    const TokenWipe wipe(token);
    return runner(token, action);
}

clan::Json RunRankedTask(const clan::RankedRunner& runner, std::string& token, const std::string& method,
                         const std::string& path, const std::string& body) {
    const TokenWipe wipe(token);
    return runner(token, method, path, body);
}

// The in-flight check comes first and does not touch squadNoticeIsError, so the wait text keeps
// whatever error colouring the last notice had.
void LobbyPages::StartClan(clan::Action action) {
    if (SquadRequestInFlight()) {
        squadNotice = "Please wait for the current clan request.";
        return;
    }
    if (accessToken.Empty()) {
        squadNotice = "Launch from Quarrix3 to manage your squad.";
        squadNoticeIsError = true;
        return;
    }
    // The kind, argument and accept values are copied out before the action is moved into the
    // task, because the moved-from argument can no longer be relied on.
    const std::int32_t kind = action.kind;
    std::string argument = action.argument;
    const bool accept = action.accept;
    clanRequest =
        StartDetachedTask([runner = clanRunner, token = std::string(accessToken.Text()),
                           action = std::move(action)]() mutable { return RunSquadTask(runner, token, action); });
    squadNotice = "Contacting clan service...";
    squadNoticeIsError = false;
    // These are set only once the task exists, so they always describe the request now in flight.
    requestKind = kind;
    requestArgument = std::move(argument);
    requestAccept = accept;
}

void LobbyPages::StartRanked(const std::string& method, const std::string& path, const std::string& body) {
    // A request dropped here is not queued. The next PollRanked that finds no request in flight
    // and the interval passed starts a status query again.
    if (RankedRequestInFlight()) return;
    if (accessToken.Empty()) {
        rankedNotice = "Launch from Quarrix3 to use Ranked.";
        return;
    }
    rankedRequest = StartDetachedTask([runner = rankedRunner, token = std::string(accessToken.Text()), method, path,
                                       body]() mutable { return RunRankedTask(runner, token, method, path, body); });
    // PollRanked reads this to decide whether to keep the reply as the status or to follow it with
    // a status query.
    rankedChangePending = method != "GET";
}

void LobbyPages::PollSquadRequest() {
    if (!IsReady(clanRequest)) return;
    clan::State state;
    try {
        // get() rethrows the task's exception. On failure the state, view, directory page and
        // clanLoaded all stay as they were.
        state = clanRequest.get();  // leaves the future empty
    } catch (const std::exception& error) {
        squadNotice = error.what();
        squadNoticeIsError = true;
        return;
    }
    if (requestKind == clan::kDirectoryPage) {
        // Directory results are appended, so with directoryPage at 2, a reply adds its entries and
        // directoryPage becomes 3.
        for (clan::DirectoryEntry& entry : state.directory) clanState.directory.push_back(std::move(entry));
        clanState.hasMore = state.hasMore;
        ++directoryPage;
    } else {
        clanState = std::move(state);
        directoryPage = 1;  // page 0 came with the reload
    }
    clanLoaded = true;
    squadNoticeIsError = false;
    squadNotice = SquadCompletionText(requestKind, requestArgument, requestAccept, clanState.applicationAccepted);
    // The view moves only after success. Creating a squad goes on to inviting, accepting an
    // invitation or leaving or disbanding returns to headquarters, and a declined invitation stays
    // in its view.
    switch (requestKind) {
        case clan::kCreateSquad:
            squadView = kSquadInvite;
            break;
        case clan::kAnswerInvitation:
            if (requestAccept) squadView = kSquadHeadquarters;
            break;
        case clan::kLeaveSquad:
        case clan::kDisbandSquad:
            squadView = kSquadHeadquarters;
            break;
        default:
            break;
    }
}

void LobbyPages::PollRanked(std::uint64_t nowMs, bool force) {
    if (IsReady(rankedRequest)) {
        try {
            clan::Json reply = rankedRequest.get();
            // get() has already emptied the future, so the StartRanked below is not refused as in
            // flight.
            if (rankedChangePending) {
                // The reply of a change is not kept: the status query after it tells.
                rankedNotice = "Ranked request completed.";
                rankedChangePending = false;
                StartRanked("GET", std::string(clan::kRankedStatusPath), "");
            } else {
                rankedStatus = std::move(reply);
                rankedLoaded = true;
                // The poll time moves only on a status result or a failure, never on a change's
                // reply.
                rankedPollTime = nowMs;
                rankedNotice.clear();
            }
        } catch (const std::exception& error) {
            rankedNotice = error.what();
            rankedChangePending = false;
            // A failure also restarts the interval, so the next status query waits another 5000
            // ms.
            rankedPollTime = nowMs;
        }
    }
    // For example, with the last result at 10000, a poll at 14999 starts nothing, and one at 15000
    // starts a query.
    if ((force || RankedActive(rankedStatus)) && !RankedRequestInFlight() &&
        nowMs >= rankedPollTime + kRankedPollIntervalMs) {
        StartRanked("GET", std::string(clan::kRankedStatusPath), "");
    }
}

void LobbyPages::OpenPage(std::int32_t newPage, const std::string& name, std::uint64_t nowMs) {
    page = newPage;
    activeField = -1;
    switch (newPage) {
        case kRankedPage:
            // Setting the time before StartRanked means later polls wait 5000 ms from the opening.
            // If a ranked request is already in flight, this query is dropped.
            rankedPollTime = nowMs;
            StartRanked("GET", std::string(clan::kRankedStatusPath), "");
            break;
        case kSquadsPage:
            confirmPending = false;
            // If a squad request is already in flight, this reload is refused and the notice asks
            // the player to wait.
            StartClan(clan::Action{});
            break;
        case kYourStatisticsPage:
            statsName = name;
            statsCurrent = true;
            RequestStats(nowMs);
            break;
        case kUnitsBriefingPage:
            // The first topic loads only while no briefing is loaded, so reopening the page keeps
            // the document last shown.
            if (briefing.path.empty()) ShowBriefingTopic(0);
            break;
        default:
            break;
    }
}

}  // namespace quarrix::client::ui
