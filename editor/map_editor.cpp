// The map editor's construction, entering and leaving, input and frame
// update.
#include "editor/map_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "editor/draft_files.h"
#include "editor/shell_open.h"

namespace quarrix::client {
namespace {

constexpr float kBrushInterval = 0.1f;  // seconds between brush steps
constexpr float kMaxBrushStep = 0.15f;  // seconds one step may apply
// Draft folders with longer names are left out of the list.
constexpr std::size_t kMaxDraftFolderName = 80;
// Each wheel step multiplies or divides the flight speed by this factor.
constexpr float kWheelSpeedFactor = 1.2f;
constexpr float kTankLift = 3.0f;  // the Live tank above a base object

// Wall-clock milliseconds since the system clock's epoch; the default for utc_now_ms.
std::uint64_t SystemUtcMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Only ASCII letters, digits, '-' and '_' may be typed into a draft name.
bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The completed revisions of a map, sorted by byte value; the folder is made
// when missing.
std::vector<std::string> ListDrafts(const std::filesystem::path& folder) {
    // These are the throwing forms, so a folder that cannot be made or listed throws out of Enter.
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_directory()) continue;
        std::string name = entry.path().filename().string();
        if (name.size() > kMaxDraftFolderName) continue;
        std::error_code error;
        // Only folders holding a "complete" entry count; an error while checking counts as absent.
        if (!std::filesystem::exists(entry.path() / "complete", error)) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The shell opener and the UTC clock start as the real functions and can be replaced through their
// public members.
MapEditor::MapEditor(ge::renderer::Backend& backend, std::filesystem::path dataFolder,
                     const std::filesystem::path& playerFolder)
    : data_folder(std::move(dataFolder)),
      drafts_root(playerFolder / "MapDrafts"),
      scene_renderer(&backend),
      gui(std::make_unique<EditorGui>()),
      open_with_shell(OpenWithShell),
      utc_now_ms(SystemUtcMs),
      backend_(backend) {
    scene_renderer.edit_patches = 1;
    BuildGui(0.0f);
}

// Releases the GUI in the body, before any member's own destruction runs.
MapEditor::~MapEditor() {
    gui.reset();
}

void MapEditor::Enter(const assets::WorldAssets& world, std::string_view mapName, assets::ShapeLibrary& library) {
    if (!IsValidDraftName(mapName)) throw std::runtime_error("Unsupported map folder name");
    const std::string name(mapName);
    // Re-entering the same map keeps the map, history and selection; only the shape library and
    // the draft list are refreshed.
    if (name == map_name && map_copy) {
        std::vector<std::string> listed = ListDrafts(drafts_root / name);
        shapes = &library;
        drafts = std::move(listed);
    } else {
        // Unsaved work of the previous map is saved as a draft first; if the save throws, nothing
        // has been replaced yet.
        if (map_copy && unsaved_changes) SaveDraft();

        // Everything is read into temporaries first, so that a failure leaves
        // the editor (and the map it had) as it was.
        auto copy = std::make_unique<assets::WorldAssets>(world);
        EditableMap loaded;
        loaded.land = world.land;
        loaded.geometry = world.static_geometry;
        const std::filesystem::path mapFolder = data_folder / "maps" / name;
        const std::filesystem::path caves = mapFolder / "caves.qfd";
        if (std::filesystem::exists(caves)) {
            // The size is checked before reading, so an oversized cave file throws without being
            // loaded.
            if (std::filesystem::file_size(caves) > kMaxEditableFileBytes) {
                throw std::runtime_error("Editable cave source exceeds32MiB");
            }
            loaded.caves = ReadWholeFile(caves);
        }
        const std::filesystem::path state = mapFolder / "state";
        if (std::filesystem::exists(state)) loaded.ReadState(ReadWholeFile(state));

        // The Live tank starts at the centre of the land on its surface; the first object of kind
        // 0 or 1 moves it kTankLift above that object, with its yaw. Example: extents 2048 by 1024
        // give (1024, 512) if no such object exists.
        MapObject tank = live_player;
        const float w = loaded.land.extent_x;
        const float h = loaded.land.extent_z;
        tank.x = w / 2.0f;
        tank.y = h / 2.0f;
        tank.z = loaded.land.HeightAt(w / 2.0f, h / 2.0f);
        tank.roll = 0.0f;
        tank.yaw = 0.0f;
        for (const MapObject& object : loaded.objects) {
            if (object.kind == 0 || object.kind == 1) {
                tank.x = object.x;
                tank.y = object.y;
                tank.z = object.z + kTankLift;
                tank.yaw = object.yaw;
                break;
            }
        }
        tank.team = kTeamCrimson;
        loaded.SeedDecorations();
        std::vector<std::string> listed = ListDrafts(drafts_root / name);

        // From here on only members are assigned, and only after every read above has succeeded.
        scene = Scene();
        map_copy = std::move(copy);
        map_name = name;
        draft_name = "draft";
        map = std::move(loaded);
        geometry_dirty = true;
        // The previous map's undo and redo entries are dropped along with its selection.
        undo_stack.clear();
        redo_stack.clear();
        selected_object = -1;
        selected_tuft = -1;
        live_player_selected = false;
        unsaved_changes = false;
        terrain_dirty = true;
        live_player = tank;
        shapes = &library;
        drafts = std::move(listed);
    }
    // Both branches select the first draft and clear any held press.
    draft_index = 0;
    active = true;
    ResetInteraction();
    status = "Local draft - F9 returns without discarding edits";
}

// Queued clicks and actions are discarded, not run later, and the Live flags are cleared, so Live
// editing waits for a fresh state again.
void MapEditor::Deactivate() {
    pending_click = false;
    pending_actions.clear();
    active = false;
    live_mode = false;
    live_state_received = false;
    upload_outstanding = false;
    ResetInteraction();
}

void MapEditor::CancelInteraction() {
    ResetInteraction();
}

// Clears every held key and button the editor tracks, plus the panels' presses.
void MapEditor::ResetInteraction() {
    ResetGuiInteraction();
    looking = false;
    left_held = false;
    shift_held = false;
    ctrl_held = false;
    stroking = false;
}

void MapEditor::ResetGuiInteraction() {
    if (!gui) return;
    gui->pointer_held = false;
    gui->pointer_captured = false;
    gui->context.previous_held = 0;
    gui->context.active_id = 0;
    gui->context.focus_id = 0;
}

bool MapEditor::IsPointerOverGui(std::int32_t x, std::int32_t y) const {
    if (!gui) return false;
    // A captured pointer belongs to the panels wherever it is.
    if (gui->pointer_captured) return true;
    // Pointer positions are for a screen 480 high and are scaled to the GUI's logical height.
    // Example: a logical height of 720 gives scale 1.5, so (100, 200) is tested as (150, 300)
    // against the half-open panel rectangles.
    const float scale = gui->logical_height / 480.0f;
    const float px = static_cast<float>(x) * scale;
    const float py = static_cast<float>(y) * scale;
    return std::any_of(gui->panel_rects.begin(), gui->panel_rects.end(),
                       [&](const GuiRect& r) { return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h; });
}

void MapEditor::HandleInput(const PlatformInput& event, std::int32_t x, std::int32_t y, FreeFlightCamera& freeFlight) {
    // Every exception inside becomes the status and ends the stroke, so input never throws to the
    // caller.
    try {
        pointer_x = x;
        pointer_y = y;
        // Focus loss, and a focus-gained event that is not down, drop all held input and stop the
        // camera, so no key stays stuck.
        if (event.kind == kInputFocusLost || (event.kind == kInputFocusGained && !event.down)) {
            ResetInteraction();
            freeFlight.StopMotion();
            return;
        }
        // The panels see each event first; an event they take stops the camera and goes no
        // further.
        if (HandleGuiInput(event, x, y)) {
            freeFlight.StopMotion();
            return;
        }
        if (event.kind == kInputCharacter) {
            // Typed characters matter only while renaming; each one is kept if it is allowed and
            // the name is shorter than kMaxDraftNameLength.
            if (!renaming) return;
            for (char c : event.key) {
                if (draft_name.size() < kMaxDraftNameLength && IsNameCharacter(c)) draft_name.push_back(c);
            }
            return;
        }
        if (event.kind == kInputMotion) {
            if (looking) freeFlight.Look(event.x, event.y);
            if (event.wheel != 0.0f) {
                // Example: a wheel of 2 multiplies the speed by 1.44, and a wheel of -1 divides it
                // by 1.2.
                freeFlight.SetSpeed(freeFlight.Speed() * std::pow(kWheelSpeedFactor, event.wheel));
            }
            return;
        }
        if (event.kind != kInputKey) return;

        const std::string& key = event.key;
        // Shift and ctrl are tracked here and still fall through to the camera below.
        if (key == "shift") shift_held = event.down;
        if (key == "ctrl") ctrl_held = event.down;
        // Holding mouse3 turns on looking and ends any stroke; the camera's motion stops on both
        // press and release.
        if (key == "mouse3") {
            looking = event.down;
            freeFlight.StopMotion();
            stroking = false;
            return;
        }
        if (key == "mouse1") {
            left_held = event.down;
            if (!event.down) {
                stroking = false;
            } else if (!looking) {
                // A press outside mouse look picks the terrain at once and handles the click; a
                // release only ends the stroke.
                pick = map.PickTerrain(camera, static_cast<float>(x), static_cast<float>(y));
                HandleClick(x, y);
                if (renaming) freeFlight.StopMotion();
            }
            return;
        }
        // While renaming, the remaining keys only edit or end the name and never reach the
        // shortcuts or the camera.
        if (renaming) {
            if (event.down && key == "backspace" && !draft_name.empty()) draft_name.pop_back();
            if (event.down && (key == "enter" || key == "escape")) {
                renaming = false;
                freeFlight.StopMotion();
            }
            return;
        }
        // Shortcuts fire on the first press only, not on auto-repeat; ctrl+z undoes and ctrl+y
        // redoes.
        if (event.down && !event.repeat) {
            if (ctrl_held && (key == "z" || key == "y")) {
                UndoRedo(key == "y");
                return;
            }
            if (ctrl_held && key == "s") {
                SaveDraft();
                return;
            }
            if (ctrl_held && key == "d") {
                RunAction(kActionDuplicate);
                return;
            }
            if (key == "delete") {
                RunAction(kActionDelete);
                return;
            }
            // Escape cancels a pending move and clears the object selection.
            if (key == "escape") {
                moving = false;
                selected_object = -1;
                return;
            }
            if (key == "[" || key == "]") {
                RunAction(key == "[" ? kActionYawDown : kActionYawUp);
                return;
            }
        }
        // Every other key, including releases and repeats, goes to the free-flight camera.
        freeFlight.HandleKey(key, event.down);
    } catch (const std::exception& e) {
        status = e.what();
        stroking = false;
    }
}

// Outside Live mode editing is always allowed; in Live mode only after a state has arrived and
// while no upload is outstanding.
bool MapEditor::LocalEditingAllowed() const {
    return !live_mode || (live_state_received && !upload_outstanding);
}

void MapEditor::Update(const Camera& view, float x, float y, float dt) {
    if (!active) return;
    camera = view;
    const bool allowed = LocalEditingAllowed();
    // While editing is held back, queued actions and the deferred click stay queued for a later
    // frame.
    if (allowed) {
        while (!pending_actions.empty()) {
            const std::int32_t action = pending_actions.front();
            // Each action is popped before it runs, so one that throws is dropped while the rest
            // wait for the next Update.
            pending_actions.pop_front();
            RunAction(action);
        }
        if (pending_click) {
            pending_click = false;
            // The deferred click picks at its own stored position, and the preview is moved there
            // first, so the click acts at that point.
            pick = map.PickTerrain(camera, static_cast<float>(pending_click_x), static_cast<float>(pending_click_y));
            if (pick.hit) {
                ghost.x = pick.x;
                ghost.y = pick.y;
                ghost.z = pick.z;
                HandleClick(pending_click_x, pending_click_y);
            }
            // If the button was released before the deferred click ran, the stroke that click may
            // have started ends.
            if (!left_held) stroking = false;
        }
    }
    // The preview then follows the current pointer with the chosen yaw, offset and grounding.
    pick = map.PickTerrain(camera, x, y);
    if (pick.hit) {
        ghost.x = pick.x;
        ghost.y = pick.y;
        ghost.z = pick.z;
        ghost.roll = 0.0f;
        ghost.pitch = 0.0f;
        ghost.yaw = ghost_yaw;
        ghost.ground_offset = ghost_offset;
        ghost.grounded = ghost_grounded;
        // An ungrounded preview floats by its offset above the pick; grounding against the land
        // needs both a map copy and a shape library.
        if (!ghost_grounded) ghost.z += ghost_offset;
        if (map_copy && shapes != nullptr) ghost.Ground(map.land, ObjectModel(ghost));
    }
    // Each frame adds at most one interval, and a step applies at most 0.15 s. Example: frames of
    // 0.04 s step at 0.12 with 0.12 s; one 0.5 s frame after 0.08 s gathered steps at 0.18 with
    // 0.15 s.
    stroke_clock += std::min(dt, kBrushInterval);
    if (allowed && stroking && left_held && !looking && !IsPointerOverGui(pointer_x, pointer_y) && pick.hit &&
        stroke_clock >= kBrushInterval) {
        map.ApplyTerrainBrush(pick.x, pick.y, pick.z, brush, std::min(stroke_clock, kMaxBrushStep));
        // Painting leaves the heights alone, so only the other tools reground the objects.
        if (brush.tool != kToolPaint) GroundObjects();
        terrain_dirty = true;
    }
    // The clock resets once it reaches the interval even when no step ran, so time spent outside a
    // stroke does not carry over.
    if (stroke_clock >= kBrushInterval) stroke_clock = 0.0f;
}

}  // namespace quarrix::client
