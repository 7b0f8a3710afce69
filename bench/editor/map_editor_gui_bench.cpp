// One frame of the editor's panels at their fullest: the expanded dock with
// the texture palette of the demo map open over it (its pictures made in the
// first frame), built and rendered into the recording backend, against the
// 16.7 ms of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/shape_library.h"
#include "data/world_assets.h"
#include "editor/map_editor.h"
#include "support/recording_backend.h"
#include "support/temp_dir.h"

namespace {

using namespace quarrix::client;

constexpr double kMapEditorFrameBudgetMs = 1000.0 / 60.0;

void BM_EditorGuiExpandedWithPalette(benchmark::State& state) {
    const assets::WorldAssets world = assets::LoadWorldAssets(QUARRIX_DEMO_DATA_DIR, "melee", "tank_1", 1, {});
    assets::ShapeLibrary shapes(QUARRIX_DEMO_DATA_DIR);
    quarrix::test::RecordingBackend backend(960, 720);
    quarrix::test::TempDir data;
    quarrix::test::TempDir player;
    MapEditor editor(backend, data.Path(), player.Path());
    editor.Enter(world, "melee", shapes);
    editor.gui->expanded = true;
    editor.gui->browser = 1;
    editor.DrawGui(backend, {0, 0, 960, 720});
    for (auto _ : state) {
        backend.ClearCalls();
        editor.DrawGui(backend, {0, 0, 960, 720});
        benchmark::DoNotOptimize(editor.gui->context.vertex_count);
    }
    state.counters["vertices"] = editor.gui->context.vertex_count;
    state.counters["batches"] = editor.gui->context.batch_count;
    state.counters["budget_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kMapEditorFrameBudgetMs / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EditorGuiExpandedWithPalette)->Unit(benchmark::kMicrosecond);

}  // namespace
