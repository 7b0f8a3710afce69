#pragma once
// ScriptedWebTransport: a web::WebTransport that sends nothing. It records
// every request (with copies of its fields) and answers each with the next
// scripted reply or failure, so the web clients' rules are tested natively.
//
//   quarrix::test::ScriptedWebTransport web;
//   web.Reply(409, R"({"error":"user_not_found"})");
//   EXPECT_THROW(SendServiceRequest(web, settings, "token", "GET", "/api/v1/clans/me", ""), ...);
//   EXPECT_EQ(web.Requests()[0].path, "/api/v1/clans/me");

#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "net/web_transport.h"

namespace quarrix::test {

struct RecordedWebRequest {
    quarrix::client::web::WebEndpoint endpoint;
    std::string user_agent;
    std::string method;
    std::string path;
    std::string headers;
    std::string body;
    std::size_t max_body_bytes = 0;
    quarrix::client::web::WebTimeouts timeouts;
};

class ScriptedWebTransport final : public quarrix::client::web::WebTransport {
public:
    void Reply(std::uint32_t status, std::string body = {}) {
        script_.emplace_back(quarrix::client::web::WebResponse{status, std::move(body)});
    }
    void Fail(quarrix::client::web::WebStep step, std::uint32_t systemError = 0) {
        script_.emplace_back(quarrix::client::web::WebError(step, systemError));
    }

    quarrix::client::web::WebResponse Send(const quarrix::client::web::WebEndpoint& endpoint,
                                           const quarrix::client::web::WebRequest& request) override {
        requests_.push_back(RecordedWebRequest{endpoint, request.user_agent, request.method, request.path,
                                               request.headers, std::string(request.body), request.max_body_bytes,
                                               request.timeouts});
        if (script_.empty()) throw quarrix::client::web::WebError(quarrix::client::web::WebStep::kConnect, 0);
        auto next = std::move(script_.front());
        script_.pop_front();
        if (auto* error = std::get_if<quarrix::client::web::WebError>(&next)) throw *error;
        auto response = std::get<quarrix::client::web::WebResponse>(std::move(next));
        // As a real transport does: a body over the limit fails while reading.
        if (response.body.size() > request.max_body_bytes) {
            throw quarrix::client::web::WebError(quarrix::client::web::WebStep::kBodyTooLarge, 0);
        }
        return response;
    }

    const std::vector<RecordedWebRequest>& Requests() const { return requests_; }

private:
    std::deque<std::variant<quarrix::client::web::WebResponse, quarrix::client::web::WebError>> script_;
    std::vector<RecordedWebRequest> requests_;
};

}  // namespace quarrix::test
