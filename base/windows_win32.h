#pragma once
// The one way Windows code includes the Windows API.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// winuser.h names a function macro DrawState (DrawStateW); the renderer's
// record of that name must mean the same type in Windows and portable files.
#ifdef DrawState
#undef DrawState
#endif

#include <string>
#include <string_view>

namespace quarrix {

// "STEP failed (HRESULT -2147467259)": the text the window and display code
// gives an operating-system failure.
inline std::string HresultFailure(std::string_view step, HRESULT hr) {
    return std::string(step) + " failed (HRESULT " + std::to_string(static_cast<long>(hr)) + ")";
}

}  // namespace quarrix
