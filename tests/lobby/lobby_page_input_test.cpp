// The squads and ranked pages' input as scripts of interface events, with
// runners that record what the pages asked for.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lobby/lobby_pages.h"
#include "lobby/lobby_test_support.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Button;
using test::Focus;
using test::Key;
using test::Typed;
using test::Wheel;

// Clan id given to every squad that Squad builds; invite, remove and disband actions are expected
// to carry it as their id.
const std::string kSquad = "0123456789abcdef01234567";

// Shared by the fixture and both runner lambdas. The runners may be called away from the test
// thread, so each read or write of the vectors and the reply takes the mutex.
struct Recorder {
    std::mutex mutex;
    // Show sets it, so a completed squad request puts back the same state the test showed.
    clan::State reply;  // what every squad request answers
    std::vector<clan::Action> actions;
    std::vector<std::string> ranked;  // "METHOD path"
};

// Builds a state for user u0 inside a squad. The members count includes the first roster entry, so
// members 3 gives that entry plus m1 and m2. The first entry is u0 only when owner is true, so a
// non-owner's roster is headed by someone else.
clan::State Squad(bool owner, std::size_t members = 1, std::size_t invites = 0) {
    clan::State state;
    state.userId = "u0";
    state.clanId = kSquad;
    state.clanTag = "ALP";
    state.clanName = "Alpha";
    state.isOwner = owner;
    state.roster.push_back({owner ? "u0" : "boss", "Boss", true});
    for (std::size_t i = 1; i < members; ++i) state.roster.push_back({"m" + std::to_string(i), "Member", false});
    for (std::size_t i = 0; i < invites; ++i) state.invites.push_back({"i" + std::to_string(i), "Beta", "BT", "zed"});
    return state;
}

// Builds a state with no clan id. Directory entries d0, d1 and so on take their last flag from i %
// 2 == 0, so the even entries are open and the odd ones closed; d1 is the closed squad of the
// details test.
clan::State NoSquad(std::size_t invites = 0, std::size_t directory = 0) {
    clan::State state;
    for (std::size_t i = 0; i < invites; ++i) state.invites.push_back({"i" + std::to_string(i), "Beta", "BT", "zed"});
    for (std::size_t i = 0; i < directory; ++i) {
        state.directory.push_back({"d" + std::to_string(i), "Squad", "S", "", "", 3, i % 2 == 0});
    }
    return state;
}

class LobbyPageInputTest : public ::testing::Test {
protected:
    // Both runners only record. The clan runner logs the action and answers recorder_->reply; the
    // ranked one logs "METHOD path" and answers an empty Json. The token is set because no request
    // starts without one, and the page is switched because a new page set opens on the ranked
    // page.
    LobbyPageInputTest()
        : recorder_(std::make_shared<Recorder>()),
          pages_(
              test::DemoResources(),
              [r = recorder_](const std::string&, const clan::Action& action) {
                  std::lock_guard lock(r->mutex);
                  r->actions.push_back(action);
                  return r->reply;
              },
              [r = recorder_](const std::string&, const std::string& method, const std::string& path,
                              const std::string&) {
                  std::lock_guard lock(r->mutex);
                  r->ranked.push_back(method + " " + path);
                  return clan::Json{};
              }) {
        pages_.SetAccessToken("token");
        pages_.page = kSquadsPage;
    }

    // The squads page showing a view of a loaded state.
    void Show(std::int32_t view, clan::State state) {
        // The reply is copied before the move below, so the recorded reply and the shown state
        // start out equal.
        recorder_->reply = state;
        pages_.clanState = std::move(state);
        pages_.clanLoaded = true;
        pages_.squadView = view;
    }

    // Sends the events in order; the consumed flag of the last one.
    bool Send(std::initializer_list<UiInput> events) {
        bool consumed = false;
        // Every event goes in with the same time, 1000. The consumed flag is overwritten on each
        // round, so the flags of earlier events are lost.
        for (const UiInput& event : events) consumed = pages_.HandleInput(event, 1000);
        return consumed;
    }
    bool Click(std::int32_t x, std::int32_t y) { return Send({Button(true, x, y)}); }

