#pragma once
// A bug report leaves the client as one JSON document in one HTTPS POST to
// "/api/v1/bug-reports" on the web services' host: the player's category and
// description, the game context, the screenshot as base64 PNG, an excerpt of
// the client log with secrets filtered out, and a small "replay" block. The
// service answers with the report's id. UploadBugReport blocks: the game loop
// runs it as a task on a worker thread with its own copies of the token and
// the report.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "net/web_transport.h"

namespace quarrix::client {

namespace ui {

struct BugReport {
    std::string category;
    std::string description;
    std::string server;  // connect host ":" port
    std::string map;     // or "unknown"
    std::string clientVersion;
    std::filesystem::path screenshotPath;
    std::filesystem::path logPath;  // "client.log" in the player folder
    std::uint64_t sessionElapsedMs = 0;
    std::uint64_t replayTimeMs = 0;  // sent only with hasReplayTime
    std::uint32_t playerId = 0;
    bool hasReplayTime = false;
};

}  // namespace ui

inline constexpr std::size_t kMaxBugReportAnswerBytes = 65536;
inline constexpr std::size_t kMaxBugReportBodyBytes = 2000000;
inline constexpr std::uintmax_t kMinScreenshotBytes = 45;
inline constexpr std::uintmax_t kMaxScreenshotBytes = 1200000;
inline constexpr std::size_t kMaxLogExcerptBytes = 4000;
inline constexpr std::string_view kBugReportPath = "/api/v1/bug-reports";

// Sends the report and returns its 24-character id, or throws
// std::runtime_error with the player's text. The token must be 1 to 8192
// bytes of 0x21..0x7E: it goes into a header line. Every copy of it made here
// is wiped after the request.
std::string UploadBugReport(web::WebTransport& transport, const web::WebEndpoint& endpoint, std::string_view token,
                            const ui::BugReport& report);
// The same over the system's transport.
std::string UploadBugReport(const web::WebEndpoint& endpoint, std::string_view token, const ui::BugReport& report);

// The request body: one line of compact JSON, its "replay" object last.
std::string BuildBugReportJson(const ui::BugReport& report, std::string_view screenshotBase64,
                               std::string_view logExcerpt, std::string_view capturedAt);

// RFC 4648 base64 with "=" padding and no line breaks.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);

// A JSON string literal of the bug report service: '"' and '\' escaped, line
// feed, carriage return and tab as \n, \r and \t, other bytes below 0x20 as
// \u00xx, everything else unchanged. (The squad services' QuoteJson writes
// \u00xx for all of them.)
std::string QuoteJson(std::string_view text);

// The last whole lines of the log, at most 4000 bytes, read from its last 6000
// bytes; lines holding "token", "password", "secret" or "ticket" (any case)
// are left out and control bytes but the tab become spaces. A missing log
// gives empty text.
std::string ReadLogExcerpt(const std::filesystem::path& logPath);
// The filter of ReadLogExcerpt over the bytes it read; cutFromLongerLog drops
// the first (possibly split) line when the tail holds a line feed.
std::string FilterLogExcerpt(std::string_view tail, bool cutFromLongerLog);

}  // namespace quarrix::client
