/*
 * Downloads an update file over WinHTTP into a target path and turns Windows error codes into
 * readable text. The address is split, held to HTTPS (plain HTTP only for the local machine), then
 * opened as a session, connection and request whose handles close on scope exit. The body streams
 * in 64 KiB pieces into the file, checked against a size limit and the announced length, with
 * progress reported after each piece; any failure after the file is created deletes it.
 */
#include <fstream>
#include <vector>

#include "base/internet_handle_win32.h"
#include "update/feed_text.h"
#include "update/update_client.h"

namespace ge::update {
namespace {

constexpr wchar_t kUserAgent[] = L"QuarrixUpdate/1.2";
constexpr DWORD kPieceSize = 65536;

using quarrix::client::InternetHandle;

std::wstring LastErrorText() { return NetworkErrorText(GetLastError()); }

// Lower-cases ASCII letters only, so "LOCALHOST" matches; bracketed and bare IPv6 loopback forms
// are both accepted.
bool IsLocalHost(std::wstring host) {
    for (wchar_t& c : host) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return host == L"127.0.0.1" || host == L"localhost" || host == L"[::1]" || host == L"::1";
}

}  // namespace

std::wstring NetworkErrorText(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // With winhttp.dll loaded, its message table is searched as well as the system's, so WinHTTP
    // codes get text too; the trim drops the line break that system messages end with.
    const HMODULE winhttp = GetModuleHandleW(L"winhttp.dll");
    if (winhttp != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length = FormatMessageW(flags, winhttp, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer != nullptr) text = TrimWide(std::wstring(buffer, length));
    if (buffer != nullptr) LocalFree(buffer);
    if (text.empty()) text = L"network error " + std::to_wstring(code);
    return text;
}

void DownloadWithWinHttp(const std::wstring& address, const std::filesystem::path& target, std::uint64_t limit,
                         const ProgressFunction& progress) {
    // A component longer than its buffer makes WinHttpCrackUrl fail, which is reported as an
    // invalid URL.
    std::vector<wchar_t> host(256), path(2048), query(1024);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = static_cast<DWORD>(host.size());
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(path.size());
    parts.lpszExtraInfo = query.data();
    parts.dwExtraInfoLength = static_cast<DWORD>(query.size());
    if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts))
        throw L"The update address is not a valid URL: " + address;
    const std::wstring hostName(parts.lpszHostName, parts.dwHostNameLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // A plain-HTTP address passes only when its host is a loopback name or address; any other host
    // throws before a session opens.
    if (!secure && !IsLocalHost(hostName)) throw L"Update addresses must use HTTPS: " + address;

    const InternetHandle session(
        WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) throw L"Could not start a network session: " + LastErrorText();
    WinHttpSetTimeouts(session.get(), 10000, 15000, 30000, 60000);
    const InternetHandle connection(WinHttpConnect(session.get(), hostName.c_str(), parts.nPort, 0));
    if (!connection) throw L"Could not reach " + hostName + L": " + LastErrorText();

    // The request object is the path plus the extra part, so a query string still reaches the
    // server.
    const std::wstring object =
        std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) + std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            WINHTTP_FLAG_REFRESH | (secure ? WINHTTP_FLAG_SECURE : 0)));
    // Evaluation stops at the first failing call, so LastErrorText reports that call's error.
    if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        throw L"Could not download " + address + L": " + LastErrorText();

    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
        status = 0;
    if (status != 200)
        throw L"The update server returned HTTP " + std::to_wstring(status) + L" for " + address;

    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) throw L"Could not write " + target.wstring();
    // Errors thrown from here on, including any from the progress callback, pass through the
    // catch, which deletes the partial file.
    try {
        std::vector<char> piece(kPieceSize);
        std::uint64_t total = 0;
        for (;;) {
            DWORD read = 0;
            if (!WinHttpReadData(request.get(), piece.data(), kPieceSize, &read))
                throw L"The download of " + address + L" was interrupted: " + LastErrorText();
            if (read == 0) {
                const std::optional<std::uint64_t> announced = quarrix::client::AnnouncedBodyLength(request.get());
                // A stream that ends cleanly but short of the announced length counts as
                // interrupted; with no announced length any total is accepted.
                if (announced.has_value() && total < *announced) {
                    throw L"The download of " + address + L" was interrupted: the server sent " +
                        std::to_wstring(total) + L" of " + std::to_wstring(*announced) + L" bytes.";
                }
                // Closing flushes buffered bytes, so a write failure can first show up here.
                file.close();
                if (!file) throw L"Could not write " + target.wstring();
                return;
            }
            total += read;
            // Checked before writing: with a limit of 100000, a second full piece brings the total
            // to 131072 and throws without being written.
            if (total > limit) throw L"The download of " + address + L" is larger than the feed allows.";
            file.write(piece.data(), read);
            if (!file) throw L"Could not write " + target.wstring();
            progress(total);
        }
    } catch (...) {
        file.close();
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
}

}  // namespace ge::update
