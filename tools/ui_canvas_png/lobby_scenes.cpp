/*
 * Builds the lobby's reference scenes. Each scene function makes a fresh LobbyPages and puts it
 * into one squads or ranked state. It feeds fixture JSON through the same readers the page uses,
 * sets pointer, notice and form fields directly, and draws once at the fixed time kNowMs. For the
 * squads views, Squads does the shared setup and must run before a scene sets its own fields,
 * because it replaces clanState; DrawRanked does the same for the ranked page. LobbyScenes
 * collects the scenes into a static list on its first call and appends the document and menu
 * scenes after them.
 */
#include "tools/ui_canvas_png/lobby_scenes.h"

#include <string>

#include "lobby/bug_report_dialog.h"
#include "lobby/clan_requests.h"
#include "lobby/json.h"
#include "lobby/lobby_pages.h"

namespace quarrix::tools {

namespace ui = client::ui;
namespace clan = client::clan;

namespace {

// Passed as the time to every Draw, so each run draws at the same moment; DrawRanked also stamps
// it as the last ranked poll.
constexpr std::uint64_t kNowMs = 120000;

// The me reply of the squad's owner, Pilot, with five members, open for
// applications.
constexpr const char* kOwnerMe = R"({
  "user": {"id": "u-pilot"},
  "clan": {"id": "5f0a1b2c3d4e5f60718293a4", "name": "Night Owls", "tag": "OWL", "ownerId": "u-pilot",
           "description": "We fly after dark.", "requirements": "Headset, patience.",
           "open": true, "autoAccept": false,
           "members": [{"id": "u-pilot", "gameName": "Pilot"}, {"id": "u-2", "gameName": "Wingman"},
                       {"id": "u-3", "gameName": "Gunner_7"}, {"id": "u-4", "gameName": "Skylark"},
                       {"id": "u-5", "gameName": "Marsh Hawk"}]},
  "invites": [], "applications": []})";

// One directory page with hasMore set, merged into every loaded squads view by Squads. It mixes
// open and closed squads and has one name much longer than the rest; d2, with its long
// multi-paragraph description and its requirements, is the entry the directory scenes select.
constexpr const char* kDirectory = R"({"hasMore": true, "clans": [
  {"id": "d0", "name": "Night Owls", "tag": "OWL", "memberCount": 5, "open": true},
  {"id": "d1", "name": "Iron Comets of the Far Northern Ridge", "tag": "ICE", "memberCount": 31, "open": false},
  {"id": "d2", "name": "Zebras", "tag": "ZEB", "memberCount": 12, "open": true,
   "description": "We race across the plains and hold the uplinks at dawn. New pilots are welcome: we train every Sunday evening, fly in pairs and share what we learn. Bring a sense of humour and do not leave your wingman behind.\n\nOur season goals: hold the northern uplink for a full match, win the squad ladder, and teach three recruits to fly the bomber.\n\nTraining nights: Sunday and Wednesday from eight, server time. We meet on the duel server first, warm up with two rounds of tank against tank, then move to the production servers as one group. Scouts report every enemy base they find.",
   "requirements": "A working microphone. At least ten matches played. Respect for every pilot, friend or foe."},
  {"id": "d3", "name": "Red Shift", "tag": "RS", "memberCount": 3, "open": true},
  {"id": "d4", "name": "Hover Heads", "tag": "HH", "memberCount": 8, "open": false},
  {"id": "d5", "name": "Dune Walkers", "tag": "DW", "memberCount": 2, "open": true},
  {"id": "d6", "name": "Quiet Storm", "tag": "QS", "memberCount": 19, "open": true}]})";

