#pragma once
// A short recorded match on the demo map for the replay viewer's tests,
// written with the test replay writer: three tanks (ids 41 and 42 of the
// crimson players 1 and 2, id 43 of the azure player 3) driving along +x for
// 12 s, a frame every 500 ms, and a kill at 4 s and at 8 s, which are the
// timeline's two marks.

#include <cstdint>
#include <filesystem>

namespace quarrix::test {

inline constexpr std::uint64_t kRecordingDurationMs = 12000;
inline constexpr std::uint64_t kRecordingMarksMs[] = {4000, 8000};

// Writes "melee.qxreplay" into the folder and returns its path.
std::filesystem::path WriteDemoRecording(const std::filesystem::path& folder);

}  // namespace quarrix::test
