// The service client over WinHTTP against the local servers of
// tests/support/https_test_server.py (routes in service_replies.json).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lobby/json.h"
#include "lobby/service_client.h"
#include "support/local_web_server.h"

namespace quarrix::client::clan {
namespace {

using quarrix::test::LocalWebEndpoint;
using quarrix::test::LocalWebServer;

// Made only of letters, digits, dot, dash and underscore, characters the client lets into a
// header.
const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.test-token_0123456789";
// Twenty-four hex digits, used as the squad id in clan paths.
const std::string kSquad = "0123456789abcdef01234567";

// Points the client at one of the local servers: kHttps by default, kHttp for a plain connection,
// kUntrustedHttps for a certificate the system does not trust.
ServiceSettings Settings(LocalWebServer server = LocalWebServer::kHttps) {
    ServiceSettings settings;
    settings.endpoint = LocalWebEndpoint(server);
    return settings;
}

// The message SendServiceRequest fails with, or "" when it succeeds.
std::string Failure(const ServiceSettings& settings, std::string_view method, std::string_view path,
                    std::string_view token = kToken) {
    // Calls the overload without a transport, so the request goes through WinHTTP to the local
    // server.
    try {
        SendServiceRequest(settings, token, method, path, "");
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// The requests the server recorded for a method and path.
std::vector<Json> Recorded(std::string_view method, std::string_view path) {
    // Parses the server's whole record of requests, a JSON array, on every call; method and path
    // must match exactly.
    std::vector<Json> found;
    for (const Json& request : Json::Parse(quarrix::test::LocalWebRequests()).items) {
        if (request.StringMember("method") == method && request.StringMember("path") == path) {
            found.push_back(request);
        }
    }
    return found;
}

TEST(ServiceClientWinHttp, SendsTheRequestAndReadsTheReply) {
    // The local route answers with a squad of one member, so the checks read a nested array, a
    // number and a boolean out of the parsed reply.
    const Json reply = SendServiceRequest(Settings(), kToken, "POST", "/api/v1/clans", R"({"name":"Alpha"})");
    EXPECT_EQ(reply.StringMember("name"), "Alpha");
    ASSERT_EQ(reply.Member("members").items.size(), 1u);
    EXPECT_EQ(reply.Member("members").items[0].Member("rank").number, 150.0);
    EXPECT_TRUE(reply.Member("members").items[0].Member("active").IsTrue());

    // Read before the plain-HTTP request below, so exactly one POST to this path is on record.
    const std::vector<Json> sent = Recorded("POST", "/api/v1/clans");
    ASSERT_EQ(sent.size(), 1u);
    const Json& headers = sent[0].Member("headers");
    EXPECT_EQ(headers.StringMember("Authorization"), "Bearer " + kToken);
    EXPECT_EQ(headers.StringMember("Content-Type"), "application/json");
    EXPECT_EQ(headers.StringMember("User-Agent"), "QuarrixClan/1");
    EXPECT_EQ(sent[0].StringMember("body"), R"({"name":"Alpha"})");

    // The TLS switch: the same request over plain HTTP.
    EXPECT_EQ(
        SendServiceRequest(Settings(LocalWebServer::kHttp), kToken, "POST", "/api/v1/clans", "{}").StringMember("name"),
        "Alpha");
}

TEST(ServiceClientWinHttp, StatusesBodiesAndLimits) {
    struct Case {
        const char* method;
        std::string path;
        std::string message;  // "" for success
    };
    // Each path is a local route with a fixed status and body; the expected messages match those
    // of the scripted-transport tests, here over a real connection.
    const Case cases[] = {
        {"GET", "/api/v1/clans/none", ""},  // 204: null
        {"GET", "/api/v1/clans/me", "Clan sign-in expired. Relaunch from Quarrix3."},
        {"GET", "/api/v1/ranked/me", "Ranked sign-in expired. Relaunch from Quarrix3."},
        {"DELETE", "/api/v1/clans/" + kSquad, "You do not have permission for that clan action."},
        {"POST", "/api/v1/clans/" + kSquad + "/invites", "Account username not found. Check the spelling."},
        {"PATCH", "/api/v1/clans/" + kSquad, "squad is full"},
        {"GET", "/api/v1/clans/broken", "Invalid clan service response"},
        {"GET", "/api/v1/clans/moved", "Clan request was rejected"},  // 302, not followed
        {"GET", "/api/v1/clans/exact", ""},
        {"GET", "/api/v1/clans/oversize", "Clan service response is too large"},
        // Whole JSON, but the connection closed before the announced length.
        {"GET", "/api/v1/clans/cut", "Clan service response was interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Failure(Settings(), c.method, c.path), c.message);
    }
    // The 204 route again, this time to see the value: a JSON null.
    EXPECT_EQ(SendServiceRequest(Settings(), kToken, "GET", "/api/v1/clans/none", "").kind, Json::kNull);
    // The exact route returns a JSON string of 1048574 characters, which with its two quotes fills
    // the 1048576-byte cap.
    EXPECT_EQ(SendServiceRequest(Settings(), kToken, "GET", "/api/v1/clans/exact", "").text.size(),
              (std::size_t{1} << 20) - 2);
    // No request to /api/v1/clans/other was recorded: the 302 answered for /moved is reported, not
    // followed.
    EXPECT_TRUE(Recorded("GET", "/api/v1/clans/other").empty());
}

TEST(ServiceClientWinHttp, AReplyLaterThanTheReceiveTimeOutFails) {
    ServiceSettings settings = Settings();
    // One second, so the slow route's late reply trips the receive timeout.
    settings.timeouts.receive_ms = 1000;
    // Windows reports ERROR_WINHTTP_TIMEOUT; Wine passes the socket's WSAETIMEDOUT on.
    EXPECT_THAT(Failure(settings, "GET", "/api/v1/clans/slow"),
                testing::AnyOf("Clan response failed (WinHTTP 12002).", "Clan response failed (WinHTTP 10060)."));
}

TEST(ServiceClientWinHttp, ATokenWithALineBreakIsRefusedBeforeAnyRequest) {
    EXPECT_EQ(Failure(Settings(), "GET", "/api/v1/clans/injected", kToken + "\r\nX-Injected: 1"),
              "Clan sign-in is unavailable. Relaunch from Quarrix3.");
    // The server recorded nothing at that path, so the token was refused before anything was sent.
    EXPECT_TRUE(Recorded("GET", "/api/v1/clans/injected").empty());
}

TEST(ServiceClientWinHttp, ACertificateFromAnUntrustedAuthorityIsRefused) {
    EXPECT_EQ(Failure(Settings(LocalWebServer::kUntrustedHttps), "GET", "/api/v1/clans/untrusted"),
              "Clan connection failed (WinHTTP 12157).");
    // Nothing is recorded because the connection fails while checking the certificate, before an
    // HTTP request reaches the server.
    EXPECT_TRUE(Recorded("GET", "/api/v1/clans/untrusted").empty());
}

}  // namespace
}  // namespace quarrix::client::clan
