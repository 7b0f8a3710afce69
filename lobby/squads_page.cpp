// Page 0, the squad headquarters: the squad the player belongs to, the
// invitations, the create and invite forms, the members, leave and disband,
// the squad directory with one squad's details, the listing settings and the
// applications, all from the last squad state received.
#include <algorithm>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "lobby/lobby_pages.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/text_wrap.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

// Left edge of labels, fields and lists in the content area.
constexpr std::int32_t kContentX = 205;
constexpr std::int32_t kMessageY = 75;
// Characters of a field shown at once; longer input shows only its last 60, so the end being typed
// stays in view.
constexpr std::size_t kFieldShownChars = 60;
constexpr std::size_t kDirectoryNameChars = 33;
// Wrap width, in characters, of a directory entry's description and requirements.
constexpr std::int32_t kDetailColumns = 54;
// Detail lines visible at once, 10 pixels apart from y = 92.
constexpr std::uint64_t kDetailLinesShown = 17;
// Wrap width of the squad notice, of which only two lines are drawn.
constexpr std::int32_t kNoticeColumns = 64;

// Protected texts: the six tab captions, then the titles of views 0..5.
constexpr std::uint32_t kFirstTabText = 105;
constexpr std::uint32_t kFirstViewTitleText = 111;
constexpr std::uint32_t kDisbandSquadText = 110;

std::string SquadLabel(const std::string& tag, const std::string& name) {
    return "[" + tag + "] " + name;
}

// Directory, settings and applications have fixed titles; views from kSquadInvitations to
// kSquadDisband take the protected text at kFirstViewTitleText plus the view number; any other
// view reads as the headquarters title.
std::string ViewTitle(std::int32_t view) {
    switch (view) {
        case kSquadDirectory:
            return "SQUAD DIRECTORY";
        case kSquadSettings:
            return "SQUAD SETTINGS";
        case kSquadApplications:
            return "SQUAD APPLICATIONS";
        default:
            if (view >= kSquadInvitations && view <= kSquadDisband) {
                return ProtectedTextString(kFirstViewTitleText + static_cast<std::uint32_t>(view));
            }
            return "SQUAD HEADQUARTERS";
    }
}

}  // namespace

// The number of entries the current view pages through; members leave out the owner, matching the
// member list, which skips the owner too, and views without a list count 0, so they never page.
std::size_t LobbyPages::SquadListCount(std::int32_t view) const {
    switch (view) {
        case kSquadInvitations:
            return clanState.invites.size();
        case kSquadMembers:
            return static_cast<std::size_t>(std::count_if(clanState.roster.begin(), clanState.roster.end(),
                                                          [](const clan::RosterEntry& entry) { return !entry.owner; }));
        case kSquadDirectory:
            return clanState.directory.size();
        case kSquadApplications:
            return clanState.incomingApplications.size();
        default:
            return 0;
    }
}

void LobbyPages::DrawFormLabel(Canvas& canvas, std::int32_t y, std::string_view text) {
    canvas.DrawText(resources, kSmallFont, kContentX, y, text, RampColor(6, 0.8));
}

// The label sits 15 pixels above a 24-pixel box, and drawing is clipped to the box so long text
// cannot spill out.
void LobbyPages::DrawFormField(Canvas& canvas, std::int32_t index, std::int32_t y, std::string_view label) {
    DrawFormLabel(canvas, y - 15, label);
    const Rect box{kContentX, y, 580, y + 24};
    canvas.FillRect(box, RampColor(17, 0.2));
    canvas.DrawBevelFrame(box, 1, true);
    const ClipScope clip(canvas, box);
    const std::string& field = formFields[static_cast<std::size_t>(index)];
    // A 75-character field shows characters 15 to 74.
    std::string shown = field.size() > kFieldShownChars ? field.substr(field.size() - kFieldShownChars) : field;
    // Only the active field gets a caret after its text.
    if (index == activeField) shown += '|';
    canvas.DrawText(resources, kSmallFont, 209, y + 6, shown, RampColor(17, 0.8));
}

