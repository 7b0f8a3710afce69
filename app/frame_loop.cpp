/*
 * Keeps the small clocks of one frame and the run. The phase timer turns each steady-clock reading
 * into milliseconds since the previous mark, and those marks, with the frame's time and the
 * interface names, make up the slow-frame log line. That line is written only when the log's rate
 * limit allows it. The run clock gives whole milliseconds plus 1, and the run limits and the
 * end-of-frame wait are chosen from the options' frame count, duration, frame time and frame-rate
 * values.
 */
#include "app/frame_loop.h"

#include "app/frame_helpers.h"
#include "base/protected_text.h"
#include "display/frame_timer.h"

namespace quarrix::client {

void FramePhaseTimer::Mark(const char* name) {
    MarkAt(name, SteadyNowNanoseconds());
}

void FramePhaseTimer::MarkAt(const char* name, std::int64_t nowNs) {
    if (count_ < kMaxMarks) {
        // The nanosecond difference becomes fractional milliseconds: previous 5,000,000 and now
        // 7,500,000 give 2.5 ms.
        marks_[count_++] = {name, static_cast<double>(nowNs - previous_ns_) / 1'000'000.0};
    }
    previous_ns_ = nowNs;
}

std::uint64_t ElapsedMsBetween(std::int64_t startNs, std::int64_t nowNs) {
    // Integer division truncates before the 1 is added: 0 ns gives 1 and 1,999,999 ns gives 2.
    return static_cast<std::uint64_t>((nowNs - startNs) / 1'000'000) + 1;
}

std::uint64_t ElapsedMs(std::int64_t startNs) {
    return ElapsedMsBetween(startNs, SteadyNowNanoseconds());
}

bool SlowFrameLog::Due(double frameMs, std::uint64_t nowMs) {
    // Written as a negated comparison, so a NaN frame time also counts as not slow.
    if (!(frameMs >= kSlowFrameMs)) return false;
    // A last line at 1500 and now at 2400 is only 900 ms apart, so there is no line; with last_ms_
    // still 0 the first slow frame always gets one.
    if (last_ms_ != 0 && nowMs - last_ms_ < kMinIntervalMs) return false;
    last_ms_ = nowMs;
    return true;
}

std::string SlowFrameLine(double frameMs, std::string_view uiAtStart, std::string_view uiNow,
                          std::span<const FramePhaseMark> marks, std::size_t entityCount, bool presented) {
    ProtectedTextBuffer opening;
    ProtectedTextBuffer uiLabel;
    ProtectedTextBuffer entitiesLabel;
    ProtectedTextBuffer presentedLabel;
    std::string line = opening.Lookup(262);
    line += FormatFixed(frameMs, 1);
    line += uiLabel.Lookup(263);
    line += uiAtStart;
    line += "->";
    line += uiNow;
    for (const FramePhaseMark& mark : marks) {
        line += ' ';
        line += mark.name;
        line += '=';
        line += FormatFixed(mark.ms, 1);
        line += "ms";
    }
    line += entitiesLabel.Lookup(264);
    line += std::to_string(entityCount);
    line += presentedLabel.Lookup(265);
    line += presented ? '1' : '0';
    return line;
}

bool RunLimitReached(int frameLimit, std::uint32_t framesPresented, int durationMs, std::uint64_t nowMs) {
    if (frameLimit != 0 && framesPresented >= static_cast<std::uint32_t>(frameLimit)) return true;
    return durationMs != 0 && nowMs >= static_cast<std::uint64_t>(durationMs);
}

FramePacing ChooseFramePacing(int frameMs, int frameRateLimit, bool hidden, std::int64_t pacingBaseNs) {
    if (frameMs != 0) {
        return {FramePacing::kUntilDeadline, pacingBaseNs + static_cast<std::int64_t>(frameMs) * 1'000'000};
    }
    if (frameRateLimit != 0) {
        // Limit 60 gives a period of 16,666,666 ns, truncated toward zero.
        const auto period = static_cast<std::int64_t>((1.0 / frameRateLimit) * 1e9);
        return {FramePacing::kUntilDeadline, pacingBaseNs + period};
    }
    if (hidden) return {FramePacing::kSleepOneMs, 0};
    return {};
}

}  // namespace quarrix::client
