#pragma once
// The map panel of the lobby's entry page: the interface's tactical map in its
// lobby layout (embedded, a canvas 480 high, no commander panel), seen through
// the few operations the lobby menu uses. The menu owns one for the whole run.

#include <cstdint>
#include <memory>

#include "ui/ui_input.h"

namespace quarrix::client {
class GameSession;
}  // namespace quarrix::client

namespace quarrix::client::ui {

class Canvas;
class UiResources;
struct HudSnapshot;

class EntryMap {
public:
    virtual ~EntryMap() = default;
    // Back to the whole land, nothing selected, in the lobby layout.
    virtual void Reset() = 0;
    // 3 when an entity was picked; its id is then TargetEntity().
    virtual std::int32_t HandleInput(const UiInput& event, const HudSnapshot& hud) = 0;
    virtual std::int32_t TargetEntity() const = 0;
    virtual void Draw(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, std::uint64_t nowMs) = 0;
    virtual void DrawTooltip(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, const GameSession* session,
                             std::uint64_t nowMs, bool masked) = 0;
};

// The entry page's map panel of the run.
std::unique_ptr<EntryMap> MakeEntryMap();

}  // namespace quarrix::client::ui
