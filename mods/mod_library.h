#pragma once
// Where the mod host loads a mod's DLL: a small seam, so that the host's load
// path runs the same in both builds. The product loads with LoadLibraryExW,
// searching only the DLL's own folder and System32; the native build loads
// the same test mods, built as shared objects, with dlopen. Tests may give
// the host a loader of their own that hands out mods living in the test.

#include <filesystem>
#include <memory>

#include "mods/mod_api.h"

namespace quarrix::client {

// One loaded module; freed when destroyed.
class ModLibrary {
public:
    virtual ~ModLibrary() = default;
    // The module's QuarrixModQuery export, or null when it has none.
    virtual QuarrixModQueryFunction FindQuery() = 0;
};

class ModLoader {
public:
    virtual ~ModLoader() = default;
    // Loads the DLL at an absolute path. Throws std::runtime_error "DLL load
    // failed (Windows <code>)" with the system's error code (the native twin
    // reports 126 for a missing file and 193 for one it cannot load).
    virtual std::unique_ptr<ModLibrary> Load(const std::filesystem::path& dll) = 0;
};

// The operating system's loader.
std::shared_ptr<ModLoader> SystemModLoader();

// "DLL load failed (Windows <code>)"
[[noreturn]] void ThrowModLoadFailure(unsigned long code);

}  // namespace quarrix::client
