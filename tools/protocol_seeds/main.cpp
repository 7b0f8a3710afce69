// Writes one seed file per server message sample for the decoder's fuzz target,
// in the target's input layout: a flags byte, then TCP frames.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "net/protocol/framing.h"
#include "support/server_message_samples.h"
#include "support/server_message_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace protocol = quarrix::server::protocol;

void Append(Bytes& seed, const Bytes& packet) {
    const Bytes frame = protocol::FrameTcpPayload(packet);
    seed.insert(seed.end(), frame.begin(), frame.end());
}

bool WriteSeed(const std::filesystem::path& folder, std::string name, const Bytes& seed) {
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    std::ofstream file(folder / (name + ".bin"), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: protocol_seed_writer FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    bool ok = true;

    Bytes everything{0};
    for (const quarrix::test::ServerMessageSample& sample : quarrix::test::ServerMessageSamples()) {
        Bytes seed{0};
        for (const Bytes& packet : sample.setup) Append(seed, packet);
        Append(seed, sample.packet);
        ok = WriteSeed(folder, "message_" + sample.name, seed) && ok;
        for (const Bytes& packet : sample.setup) Append(everything, packet);
        Append(everything, sample.packet);
    }
    ok = WriteSeed(folder, "stream_of_every_message", everything) && ok;

    // Warp flags read against the grid of an earlier world.
    Bytes warp{0};
    Append(warp, quarrix::test::WriteServerMessage(protocol::NewWorld{.map_name = "m", .grid_width = 3, .grid_height = 2}));
    protocol::WarpFlags flags{.values = {1, 2, 3}, .cells = {1, 2, 3, 4, 5, 6}};
    Append(warp, quarrix::test::WriteServerMessage(flags, 3, 2));
    ok = WriteSeed(folder, "warp_after_new_world", warp) && ok;

    // A fuzzed quantiser table before an entity list read against it: the
    // bytes 1, 16, 100, 200 make every entry prefix 2, max_bits 16, max 6450,
    // range 650 (see the fuzz target's table layout).
    Bytes table{1};
    protocol::QuantizerTable quantizers;
    for (protocol::Quantizer& entry : quantizers.entries) {
        for (const std::uint8_t byte : {1, 16, 100, 200}) table.push_back(byte);
        entry = protocol::Quantizer{2, 16, 13, 6450.0, 650.0};
    }
    protocol::EntityList entities;
    entities.entries.push_back({.kind = 3, .position = std::array<float, 3>{6450.0f, 0.0f, 5800.0f}, .value = 2});
    entities.entries.push_back({.kind = 1, .attached_id = 77});
    Append(table, quarrix::test::WriteServerMessage(entities, quantizers));
    ok = WriteSeed(folder, "table_then_entity_list", table) && ok;

    // The same table and a settings record of rows whose five bytes are all
    // set (flag bit 1, 52 bytes of 0x1F), then updates and a spawn with weapon
    // data read against both.
    Bytes updates{3};
    updates.insert(updates.end(), table.begin() + 1, table.begin() + 1 + protocol::kQuantizerCount * 4);
    protocol::SessionSettings settings;
    for (protocol::WeaponSlotRow& row : settings.weapon_slots) {
        row.bytes = {1, 1, 1, 1, 1};
        updates.push_back(0x1F);
    }
    protocol::Update update{.sequence = 77};
    update.own_vehicle = {.present = true, .weapon_set = 2, .slot_mask = 0x1FFF, .health = 6450.0f};
    protocol::EntityRecord record{.id = 4, .report = true, .field_mask = 0x3FF, .unit_kind = 19,
                                  .definition_team = 1, .team = 1, .cargo_value = 2, .weapon_set = 1};
    const protocol::QuantizedVector somewhere{.value = {6450.0f, 0.0f, 5800.0f}};
    record.position = record.velocity = record.orientation = record.spin = somewhere;
    record.health = record.energy = 6450.0f;
    record.slot_values[0] = 1;
    record.wide_value = 9;
    record.link_value = 3;
    update.entities.push_back(record);
    Append(updates, quarrix::test::WriteServerMessage(update, quantizers, &settings));
    update.leading_value = 1;
    update.server_tick = 1000;
    Append(updates, quarrix::test::WriteServerMessage(update, quantizers, &settings));
    const protocol::OwnSpawn spawn{.sequence = 78, .own_vehicle = update.own_vehicle, .unit_kind = 0, .vehicle_id = 4};
    Append(updates, quarrix::test::WriteServerMessage(spawn, quantizers, &settings));
    ok = WriteSeed(folder, "table_and_settings_then_updates", updates) && ok;

    if (!ok) std::cerr << "protocol_seed_writer: cannot write the seeds into " << folder << "\n";
    return ok ? 0 : 1;
}