void LobbyPages::DrawSquadsPage(Canvas& canvas) {
    // PollSquadRequest runs before anything is read, so clanState below is whatever it leaves this
    // frame.
    PollSquadRequest();

    // Directory rows are 29 pixels apart, so five fit; the other lists use 32-pixel rows and show
    // seven.
    const std::size_t pageSize = squadView == kSquadDirectory ? 5 : 7;
    const std::size_t count = SquadListCount(squadView);
    if (count == 0) {
        // An empty list resets the offset to the start.
        listOffset = 0;
    } else if (listOffset >= count) {
        // With 12 entries, 7 per page and an offset of 20, this gives 12 - 4 - 1 = 7, the start of
        // page 2; with exactly 7 entries it gives 0.
        listOffset = count - ((count - 1) % pageSize) - 1;  // the first entry of the last page
    }

    canvas.Clear(0);
    canvas.DrawStripMap(resources.GetStripMap("squads_skeleton"), 0, 0);
    // The six tab buttons are views 0 to 5; the one equal to squadView is drawn selected.
    for (std::int32_t i = 0; i < 6; ++i) {
        DrawButton(canvas, {33, 35 + 20 * i, 157, 48 + 20 * i},
                   ProtectedTextString(kFirstTabText + static_cast<std::uint32_t>(i)), squadView == i);
    }
    DrawButton(canvas, {33, 155, 157, 168}, "Browse Squads", squadView == kSquadDirectory);
    DrawButton(canvas, {33, 175, 157, 188}, "Squad Settings", squadView == kSquadSettings);
    DrawButton(canvas, {33, 195, 157, 208}, "Applications", squadView == kSquadApplications);

    const std::string title = ViewTitle(squadView);
    const std::int32_t cellWidth = resources.FontCellSize(kSmallFont).width;
    // Centres the title on x = 400 by moving left half its width in font cells.
    canvas.DrawText(resources, kSmallFont, 400 - static_cast<std::int32_t>(title.size()) * cellWidth / 2, 45, title, 1);
    DrawButton(canvas, {500, 42, 590, 64}, "Refresh", false);

    // Before the first squad state only the tabs, title and a message are drawn; the message
    // depends on whether a sign-in token exists.
    if (!clanLoaded) {
        DrawFormLabel(canvas, kMessageY,
                      accessToken.Empty() ? "Launch from Quarrix3 to manage squads." : "Loading squad information...");
    } else {
        DrawSquadsView(canvas);
    }

    // The pager.
    const bool inSquad = !clanState.clanId.empty();
    const bool owner = clanState.isOwner;
    // Invitations page only while not in a squad, and members and applications only for the owner,
    // each past 7 entries; the directory pages past 5 entries or whenever the service reports
    // more, but never while an entry's details are open.
    const bool pager = (squadView == kSquadInvitations && !inSquad && count > 7) ||
                       ((squadView == kSquadMembers || squadView == kSquadApplications) && owner && count > 7) ||
                       (squadView == kSquadDirectory && !detailOpen && (count > 5 || clanState.hasMore));
    if (pager) {
        DrawButton(canvas, {205, 315, 265, 340}, "Prev", false);
        DrawButton(canvas, {275, 315, 335, 340}, "Next", false);
        // When the service has more squads the total is unknown, so the page number gets " +"
        // instead of a count; otherwise 15 invitations show " / 3".
        const std::string suffix = squadView == kSquadDirectory && clanState.hasMore
                                       ? std::string(" +")
                                       : " / " + std::to_string((count + pageSize - 1) / pageSize);
        // An offset of 7 with pages of 7 reads "Page 2".
        canvas.DrawText(resources, kSmallFont, 350, 323, "Page " + std::to_string(listOffset / pageSize + 1) + suffix,
                        RampColor(6, 0.8));
    }

    if (!squadNotice.empty()) {
        const std::vector<std::string> lines = WrapDocumentText(squadNotice, kNoticeColumns);
        const std::uint8_t color = squadNoticeIsError ? RampColor(15, 0.95) : RampColor(6, 0.95);
        // Only the first two wrapped lines are drawn, at y = 15 and 25; error notices use ramp 15,
        // others ramp 6.
        for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
            canvas.DrawText(resources, kSmallFont, kContentX, 15 + 10 * static_cast<std::int32_t>(i), lines[i], color);
        }
    }
}

