#pragma once
// One HTTPS request to the maker's web services, and the seam under it.
//
// The portable callers (the squad, ranked and game-ticket requests)
// keep their rules (status codes, messages, body limits) above this seam; the
// product's transport is WinHTTP (web_transport_win32.cpp), tests give the
// callers a scripted one. Each caller maps a failed step to its own text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarrix::client::web {

// Where the web services are: a setting, so tests can point it at a local server.
struct WebEndpoint {
    std::string host;  // ASCII host name or address
    std::uint16_t port = 443;
    bool tls = true;
};

// The host of the maker's web services.
inline constexpr std::string_view kDefaultWebHost = "services.quarrix.net";

struct WebTimeouts {
    int resolve_ms = 5000;
    int connect_ms = 10000;
    int send_ms = 15000;
    int receive_ms = 15000;
};

struct WebRequest {
    std::string user_agent;
    std::string method;  // "GET", "POST", "DELETE", "PATCH"
    std::string path;    // ASCII, from the first '/', query included
    // Extra header lines, each ending "\r\n" (ASCII). They may hold a secret:
    // the transport wipes every copy it makes once the request is sent.
    std::string headers;
    std::string_view body;
    std::size_t max_body_bytes = 0;  // a larger reply body fails at kBodyTooLarge
    WebTimeouts timeouts;
};

struct WebResponse {
    std::uint32_t status = 0;
    std::string body;
};

// The step at which a request failed.
enum class WebStep { kOpenSession, kConnect, kOpenRequest, kSend, kReceive, kStatus, kRead, kBodyTooLarge };

class WebError : public std::runtime_error {
public:
    WebError(WebStep step, std::uint32_t systemError)
        : std::runtime_error("web request failed"), step_(step), system_error_(systemError) {}
    WebStep Step() const { return step_; }
    // The operating system's error number (WinHTTP's on Windows); 0 when none.
    std::uint32_t SystemError() const { return system_error_; }

private:
    WebStep step_;
    std::uint32_t system_error_;
};

class WebTransport {
public:
    virtual ~WebTransport() = default;
    // Sends the request and reads the whole reply, redirects not followed.
    // Throws WebError.
    virtual WebResponse Send(const WebEndpoint& endpoint, const WebRequest& request) = 0;
};

// The system's HTTPS client (WinHTTP). Linux builds have none: every request
// fails at kOpenSession.
std::unique_ptr<WebTransport> CreateWebTransport();

}  // namespace quarrix::client::web