    // The squad actions asked for since the last call, once their requests
    // have been collected.
    std::vector<clan::Action> Actions() {
        // Settle waits for any squad request and collects it, so its runner has recorded the
        // action. std::exchange hands back the list and leaves it empty for the next call.
        test::Settle(pages_);
        std::lock_guard lock(recorder_->mutex);
        return std::exchange(recorder_->actions, {});
    }
    std::vector<std::string> Ranked() {
        // The ranked request is waited for and then dropped instead of polled. The empty Json it
        // returns therefore never replaces the rankedStatus the test set, and the next click finds
        // nothing in flight.
        if (pages_.RankedRequestInFlight()) test::WaitUntilReady(pages_.rankedRequest);
        pages_.rankedRequest = {};
        std::lock_guard lock(recorder_->mutex);
        return std::exchange(recorder_->ranked, {});
    }

    std::shared_ptr<Recorder> recorder_;
    LobbyPages pages_;
};

TEST_F(LobbyPageInputTest, CommonStepsFocusAndTheLoadingGate) {
    // Focus events are reported as not consumed in both directions; they only set pages_.focused.
    EXPECT_FALSE(Send({Focus(false)}));
    EXPECT_FALSE(pages_.focused);
    EXPECT_FALSE(Send({Button(true, 550, 50)}));  // no focus: refresh not taken, but the pointer moves
    EXPECT_EQ(pages_.pointerX, 550);
    EXPECT_FALSE(Send({Focus(true)}));
    EXPECT_TRUE(pages_.focused);

    // Before a state arrives only the refresh button and the tabs work.
    EXPECT_FALSE(Click(300, 100));
    // The first tab switches the view even before any state is loaded.
    EXPECT_TRUE(Click(40, 40));  // tab 0
    EXPECT_EQ(pages_.squadView, kSquadInvitations);
    // With clanLoaded still false, a click at (480, 90) in the content area is not taken.
    EXPECT_FALSE(Click(480, 90));
    EXPECT_TRUE(Click(550, 50));
    // The refresh click is the one squad action the gate lets through, and exactly one request is
    // recorded.
    ASSERT_EQ(Actions().size(), 1u);
    // Releases, repeats and other keys go on to the lobby menu.
    EXPECT_FALSE(Send({Button(false, 550, 50)}));
    EXPECT_FALSE(Send({Key("mouse1", true, true)}));
    EXPECT_FALSE(Send({Key("f5")}));
    EXPECT_TRUE(Actions().empty());
}

TEST_F(LobbyPageInputTest, ClicksWhileASquadRequestIsInFlight) {
    Show(kSquadLeave, Squad(false, 2));
    // The replacement runner blocks inside its call until set_value, so the request started below
    // stays in flight for the clicks that follow.
    auto gate = std::make_shared<std::promise<void>>();
    pages_.clanRunner = [released = gate->get_future().share()](const std::string&, const clan::Action&) {
        released.wait();
        return clan::State{};
    };
    // This click only arms the two-click confirmation, so no request starts yet.
    EXPECT_TRUE(Click(300, 150));  // Leave: asks for confirmation
    pages_.StartClan(clan::Action{});
    EXPECT_FALSE(Click(300, 150));  // in flight: not consumed
    EXPECT_TRUE(Click(550, 50));    // refresh is, and refused
    EXPECT_EQ(pages_.squadNotice, "Please wait for the current clan request.");
    // Releasing the gate and settling lets the blocked task finish and be collected before the
    // fixture goes away.
    gate->set_value();
    test::Settle(pages_);
}

