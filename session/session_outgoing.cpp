// What the player sends: ordered messages, chat lines with their slash
// commands, markers, spawn and bandwidth requests, the sky theme, and the
// frame's control values.

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "base/frame_profiler.h"
#include "base/protected_text.h"
#include "data/sky_theme.h"
#include "net/protocol/client_encoders.h"
#include "net/protocol/quantizer.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

// Turns player actions into outgoing protocol messages for the server. SendMessage is the shared
// gate for reliable sends: during replay playback, or when the connection is not Ready, it posts a
// notice instead of sending. SendChat, UpdateMarker and RequestSpawn go through that gate, while
// PlaceMarker and RequestBandwidthTier call the connection's TCP send directly. SendChat resolves
// slash commands through an alias table or a player-name substring match, and it can keep the
// choice in chat_channel_ and chat_recipient_, which ChatChannelLabel reads back. SubmitActions
// sends each frame's control values and also feeds their quantized form into the prediction when
// it has an owner body.
constexpr std::uint32_t kNotInGameText = 413;
constexpr std::uint32_t kSeveralPlayersText = 453;
constexpr std::uint32_t kNoPlayerText = 454;
constexpr std::uint32_t kReplayRefusesText = 455;
constexpr std::uint32_t kNotSentText = 456;

// One slash-command word and the channel it selects. Words are compared after lowercasing, so an
// entry holding an uppercase letter could never match.
struct ChatAlias {
    std::string_view word;
    std::int32_t channel;
};
constexpr std::array<ChatAlias, 9> kChatAliases{{
    {"a", 3},
    {"all", 3},
    {"t", 4},
    {"team", 4},
    {"s", 1},
    {"server", 1},
    {"ta", 6},
    {"target", 6},
    {"uplink", 2},
}};

// Folds only A–Z and leaves every other byte, including non-ASCII UTF-8, as it is, so name
// matching ignores case for ASCII letters only.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

// The replay check comes before the connection state, so nothing is sent during replay playback
// even on a Ready connection.
void GameSession::SendMessage(std::span<const std::uint8_t> packet) {
    if (replay_playback_) {
        AddNotice(ProtectedTextString(kReplayRefusesText));
    } else if (connection_->GetState() == net::ConnectionState::Ready) {
        connection_->SendReliable(packet, true);
    } else {
        AddNotice(ProtectedTextString(kNotSentText));
    }
}

// Channel 0 means the text decides. Plain text goes to the sticky channel and recipient, a leading
// '/' starts a command, and a leading '//' also makes the chosen channel sticky. Any nonzero
// channel skips parsing and sends the text unchanged unless it is empty.
void GameSession::SendChat(std::string_view text, std::int32_t channel, std::int32_t recipient) {
    std::string_view message = text;
    if (channel == 0) {
        if (text.empty()) return;
        if (text.front() != '/') {
            channel = chat_channel_;
            recipient = chat_recipient_;
        } else {
            // Example: for "//team hi", sticky is true and command is "team hi". The word "team"
            // selects channel 4, and later plain lines also go to channel 4.
            const bool sticky = text.size() >= 2 && text[1] == '/';
            const std::string_view command = text.substr(sticky ? 2 : 1);
            const std::size_t space = command.find(' ');
            const std::string word = LowerAscii(command.substr(0, space));
            const auto alias = std::find_if(kChatAliases.begin(), kChatAliases.end(),
                                            [&](const ChatAlias& a) { return a.word == word; });
            if (alias != kChatAliases.end()) {
                channel = alias->channel;
                recipient = 0;
            } else {
                // No alias matched, so the word is looked up as a case-insensitive substring of
                // player names. Exactly one match is needed: "/bo hi" with players Bob and Bobby
                // counts two, posts the several-players notice and sends nothing.
                std::size_t matches = 0;
                std::uint32_t match = 0;
                for (const auto& [id, player] : players_) {
                    if (LowerAscii(player.name).find(word) == std::string::npos) continue;
                    ++matches;
                    match = id;
                }
                // An empty word, as in "/ hi", is a substring of every name, so it has to be
                // rejected here. With more than one player it still reports several players.
                if (word.empty() || matches != 1) {
                    AddNotice(ProtectedTextString(matches > 1 ? kSeveralPlayersText : kNoPlayerText));
                    return;
                }
                channel = protocol::ChatMessage::kChannelPlayer;
                recipient = static_cast<std::int32_t>(match);
            }
            // Stickiness is stored before the empty-message check, so "//team" with no text only
            // switches the channel.
            if (sticky) {
                chat_channel_ = channel;
                chat_recipient_ = recipient;
            }
            // The message is everything after the first space, so "/t" on its own gives an empty
            // message and nothing is sent.
            message = space == std::string_view::npos ? std::string_view() : command.substr(space + 1);
        }
    }
    if (message.empty()) return;
    SendMessage(protocol::EncodeChat(message, channel, recipient));
}

