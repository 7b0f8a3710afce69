#include "app/loaded_modules.h"

#include <link.h>

#include <stdexcept>

#include "app/platform.h"

namespace quarrix::client {
namespace {

int AddObject(dl_phdr_info* info, std::size_t, void* data) {
    auto& modules = *static_cast<std::vector<std::filesystem::path>*>(data);
    // The program itself has an empty name and the kernel's virtual object a
    // bare one; only files with a full path are listed.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') modules.emplace_back(info->dlpi_name);
    return 0;
}

}  // namespace

std::vector<std::filesystem::path> ListLoadedModules() {
    std::vector<std::filesystem::path> modules;
    const std::filesystem::path program = ExecutablePath();
    if (program.empty()) throw std::runtime_error("Module enumeration failed");
    modules.push_back(program);
    dl_iterate_phdr(AddObject, &modules);
    return modules;
}

}  // namespace quarrix::client