TEST_F(LobbyPageInputTest, CreateFormTypingAndChecks) {
    Show(kSquadCreate, NoSquad());
    // The create view alone gives no text input; a field must also be active.
    EXPECT_FALSE(pages_.HasTextInput());
    EXPECT_FALSE(Send({Typed("abc")}));  // no active field
    EXPECT_TRUE(Click(300, 100));        // the name field
    EXPECT_TRUE(pages_.HasTextInput());
    // The name field drops the tab and the byte 0xE9, which leaves "NightOwls!". The "tab" key
    // moves to the tag field, which keeps only the first three letters of "abcd".
    EXPECT_TRUE(Send({Typed("Night\tOwls\xE9!"), Key("tab"), Typed("abcd")}));
    EXPECT_EQ(pages_.formFields[0], "NightOwls!");
    EXPECT_EQ(pages_.formFields[1], "abc");
    // Backspace cuts the tag to "ab". The second tab wraps from field 1 back to field 0, so the
    // create form cycles through two fields.
    EXPECT_TRUE(Send({Key("backspace"), Key("tab")}));
    EXPECT_EQ(pages_.formFields[1], "ab");
    EXPECT_EQ(pages_.activeField, 0);
    // Enter leaves the form with no active field, so a later backspace is not consumed.
    EXPECT_TRUE(Send({Key("enter")}));
    EXPECT_EQ(pages_.activeField, -1);
    EXPECT_FALSE(Send({Key("backspace")}));  // no field: keys go on

    struct Case {
        std::string name;
        std::string tag;
        bool sent;
    };
    // Names are checked after trimming and must be 3 to 32 characters; tags after trimming must be
    // 1 to 3 letters or digits. "  ab  " trims to 2 characters and "a-b" has a hyphen, so both
    // fail, as do the empty tag and the 33 x's. "Tenletters " and " abc" with " 7 " pass once
    // trimmed.
    const Case cases[] = {{"  ab  ", "T", false},      {"Valid", "a-b", false},
                          {"Valid", "", false},        {std::string(33, 'x'), "T", false},
                          {"Tenletters ", "Z9", true}, {" abc", " 7 ", true}};
    for (const Case& c : cases) {
        pages_.formFields[0] = c.name;
        pages_.formFields[1] = c.tag;
        pages_.activeField = 1;
        pages_.squadNotice.clear();
        // (250, 200) is the create button; it takes the click whether or not the form passes.
        EXPECT_TRUE(Click(250, 200)) << c.name;
        const std::vector<clan::Action> actions = Actions();
        if (c.sent) {
            ASSERT_EQ(actions.size(), 1u) << c.name;
            EXPECT_EQ(actions[0].kind, clan::kCreateSquad);
            // Only trimmed values are sent: " abc" goes as "abc" and " 7 " as "7".
            EXPECT_EQ(actions[0].argument, c.name == " abc" ? "abc" : "Tenletters");
            EXPECT_EQ(actions[0].tag, c.tag == "Z9" ? "Z9" : "7");
            EXPECT_EQ(pages_.activeField, -1);
        } else {
            EXPECT_TRUE(actions.empty()) << c.name;
            EXPECT_EQ(pages_.squadNotice, "Enter a squad name (3-32) and tag (1-3 letters or numbers).");
            EXPECT_TRUE(pages_.squadNoticeIsError);
            // A refused form leaves activeField at 1, where the case put it.
            EXPECT_EQ(pages_.activeField, 1);
        }
        pages_.squadView = kSquadCreate;  // a created squad switches to the invite view
        // Each case starts again from a state with no squad.
        pages_.clanState = NoSquad();
    }
    // In a squad the form is not there.
    Show(kSquadCreate, Squad(false));
    // Inside a squad the name field at (300, 100) is absent, so the click goes on.
    EXPECT_FALSE(Click(300, 100));
}

TEST_F(LobbyPageInputTest, InviteChecksAndLowerCases) {
    // Only an owner's invite view takes the button, so the loop runs with Squad(true).
    Show(kSquadInvite, Squad(true));
    struct Case {
        const char* username;
        const char* sent;  // nullptr: refused
    };
    // " Pilot_07 " is trimmed and lower-cased. "ab" is under 3 characters, "a-bc" has a hyphen,
    // and the 25-letter name is one over the limit of 24.
    for (const Case& c : {Case{" Pilot_07 ", "pilot_07"}, Case{"ab", nullptr}, Case{"a-bc", nullptr},
                          Case{"abcdefghijklmnopqrstuvwxy", nullptr}}) {
        pages_.formFields[0] = c.username;
        pages_.activeField = -1;
        pages_.squadNotice.clear();
        // (250, 150) is the invite button; a refused name still consumes the click.
        EXPECT_TRUE(Click(250, 150)) << c.username;
        const std::vector<clan::Action> actions = Actions();
        if (c.sent == nullptr) {
            EXPECT_TRUE(actions.empty());
            EXPECT_EQ(pages_.squadNotice, "Enter a username (3-24 letters, numbers, or _).");
            // A refusal moves the cursor to the username field, so activeField goes from -1 to 0.
            EXPECT_EQ(pages_.activeField, 0);
            continue;
        }
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].kind, clan::kInvitePlayer);
        // The invite's id is the clan id of the shown state; the username goes in the argument.
        EXPECT_EQ(actions[0].id, kSquad);
        EXPECT_EQ(actions[0].argument, c.sent);
        pages_.squadView = kSquadInvite;
    }
    // 24 capitals are sent lower-cased; only the owner may invite.
    pages_.formFields[0] = "ABCDEFGHIJKLMNOPQRSTUVWX";
    EXPECT_TRUE(Click(250, 150));
    EXPECT_EQ(Actions().at(0).argument, "abcdefghijklmnopqrstuvwx");
    Show(kSquadInvite, Squad(false));
    // For a non-owner, neither the button nor the username field at (300, 100) takes a click.
    EXPECT_FALSE(Click(250, 150));
    EXPECT_FALSE(Click(300, 100));
}

