// The palette mip tables from the program's own data resource.
#include "base/windows_win32.h"
#include "ui/palette_mip_tables.h"

#include <stdexcept>

namespace quarrix::client::ui {

// The resource is looked up in the running executable's own module, and its exact size is checked
// before it is loaded.
const std::uint8_t* LoadPaletteMipTables() {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC info = FindResourceW(module, L"PALETTE_MIP_TABLES", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    // A resource of the wrong size fails with the same error as an absent one.
    if (info == nullptr || SizeofResource(module, info) != kPaletteMipTablesSize) {
        throw std::runtime_error("Original palette mip tables are missing");
    }
    const HGLOBAL handle = LoadResource(module, info);
    // LockResource is called only on a valid handle; resource memory stays with the loaded module,
    // so nothing is unlocked or freed.
    const void* data = handle != nullptr ? LockResource(handle) : nullptr;
    if (data == nullptr) throw std::runtime_error("Cannot read original palette mip tables");
    return static_cast<const std::uint8_t*>(data);
}

}  // namespace quarrix::client::ui