// Labels the sticky channel. For a player channel it shows the recipient's name, or an empty
// string once that player is gone from players_. Channel numbers without a case here show "?".
std::string GameSession::ChatChannelLabel() const {
    switch (chat_channel_) {
        case 1:
            return "SERVER";
        case 3:
            return "ALL";
        case 4:
            return "TEAM";
        case protocol::ChatMessage::kChannelPlayer: {
            const auto player = players_.find(static_cast<std::uint32_t>(chat_recipient_));
            return player == players_.end() ? std::string() : player->second.name;
        }
        case 6:
            return "TARGET";
        default:
            return "?";
    }
}

// Goes around SendMessage: there is no replay check, and when the connection is not Ready the
// marker is dropped without a notice.
void GameSession::PlaceMarker(const protocol::MarkerRecord& marker) {
    if (connection_->GetState() != net::ConnectionState::Ready) return;
    connection_->SendTcp(protocol::EncodeMarkerPlace(marker));
}

void GameSession::UpdateMarker(const protocol::MarkerRecord& marker, bool deleteMarker) {
    SendMessage(protocol::EncodeMarkerUpdate(marker, deleteMarker));
}

// spawn_requested_ makes the request one-shot, so later calls do nothing while the flag stays set.
void GameSession::RequestSpawn(std::uint32_t first, std::uint32_t second) {
    if (spawn_requested_ || connection_->GetState() != net::ConnectionState::Ready) return;
    SendMessage(protocol::EncodeEntryRequest(first, second));
    spawn_requested_ = true;
}

// Throws instead of returning when the connection is not Ready, so callers must handle the
// exception. bandwidth_pending_ is set only after the send has been issued.
void GameSession::RequestBandwidthTier(std::int32_t tier) {
    if (connection_->GetState() != net::ConnectionState::Ready) {
        throw std::runtime_error(ProtectedTextString(kNotInGameText));
    }
    connection_->SendTcp(protocol::EncodeClientOption(tier));
    bandwidth_pending_ = true;
}

// The name is stored even when no assets are loaded, so SkyTheme reports it. It is applied at once
// only when both world assets and the shape library exist.
void GameSession::SetSkyTheme(const std::string& name) {
    sky_theme_ = name;
    if (world_assets_ && shape_library_) assets::ApplySkyTheme(*world_assets_, shape_library_->Packs(), name);
}

// Order of precedence: a theme set explicitly, then the loaded world's sky name, then the built-in
// default.
std::string GameSession::SkyTheme() const {
    if (sky_theme_) return *sky_theme_;
    if (world_assets_) return world_assets_->sky_name;
    return std::string(assets::kDefaultSkyName);
}

// The optional action-filter hook may change the values first, and every path returns the filtered
// values. Nothing is sent when there is no own vehicle or its health is exactly zero.
ControlState GameSession::SubmitActions(const ControlState& values, std::uint64_t frameMs) {
    const ProfileScope zone(CpuZone::kInputPublish);
    ControlState filtered = values;
    if (hooks_.action_filter) hooks_.action_filter(filtered, frameMs);
    if (own_vehicle_id_ == 0) return filtered;
    // at() throws std::out_of_range if the own vehicle id is not in the entity table.
    const Entity& own = world_state_.Entities().at(own_vehicle_id_);
    if (own.health == 0.0f) return filtered;
    const std::int32_t sequence = connection_->SendControls(filtered, false);
    if (!prediction_ || !prediction_->OwnerBody()) return filtered;
    // The prediction drives with what the server will decode; the
    // connection's sequence ties the record to the server's answer.
    const ControlState q = protocol::QuantizeControls(connection_->GetDecoder().Quantizers(), filtered);
    // In a mod world, turn and tilt use the raw filtered values clamped to [-1, 1] instead of
    // their quantized forms; for example, a filtered turn of 1.3 becomes 1.0.
    const float turn = mod_world_active_ ? std::clamp(filtered[1], -1.0f, 1.0f) : q[1];
    const float tilt = mod_world_active_ ? std::clamp(filtered[6], -1.0f, 1.0f) : q[6];
    // The physics axes take control indices 1, 2, 3, 5, 6, 7, 4 in that order, with turn and
    // control 3 negated.
    const physics::ControlValues axes{-turn, q[2], -q[3], q[5], tilt, q[7], q[4]};
    // Mod physics takes the input directly and keeps no input record, and a passive owner gets no
    // input at all.
    if (prediction_->ModPhysics()) {
        if (!prediction_->OwnerPassive()) prediction_->SetCurrentInput(axes);
        return filtered;
    }
    Prediction::InputRecord record;
    record.control_sequence = sequence;
    record.first_extra = q[1];
    record.frame_time_ms = frameMs;
    // The record is stamped with the tick after the current prediction tick, and the sequence
    // returned by SendControls goes with it.
    record.tick = prediction_->PredictionTick() + 1;
    record.axes = axes;
    record.second_extra = q[13];
    prediction_->RecordInput(record);
    return filtered;
}

}  // namespace quarrix::client
