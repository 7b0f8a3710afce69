#pragma once
// The message log's lines: each session message becomes one text line with a
// palette colour per character - chat with the sender's name in his team's
// colour, system messages coloured by their wording, private messages in their
// own colours.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarrix::client {
class GameSession;
struct MessageLogEntry;
}  // namespace quarrix::client

namespace quarrix::client::ui {

// What the log shows of one session message.
struct LogMessage {
    std::uint64_t stamp = 0;
    std::int32_t kind = 0;       // the chat channel: 1 server notices, 5 player chat, 9 highlighted, 8 local
    std::int32_t channel = 0;    // the addressee: 4 the team, 5 one player
    std::int32_t recipient = 0;  // player id of a private message's addressee
    std::string body;
    std::string sender_name;
    std::string second_name;  // may be empty
    std::int32_t sender_team = 0;
};

struct MessageLine {
    std::uint64_t stamp = 0;
    std::string text;
    std::uint8_t default_color = 5;
    std::vector<std::uint8_t> colors;  // one palette index per byte of text

    friend bool operator==(const MessageLine&, const MessageLine&) = default;
};

// Palette indices of the log.
inline constexpr std::uint8_t kTeam1MessageColor = 192;
inline constexpr std::uint8_t kTeam2MessageColor = 139;
inline constexpr std::uint8_t kNeutralMessageColor = 5;
inline constexpr std::uint8_t kSecondNameColor = 75;  // also every kind-9 message
inline constexpr std::uint8_t kPrivateToViewerColor = 246;
inline constexpr std::uint8_t kPrivateOtherColor = 250;

// A chat message (kind 5) reads "name[ second]: body"; every other message is
// its body alone. Kind-1 messages are coloured by the first of the notice
// search words (protected texts 306..309) found in the body.
MessageLine MakeMessageLine(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam);

// Makes the lines of many messages as MakeMessageLine does, deciphering the
// four notice search words once, at the first kind-1 message; they are wiped
// with the builder.
class MessageLineBuilder {
public:
    MessageLineBuilder();
    ~MessageLineBuilder();
    MessageLineBuilder(const MessageLineBuilder&) = delete;
    MessageLineBuilder& operator=(const MessageLineBuilder&) = delete;

    MessageLine Make(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam);

private:
    struct SearchWords;
    std::unique_ptr<SearchWords> words_;
};

// One line per message, oldest first.
std::vector<MessageLine> BuildMessageLines(std::span<const LogMessage> log, std::int32_t viewerPlayer,
                                           std::int32_t viewerTeam);

// The log's lines kept from one frame to the next. Making a server notice's
// line deciphers the notice search words, so a frame makes only the lines of
// the messages added since the previous one and keeps the others; a change of
// session or viewer makes them all again.
class MessageLineCache {
public:
    // One line per entry of the session's log, oldest first, as
    // MakeMessageLine makes it for the viewer. hideOtherTeamsChat leaves out
    // the team chat of teams other than viewerTeam (a replay shows one team's).
    const std::vector<MessageLine>& Update(const GameSession& session, std::int32_t viewerPlayer,
                                           std::int32_t viewerTeam, bool hideOtherTeamsChat);
    const std::vector<MessageLine>& Lines() const { return lines_; }

private:
    const GameSession* session_ = nullptr;
    std::int32_t viewer_player_ = 0;
    std::int32_t viewer_team_ = 0;
    bool hide_other_teams_chat_ = false;
    std::vector<MessageLine> lines_;
    std::vector<MessageLine> spare_;  // the previous frame's vector, reused
};

// A session log entry as the log shows it: its number is the stamp, its chat
// channel the kind and its recipient kind the addressee.
LogMessage ToLogMessage(const MessageLogEntry& entry);
// The session's log seen by its own player and team.
std::vector<MessageLine> BuildMessageLines(const GameSession& session);

}  // namespace quarrix::client::ui
