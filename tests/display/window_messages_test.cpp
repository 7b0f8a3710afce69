/*
 * Checks RouteWindowMessage, which turns one Windows message (message, wparam, lparam), plus raw
 * mouse data when given, into queued PlatformInput events, changes to a shared WindowFlags, and a
 * MessageOutcome telling the caller whether to run default handling, destroy the window, release
 * the cursor, post quit, move or set the cursor. The fixture keeps one WindowFlags and one event
 * queue for the whole test, so earlier messages such as Alt down or focus change how later ones
 * route. Take drains the queue between expectations.
 */
#include "display/window_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/platform_events.h"

namespace quarrix::client {
namespace {

namespace wm = window_message;

// These are the standard lparam key bits: 29 is the context code set while Alt is held, 30 the
// previous key state.
constexpr std::int64_t kAlt = std::int64_t{1} << 29;
constexpr std::int64_t kWasDown = std::int64_t{1} << 30;
// A key-up carries both the transition bit 31 and bit 30, giving 0xC0000000, the same high bits as
// the 0xC01E0001 used below.
constexpr std::int64_t kReleased = std::int64_t{1} << 31 | kWasDown;

PlatformInput Key(const char* name, bool down, bool repeat = false) {
    return quarrix::test::KeyEvent(name, down, repeat);
}
PlatformInput Character(const char* text) {
    return quarrix::test::CharacterEvent(text);
}
PlatformInput Motion(float x, float y, float wheel) {
    return quarrix::test::MotionEvent(x, y, wheel);
}

class WindowMessages : public testing::Test {
protected:
    // Every Send goes through the same flags_ and events_, so state carries from one message to
    // the next within a test.
    MessageOutcome Send(std::uint32_t message, std::uint64_t wparam = 0, std::int64_t lparam = 0,
                        const RawMouseInput* raw = nullptr) {
        return RouteWindowMessage(flags_, {message, wparam, lparam, 0}, raw, events_);
    }
    // Returns the queued events and leaves the queue empty, so each expectation sees only what
    // arrived since the last Take.
    std::vector<PlatformInput> Take() { return std::exchange(events_, {}); }

