/*
 * Looks up the value through GetPrivateProfileStringW, passing an empty default so that a missing
 * file, section or key reads as empty.
 */
#include "base/profile_text.h"

#include <vector>

#include "base/windows_win32.h"

namespace quarrix {

std::u16string ReadProfileText(const std::filesystem::path& path, const char* section, const char* key,
                               std::size_t bufferUnits) {
    const std::wstring wideSection(section, section + std::char_traits<char>::length(section));
    const std::wstring wideKey(key, key + std::char_traits<char>::length(key));
    // The buffer has one unit more than the API is told, so it stays terminated. The returned
    // length excludes the terminator, and the string takes exactly those units.
    std::vector<wchar_t> buffer(bufferUnits + 1, L'\0');
    const DWORD length = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), L"", buffer.data(),
                                                  static_cast<DWORD>(bufferUnits), path.c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

}  // namespace quarrix
