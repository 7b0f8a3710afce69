#pragma once
// The failure rule of the window, display and capture code: a failed
// operating-system or graphics call throws "<step> failed (HRESULT <code>)".

#include <stdexcept>

#include "base/windows_win32.h"

namespace quarrix::client {

// Throws std::runtime_error when hr is negative; success codes, positive
// status codes included, pass.
inline void CheckHResult(HRESULT hr, const char* step) {
    if (FAILED(hr)) throw std::runtime_error(HresultFailure(step, hr));
}

}  // namespace quarrix::client
