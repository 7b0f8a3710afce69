#pragma once
// Ownership of WinHTTP handles: every session, connection and request handle
// is held through this deleter, so it is closed on every path.

// clang-format off
#include "base/windows_win32.h"
#include <winhttp.h>
// clang-format on

#include <memory>

namespace quarrix::client::map_assets {

struct CloseInternetHandle {
    void operator()(HINTERNET handle) const noexcept {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};
using InternetHandle = std::unique_ptr<void, CloseInternetHandle>;

}  // namespace quarrix::client::map_assets
