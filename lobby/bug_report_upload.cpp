/*
 * Assembles and sends a bug report. UploadBugReport checks the token, reads and checks the
 * screenshot file and stamps the time. It then builds one JSON body from the report, the base64
 * screenshot and a filtered log tail, all before any network call. The request goes through a
 * WebTransport. Transport failures and unwanted status codes become std::runtime_error with
 * player-facing text, and a 201 answer must carry a 24-character id. The token is written only
 * into the request headers, which are registered for wiping first.
 */
#include "lobby/bug_report_upload.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/json_string.h"
#include "base/secure_wipe.h"
#include "base/utc_timestamp.h"
#include "lobby/json.h"

namespace quarrix::client {
namespace {

constexpr std::size_t kMaxTokenBytes = 8192;
constexpr std::size_t kLogTailBytes = 6000;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::string_view, 4> kSecretWords{"token", "password", "secret", "ticket"};

[[noreturn]] void Fail(const char* message) {
    throw std::runtime_error(message);
}

// Maps the failed transport step to the player's text; the return after the switch covers any step
// value outside the listed ones.
std::string FailureText(web::WebStep step) {
    switch (step) {
        case web::WebStep::kOpenSession:
            return "Could not start bug report connection.";
        case web::WebStep::kConnect:
            return "Could not connect to bug report service.";
        case web::WebStep::kOpenRequest:
            return "Could not send bug report.";
        case web::WebStep::kSend:
        case web::WebStep::kReceive:
            return "Bug report connection failed. Try again.";
        case web::WebStep::kStatus:
            return "Bug report response is unavailable.";
        case web::WebStep::kRead:
            return "Bug report response was interrupted.";
        case web::WebStep::kBodyTooLarge:
            return "Bug report response is too large.";
    }
    return "Bug report connection failed. Try again.";
}

// Opened at the end so tellg gives the size. Sizes outside 45..1200000 bytes fail before any
// buffer is made, and the first 8 bytes must match the PNG signature.
std::vector<std::uint8_t> ReadScreenshot(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) Fail("Screenshot could not be attached. Capture it again.");
    const std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(kMinScreenshotBytes) ||
        size > static_cast<std::streamoff>(kMaxScreenshotBytes)) {
        Fail("Screenshot could not be attached. Capture it again.");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in || bytes.size() < kPngSignature.size() ||
        !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        Fail("Screenshot is not a valid PNG.");
    }
    return bytes;
}

}  // namespace

// The output length is fixed first and pre-filled with '=', so padding needs no extra step. Each
// group packs 3 bytes into 24 bits and writes four 6-bit indexes. For example, 4 input bytes give
// (4 + 2) / 3 * 4 = 8 characters: one full group, two encoded characters for the last byte, then
// "==".
std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    char* out = text.data();
    const std::uint8_t* in = bytes.data();
    const std::size_t whole = bytes.size() / 3;
    for (std::size_t group = 0; group < whole; ++group, in += 3, out += 4) {
        const std::uint32_t bits = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        out[0] = kAlphabet[bits >> 18];
        out[1] = kAlphabet[bits >> 12 & 0x3F];
        out[2] = kAlphabet[bits >> 6 & 0x3F];
        out[3] = kAlphabet[bits & 0x3F];
    }
    const std::size_t rest = bytes.size() - whole * 3;
    if (rest > 0) {  // one or two bytes left: the padding stays
        // A missing byte counts as zero; with one byte left, only two characters are written.
        const std::uint32_t bits = std::uint32_t{in[0]} << 16 | (rest == 2 ? std::uint32_t{in[1]} << 8 : 0);
        out[0] = kAlphabet[bits >> 18];
        out[1] = kAlphabet[bits >> 12 & 0x3F];
        if (rest == 2) out[2] = kAlphabet[bits >> 6 & 0x3F];
    }
    return text;
}

std::string QuoteJson(std::string_view text) {
    return JsonQuote(text);
}

// Reads at most the last 6000 bytes. A 10000-byte log is read from offset 4000 and flagged as cut,
// so its partial first line is dropped.
std::string ReadLogExcerpt(const std::filesystem::path& logPath) {
    std::ifstream in(logPath, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size < 0) return {};
    const std::streamoff start =
        size > static_cast<std::streamoff>(kLogTailBytes) ? size - static_cast<std::streamoff>(kLogTailBytes) : 0;
    in.seekg(start);
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // gcount trims the buffer when fewer bytes arrived than the size promised.
    tail.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return FilterLogExcerpt(tail, start > 0);
}

