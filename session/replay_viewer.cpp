/*
 * Opens and starts replays on the frame's session. Open reads the file into a new player before
 * touching anything, so a failing read leaves the previous player and the session as they were. It
 * then resets the session and starts the asynchronous map search. The frame polls TakeFoundMap,
 * installs the map, and calls Start, which rewinds the player on the session and aims the view at
 * an entity.
 */
#include "session/replay_viewer.h"

#include <chrono>
#include <exception>
#include <utility>

#include "data/map_downloads.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

constexpr float kStartBack = 35.0f;
constexpr float kStartUp = 20.0f;
constexpr float kStartSpeed = 100.0f;

}  // namespace

ReplayViewer::ReplayViewer(GameSession& session, Targeting& targeting, FreeFlightCamera& freeFlight, FrameHooks hooks,
                           MapFinder finder)
    : session_(session),
      targeting_(targeting),
      free_flight_(freeFlight),
      hooks_(std::move(hooks)),
      finder_(std::move(finder)) {
    if (!finder_) {
        // The default finder captures this and reads session_'s data folder at call time.
        finder_ = [this](const std::string& mapName, std::uint32_t terrainId) {
            return map_assets::BeginReplay(session_.DataFolder(), mapName, terrainId);
        };
    }
}

void ReplayViewer::Open(const std::filesystem::path& path) {
    auto player = std::make_unique<ReplayPlayer>();
    player->LoadMatch(path);
    session_.Reset();
    if (player_) player_->Reset();
    browsing_ = false;
    loading_ = true;
    map_search_ = finder_(player->Part().map_name, player->Part().terrain_id);
    player_ = std::move(player);
    if (hooks_.enter_asset_check) hooks_.enter_asset_check();
}

std::optional<std::filesystem::path> ReplayViewer::TakeFoundMap() {
    // wait_for with zero seconds polls without blocking; the future is moved out before get, so a
    // rethrown search failure still leaves no search pending.
    if (!map_search_ || !map_search_->valid() ||
        map_search_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return std::nullopt;
    }
    std::future<std::filesystem::path> search = std::move(*map_search_);
    map_search_.reset();
    return search.get();
}

void ReplayViewer::Start() {
    try {
        if (hooks_.reset_effects) hooks_.reset_effects();
        targeting_.Reset();
        if (!player_) throw std::logic_error("No replay is open");
        player_->CheckMapAndRewind(session_);
        player_->RewindClock();
    } catch (...) {
        if (player_) player_->Reset();
        session_.Reset();
        free_flight_.Leave();
        loading_ = false;
        start_failed_ = true;
        throw;
    }
    start_failed_ = false;
    camera_slots_.fill(std::nullopt);
    free_flight_.SetSmoothing(false);
    free_flight_.SetSpeed(kStartSpeed);
    display_flags_ = {true, false, false, false, false, false};
    const auto& entities = session_.World().Entities();
    // The view is kept as it was when the session has no entities. Otherwise the eye sits back and
    // up from the first entity in the container: an entity at (100, 200, 10) gives an eye at (65,
    // 165, 30).
    if (!entities.empty()) {
        const Vec3& p = entities.begin()->second.position;
        view_ = Camera::LookAt({p[0] - kStartBack, p[1] - kStartBack, p[2] + kStartUp}, {p[0], p[1], p[2]}, kViewWidth,
                               kViewHeight);
    }
}

}  // namespace quarrix::client
