/*
 * Drives SendServiceRequest and ServiceErrorText through a ScriptedWebTransport, which plays
 * queued replies or a failure at one chosen step and records every request it is given. Each test
 * checks either what the client put on the wire (token header, user agent, body cap, timeouts) or
 * the exact message of the std::runtime_error it throws for a bad token, status, body or transport
 * step. Replies are used in the order they were queued, so a test that queues several must send
 * the same number of requests in that order.
 */
#include "lobby/service_client.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/scripted_web_transport.h"

namespace quarrix::client::clan {
namespace {

using quarrix::test::ScriptedWebTransport;
using web::WebStep;

const std::string kSignIn = "Clan sign-in is unavailable. Relaunch from Quarrix3.";

// Returns the thrown message, or "" when the call succeeds, so success and every failure compare
// as one string; the parsed reply itself is dropped.
std::string Failure(ScriptedWebTransport& web, std::string_view path, std::string_view token = "tok") {
    try {
        SendServiceRequest(web, ServiceSettings{}, token, "GET", path, "");
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ServiceClient, SendsTheTokenBodyAndSettingsAndReturnsTheReply) {
    ScriptedWebTransport web;
    web.Reply(200, R"({"name":"Alpha"})");
    // Queued second and taken by the DELETE below; its empty 204 body comes back as a Json of kind
    // kNull rather than as an error.
    web.Reply(204);
    ServiceSettings settings;
    settings.endpoint = {"127.0.0.1", 8443, true};
    // 8192 bytes is the longest token accepted here; the next test shows 8193 bytes refused.
    const std::string token(8192, 'k');
    EXPECT_EQ(SendServiceRequest(web, settings, token, "POST", "/api/v1/clans", R"({"a":1})").StringMember("name"),
              "Alpha");
    EXPECT_EQ(SendServiceRequest(web, settings, "t", "DELETE", "/api/v1/clans/x", "").kind, Json::kNull);

    ASSERT_EQ(web.Requests().size(), 2u);
    const auto& sent = web.Requests()[0];
    EXPECT_EQ(sent.endpoint.host, "127.0.0.1");
    EXPECT_EQ(sent.endpoint.port, 8443);
    EXPECT_EQ(sent.user_agent, "QuarrixClan/1");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/v1/clans");
    EXPECT_EQ(sent.body, R"({"a":1})");
    // The token fills a single Authorization line, each header line ends in CRLF, and Content-Type
    // is JSON.
    EXPECT_EQ(sent.headers, "Authorization: Bearer " + token + "\r\nContent-Type: application/json\r\n");
    // Reply bodies are capped at 1 << 20 = 1048576 bytes; TransportFailuresAndTheBodyLimit tries
    // both sides of that cap.
    EXPECT_EQ(sent.max_body_bytes, 1u << 20);
    EXPECT_EQ(sent.timeouts.resolve_ms, 5000);
    EXPECT_EQ(sent.timeouts.connect_ms, 10000);
    EXPECT_EQ(sent.timeouts.send_ms, 15000);
    EXPECT_EQ(sent.timeouts.receive_ms, 15000);
    // An untouched ServiceSettings defaults to port 443 with TLS on.
    EXPECT_EQ(ServiceSettings{}.endpoint.port, 443);
    EXPECT_TRUE(ServiceSettings{}.endpoint.tls);
}

TEST(ServiceClient, RefusesTokensThatCannotGoIntoAHeaderBeforeAnyRequest) {
    ScriptedWebTransport web;
    // An empty token, one byte over 8192, CR or LF anywhere, a space, DEL and non-ASCII UTF-8
    // bytes are each refused with the sign-in message.
    for (const std::string& token :
         {std::string(), std::string(8193, 'k'), std::string("ab\r\nX-Evil: 1"), std::string("ab\ncd"),
          std::string("a b"), std::string("a\x7F"), std::string("caf\xC3\xA9")}) {
        EXPECT_EQ(Failure(web, "/api/v1/clans/me", token), kSignIn);
    }
    // The token check runs before the transport is used, so not one of the seven calls produced a
    // request.
    EXPECT_TRUE(web.Requests().empty());
}

TEST(ServiceClient, StatusAndErrorRules) {
    struct Case {
        const char* name;
        std::uint32_t status;
        std::string body;
        const char* path;
        std::string message;  // "" for success
    };
    // Only 2xx is success: 199 and 302 fail while 299 passes. A 409 code known to ServiceErrorText
    // gets its sentence and an unknown one gets underscores turned to spaces; a missing or
    // non-string error gets the generic rejection. 401 wording depends on whether the path is
    // under clans or ranked, and 403 keeps the code under ranked but gives the permission sentence
    // elsewhere.
    const Case cases[] = {
        {"200 whitespace body", 200, " ", "/api/v1/clans/me", "Invalid clan service response"},
        {"409 known code", 409, R"({"error":"user_not_found"})", "/api/v1/clans/x",
         "Account username not found. Check the spelling."},
        {"409 other code", 409, R"({"error":"squad_is_full"})", "/api/v1/clans/x", "squad is full"},
        {"409 no body", 409, "", "/api/v1/clans/x", "Clan request was rejected"},
        {"409 number error", 409, R"({"error":5})", "/api/v1/clans/x", "Clan request was rejected"},
        {"500 not JSON", 500, "<html>", "/api/v1/clans/x", "Invalid clan service response"},
        {"401 clan", 401, "", "/api/v1/clans/me", "Clan sign-in expired. Relaunch from Quarrix3."},
        {"401 ranked", 401, "", "/api/v1/ranked/me", "Ranked sign-in expired. Relaunch from Quarrix3."},
        {"403 ranked uses the code", 403, R"({"error":"queue_closed"})", "/api/v1/ranked/queue", "queue closed"},
        {"403 ticket", 403, R"({"error":"queue_closed"})", "/api/v1/game-tickets",
         "You do not have permission for that clan action."},
        {"302 not followed", 302, "", "/api/v1/clans/me", "Clan request was rejected"},
        {"199", 199, "", "/api/v1/clans/me", "Clan request was rejected"},
        {"299", 299, "{}", "/api/v1/clans/me", ""},
    };
    // Each case gets a fresh transport holding one reply, so no case can consume another's reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWebTransport web;
        web.Reply(c.status, c.body);
        EXPECT_EQ(Failure(web, c.path), c.message);
    }
}

TEST(ServiceClient, TransportFailuresAndTheBodyLimit) {
    struct Case {
        WebStep step;
        std::uint32_t code;
        const char* message;
    };
    // Only the send and receive steps put the WinHTTP code into the message; the other steps give
    // a fixed sentence even when a code is set, as the read step's 12030 shows.
    const Case cases[] = {
        {WebStep::kOpenSession, 0, "Cannot start clan connection"},
        {WebStep::kConnect, 0, "Cannot connect to clan service"},
        {WebStep::kOpenRequest, 0, "Cannot request clan service"},
        {WebStep::kSend, 12029, "Clan connection failed (WinHTTP 12029)."},
        {WebStep::kReceive, 12002, "Clan response failed (WinHTTP 12002)."},
        {WebStep::kStatus, 0, "Clan service response is unavailable"},
        {WebStep::kRead, 12030, "Clan service response was interrupted"},
    };
    for (const Case& c : cases) {
        ScriptedWebTransport web;
        web.Fail(c.step, c.code);
        EXPECT_EQ(Failure(web, "/api/v1/clans/me"), c.message);
    }
    ScriptedWebTransport web;
    // 1048574 x characters plus two quotes make a JSON string of exactly 1048576 bytes, the cap;
    // the second reply adds one space, giving 1048577 bytes.
    const std::string exact = "\"" + std::string((1u << 20) - 2, 'x') + "\"";
    web.Reply(200, exact);
    web.Reply(200, exact + " ");
    // The two calls take the queued replies in order: the body at the cap parses, the one a byte
    // larger is refused as too large.
    EXPECT_EQ(Failure(web, "/api/v1/clans/me"), "");
    EXPECT_EQ(Failure(web, "/api/v1/clans/me"), "Clan service response is too large");
}

TEST(ServiceClient, ErrorTexts) {
    // Known codes map to fixed sentences; an unknown code has its underscores replaced by spaces
    // with letter case kept, and an empty code gives the generic rejection.
    EXPECT_EQ(ServiceErrorText("invite_already_pending"), "Invitation already pending. Ask the player to accept it.");
    EXPECT_EQ(ServiceErrorText("user_already_in_a_clan"), "That player is already in a squad.");
    EXPECT_EQ(ServiceErrorText("application_already_pending"), "You have already applied to this squad.");
    EXPECT_EQ(ServiceErrorText("already_in_a_clan"), "Leave your current squad before applying.");
    EXPECT_EQ(ServiceErrorText("User_Not_Found"), "User Not Found");
    EXPECT_EQ(ServiceErrorText(""), "Clan request was rejected");
}

}  // namespace
}  // namespace quarrix::client::clan
