// The prediction on the demo map with the own tank and 64 remote vehicles
// (tanks and scouts, the first row parked nose to tail), as the session runs
// it:
// - one step with the remotes where the last frame put them, as the session
//   tick runs it up to 12 times in a frame;
// - one step right after every remote moved (the first step of a frame);
// - an owner update 12 ticks old that re-simulates 12 steps, the owner in
//   the open or pressing into the parked row.
// The limits in the same run are the frame ("frame_share" is the time as a
// share of 16.7 ms) and the targets: a step under 1 ms, an update with its 12
// steps under 5 ms. The peer is the bare world step over the same bodies,
// without re-posing the remotes from the entity table.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "session/prediction_crowd.h"

namespace {

using quarrix::client::Prediction;
using quarrix::test::PredictionCrowd;

constexpr double kDisplayFrameMs = 1000.0 / 60.0;
constexpr std::uint64_t kStepMs = 40;

// The owner hovering and turning, the remotes in and settled.
PredictionCrowd Warmed() {
    PredictionCrowd crowd(QUARRIX_DEMO_DATA_DIR);
    quarrix::physics::ControlValues hover;
    hover.jet = 1.0f;
    hover.turn = 0.2f;
    crowd.Drive(hover);
    for (int k = 0; k < 25; ++k) crowd.Frame(kStepMs);
    return crowd;
}

void Report(benchmark::State& state) {
    state.counters["frame_share"] = benchmark::Counter(
        kDisplayFrameMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PredictionStep(benchmark::State& state) {
    PredictionCrowd crowd = Warmed();
    for (auto _ : state) crowd.Prediction().Step(false);
    Report(state);
}
BENCHMARK(BM_PredictionStep)->Unit(benchmark::kMicrosecond);

void BM_PredictionStepAfterRemotesMoved(benchmark::State& state) {
    PredictionCrowd crowd = Warmed();
    for (auto _ : state) {
        state.PauseTiming();
        crowd.MoveRemotes(kStepMs);
        state.ResumeTiming();
        crowd.Prediction().Step(false);
    }
    Report(state);
}
BENCHMARK(BM_PredictionStepAfterRemotesMoved)->Unit(benchmark::kMicrosecond);

// Each iteration predicts 13 more steps (not timed), then reconciles the
// server's owner state of 12 ticks ago, 0.3 units off, which acknowledges
// the input of that tick and replays the 12 after it. The owner hovers and
// turns as in the step benchmarks (state.range(0) = 0), or drives into the
// first row and back by turns, hitting it in most steps (1).
void BM_OwnerUpdateReplaying12Steps(benchmark::State& state) {
    PredictionCrowd crowd = Warmed();
    Prediction& p = crowd.Prediction();
    quarrix::physics::ControlValues drive;
    drive.jet = 1.0f;
    drive.turn = 0.2f;
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 1) drive.move = forward ? 0.3f : -0.3f;
        forward = !forward;
        for (int k = 0; k < 13; ++k) {
            crowd.Drive(drive);
            crowd.Frame(kStepMs);
        }
        const std::uint64_t replayed = p.Stats().replayed;
        state.ResumeTiming();
        crowd.ReconcileFrom(p.PredictionTick() - 12, 0.3f);
        state.PauseTiming();
        if (p.Stats().replayed != replayed + 12) state.SkipWithError("the update did not replay 12 steps");
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_OwnerUpdateReplaying12Steps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BareWorldStep(benchmark::State& state) {
    PredictionCrowd crowd = Warmed();
    quarrix::physics::World& world = crowd.Prediction();
    std::uint64_t tick = world.Tick();
    for (auto _ : state) {
        world.Step(++tick, kStepMs);
        world.TakeEvents();
    }
    Report(state);
}
BENCHMARK(BM_BareWorldStep)->Unit(benchmark::kMicrosecond);

}  // namespace
