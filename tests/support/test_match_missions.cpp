/*
 * Sets up and runs the non-fire missions of the combat match: the constructor places the load-out
 * pad, the cargo pod and the missile launcher and writes the load-out values into the session
 * settings. Each tick, AfterStep docks, holds or undocks the own tank and then moves the missile,
 * while TakeRequests turns the client's load-out adjust messages into changes of loaded_ and
 * stock_, but only while the requesting tank is the one docked. DescribeTank and AddEntityRecords
 * then copy that shared state (dock flag, counts, missile pose) into the outgoing update.
 */
#include "test_match_missions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "net/protocol/bit_reader.h"
#include "net/protocol/settings_readings.h"
#include "physics/vector_math.h"
#include "server_message_writer.h"
#include "test_match.h"

namespace quarrix::test {
namespace {

namespace protocol = server::protocol;

// First byte of a client message that marks a load-out adjust; every other opcode is left to other
// readers.
constexpr std::uint8_t kLoadoutAdjustOpcode = 46;
constexpr float kDockRadius = 8.0f;               // horizontal distance of the tank's centre from the pad
constexpr float kMissileSpeed = 12.0f;            // units per second: slow, so that its lock lasts
constexpr float kMissileReach = 3.0f;             // it is gone within this distance of the tank
constexpr std::uint64_t kMissileFuelTicks = 500;  // 20 s at 40 ms
constexpr std::uint64_t kRelaunchTicks = 50;      // 2 s after a missile is gone
constexpr float kTickSeconds = 0.04f;

// The tank class's load-out: capacity and the two loadable slots with their
// base and per-unit Mu and the pad's stock.
constexpr std::int32_t kTankCapacityMu = 100;
struct MissionSlot {
    std::uint32_t slot;
    std::int32_t base_mu;
    std::int32_t unit_mu;
    std::int32_t stock;
};
// Capacity example with this table: 8 piercers cost 8 * 5 + 10 = 50 Mu and 2 hunters 2 * 15 + 20 =
// 50, exactly 100; a third hunter would make 115 and is refused.
constexpr MissionSlot kMissionSlots[] = {{kPiercerSlot, 10, 5, 8}, {kHunterSlot, 20, 15, 3}};

float GroundAt(const physics::World& world, float x, float y) {
    return world.GetTerrain().Sample(x, y).height;
}

// Packs a vector for an entity record, leaving the struct's second member value-initialised.
protocol::QuantizedVector Sent(const physics::Vec3& v) {
    return {{v.x, v.y, v.z}, {}};
}

// Declared noreturn, so a caller's check needs no return or else after it.
[[noreturn]] void Refuse(const std::string& what) {
    throw std::runtime_error("test game server: the client broke the protocol: " + what);
}

}  // namespace

// The pad stands 45 units along x from the spawn with its height taken from the terrain; the
// launcher goes 110 back and 100 to the side, about 149 units from the spawn.
MatchMissions::MatchMissions(TestGameServer& server, MatchSetup& setup, const physics::World& world)
    : server_(server), setup_(setup) {
    const std::array<float, 3>& spawn = setup.spawn_position;
    pad_ = {spawn[0] + 45.0f, spawn[1], 0.0f};
    pad_[2] = GroundAt(world, pad_[0], pad_[1]);
    // Beside the team's pad, on the way from the spawn to the load-out pad.
    const float podX = spawn[0] + 20.0f;
    setup.cargo = CargoPod{601, {podX, spawn[1], GroundAt(world, podX, spawn[1])}, 8.0f};
    // Far enough behind the spawn that its missile flies for more than ten
    // seconds, so that a client that spawns late still sees its lock.
    setup.remotes.push_back(
        {kMissileLauncherId, 2, {spawn[0] - 110.0f, spawn[1] + 100.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.5f});

    protocol::SessionSettings& settings = server_.Script().settings;
    protocol::SetLoadCapacity(settings, 0, kTankCapacityMu);
    for (const MissionSlot& slot : kMissionSlots) {
        protocol::WriteLoadoutSlot(settings, 0, slot.slot, {true, slot.base_mu, slot.unit_mu});
        protocol::SetSlotGloballyEnabled(settings, slot.slot, true);
        // Marks the slot available and counted, so the tank's and pad's weapon blocks carry its
        // value.
        protocol::WeaponSlotRow& row = settings.weapon_slots[slot.slot];  // set 0
        row.bytes[protocol::kSlotAvailable] = 1;
        row.bytes[protocol::kSlotHasValue] = 1;
        stock_[slot.slot] = slot.stock;
    }
}

// Ids follow the launch count: the first launch makes launched_ 1 and the id 801.
std::optional<std::uint32_t> MatchMissions::Missile() const {
    if (!missile_flying_) return std::nullopt;
    return kFirstMissileId + launched_ - 1;
}

void MatchMissions::TakeRequests(std::uint32_t tankId) {
    const std::vector<ClientMessage>& received = server_.Received();
    // read_ persists between calls, so each received message is looked at once; datagrams, empty
    // messages and other opcodes are skipped.
    for (; read_ < received.size(); ++read_) {
        const ClientMessage& message = received[read_];
        if (message.route == ClientRoute::Datagram || message.bytes.empty() ||
            message.bytes[0] != kLoadoutAdjustOpcode) {
            continue;
        }
        // Subtype 0 (8), slot (32), step (32, two's complement).
        protocol::BitReader reader(std::span(message.bytes).subspan(1));
        if (reader.Read(8) != 0) Refuse("a load-out adjust of another subtype");
        const std::uint32_t slot = reader.ReadU32();
        const auto step = static_cast<std::int32_t>(reader.ReadU32());
        reader.ExpectEnd();
        // Keeps the slot inside the 13 entries of loaded_ and stock_.
        if (slot > 12) Refuse("a load-out adjust for slot " + std::to_string(slot));
        if (step != 1 && step != -1 && step != 9999 && step != -9999) {
            Refuse("a load-out adjust by " + std::to_string(step));
        }
        // Counts as docked only when the docked tank is the one asking; otherwise the record shows
        // the unchanged count.
        LoadoutRequestRecord record{static_cast<std::int32_t>(slot), step, docked_ && tank_id_ == tankId, 0};
        // A real server takes a load-out only from a tank on its pad.
        record.loaded = record.docked ? Apply(slot, step) : loaded_[slot];
        requests_.push_back(record);
    }
}

// Changes the loaded count of one slot against the pad's stock and the class's capacity and
// returns the new count. A step of 1 or -1 moves one unit; 9999 or -9999 moves units until stock,
// load or capacity stops it. Unloaded units go back to the stock; a slot outside kMissionSlots is
// returned unchanged.
std::int32_t MatchMissions::Apply(std::uint32_t slot, std::int32_t step) {
    const auto found = std::find_if(std::begin(kMissionSlots), std::end(kMissionSlots),
                                    [&](const MissionSlot& s) { return s.slot == slot; });
    if (found == std::end(kMissionSlots)) return loaded_[slot];  // not loadable: nothing changes
    // A slot's base Mu counts only while it holds at least one unit.
    const auto load = [&] {
        std::int32_t mu = 0;
        for (const MissionSlot& s : kMissionSlots) {
            if (loaded_[s.slot] > 0) mu += loaded_[s.slot] * s.unit_mu + s.base_mu;
        }
        return mu;
    };
    const std::int32_t units = std::abs(step) == 9999 ? 9999 : 1;
    for (std::int32_t i = 0; i < units; ++i) {
        if (step < 0) {
            if (loaded_[slot] == 0) break;
            --loaded_[slot];
            ++stock_[slot];
            continue;
        }
        if (stock_[slot] == 0) break;
        ++loaded_[slot];
        // The unit is added first so the capacity check sees the new load, and taken back if it
        // overflows.
        if (load() > kTankCapacityMu) {
            --loaded_[slot];
            break;
        }
        --stock_[slot];
    }
    return loaded_[slot];
}

// Order matters: the dock is dropped for a different tank and an arrival drive ends on the first
// undriven tick before the undock check, so a tank docked on arrival while driven undocks only on
// a driven tick after such an undriven one.
void MatchMissions::AfterStep(physics::World& world, std::uint32_t tankId, std::uint64_t tick, std::uint32_t sequence,
                              bool driven) {
    if (docked_ && tank_id_ != tankId) docked_ = false;  // that tank is gone
    if (!driven) arrival_drive_ = false;
    if (docked_ && driven && !arrival_drive_) Undock(sequence);
    const physics::Body* tank = world.FindBody(tankId);
    if (tank != nullptr) {
        // Squared distances in double, compared with 8 * 8 = 64, avoid a square root.
        const double dx = double{tank->state.position.x} - pad_[0];
        const double dy = double{tank->state.position.y} - pad_[1];
        const bool onPad = dx * dx + dy * dy <= double{kDockRadius} * kDockRadius;
        // Dock clears this flag, so a tank that undocks on the pad docks again only after it has
        // been off it.
        if (!onPad) left_pad_ = true;
        if (docked_) {
            // Held at rest where it docked.
            physics::BodyStateUpdate hold;
            hold.position = dock_pose_;
            hold.has_position = true;
            hold.orientation = tank->state.orientation;
            hold.has_orientation = true;
            hold.reset = true;
            world.StopBody(tankId);
            world.ApplyBodyState(tankId, hold);
        } else if (onPad && left_pad_ && (!driven || setup_.dock_on_arrival)) {
            Dock(world, tankId, sequence);
            arrival_drive_ = driven;
        }
    }
    FlyMissile(world, tankId, tick, sequence);
}

// Called only when AfterStep has found the body, so FindBody is not null here.
void MatchMissions::Dock(physics::World& world, std::uint32_t tankId, std::uint32_t sequence) {
    docked_ = true;
    left_pad_ = false;
    tank_id_ = tankId;
    world.StopBody(tankId);
    dock_pose_ = world.FindBody(tankId)->state.position;
    server_.SendTcp(WriteServerMessage(protocol::DockStatus{sequence + 1, kLoadoutPadId, true}));
}

void MatchMissions::Undock(std::uint32_t sequence) {
    docked_ = false;
    server_.SendTcp(WriteServerMessage(protocol::DockStatus{sequence + 1, kLoadoutPadId, false}));
}

void MatchMissions::FlyMissile(const physics::World& world, std::uint32_t tankId, std::uint64_t tick,
                               std::uint32_t sequence) {
    const physics::Body* tank = world.FindBody(tankId);
    // A new missile starts only once next_launch_tick_ is reached (25 ticks, 1 s, at first) and
    // both the tank and the launcher exist; it starts 4 units above the launcher.
    if (!missile_flying_) {
        const physics::Body* launcher = world.FindBody(kMissileLauncherId);
        if (tick < next_launch_tick_ || tank == nullptr || launcher == nullptr) return;
        missile_flying_ = true;
        ++launched_;
        launch_tick_ = tick;
        missile_position_ = launcher->state.position;
        missile_position_.z += 4.0f;
    }
    // Gone after 500 ticks of flight or when the own tank no longer exists.
    bool gone = tick - launch_tick_ >= kMissileFuelTicks || tank == nullptr;
    if (!gone) {
        const physics::Vec3 aim = tank->state.position;
        const physics::Vec3 to{aim.x - missile_position_.x, aim.y - missile_position_.y, aim.z - missile_position_.z};
        const float distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        if (distance <= kMissileReach) {
            gone = true;
        } else {
            // Velocity is the unit direction times 12 units/s; since distance here exceeds 3, the
            // step is always the full 0.48 units.
            const float speed = kMissileSpeed / distance;
            missile_velocity_ = {to.x * speed, to.y * speed, to.z * speed};
            const float move = std::min(kMissileSpeed * kTickSeconds, distance);
            missile_position_ = {missile_position_.x + to.x / distance * move,
                                 missile_position_.y + to.y / distance * move,
                                 missile_position_.z + to.z / distance * move};
        }
    }
    if (!gone) return;
    // The id is read before missile_flying_ is cleared, because Missile() returns nothing once it
    // is false.
    const std::uint32_t id = *Missile();
    missile_flying_ = false;
    next_launch_tick_ = tick + kRelaunchTicks;
    const Bytes removal = WriteServerMessage(protocol::EntitiesRemoved{sequence + 1, {{id, 0}}});
    // The removal goes ordered or as a datagram as the setup's reliable_events asks, with cause 0.
    server_.Send({setup_.reliable_events ? Carrier::Ordered : Carrier::Datagram, removal});
}

// Only the docked tank gets the hard-synchronisation bit; every tank record gets weapon set 0 with
// the loaded counts.
void MatchMissions::DescribeTank(protocol::EntityRecord& tank) const {
    if (docked_ && tank.id == tank_id_) tank.field_mask |= protocol::kEntityHardSync;
    tank.field_mask |= protocol::kEntityWeapons;
    tank.weapon_set = 0;
    for (const MissionSlot& slot : kMissionSlots) {
        tank.slot_values[slot.slot] = static_cast<std::uint32_t>(loaded_[slot.slot]);
    }
}

// The pad goes into every update with its stock per slot; the missile only while it flies.
void MatchMissions::AddEntityRecords(protocol::Update& update) const {
    protocol::EntityRecord& pad = update.entities.emplace_back();
    pad.id = kLoadoutPadId;
    pad.field_mask =
        protocol::kEntityDefinition | protocol::kEntityPosition | protocol::kEntityHealth | protocol::kEntityWeapons;
    pad.unit_kind = kLoadoutPadKind;
    pad.definition_team = static_cast<std::int32_t>(setup_.team);
    pad.team = static_cast<std::int32_t>(setup_.team);
    pad.position = Sent({pad_[0], pad_[1], pad_[2]});
    pad.health = 1.0f;
    pad.weapon_set = 0;
    for (const MissionSlot& slot : kMissionSlots) {
        pad.slot_values[slot.slot] = static_cast<std::uint32_t>(stock_[slot.slot]);
    }
    if (!missile_flying_) return;
    protocol::EntityRecord& missile = update.entities.emplace_back();
    missile.id = *Missile();
    missile.field_mask = protocol::kEntityDefinition | protocol::kEntityPosition | protocol::kEntityVelocity |
                         protocol::kEntityOrientation | protocol::kEntityHealth | protocol::kEntityLink;
    missile.unit_kind = kMissileKind;
    missile.definition_team = 2;
    missile.team = 2;
    missile.position = Sent(missile_position_);
    missile.velocity = Sent(missile_velocity_);
    // Heading from the velocity's x and y, shifted into 0 to 2π: a velocity straight down y gives
    // -π/2, sent as about 4.712.
    const float heading = std::atan2(missile_velocity_.y, missile_velocity_.x);
    missile.orientation = Sent({0.0f, 0.0f, heading < 0.0f ? heading + 6.2831853f : heading});
    missile.health = 1.0f;
    missile.link_value = setup_.vehicle_id;  // its target: the own tank
}

}  // namespace quarrix::test
