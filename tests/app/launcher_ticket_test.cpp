/*
 * Tests the launcher ticket hand-over without real pipes: splitting a ticket line into the connect
 * password and the sign-in token, refusing malformed tickets, checking pipe ids, reading a line
 * byte by byte, and reading a line through a scripted TicketPipeEndpoint. ScriptedEndpoint and its
 * Channel both hold a reference to one Script. A test sets that script's counters and failure
 * flags, runs the reader, and then checks the same Script, for example its acknowledged flag.
 * ApplyFailure and PipeFailure turn a thrown runtime_error into its message and return an empty
 * string when nothing throws.
 */
#include "app/launcher_ticket.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "app/options.h"

namespace quarrix::client {
namespace {

// The cases below treat this as a valid ticket: exactly 24 characters starting with "QX". Each
// refused case changes one thing: the length (23 or 25), the tag, or a character such as '+', '/'
// or '='.
const std::string kTicket = "QXabcdefghijklmnopqrstu_";  // 24 characters, tag "QX"

// Takes the line by value because ApplyLauncherTicketLine empties the string it is given, so the
// caller's copy stays intact.
std::string ApplyFailure(std::string line, GameOptions& options) {
    try {
        ApplyLauncherTicketLine(line, options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(LauncherTicketTest, LineSplitsIntoTicketAndSignInToken) {
    struct Case {
        std::string line;
        std::string token;  // expected launcher_token afterwards ("old" when untouched)
    };
    // The token is everything after the second space, inner spaces included. With fewer than two
    // spaces the token keeps its earlier value, and a second space with nothing after it sets the
    // token to empty.
    const Case cases[] = {
        {kTicket, "old"},
        {kTicket + " flags", "old"},  // one space: no token
        {kTicket + " flags ", ""},    // nothing after the second space
        {kTicket + " flags token with spaces", "token with spaces"},
    };
    for (const Case& c : cases) {
        GameOptions options;
        // Set beforehand so the cases can tell a token left untouched apart from a token set to
        // the empty string.
        options.launcher_token = "old";
        std::string line = c.line;
        ApplyLauncherTicketLine(line, options);
        EXPECT_EQ(options.connect.password, kTicket) << c.line;
        EXPECT_EQ(options.launcher_token, c.token) << c.line;
        // Every successful apply leaves the passed line empty.
        EXPECT_TRUE(line.empty());
    }
}

TEST(LauncherTicketTest, BadTicketsAreRefused) {
    const std::string message = "Invalid launcher ticket handoff; relaunch from Quarrix3";
    // All refusals give this one message, and the password must stay empty afterwards, so a bad
    // line leaves no partial state behind.
    const std::string bad[] = {
        "",
        kTicket.substr(0, 23),
        kTicket + "A",
        kTicket + "\r",  // a carriage return is part of the ticket
        "XQ" + kTicket.substr(2),
        "QXabcdefghijklmnopqrst+/",
        "QXabcdefghijklmnopqrstu=",
    };
    for (const std::string& line : bad) {
        GameOptions options;
        EXPECT_EQ(ApplyFailure(line, options), message) << line;
        EXPECT_TRUE(options.connect.password.Empty());
    }
}

// Only lower-case hexadecimal UUIDs of the exact length pass. Upper case, a short last group and
// path characters fail, and ReadLauncherTicketPipe refuses such an id with its own message.
TEST(LauncherTicketTest, PipeIdentifiersAreLowerCaseUuids) {
    EXPECT_TRUE(IsValidTicketPipeId("0123abcd-4567-89ef-0123-456789abcdef"));
    EXPECT_FALSE(IsValidTicketPipeId("0123ABCD-4567-89EF-0123-456789ABCDEF"));
    EXPECT_FALSE(IsValidTicketPipeId("0123abcd-4567-89ef-0123-456789abcde"));
    EXPECT_FALSE(IsValidTicketPipeId("..\\..\\x-4567-89ef-0123-456789abcdef0"));
    try {
        ReadLauncherTicketPipe("0123ABCD-4567-89EF-0123-456789ABCDEF");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid launcher handoff name");
    }
}

// ReadTicketLine pulls bytes through the callback until the first line feed (which it drops),
// until the callback returns false, or until 25 bytes, whichever comes first. A carriage return is
// kept, so "\r\n" gives the ticket plus "\r", which the ticket check then refuses.
TEST(LauncherTicketTest, StandardInputLineStopsAtLineFeedEndOrTwentyFiveBytes) {
    // Hands out the string one byte per call and returns false once the input is used up.
    auto read = [](std::string input) {
        std::size_t pos = 0;
        return ReadTicketLine([&](char& byte) {
            if (pos >= input.size()) return false;
            byte = input[pos++];
            return true;
        });
    };
    EXPECT_EQ(read(kTicket + "\nrest"), kTicket);
    EXPECT_EQ(read(kTicket + "\r\n"), kTicket + "\r");
    EXPECT_EQ(read(std::string(40, 'A')), std::string(25, 'A'));
    EXPECT_EQ(read(""), "");
}

// A scripted pipe: opens after some attempts, then hands out its bytes.
class ScriptedEndpoint final : public TicketPipeEndpoint {
public:
    // Shared by reference with the endpoint and its channel. Open counts notYetAttempts down, the
    // channel moves through bytes, and WriteAcknowledgement sets acknowledged, so the test can
    // read all of them after the call.
    struct Script {
        int notYetAttempts = 0;
        bool failOpen = false;
        std::string bytes;
        bool peekFails = false;
        bool ackFails = false;
        bool acknowledged = false;
    };

    explicit ScriptedEndpoint(Script& script) : script_(script) {}

    OpenResult Open(std::unique_ptr<TicketPipeChannel>& channel) override {
        if (script_.failOpen) return OpenResult::Failed;
        // Post-decrement: with notYetAttempts = 3, the first three opens return NotYet and the
        // fourth opens a channel.
        if (script_.notYetAttempts-- > 0) return OpenResult::NotYet;
        channel = std::make_unique<Channel>(script_);
        return OpenResult::Opened;
    }

private:
    class Channel final : public TicketPipeChannel {
    public:
        explicit Channel(Script& script) : script_(script) {}
        bool BytesWaiting(std::size_t& count) override {
            // Always reports every unread byte as waiting; a peek failure shows only in the return
            // value.
            count = script_.bytes.size() - pos_;
            return !script_.peekFails;
        }
        bool ReadByte(char& byte) override {
            // Precondition: the reader calls this only while BytesWaiting has reported at least
            // one unread byte.
            byte = script_.bytes[pos_++];
            return true;
        }
        bool WriteAcknowledgement() override {
            // acknowledged ends true only when the write is scripted to succeed.
            script_.acknowledged = !script_.ackFails;
            return !script_.ackFails;
        }

    private:
        Script& script_;
        std::size_t pos_ = 0;
    };

    Script& script_;
};

std::string PipeFailure(ScriptedEndpoint::Script& script, std::chrono::milliseconds timeout) {
    ScriptedEndpoint endpoint(script);
    try {
        ReadTicketPipeLine(endpoint, timeout);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// The three NotYet opens are retried within the 5 s limit. The line ends at the first line feed,
// the bytes after it are never returned, and the complete line is acknowledged.
TEST(LauncherTicketTest, PipeIsRetriedUntilItAppearsAndAcknowledged) {
    ScriptedEndpoint::Script script;
    script.notYetAttempts = 3;
    script.bytes = kTicket + " x token\nignored";
    ScriptedEndpoint endpoint(script);
    EXPECT_EQ(ReadTicketPipeLine(endpoint, std::chrono::seconds(5)), kTicket + " x token");
    EXPECT_TRUE(script.acknowledged);
}

TEST(LauncherTicketTest, PipeFailuresHaveTheirMessages) {
    const std::string unavailable = "Launcher ticket pipe is unavailable; relaunch from Quarrix3";
    const std::string failed = "Launcher ticket handoff failed or timed out; relaunch from Quarrix3";
    const auto shortWait = std::chrono::milliseconds(200);

    ScriptedEndpoint::Script never;
    // This endpoint never opens within 200 ms, and that gives the same "unavailable" message as an
    // outright open failure.
    never.notYetAttempts = 1000000;
    EXPECT_EQ(PipeFailure(never, shortWait), unavailable);

    ScriptedEndpoint::Script refused;
    refused.failOpen = true;
    EXPECT_EQ(PipeFailure(refused, shortWait), unavailable);

    ScriptedEndpoint::Script noLineFeed;
    // Without a line feed the line never completes, so the wait runs out and no acknowledgement is
    // written.
    noLineFeed.bytes = kTicket;
    EXPECT_EQ(PipeFailure(noLineFeed, shortWait), failed);
    EXPECT_FALSE(noLineFeed.acknowledged);

    ScriptedEndpoint::Script tooLong;
    // The 30 s limit is generous, which shows that this 20000-byte line fails because of its
    // length, not because of time.
    tooLong.bytes = std::string(20000, 'A') + "\n";
    EXPECT_EQ(PipeFailure(tooLong, std::chrono::seconds(30)), failed);

    ScriptedEndpoint::Script peek;
    peek.bytes = kTicket + "\n";
    peek.peekFails = true;
    EXPECT_EQ(PipeFailure(peek, shortWait), failed);

    ScriptedEndpoint::Script ack;
    ack.bytes = kTicket + "\n";
    // Even a complete line fails when the acknowledgement cannot be written.
    ack.ackFails = true;
    EXPECT_EQ(PipeFailure(ack, shortWait), failed);
}

}  // namespace
}  // namespace quarrix::client
