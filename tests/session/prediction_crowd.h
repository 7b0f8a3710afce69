#pragma once
// A crowded prediction on the demo map: the own tank and 64 remote vehicles
// (or fewer: tanks and scouts), the first row of eight parked nose to tail
// 11 apart, the others on a grid 24 apart, each drifting to and fro along
// its own heading by up to a unit a second either way, so that a long run
// keeps the same scene. The owner
// faces the first row 10 units in front of it, so driving forward runs into
// it. Shared by the prediction's benchmarks and its repeat tests.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include <vector>

#include "data/world_assets.h"
#include "physics/bit_hash.h"
#include "session/prediction.h"
#include "session/prediction_world.h"

namespace quarrix::test {

class PredictionCrowd {
public:
    static constexpr std::int32_t kOwner = 1;
    static constexpr std::int32_t kFirstRemote = 100;
    static constexpr std::uint64_t kStart = 1000;  // session ms of the owner's creation

    // The demo map of the data folder.
    static client::assets::WorldAssets Map(const std::filesystem::path& data_folder) {
        return client::assets::LoadWorldAssets(data_folder, "melee", "tank_2", 1, {});
    }

    explicit PredictionCrowd(const std::filesystem::path& data_folder, std::int32_t remotes = 64)
        : PredictionCrowd(Map(data_folder), data_folder, remotes) {}
    PredictionCrowd(client::assets::WorldAssets map, const std::filesystem::path& data_folder, std::int32_t remotes)
        : world_(std::move(map)),
          prediction_(std::make_unique<client::Prediction>(world_, data_folder, PredictionRecord(), false,
                                                           client::BomberTuning{80, 75, 50, 1000, 85, 69.7f, 100, 100},
                                                           client::CoastTuning{2.5f, 4.0f})) {
        const physics::Terrain& land = prediction_->GetTerrain();
        centre_ = {land.origin_x + land.dx * 20.0f, land.origin_y + land.dy * 20.0f};
        entities_[kOwner] = Vehicle(kOwner, 0, centre_[0], centre_[1], 1.5707964f);
        for (std::int32_t i = 0; i < remotes; ++i) {
            const std::int32_t id = kFirstRemote + i;
            const float x = centre_[0] - 84.0f + static_cast<float>(i % 8) * (i < 8 ? 11.0f : 24.0f);
            const float y = centre_[1] + 10.0f + static_cast<float>(i / 8) * 24.0f;
            entities_[id] = Vehicle(id, i % 3 == 0 ? 1 : 0, x, y, static_cast<float>(i) * 0.4f);
            if (i >= 8) drift_[id] = {std::sin(static_cast<float>(i)), std::cos(static_cast<float>(i)), 0.0f};
        }
        for (auto& [id, speed] : drift_) base_[id] = entities_[id].position;
        MoveRemotes(0);
        prediction_->SetEntities(entities_);
        prediction_->CreateOwnerBody(entities_[kOwner], 1.0f, kStart);
        now_ = kStart;
    }

    client::Prediction& Prediction() { return *prediction_; }
    const client::assets::WorldAssets& World() const { return world_; }
    std::map<std::int32_t, client::Entity>& Entities() { return entities_; }
    std::uint64_t Now() const { return now_; }

    // An owner input for the prediction's next tick.
    void Drive(const physics::ControlValues& axes) {
        client::Prediction::InputRecord input;
        input.control_sequence = ++sequence_;
        input.tick = prediction_->PredictionTick() + 1;
        input.axes = axes;
        prediction_->RecordInput(input);
    }
    std::int32_t LastSequence() const { return sequence_; }

