// The entry page's map panel: the interface's tactical map, embedded in the
// lobby layout (a canvas 480 high, no map snapshot, so no commander panel).
#include "lobby/entry_map.h"

#include "ui/tactical_map.h"

namespace quarrix::client::ui {
namespace {

constexpr std::int32_t kLobbyCanvasHeight = 480;

class TacticalEntryMap final : public EntryMap {
public:
    TacticalEntryMap() { Reset(); }

    void Reset() override {
        map_.Reset();
        map_.SetEmbedded(true);
        map_.SetCanvasHeight(kLobbyCanvasHeight);
    }
    std::int32_t HandleInput(const UiInput& event, const HudSnapshot& hud) override {
        return map_.HandleInput(event, &hud, nullptr);
    }
    std::int32_t TargetEntity() const override { return map_.TargetEntityId(); }
    void Draw(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, std::uint64_t nowMs) override {
        // The menu draws its own pointer and the tooltip after the panel.
        map_.Draw(canvas, resources, hud, nowMs, false, nullptr, kLobbyCanvasHeight, 0, nullptr, false);
    }
    void DrawTooltip(Canvas& canvas, UiResources& resources, const HudSnapshot& hud, const GameSession* session,
                     std::uint64_t nowMs, bool masked) override {
        map_.DrawTooltip(canvas, resources, hud, session, nowMs, masked);
    }

private:
    TacticalMap map_;
};

}  // namespace

std::unique_ptr<EntryMap> MakeEntryMap() {
    return std::make_unique<TacticalEntryMap>();
}

}  // namespace quarrix::client::ui