    WindowFlags flags_;
    std::vector<PlatformInput> events_;
};

TEST_F(WindowMessages, TypedLetterGivesKeyCharacterKey) {
    // 0x41 is the virtual-key code of A and 0x001E0001 a repeat count of 1 with scan code 0x1E;
    // key-down and key-up are consumed while the character message still goes to default handling.
    EXPECT_FALSE(Send(wm::kKeyDown, 0x41, 0x001E0001).call_default);
    EXPECT_TRUE(Send(wm::kChar, 'a', 0x001E0001).call_default);
    EXPECT_FALSE(Send(wm::kKeyUp, 0x41, 0xC01E0001).call_default);
    EXPECT_THAT(Take(), testing::ElementsAre(Key("a", true), Character("a"), Key("a", false)));

    // Bit 30 set on a key-down marks auto-repeat, which becomes a key event with repeat true.
    Send(wm::kKeyDown, 0x41, kWasDown);  // auto-repeat
    Send(wm::kKeyUp, 0x41, kReleased);
    EXPECT_THAT(Take(), testing::ElementsAre(Key("a", true, true), Key("a", false)));
}

TEST_F(WindowMessages, CharactersOnlyFromPrintableAscii) {
    // Return, tab, other control codes, DEL, codes above 126 and a non-ASCII code point all go to
    // default handling and queue nothing; space and tilde, the two ends of the printable range, do
    // queue characters.
    for (std::uint64_t code : {13u, 9u, 31u, 127u, 200u, 0x263Au}) EXPECT_TRUE(Send(wm::kChar, code).call_default);
    Send(wm::kChar, ' ');
    Send(wm::kChar, '~');
    EXPECT_THAT(Take(), testing::ElementsAre(Character(" "), Character("~")));
}

TEST_F(WindowMessages, AltEnterRequestsTheToggleOnceAndSwallowsEnter) {
    // 18 is the virtual-key code of Alt.
    Send(wm::kSysKeyDown, 18, kAlt);
    MessageOutcome outcome = Send(wm::kSysKeyDown, wm::kKeyReturn, kAlt);
    EXPECT_FALSE(outcome.call_default);
    EXPECT_TRUE(flags_.fullscreen_toggle_requested);
    // Cleared here as the message pump would clear it, so the expectation below shows the repeats
    // do not set it again.
    flags_.fullscreen_toggle_requested = false;              // taken by the pump
    Send(wm::kSysKeyDown, wm::kKeyReturn, kAlt | kWasDown);  // repeats
    Send(wm::kSysKeyDown, wm::kKeyReturn, kAlt | kWasDown);
    EXPECT_FALSE(flags_.fullscreen_toggle_requested);
    // Enter held past Alt's release arrives as plain key messages yet stays swallowed, and its
    // key-up clears enter_swallowed so the next Enter is ordinary.
    Send(wm::kKeyDown, wm::kKeyReturn, kWasDown);  // Alt released first: still swallowed
    EXPECT_FALSE(Send(wm::kKeyUp, wm::kKeyReturn, kReleased).call_default);
    EXPECT_FALSE(flags_.enter_swallowed);
    Send(wm::kKeyUp, 18, kReleased);
    // Only Alt's own down and up reach the queue; no Enter of the combination does.
    EXPECT_THAT(Take(), testing::ElementsAre(Key("alt", true), Key("alt", false)));
    // The carriage return character of Alt+Enter is consumed; any other Alt character goes to
    // default handling.
    EXPECT_TRUE(Send(wm::kSysChar, '\r', kAlt).call_default == false);
    EXPECT_TRUE(Send(wm::kSysChar, 'x', kAlt).call_default);

    // Enter alone is an ordinary key.
    Send(wm::kKeyDown, wm::kKeyReturn, 0);
    Send(wm::kKeyUp, wm::kKeyReturn, kReleased);
    EXPECT_THAT(Take(), testing::ElementsAre(Key("enter", true), Key("enter", false)));
    EXPECT_FALSE(flags_.fullscreen_toggle_requested);
}

TEST_F(WindowMessages, OnlyF4ReachesTheDefaultHandlingAndUnnamedKeysQueueNothing) {
    // Consuming Alt and F10 (0x79) keeps default handling from opening the system menu, while
    // Alt+F4 is passed on so the system can close the window; all three are still queued as keys.
    EXPECT_FALSE(Send(wm::kSysKeyDown, 18, kAlt).call_default);         // no system menu from Alt
    EXPECT_FALSE(Send(wm::kSysKeyDown, 0x79, 0).call_default);          // nor from F10
    EXPECT_TRUE(Send(wm::kSysKeyDown, wm::kKeyF4, kAlt).call_default);  // Alt+F4 closes
    // Keys with no name, here the keypad multiply and the left Windows key, are consumed and queue
    // nothing.
    EXPECT_FALSE(Send(wm::kKeyDown, 106, 0).call_default);              // pad multiply: unnamed
    EXPECT_FALSE(Send(wm::kKeyDown, 0x5B, 0).call_default);             // Windows key
    EXPECT_THAT(Take(), testing::ElementsAre(Key("alt", true), Key("f10", true), Key("f4", true)));
}

TEST_F(WindowMessages, EscapeClosesOnlyWhenAskedTo) {
    Send(wm::kKeyDown, wm::kKeyEscape, 0);
    EXPECT_THAT(Take(), testing::ElementsAre(Key("escape", true)));
    flags_.escape_closes = true;
    // With escape_closes set, Escape asks the caller to destroy the window instead of queuing a
    // key event.
    const MessageOutcome outcome = Send(wm::kKeyDown, wm::kKeyEscape, 0);
    EXPECT_TRUE(outcome.destroy_window);
    EXPECT_FALSE(outcome.call_default);
    EXPECT_TRUE(Take().empty());

    // WM_DESTROY releases the cursor and posts quit rather than using default handling.
    const MessageOutcome destroyed = Send(wm::kDestroy);
    EXPECT_TRUE(destroyed.release_cursor);
    EXPECT_TRUE(destroyed.post_quit);
    EXPECT_FALSE(destroyed.call_default);
}

TEST_F(WindowMessages, MouseButtonsPositionsAndWheel) {
    Send(wm::kLeftButtonDown);
    Send(wm::kLeftButtonUp);
    Send(wm::kRightButtonDown);
    Send(wm::kMiddleButtonDown);
    Send(wm::kMiddleButtonUp);
    Send(wm::kRightButtonUp);
    // 0x0203 is the left-button double-click message.
    Send(0x0203);  // double clicks queue nothing
    // The right button maps to mouse3 and the middle button to mouse2.
    EXPECT_THAT(Take(), testing::ElementsAre(Key("mouse1", true), Key("mouse1", false), Key("mouse3", true),
                                             Key("mouse2", true), Key("mouse2", false), Key("mouse3", false)));

    // The low word 0xFFFB is read as a signed 16-bit value, so x is -5; the high word gives y =
    // 300.
    Send(wm::kMouseMove, 0, (std::int64_t{300} << 16) | 0xFFFB);  // (-5, 300)
    // The delta is the signed high word of wparam: 0xFF10 is -240, and at 120 per notch that is
    // -2.
    Send(wm::kMouseWheel, std::uint64_t{0xFF10} << 16, 0);        // -240: two steps towards the player
    std::vector<PlatformInput> events = Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kInputMouseMove);
    EXPECT_EQ(events[0].x, -5.0f);
    EXPECT_EQ(events[0].y, 300.0f);
    EXPECT_EQ(events[1], Motion(0.0f, 0.0f, -2.0f));
}

TEST_F(WindowMessages, ConfinedCursorGivesOnlyRawRelativeMotion) {
    const RawMouseInput moved{false, 10, -3, true, 120};
    const RawMouseInput absolute{true, 30000, 30000, false, 0};
    // Raw input is wanted only while the cursor is confined, and then ordinary mouse-move and
    // wheel messages queue nothing, so motion is not counted twice.
    EXPECT_FALSE(WantsRawInput(flags_, wm::kInput));
    Send(wm::kInput, 0, 0, &moved);  // not confined: ignored
    flags_.cursor_confined = true;
    EXPECT_TRUE(WantsRawInput(flags_, wm::kInput));
    EXPECT_FALSE(WantsRawInput(flags_, wm::kMouseMove));
    Send(wm::kMouseMove, 0, 0x00100010);
    Send(wm::kMouseWheel, std::uint64_t{120} << 16, 0);
    EXPECT_TRUE(Send(wm::kInput, 0, 0, &moved).call_default);
    Send(wm::kInput, 0, 0, &absolute);
    Send(wm::kInput, 0, 0, nullptr);  // unreadable
    // Of the raw messages only the one with fields {false, 10, -3, true, 120} queues a motion, its
    // 120 counted as one wheel step; the other field set and the null pointer queue nothing.
    EXPECT_THAT(Take(), testing::ElementsAre(Motion(10.0f, -3.0f, 1.0f)));
}

TEST_F(WindowMessages, FocusSizeAndDisplayFlags) {
    Send(wm::kSetFocus);
    EXPECT_TRUE(flags_.focused);
    flags_.enter_swallowed = true;
    // Losing focus releases the cursor, still allows default handling and clears enter_swallowed;
    // fullscreen_reentry_pending is set only when exclusive fullscreen was on.
    MessageOutcome lost = Send(wm::kKillFocus);
    EXPECT_TRUE(lost.release_cursor);
    EXPECT_TRUE(lost.call_default);
    EXPECT_FALSE(flags_.focused);
    EXPECT_FALSE(flags_.enter_swallowed);
    EXPECT_FALSE(flags_.fullscreen_reentry_pending);
    flags_.exclusive_fullscreen = true;
    Send(wm::kKillFocus);
    EXPECT_TRUE(flags_.fullscreen_reentry_pending);
    std::vector<PlatformInput> events = Take();
    // One focus-gained event and two focus-lost events, one per kill-focus message.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, kInputFocusGained);
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[1].kind, kInputFocusLost);
    EXPECT_FALSE(events[1].down);

