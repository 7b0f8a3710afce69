// The lobby pages' input: pointer clicks, key presses, wheel steps and typed
// text become changes of the page set and squad and ranked requests. All
// boxes are inclusive rectangles of the 640 x 480 canvas, the same the pages
// draw.
#include <algorithm>
#include <vector>

#include "lobby/briefing_document.h"
#include "lobby/lobby_pages.h"

namespace quarrix::client::ui {
namespace {

// Upper bound of detailScroll, shared by the wheel and the Up/Down keys so both stop at the same
// place.
constexpr std::uint64_t kMaxDetailScroll = 500;
// Number of squad rows the directory shows at once; listOffset pages and clamps by this count.
constexpr std::uint64_t kDirectoryPageSize = 5;

// Plain ASCII test, independent of locale, so bytes outside a-z, A-Z and 0-9 are always rejected.
bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The typing limit of a form field.
std::size_t FieldLimit(std::int32_t view, std::int32_t field) {
    // Field 0 of the create form is the name (32) and any other field is the tag (3), matching the
    // lengths the Create button later checks; every view without its own case, such as settings,
    // gets 500.
    switch (view) {
        case kSquadCreate:
            return field == 0 ? 32 : 3;
        case kSquadInvite:
            return 24;
        default:
            return 500;  // the listing's description and requirements
    }
}

// Offset that shows the last full page, or 0 when everything fits: 12 entries with a page of 5
// give 7, showing entries 7..11, while 3 entries give 0.
std::uint64_t LastOffset(std::size_t count, std::uint64_t pageSize) {
    return count > pageSize ? count - pageSize : 0;
}

}  // namespace

bool LobbyPages::HandleInput(const UiInput& event, std::uint64_t nowMs) {
    // Focus changes are taken even while unfocused, since they are the only way to become focused
    // again.
    if (event.kind == kUiFocus) {
        focused = event.focused;
        return false;
    }
    // The pointer position is stored before the focus check, so a click handled later still sees
    // where the pointer last was, even if it moved while the window was unfocused.
    if (event.kind == kUiPointer || event.kind == kUiWheel || (event.kind == kUiKey && event.key == kUiKeyMouse1)) {
        pointerX = event.x;
        pointerY = event.y;
    }
    if (!focused) return false;
    if (page == kUnitsBriefingPage) {
        // The briefing scroll widget gets the first chance at every event, so its own handling
        // wins over the page's wheel and key handling below.
        if (briefingScroll.HandleInput(event)) return true;
        if (event.kind == kUiWheel) {
            // Three lines per wheel step; positive steps move toward the start, so 2 steps call
            // ScrollBy(-6).
            briefingScroll.ScrollBy(-3 * event.wheel_steps);
            return true;
        }
    }
    if (page == kSquadsPage && squadView == kSquadDirectory && event.kind == kUiWheel) {
        return HandleSquadsWheel(event);
    }
    // Typed text only reaches a form while a field is active; otherwise it falls through and is
    // dropped by the key check below.
    if (event.kind == kUiText && HasTextInput()) {
        TypeIntoField(event.text);
        return true;
    }
    // Only fresh presses act: releases and auto-repeats are ignored, so holding a key or button
    // never fires twice.
    if (event.kind != kUiKey || !event.down || event.repeat) return false;
    if (HandleKeyPress(event.key)) return true;
    // A left click that no key handling consumed is routed by page; every other unhandled key is
    // ignored.
    if (event.key != kUiKeyMouse1) return false;
    switch (page) {
        case kSquadsPage:
            return HandleSquadsClick();
        case kYourStatisticsPage:
            return HandleStatsClick(nowMs);
        case kUnitsBriefingPage:
            return HandleBriefingClick();
        case kRankedPage:
            return HandleRankedClick();
        default:
            return false;
    }
}

bool LobbyPages::HandleSquadsWheel(const UiInput& event) {
    // Away from the user (positive steps) scrolls up, toward the user down.
    const std::int64_t steps = event.wheel_steps;
    // Moves value by the wheel steps, clamped to 0..limit: from 1, two steps away give 0, and from
    // 3 with limit 7, two steps toward give 5.
    const auto move = [steps](std::uint64_t value, std::uint64_t limit) -> std::uint64_t {
        if (steps > 0) return value > static_cast<std::uint64_t>(steps) ? value - static_cast<std::uint64_t>(steps) : 0;
        if (steps < 0) return std::min(value + static_cast<std::uint64_t>(-steps), limit);
        return value;
    };
    // While a squad's detail is open the wheel scrolls only the detail text, never the list behind
    // it.
    if (detailOpen) {
        detailScroll = move(detailScroll, kMaxDetailScroll);
        return true;
    }
    const std::size_t entries = clanState.directory.size();
    listOffset = move(listOffset, LastOffset(entries, kDirectoryPageSize));
    // Fetches more squads once the last loaded page is in view and the server reports more; with
    // 10 entries an offset of 5 satisfies 5 + 5 >= 10. The in-flight check keeps repeated wheel
    // steps from sending duplicate requests.
    if (clanState.hasMore && listOffset + kDirectoryPageSize >= entries && !SquadRequestInFlight()) {
        RequestNextDirectoryPage();
    }
    return true;
}

void LobbyPages::TypeIntoField(std::string_view text) {
    // Relies on the caller having checked HasTextInput, since activeField indexes formFields
    // directly.
    std::string& field = formFields[static_cast<std::size_t>(activeField)];
    const std::size_t limit = FieldLimit(squadView, activeField);
    for (const char c : text) {
        // Only printable ASCII is kept, and characters past the field's limit are dropped one by
        // one rather than the whole text being refused.
        if (c >= 0x20 && c <= 0x7E && field.size() < limit) field += c;
    }
}

bool LobbyPages::HandleKeyPress(UiKey key) {
    if (HasTextInput()) {
        switch (key) {
            // Enter and Escape both just leave the field; neither submits the form, which needs a
            // click on its button.
            case kUiKeyEnter:
            case kUiKeyEscape:
                activeField = -1;
                return true;
            case kUiKeyBackspace: {
                std::string& field = formFields[static_cast<std::size_t>(activeField)];
                if (!field.empty()) field.pop_back();
                return true;
            }
            case kUiKeyTab:
                // Tab cycles fields 0 and 1, but the invite form has only field 0, so there it
                // stays on 0.
                activeField = (activeField + 1) % (squadView == kSquadInvite ? 1 : 2);
                return true;
            default:
                // Keys a field does not use, such as the arrows, fall through to the page handling
                // below even while typing.
                break;
        }
    }
    if (page == kUnitsBriefingPage) {
        switch (key) {
            case kUiKeyUp:
                briefingScroll.ScrollBy(-1);
                return true;
            case kUiKeyDown:
                briefingScroll.ScrollBy(1);
                return true;
            case kUiKeyPageUp:
                briefingScroll.ScrollBy(-11);
                return true;
            case kUiKeyPageDown:
                briefingScroll.ScrollBy(11);
                return true;
            case kUiKeyHome:
                // Home and End move by 100000 steps in one call instead of setting a position.
                briefingScroll.ScrollBy(-100000);
                return true;
            case kUiKeyEnd:
                briefingScroll.ScrollBy(100000);
                return true;
            case kUiKeyLeft:
                // The link is copied first because loading replaces the document that owns it.
                if (!briefing.previous.empty()) LoadDocument(std::string(briefing.previous));
                return true;
            case kUiKeyRight:
                if (!briefing.next.empty()) LoadDocument(std::string(briefing.next));
                return true;
            default:
                break;
        }
    }
    if (page == kSquadsPage && squadView == kSquadDirectory && (key == kUiKeyDown || key == kUiKeyUp)) {
        // Up/Down move whichever the wheel would move: the detail text when open, otherwise the
        // list; Down stops at the limit and Up at 0.
        std::uint64_t& value = detailOpen ? detailScroll : listOffset;
        const std::uint64_t limit =
            detailOpen ? kMaxDetailScroll : LastOffset(clanState.directory.size(), kDirectoryPageSize);
        if (key == kUiKeyDown) {
            if (value < limit) ++value;
        } else if (value > 0) {
            --value;
        }
        return true;
    }
    return false;
}

bool LobbyPages::HandleRankedClick() {
    // Boxes are inclusive, and the chain below stops at the first box hit, so each click sends at
    // most one request.
    const auto hit = [this](std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
        return pointerX >= x0 && pointerX <= x1 && pointerY >= y0 && pointerY <= y1;
    };
    const clan::Json& party = rankedStatus.Member("party");
    const bool queued = party.Member("queued").IsTrue();
    const bool readyCheck = rankedStatus.Member("ready").kind == clan::Json::kObject;
    const bool inMatch = rankedStatus.Member("match").kind == clan::Json::kObject;
    const std::string queuePath(clan::kRankedQueuePath);
    // Choosing a vehicle only changes local state; nothing is sent.
    if (hit(267, 360, 139, 163)) {
        rankedVehicle = 0;
    } else if (hit(267, 360, 169, 193)) {
        rankedVehicle = 1;
    } else if (hit(470, 575, 35, 57)) {
        StartRanked("GET", std::string(clan::kRankedStatusPath), "");
    } else if (hit(395, 565, 226, 252) && rankedStatus.Member("queueOpen").IsTrue() && !queued && !readyCheck &&
               !inMatch) {
        StartRanked("POST", queuePath, "");
    } else if (hit(395, 565, 258, 284) && queued) {
        StartRanked("DELETE", queuePath, "");
    } else if (hit(395, 475, 342, 368) && readyCheck) {
        StartRanked("POST", std::string(clan::kRankedReadyAcceptPath), "");
    } else if (hit(485, 565, 342, 368) && readyCheck) {
        StartRanked("POST", std::string(clan::kRankedReadyDeclinePath), "");
    } else {
        return false;
    }
    return true;
}

bool LobbyPages::HandleStatsClick(std::uint64_t nowMs) {
    // All three stats buttons share the row y 430..443.
    if (pointerY < 430 || pointerY > 443) return false;
    if (pointerX >= 430 && pointerX <= 479) {
        statsCurrent = true;
    } else if (pointerX >= 484 && pointerX <= 533) {
        statsCurrent = false;
    } else if (pointerX < 382 || pointerX > 425) {
        return false;
    }
    RequestStats(nowMs);
    return true;
}

bool LobbyPages::HandleBriefingClick() {
    const auto hit = [this](std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
        return pointerX >= x0 && pointerX <= x1 && pointerY >= y0 && pointerY <= y1;
    };
    // Links are copied before loading: the load replaces the document they belong to.
    if (hit(10, 65, 204, 227)) {
        if (!briefing.previous.empty()) LoadDocument(std::string(briefing.previous));
        return true;
    }
    if (hit(574, 629, 205, 228)) {
        if (!briefing.next.empty()) LoadDocument(std::string(briefing.next));
        return true;
    }
    // Tab i is ShowBriefingTopic(i); the array is in topic order, not screen order, so tab 2 is
    // the leftmost at x 12, and each tab spans 80 pixels.
    constexpr std::int32_t kTopicLeft[4] = {82, 171, 12, 241};
    for (std::int32_t i = 0; i < 4; ++i) {
        if (hit(kTopicLeft[i], kTopicLeft[i] + 79, 9, 32)) {
            ShowBriefingTopic(i);
            return true;
        }
    }
    // In-document links come last, so the fixed buttons and tabs win where they overlap.
    for (const BriefingLink& link : briefingLinks) {
        if (hit(link.area.x0, link.area.x1, link.area.y0, link.area.y1)) {
            LoadDocument(std::string(link.target));
            return true;
        }
    }
    return false;
}

bool LobbyPages::HandleSquadsClick() {
    if (pointerX >= 500 && pointerX <= 590 && pointerY >= 42 && pointerY <= 64) {
        // A default Action is sent from the box at 500..590, 42..64.
        StartClan(clan::Action{});
        return true;
    }
    // One menu row per view from 0 to kSquadApplications, 20 pixels apart and 14 tall: row 2 spans
    // y 75..88.
    for (std::int32_t i = 0; i <= kSquadApplications; ++i) {
        if (pointerX >= 33 && pointerX <= 157 && pointerY >= 35 + 20 * i && pointerY <= 48 + 20 * i) {
            // Switching views resets all per-view state, so no text, offset, pending confirmation
            // or notice carries over to another view.
            squadView = i;
            activeField = -1;
            listOffset = 0;
            formFields = {};
            confirmPending = false;
            squadNotice.clear();
            squadNoticeIsError = false;
            detailOpen = false;
            detailScroll = 0;
            // Settings starts from the squad's current listing so Save sends unchanged values
            // unless edited.
            if (i == kSquadSettings) {
                formFields[0] = clanState.description;
                formFields[1] = clanState.requirements;
                settingsOpen = clanState.open;
                settingsAutoAccept = clanState.autoAccept;
            }
            return true;
        }
    }
    // The refresh and the menu stay usable during a request; view buttons wait, so one click
    // cannot queue a second action.
    if (!clanLoaded || SquadRequestInFlight()) return false;
    return HandleSquadsViewClick();
}

// Pages a seven-row list by 7 through buttons at y 315..340; lists of seven or fewer show no
// pager.
bool LobbyPages::HandleSevenPager(std::size_t count) {
    if (count <= 7 || pointerY < 315 || pointerY > 340) return false;
    if (pointerX >= 205 && pointerX <= 265) {
        // A click inside a button is consumed even when it cannot move: with 10 entries Next goes
        // 0 to 7, then stays since 14 < 10 fails.
        if (listOffset >= 7) listOffset -= 7;
        return true;
    }
    if (pointerX >= 275 && pointerX <= 335) {
        if (listOffset + 7 < count) listOffset += 7;
        return true;
    }
    return false;
}

void LobbyPages::RequestNextDirectoryPage() {
    clan::Action action;
    action.kind = clan::kDirectoryPage;
    // Asks for directoryPage, which this file only reads.
    action.page = directoryPage;
    StartClan(std::move(action));
}

bool LobbyPages::HandleSquadsViewClick() {
    const clan::State& state = clanState;
    // An empty clanId means the player is in no squad.
    const bool inSquad = !state.clanId.empty();
    const bool owner = state.isOwner;
    const std::int32_t x = pointerX;
    const std::int32_t y = pointerY;
    const auto hit = [x, y](std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    };
    // The row r (0..6) of a list of seven under the pointer, or -1.
    const auto rowOfSeven = [y]() -> std::int32_t {
        for (std::int32_t r = 0; r < 7; ++r) {
            // Rows are 22 pixels tall at a pitch of 32, so y 107..116 falls between rows 0 and 1
            // and gives -1.
            if (y >= 85 + 32 * r && y <= 106 + 32 * r) return r;
        }
        return -1;
    };
    // Accept (true), decline (false) or neither on a row of invitations or applications.
    const auto acceptOrDecline = [&](std::size_t count, const auto& send) {
        const std::int32_t r = rowOfSeven();
        // r is checked before k is used, so a miss never indexes the list; k adds listOffset so
        // rows map to the page shown.
        const std::size_t k = listOffset + static_cast<std::size_t>(r);
        if (r < 0 || k >= count) return false;
        // The row already fixes y, so the buttons span the whole canvas height and only x decides.
        if (hit(476, 532, 0, 479)) {
            send(k, true);
        } else if (hit(538, 594, 0, 479)) {
            send(k, false);
        } else {
            return false;
        }
        return true;
    };

    switch (squadView) {
        case kSquadInvitations:
            // Invitations can only be answered by a player in no squad.
            if (inSquad) return false;
            if (HandleSevenPager(state.invites.size())) return true;
            return acceptOrDecline(state.invites.size(), [&](std::size_t k, bool accept) {
                clan::Action action;
                action.kind = clan::kAnswerInvitation;
                action.id = state.invites[k].id;
                action.accept = accept;
                StartClan(std::move(action));
            });
        case kSquadCreate:
            if (inSquad) return false;
            if (hit(205, 580, 92, 116)) {
                activeField = 0;
            } else if (hit(205, 580, 140, 164)) {
                activeField = 1;
            } else if (hit(205, 310, 195, 220)) {
                const std::string name = TrimWhitespace(formFields[0]);
                const std::string tag = TrimWhitespace(formFields[1]);
                // Name and tag are trimmed before checking, so spaces do not count toward 3..32 or
                // 1..3.
                if (name.size() >= 3 && name.size() <= 32 && !tag.empty() && tag.size() <= 3 &&
                    std::all_of(tag.begin(), tag.end(), IsLetterOrDigit)) {
                    clan::Action action;
                    action.kind = clan::kCreateSquad;
                    action.argument = name;
                    action.tag = tag;
                    StartClan(std::move(action));
                    activeField = -1;
                } else {
                    // The notice is set only on failure; a valid form sends the action and leaves
                    // the notice as it was.
                    squadNotice = "Enter a squad name (3-32) and tag (1-3 letters or numbers).";
                    squadNoticeIsError = true;
                }
            } else {
                return false;
            }
            return true;
        case kSquadInvite:
            if (!owner) return false;
            if (hit(205, 580, 92, 116)) {
                activeField = 0;
            } else if (hit(205, 310, 145, 170)) {
                std::string username = TrimWhitespace(formFields[0]);
                if (username.size() >= 3 && username.size() <= 24 &&
                    std::all_of(username.begin(), username.end(),
                                [](char c) { return IsLetterOrDigit(c) || c == '_'; })) {
                    // The username is lowercased only after it has passed the check.
                    std::transform(username.begin(), username.end(), username.begin(),
                                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
                    clan::Action action;
                    action.kind = clan::kInvitePlayer;
                    action.id = state.clanId;
                    action.argument = std::move(username);
                    StartClan(std::move(action));
                    activeField = -1;
                } else {
                    squadNotice = "Enter a username (3-24 letters, numbers, or _).";
                    squadNoticeIsError = true;
                    // A rejected username puts the cursor back in its field.
                    activeField = 0;
                }
            } else {
                return false;
            }
            return true;
        case kSquadMembers: {
            if (!owner) return false;
            std::vector<const clan::RosterEntry*> members;
            for (const clan::RosterEntry& entry : state.roster) {
                // Owners are left out, so row numbers and paging count only removable members.
                if (!entry.owner) members.push_back(&entry);
            }
            if (HandleSevenPager(members.size())) return true;
            const std::int32_t r = rowOfSeven();
            const std::size_t k = listOffset + static_cast<std::size_t>(r);
            // Only the button at 525..590 on a listed row removes; the row itself does nothing.
            if (r < 0 || k >= members.size() || !hit(525, 590, 0, 479)) return false;
            clan::Action action;
            action.kind = clan::kRemoveMember;
            action.id = state.clanId;
            action.argument = members[k]->id;
            StartClan(std::move(action));
            return true;
        }
        case kSquadLeave:
        case kSquadDisband: {
            // Leave is for members who are not the owner, Disband only for the owner.
            const bool allowed = squadView == kSquadLeave ? inSquad && !owner : owner;
            if (!allowed || !hit(205, 365, 140, 165)) return false;
            // The first click only arms confirmation; the second sends. Switching views clears
            // confirmPending, so confirmation does not survive a view change.
            if (!confirmPending) {
                confirmPending = true;
                squadNotice = "Click again to confirm.";
            } else {
                clan::Action action;
                action.kind = squadView == kSquadLeave ? clan::kLeaveSquad : clan::kDisbandSquad;
                action.id = state.clanId;
                StartClan(std::move(action));
                confirmPending = false;
            }
            return true;
        }
        case kSquadDirectory: {
            const std::size_t entries = state.directory.size();
            if (detailOpen) {
                // Every click while the detail is open is consumed, even outside its buttons, so
                // rows behind it cannot be picked.
                if (hit(205, 350, 284, 309)) {
                    detailOpen = false;
                    detailScroll = 0;
                } else if (hit(470, 595, 284, 309) && !inSquad) {
                    const auto entry =
                        std::find_if(state.directory.begin(), state.directory.end(),
                                     [&](const clan::DirectoryEntry& e) { return e.id == selectedSquadId; });
                    // The squad is found again by id because the directory may have changed since
                    // it was selected; a missing squad sends nothing.
                    const bool applied =
                        entry != state.directory.end() &&
                        std::any_of(state.outgoingApplications.begin(), state.outgoingApplications.end(),
                                    [&](const clan::Application& a) { return a.clanId == entry->id; });
                    // Applying needs the squad to still be listed, open to applications and not
                    // already applied to.
                    if (entry != state.directory.end() && entry->open && !applied) {
                        clan::Action action;
                        action.kind = clan::kApplyToSquad;
                        action.id = entry->id;
                        StartClan(std::move(action));
                    }
                }
                return true;
            }
            if (hit(205, 265, 315, 340)) {
                listOffset = listOffset < kDirectoryPageSize ? 0 : listOffset - kDirectoryPageSize;
                return true;
            }
            if (hit(275, 335, 315, 340)) {
                if (listOffset + kDirectoryPageSize < entries) {
                    // Advances by a page but never past the last full page: 12 entries at offset 5
                    // give min(10, 7) = 7. Only when no loaded entries remain does Next ask for
                    // more.
                    listOffset = std::min<std::uint64_t>(listOffset + kDirectoryPageSize, entries - kDirectoryPageSize);
                } else if (state.hasMore) {
                    RequestNextDirectoryPage();
                }
                return true;
            }
            for (std::int32_t r = 0; r < 5; ++r) {
                const std::size_t k = listOffset + static_cast<std::size_t>(r);
                // Five rows at a pitch of 29, each 26 tall, only where an entry exists.
                if (k < entries && hit(205, 595, 75 + 29 * r, 100 + 29 * r)) {
                    selectedSquadId = state.directory[k].id;
                    detailOpen = true;
                    detailScroll = 0;
                    return true;
                }
            }
            return false;
        }
        case kSquadSettings:
            if (!owner) return false;
            if (hit(205, 580, 92, 116)) {
                activeField = 0;
            } else if (hit(205, 580, 148, 172)) {
                activeField = 1;
            } else if (hit(205, 395, 195, 220)) {
                // Both toggles change only local copies; the squad keeps its settings until Save
                // sends them.
                settingsOpen = !settingsOpen;
            } else if (hit(205, 395, 225, 250)) {
                settingsAutoAccept = !settingsAutoAccept;
            } else if (hit(205, 350, 275, 300)) {
                clan::Action action;
                action.kind = clan::kSaveListing;
                action.id = state.clanId;
                // Text is trimmed on save, not while typing.
                action.description = TrimWhitespace(formFields[0]);
                action.requirements = TrimWhitespace(formFields[1]);
                action.open = settingsOpen;
                action.autoAccept = settingsAutoAccept;
                StartClan(std::move(action));
                activeField = -1;
            } else {
                return false;
            }
            return true;
        case kSquadApplications:
            if (!owner) return false;
            // Applications are paged by seven like invitations, but only the owner may answer
            // them.
            if (HandleSevenPager(state.incomingApplications.size())) return true;
            return acceptOrDecline(state.incomingApplications.size(), [&](std::size_t k, bool accept) {
                clan::Action action;
                action.kind = clan::kAnswerApplication;
                action.id = state.clanId;
                action.argument = state.incomingApplications[k].id;
                action.accept = accept;
                StartClan(std::move(action));
            });
        default:
            return false;
    }
}

}  // namespace quarrix::client::ui
