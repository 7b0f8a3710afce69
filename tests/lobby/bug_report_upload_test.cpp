/*
 * Checks the bug report upload piece by piece: base64 and JSON quoting, the exact JSON body from
 * BuildBugReportJson, the filtering and reading of a log excerpt, and then UploadBugReport end to
 * end over ScriptedWebTransport. The transport records every request and answers with whatever
 * Reply or Fail scripted last. That lets a test inspect the request sent and map each status or
 * failed step to its message. The fixture writes a minimal PNG and a log into a temporary folder
 * and points a fresh report at them. Refusals of a bad token or screenshot are checked to add no
 * request.
 */
#include "lobby/bug_report_upload.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scripted_web_transport.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using quarrix::test::ScriptedWebTransport;
using namespace std::string_literals;

const std::string kToken = "eyJhbGciOi.bug-report_token";
// 24 lowercase hex digits; one digit fewer is rejected as an invalid confirmation.
const std::string kId = "0123456789abcdef01234567";
// A screenshot must start with these eight bytes, or it is refused as not a PNG.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n"s;

// Views the string's bytes as unsigned without copying them.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The description mixes quotes, a backslash, a tab and a newline, so the body test exercises every
// short escape.
ui::BugReport Report() {
    ui::BugReport report;
    report.category = "network";
    report.description = "Lag \"spike\"\\\tthen\na drop";
    report.server = "game.example:2627";
    report.map = "melee";
    report.clientVersion = "1.0.235";
    report.sessionElapsedMs = 123456;
    report.playerId = 7;
    return report;
}

TEST(BugReportUpload, Base64AndQuoting) {
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) EXPECT_EQ(EncodeBase64(Bytes(plain)), encoded) << plain;
    // Five bytes make one full group "//79" and a two-byte tail padded to "AD8="; the ""s literal
    // keeps the embedded zero byte.
    EXPECT_EQ(EncodeBase64(Bytes("\xFF\xFE\xFD\x00\x3F"s)), "//79AD8=");

    EXPECT_EQ(QuoteJson("a\"b\\c\td\ne\rf\x01\x1F\x7F\xC3\xA9/"),
              "\"a\\\"b\\\\c\\td\\ne\\rf\\u0001\\u001f\x7F\xC3\xA9/\"");
    EXPECT_EQ(QuoteJson(""), "\"\"");
}

TEST(BugReportUpload, BodyBytes) {
    ui::BugReport report = Report();
    // Fields come in a fixed order with no spaces, the screenshot and excerpt are taken as already
    // encoded, and the replay object carries the given capture time with the player and session
    // time.
    const std::string body = BuildBugReportJson(report, "iVBORw==", "line 1\n", "2024-05-01T12:00:00Z");
    EXPECT_EQ(body,
              R"({"category":"network","description":"Lag \"spike\"\\\tthen\na drop","server":"game.example:2627",)"
              R"("map":"melee","clientVersion":"1.0.235","screenshotPng":"iVBORw==","logExcerpt":"line 1\n",)"
              R"("replay":{"capturedAt":"2024-05-01T12:00:00Z","playerId":7,"sessionElapsedMs":123456}})");
    // replayTimeMs is appended last only when hasReplayTime is set, and a playerId of 0 is still
    // written.
    report.hasReplayTime = true;
    report.replayTimeMs = 98765;
    report.playerId = 0;
    EXPECT_EQ(BuildBugReportJson(report, "", "", "2024-05-01T12:00:00Z")
                  .substr(BuildBugReportJson(report, "", "", "2024-05-01T12:00:00Z").find("\"replay\"")),
              R"("replay":{"capturedAt":"2024-05-01T12:00:00Z","playerId":0,"sessionElapsedMs":123456,)"
              R"("replayTimeMs":98765}})");
}

