/*
 * Hosts one client's match beside a TestGameServer: it loads the script's map into a physics
 * World, spawns the client's tank (at once, or after lobby requests), reads the client's control
 * datagrams from the server's Received list, steps the world at the script's tick length and sends
 * each tick's state back as quantised updates. Separate read cursors (entries, chats, controls)
 * walk the same Received list, so each message is taken once per purpose. Pump must run after the
 * server's Pump in the same loop so that it sees the newest messages. Combat and missions, when
 * enabled, hook into construction, each tick and each update.
 */
#include "test_match.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/collision_shape_pack.h"
#include "data/map_collision_shapes.h"
#include "data/terrain_heightfield.h"
#include "data/world_assets.h"
#include "net/protocol/bit_reader.h"
#include "net/protocol/bit_writer.h"
#include "physics/vector_math.h"
#include "server_message_writer.h"

namespace quarrix::test {
namespace {

namespace protocol = server::protocol;

// Ordered client messages with this opcode carry the lobby's team choice (kind 1) or spawn request
// (kind 0), as read in TakeEntryRequests.
constexpr std::uint8_t kEntryOpcode = 37;
constexpr std::uint8_t kChatOpcode = 32;
// Team 1's pad is 501 and team 2's is 502; a spawn request must name the chosen team's pad.
constexpr std::uint32_t kFirstPadId = 501;
constexpr std::int32_t kSpawnPadKind = 27;

// The motion fields sent for every moving tank, the client's own and the remote ones.
constexpr std::uint32_t kMotionBits =
    protocol::kEntityPosition | protocol::kEntityVelocity | protocol::kEntityOrientation | protocol::kEntitySpin;

// The nearest value a 16.16 field carries.
float FixedPoint(float x) {
    // Rounds to 1/65536 steps in double; for example 0.1 gives round(6553.6) = 6554, so 6554/65536
    // ≈ 0.1000061.
    return static_cast<float>(std::round(double{x} * 65536.0) / 65536.0);
}

bool IsControlDatagram(const ClientMessage& message) {
    if (message.route != ClientRoute::Datagram || message.bytes.empty()) return false;
    const Bytes& b = message.bytes;
    // Bare control messages (9, 10) or the wrapped form that ReadClientControls also reads; the
    // size test keeps the byte 3 check and the wrapper fields in range.
    return b[0] == 9 || b[0] == 10 || (b.size() > 17 && b[0] == 0xFE && b[3] == 'A');
}

// The body the client describes for its own tank: the team's tank shape, the
// record's Tank set and support jets, the record's initial jet level.
physics::BodyDescription TankBody(const physics::CollisionShape& shape, const protocol::PhysicsSessionRecord& record,
                                  std::uint32_t id, std::uint32_t team, const physics::BodyState& state) {
    physics::BodyDescription d;
    d.id = id;
    d.state = state;
    d.state.unit_kind = 0;
    d.shape = shape;
    const physics::VehicleTuning& t = record.defaults.tank.tuning;
    // Mass and inertia come from the shape as a box with the tank tuning's density, friction and
    // drags.
    d.base_mass_properties = physics::BoxMassProperties(d.shape, t.density, t.friction, t.linear_drag, t.angular_drag);
    d.fuel = static_cast<float>(t.maximum_fuel);
    d.jet_level = record.initial_jet[0];
    // The tank starts holding its initial jet level, which StepTick keeps using until the first
    // control arrives.
    d.controls.jet = d.jet_level;
    // Team 2 takes support jets 4..7 of the record, every other team 0..3.
    const std::size_t first = team == 2 ? 4 : 0;
    for (std::size_t i = 0; i < 4; ++i) d.support_jets[i] = record.support_jets[first + i];
    d.vehicle_kind = physics::kTankBody;
    return d;
}

// What the client reads for x: the server's quantiser truncates towards its
// maximum, so the value sent lies at most one step above x, never below.
float ServerValue(const protocol::Quantizer& q, float x) {
    // A round trip through the encoder and the reader, so that the match compares against exactly
    // what the client decodes.
    protocol::BitWriter writer;
    protocol::Quantizer::Encode(q, writer, x);
    const std::vector<std::uint8_t> bytes = writer.Finish();
    protocol::BitReader reader(bytes);
    return reader.ReadQuantized(q);
}

protocol::QuantizedVector Quantized(const protocol::Quantizer& q, const physics::Vec3& v) {
    // Each axis is quantised separately; the second member stays default.
    return {{ServerValue(q, v.x), ServerValue(q, v.y), ServerValue(q, v.z)}, {}};
}

}  // namespace

TestMatch::TestMatch(TestGameServer& server, MatchSetup setup) : server_(server), setup_(std::move(setup)) {
    const GameServerScript& script = server_.Script();
    // Loads with the script's map name, so a --map change also changes the terrain and collision
    // here.
    const client::assets::WorldAssets assets =
        client::assets::LoadWorldAssets(setup_.data_folder, script.world.map_name, "tank_2", 1, {});
    world_ = std::make_unique<physics::World>(script.physics.defaults,
                                              client::assets::BuildTerrainHeightfield(assets.land, "server land"));
    client::AddMapCollision(*world_, assets);
    // Each team's tank shape, loaded once: a spawn in the middle of the match
    // must not stall the server's clock.
    for (const std::uint32_t team : {1u, 2u}) {
        // Shapes are stored by team - 1; team 1 loads "tank_2" and team 2 loads "tank_1".
        tank_shapes_[team - 1] = client::LoadCollisionShapes(setup_.data_folder, team == 2 ? "tank_1" : "tank_2");
    }
    // MatchCombat takes the whole match, so it is built after world_ and the tank shapes exist.
    if (setup_.combat) combat_ = std::make_unique<MatchCombat>(*this);
    if (setup_.combat) missions_ = std::make_unique<MatchMissions>(server_, setup_, *world_);
}

TestMatch::~TestMatch() = default;

const physics::BodyState& TestMatch::Tank() const {
    const physics::Body* body = world_->FindBody(setup_.vehicle_id);
    // Also throws while a tank that combat removed waits for its respawn.
    if (body == nullptr) throw std::logic_error("test match: no tank before the spawn");
    return body->state;
}

void TestMatch::Pump(std::uint64_t nowMs) {
    // client_ is the count taken at spawn; a higher count means the server accepted a new client.
    if (spawned_ && server_.ClientCount() != client_) {
        throw std::logic_error("test match: the client left; a match hosts one client");
    }
    if (!spawned_) {
        if (!server_.ReachedGame() || server_.Phase() == ServerPhase::ClientGone) return;
        // Runs before the spawn too, so chat sent in the lobby is echoed without waiting for a
        // tank.
        AnnounceChat();
        if (setup_.spawn_on_request) {
            if (!lobby_open_) OpenLobby();
            TakeEntryRequests(nowMs);
            // Stays in the lobby until a valid spawn request arrives.
            if (!spawned_) return;
        } else {
            Spawn(nowMs);
        }
    }
    AnnounceChat();
    TakeControls();
    if (missions_) missions_->TakeRequests(setup_.vehicle_id);
    const std::uint32_t tickMs = server_.Script().physics.tick_ms;
    // Catches up every tick that is due. For example, spawned at 1000 ms with 40 ms ticks and now
    // 1130 ms, ticks due at 1040, 1080 and 1120 run, and 1160 waits for a later Pump.
    while (nowMs >= spawn_ms_ + (tick_ + 1) * tickMs) {
        StepTick();
        // Updates go out on every ticks_per_update-th tick only, but cargo and combat are checked
        // on every tick.
        if (tick_ % setup_.ticks_per_update == 0) SendUpdate(extra_mask_, 0);
        CheckCargo();
        if (combat_) combat_->AfterTick(nowMs);
    }
}

void TestMatch::Spawn(std::uint64_t nowMs) {
    spawned_ = true;
    client_ = server_.ClientCount();
    spawn_ms_ = nowMs;
    AddRemotes();
    PlaceTank(setup_.spawn_sequence);
    // Entry 0 holds the state at spawn, before any tick has been stepped.
    history_[0] = Tank();
}

physics::BodyState TestMatch::AddTank(std::uint32_t id, std::uint32_t team, const std::array<float, 3>& position,
                                      const std::array<float, 3>& orientation) {
    const protocol::PhysicsSessionRecord& record = server_.Script().physics;
    physics::BodyState state;
    state.position = {position[0], position[1], position[2]};
    // Angles are rounded to 16.16 before use, so the server builds the same orientation the client
    // builds from the spawn message.
    state.euler = {FixedPoint(orientation[0]), FixedPoint(orientation[1]), FixedPoint(orientation[2])};
    state.orientation = physics::EulerToMatrix(state.euler);
    // Lifted onto the ground once, then placed afresh at the spawn message's
    // values, as the client places it.
    const physics::CollisionShape& shape = tank_shapes_.at(team == 2 ? 1 : 0);
    // The body is added only to be lifted onto the terrain, then removed; its lifted height is
    // kept in fixed point.
    if (!world_->AddBody(TankBody(shape, record, id, team, state)) || !world_->LiftAboveGround(id)) {
        throw std::runtime_error("test match: cannot place the tank");
    }
    const physics::Vec3 lifted = world_->FindBody(id)->state.position;
    world_->RemoveBody(id);
    state.position = {FixedPoint(lifted.x), FixedPoint(lifted.y), FixedPoint(lifted.z)};

    physics::VehicleParameters parameters = record.defaults.tank;
    parameters.zoom_gain = setup_.coast_tuning;
    parameters.always_zoomed = true;
    const std::size_t first = team == 2 ? 4 : 0;
    physics::SupportJetSet jets;
    for (std::size_t i = 0; i < 4; ++i) jets[i] = record.support_jets[first + i];
    // Re-added at the rounded spawn values, with vehicle parameters, support jets and a collision
    // group equal to its own id.
    if (!world_->AddBody(TankBody(shape, record, id, team, state)) ||
        !world_->SetVehicleParameters(id, physics::kTankBody, parameters) || !world_->SetSupportJets(id, jets) ||
        !world_->SetCollisionGroup(id, static_cast<std::int32_t>(id))) {
        throw std::runtime_error("test match: cannot create the tank");
    }
    return state;
}

void TestMatch::PlaceTank(std::uint32_t sequence) {
    const physics::BodyState state =
        AddTank(setup_.vehicle_id, setup_.team, setup_.spawn_position, setup_.spawn_orientation);
    protocol::OwnSpawn spawn;
    spawn.sequence = sequence;
    spawn.own_vehicle = {true, 0, 0, 1.0f, 1.0f, setup_.weapon_values[0], setup_.weapon_values[1]};
    spawn.unit_kind = 0;
    spawn.vehicle_id = setup_.vehicle_id;
    spawn.team = setup_.team;
    spawn.position = {state.position.x, state.position.y, state.position.z};
    spawn.orientation = {state.euler.x, state.euler.y, state.euler.z};
    // Travels as a datagram unless reliable events move it onto the ordered stream.
    SendEvent(WriteServerMessage(spawn, server_.Script().quantizers, &server_.Script().settings), Carrier::Datagram);
}

void TestMatch::AddRemotes() {
    for (const RemoteVehicle& remote : setup_.remotes) {
        // The remote's heading becomes the third Euler angle; the other two are zero.
        AddTank(remote.id, remote.team, remote.position, {0.0f, 0.0f, remote.heading});
    }
}

void TestMatch::SendEvent(const Bytes& message, Carrier plain) {
    // reliable_events overrides the plain carrier; the opcode must then be in an ordered group of
    // the stream table, which MakeMatchEventsReliable provides.
    server_.Send({setup_.reliable_events ? Carrier::Ordered : plain, message});
}

void TestMatch::OpenLobby() {
    lobby_open_ = true;
    protocol::PlayerInfo player;
    player.player_id = server_.Script().own_player.player_id;
    player.name = setup_.player_name;
    // Player info goes first so that the client knows the player before the team update that
    // follows a team choice.
    server_.SendTcp(WriteServerMessage(player));  // before any update of the player

    const protocol::QuantizerTable& quantizers = server_.Script().quantizers;
    protocol::Update pads;
    // One below the spawn's sequence, so the pads order before the tank's spawn and every later
    // update.
    pads.sequence = setup_.spawn_sequence - 1;
    for (std::uint32_t team = 1; team <= 2; ++team) {
        const std::array<float, 3>& at = setup_.pad_positions[team - 1];
        protocol::EntityRecord& pad = pads.entities.emplace_back();
        pad.id = kFirstPadId + team - 1;
        pad.field_mask = protocol::kEntityDefinition | protocol::kEntityPosition | protocol::kEntityHealth;
        pad.unit_kind = kSpawnPadKind;
        pad.definition_team = static_cast<std::int32_t>(team);
        pad.team = static_cast<std::int32_t>(team);
        // Entry 16 is the position quantiser, the same one used for tank positions.
        pad.position = Quantized(quantizers[16], {at[0], at[1], at[2]});
        pad.health = 1.0f;
    }
    server_.SendUpdate(pads);
}

void TestMatch::TakeEntryRequests(std::uint64_t nowMs) {
    const std::vector<ClientMessage>& received = server_.Received();
    // Stops as soon as a spawn is accepted, leaving later messages for no one to take here.
    for (; read_entries_ < received.size() && !spawned_; ++read_entries_) {
        const ClientMessage& message = received[read_entries_];
        if (message.route != ClientRoute::Ordered || message.bytes.size() < 2 || message.bytes[0] != kEntryOpcode) {
            continue;
        }
        protocol::BitReader reader(std::span(message.bytes).subspan(1));
        // An 8-bit kind, then two 32-bit values whose meaning depends on the kind.
        const std::uint32_t kind = reader.Read(8);
        const std::uint32_t first = reader.ReadU32();
        const std::uint32_t second = reader.ReadU32();
        // A team choice answers with a player update over TCP; the choice may be changed until the
        // spawn.
        if (kind == 1 && (first == 1 || first == 2)) {
            player_team_ = first;
            protocol::PlayerUpdate update;
            update.player_id = server_.Script().own_player.player_id;
            update.team = first;
            server_.SendTcp(WriteServerMessage(update));
        } else if (kind == 0 && player_team_ != 0 && first == kFirstPadId + player_team_ - 1 && second == 0) {
            setup_.team = player_team_;
            Spawn(nowMs);
        }
    }
}

void TestMatch::AnnounceChat() {
    if (!setup_.announce_chat) return;
    const std::vector<ClientMessage>& received = server_.Received();
    for (; read_chats_ < received.size(); ++read_chats_) {
        const ClientMessage& message = received[read_chats_];
        if (message.route != ClientRoute::Ordered || message.bytes.size() < 2 || message.bytes[0] != kChatOpcode) {
            continue;
        }
        protocol::BitReader reader(std::span(message.bytes).subspan(1));
        // Channel and recipient are read past and dropped, so every line comes back as a notice to
        // the sender.
        reader.Read(16);  // channel
        reader.Read(16);  // recipient
        protocol::ChatMessage notice;
        notice.text = reader.ReadString();
        server_.SendTcp(WriteServerMessage(notice));
    }
}

void TestMatch::TakeControls() {
    const std::vector<ClientMessage>& received = server_.Received();
    for (; read_messages_ < received.size(); ++read_messages_) {
        if (!IsControlDatagram(received[read_messages_])) continue;
        const ClientControls c = ReadClientControls(received[read_messages_].bytes, server_.Script().quantizers);
        // A late datagram changes nothing: the newer state is in force.
        if (static_cast<std::int32_t>(c.sequence) <= received_sequence_) continue;
        received_sequence_ = static_cast<std::int32_t>(c.sequence);
        if (c.wrapped) target_word_ = c.target_word;
        // Only the fields the message carries are overwritten; a field left out keeps its last
        // value.
        for (const auto& [field, value] : c.fields) controls_[field] = value;
    }
}

void TestMatch::StepTick() {
    const std::uint32_t id = setup_.vehicle_id;
    const std::uint32_t tickMs = server_.Script().physics.tick_ms;
    // applied_tick_ is the tick that first uses the newest control, reported back in each update's
    // acknowledgement.
    if (received_sequence_ > applied_sequence_) {
        applied_sequence_ = received_sequence_;
        applied_tick_ = static_cast<std::uint32_t>(tick_ + 1);
    }
    // Fields 1, 2, 3, 6, 7 are axes in -1..1, 5 the jet in 0..1, 4 a switch.
    const auto axis = [&](std::size_t field) { return std::clamp(controls_[field], -1.0f, 1.0f); };
    physics::ControlInput input;
    input.sequence = tick_ + 1;
    input.tick = tick_ + 1;
    input.time = world_->TimeMs();
    if (applied_sequence_ > 0) {
        // Turn and strafe are negated between the client's control axes and the physics input.
        input.turn = -axis(1);
        input.move = axis(2);
        input.strafe = -axis(3);
        input.jet = std::clamp(controls_[5], 0.0f, 1.0f);
        input.tilt = axis(6);
        input.roll = axis(7);
        input.jump = controls_[4] != 0.0f ? 1.0f : 0.0f;
    } else if (TankAlive()) {
        // No control yet: the tank keeps what it was created with.
        const physics::ControlValues& held = world_->FindBody(id)->controls;
        input.turn = held.turn;
        input.move = held.move;
        input.strafe = held.strafe;
        input.jet = held.jet;
        input.tilt = held.tilt;
        input.roll = held.roll;
        input.jump = held.jump;
    }
    // A tank that combat destroyed waits for its respawn.
    const bool alive = TankAlive();
    // A missing tank gets no input, while the remote tanks below still step.
    if (alive && !world_->QueueInput(id, input)) throw std::runtime_error("test match: the world refused an input");
    for (const RemoteVehicle& remote : setup_.remotes) {
        if (world_->FindBody(remote.id) == nullptr) continue;
        physics::ControlInput driven;
        driven.sequence = tick_ + 1;
        driven.tick = tick_ + 1;
        driven.time = input.time;
        driven.turn = remote.turn;
        driven.move = remote.move;
        driven.jet = remote.jet;
        if (!world_->QueueInput(remote.id, driven)) throw std::runtime_error("test match: the world refused an input");
    }
    ++tick_;
    // The tick counter advances first, so Step and history see the new tick number.
    world_->Step(tick_, tickMs);
    // World events are taken and discarded so that they do not pile up.
    world_->TakeEvents();
    if (missions_) {
        // The same sequence that SendUpdate gives this tick's update when after is 0.
        const auto sequence = setup_.spawn_sequence + static_cast<std::uint32_t>(tick_ * tickMs);
        // Only move, strafe and the jump switch count as driving; turn and jet alone do not.
        const bool driven = controls_[2] != 0.0f || controls_[3] != 0.0f || controls_[4] != 0.0f;
        missions_->AfterStep(*world_, id, tick_, sequence, driven);
    }
    if (alive) history_[tick_] = Tank();
}

void TestMatch::Displace(const physics::Vec3& offset) {
    physics::BodyStateUpdate update;
    const physics::BodyState& tank = Tank();
    // Moves the server's tank without telling the client, and rewrites this tick's history entry.
    update.position = {tank.position.x + offset.x, tank.position.y + offset.y, tank.position.z + offset.z};
    update.has_position = true;
    if (!world_->ApplyBodyState(setup_.vehicle_id, update))
        throw std::runtime_error("test match: cannot move the tank");
    history_[tick_] = Tank();
}

void TestMatch::SendUpdate(std::uint32_t extraMask, std::uint32_t after) {
    const protocol::PhysicsSessionRecord& record = server_.Script().physics;
    protocol::Update update;
    // For example, spawn sequence 1000, tick 3 and 40 ms ticks give 1120; a hard sync passes after
    // 1 and sends 1121.
    update.sequence = setup_.spawn_sequence + static_cast<std::uint32_t>(tick_ * record.tick_ms) + after;
    // Without a live tank the update still carries the remote tanks, missions and cargo.
    if (TankAlive()) AddOwnRecord(update, extraMask);
    AddEntityRecords(update);
    if (combat_) combat_->Complete(update);
    update.server_tick = static_cast<std::uint32_t>(tick_);
    update.acknowledged_control_sequence = applied_sequence_;
    update.acknowledged_control_tick = applied_tick_;
    server_.SendUpdate(update);
    ++updates_sent_;
}

void TestMatch::AddOwnRecord(protocol::Update& update, std::uint32_t extraMask) {
    const physics::BodyState& tank = Tank();
    const protocol::PhysicsSessionRecord& record = server_.Script().physics;
    const float fuel = world_->GetFuel(setup_.vehicle_id).value_or(0.0f);
    // Energy is the fuel fraction of the maximum fuel, 0 when the world has no fuel for the tank,
    // rounded as quantiser 8 would deliver it.
    const float energy = static_cast<float>(fuel / record.defaults.tank.tuning.maximum_fuel);
    update.own_vehicle = {true, 0, 0, 1.0f, ServerValue(server_.Script().quantizers[8], energy),
                          setup_.weapon_values[0], setup_.weapon_values[1]};
    protocol::EntityRecord& entity = update.entities.emplace_back();
    entity.id = setup_.vehicle_id;
    entity.field_mask = kMotionBits | extraMask;
    const protocol::QuantizerTable& quantizers = server_.Script().quantizers;  // group 0: entries 16..19
    entity.position = Quantized(quantizers[16], tank.position);
    entity.velocity = Quantized(quantizers[17], tank.velocity);
    entity.orientation = Quantized(quantizers[18], tank.euler);
    entity.spin = Quantized(quantizers[19], tank.spin);
    if (missions_) missions_->DescribeTank(entity);
}


std::vector<RemoteVehicle> TrafficBesideTheSpawn() {
    // Two remote tanks, ids 21 and 22, on teams 2 and 1, placed near the default spawn and driven
    // with fixed control values.
    return {{21, 2, {360.0f, 1350.0f, 0.0f}, std::numbers::pi_v<float>, 0.0f, 1.0f, 0.5f},
            {22, 1, {330.0f, 1290.0f, 0.0f}, 0.0f, 1.0f, 0.0f, 0.5f}};
}

void MakeMatchEventsReliable(GameServerScript& script) {
    for (const std::uint8_t opcode : {std::uint8_t{21}, std::uint8_t{24}, std::uint8_t{41}}) {
        // Adds spawns, removals and status to the first ordered group with mode 3; at(0) throws if
        // the table has no group.
        script.stream_table.groups.at(0).push_back(opcode);
        script.stream_table.modes.push_back({opcode, 3});
    }
}

const physics::BodyState& TestMatch::Remote(std::uint32_t id) const {
    const physics::Body* body = world_->FindBody(id);
    // The client's own tank is refused here even though the world holds it.
    if (body == nullptr || id == setup_.vehicle_id) throw std::logic_error("test match: no such remote vehicle");
    return body->state;
}

void TestMatch::AddEntityRecords(protocol::Update& update) {
    const protocol::QuantizerTable& quantizers = server_.Script().quantizers;
    for (const RemoteVehicle& remote : setup_.remotes) {
        // Remote tanks are sent with their definition and full health on every update, so a client
        // that missed earlier updates still learns of them.
        if (world_->FindBody(remote.id) == nullptr) continue;  // destroyed in combat
        const physics::BodyState& state = Remote(remote.id);
        protocol::EntityRecord& entity = update.entities.emplace_back();
        entity.id = remote.id;
        entity.field_mask = protocol::kEntityDefinition | kMotionBits | protocol::kEntityHealth;
        entity.unit_kind = 0;
        entity.definition_team = static_cast<std::int32_t>(remote.team);
        entity.team = static_cast<std::int32_t>(remote.team);
        entity.position = Quantized(quantizers[16], state.position);
        entity.velocity = Quantized(quantizers[17], state.velocity);
        entity.orientation = Quantized(quantizers[18], state.euler);
        entity.spin = Quantized(quantizers[19], state.spin);
        entity.health = 1.0f;
    }
    if (missions_) missions_->AddEntityRecords(update);
    // The pod is announced in every update until it is picked up, then it is no longer listed.
    if (setup_.cargo && !cargo_taken_at_) {
        protocol::EntityRecord& pod = update.entities.emplace_back();
        pod.id = setup_.cargo->id;
        pod.field_mask = protocol::kEntityDefinition | protocol::kEntityPosition | protocol::kEntityHealth;
        pod.unit_kind = protocol::kUnitKindCargo;
        pod.definition_team = 0;
        pod.team = 0;
        pod.cargo_value = 1;
        const std::array<float, 3>& at = setup_.cargo->position;
        pod.position = Quantized(quantizers[16], {at[0], at[1], at[2]});
        pod.health = 1.0f;
    }
}

void TestMatch::CheckCargo() {
    // A tank that combat destroyed picks up nothing until it respawns.
    if (!setup_.cargo || cargo_taken_at_ || !TankAlive()) return;
    const physics::Vec3 tank = Tank().position;
    const std::array<float, 3>& pod = setup_.cargo->position;
    const double dx = double{tank.x} - pod[0];
    const double dy = double{tank.y} - pod[1];
    // Only the horizontal distance counts; with radius 5, dx 3 and dy 4 give 25, which is not
    // above 25, so the pod is taken.
    if (dx * dx + dy * dy > double{setup_.cargo->pickup_radius} * setup_.cargo->pickup_radius) return;
    cargo_taken_at_ = tick_;
    protocol::EntityStatus status;
    status.player_id = server_.Script().own_player.player_id;
    status.carrying = true;
    status.item = 1;
    // The carrying status goes over TCP, or the ordered stream when events are reliable.
    SendEvent(WriteServerMessage(status), Carrier::Tcp);
    // After this tick's update, before the next one.
    const std::uint32_t sequence =
        setup_.spawn_sequence + static_cast<std::uint32_t>(tick_ * server_.Script().physics.tick_ms) + 1;
    // Sequence + 1 places the removal after this tick's update and before the next one.
    SendEvent(WriteServerMessage(protocol::EntitiesRemoved{sequence, {{setup_.cargo->id, 0}}}), Carrier::Datagram);
}

void TestMatch::HardSync(const physics::Vec3& offset) {
    const protocol::QuantizerTable& quantizers = server_.Script().quantizers;
    const physics::BodyState& tank = Tank();
    const auto sent = [](const protocol::QuantizedVector& v) {
        return physics::Vec3{v.value[0], v.value[1], v.value[2]};
    };
    physics::BodyStateUpdate update;
    // The position and angles are set to their quantised values, so the server holds exactly what
    // the hard-sync update tells the client.
    update.position = sent(Quantized(
        quantizers[16], {tank.position.x + offset.x, tank.position.y + offset.y, tank.position.z + offset.z}));
    update.has_position = true;
    update.orientation = physics::EulerToMatrix(sent(Quantized(quantizers[18], tank.euler)));
    update.has_orientation = true;
    // Velocity and spin are applied from the update as constructed, without being set here.
    update.has_velocity = true;
    update.has_spin = true;
    if (!world_->ApplyBodyState(setup_.vehicle_id, update))
        throw std::runtime_error("test match: cannot move the tank");
    history_[tick_] = Tank();
    // The hard-sync bit goes on the own record, one sequence after this tick's regular update.
    SendUpdate(protocol::kEntityHardSync, 1);
}

void TestMatch::Respawn(std::uint64_t nowMs, std::uint32_t newVehicleId) {
    if (!spawned_) throw std::logic_error("test match: no tank to respawn");
    // Steps the ticks already due, so the removal falls after the old tank's last update.
    Pump(nowMs);  // the ticks due before the respawn
    // Between this tick's update and the next one.
    const std::uint32_t sequence =
        setup_.spawn_sequence + static_cast<std::uint32_t>(tick_ * server_.Script().physics.tick_ms);
    world_->RemoveBody(setup_.vehicle_id);
    // The old tank's removal takes sequence + 1 and the new spawn + 2, both before the next tick's
    // update.
    SendEvent(WriteServerMessage(protocol::EntitiesRemoved{sequence + 1, {{setup_.vehicle_id, 0}}}), Carrier::Datagram);
    setup_.vehicle_id = newVehicleId;
    PlaceTank(sequence + 2);
    history_[tick_] = Tank();
}

}  // namespace quarrix::test
