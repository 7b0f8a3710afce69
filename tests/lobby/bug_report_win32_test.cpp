// The bug report upload over WinHTTP and real HTTPS against the local server
// (tests/support/https_test_server.py), whose route for "/api/v1/bug-reports"
// answers 201 with an id, 200, 301, 401, 403, 429, 70,000 bytes and 201 with
// a numeric id, in that order.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "lobby/bug_report_upload.h"
#include "lobby/json.h"
#include "support/local_web_server.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

using namespace std::string_literals;

// Holds only header-safe characters, so the upload goes ahead with it.
const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.bug-token_0123456789";

// LocalWebRequests gives the server's record of requests as a JSON array; only those to
// kBugReportPath are kept, so the counts reflect bug report uploads alone.
std::vector<clan::Json> RecordedReports() {
    std::vector<clan::Json> found;
    for (const clan::Json& request : clan::Json::Parse(quarrix::test::LocalWebRequests()).items) {
        if (request.StringMember("path") == kBugReportPath) found.push_back(request);
    }
    return found;
}

TEST(BugReportWinHttp, UploadsAndReadsEveryAnswer) {
    quarrix::test::TempDir folder;
    // 8 signature bytes plus 120, well above the 44 bytes refused below.
    const std::string png = "\x89PNG\r\n\x1a\n"s + std::string(120, 'p');
    quarrix::test::WriteFile(folder / "shot.png", png);
    // The filter turns "\r\n" into " \n" and drops the line with "ticket", giving the excerpt
    // expected at the end.
    quarrix::test::WriteFile(folder / "client.log", "connected\r\nticket handed over\nloaded melee\n");
    ui::BugReport report;
    report.category = "graphics";
    report.description = "The sky \"flickers\" at dusk";
    report.server = "game.example:2627";
    report.map = "melee";
    report.clientVersion = "1.0.235";
    report.screenshotPath = folder / "shot.png";
    report.logPath = folder / "client.log";
    report.sessionElapsedMs = 61000;
    report.playerId = 3;
    report.hasReplayTime = true;
    report.replayTimeMs = 4200;
    const web::WebEndpoint endpoint = quarrix::test::LocalWebEndpoint(quarrix::test::LocalWebServer::kHttps);

    // Refused before any request: a token with a line break, a short or
    // non-PNG screenshot.
    const auto failure = [&](std::string_view token = kToken) {
        try {
            // Calls the overload without a transport, so the request goes over WinHTTP to the
            // local server.
            UploadBugReport(endpoint, token, report);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(failure("abc\r\nX-Evil: 1"), "Bug reports need a launcher sign-in. Relaunch from Quarrix3.");
    quarrix::test::WriteFile(folder / "short.png", png.substr(0, 44));
    report.screenshotPath = folder / "short.png";
    EXPECT_EQ(failure(), "Screenshot could not be attached. Capture it again.");
    quarrix::test::WriteFile(folder / "gif.png", "GIF89a" + std::string(60, 'g'));
    report.screenshotPath = folder / "gif.png";
    EXPECT_EQ(failure(), "Screenshot is not a valid PNG.");
    // None of the three refusals reached the server, so its first scripted answer is still unused.
    EXPECT_TRUE(RecordedReports().empty());
    report.screenshotPath = folder / "shot.png";

    // The server's first answer, 201, supplies this id.
    EXPECT_EQ(UploadBugReport(endpoint, kToken, report), "5f0a1b2c3d4e5f60718293a4");
    // The remaining answers arrive in the server's order: 200, 301, 401, 403, 429, the oversized
    // body and the numeric id.
    for (const char* message :
         {"Bug report was not accepted. Please try again.", "Bug report was not accepted. Please try again.",
          "Bug report sign-in expired. Relaunch from Quarrix3.", "Bug report sign-in expired. Relaunch from Quarrix3.",
          "Too many bug reports. Please try again later.", "Bug report response is too large.",
          "Bug report confirmation was invalid."}) {
        EXPECT_EQ(failure(), message);
    }

    const std::vector<clan::Json> sent = RecordedReports();
    // One success plus seven failures reached the server; the refusals added nothing.
    ASSERT_EQ(sent.size(), 8u);
    const clan::Json& first = sent[0];
    EXPECT_EQ(first.StringMember("method"), "POST");
    EXPECT_EQ(first.Member("headers").StringMember("Authorization"), "Bearer " + kToken);
    EXPECT_EQ(first.Member("headers").StringMember("Content-Type"), "application/json");
    EXPECT_EQ(first.Member("headers").StringMember("User-Agent"), "QuarrixBugReport/1");
    const std::string body = first.StringMember("body");
    // capturedAt is stamped at send time, so it is read back and reused to rebuild the expected
    // body.
    const std::regex stamp(R"re("capturedAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(body, found, stamp));
    const std::string base64 = EncodeBase64({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    EXPECT_EQ(body, BuildBugReportJson(report, base64, "connected \nloaded melee\n", found[1].str()));
    // With hasReplayTime set, replayTimeMs comes last inside the replay object.
    EXPECT_TRUE(body.ends_with(R"(,"replayTimeMs":4200}})"));
}

}  // namespace
}  // namespace quarrix::client