TEST_F(LobbyPageInputTest, LeaveAndDisbandTakeTwoClicks) {
    Show(kSquadLeave, Squad(false, 3));
    // The first click only arms the confirmation and sets the notice; no action goes out.
    EXPECT_TRUE(Click(300, 150));
    EXPECT_EQ(pages_.squadNotice, "Click again to confirm.");
    EXPECT_TRUE(pages_.confirmPending);
    EXPECT_TRUE(Actions().empty());
    EXPECT_TRUE(Click(40, 120));  // the leave tab again: the confirmation is gone
    EXPECT_FALSE(pages_.confirmPending);
    // After the cancel, one click arms the confirmation again without sending, and only the second
    // click sends.
    EXPECT_TRUE(Click(300, 150));
    EXPECT_TRUE(Actions().empty());
    EXPECT_TRUE(Click(300, 150));
    const std::vector<clan::Action> leave = Actions();
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0].kind, clan::kLeaveSquad);
    // Sending the leave clears the pending flag.
    EXPECT_FALSE(pages_.confirmPending);

    Show(kSquadLeave, Squad(true));  // the owner's leave button is inert
    EXPECT_FALSE(Click(300, 150));
    EXPECT_FALSE(pages_.confirmPending);

    // Disband follows the same two-click rule and sends the clan id; only the owner's button takes
    // clicks.
    Show(kSquadDisband, Squad(true));
    EXPECT_TRUE(Click(300, 150));
    EXPECT_TRUE(Click(300, 150));
    const std::vector<clan::Action> disband = Actions();
    ASSERT_EQ(disband.size(), 1u);
    EXPECT_EQ(disband[0].kind, clan::kDisbandSquad);
    EXPECT_EQ(disband[0].id, kSquad);
    Show(kSquadDisband, Squad(false));
    EXPECT_FALSE(Click(300, 150));
}

