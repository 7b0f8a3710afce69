// The map editor's objects: their models and grounding, clicks on the 3-D
// view (placing, moving, selecting, starting a brush stroke) and the object
// actions.
#include <limits>
#include <stdexcept>

#include "editor/map_editor.h"
#include "session/unit_kinds.h"

namespace quarrix::client {
namespace {

constexpr float kFineAngleStep = 0.017453292f;  // 1 degree
constexpr float kAngleStep = 0.2617994f;        // 15 degrees
constexpr float kFineOffsetStep = 0.25f;
constexpr float kOffsetStep = 2.0f;
constexpr float kDuplicateShift = 10.0f;   // units along +x
constexpr float kFirstStrokeStep = 0.05f;  // seconds

// A candidate of the selection: the screen box of its points in front of the
// near plane and the nearest of their depths.
struct ScreenBox {
    float min_x = std::numeric_limits<float>::max();
    float min_y = std::numeric_limits<float>::max();
    float max_x = -std::numeric_limits<float>::max();
    float max_y = -std::numeric_limits<float>::max();
    float depth = std::numeric_limits<float>::max();
    bool any = false;

    void Add(const Camera& camera, float x, float y, float z) {
        const ProjectedPoint p = Camera::Project({x, y, z}, camera);
        if (!(p.depth > camera.near_plane)) return;
        any = true;
        min_x = std::min(min_x, p.screen_x);
        max_x = std::max(max_x, p.screen_x);
        min_y = std::min(min_y, p.screen_y);
        max_y = std::max(max_y, p.screen_y);
        depth = std::min(depth, p.depth);
    }
    bool Hit(float px, float py, float margin) const {
        return any && px >= min_x - margin && px <= max_x + margin && py >= min_y - margin && py <= max_y + margin;
    }
};

}  // namespace

assets::Shape& MapEditor::ObjectModel(const MapObject& object) {
    const std::vector<MapObjectKind>& kinds = MapObjectKinds();
    if (object.kind >= kinds.size()) throw std::out_of_range("Map object kind is out of range");
    if (shapes == nullptr || !map_copy) throw std::runtime_error("The map editor has no map");
    return shapes->Get(UnitShapeName(kinds[object.kind].unit_kind, object.team), *map_copy);
}

void MapEditor::GroundObjects() {
    for (MapObject& object : map.objects) {
        if (object.grounded) object.Ground(map.land, ObjectModel(object));
    }
}

void MapEditor::HandleClick(std::int32_t x, std::int32_t y) {
    if (IsPointerOverGui(x, y) || !pick.hit) return;
    if (live_mode) {
        if (!live_state_received) return;
        if (upload_outstanding) {
            pending_click_x = x;
            pending_click_y = y;
            pending_click = true;
            return;
        }
    }
    if (brush.tool == kToolPlace) {
        if (map.objects.size() >= kMaxMapObjects) {
            status = "Object limit reached";
            return;
        }
        if (!ghost.Ground(map.land, ObjectModel(ghost))) {
            status = "Object footprint crosses the map edge";
            return;
        }
        PushUndo();
        MapObject placed = ghost;
        placed.identifier = 0;
        map.objects.push_back(placed);
        selected_object = -1;
        return;
    }
    if (brush.tool == kToolSelect) {
        const bool objectSelected =
            selected_object >= 0 && static_cast<std::size_t>(selected_object) < map.objects.size();
        if (moving && (objectSelected || live_player_selected)) {
            PushUndo();
            if (live_player_selected) {
                live_player.x = pick.x;
                live_player.y = pick.y;
                live_player.z = pick.z;
            } else {
                MapObject& object = map.objects[static_cast<std::size_t>(selected_object)];
                object.x = pick.x;
                object.y = pick.y;
                object.z = pick.z + (object.grounded ? 0.0f : object.ground_offset);
                object.Ground(map.land, ObjectModel(object));
            }
            moving = false;
            return;
        }
        SelectByPointer(static_cast<float>(x), static_cast<float>(y));
        return;
    }
    if (IsTerrainTool(brush.tool)) StartStroke();
}

void MapEditor::StartStroke() {
    PushUndo();
    stroking = true;
    if (brush.tool == kToolFlatten) brush.target_height = pick.z;
    map.ApplyTerrainBrush(pick.x, pick.y, pick.z, brush, kFirstStrokeStep);
    if (brush.tool != kToolPaint) GroundObjects();
    terrain_dirty = true;
    stroke_clock = 0.0f;
}

void MapEditor::SelectByPointer(float px, float py) {
    selected_object = -1;
    selected_tuft = -1;
    live_player_selected = false;

    enum class Winner { None, Tank, Object, Tuft };
    Winner winner = Winner::None;
    std::size_t index = 0;
    float best = std::numeric_limits<float>::max();
    const auto consider = [&](const ScreenBox& box, float margin, Winner kind, std::size_t i) {
        if (box.Hit(px, py, margin) && (winner == Winner::None || box.depth < best)) {
            winner = kind;
            index = i;
            best = box.depth;
        }
    };

    ScreenBox tank;
    for (int corner = 0; corner < 8; ++corner) {
        tank.Add(camera, live_player.x + ((corner & 1) ? 4.0f : -4.0f), live_player.y + ((corner & 2) ? 4.0f : -4.0f),
                 live_player.z + ((corner & 4) ? 3.0f : 0.0f));
    }
    consider(tank, 8.0f, Winner::Tank, 0);
    for (std::size_t i = 0; i < map.objects.size(); ++i) {
        const MapObject& object = map.objects[i];
        const ge::renderer::Matrix3 m = ge::renderer::EulerRotation({object.roll, object.pitch, object.yaw});
        ScreenBox box;
        for (const Vec3f& v : ObjectModel(object).primary_mesh.vertices) {
            const ge::renderer::environment::Vector w = ge::renderer::Rotate(m, {v.x, v.y, v.z});
            box.Add(camera, object.x + w.x, object.y + w.y, object.z + w.z);
        }
        consider(box, 3.0f, Winner::Object, i);
    }
    for (std::size_t i = 0; i < map.decorations.size(); ++i) {
        const FoliageTuft& tuft = map.decorations[i];
        const float s = tuft.scale;
        ScreenBox box;
        for (int corner = 0; corner < 8; ++corner) {
            box.Add(camera, tuft.x + ((corner & 1) ? 3.0f * s : -3.0f * s),
                    tuft.y + ((corner & 2) ? 3.0f * s : -3.0f * s), tuft.z + ((corner & 4) ? 3.5f * s : 0.0f));
        }
        consider(box, 6.0f, Winner::Tuft, i);
    }

    switch (winner) {
        case Winner::Tank:
            live_player_selected = true;
            ghost.team = live_player.team;
            ghost_yaw = live_player.yaw;
            ghost_offset = 0.0f;
            ghost_grounded = false;
            status = "Selected Live Player Tank (W: Move, E: Rotate, R: Scale, F8: Possess and Drive)";
            break;
        case Winner::Object: {
            selected_object = static_cast<std::int32_t>(index);
            const MapObject& object = map.objects[index];
            ghost.team = object.team;
            ghost_yaw = object.yaw;
            ghost_offset = object.ground_offset;
            ghost_grounded = object.grounded;
            break;
        }
        case Winner::Tuft:
            selected_tuft = static_cast<std::int32_t>(index);
            status = "Selected foliage tuft #" + std::to_string(map.decorations[index].identifier) +
                     " (W: Move, E: Rotate, R: Scale, Del: Delete)";
            break;
        case Winner::None:
            break;
    }
}

void MapEditor::ApplySettingsToSelection() {
    if (selected_object < 0 || static_cast<std::size_t>(selected_object) >= map.objects.size()) return;
    PushUndo();
    MapObject& object = map.objects[static_cast<std::size_t>(selected_object)];
    object.yaw = ghost_yaw;
    if (!ghost_grounded) object.z += ghost_offset - object.ground_offset;
    object.ground_offset = ghost_offset;
    object.grounded = ghost_grounded;
    object.team = ghost.team;
    object.Ground(map.land, ObjectModel(object));
}

void MapEditor::RunObjectAction(std::int32_t action) {
    const std::size_t kindCount = MapObjectKinds().size();
    const bool objectSelected = selected_object >= 0 && static_cast<std::size_t>(selected_object) < map.objects.size();
    const float angle = shift_held ? kFineAngleStep : kAngleStep;
    const float offset = shift_held ? kFineOffsetStep : kOffsetStep;
    switch (action) {
        case kActionPreviousKind:
            ghost.kind = static_cast<std::uint32_t>((ghost.kind + kindCount - 1) % kindCount);
            break;
        case kActionNextKind:
            ghost.kind = static_cast<std::uint32_t>((ghost.kind + 1) % kindCount);
            break;
        case kActionNextTeam:
            ghost.team = (ghost.team + 1) % 3;
            ApplySettingsToSelection();
            break;
        case kActionYawDown:
        case kActionYawUp:
            ghost_yaw += action == kActionYawUp ? angle : -angle;
            ApplySettingsToSelection();
            break;
        case kActionToggleGround:
            ghost_grounded = !ghost_grounded;
            ApplySettingsToSelection();
            break;
        case kActionOffsetDown:
        case kActionOffsetUp:
            ghost_offset += action == kActionOffsetUp ? offset : -offset;
            ApplySettingsToSelection();
            break;
        case kActionDelete:
            if (!objectSelected && selected_tuft >= 0 &&
                static_cast<std::size_t>(selected_tuft) < map.decorations.size()) {
                PushUndo();
                map.decorations.erase(map.decorations.begin() + selected_tuft);
                selected_tuft = -1;
                terrain_dirty = true;
            } else if (objectSelected) {
                PushUndo();
                map.objects.erase(map.objects.begin() + selected_object);
                selected_object = -1;
            }
            break;
        case kActionDuplicate:
            if (objectSelected && map.objects.size() < kMaxMapObjects) {
                PushUndo();
                ghost = map.objects[static_cast<std::size_t>(selected_object)];
                ghost.identifier = 0;
                ghost.x += kDuplicateShift;
                map.objects.push_back(ghost);
                selected_object = static_cast<std::int32_t>(map.objects.size() - 1);
                moving = true;
                brush.tool = kToolSelect;
            }
            break;
        case kActionMove:
            if (objectSelected) PushUndo();
            moving = objectSelected;
            status = "Click terrain to move the selected object";
            break;
        case kActionRollDown:
        case kActionRollUp:
        case kActionPitchDown:
        case kActionPitchUp:
            if (objectSelected) {
                PushUndo();
                MapObject& object = map.objects[static_cast<std::size_t>(selected_object)];
                object.grounded = false;
                ghost_grounded = false;
                const float step = action == kActionRollUp || action == kActionPitchUp ? angle : -angle;
                (action <= kActionRollUp ? object.roll : object.pitch) += step;
            }
            break;
        default:
            break;
    }
}

}  // namespace quarrix::client