std::string FilterLogExcerpt(std::string_view tail, bool cutFromLongerLog) {
    if (cutFromLongerLog) {
        // The cut may have split the first line.
        const std::size_t firstFeed = tail.find('\n');
        if (firstFeed != std::string_view::npos) tail.remove_prefix(firstFeed + 1);
    }
    std::string excerpt;
    // Lines are split at each line feed. A last line without one still counts, and a trailing feed
    // adds no empty line.
    std::size_t from = 0;
    while (from < tail.size()) {
        const std::size_t feed = tail.find('\n', from);
        std::string line(tail.substr(from, feed == std::string_view::npos ? std::string_view::npos : feed - from));
        from = feed == std::string_view::npos ? tail.size() : feed + 1;
        std::string lower = line;
        // Lower-cases ASCII letters only, so the secret-word match ignores case; any matching line
        // is skipped whole.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (std::any_of(kSecretWords.begin(), kSecretWords.end(),
                        [&](std::string_view word) { return lower.find(word) != std::string::npos; })) {
            continue;
        }
        std::replace_if(
            line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }, ' ');
        // Stops at the first line that does not fit, so lines after it are dropped too. With
        // 99-byte lines, 40 of them take 40 * 100 = 4000 bytes and the 41st ends the loop.
        if (excerpt.size() + line.size() + 1 > kMaxLogExcerptBytes) break;
        excerpt += line;
        excerpt += '\n';
    }
    return excerpt;
}

std::string BuildBugReportJson(const ui::BugReport& report, std::string_view screenshotBase64,
                               std::string_view logExcerpt, std::string_view capturedAt) {
    std::string body;
    // The extra 512 bytes are room for the keys and the short fields.
    body.reserve(screenshotBase64.size() + logExcerpt.size() + report.description.size() + 512);
    body += "{\"category\":" + QuoteJson(report.category);
    body += ",\"description\":" + QuoteJson(report.description);
    body += ",\"server\":" + QuoteJson(report.server);
    body += ",\"map\":" + QuoteJson(report.map);
    body += ",\"clientVersion\":" + QuoteJson(report.clientVersion);
    body += ",\"screenshotPng\":" + QuoteJson(screenshotBase64);
    body += ",\"logExcerpt\":" + QuoteJson(logExcerpt);
    // The replay object holds capturedAt, playerId and sessionElapsedMs, plus replayTimeMs when
    // hasReplayTime is set; the final "}}" closes it and then the outer object.
    body += ",\"replay\":{\"capturedAt\":" + QuoteJson(capturedAt);
    body += ",\"playerId\":" + std::to_string(report.playerId);
    body += ",\"sessionElapsedMs\":" + std::to_string(report.sessionElapsedMs);
    if (report.hasReplayTime) body += ",\"replayTimeMs\":" + std::to_string(report.replayTimeMs);
    body += "}}";
    return body;
}

std::string UploadBugReport(web::WebTransport& transport, const web::WebEndpoint& endpoint, std::string_view token,
                            const ui::BugReport& report) {
    // The token goes into a header line: printable ASCII without space only,
    // so it can neither end the line nor add another header.
    if (token.empty() || token.size() > kMaxTokenBytes ||
        !std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; })) {
        Fail("Bug reports need a launcher sign-in. Relaunch from Quarrix3.");
    }
    // The screenshot, timestamp and body size are all checked before any connection is made.
    const std::vector<std::uint8_t> screenshot = ReadScreenshot(report.screenshotPath);
    const std::string capturedAt = UtcTimestamp("%Y-%m-%dT%H:%M:%SZ");
    if (capturedAt.empty()) Fail("Could not timestamp report");
    const std::string body =
        BuildBugReportJson(report, EncodeBase64(screenshot), ReadLogExcerpt(report.logPath), capturedAt);
    if (body.size() > kMaxBugReportBodyBytes) Fail("Bug report is too large. Capture it again.");

    web::WebRequest request;
    request.user_agent = "QuarrixBugReport/1";
    request.method = "POST";
    request.path = std::string(kBugReportPath);
    request.body = body;
    request.max_body_bytes = kMaxBugReportAnswerBytes;
    request.timeouts = {5000, 10000, 20000, 30000};
    // The header buffer is reserved before it is registered and written. The two fixed header
    // parts take 56 bytes, within the 64 reserved, so the appends never move the token to a new
    // allocation the wipe would not cover.
    WipeOnExit wipe;
    request.headers.reserve(64 + token.size());
    wipe.Add(request.headers);
    request.headers.append("Authorization: Bearer ").append(token).append("\r\nContent-Type: application/json\r\n");

    web::WebResponse response;
    try {
        response = transport.Send(endpoint, request);
    } catch (const web::WebError& error) {
        throw std::runtime_error(FailureText(error.Step()));
    }
    // Wiped as soon as the send returns; if the send throws, the buffer stays registered with
    // wipe.
    SecureWipe(request.headers);

    // Only 201 counts as accepted; any other success code still fails.
    if (response.status == 401 || response.status == 403) Fail("Bug report sign-in expired. Relaunch from Quarrix3.");
    if (response.status == 429) Fail("Too many bug reports. Please try again later.");
    if (response.status != 201) Fail("Bug report was not accepted. Please try again.");
    const clan::Json answer = clan::Json::Parse(response.body);
    std::string id = answer.StringMember("id");
    // An id of any other length fails, even when the answer parsed.
    if (id.size() != 24) Fail("Bug report confirmation was invalid.");
    return id;
}

std::string UploadBugReport(const web::WebEndpoint& endpoint, std::string_view token, const ui::BugReport& report) {
    // Each report gets a fresh transport, released when the call returns.
    const std::unique_ptr<web::WebTransport> transport = web::CreateWebTransport();
    return UploadBugReport(*transport, endpoint, token, report);
}

}  // namespace quarrix::client