TEST_F(LobbyPageInputTest, ListsOfSevenPageAndAnswer) {
    // Nine invitations make two pages of seven rows, at offsets 0 and 7.
    Show(kSquadInvitations, NoSquad(9));
    EXPECT_TRUE(Click(300, 330));  // Next
    EXPECT_EQ(pages_.listOffset, 7u);
    // 7 + 7 = 14 is past the 9 invitations, so Next is taken but the offset stays.
    EXPECT_TRUE(Click(300, 330));  // no third page
    EXPECT_EQ(pages_.listOffset, 7u);
    // Rows start at y 90 and are 32 apart; accept is at x 500 and decline at x 560. Row 0 at
    // offset 7 is index 7, id "i7".
    EXPECT_TRUE(Click(500, 90));   // row 0 of page 2: invitation 7, accepted
    EXPECT_FALSE(Click(560, 90));  // a click while that request is in flight is not taken
    const std::vector<clan::Action> accepted = Actions();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].kind, clan::kAnswerInvitation);
    EXPECT_EQ(accepted[0].id, "i7");
    EXPECT_TRUE(accepted[0].accept);
    EXPECT_EQ(pages_.squadView, kSquadHeadquarters);  // an accepted invitation goes to headquarters
    pages_.squadView = kSquadInvitations;
    // Row 2 of this page would be index 9, past the last invitation i8, so the click goes on.
    EXPECT_FALSE(Click(500, 90 + 32 * 2));  // row 2 is empty
    EXPECT_TRUE(Click(560, 90 + 32));       // decline invitation 8
    const std::vector<clan::Action> declined = Actions();
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_EQ(declined[0].id, "i8");
    EXPECT_FALSE(declined[0].accept);
    EXPECT_TRUE(Click(220, 330));  // Prev
    EXPECT_EQ(pages_.listOffset, 0u);

    // Members: the owner's entry is neither listed nor counted.
    Show(kSquadMembers, Squad(true, 3));
    // Only m1 and m2 are listed, fewer than seven rows, so (300, 330) is not a pager button.
    EXPECT_FALSE(Click(300, 330));  // two members: no pager
    // Remove is at x 550. Row 1 is m2 because the owner u0 is not listed.
    EXPECT_TRUE(Click(550, 90 + 32));
    const std::vector<clan::Action> removal = Actions();
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(removal[0].kind, clan::kRemoveMember);
    EXPECT_EQ(removal[0].id, kSquad);
    EXPECT_EQ(removal[0].argument, "m2");
    // Row 2 would be a third listed member, and there is none.
    EXPECT_FALSE(Click(550, 90 + 64));

    clan::State applications = Squad(true);
    // The two applications fill rows 0 and 1, so decline at x 560 on row 1 answers p2.
    applications.incomingApplications = {{"p1", "Rookie", ""}, {"p2", "Ace", ""}};
    Show(kSquadApplications, applications);
    EXPECT_TRUE(Click(560, 90 + 32));
    const std::vector<clan::Action> answer = Actions();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].kind, clan::kAnswerApplication);
    EXPECT_EQ(answer[0].argument, "p2");
    EXPECT_FALSE(answer[0].accept);
    Show(kSquadApplications, Squad(false));
    // The applications list takes no click from a non-owner.
    EXPECT_FALSE(Click(500, 90));
}

TEST_F(LobbyPageInputTest, DirectoryPagingWheelKeysAndDetails) {
    struct Case {
        std::size_t entries;
        bool hasMore;
        std::uint64_t offset;
        std::uint64_t offsetAfter;
        bool asks;  // for the next directory page
    };
    // The Next button.
    for (const Case& c : {Case{12, false, 5, 7, false}, Case{12, false, 7, 7, false}, Case{12, true, 7, 7, true},
                          Case{3, false, 0, 0, false}}) {
        clan::State state = NoSquad(0, c.entries);
        state.hasMore = c.hasMore;
        Show(kSquadDirectory, state);
        pages_.listOffset = c.offset;
        // The directory action carries directoryPage as it stands, 4, as checked below.
        pages_.directoryPage = 4;
        EXPECT_TRUE(Click(300, 330));
        EXPECT_EQ(pages_.listOffset, c.offsetAfter) << c.entries << " at " << c.offset;
        const std::vector<clan::Action> asked = Actions();
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(asked[0].kind, clan::kDirectoryPage);
            EXPECT_EQ(asked[0].page, 4u);
        }
    }
    // The wheel: toward the user scrolls down.
    for (const auto& [c, steps] :
         {std::pair{Case{6, true, 0, 1, true}, -1}, std::pair{Case{3, true, 0, 0, true}, 1},
          std::pair{Case{20, false, 3, 0, false}, 5}, std::pair{Case{20, true, 3, 15, true}, -40}}) {
        // Negative steps scroll down: -1 takes 6 entries from 0 to 1, and -40 stops 20 entries at
        // 15. +5 from 3 stops at 0. In these cases a list with hasMore asks for a page on every
        // turn, even a turn that leaves 3 entries at 0.
        clan::State state = NoSquad(0, c.entries);
        state.hasMore = c.hasMore;
        Show(kSquadDirectory, state);
        pages_.listOffset = c.offset;
        EXPECT_TRUE(Send({Wheel(steps, 300, 200)}));
        EXPECT_EQ(pages_.listOffset, c.offsetAfter) << c.entries << " by " << steps;
        EXPECT_EQ(Actions().size(), c.asks ? 1u : 0u) << c.entries << " by " << steps;
    }
    // Keys move the list a line; Prev goes back to 0.
    Show(kSquadDirectory, NoSquad(0, 7));
    pages_.listOffset = 0;
    // Each down key moves one line. With 7 entries the third key leaves the offset at 2.
    EXPECT_TRUE(Send({Key("down"), Key("down"), Key("down")}));
    EXPECT_EQ(pages_.listOffset, 2u);
    EXPECT_TRUE(Send({Key("up")}));
    EXPECT_EQ(pages_.listOffset, 1u);
    // Prev at (220, 330) takes the directory back to offset 0.
    EXPECT_TRUE(Click(220, 330));
    EXPECT_EQ(pages_.listOffset, 0u);

    // A row opens the details; the wheel and keys then scroll them.
    EXPECT_TRUE(Click(300, 80 + 29 * 2));
    EXPECT_EQ(pages_.selectedSquadId, "d2");
    EXPECT_TRUE(pages_.detailOpen);
    // Scrolling down by 600 is held at 500.
    EXPECT_TRUE(Send({Wheel(-600, 300, 200)}));
    EXPECT_EQ(pages_.detailScroll, 500u);
    // From 500, the wheel's 3 steps up give 497, the up key 496 and the two down keys 498; the
    // list offset does not move.
    EXPECT_TRUE(Send({Wheel(3, 300, 200), Key("up"), Key("down"), Key("down")}));
    EXPECT_EQ(pages_.detailScroll, 498u);
    EXPECT_EQ(pages_.listOffset, 0u);
    // Apply to Join for an open squad without an application of the player.
    EXPECT_TRUE(Click(500, 300));
    const std::vector<clan::Action> apply = Actions();
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ(apply[0].kind, clan::kApplyToSquad);
    EXPECT_EQ(apply[0].id, "d2");
    EXPECT_TRUE(Click(100 + 200, 200));  // any click is taken while the details are open
    pages_.clanState.outgoingApplications.push_back({"a", "Squad", "d2"});
    // With an outgoing application naming d2, Apply sends nothing, and it sends nothing for the
    // closed d1 either, though both clicks are taken.
    EXPECT_TRUE(Click(500, 300));
    pages_.selectedSquadId = "d1";  // closed
    EXPECT_TRUE(Click(500, 300));
    EXPECT_TRUE(Actions().empty());
    EXPECT_TRUE(Click(250, 300));  // Back to List
    EXPECT_FALSE(pages_.detailOpen);
    EXPECT_EQ(pages_.detailScroll, 0u);
}

