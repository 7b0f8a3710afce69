#pragma once
// Ownership of WinHTTP handles: every session, connection and request handle
// is held through this deleter, so it is closed on every path.

#include "base/internet_handle_win32.h"

namespace quarrix::client::map_assets {

using quarrix::client::CloseInternetHandle;
using quarrix::client::InternetHandle;

}  // namespace quarrix::client::map_assets
