// The host INI and every package's "mod.ini" come from outside the client:
// whatever a file holds, it reads as sections of trimmed keys and values or
// fails with one of the reader's own texts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mods/mod_ini.h"

namespace {

const std::filesystem::path& FilePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_mod_ini_" + std::to_string(::getpid()) + ".ini");
    return path;
}

bool IsTrimmed(std::string_view text) {
    return quarrix::client::TrimIniText(text) == text;
}

bool IsKnownFailure(std::string_view text) {
    return text == "Mod INI exceeds 64 KiB" || text.starts_with("Invalid INI line ") ||
           text.starts_with("Duplicate INI key at line ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const quarrix::client::IniSections sections = quarrix::client::ReadModIni(FilePath(), false);
        for (const auto& [name, keys] : sections) {
            if (name.empty()) __builtin_trap();
            for (const auto& [key, value] : keys) {
                if (!IsTrimmed(key) || !IsTrimmed(value) || key.find('\n') != std::string::npos) __builtin_trap();
            }
        }
    } catch (const std::runtime_error& error) {
        if (!IsKnownFailure(error.what())) __builtin_trap();
    }
    return 0;
}