// The squads page of a view, with the state of `me` (nullptr: nothing loaded
// yet) and the first directory page loaded.
void Squads(ui::LobbyPages& pages, const char* me, std::int32_t view, bool token = true) {
    // Only NoToken passes token = false and so draws without an access token.
    if (token) pages.SetAccessToken("scene-token");
    pages.page = ui::kSquadsPage;
    pages.squadView = view;
    // With nullptr, clanLoaded stays false and the page keeps its not-yet-loaded state, as Loading
    // and NoToken need.
    if (me != nullptr) {
        // The whole clanState is replaced by what ReadMe makes of the reply. Any clanState edit a
        // scene makes must therefore come after this call.
        pages.clanState = clan::ReadMe(clan::Json::Parse(me));
        // The directory is read into a separate State, and only its list and hasMore are copied
        // over, so the fields just read from the me reply stay.
        const clan::State directory = clan::ReadDirectory(clan::Json::Parse(kDirectory));
        pages.clanState.directory = directory.directory;
        pages.clanState.hasMore = directory.hasMore;
        pages.clanLoaded = true;
    }
}

// Every squads scene ends here: no second argument, and the fixed time.
void DrawSquads(ui::Canvas& canvas, ui::LobbyPages& pages) {
    pages.Draw(canvas, nullptr, kNowMs);
}

// The owner's view, with a success notice and the pointer parked at (540, 50).
void Headquarters(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    Squads(pages, kOwnerMe, ui::kSquadHeadquarters);
    pages.squadNotice = "Squad information updated.";
    pages.pointerX = 540;
    pages.pointerY = 50;  // over Refresh
    DrawSquads(canvas, pages);
}

void Invitations(ui::Canvas& canvas, ui::UiResources& resources) {
    // Builds a me reply by hand with ten invites, i0 to i9. For example, i = 1 appends {"id":
    // "i1", "clan": {"name": "Red Shift", "tag": "T1"}, "invitedBy": {"username": "recruiter_1"}}.
    std::string me = R"({"user": {"id": "u-new"}, "invites": [)";
    const char* squads[] = {"Zebras",      "Red Shift",  "Hover Heads", "Dune Walkers", "Quiet Storm",
                            "Iron Comets", "Night Owls", "Sand Vipers", "Blue Moon",    "Old Guard"};
    for (int i = 0; i < 10; ++i) {
        // A comma goes before every entry but the first, so the array stays valid JSON.
        if (i > 0) me += ",";
        me += R"({"id": "i)" + std::to_string(i) + R"(", "clan": {"name": ")" + squads[i] + R"(", "tag": "T)" +
              std::to_string(i) + R"("}, "invitedBy": {"username": "recruiter_)" + std::to_string(i) + R"("}})";
    }
    me += "]}";
    ui::LobbyPages pages(resources, {}, {});
    Squads(pages, me.c_str(), ui::kSquadInvitations);
    // An offset of 7 against ten invites draws the list near its end.
    pages.listOffset = 7;
    pages.pointerX = 500;
    pages.pointerY = 125;  // over the second row's Accept
    DrawSquads(canvas, pages);
}

void CreateForm(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    // A reply with a user and no clan, so the create form belongs to someone with no squad.
    Squads(pages, R"({"user": {"id": "u-new"}})", ui::kSquadCreate);
    // The name is exactly 32 characters, the top of the 3-32 range in the notice, and the tag "OW"
    // is 2 characters. The error notice below is set directly and does not come from these values.
    pages.formFields[0] = "Night Owls of the Northern Ridge";
    pages.formFields[1] = "OW";
    pages.activeField = 0;
    pages.squadNotice = "Enter a squad name (3-32) and tag (1-3 letters or numbers).";
    // Shows the notice in its error style.
    pages.squadNoticeIsError = true;
    DrawSquads(canvas, pages);
}

void Members(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    // The owner's reply, so the five members are listed with the owner's controls.
    Squads(pages, kOwnerMe, ui::kSquadMembers);
    pages.pointerX = 560;
    pages.pointerY = 90;  // over the first Remove
    DrawSquads(canvas, pages);
}

void DirectoryList(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    Squads(pages, R"({"user": {"id": "u-new"}})", ui::kSquadDirectory);
    // Selects d2 by its id from the directory fixture; the detail stays closed, so only the list
    // row is marked.
    pages.selectedSquadId = "d2";
    DrawSquads(canvas, pages);
}

