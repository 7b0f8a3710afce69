#pragma once
// The session in a match against the test game server on the scripted
// transport, one frame at a time, optionally over a bad link.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "session/game_session.h"
#include "session/prediction_seam.h"
#include "session/session_harness.h"
#include "support/impaired_link.h"
#include "support/test_match.h"

namespace quarrix::test {

inline constexpr std::int32_t kMatchTank = 1;
inline constexpr std::uint64_t kMatchFrameMs = 20;
// One step of the default position quantiser (16384 units over a 16-bit
// code): the server's value lies at most this far above the true one.
inline constexpr double kPositionStep = 16384.0 / 65534.0;
// The largest distance between a true position and its update.
inline const double kPositionTolerance = std::sqrt(3.0) * kPositionStep;

// Forward with the jets at half, turning by `turn`.
inline client::ControlState Drive(float turn = 0.0f) {
    client::ControlState controls{};
    controls[1] = turn;
    controls[2] = 1.0f;
    controls[5] = 0.5f;
    return controls;
}

inline double Size(const physics::Vec3& v) {
    return std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
}

inline physics::Vec3 Minus(const physics::Vec3& a, const physics::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The errors of the updates reconciled since the last call that found their
// tick in the prediction's history, once the server had acknowledged a control
// of the tank: before that the prediction cannot know at which of the server's
// ticks its controls take effect (a round trip later than it applies them).
class ErrorLog {
public:
    void Take(const client::Prediction& prediction) {
        const client::PredictionStats& stats = prediction.Stats();
        if (stats.corrections != corrections_ && stats.history_misses == misses_ && acknowledged_) {
            errors.push_back(stats.last_position_error);
        }
        Skip(prediction);
    }
    // From here on: what was reconciled so far is not logged.
    void Skip(const client::Prediction& prediction) {
        corrections_ = prediction.Stats().corrections;
        misses_ = prediction.Stats().history_misses;
        acknowledged_ = prediction.AcknowledgedControlSequence() > 0;
    }
    double Max() const {
        double m = 0.0;
        for (const double e : errors) m = std::max(m, e);
        return m;
    }
    std::vector<double> errors;

private:
    std::uint64_t corrections_ = 0;
    std::uint64_t misses_ = 0;
    bool acknowledged_ = false;
};

// Each frame the client takes what arrived, sends its controls and moves its
// prediction; then the server takes the controls and steps its world.
class MatchRig {
    ImpairedLink* link_ = nullptr;  // before the harness, which sets it
    std::optional<LinkImpairment> impairment_;

public:
    explicit MatchRig(MatchSetup setup = MatchSetup{SessionDemoDataFolder()}, GameServerScript script = {},
                      std::optional<LinkImpairment> impairment = std::nullopt)
        : impairment_(impairment),
          harness(std::move(script), Wrapper(impairment)),
          match(harness.server, std::move(setup)) {
        harness.session.SetPredictionFactory(client::MakePrediction);
    }

    client::GameSession& Session() { return harness.session; }
    client::Prediction& Prediction() { return *harness.session.GetPrediction(); }
    std::uint64_t Now() const { return harness.now; }
    // The bad link, when the rig has one.
    const ImpairedLink* Link() const { return link_; }

    // Logged in, in the game, the tank spawned and a prediction made. A bad
    // link only delays the way in; its losses begin in the game (the
    // connection's set-up datagrams are not sent again).
    bool Start() {
        harness.Connect();
        if (!harness.RunToReady()) return false;
        if (link_ != nullptr) link_->Impair(*impairment_);
        for (int i = 0; i < 50 && Session().OwnVehicleId() == 0; ++i) Frame({});
        return Session().OwnVehicleId() != 0 && Session().GetPrediction() != nullptr;
    }
    void ClientReceives() { harness.session.Pump(harness.now); }
    void ClientActs(const client::ControlState& controls) {
        harness.session.SubmitActions(controls, harness.now);
        harness.session.Tick(harness.now);
    }
    void ServerActs() {
        harness.server.Pump(harness.now);
        match.Pump(harness.now);
        harness.now += kMatchFrameMs;
    }
    void Frame(const client::ControlState& controls) {
        ClientReceives();
        ClientActs(controls);
        ServerActs();
    }

    SessionHarness harness;
    TestMatch match;

private:
    LinkWrapper Wrapper(const std::optional<LinkImpairment>& impairment) {
        if (!impairment) return {};
        return [this, impairment](std::unique_ptr<GameServerLink> inner) -> std::unique_ptr<GameServerLink> {
            const LinkImpairment delayOnly{impairment->delay_ms};
            auto link = std::make_unique<ImpairedLink>(std::move(inner), delayOnly, [this] { return harness.now; });
            link_ = link.get();
            return link;
        };
    }
};

// The demo map's match with combat (the fight, the missile, the cargo and the
// load-out pad).
inline MatchSetup CombatSetup() {
    MatchSetup setup{SessionDemoDataFolder()};
    setup.combat = true;
    return setup;
}

}  // namespace quarrix::test
