#pragma once
// Paths that name no file on disk, for the tests of readers of outside data:
// names Windows keeps for devices (a serial port, a printer port, the console,
// the null device), alone, with an extension and inside a folder, and on
// Linux a FIFO. Opening any of them for reading may wait forever.

#include <array>
#include <filesystem>
#include <string_view>

namespace quarrix::test {

inline constexpr std::array<std::string_view, 7> kDeviceNames = {
    "COM1", "com1.txt", "vehicles/LPT9", "CON", "NUL", "AUX", "CONIN$",
};

// On Linux, where these names are ordinary, writes a small regular file under
// each of them inside folder, so that a reader that did not refuse the name
// would find a file; on Windows nothing (they cannot be created there).
void PlantDeviceNamedFiles(const std::filesystem::path& folder);

// Makes a FIFO at path (Linux); false where the system has none.
bool MakeFifo(const std::filesystem::path& path);

}  // namespace quarrix::test
