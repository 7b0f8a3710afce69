#pragma once
// The program files loaded into this process, for the offline viewer's report.

#include <filesystem>
#include <vector>

namespace quarrix::client {

// Full paths of the loaded modules in the order the platform lists them: the
// Toolhelp module snapshot of this process on Windows, the dynamic loader's
// list (the program first, then its shared libraries in load order) on Linux.
// Throws std::runtime_error "Module enumeration failed" when the list cannot
// be taken.
std::vector<std::filesystem::path> ListLoadedModules();

}  // namespace quarrix::client