    // A frame: the drifting remotes move on by `ms`, the prediction takes
    // the new entity table and catches up with the session time.
    void Frame(std::uint64_t ms) {
        MoveRemotes(ms);
        now_ += ms;
        prediction_->Advance(now_, false);
    }
    // Each drift runs 2 s one way, then 2 s back, starting in the middle.
    void MoveRemotes(std::uint64_t ms) {
        drift_ms_ = (drift_ms_ + ms) % 4000;
        const bool out = drift_ms_ < 2000;
        const float seconds = static_cast<float>(out ? drift_ms_ - 1000 : 3000 - drift_ms_) / 1000.0f;
        for (const auto& [id, speed] : drift_) {
            client::Entity& e = entities_[id];
            for (std::size_t k = 0; k < 3; ++k) {
                e.velocity[k] = out ? speed[k] : -speed[k];
                e.position[k] = base_[id][k] + speed[k] * seconds;
            }
        }
        prediction_->SetEntities(entities_);
    }

    // The server's owner state of tick v (the prediction's history, moved
    // along x), acknowledging the input recorded for that tick.
    void ReconcileFrom(std::uint64_t v, float shift) {
        const physics::BodyState& then = prediction_->StateHistory().at(v);
        client::Entity owner = entities_.at(kOwner);
        owner.position = {then.position.x + shift, then.position.y, then.position.z};
        owner.orientation = {then.euler.x, then.euler.y, then.euler.z};
        owner.velocity = {then.velocity.x, then.velocity.y, then.velocity.z};
        owner.spin = {then.spin.x, then.spin.y, then.spin.z};
        server::protocol::Update update;
        update.sequence = ++update_sequence_;
        server::protocol::EntityRecord record;
        record.id = kOwner;
        record.field_mask = server::protocol::kEntityPosition;
        update.entities.push_back(record);
        update.server_tick = static_cast<std::uint32_t>(v);
        for (const client::Prediction::InputRecord& input : prediction_->InputHistory()) {
            if (input.tick == v) {
                update.acknowledged_control_sequence = input.control_sequence;
                update.acknowledged_control_tick = static_cast<std::uint32_t>(v);
            }
        }
        prediction_->ReconcileOwner(owner, update, 1.0f, now_, false);
    }

private:
    client::Entity Vehicle(std::int32_t id, std::int32_t kind, float x, float y, float heading) const {
        client::Entity e;
        e.id = id;
        e.unit_kind = kind;
        e.definition_team = 1 + id % 2;
        e.energy = 1.0f;
        e.position = {x, y, prediction_->GetTerrain().Sample(x, y).height + 5.0f};
        e.orientation = {0.0f, 0.0f, heading};
        e.written_mask = client::kPositionGroupBit;
        return e;
    }

