#pragma once
// MapEditor: the in-game map editor. The game loop owns one for the whole run
// and turns it on and off with F9 while a map is loaded. While on, the
// editor keeps its own copy of the map (EditableMap), lets the player fly a
// free camera over it, pick the terrain under the pointer, sculpt and paint
// it, place, select, move and turn objects, undo and redo, save drafts and
// co-edit the running match. It draws the edited map with a Scene and a
// SceneRenderer of its own and its panels with the widget kit (editor/gui).
//
// A frame, as the game loop drives it:
//
//   network:          StepLive(session, now)           (every frame, editor on or off)
//   session_and_input Enter / Deactivate on F9; HandleInput(event, pointer, free flight) per event
//   remaining_render: Update(camera, pointer, dt); SetRenderSettings(preferences);
//                     DrawScene(camera, options, shading);
//                     DrawBrushOutline(canvas, camera); DrawGui(backend, viewport)
//
// Pointer positions are interface units (a screen 480 high, the editor
// camera's screen). Every operation reports through the one-line `status`;
// input never throws (a failing step's message becomes the status), while
// Enter, Update and drawing let their exceptions reach the game loop.
// Game thread only.
//
// Section index of the sources:
//   map_editor.cpp          construction, Enter, Deactivate, input, Update
//   map_editor_scene.cpp    RebuildScene, DrawScene, DrawBrushOutline
//   map_editor_objects.cpp  object models, grounding, clicks and selection
//   map_editor_actions.cpp  undo and redo, RunAction
//   map_editor_drafts.cpp   SaveDraft, LoadDraft
//   map_editor_live.cpp     StepLive, SetLiveMode
//   map_editor_gui.cpp      BuildGui, DrawGui, HandleGuiInput
//   map_editor_dock.cpp     the dock's sections and row builders

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/camera.h"
#include "data/shape_library.h"
#include "data/world_assets.h"
#include "display/platform_input.h"
#include "editor/editable_map.h"
#include "editor/editor_snapshot.h"
#include "editor/gui/editor_gui.h"
#include "editor/map_object.h"
#include "editor/object_ranges.h"
#include "editor/terrain_brush.h"
#include "renderer/backend.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "session/observer_camera.h"
#include "ui/canvas.h"
#include "ui/viewport.h"

namespace quarrix::client {

class GameSession;

class MapEditor {
public:
    // The editor's numbered commands: panel buttons, keys and queued Live
    // actions all run through RunAction.
    enum Action : std::int32_t {
        kActionToolSelect = 0,  // 0..7 choose the tool of that number (TerrainTool)
        kActionToolPlace = 1,
        kActionToolRaise = 2,
        kActionToolLower = 3,
        kActionToolFlatten = 4,
        kActionToolSmooth = 5,
        kActionToolHeight = 6,
        kActionToolPaint = 7,
        kActionPreviousKind = 10,
        kActionNextKind = 11,
        kActionNextTeam = 12,
        kActionYawDown = 13,
        kActionYawUp = 14,
        kActionToggleGround = 15,
        kActionOffsetDown = 16,
        kActionOffsetUp = 17,
        kActionRadiusDown = 18,
        kActionRadiusUp = 19,
        kActionStrengthDown = 20,
        kActionStrengthUp = 21,
        kActionNextShape = 22,
        kActionNextFalloff = 23,
        kActionPreviousTexture = 24,
        kActionNextTexture = 25,
        kActionTargetDown = 26,
        kActionTargetUp = 27,
        kActionUndo = 30,
        kActionRedo = 31,
        kActionSave = 32,
        kActionLoad = 33,
        kActionRename = 34,
        kActionDelete = 35,
        kActionDuplicate = 36,
        kActionMove = 37,
        kActionNextDraft = 38,
        kActionRollDown = 39,
        kActionRollUp = 40,
        kActionPitchDown = 41,
        kActionPitchUp = 42,
        kActionSaveAndOpen = 43,
        kActionUpload = 44,
    };

    // The Live co-editing state (map_editor_live.cpp), made by the first StepLive.
    struct Live;

    // The renderer is built over the backend with terrain edits refreshed in
    // place; the GUI is built once so that its panels exist before the first
    // event. The backend must outlive the editor.
    MapEditor(ge::renderer::Backend& backend, std::filesystem::path dataFolder,
              const std::filesystem::path& playerFolder);
    MapEditor(const MapEditor&) = delete;
    MapEditor& operator=(const MapEditor&) = delete;
    ~MapEditor();

