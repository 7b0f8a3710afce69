// Drawing one frame of the busiest lobby pages: the squads directory (five
// rows, the pager and a two-line notice over the page frame) and the ranked
// page in a ready check, each on the 640 x 480 canvas as the lobby menu asks
// every frame. The limit in the same run is the frame: the counter
// "frame_share" is the time of one draw as a share of 16.7 ms (60 Hz).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/frame_budget.h"
#include "lobby/clan_requests.h"
#include "lobby/json.h"
#include "lobby/lobby_pages.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace {

namespace ui = quarrix::client::ui;
namespace clan = quarrix::client::clan;

using quarrix::client::bench::kFrameBudgetMs;
constexpr std::uint64_t kNowMs = 60000;

ui::UiResources& Resources() {
    static ui::UiResources resources(QUARRIX_DEMO_DATA_DIR);
    return resources;
}

void DrawFrames(benchmark::State& state, ui::LobbyPages& pages) {
    ui::Canvas canvas(Resources().Palette(), 640, 480, false);
    for (auto _ : state) {
        pages.Draw(canvas, nullptr, kNowMs);
        benchmark::DoNotOptimize(canvas.Pixels().data());
    }
    state.counters["frame_share"] = benchmark::Counter(
        kFrameBudgetMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SquadsDirectoryPage(benchmark::State& state) {
    ui::LobbyPages pages(Resources(), {}, {});
    pages.SetAccessToken("bench-token");
    pages.page = ui::kSquadsPage;
    pages.squadView = ui::kSquadDirectory;
    std::string reply = R"({"hasMore":true,"clans":[)";
    for (int i = 0; i < 40; ++i) {
        if (i > 0) reply += ",";
        reply += R"({"id":"d)" + std::to_string(i) + R"(","name":"Squad number )" + std::to_string(i) +
                 R"( of the long ridge","tag":"S)" + std::to_string(i) + R"(","memberCount":)" + std::to_string(i) +
                 R"(,"open":)" + (i % 2 == 0 ? "true" : "false") + "}";
    }
    reply += "]}";
    pages.clanState = clan::ReadDirectory(clan::Json::Parse(reply));
    pages.clanLoaded = true;
    pages.listOffset = 10;
    pages.selectedSquadId = "d12";
    pages.pointerX = 300;
    pages.pointerY = 330;
    pages.squadNotice =
        "Invitation already pending. Ask the player to accept it. The request was sent before "
        "and is still waiting for an answer.";
    DrawFrames(state, pages);
}
BENCHMARK(BM_SquadsDirectoryPage)->Unit(benchmark::kMicrosecond);

void BM_RankedPage(benchmark::State& state) {
    ui::LobbyPages pages(Resources(), {}, {});
    pages.SetAccessToken("bench-token");
    pages.page = ui::kRankedPage;
    pages.rankedPollTime = kNowMs;  // no status query starts while drawing
    pages.rankedStatus = clan::Json::Parse(
        R"({"queueOpen":true,"party":{"queued":true},"ready":{"accepted":1},"match":{"status":"playing","round":2},
            "rating":{"rating":1512.7,"wins":13,"losses":9},
            "history":[{"id":"m6","status":"completed","won":true,"winner":1,"rounds":[1,2,1]}],
            "schedule":"Ranked opens daily 18:00-23:00 UTC."})");
    pages.rankedLoaded = true;
    DrawFrames(state, pages);
}
BENCHMARK(BM_RankedPage)->Unit(benchmark::kMicrosecond);

}  // namespace
