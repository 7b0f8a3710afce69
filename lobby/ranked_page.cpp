// Page 4, ranked one against one: the vehicle choice, the arena rules, the
// rating and record, the queue and ready-check state, a match being joined,
// the last match's result and the service's schedule text, all read from the
// last ranked status reply.
#include <string>

#include "lobby/lobby_pages.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// The longest part of the ranked notice drawn; longer notices are cut, not wrapped.
constexpr std::size_t kNoticeChars = 75;

// A member read as integer: a number truncated toward zero (saturating), else 0.
std::string IntegerText(const clan::Json& value) {
    // A member that is missing or not a number draws as 0, so a reply without "wins" still shows
    // "0 wins".
    return std::to_string(value.kind == clan::Json::kNumber ? clan::SaturatingInt32(value.number) : 0);
}

bool IsObject(const clan::Json& value) {
    return value.kind == clan::Json::kObject;
}

}  // namespace

// The static part (title, vehicle choice, arena rules) is drawn every frame; the parts read from
// the status follow only once a status has loaded. PollRanked runs before any drawing, so the
// state drawn is whatever it leaves this frame.
void LobbyPages::DrawRankedPage(Canvas& canvas, std::uint64_t nowMs) {
    PollRanked(nowMs, true);

    canvas.Clear(0);
    canvas.DrawStripMap(resources.GetStripMap("blankscreen_skeleton"), 0, 0);
    const auto text = [&](std::int32_t x, std::int32_t y, std::string_view line, int ramp) {
        canvas.DrawText(resources, kSmallFont, x, y, line, RampColor(ramp, 1.0));
    };
    // Centres the ten-character title on x = 320 by starting five font cells to its left; with
    // 8-pixel cells it starts at x = 280.
    canvas.DrawText(resources, kOptionsFont, 320 - 5 * resources.FontCellSize(kOptionsFont).width, 34, "RANKED 1V1",
                    RampColor(17, 1.0));
    DrawButton(canvas, {470, 35, 575, 57}, "Refresh", false);
    text(65, 76, "CHOOSE YOUR VEHICLE", 17);
    canvas.FillRect({70, 98, 248, 193}, RampColor(1, 0.25));
    canvas.DrawBevelFrame({70, 98, 248, 193}, 1, true);
    DrawButton(canvas, {267, 139, 360, 163}, "Tank", rankedVehicle == 0);
    DrawButton(canvas, {267, 169, 360, 193}, "Scout", rankedVehicle == 1);
    // Only vehicle 0 gets the tank line; any other value shows the scout line.
    text(267, 110, rankedVehicle == 0 ? "Armored front line" : "Fast reconnaissance", 6);
    text(395, 79, "ARENA RULES", 17);
    text(395, 103, "One pilot per side", 6);
    text(395, 119, "Best of three rounds", 6);
    text(395, 135, "Sides swap each round", 6);
    text(395, 151, "Repair flags decide wins", 6);

    if (!rankedLoaded) {
        // Without a sign-in token no status can arrive, so the page asks for a launch instead of
        // showing a loading message.
        text(65, 238, accessToken.Empty() ? "Launch from Quarrix3 to use Ranked." : "Loading Ranked...", 6);
        return;
    }
    const clan::Json& status = rankedStatus;
    const clan::Json& rating = status.Member("rating");
    const clan::Json& ready = status.Member("ready");
    const clan::Json& match = status.Member("match");
    const bool queued = status.Member("party").Member("queued").IsTrue();
    const bool queueOpen = status.Member("queueOpen").IsTrue();

    text(65, 292, "RATING", 17);
    text(65, 311,
         IntegerText(rating.Member("rating")) + "  |  " + IntegerText(rating.Member("wins")) + " wins / " +
             IntegerText(rating.Member("losses")) + " losses",
         6);
    text(65, 332, "1v1 rating is separate from lifetime kudos rank.", 6);
    if (queueOpen) {
        text(395, 195, "QUEUE OPEN", 6);
    } else {
        text(395, 195, "QUEUE CLOSED", 15);
    }
    // Joining is offered only while the queue is open and no ready check or match object exists;
    // while queued the same button reads "Queued", and the cancel button below appears whenever
    // queued, even after the queue closes.
    if (queueOpen && !IsObject(ready) && !IsObject(match)) {
        DrawButton(canvas, {395, 226, 565, 252}, queued ? "Queued" : "Join Queue", false);
    }
    if (queued) DrawButton(canvas, {395, 258, 565, 284}, "Cancel Queue", false);
    text(65, 226, "SOLO QUEUE", 17);
    text(65, 246, queued ? "Searching for an opponent..." : "Choose a vehicle, then join the queue.", 6);
    if (IsObject(ready)) {
        text(395, 305, "READY CHECK " + IntegerText(ready.Member("accepted")) + " / 2", 17);
        DrawButton(canvas, {395, 342, 475, 368}, "Ready", false);
        DrawButton(canvas, {485, 342, 565, 368}, "Decline", false);
    }
    if (IsObject(match)) {
        text(395, 305, "MATCH " + match.StringMember("status") + " / ROUND " + IntegerText(match.Member("round")), 17);
        text(395, 323, "Joining Ranked server...", 6);
    }
    const auto& history = status.Member("history").items;
    if (!history.empty()) {
        // The first history entry is the one shown as the last match.
        const clan::Json& last = history.front();
        text(65, 382,
             last.StringMember("status") == "void" ? "LAST MATCH: VOID"
             : last.Member("won").IsTrue()         ? "LAST MATCH: WIN"
                                                   : "LAST MATCH: LOSS",
             6);
    }
    // A pending notice takes the bottom line; only without one is the service's schedule shown,
    // and only when it is a string.
    if (!rankedNotice.empty()) {
        text(65, 410, std::string_view(rankedNotice).substr(0, kNoticeChars), 6);
    } else {
        const clan::Json& schedule = status.Member("schedule");
        if (schedule.kind == clan::Json::kString) text(65, 410, schedule.text, 6);
    }
}

}  // namespace quarrix::client::ui
