#pragma once
// Chooses the zoom sounds from the zoom level seen once per frame: a head sound
// when the zoom starts to move, a tail sound when it stops.

#include <cstdint>

#include "audio/sound_catalogue.h"

namespace quarrix::client {

struct ZoomSoundTracker {
    static constexpr SoundId kZoomInHead = kSoundZoomInHead;
    static constexpr SoundId kZoomInTail = kSoundZoomInTail;
    static constexpr SoundId kZoomOutHead = kSoundZoomOutHead;
    static constexpr SoundId kZoomOutTail = kSoundZoomOutTail;

    float lastZoom = 0.0f;
    bool moving = false;
    bool increasing = false;

    // The sound to start now, or -1 for none. A change of direction without a
    // pause makes no sound; a NaN level always counts as moving.
    SoundId Update(float zoomLevel);
};

}  // namespace quarrix::client