TEST(BugReportUpload, LogExcerpt) {
    struct Case {
        std::string tail;
        bool cut;
        std::string excerpt;
    };
    const std::string line4000 = std::string(3999, 'x');
    // With cut set, everything up to the first newline is treated as a partial line and dropped,
    // unless there is no newline at all. Each kept line ends in a newline, CR and control bytes
    // other than tab become spaces, and lines containing password, token, ticket or secret in any
    // case are dropped. Lines are added while the total, newlines included, stays within 4000
    // bytes. A first line of 4000 bytes plus its newline already overflows, so nothing is kept.
    const Case cases[] = {
        {"first\nsecond\n", false, "first\nsecond\n"},
        {"half of a line\nwhole\n", true, "whole\n"},
        {"no feed at all", true, "no feed at all\n"},
        {"a\r\nb\r\n", false, "a \nb \n"},
        {"tab\there\x01\n\n", false, "tab\there \n\n"},
        {"ok\nMy Password: x\nnew TOKEN set\nlaunchticket=1\nsecretive\nstill ok", false, "ok\nstill ok\n"},
        {line4000 + "\nnext\n", false, line4000 + "\n"},    // 4000 bytes exactly, then full
        {std::string(4000, 'y') + "\nafter\n", false, ""},  // a first line of 4000 does not fit
    };
    for (const Case& c : cases) EXPECT_EQ(FilterLogExcerpt(c.tail, c.cut), c.excerpt) << c.tail.substr(0, 40);

    quarrix::test::TempDir folder;
    // A missing log yields an empty excerpt rather than an error.
    EXPECT_EQ(ReadLogExcerpt(folder / "missing.log"), "");
    // A log longer than 6000 bytes is read from its last 6000, from the first whole line.
    std::string log;
    for (int i = 0; i < 800; ++i) log += "line " + std::to_string(i) + "\n";  // over 6000 bytes
    quarrix::test::WriteFile(folder / "client.log", log);
    const std::string excerpt = ReadLogExcerpt(folder / "client.log");
    // Rebuilds what the reader should see: the last 6000 bytes minus the partial line they begin
    // with.
    std::string tail = log.substr(log.size() - 6000);
    tail.erase(0, tail.find('\n') + 1);
    ASSERT_LE(excerpt.size(), kMaxLogExcerptBytes);
    EXPECT_EQ(excerpt, tail.substr(0, excerpt.size()));  // whole lines from the first full one
    EXPECT_EQ(excerpt.back(), '\n');
    // The left side reduces to the length through the next newline, so adding the first line not
    // taken would pass the limit.
    EXPECT_GT(excerpt.size() + tail.find('\n', excerpt.size()) - excerpt.size() + 1, kMaxLogExcerptBytes);
    quarrix::test::WriteFile(folder / "short.log", "only\nlines\n");
    EXPECT_EQ(ReadLogExcerpt(folder / "short.log"), "only\nlines\n");
}

class BugReportSendTest : public ::testing::Test {
protected:
    BugReportSendTest() {
        // 8 signature bytes plus 37 give 45; the refusal cases show that 44 is too short.
        quarrix::test::WriteFile(folder_ / "shot.png", kPngSignature + std::string(37, 'p'));  // 45 bytes
        // The second line contains "token" and is filtered out, so the expected excerpt is
        // "started\n".
        quarrix::test::WriteFile(folder_ / "client.log", "started\nsign-in token abc\n");
        report_ = Report();
        report_.screenshotPath = folder_ / "shot.png";
        report_.logPath = folder_ / "client.log";
    }

