/*
 * Loads mod shared objects with dlopen and reports a failure with the Windows error code that the
 * host's load messages carry. Each PosixModLibrary owns one dlopen handle and closes it when
 * destroyed, so a query function it returned is usable only while that object lives.
 */
#include <dlfcn.h>

#include <stdexcept>
#include <system_error>

#include "mods/mod_library.h"

namespace quarrix::client {
namespace {

// The codes Windows gives for a module it cannot find or cannot load.
constexpr unsigned long kModuleNotFound = 126;
constexpr unsigned long kBadModuleFormat = 193;

class PosixModLibrary final : public ModLibrary {
public:
    explicit PosixModLibrary(void* handle) : handle_(handle) {}
    ~PosixModLibrary() override { ::dlclose(handle_); }
    PosixModLibrary(const PosixModLibrary&) = delete;
    PosixModLibrary& operator=(const PosixModLibrary&) = delete;

    QuarrixModQueryFunction FindQuery() override {
        return reinterpret_cast<QuarrixModQueryFunction>(::dlsym(handle_, "QuarrixModQuery"));
    }

private:
    void* handle_;
};

class PosixModLoader final : public ModLoader {
public:
    std::unique_ptr<ModLibrary> Load(const std::filesystem::path& dll) override {
        // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather
        // than during a later call. RTLD_LOCAL keeps the mod's symbols out of the resolution of
        // later loads.
        void* handle = ::dlopen(dll.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::error_code error;
            // dlopen gives no error code. An existing regular file is reported as 193; a missing
            // path, or one whose check fails (the error_code swallows the error), is reported as
            // 126.
            ThrowModLoadFailure(std::filesystem::is_regular_file(dll, error) ? kBadModuleFormat : kModuleNotFound);
        }
        return std::make_unique<PosixModLibrary>(handle);
    }
};

}  // namespace

std::shared_ptr<ModLoader> SystemModLoader() {
    return std::make_shared<PosixModLoader>();
}

}  // namespace quarrix::client