    // Turns the editor on for the loaded map. The same map as last time keeps
    // its edits, history and decorations; another map first saves unsaved
    // changes as a draft, then loads its land, geometry, "caves.qfd" (at most
    // 32 MiB) and "state". Throws "Unsupported map folder name", "Editable
    // cave source exceeds32MiB", the readers' and the save's messages and
    // file-system errors; a failed Enter leaves the editor as it was.
    void Enter(const assets::WorldAssets& world, std::string_view mapName, assets::ShapeLibrary& shapes);
    // Turns the editor off and ends Live mode; the map and its history stay.
    void Deactivate();
    // Ends every press and drag without leaving the editor.
    void CancelInteraction();
    // One window event while the editor is on: focus, the panels, renaming,
    // mouse look and wheel speed, clicks, shortcuts and flying keys.
    void HandleInput(const PlatformInput& event, std::int32_t pointerX, std::int32_t pointerY,
                     FreeFlightCamera& freeFlight);
    // Once per frame while on, before drawing: queued Live work, the pick
    // under the pointer, the placement preview and the brush's steps (at most
    // ten a second). dt in seconds.
    void Update(const Camera& camera, float pointerX, float pointerY, float dt);

    // The player's render preferences for the editor's renderer: a change of
    // the three shading switches marks its lighting and shades dirty, one of
    // terrain shading its lighting; the model detail is at most 2 (a negative
    // value counts as large). The seam blending is set on scene_renderer.
    void SetRenderSettings(bool staticLighting, bool paletteShading, bool dynamicLighting, std::int32_t anisotropy,
                           bool terrainShading, std::int32_t modelLod, std::int32_t shadows, bool skybox);
    // Brings the scene and renderer up to date with the map.
    void RebuildScene();
    // Draws the edited map with the objects, the Live player's tank, the
    // placement preview and the decorations.
    SceneDrawStats DrawScene(const Camera& camera, SceneDrawOptions options, std::int32_t shadingMode);
    // The brush's rim on the interface canvas, for the terrain tools.
    void DrawBrushOutline(ui::Canvas& canvas, const Camera& camera) const;

    // The pointer (interface units) is captured by or over a panel.
    bool IsPointerOverGui(std::int32_t x, std::int32_t y) const;
    // Forgets presses and drags of the panels; hover and dock stay.
    void ResetGuiInteraction();

    // The shape an object is drawn and grounded with; throws std::out_of_range
    // for a kind beyond the table and the shape library's messages.
    assets::Shape& ObjectModel(const MapObject& object);
    // Grounds again every grounded object of the map.
    void GroundObjects();
    // A left press on the 3-D view after the pick: place, move, select or
    // start a brush stroke.
    void HandleClick(std::int32_t x, std::int32_t y);

    // Records the map before a change; the undo stack keeps at most 32
    // entries and 64 MiB of estimated size (the newest always), and the redo
    // stack empties.
    void PushUndo();
    EditorSnapshot TakeSnapshot() const;
    void UndoRedo(bool redo);
    // Runs one numbered command (Live mode queues it while an upload is out).
    void RunAction(std::int32_t action);

    // Saves the map as a new draft revision (throws on failure).
    void SaveDraft();
    // Loads the selected draft revision (throws on a bad one).
    void LoadDraft();

    // Live co-editing, once per frame in the network phase for every client
    // (editor on or off; not in a replay): one request to the server's Live
    // map in flight at a time, at most one every 200 ms; each snapshot's
    // terrain patches the loaded world and its physics, and an editor in
    // Live mode sends its changes and takes the server's terrain and objects.
    // Faulty answers become the status; only resource exhaustion while a
    // request is built leaves it.
    void StepLive(GameSession& session, std::uint64_t nowMs);
    // Switches Live mode (saving unsaved changes first when switching on;
    // the save's exception passes); drops held actions and the history.
    void SetLiveMode(bool on);

    // Builds the whole GUI into the kit; throws "Editor GUI geometry capacity
    // exceeded" when the kit overflowed.
    void BuildGui(float wheel);
    // Builds, keeps the GUI's textures and draws the GUI and the pointer into
    // the interface viewport, after the editor's scene.
    void DrawGui(ge::renderer::Backend& backend, const ui::Viewport& viewport);
    // Lets the panels take a pointer event first; true when they did.
    bool HandleGuiInput(const PlatformInput& event, std::int32_t pointerX, std::int32_t pointerY);

