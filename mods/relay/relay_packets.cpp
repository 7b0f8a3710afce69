// The relay provider takes over every game packet the connection receives
// and hands back a normalised stream: datagrams cut into their records,
// wrapped acknowledgements unwrapped, a few messages rewritten, reset notices
// consumed, the physics session record refused; the server's settings become
// the session's movement tuning on the way.
#include "mods/relay/relay_packets.h"
#include "mods/relay/relay_common.h"

#include <stdexcept>
#include <string>

#include "base/protected_text.h"
#include "mods/relay/relay_provider.h"
#include "net/protocol/bit_writer.h"

namespace quarrix::client::relay {
namespace {

namespace protocol = server::protocol;

// These are identifiers handed to ProtectedTextString for an error message and for the group name;
// their text is not held here.
constexpr std::uint32_t kTruncatedStreamControlText = 11;
constexpr std::uint32_t kRelayGroupNameText = 515;
// The three routes: TCP packets, whole datagrams, and records already cut out of a datagram.
constexpr std::uint32_t kRouteTcp = QUARRIX_MOD_ROUTE_TCP;
constexpr std::uint32_t kRouteDatagram = QUARRIX_MOD_ROUTE_DATAGRAM;
constexpr std::uint32_t kRouteUnwrapped = QUARRIX_MOD_ROUTE_UNWRAPPED;
// The leading opcode bytes of datagram records and packets as the server sends them.
constexpr std::uint8_t kStreamControl = 2;
constexpr std::uint8_t kEmptyRecordMarker = 1;
constexpr std::uint8_t kSequencedPosition = 4;
constexpr std::uint8_t kPing = 11;
constexpr std::uint8_t kPingAnswer = 12;
constexpr std::uint8_t kOneByteMessage = 77;
constexpr std::uint8_t kStreamTable = 3;
constexpr std::uint8_t kNewWorld = 22;
constexpr std::uint8_t kSettings = 36;
constexpr std::uint8_t kEntryReply = 37;
constexpr std::uint8_t kQuantizers = 50;
constexpr std::uint8_t kDocking = 56;
constexpr std::uint8_t kResetNotice = 63;
constexpr std::uint8_t kPhysicsRecord = 86;
// The reply code byte written into an accepted entry reply before it is delivered.
constexpr std::uint8_t kAcceptedEntryReply = 11;
// Times in milliseconds of Now(): the delay before a replacement world's readiness deadline, the
// margin within which a new world clears that deadline, and how long after a new world a reset
// notice is ignored.
constexpr std::uint64_t kReplacementWorldDelayMs = 8000;
constexpr std::uint64_t kDeadlineMarginMs = 1000;
constexpr std::uint64_t kResetAfterWorldMs = 2000;
constexpr std::size_t kWrappedAcknowledgementBytes = 9;
// Stream opcodes 0..3 may arrive on any mode; higher opcodes must already be on mode 0.
constexpr std::uint8_t kHighestStreamOpcodeAnyMode = 3;

// The length of the record at the front of a datagram.
std::size_t RecordLength(const std::uint8_t* record, std::size_t left) {
    // The caller guarantees left >= 1, so record[0] is always readable.
    switch (record[0]) {
        case kStreamControl: {
            if (left < 2) throw std::runtime_error(ProtectedTextString(kTruncatedStreamControlText));
            // The second byte picks the wrapper's length: kind 0 is 6 bytes, kind 1 is 5 and kind
            // 2 is 9. Kind 3 or above throws.
            constexpr std::size_t kByKind[] = {6, 5, 9};
            if (record[1] >= std::size(kByKind)) throw std::runtime_error("Unsupported ACK wrapper");
            return kByKind[record[1]];
        }
        case kEmptyRecordMarker:
        case kSequencedPosition:
            return 4;
        case kPing:
        case kPingAnswer:
            return 5;
        case kOneByteMessage:
            return 1;
        default:
            // An unrecognised opcode is treated as running to the end of the datagram, so no
            // further records are cut after it.
            return left;
    }
}

// 2 | sequence (16) | length 9 (16) | 1 | acknowledged opcode | its sequence (16)
bool IsWrappedAcknowledgement(const std::uint8_t* record, std::size_t left) {
    // left is checked before bytes 3..5 are read. Bytes 3 and 4 hold the 16-bit length, high byte
    // first, so only an exact length of 9 followed by marker 1 matches.
    return record[0] == kStreamControl && left >= kWrappedAcknowledgementBytes && record[3] == 0 && record[4] == 9 &&
           record[5] == 1;
}

void CheckBehaviour(const ModVehicleTuning& tuning) {
    // The checks are written as negated comparisons so that NaN fails too; zero and negative
    // values also throw.
    if (!(tuning.maximum_velocity > 0.0) || !(tuning.maximum_fuel > 0.0) || !(tuning.maximum_altitude > 0.0)) {
        throw std::runtime_error("Unsupported vehicle BEHAVIOR");
    }
}

void FillJetBlock(ModVehicleTuning& tuning, const protocol::ImpactSoundRow& block, float gravity) {
    // Gravity comes from the settings' one global value, the same for both vehicles.
    tuning.gravity = gravity;
    tuning.minimum_jet = block.minimum_jet;
    tuning.jet_response = block.jet_response;
    tuning.maximum_fuel = block.maximum_fuel;
    // Jump velocity, jump fuel cost and fuel regeneration are forced to 0, while jump_acceleration
    // keeps its value from the defaults.
    tuning.jump_velocity = 0.0;
    tuning.jump_fuel_cost = 0.0;
    tuning.fuel_regeneration = 0.0;
}

}  // namespace

std::vector<std::uint8_t> NormalizeStreamTable(const protocol::StreamTable& table) {
    // Every group gets this one name, whatever it was called in the server's table.
    const std::string groupName = ProtectedTextString(kRelayGroupNameText);
    protocol::BitWriter writer;
    writer.Write(table.first_value, 32);
    writer.Write(table.second_value, 32);
    writer.Write(static_cast<std::uint32_t>(table.groups.size()), 32);
    for (const std::vector<std::uint32_t>& group : table.groups) {
        writer.WriteString(groupName);
        writer.Write(static_cast<std::uint32_t>(group.size()), 32);
        for (const std::uint32_t opcode : group) writer.Write(opcode, 32);
    }
    writer.Write(static_cast<std::uint32_t>(table.modes.size()), 32);
    for (const protocol::StreamOpcodeMode& stream : table.modes) {
        // For example, opcode 2 on mode 1 passes and is written out as mode 0, while opcode 4 on
        // mode 1 throws.
        if (stream.opcode > kHighestStreamOpcodeAnyMode && stream.mode != 0) {
            throw std::runtime_error("Unsupported stream mode");
        }
        writer.Write(stream.opcode, 32);
        // The mode is always written as 0, whatever the input's mode was.
        writer.Write(0, 32);
    }
    return protocol::MakePacket(kStreamTable, writer);
}

ModMovementTuning BuildMovementTuning(const protocol::SessionSettings& settings, const ModMovementTuning& defaults,
                                      std::uint32_t stepMs) {
    // Starting from the host defaults keeps every field the settings do not carry, such as the
    // Tank's speed_height_pickup and both vehicles' jump_acceleration.
    ModMovementTuning tuning = defaults;
    tuning.stepMs = stepMs;
    const protocol::TankMovementValues& tank = settings.tank_movement;
    tuning.tank.turn_adjust = tank.turn_adjust;
    tuning.tank.move_adjust = tank.move_adjust;
    // The Tank's values carry no separate backward adjust, so it mirrors move_adjust.
    tuning.tank.backward_adjust = tank.move_adjust;
    tuning.tank.strafe_adjust = tank.strafe_adjust;
    tuning.tank.maximum_velocity = tank.maximum_velocity;
    tuning.tank.low_fuel_level = tank.low_fuel_level;
    tuning.tank.maximum_altitude = tank.maximum_altitude;
    tuning.tank.gravity_percent = tank.gravity_percent;
    FillJetBlock(tuning.tank, settings.impact_sounds[0], settings.gravity);
    // The jet factors come from the first two rows of impact_sounds: row 0 for the Tank and row 1
    // for the Scout.
    tuning.factorA = settings.impact_sounds[0].jet_factor;
    // Checked right after the Tank is filled, so a bad Tank throws before any Scout value is read.
    CheckBehaviour(tuning.tank);
    const protocol::ScoutMovementValues& scout = settings.scout_movement;
    tuning.scout.turn_adjust = scout.turn_adjust;
    tuning.scout.move_adjust = scout.move_adjust;
    tuning.scout.backward_adjust = scout.backward_adjust;
    tuning.scout.strafe_adjust = scout.strafe_adjust;
    tuning.scout.maximum_velocity = scout.maximum_velocity;
    tuning.scout.low_fuel_level = scout.low_fuel_level;
    tuning.scout.maximum_altitude = scout.maximum_altitude;
    tuning.scout.speed_height_pickup = scout.speed_height_pickup;
    tuning.scout.gravity_percent = scout.gravity_percent;
    FillJetBlock(tuning.scout, settings.impact_sounds[1], settings.gravity);
    tuning.factorB = settings.impact_sounds[1].jet_factor;
    CheckBehaviour(tuning.scout);
    // Each server list supplies four consecutive rows; for example, list 2, row 1 goes to jets[9].
    for (std::size_t list = 0; list < settings.support_jet_lists.size(); ++list) {
        const std::vector<protocol::SupportJetEntry>& jets = settings.support_jet_lists[list].jets;
        if (jets.size() != 4) throw std::runtime_error("compatibility requires four support jets");
        for (std::size_t row = 0; row < 4; ++row) {
            ModSupportJet& jet = tuning.jets[list * 4 + row];
            CopyVector(jet.position, jets[row].position);
            CopyVector(jet.direction, jets[row].direction);
            // The flag is copied as received, with no 0/1 check at this point.
            jet.enabled = jets[row].flag;
        }
    }
    return tuning;
}

std::int32_t RelayProvider::OnIncomingPacket(std::uint32_t route, const std::uint8_t* data, std::uint32_t size) {
    if (data == nullptr || size == 0) throw std::runtime_error("Empty game packet");
    if (route == kRouteTcp) {
        // A TCP packet is one message and is normalised whole, without being cut.
        NormalizeGamePacket(kRouteTcp, data, size);
        return 1;
    }
    if (route != kRouteDatagram) throw std::runtime_error("Unexpected game route");
    std::size_t offset = 0;
    // Records are cut and delivered one at a time, so when a later record throws, the ones before
    // it have already gone out.
    while (offset < size) {
        const std::uint8_t* record = data + offset;
        const std::size_t left = size - offset;
        if (IsWrappedAcknowledgement(record, left)) {
            // The 9-byte wrapper is reduced to a 5-byte acknowledgement of kind 1: opcode 2, kind
            // 1, then the acknowledged opcode and its 16-bit sequence taken from bytes 6..8.
            const std::uint8_t acknowledgement[5] = {kStreamControl, 1, record[6], record[7], record[8]};
            Deliver(kRouteUnwrapped, acknowledgement, sizeof acknowledgement);
            offset += kWrappedAcknowledgementBytes;
            continue;
        }
        const std::size_t length = RecordLength(record, left);
        // For example, a 7-byte datagram starting with a 5-byte ping leaves 2 bytes; if those
        // begin a sequenced position (4 bytes), 4 > 2 and the datagram throws.
        if (length > left) throw std::runtime_error("Truncated UDP control");
        NormalizeGamePacket(kRouteDatagram, record, length);
        offset += length;
    }
    return 1;
}

void RelayProvider::Deliver(std::uint32_t route, const std::uint8_t* data, std::size_t size) {
    Check(api_->DeliverGamePacket(Context(), Token(), route, data, static_cast<std::uint32_t>(size)),
          "Deliver normalized game packet");
}

void RelayProvider::NormalizeGamePacket(std::uint32_t route, const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) throw std::runtime_error("Empty game packet");
    // Messages rebuilt or rewritten here leave on the TCP route if they came that way and
    // otherwise as unwrapped records; untouched ones keep their original route.
    const std::uint32_t rewritten = route == kRouteTcp ? kRouteTcp : kRouteUnwrapped;
    const std::span<const std::uint8_t> packet(data, size);
    const std::uint64_t now = Now();
    switch (data[0]) {
        case kNewWorld:
            // A new world arriving within 1000 ms of a pending deadline clears it. With a world
            // already loaded and no deadline, a new world sets one 8000 ms ahead. For example, a
            // deadline set at 5000 is 13000; a new world at 12500 clears it, while one at 10000
            // leaves it unchanged.
            if (readiness_deadline_ != 0 && now + kDeadlineMarginMs >= readiness_deadline_) {
                readiness_deadline_ = 0;
            } else if (world_loaded_ && readiness_deadline_ == 0) {
                readiness_deadline_ = now + kReplacementWorldDelayMs;
            }
            last_new_world_ = now;
            new_world_seen_ = true;
            // A pending reset notice is forgotten once a new world arrives.
            reset_notice_ = 0;
            break;
        case kResetNotice:
            if (size != 1) throw std::runtime_error("Invalid reset notification");
            // The notice is consumed and never delivered. It is recorded only when no new world
            // has been seen, or when the last one is more than 2000 ms old.
            if (!new_world_seen_ || now - last_new_world_ > kResetAfterWorldMs) reset_notice_ = now;
            return;
        case kEntryReply: {
            const protocol::Packet decoded = decoder_.Decode(packet);
            // Only an accepted reply (code 0) is rewritten, on a copy of the bytes with byte 1 set
            // to 11; any other code falls through and is delivered unchanged.
            if (decoded.Get<protocol::EntryReply>().reply_code == 0) {
                std::vector<std::uint8_t> copy(data, data + size);
                copy[1] = kAcceptedEntryReply;
                Deliver(rewritten, copy.data(), copy.size());
                return;
            }
            break;
        }
        case kStreamTable: {
            const std::vector<std::uint8_t> table =
                NormalizeStreamTable(decoder_.Decode(packet).Get<protocol::StreamTable>());
            Deliver(rewritten, table.data(), table.size());
            return;
        }
        case kPhysicsRecord:
            // The server's own physics record is refused outright; the movement tuning is built
            // from the settings message instead.
            throw std::runtime_error("Network provider does not support this server");
        case kSettings: {
            const protocol::Packet decoded = decoder_.Decode(packet);
            ModMovementTuning defaults{};
            defaults.size = sizeof defaults;
            // Defaults are read from the host each time, so fields the settings omit keep the
            // host's values.
            Check(api_->ReadMovementDefaults(Context(), &defaults), "Read movement defaults");
            const ModMovementTuning tuning =
                BuildMovementTuning(decoded.Get<protocol::SessionSettings>(), defaults, step_ms_);
            Check(api_->ConfigureMovement(Context(), Token(), &tuning), "Configure movement");
            // After configuring, the settings packet itself still falls through and is delivered
            // unchanged.
            movement_applied_ = true;
            Log(0, "Applied server Tank/Scout BEHAVIOR and support geometry");
            break;
        }
        case kQuantizers:
            // The packet is decoded and the result discarded; the packet itself passes on
            // unchanged.
            decoder_.Decode(packet);
            break;
        case kDocking: {
            const protocol::DockStatus status = decoder_.Decode(packet).Get<protocol::DockStatus>();
            // A support id of 0 means none and is kept as -1.
            const std::int32_t support = status.support_id == 0 ? -1 : static_cast<std::int32_t>(status.support_id);
            // Only a change in docked state or support counts, and the diagnostic line is logged
            // only then.
            if (status.docked != docked_ || support != support_id_) {
                ++counters_.dock_changes;
                if (diagnostics_) {
                    Log(0, "Diagnostic docking sequence=" + std::to_string(status.sequence) +
                               " docked=" + (status.docked ? "1" : "0") + " support=" + std::to_string(support) +
                               " relay_sleep=" + (relay_sleep_ ? "1" : "0") + " wake=" + (input_.wake ? "1" : "0"));
                }
            }
            // Stored whether or not anything changed, so the next message compares against this
            // one.
            docked_ = status.docked;
            support_id_ = support;
            protocol::BitWriter writer;
            writer.Write(status.sequence, 32);
            // The support is written in its unsigned 32-bit form, so -1 leaves as 0xFFFFFFFF.
            writer.Write(static_cast<std::uint32_t>(support), 32);
            writer.Write(status.docked ? 1 : 0, 8);
            const std::vector<std::uint8_t> rebuilt = protocol::MakePacket(kDocking, writer);
            Deliver(rewritten, rebuilt.data(), rebuilt.size());
            return;
        }
        default:
            break;
    }
    // Everything not consumed or rebuilt above reaches the connection as received, on its original
    // route.
    Deliver(route, data, size);
}

}  // namespace quarrix::client::relay