    client::assets::WorldAssets world_;
    std::unique_ptr<client::Prediction> prediction_;
    std::map<std::int32_t, client::Entity> entities_;
    std::map<std::int32_t, client::Vec3> drift_;  // units a second
    std::map<std::int32_t, client::Vec3> base_;
    std::uint64_t drift_ms_ = 1000;
    std::array<float, 2> centre_{};
    std::int32_t sequence_ = 0;
    std::uint32_t update_sequence_ = 0;
    std::uint64_t now_ = 0;
};

// Every bit of the prediction's world and owner bookkeeping.
inline std::uint64_t PredictionDigest(client::Prediction& p, std::uint64_t now) {
    physics::testing::Hash h;
    auto add_state = [&h](const physics::BodyState& s) {
        for (const physics::Vec3* v :
             {&s.position, &s.velocity, &s.acceleration, &s.euler, &s.spin, &s.angular_acceleration, &s.saved_position,
              &s.saved_euler, &s.support_position, &s.support_euler}) {
            h.Add(*v);
        }
        h.Add(s.orientation);
        const physics::MassProperties& m = s.mass_properties;
        for (float f : {m.mass, m.inertia_x, m.inertia_y, m.inertia_z, m.friction, m.linear_drag, m.angular_drag}) {
            h.Add(f);
        }
        h.Add(static_cast<std::uint64_t>(s.unit_kind));
        for (bool b : {s.moving, s.damping, s.kinematic, s.frozen, s.asleep, s.supported}) h.Add(std::uint64_t{b});
        h.Add(s.sleep_tolerance);
        h.Add(s.rest_time);
        h.Add(s.support_body);
    };
    const physics::WorldRuntimeState runtime = p.SaveRuntimeState();
    h.Add(runtime.tick);
    h.Add(runtime.time_ms);
    h.Add(runtime.contact_rotation_counter);
    for (const physics::BodyRuntimeState& b : runtime.bodies) {
        h.Add(b.id);
        add_state(b.state);
        for (const auto& row : {b.hover.jet_points, b.hover.ground_point, b.hover.ground_normal,
                                b.hover.force_directions, b.hover.support_velocity}) {
            for (const physics::Vec3& v : row) h.Add(v);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            h.Add(b.hover.clearance[k]);
            h.Add(b.hover.lift_factors[k]);
            h.Add(b.hover.slope[k]);
            h.Add(b.hover.support_id[k]);
            h.Add(std::uint64_t{b.hover.grounded[k]});
        }
        h.Add(b.hover.mean_normal);
        h.Add(b.hover.speed);
        for (double d : {b.hover.hover_height, b.hover.maximum_altitude, b.hover.speed_height_bonus,
                         b.hover.gravity_percent, b.hover.gravity, b.hover.jet_level}) {
            h.Add(d);
        }
        h.Add(b.hover.tilt_target);
        h.Add(b.hover.roll_command);
        h.Add(b.filtered_yaw_torque);
        h.Add(b.fuel);
        h.Add(b.jet_level);
        h.Add(b.last_applied_input_sequence);
        h.Add(b.last_contact_tick);
        h.Add(std::uint64_t{b.flight == physics::FlightFlags{}});
    }
    const client::PredictionStats& st = p.Stats();
    for (std::uint64_t n : {st.steps, st.replayed, st.corrections, st.history_misses, p.PredictionTick(), p.StepClock(),
                            std::uint64_t{p.ContactFlag()}, std::uint64_t{p.RemoteContactFlag()},
                            std::uint64_t{p.PairFilterInstalled()}}) {
        h.Add(n);
    }
    h.Add(st.max_position_error);
    h.Add(st.last_position_error);
    h.Add(st.max_velocity_error);
    const physics::BodyState shown = p.OwnerPresentation(now);
    add_state(shown);
    return h.value();
}

// Scripted play, one digest per frame: the owner drives into the first row
// and turns; the remotes drift; frames of one to three steps; an owner
// update every fifth frame replaying the six steps after it; a crate that the tank
// passes through; a remote rebuilt when its team changes; the land raised
// by half a unit under everything.
inline std::vector<std::uint64_t> CrowdScriptDigests(PredictionCrowd& crowd, int frames) {
    std::vector<std::uint64_t> digests;
    client::Prediction& p = crowd.Prediction();
    for (int frame = 0; frame < frames; ++frame) {
        physics::ControlValues axes;
        axes.jet = 1.0f;
        axes.move = frame < 12 ? 1.0f : -0.5f;
        axes.turn = frame % 10 < 5 ? 0.3f : -0.3f;
        crowd.Drive(axes);
        if (frame == 3) {
            client::Entity crate;
            crate.id = 90;
            crate.unit_kind = 19;
            crate.definition_team = 1;
            const client::Entity& owner = crowd.Entities().at(PredictionCrowd::kOwner);
            crate.position = {owner.position[0] + 3.0f, owner.position[1] + 6.0f, owner.position[2]};
            crate.written_mask = client::kPositionGroupBit;
            crowd.Entities()[crate.id] = crate;
        }
        if (frame == 9) {
            std::int32_t& team = crowd.Entities().at(PredictionCrowd::kFirstRemote + 3).definition_team;
            team = 3 - team;  // the other team's shape
        }
        if (frame == 13) {
            client::assets::LandGrid land = crowd.World().land;
            for (float& h : land.heights) h += 0.5f;
            p.RebuildTerrain(land);
        }
        crowd.Frame(frame % 3 == 0 ? 100 : 40);
        if (frame % 5 == 4 && p.StateHistory().contains(p.PredictionTick() - 6)) {
            crowd.ReconcileFrom(p.PredictionTick() - 6, 0.25f);
        }
        digests.push_back(PredictionDigest(p, crowd.Now()));
    }
    return digests;
}
}  // namespace quarrix::test
