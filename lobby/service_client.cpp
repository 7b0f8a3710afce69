/*
 * Sends one request to the services and turns every outcome into either parsed JSON or a
 * std::runtime_error carrying the player's text. The token is checked first, then placed in a
 * header buffer that is wiped once the send returns. The reply is parsed before its status is
 * judged; transport failures map to text by the step that failed, and service error codes map
 * through ServiceErrorText.
 */
#include "lobby/service_client.h"

#include <algorithm>
#include <stdexcept>

#include "base/secure_wipe.h"

namespace quarrix::client::clan {
namespace {

constexpr std::string_view kSignInUnavailable = "Clan sign-in is unavailable. Relaunch from Quarrix3.";

// A token goes into a header line: only printable ASCII without space, so it
// cannot end the line or add another header.
bool TokenIsSendable(std::string_view token) {
    // Bytes from 0x80 up are negative as char and so are refused too; an empty or overlong token
    // is refused before any request is built.
    return !token.empty() && token.size() <= kMaxSignInTokenBytes &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string FailureText(const web::WebError& error) {
    switch (error.Step()) {
        case web::WebStep::kOpenSession:
            return "Cannot start clan connection";
        case web::WebStep::kConnect:
            return "Cannot connect to clan service";
        case web::WebStep::kOpenRequest:
            return "Cannot request clan service";
        case web::WebStep::kSend:
            return "Clan connection failed (WinHTTP " + std::to_string(error.SystemError()) + ").";
        case web::WebStep::kReceive:
            return "Clan response failed (WinHTTP " + std::to_string(error.SystemError()) + ").";
        case web::WebStep::kStatus:
            return "Clan service response is unavailable";
        case web::WebStep::kRead:
            return "Clan service response was interrupted";
        case web::WebStep::kBodyTooLarge:
            return "Clan service response is too large";
    }
    // Reached only for a step value outside the cases above.
    return "Cannot request clan service";
}

}  // namespace

std::string ServiceErrorText(std::string_view code) {
    if (code == "invite_already_pending") return "Invitation already pending. Ask the player to accept it.";
    if (code == "user_already_in_a_clan") return "That player is already in a squad.";
    if (code == "user_not_found") return "Account username not found. Check the spelling.";
    if (code == "application_already_pending") return "You have already applied to this squad.";
    if (code == "already_in_a_clan") return "Leave your current squad before applying.";
    if (code.empty()) return "Clan request was rejected";
    std::string text(code);
    // Unknown codes are shown as words: "queue_closed" becomes "queue closed".
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

Json SendServiceRequest(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                        std::string_view method, std::string_view path, std::string_view body) {
    if (!TokenIsSendable(token)) throw std::runtime_error(std::string(kSignInUnavailable));

    web::WebRequest request;
    request.user_agent = "QuarrixClan/1";
    request.method = std::string(method);
    request.path = std::string(path);
    request.body = body;
    request.max_body_bytes = kMaxServiceReplyBytes;
    request.timeouts = settings.timeouts;
    WipeOnExit wipe;
    // The fixed header text is 56 bytes plus the token, so reserving 64 more than the token means
    // the appends never reallocate and leave no unwiped copy of the token in an old buffer.
    request.headers.reserve(64 + token.size());
    wipe.Add(request.headers);
    request.headers.append("Authorization: Bearer ").append(token).append("\r\nContent-Type: application/json\r\n");

    web::WebResponse response;
    try {
        response = transport.Send(settings.endpoint, request);
    } catch (const web::WebError& error) {
        throw std::runtime_error(FailureText(error));
    }
    // Wiped as soon as the send returns, so the token does not stay in the headers while the reply
    // is parsed.
    SecureWipe(request.headers);

    // The body is parsed before the status is judged: an error reply that is
    // not JSON reports the parse failure.
    Json result;
    if (!response.body.empty()) result = Json::Parse(response.body);
    // Ranked paths get their own expiry text and no 403 text of their own: a ranked 403 falls
    // through to the error code check below.
    const bool ranked = path.starts_with("/api/v1/ranked/");
    if (response.status == 401) {
        throw std::runtime_error(ranked ? "Ranked sign-in expired. Relaunch from Quarrix3."
                                        : "Clan sign-in expired. Relaunch from Quarrix3.");
    }
    if (response.status == 403 && !ranked) {
        throw std::runtime_error("You do not have permission for that clan action.");
    }
    // For example a 409 with {"error":"user_not_found"} throws "Account username not found. Check
    // the spelling."; an empty error code throws the generic rejection.
    if (response.status < 200 || response.status > 299) {
        throw std::runtime_error(ServiceErrorText(result.StringMember("error")));
    }
    return result;
}

Json SendServiceRequest(const ServiceSettings& settings, std::string_view token, std::string_view method,
                        std::string_view path, std::string_view body) {
    const std::unique_ptr<web::WebTransport> transport = web::CreateWebTransport();
    return SendServiceRequest(*transport, settings, token, method, path, body);
}

}  // namespace quarrix::client::clan
