#pragma once
// PlatformInput: one input event of the game window, queued by its window
// procedure and taken by the game loop once per frame.

#include <cstdint>
#include <string>

namespace quarrix::client {

// Event kinds.
inline constexpr std::uint32_t kInputKey = 0;     // key or mouse button
inline constexpr std::uint32_t kInputMotion = 1;  // wheel steps or raw mouse motion
inline constexpr std::uint32_t kInputFocusLost = 2;
inline constexpr std::uint32_t kInputMouseMove = 3;  // pointer position in the client area
inline constexpr std::uint32_t kInputCharacter = 4;
inline constexpr std::uint32_t kInputFocusGained = 5;

struct PlatformInput {
    std::uint32_t kind = kInputKey;
    std::uint32_t time = 0;  // ms since system start (the message's time)
    std::string key;         // kInputKey: key name or "mouse1".."mouse3"; kInputCharacter: the character
    bool down = false;       // kInputKey: pressed; true for characters and focus gained
    float x = 0.0f;          // kInputMouseMove: client pixels; kInputMotion: raw mouse counts
    float y = 0.0f;
    float wheel = 0.0f;   // kInputMotion: wheel steps (delta / 120)
    bool repeat = false;  // kInputKey: an auto-repeated press

    bool operator==(const PlatformInput&) const = default;
};

}  // namespace quarrix::client
