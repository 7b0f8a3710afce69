// The page set: construction, the page dispatch, the shared button, the small
// queries and hand-overs, and the reset on connect.
#include "lobby/lobby_pages.h"

#include <utility>

#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

// Builds the scroll bar used both as the member's starting value and, per the header, on each
// loaded briefing document, so any change here affects both. The colour and ramp numbers are
// passed through to the ScrollBar as they stand.
ScrollBar InitialBriefingScroll() {
    ScrollBar scroll;
    scroll.rect = {591, 288, 599, 400};
    scroll.frame_ramp = 1;
    scroll.track_color = 17;
    scroll.track_hover_color = 15;
    scroll.thumb_color = 10;
    scroll.thumb_hover_color = 4;
    return scroll;
}

// The resources are held by reference, so the UiResources object must outlive the page set. The
// runners are moved in, and each request task later takes its own copy of them.
LobbyPages::LobbyPages(UiResources& resources, clan::ClanRunner clanRunner, clan::RankedRunner rankedRunner)
    : resources(resources), clanRunner(std::move(clanRunner)), rankedRunner(std::move(rankedRunner)) {}

// Each request task copies the token's text when it starts, so a new token only affects requests
// started after this call.
void LobbyPages::SetAccessToken(std::string token) {
    accessToken = SecretText(std::move(token));
}

// Any page value outside 0..4 draws nothing. Only the team statistics page receives the session,
// and only the statistics and ranked pages receive the time.
void LobbyPages::Draw(Canvas& canvas, const GameSession* session, std::uint64_t nowMs) {
    switch (page) {
        case kSquadsPage:
            DrawSquadsPage(canvas);
            break;
        case kYourStatisticsPage:
            DrawStatsPage(canvas, nowMs);
            break;
        case kTeamStatisticsPage:
            DrawTeamStatsPage(canvas, session);
            break;
        case kUnitsBriefingPage:
            DrawBriefingPage(canvas);
            break;
        case kRankedPage:
            DrawRankedPage(canvas, nowMs);
            break;
        default:
            break;
    }
}

// Typing is taken only in the create, invite and settings views, and only while a field is chosen.
// For example, the create view with activeField 0 gives true, while the headquarters view gives
// false even if activeField is still 2.
bool LobbyPages::HasTextInput() const {
    return page == kSquadsPage &&
           (squadView == kSquadCreate || squadView == kSquadInvite || squadView == kSquadSettings) && activeField >= 0;
}

std::optional<StatsRequest> LobbyPages::TakeStatsRequest() {
    // Moving out of a std::optional leaves it holding a moved-from value. The reset below is what
    // makes a second call return nothing.
    std::optional<StatsRequest> request = std::move(pendingStatsRequest);
    pendingStatsRequest.reset();
    return request;
}

// The futures are left alone, so a squad request still in flight is later applied by
// PollSquadRequest onto this cleared state.
void LobbyPages::Reset() {
    statsDocuments.clear();
    statsName.clear();
    statsStatus.clear();
    pendingStatsRequest.reset();
    // Zero means that no statistics request is outstanding.
    statsRequestTime = 0;
    squadView = kSquadHeadquarters;
    activeField = -1;
    listOffset = 0;
    formFields = {};
    squadNotice.clear();
    squadNoticeIsError = false;
    // This is the next directory page to ask for, matching a fresh load.
    directoryPage = 1;
    selectedSquadId.clear();
    detailOpen = false;
    detailScroll = 0;
    settingsOpen = false;
    settingsAutoAccept = false;
    clanState = clan::State{};
    // With this false, the squads page treats the state as not yet fetched.
    clanLoaded = false;
    confirmPending = false;
    rankedStatus = clan::Json{};
    rankedLoaded = false;
    rankedNotice.clear();
}

void LobbyPages::DrawButton(Canvas& canvas, const Rect& rect, std::string_view caption, bool selected) {
    // Both edges are inclusive, and the starting pointer of -1 never hovers a rect with
    // non-negative corners.
    const bool hovered = pointerX >= rect.x0 && pointerX <= rect.x1 && pointerY >= rect.y0 && pointerY <= rect.y1;
    canvas.FillRect(rect, RampColor(1, hovered ? 0.5 : 0.25));
    canvas.DrawBevelFrame(rect, 1, selected);
    const std::int32_t cellWidth = resources.FontCellSize(kSmallFont).width;
    const std::int32_t length = static_cast<std::int32_t>(caption.size());
    // The text is centred by assuming each byte is one fixed-width cell and the text is 9 pixels
    // tall. For example, a 6-byte caption with 8-pixel cells in x 100..200 starts at 150 - 24 =
    // 126, and in y 100..120 it starts at 100 + 11/2 = 105.
    canvas.DrawText(resources, kSmallFont, (rect.x0 + rect.x1) / 2 - length * cellWidth / 2,
                    rect.y0 + (rect.y1 - rect.y0 - 9) / 2, caption, RampColor(selected ? 6 : 1, 1.0));
}

}  // namespace quarrix::client::ui