void DirectoryDetail(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    Squads(pages, R"({"user": {"id": "u-new"}})", ui::kSquadDirectory);
    pages.selectedSquadId = "d2";
    pages.detailOpen = true;
    // Scrolls d2's opened detail, whose description is long enough to need it.
    pages.detailScroll = 3;
    DrawSquads(canvas, pages);
}

void Settings(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    Squads(pages, kOwnerMe, ui::kSquadSettings);
    // Seeded from the state Squads just read from kOwnerMe, so these lines must follow it. Field 1
    // holds the requirements and is the active one.
    pages.formFields[0] = pages.clanState.description;
    pages.formFields[1] = pages.clanState.requirements;
    pages.settingsOpen = true;
    pages.activeField = 1;
    DrawSquads(canvas, pages);
}

void Applications(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    Squads(pages, kOwnerMe, ui::kSquadApplications);
    // Written straight into clanState after Squads, because kOwnerMe's applications list is empty
    // and Squads would overwrite any earlier edit.
    pages.clanState.incomingApplications = {{"a1", "Rookie", ""}, {"a2", "Comet Tail", ""}, {"a3", "xX_Ace_Xx", ""}};
    pages.squadNotice = "Applicant accepted.";
    DrawSquads(canvas, pages);
}

void Loading(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    // A token but no reply: the loading state of headquarters.
    Squads(pages, nullptr, ui::kSquadHeadquarters);
    pages.squadNotice = "Contacting clan service...";
    DrawSquads(canvas, pages);
}

void NoToken(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::LobbyPages pages(resources, {}, {});
    // Neither a token nor a reply, on the invitations view.
    Squads(pages, nullptr, ui::kSquadInvitations, false);
    pages.squadNotice = "Launch from Quarrix3 to manage your squad.";
    pages.squadNoticeIsError = true;
    DrawSquads(canvas, pages);
}

// The ranked page with a status reply (nullptr: none yet).
void DrawRanked(ui::Canvas& canvas, ui::UiResources& resources, const char* status, bool token, std::string notice = {},
                std::int32_t vehicle = 0) {
    ui::LobbyPages pages(resources, {}, {});
    if (token) pages.SetAccessToken("scene-token");
    pages.page = ui::kRankedPage;
    pages.rankedPollTime = kNowMs;  // just asked: no query starts while drawing
    pages.rankedVehicle = vehicle;
    pages.rankedNotice = std::move(notice);
    // The ranked status is kept as the parsed JSON, not read into a State as the squads reply is.
    if (status != nullptr) {
        pages.rankedStatus = clan::Json::Parse(status);
        pages.rankedLoaded = true;
    }
    pages.Draw(canvas, nullptr, kNowMs);
}

void RankedNoToken(ui::Canvas& canvas, ui::UiResources& resources) {
    // No status reply, so rankedLoaded stays false and only the notice carries the message.
    DrawRanked(canvas, resources, nullptr, false, "Launch from Quarrix3 to use Ranked.");
}

void RankedQueuedClosed(ui::Canvas& canvas, ui::UiResources& resources) {
    // Queued while the queue is closed, with a fractional rating of 1499.9 and vehicle index 1.
    DrawRanked(canvas, resources,
               R"({"queueOpen": false, "party": {"queued": true}, "rating": {"rating": 1499.9, "wins": 12,
                   "losses": 9}, "schedule": "Ranked opens daily 18:00-23:00 UTC."})",
               true, "", 1);
}

void RankedReadyCheck(ui::Canvas& canvas, ui::UiResources& resources) {
    // A ready check with one acceptance.
    DrawRanked(canvas, resources,
               R"({"queueOpen": true, "party": {"queued": true}, "ready": {"accepted": 1},
                   "rating": {"rating": 1512, "wins": 13, "losses": 9}})",
               true);
}

