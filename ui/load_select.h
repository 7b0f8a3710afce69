#pragma once
// LoadSelect: the load-out overlay shown while the own vehicle is docked at a
// refuelling pad. It lists the weapon slots around a cursor with their pad
// pictures and Mu costs and a bar of the load against the vehicle's capacity,
// and turns the left and right keys into load-out requests (slot, amount)
// that the frame sends as load-out adjust messages. Held keys repeat every
// frame once they have been held for 450 ms. Game thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui_input.h"

namespace quarrix::client {
class GameSession;
}

namespace quarrix::client::ui {

class Canvas;
class UiResources;

inline constexpr std::size_t kLoadSlotCount = 13;

struct LoadSelectSlot {
    bool available = false;
    std::int32_t offered = 0;  // the pad's stock (at a fuel pad)
    std::int32_t loaded = 0;   // on the own vehicle
    std::int32_t baseMu = 0;
    std::int32_t unitMu = 0;
    float fuel = 0.0f;  // percent (piercer, thumper, hunter)
    friend bool operator==(const LoadSelectSlot&, const LoadSelectSlot&) = default;
};

// The overlay's read model of the session.
struct LoadSelectSnapshot {
    bool docked = false;
    bool atFuelPad = false;
    std::int32_t ownVehicle = 0;
    std::int32_t dockTarget = 0;
    std::int32_t ownTeam = 0;
    std::int32_t padTeam = 0;
    std::int32_t capacity = 0;  // Mu
    std::array<LoadSelectSlot, kLoadSlotCount> slots{};
    std::int64_t load = 0;  // Mu in use
    friend bool operator==(const LoadSelectSnapshot&, const LoadSelectSnapshot&) = default;
};

LoadSelectSnapshot BuildLoadSelectSnapshot(const GameSession& session);

struct LoadoutRequest {
    std::int32_t slot = 0;
    std::int32_t amount = 0;  // negative unloads
    friend bool operator==(const LoadoutRequest&, const LoadoutRequest&) = default;
};

// The pad picture prefix and label of a slot; empty for slots that never load.
std::string_view LoadSlotPrefix(std::int32_t slot);
std::string_view LoadSlotLabel(std::int32_t slot);
// The base cost text of a slot, "%4d Mu", with a plus sign before the digits
// while nothing is loaded and the cost is 0..999 (" +50 Mu").
std::string LoadBaseMuText(std::int32_t baseMu, std::int32_t loaded);

class LoadSelect {
public:
    static constexpr std::uint64_t kRepeatDelayMs = 450;

    void Apply(const LoadSelectSnapshot& snapshot, bool suppress);
    // True when the input was taken.
    bool HandleInput(const UiInput& event, bool shift, std::uint64_t timeMs);
    void RepeatHeldKeys(bool shift, std::uint64_t timeMs);
    std::vector<LoadoutRequest> TakeRequests();
    void ResetKeys();
    // Five slot numbers around the cursor (-1 for an empty place).
    std::array<std::int32_t, 5> VisibleSlots() const;
    void Draw(Canvas& canvas, UiResources& resources) const;

    bool IsOpen() const { return open_; }
    std::int32_t Cursor() const { return cursor_; }
    const LoadSelectSnapshot& Current() const { return current_; }

private:
    // A navigation key: left, up, right, down.
    struct HeldKey {
        std::uint64_t pressedAt = 0;
        bool held = false;
    };
    bool IsValid(std::int32_t slot) const;
    bool AtOwnPad() const;
    void Step(UiKey key, bool shift);
    std::int32_t NextValid(std::int32_t from, int direction) const;
    void DrawSlot(Canvas& canvas, UiResources& resources, std::int32_t slot, std::int32_t& y) const;
    void DrawBarSegment(Canvas& canvas, UiResources& resources, std::string_view name, std::int64_t amount,
                        std::int32_t& barX) const;
    void DrawCentredText(Canvas& canvas, UiResources& resources, std::int32_t y, std::string_view text) const;

    LoadSelectSnapshot current_;
    bool open_ = false;
    std::int32_t cursor_ = -1;
    std::array<HeldKey, 4> keys_{};
    std::vector<LoadoutRequest> requests_;
};

}  // namespace quarrix::client::ui
