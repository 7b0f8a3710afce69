/*
 * Plants real files under the device names, creating parent folders such as vehicles first, and
 * makes FIFOs with mkfifo and mode 0600.
 */
#include <sys/stat.h>

#include "device_names.h"
#include "temp_dir.h"

namespace quarrix::test {

void PlantDeviceNamedFiles(const std::filesystem::path& folder) {
    for (const std::string_view name : kDeviceNames) {
        const std::filesystem::path path = folder / std::filesystem::path(name);
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path, "a file that carries a device's name");
    }
}

bool MakeFifo(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

}  // namespace quarrix::test