TEST_F(LobbyPageInputTest, TabsResetTheViewAndFillTheSettings) {
    clan::State state = Squad(true);
    state.description = "We fly.";
    state.requirements = "Be nice";
    state.open = true;
    // The view starts as create, with stale fields, notice and scroll, so the checks below show
    // what the tab switch resets.
    Show(kSquadCreate, state);
    pages_.formFields = {"a", "b", "c", "d"};
    pages_.activeField = 1;
    pages_.listOffset = 3;
    pages_.detailOpen = true;
    pages_.detailScroll = 4;
    pages_.squadNotice = "x";
    pages_.squadNoticeIsError = true;
    // Tab 0 is at y 40 and the leave tab at y 120, so 35 + 20 * 7 + 5 = 180 lands in the eighth
    // 20-pixel tab row.
    EXPECT_TRUE(Click(100, 35 + 20 * 7 + 5));  // the settings tab
    EXPECT_EQ(pages_.squadView, kSquadSettings);
    // Opening settings copies the description and requirements into fields 0 and 1 and the open
    // flag into settingsOpen, and blanks the last two fields.
    EXPECT_EQ(pages_.formFields, (std::array<std::string, 4>{"We fly.", "Be nice", "", ""}));
    EXPECT_TRUE(pages_.settingsOpen);
    EXPECT_FALSE(pages_.settingsAutoAccept);
    EXPECT_EQ(pages_.activeField, -1);
    EXPECT_EQ(pages_.listOffset, 0u);
    EXPECT_FALSE(pages_.detailOpen);
    EXPECT_EQ(pages_.detailScroll, 0u);
    EXPECT_EQ(pages_.squadNotice, "");
    EXPECT_FALSE(pages_.squadNoticeIsError);

    // The settings form: its fields, toggles and save.
    EXPECT_TRUE(Click(300, 160));
    EXPECT_EQ(pages_.activeField, 1);
    // Typing appends to "Be nice". The save then sends "Be nice  and kind", with the trailing
    // spaces trimmed and the inner ones kept.
    EXPECT_TRUE(Send({Typed("  and kind  ")}));
    // (300, 200) toggles open from true to false, (300, 230) toggles auto-accept from false to
    // true, and (300, 290) saves.
    EXPECT_TRUE(Click(300, 200));
    EXPECT_TRUE(Click(300, 230));
    EXPECT_TRUE(Click(300, 290));
    const std::vector<clan::Action> save = Actions();
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(save[0].kind, clan::kSaveListing);
    EXPECT_EQ(save[0].description, "We fly.");
    EXPECT_EQ(save[0].requirements, "Be nice  and kind");
    EXPECT_FALSE(save[0].open);
    EXPECT_TRUE(save[0].autoAccept);
    EXPECT_EQ(pages_.activeField, -1);
}

