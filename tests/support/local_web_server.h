#pragma once
// The local web servers that tests/support/https_test_server.py runs around a
// test program (see that script for the routes file and what each server is):
//
//   quarrix::test::LocalWebEndpoint(quarrix::test::LocalWebServer::kHttps)
//       -> {"127.0.0.1", <port>, true}
//   quarrix::test::LocalWebRequests()  // what the servers were asked, as JSON
//
// A program started without the script has no servers: LocalWebEndpoint throws.

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "net/web_transport.h"

namespace quarrix::test {

enum class LocalWebServer {
    kHttps,           // a certificate from the test authority the run trusts
    kUntrustedHttps,  // a certificate from an authority nothing trusts
    kHttp,            // plain HTTP
};

inline client::web::WebEndpoint LocalWebEndpoint(LocalWebServer server) {
    const char* variable = server == LocalWebServer::kHttps            ? "QX_TEST_HTTPS_PORT"
                           : server == LocalWebServer::kUntrustedHttps ? "QX_TEST_HTTPS_UNTRUSTED_PORT"
                                                                       : "QX_TEST_HTTP_PORT";
    const char* port = std::getenv(variable);
    if (port == nullptr || *port == '\0') {
        throw std::runtime_error(std::string(variable) + " is not set: run through tests/support/https_test_server.py");
    }
    return {"127.0.0.1", static_cast<std::uint16_t>(std::stoul(port)), server != LocalWebServer::kHttp};
}

// The requests the servers have recorded so far, a JSON list of objects with
// "method", "path", "headers" and "body", read with the system's transport.
inline std::string LocalWebRequests() {
    client::web::WebRequest request;
    request.user_agent = "QuarrixTest/1";
    request.method = "GET";
    request.path = "/qx-test/requests";
    request.max_body_bytes = std::size_t{64} << 20;
    return client::web::CreateWebTransport()->Send(LocalWebEndpoint(LocalWebServer::kHttps), request).body;
}

}  // namespace quarrix::test
