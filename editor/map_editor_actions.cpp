// The map editor's history and numbered actions.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "editor/map_editor.h"
#include "editor/map_project.h"

namespace quarrix::client {
namespace {

// Routes numbered editor actions, from keys and dock buttons alike, to brush settings, undo/redo,
// draft files and object edits, and keeps the snapshot history. In Live mode RunAction checks
// state first: it refuses everything until the first Live update arrives, and while an upload is
// outstanding it queues up to 32 actions and refuses the current one. PushUndo snapshots the map
// as it stands and clears redo, so it has to run before a change is made. UndoRedo then moves
// snapshots between the two deques and marks terrain, geometry and unsaved state dirty. The step
// and limit constants bound the brush values that the dock's sliders also edit.
constexpr std::size_t kMaxPendingActions = 32;
constexpr float kRadiusStep = 10.0f;
constexpr float kMinRadius = 5.0f;
constexpr float kMaxRadius = 500.0f;
constexpr float kStrengthStep = 5.0f;
constexpr float kMinStrength = 1.0f;
constexpr float kMaxStrength = 200.0f;
constexpr float kTargetStep = 10.0f;
constexpr float kFineTargetStep = 1.0f;
// Status text shown whenever an action is refused because the Live state has not arrived yet or an
// upload is still in flight.
constexpr const char* kWaitingForLive = "Waiting for the server Live update";

// u8string holds char8_t, so its bytes are copied unchanged into a std::string for the shell
// opener, which takes a plain string.
std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

EditorSnapshot MapEditor::TakeSnapshot() const {
    return EditorSnapshot::Of(map);
}

void MapEditor::PushUndo() {
    // The oldest entries that the new one pushes out (beyond 32 entries or
    // 64 MiB; the new one always stays) go first, and the last of them, or a
    // dropped redo entry, lends its storage to the copy: on a large map a
    // full history then copies into memory it holds instead of fresh pages.
    const std::uint64_t incoming = EditorSnapshot::EstimatedBytesOf(map);
    // The retained history is summed first, so the byte limit can be checked with the incoming
    // snapshot included.
    std::uint64_t total = 0;
    for (const EditorSnapshot& entry : undo_stack) total += entry.EstimatedBytes();
    EditorSnapshot entry;
    // When the deque is already at its entry limit and under the byte limit, one pass pops the
    // front entry and the loop ends; the empty() test stops the loop even when the incoming
    // snapshot alone is over the byte limit.
    while (!undo_stack.empty() && (undo_stack.size() + 1 > kMaxUndoEntries || total + incoming > kMaxUndoBytes)) {
        total -= undo_stack.front().EstimatedBytes();
        entry = std::move(undo_stack.front());
        undo_stack.pop_front();
    }
    // This has to come before redo_stack.clear(), which would otherwise destroy the redo buffers
    // that can be reused here.
    if (entry.heights.capacity() == 0 && !redo_stack.empty()) entry = std::move(redo_stack.back());
    redo_stack.clear();
    entry.Assign(map);
    undo_stack.push_back(std::move(entry));
    unsaved_changes = true;
}

void MapEditor::UndoRedo(bool redo) {
    // Live edits are shared, so local snapshots are never restored over them.
    if (live_mode) {
        status = "Undo/redo is available in local drafts; Live edits are shared";
        return;
    }
    std::deque<EditorSnapshot>& source = redo ? redo_stack : undo_stack;
    std::deque<EditorSnapshot>& destination = redo ? undo_stack : redo_stack;
    if (source.empty()) return;
    // The current map goes onto the opposite stack before restoring, so undo can be redone and
    // redo can be undone.
    destination.push_back(TakeSnapshot());
    source.back().RestoreInto(map);
    geometry_dirty = true;
    // The old selection index may not exist in the restored map.
    selected_object = -1;
    unsaved_changes = true;
    terrain_dirty = true;
    // The pop comes only after RestoreInto has read source.back().
    source.pop_back();
    status = redo ? "Redo" : "Undo";
}

void MapEditor::RunAction(std::int32_t action) {
    if (live_mode && !live_state_received) {
        status = kWaitingForLive;
        return;
    }
    if (live_mode && upload_outstanding) {
        // Once 32 actions are queued, later ones are dropped, but the waiting status is still
        // shown.
        if (pending_actions.size() < kMaxPendingActions) pending_actions.push_back(action);
        status = kWaitingForLive;
        return;
    }
    // Tool actions form one contiguous range, and the action number itself is stored as the tool;
    // switching tools ends any move in progress.
    if (action >= kActionToolSelect && action <= kActionToolPaint) {
        brush.tool = action;
        moving = false;
        return;
    }
    switch (action) {
        case kActionRadiusDown:
        case kActionRadiusUp:
        case kActionStrengthDown:
        case kActionStrengthUp:
        case kActionNextShape:
        case kActionNextFalloff:
        case kActionPreviousTexture:
        case kActionNextTexture:
        case kActionTargetDown:
        case kActionTargetUp:
            RunBrushAction(action);
            break;
        case kActionUndo:
        case kActionRedo:
            UndoRedo(action == kActionRedo);
            break;
        case kActionSave:
            SaveDraft();
            break;
        case kActionLoad:
            LoadDraft();
            break;
        case kActionRename:
            renaming = !renaming;
            status = "Draft name: " + draft_name + " (Backspace edits; Enter finishes)";
            break;
        case kActionNextDraft:
            if (!drafts.empty()) {
                // Wraps around; with 3 drafts, index 2 advances to 0.
                draft_index = static_cast<std::uint32_t>((draft_index + 1) % drafts.size());
                const std::string& folder = drafts[draft_index];
                // Keeps the text before the last '-', so "hills-42" gives "hills"; when there is
                // no dash, rfind returns npos and std::min keeps the whole name.
                draft_name = folder.substr(0, std::min(folder.size(), folder.rfind('-')));
            }
            break;
        case kActionSaveAndOpen:
        case kActionUpload:
            SaveAndOpen(action == kActionUpload);
            break;
        // Every other action number is handled as an object action.
        default:
            RunObjectAction(action);
            break;
    }
}

void MapEditor::RunBrushAction(std::int32_t action) {
    const std::size_t textures = map.land.terrain_tags.size();
    switch (action) {
        case kActionRadiusDown:
        case kActionRadiusUp:
            // Example: a radius of 498 stepped up becomes 508, which is clamped to 500.
            brush.radius = std::clamp(brush.radius + (action == kActionRadiusUp ? kRadiusStep : -kRadiusStep),
                                      kMinRadius, kMaxRadius);
            break;
        case kActionStrengthDown:
        case kActionStrengthUp:
            brush.strength = std::clamp(brush.strength + (action == kActionStrengthUp ? kStrengthStep : -kStrengthStep),
                                        kMinStrength, kMaxStrength);
            break;
        case kActionNextShape:
            // Cycles through three values, wrapping from 2 back to 0.
            brush.shape = (brush.shape + 1) % 3;
            break;
        case kActionNextFalloff:
            brush.falloff = (brush.falloff + 1) % 3;
            break;
        case kActionPreviousTexture:
        case kActionNextTexture:
            // With no terrain tags there is nothing to select, and a modulo by zero must not
            // happen.
            if (textures == 0) break;
            brush.texture = static_cast<std::uint32_t>(action == kActionNextTexture
                                                           ? (brush.texture + 1) % textures
                                                           : (brush.texture % textures + textures - 1) % textures);
            break;
        case kActionTargetDown:
        case kActionTargetUp: {
            // Holding Shift gives 1-unit steps instead of 10; target height is not clamped here.
            const float step = shift_held ? kFineTargetStep : kTargetStep;
            brush.target_height += action == kActionTargetUp ? step : -step;
            break;
        }
        default:
            break;
    }
}

void MapEditor::SaveAndOpen(bool upload) {
    // This check runs before SaveDraft, so a refused upload writes nothing.
    if (upload && !map.geometry.meshes.empty()) {
        throw std::runtime_error(
            "Maps with static geometry require a geometry-aware deployment; legacy website upload is disabled");
    }
    SaveDraft();
    // SaveDraft has just appended the new revision and pointed draft_index at it, so this resolves
    // to the folder that was just written.
    const std::filesystem::path folder = std::filesystem::absolute(drafts_root / map_name / drafts.at(draft_index));
    // Failures from here on happen after the draft is already on disk, which is why the messages
    // start with "Saved".
    if (!open_with_shell(Utf8Path(folder))) throw std::runtime_error("Saved, but could not open the saved map folder");
    if (upload && !open_with_shell(std::string(kMapUploadPage)))
        throw std::runtime_error("Saved, but could not open the website");
    status = "Upload " + draft_name + ".quarrix-map.json on the website to create map " + draft_name;
}

}  // namespace quarrix::client
