#pragma once
// The one way Windows code includes the Windows API.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// winuser.h names function macros DrawState and DrawText (DrawStateW,
// DrawTextW); the renderer's record and the canvas's method of those names must
// mean the same in Windows and portable files, which a unity build compiles as
// one source.
#ifdef DrawState
#undef DrawState
#endif
#ifdef DrawText
#undef DrawText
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