    // A minimised size message sets no resize; while mode_switch_in_progress is set, size and
    // display-change messages set no flags either.
    Send(wm::kSize, wm::kSizeMinimized);
    EXPECT_FALSE(flags_.resize_pending);  // minimising is not a resize
    flags_.mode_switch_in_progress = true;
    Send(wm::kSize, 0);
    Send(wm::kDisplayChange);
    EXPECT_FALSE(flags_.resize_pending);
    EXPECT_FALSE(flags_.display_change_pending);
    flags_.mode_switch_in_progress = false;
    Send(wm::kSize, 0);  // restored
    Send(wm::kDisplayChange);
    EXPECT_TRUE(flags_.resize_pending);
    EXPECT_TRUE(flags_.display_change_pending);
}

TEST_F(WindowMessages, SystemRequestsOfTheWindow) {
    // The minimum-size request is answered by the caller and not by default handling.
    MessageOutcome outcome = Send(wm::kGetMinMaxInfo);
    EXPECT_TRUE(outcome.set_min_track_size);
    EXPECT_FALSE(outcome.call_default);

    // A DPI change moves the window to the suggested rectangle only while windowed; otherwise
    // default handling takes it.
    outcome = Send(wm::kDpiChanged);
    EXPECT_TRUE(outcome.move_to_suggested_rect);
    flags_.windowed = false;
    outcome = Send(wm::kDpiChanged);
    EXPECT_FALSE(outcome.move_to_suggested_rect);
    EXPECT_TRUE(outcome.call_default);

    // The lparam is the hit-test code; outside the client area the cursor is left to default
    // handling.
    outcome = Send(wm::kSetCursor, 0, 2);  // over the caption: default
    EXPECT_TRUE(outcome.call_default);
    outcome = Send(wm::kSetCursor, 0, wm::kHitClient);
    EXPECT_EQ(outcome.cursor, CursorShape::Arrow);
    // Result 1 tells Windows the cursor has been set.
    EXPECT_EQ(outcome.result, 1);
    flags_.cursor_hidden = true;
    EXPECT_EQ(Send(wm::kSetCursor, 0, wm::kHitClient).cursor, CursorShape::Arrow);  // not focused
    flags_.focused = true;
    // The cursor is hidden only when cursor_hidden and focused are both set.
    EXPECT_EQ(Send(wm::kSetCursor, 0, wm::kHitClient).cursor, CursorShape::Hidden);
    // None of these messages queue any event.
    EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace quarrix::client
