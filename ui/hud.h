#pragma once
// The cockpit of the game screen. While the player drives, the lower quarter
// of the interface canvas is the cockpit panel (radar, message log, minimap,
// status line); over the 3-D view sit the health and energy gauges with the
// team counts, the altitude and thrust bars, the weapon column, the cargo
// panel, the reticle, the incoming-missile arrows and the notice ticker.
//
// Hud holds the little that persists between frames: the message panel, the
// notice ticker's queue, the map display type the game frame cycles, the
// debug text flag and its meters, and the work canvas of the wide layouts.
// Everything it draws comes from the frame's HUD snapshot.
//
// Wide canvases (854 or 768 wide for 16:9 and 16:10) get the 640-wide
// picture drawn on the work canvas and spread over them: the left groups
// stay, the central groups move right by half the extra width e, the right
// groups by all of it, and the frame's column at x 300 is stretched over the
// extra width.
//
// Section index: the cockpit's layouts live in hud.cpp; the ticker, the
// debug text, the input and the meters in hud_meters.cpp.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/message_panel.h"
#include "ui/ui_input.h"
#include "ui/ui_resources.h"

namespace quarrix::client {
class CpuZoneTimer;
class SceneRenderer;
struct SceneDrawStats;
}  // namespace quarrix::client

namespace quarrix::client::assets {
class ShapeLibrary;
struct WorldAssets;
}  // namespace quarrix::client::assets

namespace ge::renderer {
class Backend;
}  // namespace ge::renderer

namespace quarrix::client::ui {

// The frame profiler's zone of Hud::DrawCockpit.
inline constexpr std::int32_t kCockpitZone = 23;

// Team colour of the cockpit's strips: 228 for team 1, 151 for team 2, 14 otherwise.
std::uint8_t CockpitTeamColor(std::uint32_t team);

class Hud {
public:
    // Notices waiting in the ticker beyond this many: the oldest waiting one
    // goes (the one on show stays), so that a flood cannot grow the queue.
    static constexpr std::size_t kMaxTickerNotices = 32;

    Hud();
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // The whole cockpit on the interface canvas (640 wide) or on a canvas of
    // a wide layout. targetOverlay draws the target overlay for a view of
    // 360 lines as well.
    void DrawCockpit(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::uint64_t timeMs,
                     bool targetOverlay);
    // The panel's frame: radar and minimap, team strips, message log, the
    // strip-map frame, status line, lamp, energy indicator, the top gauges
    // and the team counts.
    void DrawCockpitFrame(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::uint64_t timeMs);
    // The session's new notices, one at a time in a box near the top of the
    // view, each held max(175 ms per character, 3 s).
    void DrawNoticeTicker(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::uint64_t timeMs);
    // The debug lines (clock wave, frame rate and jitter, received kbit/s,
    // speed, triangles) while the debug key has them on.
    void DrawDebugText(Canvas& canvas, UiResources& resources, float speed, const SceneDrawStats& stats,
                       std::uint64_t timeMs);
    // The message panel's result; else 1 for the debug key ("="), whose
    // press (not a repeat) toggles the debug text while the chat line is
    // closed; else 0.
    std::int32_t HandleInput(const UiInput& event, std::uint64_t timeMs);
    // Once per frame: the received kbit/s over the last 5 s and, while the
    // debug text is on, the frame rate over the last second and its jitter.
    // A clock that goes back starts the meters afresh.
    void UpdateStats(std::uint64_t timeMs, std::uint64_t receivedBytes);

    // The HUD's model insets (the commanded uplink and the carried cargo) in
    // the window, after the 3-D view; see DrawHudModelInsets.
    static void DrawModelInsets(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend,
                                assets::WorldAssets& world, assets::ShapeLibrary& shapes, const HudSnapshot& snapshot,
                                std::uint64_t timeMs);
    // The game run's frame profiler: DrawCockpit is timed as zone 23.
    void SetCpuZoneTimer(CpuZoneTimer* timer) { zones_ = timer; }

    MessagePanel& Panel() { return panel_; }
    std::int32_t MapDisplayType() const { return map_display_type_; }
    void SetMapDisplayType(std::int32_t type) { map_display_type_ = type; }
    bool DebugText() const { return debug_text_; }
    double FrameRate() const { return frame_rate_; }
    double Jitter() const { return jitter_; }
    double KilobitsPerSecond() const { return kbits_per_second_; }
    const std::deque<std::string>& TickerQueue() const { return ticker_queue_; }

private:
    struct FrameSample {
        std::uint64_t time = 0;
        double rate = 0.0;
        double jitter = 0.0;
    };
    struct TrafficSample {
        std::uint64_t time = 0;
        std::uint64_t bytes = 0;
    };

    void DrawWideCockpit(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::uint64_t timeMs,
                         bool targetOverlay);
    void DrawWideFrame(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::uint64_t timeMs);
    // Clears the work canvas, made on first use.
    Canvas& Work(UiResources& resources);

    CpuZoneTimer* zones_ = nullptr;
    std::unique_ptr<Canvas> work_;
    MessagePanel panel_;
    std::uint64_t last_notice_ = 0;
    std::uint64_t ticker_shown_ms_ = 0;
    std::uint64_t ticker_last_ms_ = 0;
    std::deque<std::string> ticker_queue_;
    std::int32_t map_display_type_ = 0;
    bool debug_text_ = false;
    double frame_rate_ = 0.0;
    double jitter_ = 0.0;
    double kbits_per_second_ = 0.0;
    std::uint64_t last_stats_ms_ = 0;
    bool stats_started_ = false;
    std::deque<FrameSample> frame_samples_;
    std::deque<TrafficSample> traffic_samples_;
};

}  // namespace quarrix::client::ui