void RankedMatch(ui::Canvas& canvas, ui::UiResources& resources) {
    // A match being played in round 2, with one completed match in the history.
    DrawRanked(canvas, resources,
               R"({"queueOpen": true, "match": {"id": "m7", "status": "playing", "round": 2, "spawnOpen": true},
                   "rating": {"rating": 1512, "wins": 13, "losses": 9},
                   "history": [{"id": "m6", "status": "completed", "won": true, "winner": 1, "rounds": [1, 1]}]})",
               true);
}

void RankedVoidHistory(ui::Canvas& canvas, ui::UiResources& resources) {
    // A negative rating, a rating with no wins field, and a void match that is marked won.
    DrawRanked(canvas, resources,
               R"({"queueOpen": true, "rating": {"rating": -3.5, "losses": 1},
                   "history": [{"id": "m6", "status": "void", "won": true}],
                   "schedule": "Season 2 ends in 5 days."})",
               true);
}

void RankedLongNotice(ui::Canvas& canvas, ui::UiResources& resources) {
    // Makes exactly 100 characters. The 25-character prefix gains ten digits per pass until it
    // reaches at least 100 (25 + 8 × 10 = 105), and is then cut back to 100.
    std::string notice = "Ranked service response: ";
    while (notice.size() < 100) notice += "0123456789";
    notice.resize(100);
    DrawRanked(canvas, resources,
               R"({"queueOpen": true, "rating": {"rating": 1500, "wins": 0, "losses": 0},
                   "schedule": "This schedule text is hidden by the notice."})",
               true, notice);
}

// The bug report dialog over the title screen: the category list unfolded on
// its third row, an 800-byte description (its last 11 of 13 lines shown, the
// caret after the last) and a status message.
void BugReportDialogScene(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    // Draws the title picture opaque as the backdrop the dialog sits on.
    canvas.DrawBitmap(resources.GetBitmap("title_screen"), 0, 0, 0, 1.0f, ui::kBitmapOpaque);
    ui::BugReportDialog dialog;
    dialog.Open();
    dialog.server = "game.example:2627";
    dialog.map = "melee";
    dialog.clientVersion = "1.0.235";
    dialog.replay = "player #7, 1234s into session";
    std::string description;
    while (description.size() < 800) description += "The hover tank sank into the river bank near C4 and bounced. ";
    description.resize(800);
    dialog.description = description;
    dialog.message = "Could not capture screen. Trying again...";
    dialog.listOpen = true;
    // Zero-based, so 2 is the third row of the unfolded list, while the chosen category stays 1.
    dialog.highlighted = 2;
    dialog.category = 1;
    // Drawn at the fixed time 1000.
    dialog.Draw(canvas, resources, 1000);
}

}  // namespace

const std::vector<ReferenceScene>& LobbyScenes() {
    // Built once, by a lambda initialising a function-local static; every later call returns the
    // same vector.
    static const std::vector<ReferenceScene> scenes = [] {
        std::vector<ReferenceScene> all{
            {"squads-headquarters", Headquarters},
            {"squads-invitations", Invitations},
            {"squads-create", CreateForm},
            {"squads-members", Members},
            {"squads-directory", DirectoryList},
            {"squads-detail", DirectoryDetail},
            {"squads-settings", Settings},
            {"squads-applications", Applications},
            {"squads-loading", Loading},
            {"squads-no-token", NoToken},
            {"ranked-no-token", RankedNoToken},
            {"ranked-queued-closed", RankedQueuedClosed},
            {"ranked-ready-check", RankedReadyCheck},
            {"ranked-match", RankedMatch},
            {"ranked-void-history", RankedVoidHistory},
            {"ranked-long-notice", RankedLongNotice},
            {"bug-report-dialog", BugReportDialogScene},
        };
        // The document and menu scenes come after the squads, ranked and bug-report entries, so
        // the order of the list is fixed.
        AppendLobbyDocumentScenes(all);
        AppendLobbyMenuScenes(all);
        return all;
    }();
    return scenes;
}

}  // namespace quarrix::tools
