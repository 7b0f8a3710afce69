// Linux builds have no web client: the native tests give the callers a
// scripted transport.
#include "net/web_transport.h"

namespace quarrix::client::web {
namespace {

class UnavailableWebTransport final : public WebTransport {
public:
    WebResponse Send(const WebEndpoint&, const WebRequest&) override { throw WebError(WebStep::kOpenSession, 0); }
};

}  // namespace

std::unique_ptr<WebTransport> CreateWebTransport() {
    return std::make_unique<UnavailableWebTransport>();
}

}  // namespace quarrix::client::web
