#pragma once
// ScreenTint: the full-screen colour fade of the watched unit: a red flash
// when it loses health, a fade to a colour when it dies. Effects::Draw
// advances it once per frame; the game loop paints it over the finished
// frame with Apply.
//
//   rest --health drop--> hit flash --fade ends--> rest
//   any  --health 0-----> death fade (ends on the map's death colour and holds
//                          it until put at rest; a fade time of 0 holds the
//                          colour of the moment)

#include <array>
#include <cstdint>

#include "renderer/backend.h"

namespace quarrix::client {

using TintColor = std::array<float, 3>;  // red, green, blue; (1, 1, 1) is no tint

class ScreenTint {
public:
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kHitFlash = 1;
    static constexpr std::int32_t kDeathFade = 2;

    // The fade parameters of the loaded map.
    struct Fades {
        TintColor hit_color{1.0f, 1.0f, 1.0f};
        std::uint32_t hit_time_ms = 0;
        TintColor death_color{1.0f, 1.0f, 1.0f};
        std::uint32_t death_time_ms = 0;
    };

    // Mode none, no tint, nothing remembered.
    void PutAtRest() { *this = ScreenTint(); }

    // One frame: advances the running fade, then reacts to the watched unit's
    // health when there is one (none: the unit is not in the table or no
    // world is loaded). A new fade first shows in the next frame.
    void Update(std::uint64_t now, const float* watchedHealth, const Fades& fades);

    // Paints the current colour over the frame with Backend::TintFrame: a hit
    // flash darkens and reddens by its red channel, any other fade scales by
    // its colour. Nothing at no tint; a refused tint throws
    // std::runtime_error with the backend's LastError.
    void Apply(ge::renderer::Backend& backend) const;

    std::int32_t Mode() const { return mode_; }
    float PreviousHealth() const { return previous_health_; }
    std::uint64_t Start() const { return start_; }
    std::uint32_t Duration() const { return duration_; }
    const TintColor& From() const { return from_; }
    const TintColor& To() const { return to_; }
    const TintColor& Current() const { return current_; }

private:
    std::int32_t mode_ = kNone;
    float previous_health_ = 0.0f;
    std::uint64_t start_ = 0;
    std::uint32_t duration_ = 0;
    TintColor from_{1.0f, 1.0f, 1.0f};
    TintColor to_{1.0f, 1.0f, 1.0f};
    TintColor current_{1.0f, 1.0f, 1.0f};
};

}  // namespace quarrix::client
