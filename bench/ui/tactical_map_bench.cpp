// One frame of the tactical map at height 480 over the demo map's picture
// with 256 units, markers and pumps, against the 16.7 ms frame (aim: under
// 2 ms of CPU).
#include <benchmark/benchmark.h>

#include "tools/ui_canvas_png/hud_scenes.h"
#include "ui/canvas.h"
#include "ui/tactical_map.h"
#include "ui/ui_resources.h"

namespace {

namespace ui = quarrix::client::ui;

// Builds one HUD snapshot by hand outside the timed loop, then times only repeated draws of the
// tactical map onto the same 640 x 480 canvas.
void BM_TacticalMapDraw(benchmark::State& state) {
    ui::UiResources resources(QUARRIX_DEMO_DATA_DIR);
    const quarrix::client::assets::Bitmap picture = quarrix::tools::MakeDemoMapPicture(resources);
    ui::HudSnapshot hud;
    // An 8 x 8 grid over a 2560-unit square world gives the 64 cells that cellPumps and
    // cellPumpTeams fill below.
    hud.worldWidth = hud.worldHeight = 2560.0f;
    hud.mapScale = 0.875f;
    hud.gridColumns = hud.gridRows = 8;
    hud.team = 1;
    hud.viewedEntity = 1;
    hud.mapImage = &picture;
    static constexpr std::int32_t kKinds[] = {0, 1, 3, 19, 20, 21, 25, 26, 27, 29, 30, 32, 33, 35};
    for (std::int32_t i = 0; i < 256; ++i) {
        ui::HudEntity entity;
        entity.id = i + 1;
        entity.unitKind = kKinds[i % 14];
        entity.team = 1 + i % 2;
        // The modulo wraps positions into the world; unit 30, for example, lands at (2910 % 2560,
        // 1830) = (350, 1830).
        entity.position = {static_cast<float>((i * 97) % 2560), static_cast<float>((i * 61) % 2560), 0.0f};
        hud.entities.push_back(entity);
    }
    for (std::int32_t i = 0; i < 12; ++i) {
        ui::MapMarker marker;
        marker.id = i;
        marker.kind = i % 4;
        marker.team = 1;
        // Markers run diagonally from (0, 2400) to (2200, 420), cycling through four kinds.
        marker.x = static_cast<float>(200 * i);
        marker.y = static_cast<float>(2400 - 180 * i);
        hud.markers.push_back(marker);
    }
    // Each cell packs 1 in the low 32 bits and 2 in the high 32 bits.
    hud.cellPumps.assign(64, std::uint64_t{1} | std::uint64_t{2} << 32);
    hud.cellPumpTeams.assign(64, 3);
    ui::TacticalMapSnapshot snapshot;
    snapshot.ownTeam = 1;
    ui::TacticalMap map;
    ui::Canvas canvas(resources.Palette(), 640, 480, false);
    std::uint64_t time = 1000;
    for (auto _ : state) {
        map.Draw(canvas, resources, hud, time, true, nullptr, 480, 0, &snapshot, true);
        time += 16;
        benchmark::DoNotOptimize(canvas.Pixels().data());
    }
    // kIsRate divides by elapsed seconds and kInvert flips the result, giving elapsed /
    // (iterations x 0.0167 s): a 1 ms draw reports about 0.06.
    state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.0167,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TacticalMapDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
