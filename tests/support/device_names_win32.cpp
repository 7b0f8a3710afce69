/*
 * Plants nothing on Windows, and no FIFO can be made.
 */
#include "device_names.h"

namespace quarrix::test {

void PlantDeviceNamedFiles(const std::filesystem::path&) {}

bool MakeFifo(const std::filesystem::path&) {
    return false;
}

}  // namespace quarrix::test
