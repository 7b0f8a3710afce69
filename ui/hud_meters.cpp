// The Hud's notice ticker, debug text, input and meters.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "scene/scene_renderer.h"
#include "ui/hud.h"
#include "ui/protected_format.h"
#include "ui/shaded_palette.h"
#include "ui/text_wrap.h"

namespace quarrix::client::ui {
namespace {

constexpr std::uint64_t kMinimumHoldMs = 3000;
constexpr std::uint64_t kHoldPerCharacterMs = 175;
constexpr int kTickerColumns = 70;
constexpr std::uint64_t kTrafficWindowMs = 5000;
constexpr std::uint64_t kFrameWindowMs = 1000;

constexpr std::uint32_t kDebugTitleText = 314;
constexpr std::uint32_t kClockWaveFormat = 315;
constexpr std::uint32_t kFrameRateFormat = 316;
constexpr std::uint32_t kTrafficFormat = 317;
constexpr std::uint32_t kSpeedFormat = 318;
constexpr std::uint32_t kTrianglesFormat = 319;
constexpr std::uint32_t kDebugKeyText = 320;
constexpr std::size_t kDebugLineBytes = 128;

// Each notice is held 175 ms per byte of its text but never less than 3 s: 10 characters give 1750
// ms, raised to 3000, while 40 characters give 7000 ms.
std::uint64_t HoldMs(const std::string& text) {
    return std::max<std::uint64_t>(kHoldPerCharacterMs * text.size(), kMinimumHoldMs);
}

}  // namespace

// The snapshot carries the session's recent notices every frame, so last_notice_ keeps the highest
// number taken, and each notice is queued once. The queue's front is the notice on show, and
// ticker_shown_ms_ is how long it has been shown.
void Hud::DrawNoticeTicker(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs) {
    for (const HudNotice& notice : s.notices) {
        // A number at or below the mark is already taken. An empty text still advances the mark
        // but is not queued.
        if (notice.number <= last_notice_) continue;
        last_notice_ = notice.number;
        if (notice.text.empty()) continue;
        ticker_queue_.push_back(notice.text);
        // A flood of notices drops the oldest waiting one; the one on show stays.
        if (ticker_queue_.size() > kMaxTickerNotices) ticker_queue_.erase(ticker_queue_.begin() + 1);
    }
    // The first call, or a clock that has not moved forward, gives 0 rather than an underflowed
    // difference. The clock is stored before the early return, so time spent disabled or empty
    // never counts toward a hold.
    const std::uint64_t elapsed = ticker_last_ms_ != 0 && ticker_last_ms_ < timeMs ? timeMs - ticker_last_ms_ : 0;
    ticker_last_ms_ = timeMs;
    if (!s.tickerEnabled || ticker_queue_.empty()) return;
    ticker_shown_ms_ += elapsed;
    // Every notice whose hold has passed is retired, and the time left over goes to the next one.
    // With 3500 ms shown against a 3000 ms hold, the front is dropped and the next starts at 500
    // ms.
    while (HoldMs(ticker_queue_.front()) <= ticker_shown_ms_) {
        ticker_shown_ms_ -= HoldMs(ticker_queue_.front());
        ticker_queue_.pop_front();
        if (ticker_queue_.empty()) {
            // An emptied queue restarts the count, so the next notice starts from zero.
            ticker_shown_ms_ = 0;
            return;
        }
    }
    const std::vector<std::string> lines = WrapText(ticker_queue_.front(), kTickerColumns, 0);
    // o is -45 when cargoKind is negative, which moves the box and text up 45 lines; otherwise
    // they stay at 80.
    const std::int32_t o = s.cargoKind < 0 ? -45 : 0;  // below the cargo panel while carrying
    // The box spans x 96 to 543 and grows by 10 lines for each wrapped line. With two lines and o
    // at 0 it covers y 80 to 109.
    canvas.FillRectWithMask({96, 80 + o, 543, 89 + o + 10 * static_cast<std::int32_t>(lines.size())}, 0, 128);
    std::int32_t y = 85 + o;
    for (const std::string& line : lines) {
        canvas.DrawText(resources, kSmallFont, 108, y, line, 1);
        y += 10;
    }
}

void Hud::DrawDebugText(Canvas& canvas, UiResources& resources, float speed, const SceneDrawStats& stats,
                        std::uint64_t timeMs) {
    if (!debug_text_) return;
    const std::uint8_t color = RampColor(6, 1.0);
    const auto line = [&](std::int32_t y, const std::string& text) {
        canvas.DrawText(resources, kSmallFont, 30, y, text, color);
    };
    line(30, ProtectedTextString(kDebugTitleText));
    // The angle advances by 2π every 60000 ms, so the value swings from -1 to 1 and back once a
    // minute while the clock runs.
    line(42, FormatProtectedText<kDebugLineBytes>(kClockWaveFormat,
                                                  std::sin(static_cast<double>(timeMs) * 6.283185308286 / 60000.0)));
    line(54, FormatProtectedText<kDebugLineBytes>(kFrameRateFormat, frame_rate_, jitter_));
    line(66, FormatProtectedText<kDebugLineBytes>(kTrafficFormat, kbits_per_second_));
    line(78, FormatProtectedText<kDebugLineBytes>(kSpeedFormat, static_cast<double>(speed)));
    line(90, FormatProtectedText<kDebugLineBytes>(kTrianglesFormat, static_cast<unsigned>(stats.triangles), 0));
    line(102, "-------------");
    line(114, ProtectedTextString(kDebugKeyText));
}

// The panel always sees the event first. Typing is read before the panel handles it, so an "="
// typed into an open chat line goes to the panel and never toggles the debug text.
std::int32_t Hud::HandleInput(const UiInput& event, std::uint64_t timeMs) {
    const bool typing = panel_.Typing();
    const std::int32_t result = panel_.HandleInput(event, timeMs);
    if (typing || result != 0) return result;
    if (event.kind == kUiKey && event.key == kUiKeyEquals) {
        // Releases and repeats of "=" still return 1, so they are consumed without toggling.
        if (event.down && !event.repeat) debug_text_ = !debug_text_;
        return 1;
    }
    return 0;
}

void Hud::UpdateStats(std::uint64_t timeMs, std::uint64_t receivedBytes) {
    // A clock that goes back starts everything afresh.
    if (stats_started_ && timeMs < last_stats_ms_) {
        frame_samples_.clear();
        traffic_samples_.clear();
        frame_rate_ = 0.0;
        jitter_ = 0.0;
        kbits_per_second_ = 0.0;
    }
    // A counter that falls belongs to a new connection.
    if (!traffic_samples_.empty() && receivedBytes < traffic_samples_.back().bytes) traffic_samples_.clear();
    // Two calls at the same time share one sample, so the rate is never taken over a zero span.
    if (!traffic_samples_.empty() && traffic_samples_.back().time == timeMs) {
        traffic_samples_.back().bytes = receivedBytes;
    } else {
        traffic_samples_.push_back({timeMs, receivedBytes});
    }
    // The front is dropped only while the second sample is at least 5 s old. Samples at 0, 2000,
    // 4000 and 6000 keep 0 at time 6000, because 6000 - 2000 < 5000. At 7000 the 0 sample goes and
    // 2000 becomes the oldest.
    while (traffic_samples_.size() > 1 && timeMs - traffic_samples_[1].time >= kTrafficWindowMs) {
        traffic_samples_.pop_front();
    }
    const TrafficSample& oldest = traffic_samples_.front();
    // Bytes × 8 over seconds, divided by 1024. For example, 64000 bytes over 5000 ms give 100
    // kbit/s. A lone sample gives 0.
    kbits_per_second_ = oldest.time == timeMs ? 0.0
                                              : static_cast<double>(receivedBytes - oldest.bytes) * 8000.0 /
                                                    (static_cast<double>(timeMs - oldest.time) * 1024.0);

    // last_stats_ms_ is stored on every call, so the first measured gap after switching the debug
    // text on is still a single frame.
    if (debug_text_ && stats_started_ && last_stats_ms_ < timeMs) {
        std::erase_if(frame_samples_, [timeMs](const FrameSample& f) { return timeMs - f.time > kFrameWindowMs; });
        // This frame's own rate: a 16 ms gap gives 62.5.
        const double rate = 1000.0 / static_cast<double>(timeMs - last_stats_ms_);
        double sum = rate;
        for (const FrameSample& f : frame_samples_) sum += f.rate;
        frame_rate_ = sum / static_cast<double>(frame_samples_.size() + 1);
        // The frame's jitter is its distance from the new mean, and jitter_ averages these over
        // the last second.
        frame_samples_.push_back({timeMs, rate, std::abs(rate - frame_rate_)});
        double jitterSum = 0.0;
        for (const FrameSample& f : frame_samples_) jitterSum += f.jitter;
        jitter_ = jitterSum / static_cast<double>(frame_samples_.size());
    }
    last_stats_ms_ = timeMs;
    stats_started_ = true;
}

}  // namespace quarrix::client::ui
