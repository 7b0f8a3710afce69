// WinHTTP, synchronous: one session, connection and request per file, closed
// request first on every path.
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "data/asset_file.h"
#include "data/internet_handle_win32.h"
#include "data/map_downloads.h"

namespace quarrix::client::map_assets {
namespace {

// Also sets how often the size and time limits are checked: once per block of up to 64 KiB.
constexpr DWORD kReadBlockBytes = 65536;

}  // namespace

void DownloadFile(const std::string& requestPath, const std::filesystem::path& destination, std::uint64_t limit) {
    const MapServiceEndpoint service = MapService();
    const InternetHandle session(WinHttpOpen(L"QuarrixMaps/1", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) assets::ThrowAssetError("Cannot start map download");
    // Bounds each phase separately; the whole body is bounded by body_time_limit in the loop
    // below.
    WinHttpSetTimeouts(session.get(), service.resolve_timeout_ms, service.connect_timeout_ms, service.send_timeout_ms,
                       service.receive_timeout_ms);
    const InternetHandle connection(WinHttpConnect(session.get(), WidenBytes(service.host).c_str(), service.port, 0));
    if (!connection) assets::ThrowAssetError("Cannot connect to map service");
    // WINHTTP_FLAG_REFRESH asks for a fresh copy instead of a cached response.
    const DWORD flags = (service.secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_REFRESH;
    const InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", WidenBytes(requestPath).c_str(), nullptr,
                                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) assets::ThrowAssetError("Cannot request map assets");
    // With redirects refused, a 3xx response reaches the status check below and fails it, so the
    // request never leaves the configured host.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never))) {
        assets::ThrowAssetError("Cannot configure map download");
    }
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        assets::ThrowAssetError("Map service unavailable. Reconnect to retry.");
    }
    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) ||
        status != 200) {
        assets::ThrowAssetError("Map revision unavailable. Reconnect to retry.");
    }

    // The destination is opened, and so truncated, only after a 200 response has been accepted.
    std::ofstream file(destination, std::ios::binary | std::ios::trunc);
    if (!file) assets::ThrowAssetError("Cannot write map cache");
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> block(kReadBlockBytes);
    std::uint64_t total = 0;
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), block.data(), kReadBlockBytes, &read)) {
            assets::ThrowAssetError("Map download interrupted. Reconnect to retry.");
        }
        if (read == 0) break;
        total += read;
        // A body of exactly the limit passes; the excess is never written.
        if (total > limit) assets::ThrowAssetError("Map asset exceeds allowed size");
        // Measured from the first read across the whole body, and checked after each block.
        if (std::chrono::steady_clock::now() - start >= service.body_time_limit) {
            assets::ThrowAssetError("Map download timed out. Reconnect to retry.");
        }
        file.write(block.data(), static_cast<std::streamsize>(read));
        if (!file) assets::ThrowAssetError("Cannot write map cache");
    }
    // The total read is handed to BodyWasCut after the loop, and a true result is reported as an
    // interrupted download.
    if (BodyWasCut(request.get(), total)) assets::ThrowAssetError("Map download interrupted. Reconnect to retry.");
    file.close();
    // Closing flushes the stream, so a write error that appears only at the flush is caught here.
    if (!file) assets::ThrowAssetError("Cannot finish map download");
}

}  // namespace quarrix::client::map_assets
