#pragma once
// The replay viewer's operations on the frame's state: opening a recording
// (reading it, resetting the session, starting the search for its map) and
// starting playback once the frame has installed that map. The frame owns
// the viewer, the session, the targeting and the cameras; the viewer keeps
// the player, the map search and the viewer's own display state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "base/camera.h"
#include "session/observer_camera.h"
#include "session/replay_player.h"
#include "session/targeting.h"

namespace quarrix::client {

class GameSession;

class ReplayViewer {
public:
    // Finds or downloads the map a recording names; the future gives the
    // map's folder.
    using MapFinder =
        std::function<std::future<std::filesystem::path>(const std::string& mapName, std::uint32_t terrainId)>;
    // What the viewer asks of the rest of the frame.
    struct FrameHooks {
        std::function<void()> reset_effects;
        std::function<void()> enter_asset_check;  // the lobby's loading page
    };
    // A saved camera: the followed player, or else the entity with its kind and team.
    struct CameraSlot {
        std::int32_t player = 0;
        std::int32_t entity = 0;
        std::int32_t unit_kind = -1;
        std::int32_t team = 0;
    };
    static constexpr std::size_t kCameraSlots = 9;
    static constexpr std::uint32_t kViewWidth = 640;
    static constexpr std::uint32_t kViewHeight = 480;

    // Without a finder, maps are looked up in the session's data folder, the
    // cache, then the map service (map_assets::BeginReplay).
    ReplayViewer(GameSession& session, Targeting& targeting, FreeFlightCamera& freeFlight, FrameHooks hooks = {},
                 MapFinder finder = {});

    // Reads and validates the recording (its errors reach the caller and
    // nothing changes), resets the session, starts the map search and shows
    // the loading page. The new player replaces the previous one.
    void Open(const std::filesystem::path& path);
    // The map search's folder (rethrowing its failure) for the session to load
    // the recording's map from; empty while it runs or when none was started.
    std::optional<std::filesystem::path> TakeFoundMap();
    // Rewinds to the start of the match on a fresh session and places the
    // view near the first entity. A failure (the map check's among them)
    // empties the player and the session, leaves free flight and is rethrown.
    void Start();

    ReplayPlayer* Player() { return player_.get(); }
    const ReplayPlayer* Player() const { return player_.get(); }
    const Camera& View() const { return view_; }
    const std::array<std::optional<CameraSlot>, kCameraSlots>& CameraSlots() const { return camera_slots_; }
    std::array<std::optional<CameraSlot>, kCameraSlots>& CameraSlots() { return camera_slots_; }
    // Set by Open: browsing off, replay loading on.
    bool Browsing() const { return browsing_; }
    bool Loading() const { return loading_; }
    // Set when Start failed: back to the browser.
    bool StartFailed() const { return start_failed_; }
    // The viewer's display flags (the frame gives them their meaning): after
    // Start the first is set and the other five are clear.
    const std::array<bool, 6>& DisplayFlags() const { return display_flags_; }

private:
    GameSession& session_;
    Targeting& targeting_;
    FreeFlightCamera& free_flight_;
    FrameHooks hooks_;
    MapFinder finder_;
    std::unique_ptr<ReplayPlayer> player_;
    std::optional<std::future<std::filesystem::path>> map_search_;
    Camera view_;
    std::array<std::optional<CameraSlot>, kCameraSlots> camera_slots_{};
    std::array<bool, 6> display_flags_{};
    bool browsing_ = true;
    bool loading_ = false;
    bool start_failed_ = false;
};

}  // namespace quarrix::client