TEST_F(LobbyPageInputTest, RankedButtonsUnderEachStatus) {
    pages_.page = kRankedPage;
    struct Case {
        const char* status;
        std::int32_t x;
        std::int32_t y;
        const char* request;  // nullptr: none; "" the click is taken without a request
    };
    // Tank (300, 150) and Scout (300, 180) only set rankedVehicle. Queue at (400, 230) needs
    // queueOpen true and no queued party, ready object or match; an array under "ready" does not
    // block it. Leave at (560, 270) needs queued to be JSON true, not the string "true". Accept
    // (400, 350) and decline (500, 350) need a ready object, and x 480 falls between them.
    const Case cases[] = {
        {"{}", 300, 150, ""},                      // Tank
        {"{}", 300, 180, ""},                      // Scout
        {"{}", 500, 40, "GET /api/v1/ranked/me"},  // Refresh
        {R"({"queueOpen":true})", 400, 230, "POST /api/v1/ranked/queue"},
        {R"({"queueOpen":false})", 400, 230, nullptr},
        {R"({"queueOpen":true,"party":{"queued":true}})", 400, 230, nullptr},
        {R"({"queueOpen":true,"ready":{}})", 400, 230, nullptr},
        {R"({"queueOpen":true,"match":{}})", 400, 230, nullptr},
        {R"({"queueOpen":true,"ready":[]})", 400, 230, "POST /api/v1/ranked/queue"},
        {R"({"party":{"queued":true}})", 560, 270, "DELETE /api/v1/ranked/queue"},
        {R"({"party":{"queued":"true"}})", 560, 270, nullptr},
        {R"({"ready":{}})", 400, 350, "POST /api/v1/ranked/ready/accept"},
        {R"({"ready":{}})", 500, 350, "POST /api/v1/ranked/ready/decline"},
        {R"({"ready":{}})", 480, 350, nullptr},
        {"{}", 400, 350, nullptr},
    };
    for (const Case& c : cases) {
        pages_.rankedStatus = clan::Json::Parse(c.status);
        // A click is consumed exactly when the case lists a request or the empty text.
        EXPECT_EQ(Click(c.x, c.y), c.request != nullptr) << c.status << " at " << c.x << "," << c.y;
        // Ranked drops each request without polling it, so every case sees only the status it sets
        // itself.
        const std::vector<std::string> sent = Ranked();
        if (c.request == nullptr || *c.request == '\0') {
            EXPECT_TRUE(sent.empty()) << c.status;
        } else {
            EXPECT_EQ(sent, std::vector<std::string>{c.request}) << c.status;
        }
    }
    // The Scout case left vehicle 1; the Tank click sets it back to 0.
    EXPECT_EQ(pages_.rankedVehicle, 1);
    EXPECT_TRUE(Click(300, 150));
    EXPECT_EQ(pages_.rankedVehicle, 0);
}

