#pragma once
// Values of Windows profile (INI) files, read as GetPrivateProfileStringW reads
// them: section and key matched without regard to letter case, white space
// around the value trimmed, one pair of matching quotes around it dropped; a
// missing file, section or key reads as empty. At most bufferUnits - 1 UTF-16
// units are returned, so a value that fills them was cut.

#include <cstddef>
#include <filesystem>
#include <string>

namespace quarrix {

std::u16string ReadProfileText(const std::filesystem::path& path, const char* section, const char* key,
                               std::size_t bufferUnits);

// The same value as UTF-8 (lone surrogates become U+FFFD).
std::string ReadProfileString(const std::filesystem::path& path, const char* section, const char* key,
                              std::size_t bufferUnits);

}  // namespace quarrix
