/*
 * Turns session log messages into text lines that carry one palette colour per byte. DefaultColor
 * picks a line's base colour from its kind and addressee, Make puts the sender's names in front of
 * chat bodies, and Append keeps the colour vector the same length as the text. A
 * MessageLineBuilder looks up the notice search words only when a kind-1 message first needs them,
 * and keeps them while it lives. MessageLineCache moves last frame's lines whose entry number and
 * text still match and builds only the rest, swapping two vectors so their storage is reused.
 */
#include "ui/message_line.h"

#include <array>
#include <functional>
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

// Team 1 and team 2 have their own colours; any other team value, 0 included, gets the neutral
// colour.
std::uint8_t MessageTeamColor(std::int32_t team) {
    if (team == 1) return kTeam1MessageColor;
    if (team == 2) return kTeam2MessageColor;
    return kNeutralMessageColor;
}

struct NoticeClass {
    std::uint32_t textId;
    std::uint8_t color;
};
// The notice classes in search order: the first search word found in the body decides.
constexpr std::array<NoticeClass, 4> kNoticeClasses{{{306, 218}, {307, 192}, {308, 243}, {309, 1}}};
constexpr std::uint8_t kOtherNoticeColor = 7;

}  // namespace

struct MessageLineBuilder::SearchWords {
    std::array<ProtectedTextBuffer, kNoticeClasses.size()> words;

    // Fills the buffers in table order, so words[i] always belongs to kNoticeClasses[i], and
    // ColorOf relies on that.
    SearchWords() {
        for (std::size_t i = 0; i < words.size(); ++i) words[i].Lookup(kNoticeClasses[i].textId);
    }
    // Takes the first class in table order whose word occurs anywhere in the body. A body holding
    // the words of both 306 and 308 gets 218, not 243.
    std::uint8_t ColorOf(std::string_view body) const {
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (body.find(words[i].View()) != std::string_view::npos) return kNoticeClasses[i].color;
        }
        return kOtherNoticeColor;
    }
};

namespace {

// The order of the checks decides: kind 9 wins over everything, so a kind-9 private message still
// gets kSecondNameColor, and channel is only looked at for kinds other than 1 and 9. The notice
// search goes through a callback so the words are looked up only for kind-1 messages.
std::uint8_t DefaultColor(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam,
                          const std::function<std::uint8_t(std::string_view)>& noticeColor) {
    if (message.kind == kHighlightKind) return kSecondNameColor;
    if (message.kind == kSystemKind) return noticeColor(message.body);
    if (message.channel == kTeamChannel) return MessageTeamColor(viewerTeam);
    if (message.channel == kPrivateChannel) {
        return message.recipient == viewerPlayer ? kPrivateToViewerColor : kPrivateOtherColor;
    }
    return kNeutralMessageColor;
}

// colors stays empty until the first piece arrives, and any text already present is then filled
// with the default colour. After every call colors.size() equals text.size(), which is what the
// panel's wrapping checks before it uses per-byte colours.
void Append(MessageLine& line, std::string_view piece, std::uint8_t color) {
    if (line.colors.empty()) line.colors.assign(line.text.size(), line.default_color);
    line.text.append(piece);
    line.colors.insert(line.colors.end(), piece.size(), color);
}

}  // namespace

MessageLineBuilder::MessageLineBuilder() = default;
MessageLineBuilder::~MessageLineBuilder() = default;

MessageLine MakeMessageLine(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam) {
    return MessageLineBuilder().Make(message, viewerPlayer, viewerTeam);
}

MessageLine MessageLineBuilder::Make(const LogMessage& message, std::int32_t viewerPlayer, std::int32_t viewerTeam) {
    MessageLine line;
    line.stamp = message.stamp;
    // Creates the search words on the first kind-1 message and reuses them for every later message
    // this builder handles.
    line.default_color = DefaultColor(message, viewerPlayer, viewerTeam, [this](std::string_view body) {
        if (!words_) words_ = std::make_unique<SearchWords>();
        return words_->ColorOf(body);
    });
    // For sender "ab", second name "c" and body "hi", the line is "ab c: hi" with colours name×3,
    // second×1, name×2, default×2.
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
    MessageLineBuilder builder;
    // Uses one builder for the whole span, so the search words are looked up at most once however
    // many notices there are.
    for (const LogMessage& message : log) lines.push_back(builder.Make(message, viewerPlayer, viewerTeam));
    return lines;
}

// Positional initialisation in LogMessage's field order, so the entry's channel becomes kind and
// its recipient_kind becomes channel.
LogMessage ToLogMessage(const MessageLogEntry& entry) {
    return {entry.number, entry.channel,     entry.recipient_kind,    entry.recipient,
            entry.text,   entry.sender_name, entry.sender_second_text, entry.sender_team};
}

std::vector<MessageLine> BuildMessageLines(const GameSession& session) {
    MessageLineCache lines;
    lines.Update(session, session.OwnPlayerId(), session.OwnTeam(), false);
    return lines.Lines();
}

const std::vector<MessageLine>& MessageLineCache::Update(const GameSession& session, std::int32_t viewerPlayer,
                                                         std::int32_t viewerTeam, bool hideOtherTeamsChat) {
    // The colours depend on the viewer and the filter decides which lines exist, so a change to
    // any of these throws away every kept line.
    if (&session != session_ || viewerPlayer != viewer_player_ || viewerTeam != viewer_team_ ||
        hideOtherTeamsChat != hide_other_teams_chat_) {
        session_ = &session;
        viewer_player_ = viewerPlayer;
        viewer_team_ = viewerTeam;
        hide_other_teams_chat_ = hideOtherTeamsChat;
        lines_.clear();
    }
    std::vector<MessageLine>& next = spare_;
    next.clear();
    MessageLineBuilder builder;
    // Entries keep their number and text once logged, and numbers grow: the
    // kept lines are walked in step with the log.
    std::size_t kept = 0;
    for (const MessageLogEntry& entry : session.MessageLog()) {
        if (hideOtherTeamsChat && entry.channel == kChatKind && entry.recipient_kind == kTeamChannel &&
            entry.sender_team != viewerTeam) {
            continue;
        }
        while (kept < lines_.size() && lines_[kept].stamp < entry.number) ++kept;
        // ends_with is the text check because a chat line is its name prefix followed by the entry
        // text.
        if (kept < lines_.size() && lines_[kept].stamp == entry.number &&
            std::string_view(lines_[kept].text).ends_with(entry.text)) {
            next.push_back(std::move(lines_[kept++]));
        } else {
            next.push_back(builder.Make(ToLogMessage(entry), viewerPlayer, viewerTeam));
        }
    }
    // The moved-from lines left in spare_ are cleared at the start of the next Update.
    std::swap(lines_, spare_);
    return lines_;
}

}  // namespace quarrix::client::ui