// Draws the current view's body from clanState; each view checks membership or ownership first and
// shows a message instead of controls the player cannot use.
void LobbyPages::DrawSquadsView(Canvas& canvas) {
    const clan::State& state = clanState;
    const bool inSquad = !state.clanId.empty();
    const bool owner = state.isOwner;
    const std::string squad = SquadLabel(state.clanTag, state.clanName);
    // Rows of seven: the first list entry shown and its row's offset.
    const auto row = [this](std::size_t k) { return 32 * static_cast<std::int32_t>(k - listOffset); };
    // Accept and Decline sit at the right of a row, 85 pixels below the row's offset.
    const auto acceptDecline = [&](std::int32_t r) {
        DrawButton(canvas, {476, r + 85, 532, r + 106}, "Accept", false);
        DrawButton(canvas, {538, r + 85, 594, r + 106}, "Decline", false);
    };

    switch (squadView) {
        case kSquadHeadquarters:
            DrawFormLabel(canvas, kMessageY,
                          inSquad ? "Your squad: " + squad : "No squad yet. Open invitations or create one.");
            break;
        case kSquadInvitations:
            if (inSquad) {
                DrawFormLabel(canvas, kMessageY, "You are already in " + squad + ".");
            } else if (state.invites.empty()) {
                DrawFormLabel(canvas, kMessageY, "No pending invitations. Ask a squad owner to invite you.");
            } else {
                // At most seven invitations from listOffset, stopping at the end of the list.
                for (std::size_t k = listOffset; k < listOffset + 7 && k < state.invites.size(); ++k) {
                    const clan::Invite& invite = state.invites[k];
                    DrawFormLabel(canvas, row(k) + 91,
                                  SquadLabel(invite.clanTag, invite.clanName) + " from " + invite.invitedBy);
                    acceptDecline(row(k));
                }
            }
            break;
        case kSquadCreate:
            if (inSquad) {
                DrawFormLabel(canvas, kMessageY, "Leave your current squad before forming another.");
            } else {
                DrawFormField(canvas, 0, 92, "Squad name (3-32 characters)");
                DrawFormField(canvas, 1, 140, "Tag (1-3 letters or numbers)");
                DrawButton(canvas, {205, 195, 310, 220}, "Create Squad", false);
            }
            break;
        case kSquadInvite:
            if (owner) {
                DrawFormField(canvas, 0, 92, "Player account username");
                DrawButton(canvas, {205, 145, 310, 170}, "Send Invite", false);
            } else {
                DrawFormLabel(canvas, kMessageY, "Only the squad owner can send invitations.");
            }
            break;
        case kSquadMembers:
            if (!owner) {
                DrawFormLabel(canvas, kMessageY, "Only the squad owner can remove members.");
            } else if (SquadListCount(kSquadMembers) == 0) {
                DrawFormLabel(canvas, kMessageY, "No other squad members.");
            } else {
                // k counts non-owner members only, so it lines up with SquadListCount and
                // listOffset, which skip the owner as well.
                std::size_t k = 0;
                for (const clan::RosterEntry& member : state.roster) {
                    if (member.owner) continue;
                    if (k >= listOffset && k < listOffset + 7) {
                        DrawFormLabel(canvas, row(k) + 91, member.gameName);
                        DrawButton(canvas, {525, row(k) + 85, 590, row(k) + 106}, "Remove", false);
                    }
                    ++k;
                }
            }
            break;
        case kSquadLeave:
            if (!inSquad) {
                DrawFormLabel(canvas, kMessageY, "You are not in a squad.");
            } else if (owner) {
                DrawFormLabel(canvas, kMessageY, "Owners must disband their squad before leaving.");
            } else {
                DrawFormLabel(canvas, kMessageY, "Leave " + squad + "?");
                // While a confirmation is pending the same button shows the second step.
                DrawButton(canvas, {205, 140, 365, 165}, confirmPending ? "Confirm Leave" : "Leave Squad", false);
            }
            break;
        case kSquadDisband:
            if (owner) {
                DrawFormLabel(canvas, kMessageY, "Disband " + squad + " and remove all members?");
                DrawButton(canvas, {205, 140, 365, 165},
                           confirmPending ? std::string("Confirm Disband") : ProtectedTextString(kDisbandSquadText),
                           false);
            } else {
                DrawFormLabel(canvas, kMessageY, "Only the owner can disband a squad.");
            }
            break;
        case kSquadDirectory:
            DrawDirectory(canvas);
            break;
        case kSquadSettings:
            if (owner) {
                DrawFormField(canvas, 0, 92, "Description (up to 500 characters)");
                DrawFormField(canvas, 1, 148, "Requirements (up to 500 characters)");
                // The open and auto-accept buttons show the values held in settingsOpen and
                // settingsAutoAccept.
                DrawButton(canvas, {205, 195, 395, 220}, settingsOpen ? "Open: Yes" : "Open: No", false);
                DrawButton(canvas, {205, 225, 395, 250}, settingsAutoAccept ? "Auto accept: Yes" : "Auto accept: No",
                           false);
                DrawButton(canvas, {205, 275, 350, 300}, "Save Settings", false);
            } else {
                DrawFormLabel(canvas, kMessageY, "Only the squad owner can edit its listing.");
            }
            break;
        case kSquadApplications:
            if (!owner) {
                DrawFormLabel(canvas, kMessageY, "Only the squad owner can review applications.");
            } else if (state.incomingApplications.empty()) {
                DrawFormLabel(canvas, kMessageY, "No pending applications.");
            } else {
                for (std::size_t k = listOffset; k < listOffset + 7 && k < state.incomingApplications.size(); ++k) {
                    DrawFormLabel(canvas, row(k) + 91, state.incomingApplications[k].name);
                    acceptDecline(row(k));
                }
            }
            break;
        default:
            break;
    }
}

