// One build of the widget kit's test panel with a few hundred widgets (a
// scroll region of 300 selectable rows among buttons, a slider, shapes and
// text) and its render step into the recording backend, against the 16.7 ms
// of a 60 Hz frame. The build alone is measured beside it.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frame_budget.h"
#include "editor/gui/editor_gui.h"
#include "editor/gui/test_panel.h"
#include "support/recording_backend.h"

namespace {

using namespace quarrix::client;

using quarrix::client::bench::kFrameBudgetMs;
constexpr int kRows = 300;

void SetBudgetShare(benchmark::State& state) {
    state.counters["budget_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetMs / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildAndRenderTestPanel(benchmark::State& state) {
    auto gui = std::make_unique<EditorGui>();
    quarrix::test::RecordingBackend backend(960, 720);
    PrepareEditorGuiTextures(*gui, backend);
    quarrix::test::TestPanel panel;
    panel.rows = kRows;
    quarrix::test::BuildTestPanelPicture(*gui, panel);
    for (auto _ : state) {
        backend.ClearCalls();
        quarrix::test::BuildTestPanel(*gui, panel, 256, 110, true);
        RenderEditorGui(*gui, backend, {0, 0, 960, 720}, 170, 73);
        benchmark::DoNotOptimize(gui->context.vertex_count);
    }
    state.counters["vertices"] = gui->context.vertex_count;
    state.counters["batches"] = gui->context.batch_count;
    SetBudgetShare(state);
}

void BM_BuildTestPanel(benchmark::State& state) {
    auto gui = std::make_unique<EditorGui>();
    quarrix::test::TestPanel panel;
    panel.rows = kRows;
    quarrix::test::BuildTestPanelPicture(*gui, panel);
    for (auto _ : state) {
        quarrix::test::BuildTestPanel(*gui, panel, 256, 110, true);
        benchmark::DoNotOptimize(gui->context.vertex_count);
    }
    SetBudgetShare(state);
}

BENCHMARK(BM_BuildAndRenderTestPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTestPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
