#pragma once
// The five full-screen lobby pages that the lobby menu shows on the 640 x 480
// interface canvas while its screen is 10 to 14: squads (page 0), your
// statistics (1), team statistics (2), units briefing (3) and ranked (4).
//
// The pages never wait for the web services. A page describes a squad or
// ranked request, StartClan or StartRanked runs it on a worker thread through
// the runner the page set was built with, and the game thread collects the
// result with PollSquadRequest or PollRanked when it is ready. Each task owns
// copies of its runner, token and arguments and zeroes its token copy when it
// ends, so nothing of the page set is touched off the game thread; a page set
// that is reset or destroyed while a task runs simply collects or drops its
// result later.
//
// The state is a plain record: the lobby menu reads the ranked vehicle and
// tests read and arrange the rest. Game thread only.
//
// Other callers name OpenPage "Open".

#include <array>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_text.h"
#include "lobby/briefing_document.h"
#include "lobby/clan_requests.h"
#include "lobby/json.h"
#include "lobby/ranked_service.h"
#include "lobby/stats_document.h"
#include "ui/rect.h"
#include "ui/scroll_bar.h"
#include "ui/ui_input.h"

namespace quarrix::server::protocol {
struct Packet;
}  // namespace quarrix::server::protocol

namespace quarrix::client {
class GameSession;
}  // namespace quarrix::client

namespace quarrix::client::ui {

class Canvas;
class UiResources;

// A statistics document the lobby menu sends to the game server for a name.
struct StatsRequest {
    std::string name;
    bool current = true;  // the "Current" document, else "Overall"
    friend bool operator==(const StatsRequest&, const StatsRequest&) = default;
};

// Where the units page drew a link, for a click to follow it (inclusive).
struct BriefingLink {
    Rect area;
    std::string target;
};

// A statistics request unanswered this long is given up (ms).
inline constexpr std::uint64_t kStatsTimeoutMs = 10000;
// The units page's document text: its columns and its lines shown at once.
inline constexpr std::size_t kBriefingColumns = 89;
inline constexpr std::uint32_t kBriefingVisibleLines = 11;

// The units page's scroll bar as it starts and as each loaded document resets it.
ScrollBar InitialBriefingScroll();

enum LobbyPage : std::int32_t {
    kSquadsPage = 0,
    kYourStatisticsPage = 1,
    kTeamStatisticsPage = 2,
    kUnitsBriefingPage = 3,
    kRankedPage = 4,
};

// The squads page's views (squadView).
enum SquadView : std::int32_t {
    kSquadHeadquarters = -1,
    kSquadInvitations = 0,
    kSquadCreate = 1,
    kSquadInvite = 2,
    kSquadMembers = 3,
    kSquadLeave = 4,
    kSquadDisband = 5,
    kSquadDirectory = 6,
    kSquadSettings = 7,
    kSquadApplications = 8,
};

// The ranked page re-reads the ranked status this often while it is shown or
// while the player is queued, in a ready check or in a match.
inline constexpr std::uint64_t kRankedPollIntervalMs = 5000;

class LobbyPages {
public:
    // Takes both runners over (the caller's are left empty).
    LobbyPages(UiResources& resources, clan::ClanRunner clanRunner, clan::RankedRunner rankedRunner);
    LobbyPages(const LobbyPages&) = delete;
    LobbyPages& operator=(const LobbyPages&) = delete;

    // --- the frame ---

    // Draws the current page on the 640 x 480 canvas; session may be null.
    void Draw(Canvas& canvas, const GameSession* session, std::uint64_t nowMs);
    // The units page's frame (topic, previous and next buttons) alone, for an
    // overlay over pictures drawn under it.
    void DrawUnitsBriefing(Canvas& canvas);
    // Clicks, keys, wheel steps and typed text of the current page; true when
    // the event was consumed.
    bool HandleInput(const UiInput& event, std::uint64_t nowMs);
    // The squads page has a form field that takes typing.
    bool HasTextInput() const;
    // The statistics request the lobby menu has not taken yet, once.
    std::optional<StatsRequest> TakeStatsRequest();
    // On connecting to a server: drops the documents, selections, states and
    // texts; keeps the page, pointer, focus, token, briefing and the requests
    // in flight (collected later).
    void Reset();
    // The shared page button: hovered while the pointer is on it (edges
    // included), sunken and lit when selected, its caption centred.
    void DrawButton(Canvas& canvas, const Rect& rect, std::string_view caption, bool selected);

    // --- statistics documents ---

    // Every decoded server packet: a new world drops the Current documents
    // and the request in flight; a statistics document is stored under its
    // name and kind (an invalid one only says so in the status line).
    void ApplyServerMessage(const server::protocol::Packet& packet, std::uint64_t nowMs);
    // Queues a request for (statsName, statsCurrent) for the lobby menu to take.
    void RequestStats(std::uint64_t nowMs);

    // --- briefing documents ---

    // Loads topic 0..3's document (other indices do nothing); a document that
    // fails to load changes nothing and its failure passes on.
    void ShowBriefingTopic(std::int32_t index);
    // Makes the document at path (relative to the docs folder) the current
    // briefing; a failure leaves the previous one and passes on.
    void LoadDocument(std::string_view path);

    // --- requests in flight ---

