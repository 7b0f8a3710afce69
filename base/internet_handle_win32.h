#pragma once
// WinHTTP handles held by owners that close them on every path, and the
// widening of the ASCII texts (hosts, paths, header lines) WinHTTP takes.

// clang-format off
#include "base/windows_win32.h"
#include <winhttp.h>
// clang-format on

#include <memory>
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

}  // namespace quarrix::client
