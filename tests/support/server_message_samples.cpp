/*
 * Builds the corpus of server messages used by tests. Each sample pairs a name and the packet from
 * WriteServerMessage with the record it should decode to, the opcode read from the packet's first
 * byte, and an alternative number. Messages whose encoding depends on session settings or a
 * quantizer table carry setup packets written from the same SampleSessionSettings and
 * SampleQuantizerTable, so a reader given those first holds the state the writer used. The sample
 * settings and physics record fill their fields with values that vary by row or index.
 */
#include "server_message_samples.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "physics/support_jets.h"
#include "physics/vehicle_parameters.h"
#include "server_message_writer.h"

namespace quarrix::test {

using namespace server::protocol;

// Starts from the default table and replaces only the entity-list-kind and position entries, so
// all other entries match DefaultQuantizerTable.
QuantizerTable SampleQuantizerTable() {
    QuantizerTable table = DefaultQuantizerTable();
    table.entries[kQuantizerEntityListKind] = Quantizer{8, 0, 8, 1000.0, 2000.0};
    table.entries[kQuantizerPosition] = Quantizer{3, 20, 13, 100.0, 200.0};
    return table;
}

namespace {

// The resolution of a component coded with the widest prefix of q.
float WidestStep(const Quantizer& q) {
    // When max_bits is nonzero, the widest form adds 2^prefix_bits−1 to code_bits. With 3 prefix
    // bits and 13 code bits that is 13 + 7 = 20 bits. When max_bits is 0, only code_bits counts.
    const std::uint32_t bits = q.code_bits + (q.max_bits > 0 ? (1u << q.prefix_bits) - 1 : 0);
    // The range is split into 2^bits − 2 steps, so at 20 bits the step is range / 1048574.
    return static_cast<float>(q.range / (std::ldexp(1.0, static_cast<int>(bits)) - 2.0));
}

// A vector of the sample values with their steps (0 where the value is 0).
QuantizedVector Sampled(const Quantizer& q, std::array<float, 3> value) {
    QuantizedVector v{.value = value};
    // For {100, −100, 0} the steps are {s, s, 0}: only the zero component gets step 0.
    for (std::size_t i = 0; i < 3; ++i) v.step[i] = value[i] == 0.0f ? 0.0f : WidestStep(q);
    return v;
}

void SetSlotBytes(SessionSettings& settings, std::uint32_t set, std::size_t byte,
                  std::initializer_list<std::uint32_t> slots) {
    // Slot rows are stored set after set, so set 1, slot 2 is row kWeaponSlotCount + 2. Only the
    // chosen byte is set to 1 and the other bytes keep their values.
    for (const std::uint32_t slot : slots) settings.weapon_slots[set * kWeaponSlotCount + slot].bytes[byte] = 1;
}

}  // namespace

// Most values depend on their row or index, such as slot reals 0, 0.5, 1.0 and integer lists
// starting at 100 + row. A row decoded into the wrong place therefore does not compare equal.
SessionSettings SampleSessionSettings() {
    SessionSettings s;
    s.header = 7;
    s.first_reals = {12.5f, 1.0f, 300.0f, -2.0f, 0.25f};
    s.first_integers = {1, -2, 3};
    s.gravity = 150.5f;
    s.integers = {40, -7};
    s.real = 3.0f;
    // Gives 0, 1.5, 3.0 and so on.
    for (std::size_t i = 0; i < s.real_list.size(); ++i) s.real_list[i] = 1.5f * static_cast<float>(i);
    s.targeting_range = 900.0f;
    s.two_bytes = {1, 9};
    for (std::uint32_t row = 0; row < s.weapon_slots.size(); ++row) {
        WeaponSlotRow& slot = s.weapon_slots[row];
        slot.real = 0.5f * static_cast<float>(row);
        slot.integers = {static_cast<std::int32_t>(100 + row), -1, 0, 2, 3};
        slot.launch_values = {40.0f, 100.0f, 0.015625f, -0.5f};
    }
    // Set 0 marks slots 0 to 12 available and marks subsets of them in the other four flag bytes.
    SetSlotBytes(s, 0, kSlotAvailable, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    SetSlotBytes(s, 0, kSlotHasValue, {0, 2, 5});
    SetSlotBytes(s, 0, kSlotHasSetBit, {1, 3});
    SetSlotBytes(s, 0, kSlotInRawMask, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12});
    SetSlotBytes(s, 0, kSlotHasWideValue, {1, 12});
    SetSlotBytes(s, 1, kSlotAvailable, {0, 1, 2, 3, 4, 5, 6, 7});
    SetSlotBytes(s, 1, kSlotHasValue, {1, 4, 9});
    SetSlotBytes(s, 1, kSlotHasSetBit, {0});
    SetSlotBytes(s, 1, kSlotInRawMask, {0, 1, 2, 3, 4});
    SetSlotBytes(s, 1, kSlotHasWideValue, {1, 3});
    // Set 2 gets every other flag on slots 0 to 12 but no kSlotAvailable byte. Set 3 has only slot
    // 4 available.
    for (const std::size_t byte : {kSlotHasValue, kSlotHasSetBit, kSlotInRawMask, kSlotHasWideValue}) {
        SetSlotBytes(s, 2, byte, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    }
    SetSlotBytes(s, 3, kSlotAvailable, {4});
    for (std::uint32_t kind = 0; kind < s.unit_kinds.size(); ++kind) {
        // Kind 0 gives all zeros. Kind 3 gives 0.75 minutes, −3 and 300 hit points.
        s.unit_kinds[kind] = UnitKindRow{.build_minutes = 0.25f * static_cast<float>(kind),
                                         .second_value = -static_cast<float>(kind),
                                         .hit_points = static_cast<std::int32_t>(100 * kind)};
    }
    // The first row carries the all-ones 32-bit value.
    s.impact_sounds[0] = ImpactSoundRow{20.0f, 4.0f, 700, 550, 1.5f, 0.0625f, 1.25f, 0xFFFFFFFF, 33000};
    s.impact_sounds[1] = ImpactSoundRow{18.0f, 3.5f, 600, 400, 2.0f, 0.125f, 1.0f, 5, 13000};
    for (std::size_t list = 0; list < s.support_jet_lists.size(); ++list) {
        // The lists get 4, 4, 3 and 0 jets, so the last list holds only its trailing value. counts
        // covers list indices 0 to 3.
        const std::size_t counts[] = {4, 4, 3, 0};
        for (std::size_t i = 0; i < counts[list]; ++i) {
            // For list 1, jet 2: x = 1 + 0.5 = 1.5, giving position {1.5, −1.5, z}. Flags
            // alternate 0 and 1 by jet index.
            const float x = static_cast<float>(list) + 0.25f * static_cast<float>(i);
            s.support_jet_lists[list].jets.push_back({.position = {x, -x, -1.3065032958984375f},
                                                      .direction = {0.0f, 0.0f, -1.0f},
                                                      .flag = static_cast<std::uint32_t>(i % 2)});
        }
        // Trailing values run 0, −0.5, −1.0, −1.5.
        s.support_jet_lists[list].trailing_value = -0.5f * static_cast<float>(list);
    }
    // The Tank gets seven movement values and the Scout gets nine.
    s.tank_movement = {4.5f, 85.0f, 69.6875f, 80.0f, 2000.0f, 3.25f, 1.0f};
    s.scout_movement = {4.5f, 85.0f, 38.0f, 72.0f, 85.0f, 2000.0f, 4.875f, 3.5f, 1.0f};
    // Gives −3, −2, −1 and so on.
    for (std::size_t i = 0; i < s.closing_reals.size(); ++i) s.closing_reals[i] = -3.0f + static_cast<float>(i);
    return s;
}

// Starts from BuiltInVehicleDefaults and changes the set id, the Scout's gravity, one jet flag,
// the initial jet and the visibility. These fields therefore decode to values that differ from the
// built-in defaults.
PhysicsSessionRecord SamplePhysicsSessionRecord() {
    PhysicsSessionRecord record;
    record.tick_ms = 33;
    record.defaults = physics::BuiltInVehicleDefaults();
    record.defaults.parameter_set_id = "server-set-7";
    record.defaults.scout.tuning.gravity = 0.0;  // no gravity is a valid setting
    const physics::SupportJetSet sets[] = {physics::SupportJetsTank2(), physics::SupportJetsTank1(),
                                           physics::SupportJetsScout2(), physics::SupportJetsScout1()};
    // Row i takes entry i % 4 of set i / 4. Rows 0–3 come from SupportJetsTank2, rows 4–7 from
    // SupportJetsTank1, and so on, so row 5 is Tank1 entry 1.
    for (std::size_t i = 0; i < record.support_jets.size(); ++i) record.support_jets[i] = sets[i / 4][i % 4];
    // Row 5's flag is true whatever SupportJetsTank1 holds for that entry.
    record.support_jets[5].flag = true;
    record.initial_jet = {0.75f, 0.5f};
    record.maximum_visibility = 500.0f;
    return record;
}

std::vector<ServerMessageSample> ServerMessageSamples() {
    std::vector<ServerMessageSample> samples;
    // The opcode comes from the packet itself through at(0), which throws on an empty packet.
    auto add = [&](std::string name, Bytes packet, std::size_t alternative, Message message) {
        const std::uint8_t opcode = packet.at(0);
        samples.push_back({std::move(name), std::move(packet), opcode, alternative, std::move(message)});
    };
    // Writes the record in the writer's default form and expects the same record back.
    auto same = [&](std::string name, std::size_t alternative, const auto& record) {
        add(std::move(name), WriteServerMessage(record), alternative, record);
    };

    // The four hellos use kinds 0, 1, 2 and 5, each filling different fields.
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
    // Pings go through the writer overload that takes 11 or 12 as an extra argument. The recorded
    // opcode is whatever first byte that produces. The second ping carries 0xFFFFFFFF.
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
    // The pairs include 0xFFFFFFFF as a first value and 200 as a second.
    same("entities removed", 13, EntitiesRemoved{.sequence = 9, .entities = {{1, 0}, {0xFFFFFFFF, 1}, {3, 200}}});
    same("id group", 14, IdGroup{.value = 5, .ids = {10, 20, 30}});
    same("chat", 15,
         ChatMessage{.channel = -1, .sender = 3, .recipient_kind = ChatMessage::kChannelPlayer, .recipient = 4,
                     .text = "hello there"});
    same("login status", 16, LoginStatus{.flag = true, .status_code = 3});
    same("server label", 17, ServerLabel{"Arena"});
    same("entry reply short", 18, EntryReply{.reply_code = 2});
    // Entry replies with and without text share alternative 18.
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

    // Each entry sets a different mix of position, attached id, value and extra value. The last
    // entry uses 65535 for both kind and value.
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
    // Cells run 0, 7, 14 … 245 (35 × 7), all below 256, so none wraps. There are 36 of them, and
    // the writer is given 6 and 6.
    for (std::uint32_t i = 0; i < 36; ++i) warp.cells.push_back(i * 7 % 256);
    add("warp flags", WriteServerMessage(warp, 6, 6), 35, warp);
    same("marker info", 36,
         MarkerInfo{.kind = 1, .marker_id = 2, .third_value = 3, .fourth_value = 4, .fifth_value = 5, .team = 1,
                    .position = {1.5f, -2.25f, 100.0f}, .title = "Hold", .comment = "here", .author = "Ace"});
    same("marker removed", 37, MarkerRemoved{.marker_id = 2});
    same("quantizer table", 39, SampleQuantizerTable());
    same("named values", 40,
         NamedValueList{.entries = {{1, 0.5f, "alpha", "A"}, {0xFFFFFFFF, -3.0f, "", "bravo"}}});
    // A list with no entries.
    same("named values empty", 40, NamedValueList{});

    // The settings-dependent messages, read against the sample settings.
    const SessionSettings settings = SampleSessionSettings();
    // Written once, then reused as the setup of every sample below that is written with &settings.
    const Bytes settingsPacket = WriteServerMessage(settings);
    same("session settings", 38, settings);
    const QuantizerTable& defaults = DefaultQuantizerTable();
    // The setup is attached after add, so it belongs to the sample just pushed.
    auto withSetup = [&](std::string name, Bytes packet, std::size_t alternative, Message message,
                         std::vector<Bytes> setup) {
        add(std::move(name), std::move(packet), alternative, std::move(message));
        samples.back().setup = std::move(setup);
    };

    // Sequence 0xFFFFFFF0 is 16 below the 32-bit limit. This update is written without settings,
    // so its setup is empty.
    const Update bare{.sequence = 0xFFFFFFF0};
    withSetup("update without settings", WriteServerMessage(bare, defaults, nullptr), 8, bare, {});

    Update full{.leading_value = 3, .sequence = 5000};
    full.own_vehicle = OwnVehicleBlock{.present = true, .weapon_set = 1, .slot_mask = 0b10110, .health = 1.0f,
                                       .energy = 0.5f, .first_weapon_value = 0.5f, .second_weapon_value = 1.0f};
    // field_mask 0x3FF sets the ten low bits, the widest mask in these samples.
    EntityRecord everything{.id = 100, .report = true, .field_mask = 0x3FF, .group_selector = 1, .unit_kind = 19,
                            .definition_team = 1, .team = 2, .cargo_value = 5, .docked = true};
    everything.position = Sampled(defaults[20], {8192.0f, 0.0f, -8192.0f});
    everything.velocity = Sampled(defaults[21], {1000.0f, -1000.0f, 0.0f});
    everything.orientation = Sampled(defaults[22], {6.3f, 0.0f, -6.3f});
    everything.spin = Sampled(defaults[23], {200.0f, 0.0f, -200.0f});
    everything.health = 0.5f;
    everything.weapon_set = 0;
    everything.slot_values[0] = 3;
    everything.slot_values[5] = 65535;
    // slot_set 1u << 3 is 8, so only bit 3 is set.
    everything.slot_set = 1u << 3;
    everything.slot_mask = 0b101;
    everything.energy = 1.0f;
    everything.link_value = 77;
    full.entities.push_back(everything);
    full.entities.push_back(EntityRecord{.id = 7, .field_mask = 0x1, .group_selector = 7, .unit_kind = 37,
                                         .definition_team = 0, .team = 0, .definition_values = {0xCAFEF00D, 2}});
    // Carries the largest 32-bit id with field_mask 0x40 alone.
    EntityRecord weapons{.id = 0xFFFFFFFF, .field_mask = 0x40, .weapon_set = 1, .slot_set = 1, .slot_mask = 0b10011};
    weapons.slot_values[1] = 1;
    weapons.slot_values[4] = 2;
    weapons.wide_value = 0xABCDEF;
    full.entities.push_back(weapons);
    // field_mask is 0x202 and the position is all zeros, so Sampled gives all three steps 0.
    EntityRecord still{.id = 5, .field_mask = 0x2 | 0x200, .group_selector = 2};
    still.position = Sampled(defaults[24], {0.0f, 0.0f, 0.0f});
    full.entities.push_back(still);
    full.server_tick = 123456;
    // The acknowledged control sequence is negative.
    full.acknowledged_control_sequence = -5;
    full.acknowledged_control_tick = 123400;
    withSetup("update long form", WriteServerMessage(full, defaults, &settings), 8, full, {settingsPacket});

    // Positions of an update read against the server's table: 20-bit codes of
    // entry 16 (prefix 7 of 3 bits, 13 code bits).
    const QuantizerTable table = SampleQuantizerTable();
    Update moved{.sequence = 6};
    EntityRecord mover{.id = 9, .field_mask = 0x2};
    // Steps come from the sample table's position entry rather than the default table, matching
    // the table written into this sample's setup.
    mover.position = Sampled(table[kQuantizerPosition], {100.0f, -100.0f, 0.0f});
    moved.entities.push_back(mover);
    // The setup holds the settings packet first and the quantizer table packet second.
    withSetup("update after quantizer table", WriteServerMessage(moved, table, &settings), 8, moved,
              {settingsPacket, WriteServerMessage(table)});

    const OwnSpawn spawn{.sequence = 9,
                         .own_vehicle = {.present = true, .weapon_set = 3, .health = 0.5f, .energy = 1.0f,
                                         .first_weapon_value = 1.0f},
                         .unit_kind = 1,
                         .vehicle_id = 900,
                         .team = 2,
                         .position = {1.5f, -2.25f, 100.0f},
                         .orientation = {0.0f, 3.140625f, -1.0f}};
    // This spawn is written with &settings and so needs the settings packet. bareSpawn has no
    // own-vehicle block and is written with nullptr, so it gets no setup.
    withSetup("own spawn", WriteServerMessage(spawn, defaults, &settings), 9, spawn, {settingsPacket});
    const OwnSpawn bareSpawn{.sequence = 1, .unit_kind = 0, .vehicle_id = 12, .team = 1};
    withSetup("own spawn without block", WriteServerMessage(bareSpawn, defaults, nullptr), 9, bareSpawn, {});

    const PhysicsSessionRecord physics = SamplePhysicsSessionRecord();
    add("physics session v2", WriteServerMessage(physics), 41, physics);
    // A copy with maximum_visibility 0 and tick_ms 550 is written with the writer's flag set to
    // false and stored under the name v1. Both physics samples use alternative 41.
    PhysicsSessionRecord older = physics;
    older.maximum_visibility = 0.0f;
    older.tick_ms = 550;
    add("physics session v1", WriteServerMessage(older, false), 41, older);
    return samples;
}

}  // namespace quarrix::test