TEST_F(LobbyPageInputTest, ResetClearsTheSelectionsAndKeepsTheRest) {
    Show(kSquadDirectory, Squad(true, 3));
    pages_.page = kRankedPage;
    pages_.pointerX = 12;
    pages_.focused = false;
    pages_.activeField = 1;
    pages_.listOffset = 4;
    pages_.formFields = {"a", "b", "c", "d"};
    pages_.squadNotice = "n";
    pages_.squadNoticeIsError = true;
    pages_.directoryPage = 3;
    pages_.selectedSquadId = "d";
    pages_.detailOpen = true;
    pages_.detailScroll = 9;
    pages_.settingsOpen = pages_.settingsAutoAccept = true;
    pages_.confirmPending = true;
    pages_.rankedStatus = clan::Json::Parse(R"({"a":1})");
    pages_.rankedLoaded = true;
    pages_.rankedNotice = "r";
    pages_.rankedPollTime = 77;
    pages_.rankedVehicle = 1;
    pages_.rankedChangePending = true;
    pages_.statsCurrent = false;
    pages_.statsName = "Ann";
    pages_.pendingStatsRequest = StatsRequest{"Ann", false};

    // Every field set above changes except those under "Kept"; directoryPage goes back to 1, not
    // 0.
    pages_.Reset();
    EXPECT_EQ(pages_.squadView, kSquadHeadquarters);
    EXPECT_EQ(pages_.activeField, -1);
    EXPECT_EQ(pages_.listOffset, 0u);
    EXPECT_EQ(pages_.formFields, (std::array<std::string, 4>{}));
    EXPECT_EQ(pages_.squadNotice, "");
    EXPECT_FALSE(pages_.squadNoticeIsError);
    EXPECT_EQ(pages_.directoryPage, 1u);
    EXPECT_EQ(pages_.selectedSquadId, "");
    EXPECT_FALSE(pages_.detailOpen);
    EXPECT_EQ(pages_.detailScroll, 0u);
    EXPECT_FALSE(pages_.settingsOpen || pages_.settingsAutoAccept);
    EXPECT_TRUE(pages_.clanState.clanId.empty());
    EXPECT_FALSE(pages_.clanLoaded || pages_.confirmPending || pages_.rankedLoaded);
    EXPECT_EQ(pages_.rankedStatus.kind, clan::Json::kNull);
    EXPECT_EQ(pages_.rankedNotice, "");
    EXPECT_EQ(pages_.statsName, "");
    // The pending stats request is dropped too, so there is nothing to take.
    EXPECT_FALSE(pages_.TakeStatsRequest());
    // Kept.
    EXPECT_EQ(pages_.page, kRankedPage);
    EXPECT_EQ(pages_.pointerX, 12);
    EXPECT_FALSE(pages_.focused);
    EXPECT_EQ(pages_.rankedPollTime, 77u);
    EXPECT_EQ(pages_.rankedVehicle, 1);
    EXPECT_TRUE(pages_.rankedChangePending);
    EXPECT_FALSE(pages_.statsCurrent);
    EXPECT_EQ(pages_.accessToken.Text(), "token");
}

TEST_F(LobbyPageInputTest, SmallQueriesAndHandOvers) {
    // Empty runners are enough here because nothing in this test starts a request.
    LobbyPages fresh(test::DemoResources(), {}, {});
    EXPECT_EQ(fresh.page, kRankedPage);
    // A new page set starts with the pointer at -1, -1, before any input.
    EXPECT_EQ(fresh.pointerX, -1);
    EXPECT_EQ(fresh.pointerY, -1);
    EXPECT_TRUE(fresh.focused);
    EXPECT_FALSE(fresh.HasTextInput());
    fresh.squadView = kSquadCreate;
    fresh.activeField = 0;
    EXPECT_FALSE(fresh.HasTextInput());  // not the squads page
    fresh.page = kSquadsPage;
    EXPECT_TRUE(fresh.HasTextInput());
    fresh.squadView = kSquadMembers;
    // HasTextInput needs the squads page, a view with a form and an active field. The members view
    // has no form, so it answers false even with field 0 active.
    EXPECT_FALSE(fresh.HasTextInput());

    fresh.pendingStatsRequest = StatsRequest{"Ann", true};
    // TakeStatsRequest hands the request over once and leaves nothing behind.
    EXPECT_EQ(fresh.TakeStatsRequest(), (StatsRequest{"Ann", true}));
    EXPECT_EQ(fresh.TakeStatsRequest(), std::nullopt);

    std::string token = "secret-token";
    // The token string is moved from, and the check below requires it to be empty afterwards.
    fresh.SetAccessToken(std::move(token));
    EXPECT_EQ(fresh.accessToken.Text(), "secret-token");
    EXPECT_TRUE(token.empty());
}

}  // namespace
}  // namespace quarrix::client::ui