    // Returns the error text, or "" when the upload succeeds.
    std::string Failure(std::string_view token = kToken) {
        try {
            UploadBugReport(web_, endpoint_, token, report_);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    quarrix::test::TempDir folder_;
    ui::BugReport report_;
    ScriptedWebTransport web_;
    web::WebEndpoint endpoint_{"127.0.0.1", 8443, true};
};

TEST_F(BugReportSendTest, SendsOneRequestAndReadsTheId) {
    // Besides the returned id, the recorded request shows the fixed route, agent, bearer header, a
    // 65,536-byte answer cap and four timeouts.
    web_.Reply(201, R"({"id":")" + kId + R"("})");
    EXPECT_EQ(UploadBugReport(web_, endpoint_, kToken, report_), kId);
    ASSERT_EQ(web_.Requests().size(), 1u);
    const auto& sent = web_.Requests()[0];
    EXPECT_EQ(sent.endpoint.host, "127.0.0.1");
    EXPECT_EQ(sent.user_agent, "QuarrixBugReport/1");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/v1/bug-reports");
    EXPECT_EQ(sent.headers, "Authorization: Bearer " + kToken + "\r\nContent-Type: application/json\r\n");
    EXPECT_EQ(sent.max_body_bytes, 65536u);
    EXPECT_EQ(sent.timeouts.resolve_ms, 5000);
    EXPECT_EQ(sent.timeouts.connect_ms, 10000);
    EXPECT_EQ(sent.timeouts.send_ms, 20000);
    EXPECT_EQ(sent.timeouts.receive_ms, 30000);
    // capturedAt is stamped at send time, so the test reads it back from the body and rebuilds the
    // expected body with it. This also confirms the screenshot's base64 and the filtered log.
    const std::regex stamp(R"re("capturedAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(sent.body, found, stamp));
    const std::string png = kPngSignature + std::string(37, 'p');
    EXPECT_EQ(sent.body, BuildBugReportJson(report_, EncodeBase64(Bytes(png)), "started\n", found[1].str()));
}

TEST_F(BugReportSendTest, AnswersAndRefusals) {
    struct Case {
        std::uint32_t status;
        std::string body;
        const char* message;
    };
    // Only 201 with an object holding a 24-character string id is accepted, and trailing
    // whitespace is allowed. 200, redirects and server errors are not accepted, 401 and 403 mean
    // an expired sign-in, and 429 means too many reports. Trailing text yields a different,
    // generic parse message, and 70,000 bytes exceed the 65,536-byte cap.
    const Case cases[] = {
        {201, R"({"id":")" + kId + R"("}  )", ""},
        {200, R"({"id":")" + kId + R"("})", "Bug report was not accepted. Please try again."},
        {301, "", "Bug report was not accepted. Please try again."},
        {500, "not json", "Bug report was not accepted. Please try again."},
        {401, "", "Bug report sign-in expired. Relaunch from Quarrix3."},
        {403, "anything", "Bug report sign-in expired. Relaunch from Quarrix3."},
        {429, "", "Too many bug reports. Please try again later."},
        {201, R"({"id":12})", "Bug report confirmation was invalid."},
        {201, R"({"id":")" + kId.substr(1) + R"("})", "Bug report confirmation was invalid."},
        {201, R"([")" + kId + R"("])", "Bug report confirmation was invalid."},
        {201, R"({"id":")" + kId + R"("} x)", "Invalid clan service response"},
        {201, std::string(70000, ' '), "Bug report response is too large."},
    };
    for (const Case& c : cases) {
        // Each Reply replaces the scripted answer, so every case stands alone.
        web_.Reply(c.status, c.body);
        EXPECT_EQ(Failure(), c.message) << c.status << " " << c.body.substr(0, 30);
    }
    struct Step {
        web::WebStep step;
        const char* message;
    };
    for (const Step& s : {Step{web::WebStep::kOpenSession, "Could not start bug report connection."},
                          Step{web::WebStep::kConnect, "Could not connect to bug report service."},
                          Step{web::WebStep::kOpenRequest, "Could not send bug report."},
                          Step{web::WebStep::kSend, "Bug report connection failed. Try again."},
                          Step{web::WebStep::kReceive, "Bug report connection failed. Try again."},
                          Step{web::WebStep::kStatus, "Bug report response is unavailable."},
                          Step{web::WebStep::kRead, "Bug report response was interrupted."}}) {
        // The same error code goes with every step, so the message depends only on which step
        // failed; send and receive share one message.
        web_.Fail(s.step, 12002);
        EXPECT_EQ(Failure(), s.message);
    }
}

TEST_F(BugReportSendTest, RefusedBeforeAnyRequest) {
    const std::string signIn = "Bug reports need a launcher sign-in. Relaunch from Quarrix3.";
    // Each of these tokens is refused with the sign-in message: empty, over 8192 bytes, or
    // containing CR, LF, a space or non-ASCII bytes.
    for (const std::string& token : {std::string(), std::string(8193, 't'), std::string("abc\r\nX-Evil: 1"),
                                     std::string("ab\ncd"), std::string("a b"), std::string("caf\xC3\xA9")}) {
        EXPECT_EQ(Failure(token), signIn) << token.size();
    }
    // 8192 bytes passes the check; with no reply scripted, the transport then fails at connect.
    EXPECT_EQ(Failure(std::string(8192, 't')), "Could not connect to bug report service.");  // sent: nothing scripted
    // Kept so the last check can prove that the screenshot refusals added no request.
    const std::size_t sent = web_.Requests().size();

    struct Shot {
        std::string bytes;  // empty: no file
        const char* message;
    };
    // A missing file, 44 bytes, a GIF signature, and 8 + max - 7 bytes (one over
    // kMaxScreenshotBytes) are all refused; only the wrong signature has its own message.
    const Shot shots[] = {
        {"", "Screenshot could not be attached. Capture it again."},
        {kPngSignature + std::string(36, 'p'), "Screenshot could not be attached. Capture it again."},  // 44 bytes
        {"GIF89a" + std::string(60, 'g'), "Screenshot is not a valid PNG."},
        {kPngSignature + std::string(kMaxScreenshotBytes - 7, 'p'),
         "Screenshot could not be attached. Capture it again."},
    };
    for (const Shot& shot : shots) {
        // Removing the file first makes the empty row leave no file at all.
        std::filesystem::remove(folder_ / "shot.png");
        if (!shot.bytes.empty()) quarrix::test::WriteFile(folder_ / "shot.png", shot.bytes);
        EXPECT_EQ(Failure(), shot.message) << shot.bytes.size();
    }
    EXPECT_EQ(web_.Requests().size(), sent);
}

}  // namespace
}  // namespace quarrix::client