    // Starts a squad request, or writes why not: one is in flight ("Please
    // wait for the current clan request.", the action dropped) or there is no
    // sign-in token.
    void StartClan(clan::Action action);
    // Starts a ranked request unless one is in flight (then it is dropped
    // without a word); without a token it writes why not.
    void StartRanked(const std::string& method, const std::string& path, const std::string& body);
    // Applies a finished squad request and writes its completion text or its
    // failure; does nothing while none has finished.
    void PollSquadRequest();
    // Collects a finished ranked request (a finished change is followed at
    // once by a status query) and, when forced or while the player is active,
    // starts a status query once 5000 ms have passed since the last result.
    void PollRanked(std::uint64_t nowMs, bool force);
    // Makes a page current and starts what it needs: the ranked status, the
    // squad state, the statistics document of `name` or the first briefing.
    void OpenPage(std::int32_t page, const std::string& name, std::uint64_t nowMs);

    bool SquadRequestInFlight() const { return clanRequest.valid(); }
    bool RankedRequestInFlight() const { return rankedRequest.valid(); }

    // Stores the launcher sign-in token (empty when none was handed over); the
    // caller's text and the replaced token are wiped.
    void SetAccessToken(std::string token);

    // --- the state ---

    UiResources& resources;
    clan::ClanRunner clanRunner;
    clan::RankedRunner rankedRunner;
    std::int32_t page = kRankedPage;
    std::int32_t pointerX = -1;  // the last pointer position on the canvas
    std::int32_t pointerY = -1;
    bool focused = true;

    // Squads.
    std::int32_t squadView = kSquadHeadquarters;
    std::int32_t activeField = -1;    // the form field that takes typing; -1 none
    std::uint64_t listOffset = 0;     // the first entry shown in a list view
    std::uint32_t directoryPage = 1;  // loaded directory pages = the next page to ask for
    std::string selectedSquadId;
    bool detailOpen = false;
    std::uint64_t detailScroll = 0;  // first detail line shown, 0..500
    bool settingsOpen = false;
    bool settingsAutoAccept = false;
    std::array<std::string, 4> formFields;
    std::string squadNotice;
    bool squadNoticeIsError = false;
    SecretText accessToken;
    clan::State clanState;
    std::future<clan::State> clanRequest;
    // Of the action in flight, for its completion text.
    std::int32_t requestKind = 0;
    std::string requestArgument;
    bool requestAccept = false;
    bool clanLoaded = false;
    bool confirmPending = false;  // leave or disband waits for a second click

    // Ranked.
    clan::Json rankedStatus;
    std::future<clan::Json> rankedRequest;
    std::string rankedNotice;
    std::uint64_t rankedPollTime = 0;  // ms: the last status result or failure, or the page's opening
    bool rankedLoaded = false;
    bool rankedChangePending = false;  // the request in flight is not a "GET"
    std::int32_t rankedVehicle = 0;    // 0 tank, 1 scout

    // Statistics documents.
    bool statsCurrent = true;  // Current (true) or Overall
    std::string statsName;
    std::string statsStatus;
    std::uint64_t statsRequestTime = 0;  // ms the outstanding request was sent; 0 none
    std::uint64_t statsStatusTime = 0;   // ms the status was set: its typing starts
    std::optional<StatsRequest> pendingStatsRequest;
    std::map<StatsDocumentKey, StatsDocument> statsDocuments;

    // Units briefing.
    std::int32_t briefingTopic = 0;
    BriefingDocument briefing;
    ScrollBar briefingScroll = InitialBriefingScroll();
    std::vector<BriefingLink> briefingLinks;  // of the last frame drawn

private:
    // The pages.
    void DrawSquadsPage(Canvas& canvas);
    void DrawRankedPage(Canvas& canvas, std::uint64_t nowMs);
    void DrawStatsPage(Canvas& canvas, std::uint64_t nowMs);
    void DrawTeamStatsPage(Canvas& canvas, const GameSession* session);
    void DrawBriefingPage(Canvas& canvas);
    void DrawBriefingFrame(Canvas& canvas);
    void DrawFormLabel(Canvas& canvas, std::int32_t y, std::string_view text);
    void DrawFormField(Canvas& canvas, std::int32_t index, std::int32_t y, std::string_view label);
    void DrawSquadsView(Canvas& canvas);
    void DrawDirectory(Canvas& canvas);
    // The squads page's list counts and page sizes.
    std::size_t SquadListCount(std::int32_t view) const;

    // Input.
    bool HandleSquadsWheel(const UiInput& event);
    void TypeIntoField(std::string_view text);
    bool HandleKeyPress(UiKey key);
    bool HandleRankedClick();
    bool HandleStatsClick(std::uint64_t nowMs);
    bool HandleBriefingClick();
    bool HandleSquadsClick();
    bool HandleSquadsViewClick();
    // A list pager of page size 7: Prev and Next; true when hit.
    bool HandleSevenPager(std::size_t count);
    void RequestNextDirectoryPage();
};

// The bodies of the request tasks: the runner on the task's own copies. The
// token copy is zeroed (its length) when the runner returns and when it
// throws; the failure then passes on unchanged.
clan::State RunSquadTask(const clan::ClanRunner& runner, std::string& token, const clan::Action& action);
clan::Json RunRankedTask(const clan::RankedRunner& runner, std::string& token, const std::string& method,
                         const std::string& path, const std::string& body);

}  // namespace quarrix::client::ui
