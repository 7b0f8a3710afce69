/*
 * Advances a timed tint each frame and paints it over the frame. Update interpolates current_
 * linearly from from_ to to_ over duration_ milliseconds since start_, then compares the watched
 * health with the value remembered last frame to start a hit flash or a death fade. Apply reads
 * only current_ and mode_.
 */
#include "scene/screen_tint.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quarrix::client {

void ScreenTint::Update(std::uint64_t now, const float* watchedHealth, const Fades& fades) {
    if (mode_ != kNone) {
        // A clock that runs backwards counts as no time elapsed.
        const std::uint64_t elapsed = now >= start_ ? now - start_ : 0;
        // With a duration of 0, a hit flash returns to rest at once and a death fade keeps its
        // current colour.
        if (duration_ != 0 && elapsed <= duration_) {
            const float t = static_cast<float>(elapsed) / static_cast<float>(duration_);
            for (std::size_t c = 0; c < 3; ++c) current_[c] = from_[c] + (to_[c] - from_[c]) * t;
        } else if (mode_ != kDeathFade) {
            current_ = {1.0f, 1.0f, 1.0f};
            mode_ = kNone;
        } else if (duration_ != 0) {
            // A death fade ends on its colour, however long the last frame took.
            current_ = to_;
        }
    }
    if (watchedHealth == nullptr) return;
    const float previous = previous_health_;
    const float health = *watchedHealth;
    previous_health_ = health;
    // The first call compares against 0, so a positive starting health never flashes.
    if (health >= previous) return;
    if (health <= 0.0f) {
        mode_ = kDeathFade;
        start_ = now;
        duration_ = fades.death_time_ms;
        from_ = {1.0f, 1.0f, 1.0f};
        to_ = fades.death_color;
    } else if (mode_ != kDeathFade) {
        mode_ = kHitFlash;
        start_ = now;
        duration_ = fades.hit_time_ms;
        to_ = {1.0f, 1.0f, 1.0f};
        // The deeper the drop, the stronger the flash; a graze still shows.
        const double strength = std::max(0.3, (static_cast<double>(previous) - health) / 0.09);
        for (std::size_t c = 0; c < 3; ++c) {
            from_[c] = static_cast<float>(1.0 + (static_cast<double>(fades.hit_color[c]) - 1.0) * strength);
        }
    }
}

void ScreenTint::Apply(ge::renderer::Backend& backend) const {
    if (current_ == TintColor{1.0f, 1.0f, 1.0f}) return;
    bool applied = false;
    if (mode_ == kHitFlash) {
        // Only the red channel matters: the frame darkens and reddens.
        const float a = std::clamp(std::fabs(current_[0] - 1.0f) * 0.35f, 0.0f, 0.7f);
        applied = backend.TintFrame({1.0f - a, 1.0f - a, 1.0f - a}, {a, 0.0f, 0.0f});
    } else {
        applied = backend.TintFrame({current_[0], current_[1], current_[2]}, {0.0f, 0.0f, 0.0f});
    }
    if (!applied) throw std::runtime_error(backend.LastError());
}

}  // namespace quarrix::client
