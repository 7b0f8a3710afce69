#include "server_message_samples.h"

#include <utility>

#include "server_message_writer.h"

namespace quarrix::test {

using namespace server::protocol;

QuantizerTable SampleQuantizerTable() {
    QuantizerTable table = DefaultQuantizerTable();
    table.entries[kQuantizerEntityListKind] = Quantizer{8, 0, 8, 1000.0, 2000.0};
    table.entries[kQuantizerPosition] = Quantizer{3, 20, 13, 100.0, 200.0};
    return table;
}

std::vector<ServerMessageSample> ServerMessageSamples() {
    std::vector<ServerMessageSample> samples;
    auto add = [&](std::string name, Bytes packet, std::size_t alternative, Message message) {
        const std::uint8_t opcode = packet.at(0);
        samples.push_back({std::move(name), std::move(packet), opcode, alternative, std::move(message)});
    };
    auto same = [&](std::string name, std::size_t alternative, const auto& record) {
        add(std::move(name), WriteServerMessage(record), alternative, record);
    };

    const ServerHello helloValue{.kind = 0, .value = 20105};
    const ServerHello helloPort{.kind = 1, .port = 2628, .strings = {"udp", "", "relay"}};
    const ServerHello helloKey{.kind = 2, .session_key = "k3y"};
    const ServerHello helloLater{.kind = 5};
    same("hello value", 0, helloValue);
    same("hello port", 0, helloPort);
    same("hello key", 0, helloKey);
    same("hello later kind", 0, helloLater);
    same("stream table", 1,
         StreamTable{.first_value = 1, .second_value = 2, .groups = {{32, 37, 86}, {}}, .modes = {{32, 3}, {0, 0}}});
    same("stream control 0", 2, StreamControl{.kind = 0, .value = 0xCAFE0001});
    same("stream control 1", 2, StreamControl{.kind = 1, .opcode = 31, .sequence = 65535});
    same("stream control 2", 2, StreamControl{.kind = 2, .value = 4, .opcode = 51, .sequence = 7});
    add("ping 11", WriteServerMessage(PingMessage{7, 9}, 11), 3, PingMessage{7, 9});
    add("ping 12", WriteServerMessage(PingMessage{1, 0xFFFFFFFF}, 12), 3, PingMessage{1, 0xFFFFFFFF});
    same("new world", 4, NewWorld{.map_name = "mesa", .grid_width = 3, .grid_height = 2, .world_value = -1.5f});
    same("own player", 5, OwnPlayer{.player_id = 42, .flag = true});
    same("player info", 6,
         PlayerInfo{.player_id = 3, .value = 4, .team = 65535, .name = "Ace", .second_text = "squad",
                    .kills = 12, .deaths = 65535, .group_id = 77});
    same("player update", 7,
         PlayerUpdate{.player_id = 3, .team = 1, .kills = 2, .deaths = 3, .current_kills = 4,
                      .first_ordering_value = 0.25f, .second_ordering_value = -7.0f, .group_id = 9});
    same("player vehicle", 10, PlayerVehicle{.player_id = 3, .entity_id = 900});
    same("player removed", 11, PlayerRemoved{.player_id = 3});
    same("player destroyed", 12, PlayerDestroyed{.player_id = 4});
    same("entities removed", 13, EntitiesRemoved{.sequence = 9, .entities = {{1, 0}, {0xFFFFFFFF, 1}, {3, 200}}});
    same("id group", 14, IdGroup{.value = 5, .ids = {10, 20, 30}});
    same("chat", 15,
         ChatMessage{.channel = -1, .sender = 3, .recipient_kind = ChatMessage::kChannelPlayer, .recipient = 4,
                     .text = "hello there"});
    same("login status", 16, LoginStatus{.flag = true, .status_code = 3});
    same("server label", 17, ServerLabel{"Arena"});
    same("entry reply short", 18, EntryReply{.reply_code = 2});
    same("entry reply text", 18, EntryReply{.reply_code = 0, .text = "team full"});
    TeamInfo teams;
    teams.teams[0] = TeamInfoEntry{.value = 1, .texts = {"Red", "r", "", "x", "y"}};
    teams.teams[1] = TeamInfoEntry{.value = 255, .texts = {"Blue", "b", "c", "", "z"}};
    same("team info", 19, teams);
    same("entity status", 20, EntityStatus{.player_id = 8, .carrying = true, .first_byte = 2, .item = 250});
    same("dock status", 21, DockStatus{.sequence = 11, .support_id = 12, .docked = true});
    same("object text", 22, ObjectText{.object_id = 13, .value = -300, .text = "Depot"});
    same("timed object", 23,
         TimedObject{.object_id = 1, .second_value = 2, .status = 3,
                     .jobs = {{{4, 5}, {6, 7}, {8, 9}, {10, 11}}}, .mode = 12});
    same("team record", 24, TeamRecord{.team_index = 1, .carrier = 500, .state = 2});
    same("match state", 25, MatchState{.value = 1, .flag = true, .second_value = 2, .countdown_ms = 30000});
    same("flag message", 26, FlagMessage{.value = 6, .flag = false});

    EntityList entities;
    entities.entries.push_back({.kind = 5, .position = std::array<float, 3>{8192.0f, 0.0f, -8192.0f}, .value = 1234});
    entities.entries.push_back({.kind = 7, .attached_id = 99});
    entities.entries.push_back({.kind = 39, .position = std::array<float, 3>{0.0f, 8192.0f, 8192.0f}, .extra_value = 0xABCDEF01});
    entities.entries.push_back({.kind = 65535, .attached_id = 0, .value = 65535});
    same("entity list", 27, entities);

    same("server text", 28, ServerText{"Server restarts soon"});
    same("server notice", 29, ServerNotice{"notice"});
    same("version rejected", 30, VersionRejected{.first_version = 1, .second_version = 2});
    same("session ended quietly", 31, SessionEnded{.flag = false});
    same("session ended with text", 31, SessionEnded{.flag = true, .text = "Match over"});
    same("client option reply", 32, ClientOptionReply{.option_value = 2, .accepted = true});
    same("document", 33, DocumentData{.document_value = 1, .bytes = {0, 255, 10, 13}});
    same("byte pairs", 34, BytePairList{.pairs = {{-1, 127}, {-128, 0}}});
    WarpFlags warp{.values = {1, 2, 3}};
    for (std::uint32_t i = 0; i < 36; ++i) warp.cells.push_back(i * 7 % 256);
    add("warp flags", WriteServerMessage(warp, 6, 6), 35, warp);
    same("marker info", 36,
         MarkerInfo{.kind = 1, .marker_id = 2, .third_value = 3, .fourth_value = 4, .fifth_value = 5, .team = 1,
                    .position = {1.5f, -2.25f, 100.0f}, .title = "Hold", .comment = "here", .author = "Ace"});
    same("marker removed", 37, MarkerRemoved{.marker_id = 2});
    same("quantizer table", 39, SampleQuantizerTable());
    same("named values", 40,
         NamedValueList{.entries = {{1, 0.5f, "alpha", "A"}, {0xFFFFFFFF, -3.0f, "", "bravo"}}});
    same("named values empty", 40, NamedValueList{});
    return samples;
}

}  // namespace quarrix::test
