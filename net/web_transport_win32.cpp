// WinHTTP, synchronous: one session, connection and request per call, closed
// on every path (the request first).
#include "net/web_transport.h"

#include "base/internet_handle_win32.h"
#include "base/secure_wipe.h"

namespace quarrix::client::web {
namespace {

// GetLastError is read at once, before any other call can change it, so the exception carries the
// failed WinHTTP call's code.
[[noreturn]] void Fail(WebStep step) {
    throw WebError(step, static_cast<std::uint32_t>(GetLastError()));
}

class WinHttpTransport final : public WebTransport {
public:
    // Each handle is made from the one before it: session, then connection, then request. A
    // failure throws WebError naming the step reached, so callers can tell a refused connection
    // from a bad reply.
    WebResponse Send(const WebEndpoint& endpoint, const WebRequest& request) override {
        const InternetHandle session(WinHttpOpen(WidenBytes(request.user_agent).c_str(),
                                                 WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                                 WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) Fail(WebStep::kOpenSession);
        const WebTimeouts& t = request.timeouts;
        // The time-outs are set on the session so that the connection and request opened from it
        // inherit them.
        WinHttpSetTimeouts(session.get(), t.resolve_ms, t.connect_ms, t.send_ms, t.receive_ms);
        const InternetHandle connection(
            WinHttpConnect(session.get(), WidenBytes(endpoint.host).c_str(), endpoint.port, 0));
        if (!connection) Fail(WebStep::kConnect);
        // WINHTTP_FLAG_SECURE selects HTTPS when tls is set; WINHTTP_FLAG_REFRESH makes the
        // request bypass caches.
        const DWORD flags = (endpoint.tls ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_REFRESH;
        const InternetHandle handle(WinHttpOpenRequest(connection.get(), WidenBytes(request.method).c_str(),
                                                       WidenBytes(request.path).c_str(), nullptr, WINHTTP_NO_REFERER,
                                                       WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
        if (!handle) Fail(WebStep::kOpenRequest);
        // Redirects are never followed, so a 3xx reaches the caller as its status.
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
        // The wait for the reply's headers has a time-out of its own (90 s or
        // none by default); the receive time-out bounds it too, so a silent
        // server holds the caller no longer than that.
        DWORD headersWait = static_cast<DWORD>(t.receive_ms);
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersWait, sizeof(headersWait));

        // The headers are widened into a local, so that copy can be wiped after the send whatever
        // its outcome.
        std::wstring headers = WidenBytes(request.headers);
        // The whole body goes as optional data, with its length as the total, so no
        // WinHttpWriteData calls follow. An empty body sends none.
        const BOOL sent =
            WinHttpSendRequest(handle.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                               request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
                               static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0);
        // The send's error is saved before SecureWipe, which could overwrite the thread's last
        // error.
        const DWORD sendError = GetLastError();
        SecureWipe(headers);  // the headers may carry a bearer token
        if (!sent) throw WebError(WebStep::kSend, sendError);
        if (!WinHttpReceiveResponse(handle.get(), nullptr)) Fail(WebStep::kReceive);

        WebResponse response;
        DWORD status = 0;
        DWORD size = sizeof(status);
        // WINHTTP_QUERY_FLAG_NUMBER returns the status as a DWORD rather than text.
        if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            Fail(WebStep::kStatus);
        }
        response.status = status;
        // The loop reads until WinHttpReadData reports 0 bytes. The limit is checked after each
        // append: with max_body_bytes 10000, the second 8192-byte chunk (16384 bytes) throws. With
        // the default 0, any non-empty body throws.
        char chunk[8192];
        for (;;) {
            DWORD read = 0;
            if (!WinHttpReadData(handle.get(), chunk, sizeof(chunk), &read)) Fail(WebStep::kRead);
            if (read == 0) break;
            response.body.append(chunk, read);
            if (response.body.size() > request.max_body_bytes) throw WebError(WebStep::kBodyTooLarge, 0);
        }
        // HEAD replies and statuses 204 and 304 carry no body, so only other replies are checked
        // with BodyWasCut against the bytes received. A cut reply is reported as a read failure
        // with a connection error code.
        if (request.method != "HEAD" && status != 204 && status != 304 && BodyWasCut(handle.get(), response.body.size())) {
            throw WebError(WebStep::kRead, ERROR_WINHTTP_CONNECTION_ERROR);
        }
        return response;
    }
};

}  // namespace

// The transport holds no state, and each Send opens its own session.
std::unique_ptr<WebTransport> CreateWebTransport() {
    return std::make_unique<WinHttpTransport>();
}

}  // namespace quarrix::client::web
