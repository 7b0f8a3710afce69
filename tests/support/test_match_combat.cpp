/*
 * Plays a fight around the match's own tank, reaching into TestMatch's private state as its
 * friend. The constructor adds two team-2 enemies to the setup's remotes (a gunner and a laser
 * tank) and opens the gun and laser slots in the script's settings. AfterTick runs after each
 * match tick: it brings back destroyed vehicles, then either clears the fight while the own tank
 * is dead or wrecked, or moves the gunner's shells, lets the enemies fire and applies the own gun.
 * Hits, fire and explosions go out as entity-list datagrams. Complete adds shells, health, weapon
 * and link fields to the update the match is about to send.
 */
#include "test_match_combat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "net/protocol/bit_reader.h"
#include "server_message_writer.h"
#include "test_match.h"

namespace quarrix::test {
namespace {

namespace protocol = server::protocol;

// Entity-list event kinds, the index of the gun trigger in the match's decoded controls, and the
// settings row opened for the laser.
constexpr std::uint32_t kEventHit = 1;
constexpr std::uint32_t kEventFire = 5;
constexpr std::uint32_t kEventExplosion = 39;
constexpr std::uint32_t kGunField = 8;
constexpr std::uint32_t kLaserSlot = 11;
// A respawn request is an ordered message with this first byte; the own team's pad is kFirstOwnPad
// + team − 1, so 501 for team 1 and 502 for team 2.
constexpr std::uint8_t kEntryRequestOpcode = 37;
constexpr std::uint32_t kFirstOwnPad = 501;
// Both the gun's launch range and the farthest enemy that PickTarget accepts.
constexpr float kShotRange = 500.0f;
constexpr std::int32_t kTankHitPoints = 400;
constexpr std::int32_t kPulseShellKind = 6;
// Shell ids count up from here by one per launch and are never reused.
constexpr std::uint32_t kFirstShellId = 701;
constexpr float kShellSpeed = 120.0f;      // units per second
constexpr float kShellStartOffset = 4.0f;  // before the gunner's centre
constexpr float kShellOvershoot = 30.0f;   // past the tank's centre

// The fight's beat, in ms since the first spawn: the gunner fires for 1 s of
// every 6 (a hit every 250 ms), the laser shines for 0.5 s of every 4, both
// from 2 s on.
constexpr std::uint64_t kQuietStartMs = 2000;
// With t the world time of the tick, the gunner bursts for t in 2000..2999, 8000..8999 and so on,
// and the laser shines for t in 2000..2499, 6000..6499 and so on.
constexpr std::uint64_t kBurstPeriodMs = 6000;
constexpr std::uint64_t kBurstMs = 1000;
constexpr std::uint64_t kBurstHitMs = 250;
constexpr std::uint64_t kBeamPeriodMs = 4000;
constexpr std::uint64_t kBeamMs = 500;
// Taken once per beam, at its onset.
constexpr float kBeamDamage = 0.02f;

std::array<float, 3> ToArray(const physics::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Maps atan2 into [0, 2π): from (430, 1320) to (360, 1320) gives π, and a target straight toward
// −y gives 3π/2 instead of −π/2.
float Heading(float fromX, float fromY, float toX, float toY) {
    const float a = std::atan2(toY - fromY, toX - fromX);
    return a < 0.0f ? a + 2.0f * std::numbers::pi_v<float> : a;
}

}  // namespace

// Both enemies stand still (zero turn and move) facing the spawn; their remotes_ entries start
// from Remote's defaults.
MatchCombat::MatchCombat(TestMatch& match) : match_(match) {
    const std::array<float, 3>& spawn = match_.setup_.spawn_position;
    // The gunner stands beyond the load-out pad (45 units ahead), so a tank
    // that drives to the pad stops short of it; the laser tank stands farther
    // than the gunner, which stays the nearest enemy.
    const float gx = spawn[0] + 70.0f, gy = spawn[1];
    // The laser is √(30² + 80²) ≈ 85.4 units from the spawn against the gunner's 70.
    const float lx = spawn[0] + 30.0f, ly = spawn[1] + 80.0f;
    match_.setup_.remotes.push_back(
        {kGunner, 2, {gx, gy, 0.0f}, Heading(gx, gy, spawn[0], spawn[1]), 0.0f, 0.0f, 0.5f});
    match_.setup_.remotes.push_back({kLaser, 2, {lx, ly, 0.0f}, Heading(lx, ly, spawn[0], spawn[1]), 0.0f, 0.0f, 0.5f});
    // remotes_ is keyed by the enemies' ids: PickTarget searches only these, and Complete
    // annotates only records with these ids.
    remotes_[kGunner] = {};
    remotes_[kLaser] = {};

    // The gun and the laser of weapon set 0: available and in the slot masks.
    protocol::SessionSettings& settings = match_.server_.Script().settings;
    // Slot 0 is the gun; both rows become available and enter the raw slot mask.
    for (const std::uint32_t slot : {0u, kLaserSlot}) {
        protocol::WeaponSlotRow& row = settings.weapon_slots[slot];
        row.bytes[protocol::kSlotAvailable] = 1;
        row.bytes[protocol::kSlotInRawMask] = 1;
    }
    protocol::WeaponSlotRow& gun = settings.weapon_slots[0];
    gun.integers[0] = 100;  // refire, ms
    gun.launch_values = {0.0f, kShotRange, 0.0f, 0.01f};
    gun.real = 0.5f;
    // A tank's full hit points, which the interface shows times its health.
    settings.unit_kinds[0].hit_points = kTankHitPoints;
}

// Any nonzero value in the client's gun control field counts as pulling the trigger.
bool MatchCombat::OwnGunOn() const {
    return match_.controls_[kGunField] != 0.0f;
}

// Zero for an id the fight does not know and for an enemy awaiting its respawn, so a destroyed
// enemy neither fires nor is targeted.
float MatchCombat::RemoteHealth(std::uint32_t id) const {
    const auto found = remotes_.find(id);
    return found == remotes_.end() || found->second.back_at ? 0.0f : found->second.health;
}

const RemoteVehicle* MatchCombat::SetupOf(std::uint32_t id) const {
    for (const RemoteVehicle& remote : match_.setup_.remotes) {
        if (remote.id == id) return &remote;
    }
    return nullptr;
}

// With spawn_sequence 1000, tick 10 and tick_ms 20 this gives 1201, one ms after the 1200 that
// this tick's update carries.
std::uint32_t MatchCombat::NextSequence() const {
    // After this tick's update, before the next one.
    return match_.setup_.spawn_sequence +
           static_cast<std::uint32_t>(match_.tick_ * match_.server_.Script().physics.tick_ms) + 1;
}

void MatchCombat::SendEvents(const std::vector<protocol::EntityListEntry>& events) const {
    // No events means no datagram.
    if (events.empty()) return;
    match_.server_.SendDatagram(WriteServerMessage(protocol::EntityList{events}, match_.server_.Script().quantizers));
}

void MatchCombat::AfterTick(std::uint64_t nowMs) {
    // Respawns come first so that a vehicle due back this tick is in the world before anyone
    // fires.
    Respawns(nowMs);
    // Clearing the firing flags makes the next burst after a respawn announce itself and launch a
    // shell again; shells still in flight are removed with cause 0, while a shell that bursts uses
    // cause 1.
    if (!match_.TankAlive() || wreck_until_) {
        gunner_firing_ = false;
        laser_on_ = false;
        for (const Shell& shell : shells_) {
            match_.SendEvent(WriteServerMessage(protocol::EntitiesRemoved{NextSequence(), {{shell.id, 0}}}),
                             Carrier::Datagram);
        }
        shells_.clear();
        // The wreck stays in the world until kWreckMs after the killing hit, and only then is
        // removed with cause 1 and the player reported destroyed.
        if (wreck_until_ && nowMs >= *wreck_until_) {
            // The wreck goes: removed with a cause, the player destroyed.
            wreck_until_.reset();
            match_.world_->RemoveBody(match_.setup_.vehicle_id);
            match_.SendEvent(
                WriteServerMessage(protocol::EntitiesRemoved{NextSequence(), {{match_.setup_.vehicle_id, 1}}}),
                Carrier::Datagram);
            match_.server_.SendTcp(
                WriteServerMessage(protocol::PlayerDestroyed{match_.server_.Script().own_player.player_id}));
            ++own_deaths_;
            respawn_at_ = nowMs + kRespawnMs;
            // Only entry requests that arrive after the death can trigger the respawn.
            read_entries_ = match_.server_.Received().size();
        }
        return;
    }
    MoveShells(nowMs);
    EnemyFire(nowMs);
    OwnFire(nowMs);
}

void MatchCombat::EnemyFire(std::uint64_t nowMs) {
    const std::uint64_t t = match_.tick_ * match_.server_.Script().physics.tick_ms;
    const bool gunnerLive = RemoteHealth(kGunner) > 0.0f && !hold_fire_ && t >= kQuietStartMs;
    // The gunner needs to be alive, fire must not be held, and the quiet start must be over.
    const bool burst = gunnerLive && (t - kQuietStartMs) % kBurstPeriodMs < kBurstMs;
    std::vector<protocol::EntityListEntry> events;
    // The fire event and the shell happen once per burst, on the tick where the burst begins.
    if (burst && !gunner_firing_) {
        protocol::EntityListEntry& fire = events.emplace_back();
        fire.kind = kEventFire;
        fire.attached_id = kGunner;
        fire.value = 0;  // the gun
    }
    if (burst && !gunner_firing_) LaunchShell(nowMs);
    gunner_firing_ = burst;
    SendEvents(events);
    const std::uint64_t tickMs = match_.server_.Script().physics.tick_ms;
    // The hit falls on the first tick of each 250 ms window of the burst: with tick_ms 20 the
    // phases 0, 260, 500 and 760 qualify, so each burst deals four hits besides its shell.
    if (burst && (t - kQuietStartMs) % kBurstPeriodMs % kBurstHitMs < tickMs) HitOwnTank(enemy_damage_, nowMs);

    const bool beam = RemoteHealth(kLaser) > 0.0f && !hold_fire_ && t >= kQuietStartMs &&
                      (t - kQuietStartMs) % kBeamPeriodMs < kBeamMs;
    // The beam hurts only on the tick it switches on.
    if (beam && !laser_on_ && match_.TankAlive() && !wreck_until_) HitOwnTank(kBeamDamage, nowMs);
    laser_on_ = beam;
}

void MatchCombat::LaunchShell(std::uint64_t nowMs) {
    const physics::Vec3 from = match_.Remote(kGunner).position;
    const physics::Vec3 to = match_.Tank().position;
    const physics::Vec3 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated test also rejects a NaN length, so no shell is launched when the tank is that
    // close or the distance is undefined.
    if (!(length > kShellStartOffset)) return;
    const physics::Vec3 unit{d.x / length, d.y / length, d.z / length};
    Shell shell;
    shell.id = kFirstShellId + shells_launched_++;
    shell.position = {from.x + unit.x * kShellStartOffset, from.y + unit.y * kShellStartOffset,
                      from.z + unit.z * kShellStartOffset};
    // The shell bursts 30 units past the tank: with the gunner 70 units off, that is (70 + 30 − 4)
    // / 120 s, so 800 ms after launch.
    shell.velocity = {unit.x * kShellSpeed, unit.y * kShellSpeed, unit.z * kShellSpeed};
    // It bursts behind the tank, a near miss whose splash still hurts: a
    // burst at the tank itself would fill the view from the cockpit.
    shell.bursts_at =
        nowMs + static_cast<std::uint64_t>((length + kShellOvershoot - kShellStartOffset) / kShellSpeed * 1000.0f);
    shells_.push_back(shell);
}

void MatchCombat::MoveShells(std::uint64_t nowMs) {
    // Shells advance one tick's length per call whatever nowMs is; nowMs only decides when they
    // burst.
    const float seconds = static_cast<float>(match_.server_.Script().physics.tick_ms) / 1000.0f;
    for (auto shell = shells_.begin(); shell != shells_.end();) {
        if (nowMs < shell->bursts_at) {
            for (std::size_t i = 0; i < 3; ++i) shell->position[i] += shell->velocity[i] * seconds;
            ++shell;
            continue;
        }
        // A bursting shell is removed with cause 1 and then hurts the tank; erase hands back the
        // next shell, so the loop keeps going.
        match_.SendEvent(WriteServerMessage(protocol::EntitiesRemoved{NextSequence(), {{shell->id, 1}}}),
                         Carrier::Datagram);
        shell = shells_.erase(shell);
        HitOwnTank(enemy_damage_, nowMs);
    }
}

// Does nothing while the tank is wrecked or gone. Health is clamped at 0, and reaching 0 starts
// the wreck timer instead of removing the tank at once.
void MatchCombat::HitOwnTank(float damage, std::uint64_t nowMs) {
    if (wreck_until_ || !match_.TankAlive()) return;
    ++enemy_hits_;
    protocol::EntityListEntry hit;
    hit.kind = kEventHit;
    hit.position = ToArray(match_.Tank().position);
    SendEvents({hit});
    own_health_ = std::max(0.0f, own_health_ - damage);
    if (own_health_ <= 0.0f) wreck_until_ = nowMs + kWreckMs;
}

std::uint32_t MatchCombat::PickTarget() const {
    const physics::BodyState& tank = match_.Tank();
    const auto live = [&](std::uint32_t id) {
        const RemoteVehicle* remote = SetupOf(id);
        return remote != nullptr && remote->team != match_.setup_.team && RemoteHealth(id) > 0.0f &&
               match_.world_->FindBody(id) != nullptr;
    };
    const auto distance = [&](std::uint32_t id) {
        const physics::Vec3 d = match_.Remote(id).position - tank.position;
        return std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
    };
    // The low 31 bits of the client's target word name the target; that enemy wins if it is alive
    // and within range.
    const std::uint32_t named = match_.target_word_ & 0x7FFFFFFFu;
    if (live(named) && distance(named) <= kShotRange) return named;
    // None named: the nearest live enemy in front.
    std::uint32_t best = 0;
    double nearest = kShotRange;
    const double fx = std::cos(tank.euler.z), fy = std::sin(tank.euler.z);
    for (const auto& [id, remote] : remotes_) {
        if (!live(id)) continue;
        const physics::Vec3 d = match_.Remote(id).position - tank.position;
        // This is the cosine of the horizontal angle between the tank's heading and the enemy;
        // above 0.9 means within about 26°, and the 1e-6 floor avoids dividing by zero for an
        // enemy straight above.
        const double along = (fx * d.x + fy * d.y) / std::max(1e-6, std::hypot(double{d.x}, double{d.y}));
        if (along > 0.9 && distance(id) < nearest) {
            nearest = distance(id);
            best = id;
        }
    }
    // 0 when no enemy qualifies.
    return best;
}

void MatchCombat::OwnFire(std::uint64_t nowMs) {
    // Shots are spaced kShotMs apart while the trigger is held; each shot is recorded, even one
    // with no target (target 0).
    if (!OwnGunOn() || nowMs < next_own_shot_) return;
    next_own_shot_ = nowMs + kShotMs;
    OwnShot shot{match_.tick_, match_.target_word_, PickTarget()};
    own_shots_.push_back(shot);
    if (shot.target == 0) return;
    protocol::EntityListEntry hit;
    hit.kind = kEventHit;
    hit.position = ToArray(match_.Remote(shot.target).position);
    SendEvents({hit});
    Remote& target = remotes_.at(shot.target);
    // Health is clamped at 0; an enemy that reaches it comes back after kRemoteRespawnMs, at its
    // setup pose and at full health.
    target.health = std::max(0.0f, target.health - kShotDamage);
    if (target.health <= 0.0f) {
        target.back_at = nowMs + kRemoteRespawnMs;
        Destroy(shot.target);
    }
}

// Sends an explosion at the enemy's position, then removes its body and its entity with cause 1.
void MatchCombat::Destroy(std::uint32_t id) {
    ++remotes_destroyed_;
    protocol::EntityListEntry blast;
    blast.kind = kEventExplosion;
    blast.position = ToArray(match_.Remote(id).position);
    blast.extra_value = 0;  // a tank
    SendEvents({blast});
    match_.world_->RemoveBody(id);
    match_.SendEvent(WriteServerMessage(protocol::EntitiesRemoved{NextSequence(), {{id, 1}}}), Carrier::Datagram);
}

void MatchCombat::Respawns(std::uint64_t nowMs) {
    for (auto& [id, remote] : remotes_) {
        if (!remote.back_at || nowMs < *remote.back_at) continue;
        remote.back_at.reset();
        remote.health = 1.0f;
        const RemoteVehicle& setup = *SetupOf(id);
        match_.AddTank(id, setup.team, setup.position, {0.0f, 0.0f, setup.heading});
    }
    if (!respawn_at_) return;
    // Without spawn_on_request the own tank returns on the timer; with it, only a kind-0 request
    // at the own team's pad brings it back.
    bool due = !match_.setup_.spawn_on_request && nowMs >= *respawn_at_;
    const std::vector<ClientMessage>& received = match_.server_.Received();
    // The scan stops on the first matching request, so read_entries_ points just past it.
    for (; match_.setup_.spawn_on_request && read_entries_ < received.size() && !due; ++read_entries_) {
        const ClientMessage& message = received[read_entries_];
        if (message.route != ClientRoute::Ordered || message.bytes.size() < 2 ||
            message.bytes[0] != kEntryRequestOpcode) {
            continue;
        }
        // After the opcode byte, the request holds an 8-bit kind and then a 32-bit pad id.
        protocol::BitReader reader(std::span(message.bytes).subspan(1));
        const std::uint32_t kind = reader.Read(8);
        const std::uint32_t pad = reader.ReadU32();
        due = kind == 0 && pad == kFirstOwnPad + match_.setup_.team - 1;
    }
    if (!due) return;
    respawn_at_.reset();
    // The new tank takes the next id; its spawn is sequenced one ms after the removals this tick
    // sent, and its pose overwrites this tick's history entry.
    ++match_.setup_.vehicle_id;
    OnOwnSpawn();
    match_.PlaceTank(NextSequence() + 1);
    match_.history_[match_.tick_] = match_.Tank();
}

// Shells travel as team-2 pulse shells with their definition, position and velocity. The own
// vehicle's block reports the fight's health, and its gun slot shows only while the tank is alive
// and firing.
void MatchCombat::Complete(protocol::Update& update) const {
    const std::uint32_t own = match_.setup_.vehicle_id;
    const bool alive = match_.TankAlive();
    for (const Shell& shell : shells_) {
        protocol::EntityRecord& record = update.entities.emplace_back();
        record.id = shell.id;
        record.field_mask = protocol::kEntityDefinition | protocol::kEntityPosition | protocol::kEntityVelocity;
        record.unit_kind = kPulseShellKind;
        record.definition_team = 2;
        record.team = 2;
        record.position = protocol::QuantizedVector{shell.position, {}};
        record.velocity = protocol::QuantizedVector{shell.velocity, {}};
    }
    if (update.own_vehicle.present) {
        update.own_vehicle.health = own_health_;
        update.own_vehicle.slot_mask = alive && !wreck_until_ && OwnGunOn() ? kGunMask : 0;
    }
    for (protocol::EntityRecord& record : update.entities) {
        if (record.id == own) {
            record.field_mask |= protocol::kEntityHealth;
            record.health = own_health_;
            continue;
        }
        const auto remote = remotes_.find(record.id);
        if (remote == remotes_.end()) continue;
        record.health = remote->second.health;
        record.field_mask |= protocol::kEntityWeapons;
        record.weapon_set = 0;
        // Any enemy other than the gunner follows the laser's flag.
        const bool firing = record.id == kGunner ? gunner_firing_ : laser_on_;
        record.slot_mask = firing ? (record.id == kGunner ? kGunMask : kLaserMask) : 0;
        // While the own tank is alive and not wrecked, each enemy record carries a link to the own
        // vehicle id.
        if (alive && !wreck_until_) {
            record.field_mask |= protocol::kEntityLink;
            record.link_value = own;
        }
    }
}

}  // namespace quarrix::test