// Shows either the selected squad's details or a page of up to five directory rows.
void LobbyPages::DrawDirectory(Canvas& canvas) {
    const clan::State& state = clanState;
    if (state.directory.empty()) {
        DrawFormLabel(canvas, kMessageY, "No squads are listed yet.");
        return;
    }
    // The selected entry is matched by id, so it is found only while that squad is in the loaded
    // directory; otherwise selected is the end iterator.
    const auto selected = std::find_if(state.directory.begin(), state.directory.end(),
                                       [&](const clan::DirectoryEntry& entry) { return entry.id == selectedSquadId; });

    // Details need both detailOpen and the selected squad present; if it is no longer in the
    // directory the list is drawn instead.
    if (detailOpen && selected != state.directory.end()) {
        const clan::DirectoryEntry& entry = *selected;
        DrawFormLabel(canvas, kMessageY,
                      SquadLabel(entry.tag, entry.name) + "  |  " + std::to_string(entry.memberCount) +
                          " members  |  " + (entry.open ? "OPEN" : "CLOSED"));
        // The detail text is one list of lines: a heading, the wrapped description, a blank line,
        // a heading and the wrapped requirements, with fallback text for empty fields.
        std::vector<std::string> lines{"DESCRIPTION"};
        for (std::string& line :
             WrapDocumentText(entry.description.empty() ? std::string("No description provided.") : entry.description,
                              kDetailColumns)) {
            lines.push_back(std::move(line));
        }
        lines.emplace_back();
        lines.emplace_back("REQUIREMENTS");
        for (std::string& line : WrapDocumentText(
                 entry.requirements.empty() ? std::string("None listed.") : entry.requirements, kDetailColumns)) {
            lines.push_back(std::move(line));
        }
        const std::uint64_t m = lines.size();
        detailScroll = std::min<std::uint64_t>(detailScroll, m > kDetailLinesShown ? m - kDetailLinesShown : 0);
        for (std::uint64_t j = detailScroll; j < detailScroll + kDetailLinesShown && j < m; ++j) {
            DrawFormLabel(canvas, 92 + 10 * static_cast<std::int32_t>(j - detailScroll), lines[j]);
        }
        DrawButton(canvas, {205, 284, 350, 309}, "Back to List", false);
        // Applying is offered only for an open squad and only to a player in no squad; an outgoing
        // application to this squad changes the label to "Applied".
        if (entry.open && state.clanId.empty()) {
            const bool applied =
                std::any_of(state.outgoingApplications.begin(), state.outgoingApplications.end(),
                            [&](const clan::Application& application) { return application.clanId == entry.id; });
            DrawButton(canvas, {470, 284, 595, 309}, applied ? "Applied" : "Apply to Join", false);
        }
        // The hint appears only when the detail lines do not all fit.
        if (m > kDetailLinesShown) {
            canvas.DrawText(resources, kSmallFont, kContentX, 270, "Scroll to read more", RampColor(6, 0.8));
        }
        return;
    }

    for (std::size_t k = listOffset; k < listOffset + 5 && k < state.directory.size(); ++k) {
        const clan::DirectoryEntry& entry = state.directory[k];
        // Five rows, 29 pixels apart, counted from the first shown entry.
        const std::int32_t r = 29 * static_cast<std::int32_t>(k - listOffset);
        // Compared by address, so only the entry found above is highlighted even if ids repeat.
        const bool isSelected = selected != state.directory.end() && &entry == &*selected;
        canvas.FillRect({205, r + 75, 595, r + 100}, isSelected ? RampColor(6, 0.18) : RampColor(17, 0.18));
        // Tag and name together are cut at 33 characters.
        canvas.DrawText(resources, kSmallFont, 210, r + 80,
                        SquadLabel(entry.tag, entry.name).substr(0, kDirectoryNameChars), RampColor(6, 0.85));
        if (entry.open) {
            canvas.DrawText(resources, kSmallFont, 520, r + 80, "OPEN", RampColor(6, 0.85));
        } else {
            canvas.DrawText(resources, kSmallFont, 520, r + 80, "CLOSED", RampColor(15, 0.85));
        }
    }
    canvas.DrawText(resources, kSmallFont, kContentX, 235, "Select a squad to read its description and requirements.",
                    RampColor(6, 0.8));
}

}  // namespace quarrix::client::ui
