#include "base/windows_win32.h"
#include "mods/mod_library.h"

#include <stdexcept>
#include <string>

namespace quarrix::client {
namespace {

class WindowsModLibrary final : public ModLibrary {
public:
    explicit WindowsModLibrary(HMODULE module) : module_(module) {}
    ~WindowsModLibrary() override { ::FreeLibrary(module_); }
    WindowsModLibrary(const WindowsModLibrary&) = delete;
    WindowsModLibrary& operator=(const WindowsModLibrary&) = delete;

    QuarrixModQueryFunction FindQuery() override {
        const FARPROC export_ = ::GetProcAddress(module_, "QuarrixModQuery");
        return reinterpret_cast<QuarrixModQueryFunction>(reinterpret_cast<void (*)()>(export_));
    }

private:
    HMODULE module_;
};

class WindowsModLoader final : public ModLoader {
public:
    std::unique_ptr<ModLibrary> Load(const std::filesystem::path& dll) override {
        // Only the DLL's own folder and System32: nothing from the working
        // folder, PATH or the client's folder gets into a mod by name.
        const HMODULE module =
            ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) ThrowModLoadFailure(::GetLastError());
        return std::make_unique<WindowsModLibrary>(module);
    }
};

}  // namespace

std::shared_ptr<ModLoader> SystemModLoader() {
    return std::make_shared<WindowsModLoader>();
}

}  // namespace quarrix::client
