#pragma once
// Opens a folder or a web address the way the desktop does (Windows: the
// shell's "open" verb through ShellExecuteW). The map editor uses it for the
// saved draft folder and the map upload page.

#include <string>

namespace quarrix::client {

// true when the shell took the request. A folder is an absolute path, an
// address an https URL; both UTF-8.
bool OpenWithShell(const std::string& target);

}  // namespace quarrix::client