    // The dock's sections (map_editor_dock.cpp), each a column 300 pixels
    // wide from its top left corner: 0 terrain tools, 1 objects and cargo,
    // 2 transform, 3 drafts and history.
    void BuildDockSection(int section, float x, float y);
    // A button running the action (id action + 100), in the accent colour
    // while highlighted; the action's failure becomes the status.
    bool PanelActionButton(const GuiRect& rect, const std::string& label, std::int32_t action, bool highlighted);
    // The rows the sections are made of; each moves y down past itself.
    void PanelSectionHeader(float x, float& y, const std::string& title);
    void PanelButtonPair(float x, float& y, const std::string& left, std::int32_t leftAction, const std::string& right,
                         std::int32_t rightAction);
    void PanelStepperRow(float x, float& y, const std::string& text, std::int32_t minusAction, std::int32_t plusAction);
    // The dock's drag handle over the rectangle.
    void PanelDockHandle(const GuiRect& rect);

    // --- state, read by the panels and the game loop ---

    std::int32_t selected_tuft = -1;
    std::int32_t sky_style = 0;  // 1, 2: the first or second sky variant
    MapObject live_player;       // the player's tank as the editor shows it ("tank_1")
    bool live_player_selected = false;
    std::filesystem::path data_folder;
    std::filesystem::path drafts_root;  // player folder / "MapDrafts"
    std::string map_name;
    std::string draft_name = "draft";
    std::string status = "F9: return to game";
    std::unique_ptr<assets::WorldAssets> map_copy;  // what the editor's scene draws
    assets::ShapeLibrary* shapes = nullptr;         // given on entering, not owned
    Scene scene;
    SceneRenderer scene_renderer;
    bool geometry_dirty = true;
    EditableMap map;
    TerrainBrush brush;
    MapObject ghost;  // the placement preview; its kind and team are the next object's
    TerrainPick pick;
    bool active = false;
    bool looking = false;  // "mouse3" held
    bool left_held = false;
    bool shift_held = false;
    bool ctrl_held = false;
    bool unsaved_changes = false;
    bool terrain_dirty = false;
    bool stroking = false;
    bool renaming = false;
    bool moving = false;  // the next terrain click moves the selection
    bool ghost_grounded = true;
    float ghost_yaw = 0.0f;
    float ghost_offset = 0.0f;
    float stroke_clock = 0.0f;  // seconds gathered toward the next brush step
    Camera camera;
    std::int32_t selected_object = -1;
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::deque<EditorSnapshot> undo_stack;  // newest at the back
    std::deque<EditorSnapshot> redo_stack;
    std::vector<std::string> drafts;  // completed revisions of the map, sorted
    std::uint32_t draft_index = 0;
    bool live_mode = false;
    bool live_state_received = false;
    bool upload_outstanding = false;
    bool map_replaced = false;
    std::int32_t pending_click_x = 0;
    std::int32_t pending_click_y = 0;
    bool pending_click = false;
    std::deque<std::int32_t> pending_actions;
    std::shared_ptr<Live> live_state;
    std::unique_ptr<EditorGui> gui;
    ObjectRanges ranges;

    // Seams: the shell's opener of folders and web pages, and the UTC clock
    // in milliseconds that names draft revisions.
    std::function<bool(const std::string&)> open_with_shell;
    std::function<std::uint64_t()> utc_now_ms;

private:
    // Parts of BuildGui; true when a click changed the dock or closed the
    // browser, so that the build starts over.
    void BuildRangeOverlay(bool pointerOverPanels);
    bool BuildExpandedDock();
    bool BuildDockedDock();
    bool BuildBrowser();
    void ApplySettingsToSelection();
    void SelectByPointer(float x, float y);
    void StartStroke();
    void RunObjectAction(std::int32_t action);
    void RunBrushAction(std::int32_t action);
    void SaveAndOpen(bool upload);
    void ResetInteraction();
    bool LocalEditingAllowed() const;

    ge::renderer::Backend& backend_;
    float dock_width_ = 56.0f;  // the dock's size in this build
    float dock_height_ = 276.0f;
};

// The value with one decimal (GuiFormatNumber).
std::string FormatOneDecimal(double value);

}  // namespace quarrix::client
