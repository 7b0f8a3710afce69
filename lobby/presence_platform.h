#pragma once
// What rich presence and join links ask of the operating system: opening a
// link with its registered handler, the clipboard, the Windows folder. The
// Windows build uses the shell and the clipboard; the Linux twin has neither
// and reports failure.

#include <optional>
#include <string>
#include <string_view>

namespace quarrix::client {

// Opens an ASCII link with the handler registered for its scheme (each byte
// one UTF-16 unit); true when the shell accepted it.
bool OpenLinkWithShell(std::string_view link);
// Puts UTF-8 text on the clipboard as Unicode text; true when it is set.
bool PutTextOnClipboard(std::string_view text);

}  // namespace quarrix::client
