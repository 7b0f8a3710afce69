#pragma once
// One request to the squad, ranked and game-ticket services: the launcher
// sign-in token as a bearer token, a JSON body, the whole reply parsed, and
// every failure (the service's own error codes included) turned into a
// std::runtime_error whose message is the text the player sees. Blocking:
// run it on a worker thread, never on the game thread.

#include <string>
#include <string_view>

#include "lobby/json.h"
#include "net/web_transport.h"

namespace quarrix::client::clan {

// The largest reply body read: 1 MiB, exactly that accepted.
inline constexpr std::size_t kMaxServiceReplyBytes = 1u << 20;
// The longest sign-in token sent.
inline constexpr std::size_t kMaxSignInTokenBytes = 8192;

// Where the services are and how long a request may wait at each step.
struct ServiceSettings {
    web::WebEndpoint endpoint{std::string(web::kDefaultWebHost), 443, true};
    web::WebTimeouts timeouts;
};

// token: the launcher sign-in token (printable ASCII, no space); method: "GET",
// "POST", "DELETE" or "PATCH"; path: from "/api/v1/", query included; body:
// JSON text or empty. Returns the parsed body of a 2xx reply, null for no body.
// The caller wipes its token; every copy made here is wiped before returning.
Json SendServiceRequest(web::WebTransport& transport, const ServiceSettings& settings, std::string_view token,
                        std::string_view method, std::string_view path, std::string_view body);
// The same with the system's transport.
Json SendServiceRequest(const ServiceSettings& settings, std::string_view token, std::string_view method,
                        std::string_view path, std::string_view body);

// The player's text for a service error code.
std::string ServiceErrorText(std::string_view code);

}  // namespace quarrix::client::clan
