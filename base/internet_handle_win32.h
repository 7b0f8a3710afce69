#pragma once
// WinHTTP handles held by owners that close them on every path, and the
// widening of the ASCII texts (hosts, paths, header lines) WinHTTP takes.

// clang-format off
#include "base/windows_win32.h"
#include <winhttp.h>
// clang-format on

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarrix::client {

struct CloseInternetHandle {
    void operator()(HINTERNET handle) const noexcept {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};
using InternetHandle = std::unique_ptr<void, CloseInternetHandle>;

// Each byte becomes one UTF-16 code unit: meant for ASCII text.
inline std::wstring WidenBytes(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// The body length the reply announced (Content-Length), or none when it
// announced none or one that is not a plain decimal number. A reader compares
// it with the bytes it received: when a server closes the connection in the
// middle of a body, WinHTTP (Wine's at least) ends the body as if it were
// whole.
inline std::optional<std::uint64_t> AnnouncedBodyLength(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    const std::size_t length = size / sizeof(wchar_t);
    if (length == 0 || length > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    }
    return value;
}

// True when the reply announced more body bytes than `received`.
inline bool BodyWasCut(HINTERNET request, std::uint64_t received) {
    const std::optional<std::uint64_t> announced = AnnouncedBodyLength(request);
    return announced.has_value() && received < *announced;
}

}  // namespace quarrix::client
