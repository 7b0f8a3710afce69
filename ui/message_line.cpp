#include "ui/message_line.h"

#include <array>
#include <string_view>

#include "base/protected_text.h"
#include "session/game_session.h"

namespace quarrix::client::ui {

namespace {

constexpr std::int32_t kSystemKind = 1;
constexpr std::int32_t kChatKind = 5;
constexpr std::int32_t kHighlightKind = 9;
constexpr std::int32_t kTeamChannel = 4;
constexpr std::int32_t kPrivateChannel = 5;

std::uint8_t MessageTeamColor(std::int32_t team) {
    if (team == 1) return kTeam1MessageColor;
    if (team == 2) return kTeam2MessageColor;
    return kNeutralMessageColor;
}

// The notice classes: the first search word found in the body decides.
std::uint8_t SystemColor(std::string_view body) {
    struct NoticeClass {
        std::uint32_t textId;
        std::uint8_t color;
    };
    static constexpr std::array<NoticeClass, 4> kClasses{{{306, 218}, {307, 192}, {308, 243}, {309, 1}}};
    for (const NoticeClass& notice : kClasses) {
        ProtectedTextBuffer word;
        if (body.find(word.Lookup(notice.textId)) != std::string_view::npos) return notice.color;
    }
    return 7;
}

std::uint8_t DefaultColor(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam) {
    if (message.kind == kHighlightKind) return kSecondNameColor;
    if (message.kind == kSystemKind) return SystemColor(message.body);
    if (message.channel == kTeamChannel) return MessageTeamColor(viewerTeam);
    if (message.channel == kPrivateChannel) {
        return message.recipient == viewerPlayer ? kPrivateToViewerColor : kPrivateOtherColor;
    }
    return kNeutralMessageColor;
}

void Append(MessageLine& line, std::string_view piece, std::uint8_t color) {
    if (line.colors.empty()) line.colors.assign(line.text.size(), line.default_color);
    line.text.append(piece);
    line.colors.insert(line.colors.end(), piece.size(), color);
}

}  // namespace

MessageLine MakeMessageLine(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam) {
    MessageLine line;
    line.stamp = message.stamp;
    line.default_color = DefaultColor(message, viewerPlayer, viewerTeam);
    if (message.kind == kChatKind) {
        const std::uint8_t nameColor = MessageTeamColor(message.sender_team);
        Append(line, message.sender_name, nameColor);
        if (!message.second_name.empty()) {
            Append(line, " ", nameColor);
            Append(line, message.second_name, kSecondNameColor);
        }
        Append(line, ": ", nameColor);
    }
    Append(line, message.body, line.default_color);
    return line;
}

std::vector<MessageLine> BuildMessageLines(std::span<const LogMessage> log, std::int32_t viewerPlayer,
                                           std::int32_t viewerTeam) {
    std::vector<MessageLine> lines;
    lines.reserve(log.size());
    for (const LogMessage& message : log) lines.push_back(MakeMessageLine(message, viewerPlayer, viewerTeam));
    return lines;
}

LogMessage ToLogMessage(const MessageLogEntry& entry) {
    return {entry.number, entry.channel,     entry.recipient_kind,    entry.recipient,
            entry.text,   entry.sender_name, entry.sender_second_text, entry.sender_team};
}

std::vector<MessageLine> BuildMessageLines(const GameSession& session) {
    const std::int32_t viewerPlayer = session.OwnPlayerId();
    const std::int32_t viewerTeam = session.OwnTeam();
    std::vector<MessageLine> lines;
    lines.reserve(session.MessageLog().size());
    for (const MessageLogEntry& entry : session.MessageLog()) {
        lines.push_back(MakeMessageLine(ToLogMessage(entry), viewerPlayer, viewerTeam));
    }
    return lines;
}

}  // namespace quarrix::client::ui
