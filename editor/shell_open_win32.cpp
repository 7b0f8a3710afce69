#include "editor/shell_open.h"

#include "base/utf.h"
#include "base/windows_win32.h"
// shellapi.h needs windows.h first.
#include <shellapi.h>

namespace quarrix::client {

bool OpenWithShell(const std::string& target) {
    const std::wstring wide = ToWide(Utf8ToUtf16Lossy(target));
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace quarrix::client
