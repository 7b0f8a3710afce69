/*
 * Compares each frame's zoom level with the previous frame's. A sound comes only on the frame
 * where moving differs from the last frame's state, and its direction is the one kept from the
 * last change.
 */
#include "audio/zoom_sound_tracker.h"

namespace quarrix::client {

SoundId ZoomSoundTracker::Update(float zoomLevel) {
    const bool changing = zoomLevel != lastZoom;
    if (changing) increasing = zoomLevel > lastZoom;
    SoundId sound = -1;
    if (changing != moving) {
        if (changing) {
            sound = increasing ? kZoomInHead : kZoomOutHead;
        } else {
            sound = increasing ? kZoomInTail : kZoomOutTail;
        }
    }
    lastZoom = zoomLevel;
    moving = changing;
    return sound;
}

}  // namespace quarrix::client
